#pragma once
// A whole game package (and optionally its debug-symbol file) from a line-based description.
//
// Format. One item per line; ";" anywhere outside a string, or "#" at the start of a token,
// begins a comment; indentation does not matter. Strings may be quoted ("with \n \t \0 \\ \"
// \xHH escapes") or bare words. Each top-level block names a chunk by its tag and ends with
// "end"; chunks are written in the order their blocks appear. Numbers are decimal or 0x hex.
//
//   form-length N          top level: override the FORM length field (damaged packages)
//
//   GEN8 | GEN7 | GENL     the header; keys (defaults in brackets):
//       version N [15]  debugger-disabled N [1]  name S [Game]  config S [Default]
//       display S [name]  major N [1]  minor N  release N  build N  game-id N
//       guid HEX32  first-instance-id N [100000]  first-tile-id N [10000000]
//       size W H [640 480]  flags N [0]  reserved64 N  features N [all bits]
//       steam-app-id N  debugger-port N [6502]  rooms N...  speed F [60]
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
//
//   CODE [old|new]         entry NAME [locals N] [args N]   ... assembler lines ...   end
//                          entry NAME shares OTHER at LABEL [locals N] [args N]  (one line:
//                          new layout, runs OTHER's bytecode from LABEL)
//
//   SCPT                   script NAME [ENTRY]   (ENTRY: code entry name or index; default the
//                          entry called NAME);  none   (a 0 in the list)
//
//   GLOB                   init ENTRY            (code entry name or index)
//
//   TPAG                   page [NAME] SX SY SW SH DX DY TW TH OW OH TEXTURE   (eleven s16
//                          fields; a NAME can be pointed at by "offset NAME" in RAW blocks)
//
//   TXTR [v1|v2]           texture FLAGS [EXTRA], followed by "hex ..." lines of its image
//                          bytes; v2 records carry EXTRA (default: v2 when header major >= 2)
//
//   RAW TAG                any four-byte tag; body lines: hex 01 02 a0b0 | u8/u16/u32/i32 N...
//                          | f32/f64 X... | str S (offset of a pooled string) | text S (bytes +
//                          NUL) | ascii S (bytes) | align N | label NAME | offset NAME
//                          (absolute offset of a label of any RAW block or a named page)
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
//   end
//   OPTN
//       constant VersionMajor 1
//   end
//   STRG
//   end
//   VARI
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
//   SCPT
//       script hello zv_Script_hello
//   end
//   GLOB
//       init zv_Script_hello
//   end
//   DEBUG
//       source zv_Script_hello
//           show_debug_message("Hello"); global.greeted = 1;
//       end
//   end

#include <cstdint>
#include <string>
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
};

bool Pack_Build(const std::string& text, PackOutput* out, PackError* error);

// The package bytes; empty with *error ("line N: message") on failure.
std::vector<uint8_t> Pack_FromText(const std::string& text, std::string* error);
// The debug-symbol file of the description; false when it fails or has no DEBUG block.
bool Pack_DebugFromText(const std::string& text, std::vector<uint8_t>* out, std::string* error);
bool Pack_WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error = nullptr);
