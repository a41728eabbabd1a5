#pragma once
// A whole game package (and optionally its debug-symbol file) from a line-based description.
//
// Relative file paths ("file PATH", "beside NAME PATH") are read from beside the text.
//
// Format. One item per line; ";" anywhere outside a string, or "#" at the start of a token,
// begins a comment; indentation does not matter. Strings may be quoted ("with \n \t \0 \\ \"
// \xHH escapes") or bare words. Each top-level block names a chunk by its tag and ends with
// "end"; chunks are written in the order their blocks appear. Numbers are decimal or 0x hex.
//
//   form-length N          top level: override the FORM length field (damaged packages)
//   beside NAME PATH       top level: the file at PATH goes beside the package as NAME (Pack_Build's
//                          files: streamed sounds, music)
//
//   GEN8 | GEN7 | GENL     the header; keys (defaults in brackets):
//       version N [15]  debugger-disabled N [1]  name S [Game]  config S [Default]
//       display S [name]  major N [1]  minor N  release N  build N  game-id N
//       guid HEX32  first-instance-id N [100000]  first-tile-id N [10000000]
//       size W H [640 480]  flags N [0]  reserved64 N  features N [all bits]
//       steam-app-id N  debugger-port N [6502]  rooms R...  speed F [60]
//     "rooms" is the room order: room names of the ROOM block or indices. Without an explicit
//     first-instance-id / first-tile-id the header gets the highest id the rooms use.
//     The header's version also picks the CODE/VARI/FUNC layout (new from 15 on) and the OPTN
//     layout (new from 15 on) unless a block names its layout; without a header: version 15.
//
//   OPTN [old|new]         on/off keys: fullscreen new-audio show-cursor change-display-mode
//       alt-enter freeze-inactive errors-fatal missing-marker fast-collision fast-collision-bbox
//       number keys: window-colour colour-depth resolution frequency marker layout-version
//       extra-flags;  constant NAME VALUE  (a user constant, in order)
//
//   STRG                   the string pool; optional lines of strings pooled first, in order.
//                          Every other string (names, push.s constants) is pooled on first use.
//
//   VARI [old|new]         var NAME global|instance|local|builtin|KIND [ID]  (declared first,
//                          in order);  counts GLOBALS INSTANCES LOCALS  (override the header)
//     Variables referenced by code get records automatically: "global.x"/pushglb -> global,
//     "local.x"/pushloc -> local (slots numbered per code entry in first-use order), pushbltn ->
//     built-in (kind -6, id -6), any other target -> instance, unless the name is declared as
//     built-in. Ids are assigned in first-use order per kind. The old layout keys records by
//     name only.
//
//   FUNC [old|new]         func NAME  (declared first, in order); functions called by
//                          "call.i NAME" are added in first-use order. The new layout's
//                          code-locals table lists every code entry that uses locals.
//                          The runner resolves the names against the scripts read before
//                          FUNC: when code calls a script, SCPT must come first.
//
//   CODE [old|new]         entry NAME [locals N] [args N]   ... assembler lines ...   end
//                          entry NAME shares OTHER at LABEL [locals N] [args N]  (one line:
//                          new layout, runs OTHER's bytecode from LABEL)
//     corvane-pack checks the code as the runner will: every "call.i NAME" is a script (any
//     number of arguments), an extension function, script_execute or a built-in function the
//     runner registers for the package's format (a header major version of 2 or more registers
//     the newer built-ins, and drops some older ones; corvane-pack --builtins in.cvp lists them
//     with the argument counts each takes), called with a count its handler takes; every
//     pushbltn names a built-in variable; and the runner's own checks of each entry pass (no
//     instruction pops more than the stack holds or reads an entry of another type).
//
//   SCPT                   script NAME [ENTRY]   (ENTRY: code entry name or index; default the
//                          entry called NAME);  none   (a 0 in the list)
//
//   GLOB                   init ENTRY            (code entry name or index)
//
//   TPAG                   page [NAME] SX SY SW SH DX DY TW TH OW OH TEXTURE   (eleven s16
//                          fields; a NAME can be pointed at by "offset NAME" in RAW blocks)
//
//   BGND [v1|v2]           background NAME [KEY VALUE...]  |  none   (a 0 in the list)
//       keys: transparent B  smooth B  preload B
//       size W H            a page entry {0 0 W H 0 0 W H W H 0} (texture 0, untrimmed)
//       page NAME           a named page of the TPAG block instead
//       version N [2]       the record version (v2 records only)
//       tileset TW TH BX BY COLUMNS FRAMES COUNT FRAMETIME   tile size, borders, columns,
//                           frames per tile, tile count, microseconds per frame (version >= 2)
//       tiles ID...         the ids, tile by tile and frame by frame (the last key of the line;
//                           missing ones up to COUNT x FRAMES are 0)
//     v2 records (default when the header's major version is 2 or more) carry the version word
//     and, from version 2 on, the tile-set fields and ids. Without "size" or "page" the record
//     has no page entry. The entries made from sizes follow the TPAG block's own pages, or,
//     without a TPAG block, fill a TPAG chunk written right after BGND (or SPRT, whichever
//     comes first; the sprites' made entries follow the backgrounds').
//
//   SPRT [v1|v2]           sprite NAME [KEY VALUE...]  |  none   (a 0 in the list)
//       keys: size W H  origin X Y  bbox L T R B  bboxmode N  transparent B  smooth B
//       preload B [on]  precise B
//       frames N            N untrimmed page entries of the size on texture 0
//       pages NAME...       named pages of the TPAG block instead, "0" for a frame without one
//                           (the last key of the line)
//       masks M             M 1-bit masks after the frames, solid unless "maskrows" says
//       maskrows ROW...     their pixel rows ("0" empty, "1" solid, as wide as the sprite),
//                           mask after mask; rows not given are solid (the last key of the line)
//       bboxmode N          0 automatic, 1 full image, 2 manual
//       bbox L T R B        the collision box, inclusive, inside the frame; without it the box is
//                           the whole frame (0 0 W-1 H-1)
//       extended KIND       word 56 is -1, then a version word and KIND (0 bitmap, 1 vector,
//                           2 skeleton; the last two write only the word before their data)
//       skeleton JSON ATLAS PNG W H   (with "extended 2") the skeleton body: three files of the
//                           skeleton JSON, the atlas text and the page image, and the page size;
//                           writes their lengths, W and H, then the JSON and atlas scrambled
//                           (Support/RunningKeyScramble.h) and the image
//       vector HEX          a kind-1 sprite's vector data after that word (VectorWriter.h
//                           writes it); without it the body ends there. Lines "hex HEX..." after
//                           the sprite's line add more of it
//       speed S TYPE [30 0] playback speed and type (extended v2 records only)
//     v2 records (default when the header's major version is 2 or more) of the extended form,
//     and classic ones without frames, carry the frame count again at the start of the body;
//     v1 extended records carry no frames.
//
//   FONT                   font NAME [KEY VALUE...]  |  none   (a 0 in the list), each font
//                          followed by its glyph lines; "chars C..." fills the 256-entry
//                          character table written last (missing entries 0)
//       keys: face S [NAME]  size N [12]  bold B  italic B  first N [32]  last N [128]
//       charset N  antialias N  page NAME (a named page of the TPAG block)  scale X Y [1 1]
//       count N             damage: the glyph count written instead of the number of glyphs
//       glyph CHAR X Y W H SHIFT OFFSET [kern OTHER AMOUNT]... [at N]   (CHAR: a number or one
//                          non-digit character; "at N" damages: N written as its offset)
//       table-bytes N       damage: only N bytes of the character table are written
//
//   TXTR [v1|v2]           texture FLAGS [EXTRA], followed by "hex ..." lines of its image
//                          bytes or "file PATH" (a PNG file's bytes: corvane-pack refuses a file
//                          the runner's PNG decoder does not read); v2 records carry EXTRA
//                          (default: v2 when header major >= 2)
//
//   OBJT                   object NAME [KEY VALUE...]  ...KEY VALUE lines and events...  end
//                          | none   (a 0 in the list). Objects are numbered in order.
//       keys: sprite N [-1]  visible on|off [on]  solid  depth N  persistent  parent OBJ [-1]
//       mask N [-1]; physics (written from format version 6, the last three from 9): physics
//       sensor shape N [1] density F restitution F group N linear-damping F angular-damping F
//       friction F awake kinematic, point X Y (repeatable)
//     The physics shape (for "physics on"): 0 a circle, whose first point is its centre and whose
//     second point's X is its radius (two points); 1 a box and 2 a polygon, both made from their
//     points as one convex polygon, the points going clockwise on the screen (y grows downwards),
//     3 to 8 of them (the physics library's most). Points are in room pixels relative to the
//     instance's position (where its sprite's origin lies), before the image scale is applied.
//     corvane-pack refuses another shape number or another number of points.
//       event TYPE          ...assembler...  end     (inline code)
//       event TYPE code ENTRY                        (a code entry by name or index)
//       event TYPE empty                             (an entry with zero actions)
//     TYPE: create | destroy | alarm N | step | step_begin | step_end | collision OBJ |
//     keyboard K | mouse N | other N | draw [N] | keypress K | keyrelease K | trigger N |
//     cleanup | gesture N | TYPENUMBER SUBTYPE. K: a key code number, a letter (its upper-case
//     character code) or one of none any backspace tab enter shift control alt escape space
//     left up right down.
//     Inline code becomes a code entry "zv_Object_NAME_Type_SUB" (Type: Create, Destroy, Alarm,
//     Step, Collision, Keyboard, Mouse, Other, Draw, KeyPress, KeyRelease, Trigger, CleanUp,
//     Gesture; SUB the subtype, or the other object's name as written for a collision).
//
//   ROOM                   room NAME [KEY VALUE...]  ...lines...  end  |  none
//       keys: caption S  size W H [640 480]  speed N [30]  persistent  colour N [0xC0C0C0]
//       show-colour [on]  views  clear-window  clear-display [on]  record-version N [0]
//       physics  gravity X Y [0 10]  pixels-to-metres F [0.1]
//       code ENTRY | code ...assembler... end        room creation code ("zv_RoomCreate_NAME")
//       background SLOT [visible B] [foreground B] [index N] [pos X Y] [tiled H V] [speed H V]
//                  [stretch B]
//       view SLOT [visible B] [view X Y W H] [port X Y W H] [border H V] [speed H V] [object OBJ]
//       instance X Y OBJ [id N] [scale X Y] [colour C] [rotation R] [code ENTRY | code ...end]
//         (ids count up from first-instance-id + 1 unless given; inline creation code is named
//         "zv_InstanceCreate_ROOM_K", K the instance's place in the room)
//       tile X Y BACKGROUND LEFT TOP W H DEPTH [id N] [scale X Y] [colour C]
//         (ids count up from first-tile-id + 1 unless given)
//       layer NAME TYPE DEPTH [id N] [offset X Y] [speed H V] [visible B] [TYPE'S KEYS...]
//         TYPE: background, instances, assets, tiles (or a number); ids count up from 1 unless
//         given. background: [shown B] [foreground B] [sprite N] [tiled H V] [stretch B]
//         [colour C] [frame F] [anim SPEED TYPE]; instances: ids ID... (rest of the line);
//         tiles: tileset N cells W H WORD... (rest of the line). An empty NAME ("") writes none.
//       layer-tile X Y BACKGROUND LEFT TOP W H DEPTH [id N] [scale X Y] [colour C]
//       layer-sprite NAME SPRITE X Y [scale X Y] [colour C] [anim SPEED TYPE] [frame F] [angle A]
//         (elements of the last asset layer)
//     Every room has eight background and eight view records; the layer list is written when
//     the room has layers (the runner reads it from record-version 2).
//
//   TMLN                   timeline NAME  ...moments...  end  |  none
//       moment STEP  ...assembler...  end  |  moment STEP code ENTRY  |  moment STEP empty
//     Inline moment code is named "zv_TimeLine_NAME_STEP".
//
//   PATH                   path NAME [smooth] [closed] [kind N] [precision N [4]] [count N]
//                            point X Y [SPEED [100]]  ...  end  |  none   (a 0 in the list)
//     Paths are straight and open unless given; "count" writes N as the point count (damaged
//     records).
//
//   SHDR                   shader NAME [type N [4]] [extension V]  ...lines...  end  |  none
//       attribute NAME...   attribute names (in order, over any number of lines)
//       vertex | pixel      ...stage lines...  end: the record's fourth entry pair, a description
//                           block of Direct3D bytecode:
//         cbuffer NAME SLOT SIZE        uniform NAME BUFFER OFFSET SIZE TYPE COLUMNS ROWS ELEMENTS
//         sampler NAME SLOT             texture NAME             input SEMANTIC INDEX
//         word N VALUE                  damage: header word N (0..12) written as VALUE
//         text S                        the entry is the text S instead (another target's source)
//         dxbc  ...lines...  end        the bytecode, from packwriter/Dxbc.h's assembly (an error
//                                       names the line of the instruction)
//     "extension V" sets the type's bit 31 and writes the version word and its (zero) blobs.
//
//   LANG                   ids ID...  (entry ids, in order)
//                          language NAME REGION TEXT...  (one text per id; missing ones are 0)
//                          word0 N  (the unread first word, default 1)
//
//   Code entries are numbered in the order they appear in the text: the CODE block's entries
//   and the inline code of events, moments, rooms and instances alike; the CODE chunk holds
//   them all (inline code needs a CODE block).
//
//   SOND                   sound NAME [KEY VALUE...]  |  none   (a 0 in the list)
//       keys: kind N [102]  volume F [1]  pan F  effects N  group N [0]  audo N [the sound's
//       index]  file S [NAME.wav]; kind also takes streamed (100), compressed (101),
//       uncompressed (102) and decompress-on-load (103); legacy records (audio option off):
//       kind 0 normal, 1 music, 2 3-D, 3 media player, ext S [.wav] the extension, preload B
//       (the word at offset 28, which the audio system reads as the group)
//   AUDO                   one entry per line: tone FREQUENCY SECONDS RATE CHANNELS BITS (a PCM
//                          WAV image of a sine at half scale; 8 or 16 bits, 1 or 2 channels)
//                          | hex ... (the entry's bytes) | file PATH (the bytes of a file, such as
//                          an Ogg stream) | none (offset 0); "length N" after an
//                          entry writes N as its length word (damaged entries)
//   AGRP                   group NAME   (group 0 first)
//   AUDIOGROUP N           not a chunk: the file "audiogroupN.dat" beside the package (Pack_Build's
//                          files), holding AUDO entry lines as above; "audo-length N" writes N as
//                          the AUDO body's length word
//
//   RAW TAG                any four-byte tag; body lines: hex 01 02 a0b0 | u8/u16/u32/i32 N...
//                          | f32/f64 X... | str S (offset of a pooled string) | text S (bytes +
//                          NUL) | ascii S (bytes) | align N | label NAME | offset NAME
//                          (absolute offset of a label of any RAW block or a named page)
//
//   EXTN                   extension packages; each line adds to the package or file before it:
//       package NAME [second S] [third S]  |  package none   (a 0 in the package list)
//       file NAME [kind N [1]] [init S] [final S]  |  file none   (a 0 in the file list)
//       function NAME [id N] [external S] [call N] [return N] [argcount N] [args TYPE...]
//         defaults: external NAME, call 12, return 2 (a real), argcount the number of types;
//         "args" is the last key of its line; argcount replaces the written count only.
//     Ids count up from 1, each function without one taking the one after the previous
//     function's. The runner finds extension functions by name while it reads FUNC: EXTN comes
//     first.
//
//   DEBUG                  the ".zvdebug" file (not a package chunk):
//                          chunks DBGI SCPT INST (order, default all three) | inst NAME...
//                          | source ENTRY  ... verbatim source lines ...  end
//     Line tables come from ".pos N" / ".line N" directives inside the code entries; ".line N"
//     is the byte position of line N of the entry's source.
//
// Example:
//
//   GEN8
//       name "Demo"
//       version 15
//       debugger-disabled 1
//       rooms rStart
//   end
//   OPTN
//       constant VersionMajor 1
//   end
//   STRG
//   end
//   VARI
//   end
//   SCPT
//       script hello zv_Script_hello
//   end
//   FUNC
//   end
//   CODE
//       entry zv_Script_hello args 1
//           .line 1
//           push.s "Hello"
//           conv.s.v
//           call.i show_debug_message 1
//           popz.v
//           pushi.e 1
//           pop.v.i global.greeted
//           exit.i
//       end
//   end
//   GLOB
//       init zv_Script_hello
//   end
//   OBJT
//       object oWall solid on
//       end
//       object oPlayer parent oWall depth -5
//           event create
//               pushi.e 3
//               pop.v.i self.lives
//               exit.i
//           end
//           event keypress space code zv_Script_hello
//           event collision oWall code zv_Script_hello
//       end
//   end
//   ROOM
//       room rStart caption "Start" size 320 240
//           instance 16 16 oPlayer
//           instance 64 16 oWall code zv_Script_hello
//       end
//   end
//   TMLN
//       timeline tlIntro
//           moment 30 code zv_Script_hello
//       end
//   end
//   LANG
//       ids hello
//       language en US "Hello"
//   end
//   DEBUG
//       source zv_Script_hello
//           show_debug_message("Hello"); global.greeted = 1;
//       end
//   end

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct PackError {
    int line = 0;  // 0 when the error belongs to no line
    std::string message;
    std::string ToString() const;  // "line N: message" or "message"
};

struct PackOutput {
    std::vector<uint8_t> package;
    bool hasDebug = false;
    std::vector<uint8_t> debug;  // the ".zvdebug" file when the text has a DEBUG block
    // Mistakes that still give a package (tests build such packages on purpose): a name defined
    // twice within one kind of asset.
    std::vector<PackError> duplicates;
    // What the runner would refuse or get wrong without a word although a package can be made: an
    // index past the end of its table (a sprite, an object, a room, a texture, a page), a sprite
    // box outside its frame, a physics shape the library cannot make, a pushenv of a
    // variable-typed target, two files of one name beside the package; and, checked only while
    // runner facts are set (Pack_SetRunnerFacts): a call.i name that is neither a script, an
    // extension function nor a built-in of the package's format, a built-in called with an
    // argument count its handler does not take, a pushbltn of a name that is no built-in
    // variable, code the runner's own checks refuse (an instruction popping more than the stack
    // holds), an image file the runner's decoders do not read. corvane-pack refuses them.
    std::vector<PackError> refusals;
    // What still runs as written but may not be what was meant: a sprite without a bbox (its box
    // is then the whole frame).
    std::vector<PackError> warnings;
    // Files that go beside the package (audio-group files, "beside" files): name, bytes.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
};

// Relative file paths of the text ("file", "beside") are read from folder ("": the working folder).
bool Pack_Build(const std::string& text, PackOutput* out, PackError* error, const std::string& folder = "");

// What only the runner knows, asked while a package is checked. The writer does not link the
// runner; corvane-pack answers from the runner's own tables and checks. Without facts (the tests
// build damaged packages on purpose) none of these checks is made.
class PackRunnerFacts {
public:
    virtual ~PackRunnerFacts() = default;
    // The package just built, before any other question: its header picks the built-ins the
    // runner registers, and its strings are the ones the code's checks see.
    virtual void ReadPackage(const std::vector<uint8_t>& package) = 0;
    // A built-in function of that package's format: its index in the runner's table and the
    // argument counts its handler takes (BuiltinArgCounts bits). False for any other name.
    virtual bool FindBuiltin(const std::string& name, int32_t* index, uint32_t* takes) = 0;
    // For a name that is no built-in of this package's format but one of the other format's, the
    // header major versions that register it ("2 or more", "below 2"); "" otherwise.
    virtual std::string OtherFormatOf(const std::string& name) = 0;
    virtual std::vector<std::string> BuiltinNames() = 0;
    // A built-in variable's index in the runner's table; false for any other name.
    virtual bool FindBuiltinVariable(const std::string& name, int32_t* index) = 0;
    virtual std::vector<std::string> BuiltinVariableNames() = 0;
    // The runner's checks of one code entry's bytecode as it lies in the package once linked
    // (every call carrying its function index, every variable reference its index): null when
    // the runner would run it, otherwise why, with the instruction's byte offset in *offset.
    virtual const char* CheckCode(const std::vector<uint8_t>& bytecode, int32_t* offset) = 0;
    // Why the runner's decoders do not read a texture page's image file ("" when they do).
    virtual std::string TextureImageProblem(const std::vector<uint8_t>& bytes) = 0;
};
void Pack_SetRunnerFacts(PackRunnerFacts* facts);

// The argument counts a built-in takes (BuiltinArgCounts bits) in words ("no argument", "6 or 8
// arguments", "4 to 10 arguments", "1 or more arguments") and short ("0", "6,8", "4-10", "1+",
// "any").
std::string Pack_ArgCountsInWords(uint32_t takes);
std::string Pack_ArgCountsShort(uint32_t takes);

// The package bytes; empty with *error ("line N: message") on failure. The mistakes of
// PackOutput go to *warnings when given, one "line N: message" each.
std::vector<uint8_t> Pack_FromText(const std::string& text, std::string* error,
                                   std::vector<std::string>* warnings = nullptr);
// The debug-symbol file of the description; false when it fails or has no DEBUG block.
bool Pack_DebugFromText(const std::string& text, std::vector<uint8_t>* out, std::string* error);
bool Pack_WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error = nullptr);
