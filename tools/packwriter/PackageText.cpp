/*
 * Turns a line-based text description into a package, an optional debug file and the files that go
 * beside it. Parser tokenizes the text and fills a Model whose references are still names; Builder
 * resolves them, assembles the code, writes the chunks in the text's block order and collects
 * slips. Prepare must finish before a chunk is written, since the writers use the labels, variable
 * slots and page entries it makes. An error in either stage throws Fail, which Parse and Build
 * turn into false and a PackError. When runner facts are set, the finished package is also checked
 * against them.
 */
#include "packwriter/PackageText.h"
#include "packwriter/Dxbc.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <optional>
#include <sstream>
#include <string_view>

#include "Files/Code/Code_Function.h"
#include "Files/Physics/Physics.h"
#include "Files/Support/RunningKeyScramble.h"
#include "packwriter/Assembler.h"
#include "packwriter/Bytecode.h"
#include "packwriter/PackageAudio.h"
#include "packwriter/PackageWriter.h"

using namespace packwriter;

std::string PackError::ToString() const {
    return line > 0 ? "line " + std::to_string(line) + ": " + message : message;
}

namespace {

// --- The description, as parsed ----------------------------------------------------------------

enum class Block {
    // Raw is the one kind that may appear more than once; Once refuses a second block of the
    // others. DEBUG, AUDIOGROUP, beside and form-length have no value here because they add no
    // chunk to the package.
    Header, Options, Strings, Variables, Functions, Code, Scripts, Glob, Pages, Textures, Raw,
    Objects, Rooms, TimeLines, Paths, Shaders, Languages, Backgrounds, Sounds, Waves, AudioGroups, Extensions, EmbeddedImages,
    Sprites, Fonts,
};

// One block of the text, in the order it was met. The list of these decides the order of the
// chunks in the package, and BlockAt searches it when one chunk must come before another. For
// blocks other than RAW the index is filled in but not read.
struct ChunkRef {
    Block block;
    size_t index;  // into the model's list for RAW blocks
    int line;
};

// A code entry, from a CODE block or from inline code elsewhere. It either has code of its own,
// with codeLine the text line of its first assembler line, or it shares: then code stays empty,
// and sharesWith and sharesLabel name another entry and a label in it. When locals is not given,
// Prepare counts the local names the code uses.
struct EntryText {
    std::string name;
    int line = 0;
    std::optional<int> locals;
    std::optional<int> args;  // "args N": the count the entry's callers are held to (0 when not given)
    bool shares = false;
    std::string sharesWith, sharesLabel;
    std::string code;
    int codeLine = 0;
};

// A declared variable. space decides which names count as the same variable, while kind is the
// number written to the record; the two are kept apart because a VARI line may give a raw kind.
// Without an id FindOrAddVariable picks the slot.
struct VarDecl {
    std::string name;
    VarSpace space;
    int32_t kind;
    std::optional<int32_t> id;
    int line;
};

struct NameRef {  // a name or an index given in the text, resolved at build time
    std::string token;
    int line = 0;
};

// A script's name and the code entry it runs. The parser fills entry with the script's own name
// when the line gives no other. An absent script holds its place so that later ones keep their
// indices.
struct ScriptDecl {
    bool present = true;
    std::string name;
    NameRef entry;
};

// Kept as tokens and not turned into bytes while parsing, since strings and labels need the
// PackageWriter that Builder owns. quoted runs parallel to lines, with one flag per token.
struct RawBlock {
    std::string tag;
    std::vector<std::pair<int, std::vector<std::string>>> lines;  // line number, tokens
    std::vector<std::vector<bool>> quoted;
};

// An EMBI record: a name and a named page of the TPAG block.
struct EmbeddedDecl {
    std::string name;
    std::string page;
    int line;
};

// The name shares one set with the labels of RAW blocks: a RAW offset line can point at a page,
// and a page cannot take the name of a label that is already placed.
struct PageDecl {
    std::string name;  // empty: not referable
    TexturePage page;
    int line;
};

// A BGND record. Its page entry is a named page of the TPAG block, or one made from a size.
struct BackgroundDecl {
    bool present = true;
    std::string name;
    bool transparent = false, smooth = false, preload = false;
    // Either a size, for which a page entry is made, or a page. Background refuses both together,
    // and with neither the record is written with an invalid page label.
    std::optional<std::pair<int16_t, int16_t>> size;
    std::optional<NameRef> page;
    uint32_t version = 2;  // written in the newer layout only
    bool tileSet = false;
    int32_t tileWidth = 0, tileHeight = 0, borderX = 0, borderY = 0, columns = 0;
    uint32_t frames = 0, tileCount = 0;
    int64_t frameTime = 0;
    std::vector<uint32_t> tileIds;  // padded with 0 to tileCount x frames
    int line = 0;
};

// A SPRT record. Its frames are named pages of the TPAG block, or untrimmed pages of its size on
// texture 0 made for it ("frames N"); "page 0" leaves a frame without an entry.
struct SpriteDecl {
    bool present = true;
    std::string name;
    int32_t width = 0, height = 0, xOrigin = 0, yOrigin = 0;
    int32_t boxLeft = 0, boxTop = 0, boxRight = 0, boxBottom = 0, boxMode = 0;
    bool boxGiven = false;  // without a bbox the box is the whole frame
    bool transparent = false, smooth = false, preload = true, precise = false;
    std::vector<NameRef> pages;  // a token "0" is a null entry
    // Frames made from the sprite's size. The parser refuses them together with named pages, so
    // the frame labels of a sprite come from one source.
    uint32_t madeFrames = 0;
    uint32_t masks = 0;          // masks written after the frames
    std::vector<std::string> maskRows;  // their pixel rows, mask after mask; missing rows are solid
    bool extended = false;       // word 56 is -1 and the kind follows
    int32_t kind = 0;
    // "skeleton JSON ATLAS PNG W H": the files' bytes (the texts written scrambled) and the page size.
    bool skeleton = false;
    std::vector<uint8_t> skeletonJson, skeletonAtlas, skeletonPng;
    int32_t skeletonWidth = 0, skeletonHeight = 0;
    std::vector<uint8_t> vector;  // a vector body's data (VectorWriter.h), after its unread word
    float speed = 30.0f;
    int32_t speedType = 0;
    int line = 0;
};

// A FONT record: the table name, the face name and its fields, its page (a named page of the TPAG
// block) and its glyphs in the order given. Damage for tests: "count N" writes N as the glyph
// count, and a glyph "at N" writes N as that glyph's offset.
struct FontGlyphDecl {
    uint16_t character = 0;
    int16_t x = 0, y = 0, width = 0, height = 0, shift = 0, offset = 0;
    std::vector<int16_t> kerning;  // {other, amount} pairs
    // When set, the number goes into the offset table as it is and no record is written for the
    // glyph.
    std::optional<uint32_t> at;
};
struct FontDecl {
    bool present = true;
    std::string name, face;
    int32_t size = 12;
    bool bold = false, italic = false;
    int32_t first = 32, last = 128, charset = 0, antialias = 0;
    std::optional<NameRef> page;
    float xScale = 1.0f, yScale = 1.0f;
    std::vector<FontGlyphDecl> glyphs;
    std::optional<uint32_t> count;
    int line = 0;
};

struct SourceText {
    std::string text;
    int line;
};

// The code an event, moment, room or room instance runs.
struct CodeUse {
    // None still yields one action, with code index -1, while Empty yields an action list without
    // actions. Builder::Actions makes that difference, so the two must not be merged. Entry and
    // Inline each use one of the two fields below.
    enum class Kind { None, Entry, Inline, Empty } kind = Kind::None;
    NameRef entry;      // Entry: a code entry name or index
    size_t inlineEntry = 0;  // Inline: the model's entry made from the inline assembler
};

struct EventDecl {
    // Index of the row in ObjectRecord::events that the entry goes to. Parser::Event range-checks
    // a number given in the text and takes the type of a named event from its word table.
    int32_t type = 0;
    int32_t subtype = 0;
    std::optional<NameRef> object;  // collision with an object given by name, resolved later
    CodeUse code;
    int line = 0;
};

struct ObjectDecl {
    bool present = true;
    std::string name;
    // Holds the plain values. parent, sprite and mask beside it are names or numbers, which
    // ResolveWorld looks up and puts into a copy of this record.
    ObjectRecord rec;
    std::optional<NameRef> parent, sprite, mask;  // names or indices, resolved at build time
    std::vector<EventDecl> events;
    int line = 0;
    std::map<std::string, int> keyLines;  // the line each key was last given on
};

struct InstanceDecl {
    // The id in here counts when explicitId is set; otherwise ResolveWorld gives one. The object
    // index is filled in there too, since the object may be declared after the room.
    RoomInstance rec;
    NameRef object;
    bool explicitId = false;
    int line = 0;
    CodeUse code;
};

struct TileDecl {
    RoomTile rec;
    bool explicitId = false;
    int line = 0;
};

struct RoomDecl {
    bool present = true;
    RoomRecord rec;
    CodeUse code;
    std::vector<std::optional<NameRef>> viewObjects = std::vector<std::optional<NameRef>>(8);
    std::vector<InstanceDecl> instances;
    std::vector<TileDecl> tiles;
    int line = 0;
    // A slot's line stays 0 until the slot is given an index, and FindIndexSlips passes over slots
    // still at 0.
    std::vector<int> backgroundLines = std::vector<int>(8);  // the lines of the slots' "background"
};

struct MomentDecl {
    int32_t step = 0;
    CodeUse code;
};

struct TimeLineDecl {
    bool present = true;
    std::string name;
    std::vector<MomentDecl> moments;
    int line = 0;
};

// An "audiogroup%d.dat" file written beside the package.
struct AudioGroupFileDecl {
    // Goes into the file's name. Two blocks with one index are not refused while parsing;
    // FindFileClashes reports them.
    int32_t index = 0;
    int line = 0;
    std::vector<WaveEntry> waves;
    std::optional<uint32_t> audoLength;
};

// What the text says, with names not yet resolved. Parser fills it and Builder then holds it
// const. An empty optional means that the text did not say: a layout then follows the format
// version, a version2 flag follows the header's major version, and the variable counts are worked
// out from the variables.
struct Model {
    std::optional<uint32_t> formLength;
    std::vector<ChunkRef> order;
    HeaderInfo header;
    bool hasHeader = false;
    bool explicitInstanceId = false, explicitTileId = false;
    std::vector<NameRef> roomOrder;  // numbers or room names
    OptionsInfo options;
    std::optional<Layout> optionsLayout, variablesLayout, functionsLayout, codeLayout;
    std::vector<std::string> pooled;
    std::vector<VarDecl> vars;
    std::optional<VariableCounts> counts;
    std::vector<NameRef> funcs;
    // Entries of the CODE block and inline code share this list, in the order the text gives them.
    // CodeUse::inlineEntry and the code indices in the package are positions in it, so nothing may
    // be removed or reordered once it is filled.
    std::vector<EntryText> entries;
    std::vector<ScriptDecl> scripts;
    std::vector<NameRef> globs;
    std::vector<RawBlock> raws;
    std::vector<PageDecl> pages;
    std::vector<EmbeddedDecl> embedded;
    std::vector<TextureRecord> textures;
    std::optional<bool> texturesVersion2;
    bool hasDebug = false;
    std::vector<std::string> debugChunks = {"DBGI", "SCPT", "INST"};
    std::vector<std::string> instances;
    std::map<std::string, SourceText> sources;
    std::vector<ObjectDecl> objects;
    std::vector<RoomDecl> rooms;
    std::vector<TimeLineDecl> timeLines;
    std::vector<PathRecord> paths;
    std::vector<ShaderRecord> shaders;
    LanguageTable languages;
    std::vector<BackgroundDecl> backgrounds;
    std::optional<bool> backgroundsVersion2;
    std::vector<SpriteDecl> sprites;
    std::optional<bool> spritesVersion2;
    std::vector<FontDecl> fonts;
    std::vector<uint16_t> fontCharacters;  // the character table, padded with 0 to 256 entries
    std::optional<uint32_t> fontTableBytes;  // damage: fewer table bytes than 512
    std::vector<ExtensionPackageRecord> extensions;
    std::vector<SoundRecord> sounds;
    std::vector<WaveEntry> waves;
    std::vector<std::string> audioGroups;
    std::vector<AudioGroupFileDecl> audioGroupFiles;
    // besideLines holds the text line of each file here, at the same position.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> besideFiles;
    std::vector<int> besideLines;
    // The image files of texture pages ("file PATH" in TXTR, a skeleton's page): their bytes, as
    // given and where.
    struct ImageFile {
        std::string path;
        std::vector<uint8_t> bytes;
        int line = 0;
    };
    std::vector<ImageFile> textureFiles;
};

struct Fail {};  // unwinds the parser after the error was recorded

// Borrowed, and shared by the builds of the whole process, so the object must stay alive while a
// build runs. Null leaves out the checks that need the runner.
PackRunnerFacts* s_facts = nullptr;  // Pack_SetRunnerFacts

// --- Parser ------------------------------------------------------------------------------------

class Parser {
public:
    Parser(const std::string& text, Model* model, const std::string& folder) : model_(*model), folder_(folder) {
        // Editors on some systems start a UTF-8 file with a byte-order mark.
        const bool bom = text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0;
        // With the mark left in, the first block's name would start with three extra bytes and be
        // unknown.
        std::stringstream ss(bom ? text.substr(3) : text);
        std::string line;
        while (std::getline(ss, line)) {
            // getline splits at the newline alone, so text with CR LF endings would keep a CR at
            // the end of each line, where it could become part of the last token.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines_.push_back(line);
        }
    }

    // Reads the text from top to bottom, one block per turn. TopLevel returns with the block's
    // closing line consumed, so the following call of Next finds the next block. An error comes up
    // as Fail from whatever depth it was raised at, and *error is written in that case alone.
    bool Parse(PackError* error) {
        try {
            while (Next()) TopLevel();
            // A form-length line by itself is enough to go on to Builder with no chunk in the
            // order. Files beside the package, or a DEBUG block, are not.
            if (model_.order.empty() && !model_.formLength) Error("nothing to pack: no GEN8 header", 0);
            return true;
        } catch (const Fail&) {
            *error = error_;
            return false;
        }
    }

private:
    // The default of -1 means the line being read. Callers pass a line of their own when the text
    // ends inside a block, so that the message names the block's start, and 0 for an error that
    // has no line. It does not return, which is why a method with a result can end with it.
    [[noreturn]] void Error(const std::string& message, int line = -1) {
        error_ = {line < 0 ? number_ : line, message};
        throw Fail{};
    }

    // Moves to the next line that holds tokens; false at the end of the text.
    bool Next() {
        // number_ counts from 1, while pos_ already names the line after it. tok_ and quoted_ are
        // overwritten in place, so a reference to a token holds until the next call and no longer;
        // what is needed after that must be copied, as TopLevel does with the head. key_ is
        // cleared so that an error before the first key names the head of the line.
        while (pos_ < lines_.size()) {
            number_ = int(pos_) + 1;
            std::string message;
            key_.clear();
            if (!Tokenize(lines_[pos_++], &tok_, &quoted_, &message)) Error(message);
            if (!tok_.empty()) return true;
        }
        tok_.clear();
        return false;
    }
    // Steps through the lines at a block's own level. blockLine_ must be set first, by Once or by
    // hand, as it is the line an unclosed block is reported at. A quoted end is data and does not
    // close the block. Records with an end of their own loop over Next instead, so that they can
    // report their own start line.
    bool NextInBlock(const std::string& block) {
        if (!Next()) Error("block " + block + " has no 'end'", blockLine_);
        return !(tok_[0] == "end" && !quoted_[0]);
    }
    // Checks the number of values after the head, so the tokens from 1 to lo may be read without a
    // further test.
    void Args(size_t lo, size_t hi) {
        const size_t n = tok_.size() - 1;
        if (n < lo || n > hi)
            Error("'" + tok_[0] + "' takes " + std::to_string(lo) + (hi != lo ? " to " + std::to_string(hi) : "") +
                  " value(s)");
    }
    // What a value is read for: the key whose values are being read (Need), else the line's head.
    const std::string& Owner() const { return key_.empty() ? tok_[0] : key_; }
    // Checks the index as well as the range, so it may be called past the end of the line and then
    // says that a number was expected.
    int64_t Num(size_t i, int64_t lo, int64_t hi) {
        int64_t v;
        if (i >= tok_.size() || !ParseInteger(tok_[i], &v)) Error("expected a number after '" + Owner() + "'");
        if (v < lo || v > hi) Error("value " + tok_[i] + " out of range for '" + Owner() + "'");
        return v;
    }
    // Takes signed and unsigned spellings of 32 bits: -1 and 4294967295 give the same word.
    uint32_t U32(size_t i) { return uint32_t(Num(i, INT32_MIN, UINT32_MAX)); }
    // The whole token must be a number, so 1.5x is refused. from_chars does not depend on the
    // locale and takes no leading plus sign. Unlike Num it does not test i: Need or Args must have
    // shown that the token is there.
    double Real(size_t i) {
        double d = 0;
        const std::string& s = tok_[i];
        const auto r = std::from_chars(s.data(), s.data() + s.size(), d);
        if (r.ec != std::errc() || r.ptr != s.data() + s.size())
            Error("expected a number after '" + Owner() + "', got '" + s + "'");
        return d;
    }
    // The words are compared exactly, in lower case. As with Real, the token must be known to
    // exist.
    bool Bool(size_t i) {
        static const std::pair<const char*, bool> kWords[] = {{"on", true}, {"off", false}, {"true", true},
                                                               {"false", false}, {"1", true}, {"0", false}};
        for (auto [word, value] : kWords)
            if (tok_[i] == word) return value;
        Error("expected on or off after '" + Owner() + "', got '" + tok_[i] + "'");
    }
    // An empty result means that the line names no layout. The choice is then left to Builder,
    // since the header version it depends on may not have been read yet.
    std::optional<Layout> LayoutArg(const std::string& block) {
        if (tok_.size() == 1) return std::nullopt;
        if (tok_.size() == 2 && tok_[1] == "old") return Layout::Old;
        if (tok_.size() == 2 && tok_[1] == "new") return Layout::New;
        Error(block + " takes an optional layout: old or new");
    }
    // Registers the block as well as checking it: the order of these calls becomes the order of
    // the chunks. For RAW the index is taken before the block is appended to raws, so it is the
    // place the block is about to get. The line that NextInBlock reports for an unclosed block is
    // set here too.
    void Once(Block block, const char* name) {
        for (const ChunkRef& c : model_.order)
            if (c.block == block && block != Block::Raw) Error(std::string("a second ") + name + " block");
        model_.order.push_back({block, model_.raws.size(), number_});
        blockLine_ = number_;
    }

    void TopLevel();
    void Header();
    void Options();
    void Variables();
    void Code();
    void Debug();
    void Objects();
    size_t ObjectKey(ObjectDecl& o, size_t i);
    void Event(ObjectDecl& o);
    void Rooms();
    size_t RoomKey(RoomDecl& r, size_t i);
    void RoomSlot(RoomDecl& r);
    void Instance(RoomDecl& r);
    void Tile(RoomDecl& r);
    void Layer(RoomDecl& r);
    void LayerAsset(RoomDecl& r);
    void TimeLines();
    void Paths();
    void Shaders();
    void ShaderStage(ShaderStageRecord& stage, const std::string& what);
    void Languages();
    void Backgrounds();
    void Background();
    void Sprites();
    void Sprite();
    void Fonts();
    void Font();
    uint16_t Character(size_t i);
    void Extensions();
    void Sounds();
    void Sound();
    int32_t SoundKind(size_t i);
    // The bytes of a file read while the text is parsed.
    std::vector<uint8_t> FileBytes(const std::string& path);
    // A tone, hex, none or length line of an AUDO or AUDIOGROUP block; false for another line.
    bool WaveLine(std::vector<WaveEntry>& waves);
    void AudioGroupFile();
    std::string ReadAssembler(const std::string& what, int* codeLine);
    CodeUse InlineCode(const std::string& entryName);
    CodeUse CodeTail(size_t i, const std::string& entryName);
    // Keeps the text and its line and looks nothing up, so a reference may name something declared
    // further down.
    NameRef Ref(size_t i) { return {tok_[i], number_}; }
    // The key at tok_[i] needs count values after it; the errors of reading them name it.
    void Need(size_t i, size_t count) {
        // Set before the test, so that this error and those of reading the values name the key. A
        // key at 2 with two values needs tokens 3 and 4, which means a size of at least 5.
        key_ = tok_[i];
        if (i + count >= tok_.size()) Error("'" + tok_[i] + "' takes " + std::to_string(count) + " value(s)");
    }
    int32_t Int(size_t i) { return int32_t(Num(i, INT32_MIN, INT32_MAX)); }
    // Tokens [from, to) as hexadecimal byte pairs, appended to out.
    void AppendHex(size_t from, size_t to, std::vector<uint8_t>& out) {
        // Pairs are counted within a token, so the two tokens 0a0 and b are refused although
        // together they have four digits. An odd length is found at the first pair, before a byte
        // of that token is appended.
        for (size_t i = from; i < to; ++i) {
            const std::string& h = tok_[i];
            for (size_t k = 0; k < h.size(); k += 2) {
                int64_t v;
                if (h.size() % 2 || !ParseInteger("0x" + h.substr(k, 2), &v)) Error("not hexadecimal byte pairs: '" + h + "'");
                out.push_back(uint8_t(v));
            }
        }
    }
    float Float(size_t i) { return float(Real(i)); }

    Model& model_;
    std::string folder_;  // relative file paths are read from here
    std::vector<std::string> lines_;
    // pos_ is the index of the next line to read, and number_ the 1-based line that tok_ came
    // from. ReadAssembler and the source lines of DEBUG move pos_ without number_, so an error
    // raised right after them still names the line that opened the code.
    size_t pos_ = 0;
    int number_ = 0, blockLine_ = 0;
    std::vector<std::string> tok_;
    std::vector<bool> quoted_;
    std::string key_;  // the key of the line whose values are being read, empty before the first
    PackError error_;
};

void Parser::TopLevel() {
    // A copy, since the block parsers overwrite tok_.
    const std::string head = tok_[0];
    if (head == "form-length") {
        Args(1, 1);
        model_.formLength = U32(1);
    } else if (head == "beside") {
        Args(2, 2);
        // The name stands for a file in the package's own folder, so a path or a directory name is
        // refused. The contents come from the second value and are read at once.
        if (tok_[1].empty() || tok_[1].find('/') != std::string::npos || tok_[1] == "." || tok_[1] == "..")
            Error("'beside' takes a plain file name, got '" + tok_[1] + "'");
        model_.besideFiles.push_back({tok_[1], FileBytes(tok_[2])});
        model_.besideLines.push_back(number_);
    } else if (head == "GEN8" || head == "GEN7" || head == "GENL") {
        Header();
    } else if (head == "OPTN") {
        Options();
    } else if (head == "STRG") {
        Once(Block::Strings, "STRG");
        Args(0, 0);
        // A line may hold several strings, and each token counts as one. Prepare interns them
        // before it reaches the code or the chunks, so they are the first strings the writer sees,
        // in this order.
        while (NextInBlock("STRG"))
            for (const std::string& s : tok_) model_.pooled.push_back(s);
    } else if (head == "VARI") {
        Variables();
    } else if (head == "FUNC") {
        Once(Block::Functions, "FUNC");
        model_.functionsLayout = LayoutArg("FUNC");
        while (NextInBlock("FUNC")) {
            if (tok_[0] != "func") Error("unknown FUNC line '" + tok_[0] + "'");
            Args(1, 1);
            model_.funcs.push_back({tok_[1], number_});
        }
    } else if (head == "CODE") {
        Code();
    } else if (head == "SCPT") {
        Once(Block::Scripts, "SCPT");
        Args(0, 0);
        while (NextInBlock("SCPT")) {
            if (tok_[0] == "none") {
                Args(0, 0);
                // An empty place: later scripts keep the index that their position in the text
                // gives them.
                model_.scripts.push_back({false, "", {"", number_}});
            } else if (tok_[0] == "script") {
                Args(1, 2);
                // A lone name serves as both the script's and the entry's.
                model_.scripts.push_back({true, tok_[1], {tok_.size() > 2 ? tok_[2] : tok_[1], number_}});
            } else {
                Error("unknown SCPT line '" + tok_[0] + "'");
            }
        }
    } else if (head == "GLOB") {
        Once(Block::Glob, "GLOB");
        Args(0, 0);
        while (NextInBlock("GLOB")) {
            if (tok_[0] != "init") Error("unknown GLOB line '" + tok_[0] + "'");
            Args(1, 1);
            model_.globs.push_back({tok_[1], number_});
        }
    } else if (head == "TPAG") {
        Once(Block::Pages, "TPAG");
        Args(0, 0);
        while (NextInBlock("TPAG")) {
            if (tok_[0] != "page") Error("unknown TPAG line '" + tok_[0] + "'");
            PageDecl d{"", {}, number_};
            int64_t probe;
            size_t at = 1;
            // A page may open with a name, told from the numbers by not being an integer, so a
            // page cannot be called 12. With a name the numbers start at token 2 and the line has
            // 13 tokens in all.
            if (tok_.size() > 1 && !ParseInteger(tok_[1], &probe)) d.name = tok_[at++];
            if (tok_.size() - at != 11) Error("page takes 11 numbers: source x y w h, destination x y, target w h, original w h, texture");
            // The range covers signed and unsigned 16-bit spellings: 65535 and -1 are both stored
            // as -1.
            for (int i = 0; i < 11; ++i) d.page.fields[i] = int16_t(Num(at + i, -32768, 65535));
            model_.pages.push_back(d);
        }
    } else if (head == "TXTR") {
        Once(Block::Textures, "TXTR");
        // Settles the form of the records whatever the header says. Without the word, Builder goes
        // by the header's major version.
        if (tok_.size() == 2 && (tok_[1] == "v1" || tok_[1] == "v2")) model_.texturesVersion2 = tok_[1] == "v2";
        else Args(0, 0);
        while (NextInBlock("TXTR")) {
            if (tok_[0] == "texture") {
                Args(1, 2);
                model_.textures.push_back({U32(1), tok_.size() > 2 ? U32(2) : 0u, {}});
            } else if (tok_[0] == "file") {
                if (model_.textures.empty()) Error("image bytes before any 'texture'");
                Args(1, 1);
                // File and hex lines add to the image of the last texture, so one image can be put
                // together from several of them. The bytes of a file are also kept on their own,
                // because FindRunnerSlips asks about the file and not about the joined image.
                const std::vector<uint8_t> bytes = FileBytes(tok_[1]);
                std::vector<uint8_t>& image = model_.textures.back().image;
                image.insert(image.end(), bytes.begin(), bytes.end());
                model_.textureFiles.push_back({tok_[1], bytes, number_});
            } else if (tok_[0] == "hex") {
                if (model_.textures.empty()) Error("image bytes before any 'texture'");
                AppendHex(1, tok_.size(), model_.textures.back().image);
            } else {
                Error("unknown TXTR line '" + tok_[0] + "'");
            }
        }
    } else if (head == "EMBI") {
        Once(Block::EmbeddedImages, "EMBI");
        Args(0, 0);
        while (NextInBlock("EMBI")) {
            if (tok_[0] != "image") Error("unknown EMBI line '" + tok_[0] + "'");
            Args(2, 2);
            model_.embedded.push_back({tok_[1], tok_[2], number_});
        }
    } else if (head == "RAW") {
        Args(1, 1);
        if (tok_[1].size() != 4) Error("a chunk tag has four characters, got '" + tok_[1] + "'");
        // Must run before the block is pushed below, because it takes the current number of raw
        // blocks as this block's index.
        Once(Block::Raw, "RAW");
        RawBlock raw{tok_[1], {}, {}};
        while (NextInBlock("RAW")) {
            // Tokens are stored unread. An unknown or malformed line is reported later by
            // WriteRaw, which uses the line number kept here.
            raw.lines.push_back({number_, tok_});
            raw.quoted.push_back(quoted_);
        }
        model_.raws.push_back(std::move(raw));
    } else if (head == "DEBUG") {
        Debug();
    } else if (head == "OBJT") {
        Objects();
    } else if (head == "ROOM") {
        Rooms();
    } else if (head == "TMLN") {
        TimeLines();
    } else if (head == "PATH") {
        Paths();
    } else if (head == "SHDR") {
        Shaders();
    } else if (head == "LANG") {
        Languages();
    } else if (head == "BGND") {
        Backgrounds();
    } else if (head == "SPRT") {
        Sprites();
    } else if (head == "FONT") {
        Fonts();
    } else if (head == "EXTN") {
        Extensions();
    } else if (head == "SOND") {
        Sounds();
    } else if (head == "AUDO") {
        Once(Block::Waves, "AUDO");
        Args(0, 0);
        while (NextInBlock("AUDO"))
            if (!WaveLine(model_.waves)) Error("unknown AUDO line '" + tok_[0] + "'");
    } else if (head == "AGRP") {
        Once(Block::AudioGroups, "AGRP");
        Args(0, 0);
        while (NextInBlock("AGRP")) {
            if (tok_[0] != "group") Error("unknown AGRP line '" + tok_[0] + "'");
            Args(1, 1);
            model_.audioGroups.push_back(tok_[1]);
        }
    } else if (head == "AUDIOGROUP") {
        AudioGroupFile();
    } else {
        Error("unknown block '" + head + "'");
    }
}

void Parser::Header() {
    Once(Block::Header, "header");
    Args(0, 0);
    model_.hasHeader = true;
    HeaderInfo& h = model_.header;
    // Must be taken before the first NextInBlock, which overwrites tok_.
    h.tag = tok_[0];
    while (NextInBlock(h.tag)) {
        const std::string& key = tok_[0];
        // Stands first in a comma expression, so the number of values is checked before tok_[1] is
        // read.
        auto one = [&] { Args(1, 1); };
        if (key == "version") one(), h.formatVersion = uint8_t(Num(1, 0, 255));
        else if (key == "debugger-disabled") one(), h.debuggerDisabled = uint8_t(Num(1, 0, 255));
        else if (key == "name") one(), h.name = tok_[1];
        else if (key == "config") one(), h.configName = tok_[1];
        else if (key == "display") one(), h.displayName = tok_[1];
        else if (key == "major") one(), h.major = U32(1);
        else if (key == "minor") one(), h.minor = U32(1);
        else if (key == "release") one(), h.release = U32(1);
        else if (key == "build") one(), h.build = U32(1);
        else if (key == "game-id") one(), h.gameId = U32(1);
        else if (key == "first-instance-id") one(), h.firstInstanceId = U32(1), model_.explicitInstanceId = true;
        else if (key == "first-tile-id") one(), h.firstTileId = U32(1), model_.explicitTileId = true;
        else if (key == "flags") one(), h.infoFlags = U32(1);
        else if (key == "reserved64") one(), h.reserved64 = uint64_t(Num(1, INT64_MIN, INT64_MAX));
        else if (key == "features") one(), h.featureBits = uint64_t(Num(1, INT64_MIN, INT64_MAX));
        else if (key == "steam-app-id") one(), h.steamAppId = U32(1);
        else if (key == "debugger-port") one(), h.debuggerPort = U32(1);
        else if (key == "speed") one(), h.gameSpeed = float(Real(1));
        else if (key == "size") {
            Args(2, 2);
            h.windowWidth = U32(1);
            h.windowHeight = U32(2);
        } else if (key == "rooms") {
            // A second rooms line replaces the first. Names are looked up in ResolveWorld, as the
            // ROOM block may come later in the text.
            model_.roomOrder.clear();
            for (size_t i = 1; i < tok_.size(); ++i) model_.roomOrder.push_back(Ref(i));
        } else if (key == "guid") {
            one();
            const std::string& hex = tok_[1];
            if (hex.size() != 32) Error("guid takes 32 hexadecimal digits");
            // Two digits make one byte, in the order written: digits 0 and 1 give guid[0]. No part
            // of the value is byte-swapped.
            for (int i = 0; i < 16; ++i) {
                int64_t byte;
                if (!ParseInteger("0x" + hex.substr(2 * i, 2), &byte)) Error("guid takes 32 hexadecimal digits");
                h.guid[i] = uint8_t(byte);
            }
        } else {
            Error("unknown header key '" + key + "'");
        }
    }
}

void Parser::Options() {
    Once(Block::Options, "OPTN");
    model_.optionsLayout = LayoutArg("OPTN");
    OptionsInfo& o = model_.options;
    // Key words are mapped to members, so a further switch or signed number needs just a row in a
    // table. Keys with other value types are handled one by one after the loops.
    const std::pair<const char*, bool OptionsInfo::*> kFlags[] = {
        {"fullscreen", &OptionsInfo::fullscreen},
        {"new-audio", &OptionsInfo::newAudio},
        {"show-cursor", &OptionsInfo::showCursor},
        {"change-display-mode", &OptionsInfo::changeDisplayMode},
        {"alt-enter", &OptionsInfo::altEnter},
        {"freeze-inactive", &OptionsInfo::freezeInactive},
        {"errors-fatal", &OptionsInfo::errorsFatal},
        {"missing-marker", &OptionsInfo::missingMarker},
        {"fast-collision", &OptionsInfo::fastCollision},
        {"fast-collision-bbox", &OptionsInfo::fastCollisionBbox},
    };
    const std::pair<const char*, int32_t OptionsInfo::*> kInts[] = {
        {"colour-depth", &OptionsInfo::colourDepth},
        {"resolution", &OptionsInfo::resolution},
        {"frequency", &OptionsInfo::frequency},
        {"marker", &OptionsInfo::newMarker},
    };
    while (NextInBlock("OPTN")) {
        const std::string& key = tok_[0];
        bool done = false;
        for (auto [name, member] : kFlags)
            if (key == name) Args(1, 1), o.*member = Bool(1), done = true;
        for (auto [name, member] : kInts)
            if (key == name) Args(1, 1), o.*member = int32_t(U32(1)), done = true;
        // The two loops cannot move the outer loop on by themselves, hence the flag. Without this
        // test a key found in a table would fall through to the unknown-key error.
        if (done) continue;
        if (key == "window-colour") Args(1, 1), o.windowColour = U32(1);
        else if (key == "layout-version") Args(1, 1), o.newLayoutVersion = U32(1);
        else if (key == "extra-flags") Args(1, 1), o.extraFlags = uint64_t(Num(1, INT64_MIN, INT64_MAX));
        else if (key == "constant") Args(2, 2), o.constants.push_back({tok_[1], tok_[2]});
        else Error("unknown OPTN key '" + key + "'");
    }
}

void Parser::Variables() {
    Once(Block::Variables, "VARI");
    model_.variablesLayout = LayoutArg("VARI");
    static const std::pair<const char*, VarSpace> kSpaces[] = {
        {"instance", VarSpace::Instance}, {"global", VarSpace::Global},
        {"local", VarSpace::Local},       {"builtin", VarSpace::Builtin},
    };
    while (NextInBlock("VARI")) {
        if (tok_[0] == "counts") {
            Args(3, 3);
            // Replaces the counts that WriteChunk would work out from the variables, so the
            // numbers written may differ from what the records need.
            model_.counts = VariableCounts{U32(1), U32(2), U32(3)};
            continue;
        }
        if (tok_[0] != "var") Error("unknown VARI line '" + tok_[0] + "'");
        Args(2, 3);
        // Starts as an instance variable of kind -1. The third token then sets the space by its
        // word, with the kind following from it, or else the kind by its number.
        VarDecl d{tok_[1], VarSpace::Instance, -1, std::nullopt, number_};
        bool named = false;
        for (auto [name, space] : kSpaces)
            if (tok_[2] == name) d.space = space, named = true;
        if (!named) {
            // A raw kind: the space follows the kinds the loader tells apart.
            d.kind = int32_t(Num(2, INT32_MIN, INT32_MAX));
            // The reverse of the branch for words: here the kind is given and the space follows. A
            // kind that belongs to none of the three targets is treated as an instance variable,
            // but the number itself is kept and written as given.
            d.space = d.kind == int32_t(Target::Global)  ? VarSpace::Global
                      : d.kind == int32_t(Target::Local) ? VarSpace::Local
                      : d.kind == int32_t(Target::Builtin) ? VarSpace::Builtin
                                                           : VarSpace::Instance;
        } else {
            static const std::pair<VarSpace, int32_t> kKinds[] = {
                {VarSpace::Instance, -1}, {VarSpace::Global, -5}, {VarSpace::Local, -7}, {VarSpace::Builtin, -6}};
            for (auto [space, kind] : kKinds)
                if (space == d.space) d.kind = kind;
        }
        // For a local the id is its slot, which in the new layout helps to tell records of one
        // name apart.
        if (tok_.size() > 3) d.id = int32_t(Num(3, INT32_MIN, INT32_MAX));
        model_.vars.push_back(d);
    }
}

void Parser::Code() {
    Once(Block::Code, "CODE");
    model_.codeLayout = LayoutArg("CODE");
    while (NextInBlock("CODE")) {
        if (tok_[0] != "entry" || tok_.size() < 2) Error("expected 'entry NAME' in CODE");
        EntryText e;
        e.name = tok_[1];
        e.line = number_;
        // Options come in pairs after the name, so i stays even and the value of an option is at i
        // + 1.
        for (size_t i = 2; i < tok_.size(); i += 2) {
            const std::string& key = tok_[i];
            if (i + 1 >= tok_.size()) Error("'" + key + "' needs a value");
            if (key == "locals") e.locals = int(Num(i + 1, 0, 65535));
            else if (key == "args") e.args = int(Num(i + 1, 0, 65535));
            else if (key == "shares") e.shares = true, e.sharesWith = tok_[i + 1];
            else if (key == "at") e.sharesLabel = tok_[i + 1];
            else Error("unknown entry option '" + key + "'");
        }
        // A sharing entry has no body and no end of its own: its line is complete, and the next
        // one belongs to the CODE block again. Whether the owner and its label exist is seen in
        // Prepare, since the owner may be declared later.
        if (e.shares) {
            if (e.sharesLabel.empty()) Error("a sharing entry needs 'at LABEL'");
            model_.entries.push_back(e);
            continue;
        }
        e.code = ReadAssembler("code entry " + e.name, &e.codeLine);
        model_.entries.push_back(e);
    }
}

void Parser::Debug() {
    // DEBUG adds no chunk to the package, so it does not go through Once. The check for a second
    // block, and the line reported for an unclosed one, are taken care of here.
    if (model_.hasDebug) Error("a second DEBUG block");
    model_.hasDebug = true;
    blockLine_ = number_;
    Args(0, 0);
    while (NextInBlock("DEBUG")) {
        if (tok_[0] == "chunks") {
            // Replaces the default list, and the order of the names is the order handed on to the
            // debug file.
            model_.debugChunks.assign(tok_.begin() + 1, tok_.end());
            for (const std::string& c : model_.debugChunks)
                if (c != "DBGI" && c != "SCPT" && c != "INST") Error("unknown debug chunk '" + c + "'");
        } else if (tok_[0] == "inst") {
            model_.instances.insert(model_.instances.end(), tok_.begin() + 1, tok_.end());
        } else if (tok_[0] == "source") {
            Args(1, 1);
            const std::string entry = tok_[1];
            const int sourceLine = number_;
            // Verbatim lines up to "end", less their common indentation.
            std::vector<std::string> body;
            for (;;) {
                // Reads lines_ directly and not through Next, because source text must not be
                // tokenized: quotes and comment signs in it belong to the source.
                if (pos_ >= lines_.size()) Error("source of " + entry + " has no 'end'", sourceLine);
                const std::string& raw = lines_[pos_++];
                // A line that holds just end, with blanks or tabs around it, closes the source.
                // For two spaces, end and one more space, first is 2 and last is 4, so three
                // characters are compared.
                const size_t first = raw.find_first_not_of(" \t");
                const size_t last = raw.find_last_not_of(" \t");
                if (first != std::string::npos && raw.compare(first, last + 1 - first, "end") == 0) break;
                body.push_back(raw);
            }
            // Becomes the smallest indentation among the lines that are not blank; blank ones
            // would pull it down. Lines indented by 8, 12 and 8 lose 8 each and keep their shape.
            // It stays npos when there is no line with text.
            size_t indent = std::string::npos;
            for (const std::string& l : body) {
                const size_t first = l.find_first_not_of(" \t");
                if (first != std::string::npos) indent = std::min(indent, first);
            }
            std::string text;
            for (size_t i = 0; i < body.size(); ++i) {
                // Newlines go between lines, so the text does not end with one. BuildDebug counts
                // these newlines to turn a line number into a byte position.
                if (i) text += '\n';
                // A line no longer than the common indentation becomes empty. Without the test,
                // substr would throw for a blank line shorter than that.
                text += body[i].size() > indent && indent != std::string::npos ? body[i].substr(indent) : "";
            }
            if (!model_.sources.emplace(entry, SourceText{text, sourceLine}).second)
                Error("a second source for " + entry);
        } else {
            Error("unknown DEBUG line '" + tok_[0] + "'");
        }
    }
}

// --- Game-world blocks ---------------------------------------------------------------------------

// The assembler lines up to a line that is only "end"; their line numbers stay those of the file.
std::string Parser::ReadAssembler(const std::string& what, int* codeLine) {
    *codeLine = number_ + 1;
    const int startLine = number_;
    std::string code;
    for (;;) {
        if (pos_ >= lines_.size()) Error(what + " has no 'end'", startLine);
        const std::string& raw = lines_[pos_++];
        // The line is tokenized just to recognise the closing one. A line that Tokenize refuses is
        // kept in the code, so the assembler judges it and reports it under its own line number. A
        // quoted end, or end with more words after it, does not close the code.
        std::vector<std::string> t;
        std::vector<bool> q;
        std::string ignored;
        if (Tokenize(raw, &t, &q, &ignored) && t.size() == 1 && t[0] == "end" && !q[0]) break;
        code += raw + "\n";
    }
    return code;
}

// The tail of a line from tok_[i]: "code NAME" names an entry, a final "code" (or, with
// inlineByDefault, nothing at all) opens inline assembler, "empty" gives no actions.
CodeUse Parser::CodeTail(size_t i, const std::string& entryName) {
    CodeUse use;
    // Nothing left on the line means no code, which CodeIndex turns into -1.
    if (i >= tok_.size()) return use;
    if (tok_[i] == "empty" && i + 1 == tok_.size()) {
        use.kind = CodeUse::Kind::Empty;
        return use;
    }
    if (tok_[i] != "code") Error("unexpected '" + tok_[i] + "'");
    // Two tokens left are a reference to an entry, and a single one starts inline code. The entry
    // may be declared later in the text, as Builder looks it up.
    if (i + 2 == tok_.size()) {
        use.kind = CodeUse::Kind::Entry;
        use.entry = Ref(i + 1);
        return use;
    }
    if (i + 1 != tok_.size()) Error("'code' takes one entry name, or none to start inline code");
    return InlineCode(entryName);
}

// The assembler lines that follow become a code entry of their own.
CodeUse Parser::InlineCode(const std::string& entryName) {
    // number_ still names the line that opened the code, so an error about the entry as a whole
    // points there. The index is taken before the push and stays valid because the parser only
    // appends to the list.
    EntryText e;
    e.name = entryName;
    e.line = number_;
    e.code = ReadAssembler(entryName, &e.codeLine);
    CodeUse use;
    use.kind = CodeUse::Kind::Inline;
    use.inlineEntry = model_.entries.size();
    model_.entries.push_back(std::move(e));
    return use;
}

namespace evword {
// How the word after the event type is read: not at all, as a number that must be there, as an
// object's name or number, as a key's name or code, or as a number that may be left out in favour
// of the subtype in the table.
enum class Arg { Fixed, Number, Object, Key, OptionalNumber };
struct Word {
    const char* word;
    int32_t type;
    int32_t subtype;
    Arg arg;
};
// type is also the index into kTypeNames, so the two tables must be changed together. The three
// step words share a type and differ in their subtype.
constexpr Word kWords[] = {
    {"create", 0, 0, Arg::Fixed},         {"destroy", 1, 0, Arg::Fixed},     {"alarm", 2, 0, Arg::Number},
    {"step", 3, 0, Arg::Fixed},           {"step_begin", 3, 1, Arg::Fixed},  {"step_end", 3, 2, Arg::Fixed},
    {"collision", 4, 0, Arg::Object},     {"keyboard", 5, 0, Arg::Key},      {"mouse", 6, 0, Arg::Number},
    {"other", 7, 0, Arg::Number},         {"draw", 8, 0, Arg::OptionalNumber}, {"keypress", 9, 0, Arg::Key},
    {"keyrelease", 10, 0, Arg::Key},      {"trigger", 11, 0, Arg::Number},   {"cleanup", 12, 0, Arg::Fixed},
    {"gesture", 13, 0, Arg::Number},
};
// Words of the generated code entry names, by event type.
constexpr const char* kTypeNames[] = {"Create", "Destroy", "Alarm",    "Step",       "Collision", "Keyboard", "Mouse",
                                      "Other",  "Draw",    "KeyPress", "KeyRelease", "Trigger",   "CleanUp",  "Gesture"};
// Key names besides single letters and digits (their character codes).
constexpr std::pair<const char*, int32_t> kKeys[] = {
    {"none", 0},   {"any", 1},      {"backspace", 8}, {"tab", 9},    {"enter", 13},  {"shift", 16},
    {"control", 17}, {"alt", 18},   {"escape", 27},   {"space", 32}, {"left", 37},   {"up", 38},
    {"right", 39}, {"down", 40},
};
}  // namespace evword

void Parser::Objects() {
    Once(Block::Objects, "OBJT");
    Args(0, 0);
    while (NextInBlock("OBJT")) {
        // An absent object keeps the indices of those after it, which parents, collisions and
        // instances may give as numbers.
        if (tok_[0] == "none") {
            Args(0, 0);
            model_.objects.push_back({});
            model_.objects.back().present = false;
            continue;
        }
        if (tok_[0] != "object" || tok_.size() < 2) Error("expected 'object NAME' or 'none' in OBJT");
        ObjectDecl o;
        o.name = o.rec.name = tok_[1];
        o.line = number_;
        // Keys may stand on the object's own line or on lines below it, several to a line.
        // ObjectKey gives back the index after the values it used, which is what moves the loop
        // on.
        for (size_t i = 2; i < tok_.size();) i = ObjectKey(o, i);
        const int objectLine = number_;
        for (;;) {
            if (!Next()) Error("object " + o.name + " has no 'end'", objectLine);
            if (tok_[0] == "end" && !quoted_[0]) break;
            if (tok_[0] == "event") {
                Event(o);
                continue;
            }
            for (size_t i = 0; i < tok_.size();) i = ObjectKey(o, i);
        }
        model_.objects.push_back(std::move(o));
    }
}

// One "key value..." pair of an object; returns the index after it.
size_t Parser::ObjectKey(ObjectDecl& o, size_t i) {
    // Need comes first in each comma expression and throws when values are lacking, so the reads
    // behind it stay inside the line. A matched key returns the index after its last value; an
    // unmatched one ends in the error at the bottom.
    ObjectRecord& r = o.rec;
    const std::string& key = tok_[i];
    const std::pair<const char*, bool ObjectRecord::*> kBools[] = {
        {"visible", &ObjectRecord::visible},     {"solid", &ObjectRecord::solid},   {"persistent", &ObjectRecord::persistent},
        {"physics", &ObjectRecord::usesPhysics}, {"sensor", &ObjectRecord::sensor}, {"awake", &ObjectRecord::awake},
        {"kinematic", &ObjectRecord::kinematic},
    };
    const std::pair<const char*, int32_t ObjectRecord::*> kInts[] = {
        {"depth", &ObjectRecord::depth}, {"shape", &ObjectRecord::shape}, {"group", &ObjectRecord::group},
    };
    const std::pair<const char*, float ObjectRecord::*> kFloats[] = {
        {"density", &ObjectRecord::density},
        {"restitution", &ObjectRecord::restitution},
        {"linear-damping", &ObjectRecord::linearDamping},
        {"angular-damping", &ObjectRecord::angularDamping},
        {"friction", &ObjectRecord::friction},
    };
    for (auto [name, member] : kBools)
        if (key == name) return Need(i, 1), r.*member = Bool(i + 1), i + 2;
    // Boolean keys have returned by now, so they leave no line here. FindIndexSlips looks up
    // sprite and mask in this map and FindPhysicsShapeSlips looks up shape, to point at the key's
    // line and not at the object's.
    o.keyLines[key] = number_;
    for (auto [name, member] : kInts)
        if (key == name) return Need(i, 1), r.*member = Int(i + 1), i + 2;
    for (auto [name, member] : kFloats)
        if (key == name) return Need(i, 1), r.*member = Float(i + 1), i + 2;
    if (key == "parent") return Need(i, 1), o.parent = Ref(i + 1), i + 2;
    if (key == "sprite") return Need(i, 1), o.sprite = Ref(i + 1), i + 2;
    if (key == "mask") return Need(i, 1), o.mask = Ref(i + 1), i + 2;
    if (key == "point") return Need(i, 2), r.points.push_back({Float(i + 1), Float(i + 2)}), i + 3;
    Error("unknown object key '" + key + "'");
}

// Reads the event's type and subtype, then its code. The type is a number followed by a subtype
// number, or a word of kWords whose Arg says what may follow. i ends at the first token after the
// subtype, which is where the code part starts.
void Parser::Event(ObjectDecl& o) {
    using namespace evword;
    if (tok_.size() < 2) Error("'event' takes an event type");
    EventDecl e;
    e.line = number_;
    size_t i = 2;
    int64_t number;
    std::string subtypeText;
    if (ParseInteger(tok_[1], &number)) {
        e.type = int32_t(Num(1, 0, kObjectEventTypes - 1));
        if (tok_.size() < 3) Error("'event " + tok_[1] + "' takes a subtype number");
        e.subtype = Int(2);
        i = 3;
    } else {
        const Word* w = nullptr;
        for (const Word& candidate : kWords)
            if (tok_[1] == candidate.word) w = &candidate;
        if (!w) Error("unknown event type '" + tok_[1] + "'");
        e.type = w->type;
        e.subtype = w->subtype;
        // code and empty in the third place belong to the code part, so an object of either name
        // cannot be given here by its name.
        const bool hasArg = tok_.size() > 2 && tok_[2] != "code" && tok_[2] != "empty";
        if (w->arg != Arg::Fixed && w->arg != Arg::OptionalNumber && !hasArg)
            Error("event " + tok_[1] + " takes a subtype");
        // A word with a fixed subtype leaves i at 2, so a surplus word after it reaches CodeTail,
        // which refuses it.
        if (hasArg && w->arg != Arg::Fixed) {
            i = 3;
            const std::string& a = tok_[2];
            // A number is taken as the key code itself. For other text the names are tried first
            // and then a single letter, in upper case: left gives 37 and a gives 65.
            if (w->arg == Arg::Key && !ParseInteger(a, &number)) {
                bool known = false;
                for (auto [name, code] : kKeys)
                    if (a == name) e.subtype = code, known = true;
                if (!known && a.size() == 1 && std::isalnum(static_cast<unsigned char>(a[0])))
                    e.subtype = std::toupper(static_cast<unsigned char>(a[0])), known = true;
                if (!known) Error("unknown key '" + a + "'");
            } else if (w->arg == Arg::Object && !ParseInteger(a, &number)) {
                // The object's index is not known yet, and ResolveWorld uses it in place of the
                // subtype. Until then the name is kept, and it also goes into the name of the code
                // entry.
                e.object = Ref(2);
                subtypeText = a;
            } else {
                e.subtype = Int(2);
            }
        }
    }
    if (subtypeText.empty()) subtypeText = std::to_string(e.subtype);
    // alarm 2 of object ball gives zv_Object_ball_Alarm_2, and its collision with wall gives
    // zv_Object_ball_Collision_wall. Two inline events of one type and subtype end up with one
    // name, which FindDuplicates reports.
    const std::string entryName = "zv_Object_" + o.name + "_" + kTypeNames[e.type] + "_" + subtypeText;
    // A bare event line: its code follows inline.
    e.code = i == tok_.size() ? InlineCode(entryName) : CodeTail(i, entryName);
    o.events.push_back(std::move(e));
}

void Parser::Rooms() {
    Once(Block::Rooms, "ROOM");
    Args(0, 0);
    while (NextInBlock("ROOM")) {
        if (tok_[0] == "none") {
            Args(0, 0);
            model_.rooms.push_back({});
            model_.rooms.back().present = false;
            continue;
        }
        if (tok_[0] != "room" || tok_.size() < 2) Error("expected 'room NAME' or 'none' in ROOM");
        RoomDecl r;
        r.rec.name = tok_[1];
        r.line = number_;
        for (size_t i = 2; i < tok_.size();) i = RoomKey(r, i);
        const int roomLine = number_;
        for (;;) {
            if (!Next()) Error("room " + r.rec.name + " has no 'end'", roomLine);
            const std::string& head = tok_[0];
            if (head == "end" && !quoted_[0]) break;
            if (head == "code") {
                // None is the state before the first code line, so a line that refers to an entry
                // counts as the one creation code just as inline code does.
                if (r.code.kind != CodeUse::Kind::None) Error("a second creation code for room " + r.rec.name);
                // code is the head of the line here, so the tail starts at token 0.
                r.code = CodeTail(0, "zv_RoomCreate_" + r.rec.name);
            } else if (head == "background" || head == "view") {
                RoomSlot(r);
            } else if (head == "instance") {
                Instance(r);
            } else if (head == "tile") {
                Tile(r);
            } else if (head == "layer") {
                Layer(r);
            } else if (head == "layer-tile" || head == "layer-sprite") {
                LayerAsset(r);
            } else {
                // Heads not handled above are taken as room keys, and RoomKey raises the error for
                // one it does not know.
                for (size_t i = 0; i < tok_.size();) i = RoomKey(r, i);
            }
        }
        model_.rooms.push_back(std::move(r));
    }
}

// Keeps the contract of ObjectKey: the values are checked by Need and stored, and the index after
// them is returned.
size_t Parser::RoomKey(RoomDecl& d, size_t i) {
    RoomRecord& r = d.rec;
    const std::string& key = tok_[i];
    const std::pair<const char*, bool RoomRecord::*> kBools[] = {
        {"persistent", &RoomRecord::persistent},     {"show-colour", &RoomRecord::showColour},
        {"views", &RoomRecord::viewsEnabled},        {"clear-window", &RoomRecord::clearWindow},
        {"clear-display", &RoomRecord::clearDisplay}, {"physics", &RoomRecord::physics},
    };
    for (auto [name, member] : kBools)
        if (key == name) return Need(i, 1), r.*member = Bool(i + 1), i + 2;
    if (key == "caption") return Need(i, 1), r.caption = tok_[i + 1], i + 2;
    if (key == "size") return Need(i, 2), r.width = Int(i + 1), r.height = Int(i + 2), i + 3;
    if (key == "speed") return Need(i, 1), r.speed = Int(i + 1), i + 2;
    if (key == "colour") return Need(i, 1), r.colour = U32(i + 1), i + 2;
    if (key == "record-version") return Need(i, 1), r.recordVersion = int16_t(Num(i + 1, -32768, 32767)), i + 2;
    if (key == "gravity") return Need(i, 2), r.gravityX = Float(i + 1), r.gravityY = Float(i + 2), i + 3;
    if (key == "pixels-to-metres") return Need(i, 1), r.pixelsToMetres = Float(i + 1), i + 2;
    Error("unknown room key '" + key + "'");
}

// "background SLOT key..." or "view SLOT key...": one of the eight slots.
void Parser::RoomSlot(RoomDecl& d) {
    const bool isView = tok_[0] == "view";
    if (tok_.size() < 2) Error("'" + tok_[0] + "' takes a slot number 0 to 7");
    // The range keeps the indexing of viewObjects and backgroundLines inside their eight slots,
    // and that of the record's views and backgrounds with them.
    const size_t slot = size_t(Num(1, 0, 7));
    // Several lines may set the same slot; what a line does not mention keeps its earlier value.
    for (size_t i = 2; i < tok_.size();) {
        const std::string& key = tok_[i];
        if (isView) {
            RoomView& v = d.rec.views[slot];
            if (key == "visible") Need(i, 1), v.visible = Bool(i + 1), i += 2;
            else if (key == "view") Need(i, 4), v.xview = Int(i + 1), v.yview = Int(i + 2), v.wview = Int(i + 3), v.hview = Int(i + 4), i += 5;
            else if (key == "port") Need(i, 4), v.xport = Int(i + 1), v.yport = Int(i + 2), v.wport = Int(i + 3), v.hport = Int(i + 4), i += 5;
            else if (key == "border") Need(i, 2), v.hborder = Int(i + 1), v.vborder = Int(i + 2), i += 3;
            else if (key == "speed") Need(i, 2), v.hspeed = Int(i + 1), v.vspeed = Int(i + 2), i += 3;
            else if (key == "object") Need(i, 1), d.viewObjects[slot] = Ref(i + 1), i += 2;
            else Error("unknown view key '" + key + "'");
        } else {
            RoomBackground& g = d.rec.backgrounds[slot];
            if (key == "visible") Need(i, 1), g.visible = Bool(i + 1), i += 2;
            else if (key == "foreground") Need(i, 1), g.foreground = Bool(i + 1), i += 2;
            else if (key == "index") Need(i, 1), g.index = Int(i + 1), d.backgroundLines[slot] = number_, i += 2;
            else if (key == "pos") Need(i, 2), g.x = Int(i + 1), g.y = Int(i + 2), i += 3;
            else if (key == "tiled") Need(i, 2), g.htiled = Bool(i + 1), g.vtiled = Bool(i + 2), i += 3;
            else if (key == "speed") Need(i, 2), g.hspeed = Int(i + 1), g.vspeed = Int(i + 2), i += 3;
            else if (key == "stretch") Need(i, 1), g.stretch = Bool(i + 1), i += 2;
            else Error("unknown background key '" + key + "'");
        }
    }
}

// "instance X Y OBJECT [id N] [scale X Y] [colour C] [rotation R] [code [ENTRY]]"
void Parser::Instance(RoomDecl& d) {
    if (tok_.size() < 4) Error("'instance' takes X Y OBJECT");
    InstanceDecl n;
    n.line = number_;
    n.rec.x = Int(1);
    n.rec.y = Int(2);
    n.object = Ref(3);
    size_t i = 4;
    // Stops at code, because CodeTail must see that word itself: it may be followed by an entry
    // name or open inline code.
    while (i < tok_.size() && tok_[i] != "code") {
        const std::string& key = tok_[i];
        if (key == "id") Need(i, 1), n.rec.id = U32(i + 1), n.explicitId = true, i += 2;
        else if (key == "scale") Need(i, 2), n.rec.xscale = Float(i + 1), n.rec.yscale = Float(i + 2), i += 3;
        else if (key == "colour") Need(i, 1), n.rec.colour = U32(i + 1), i += 2;
        else if (key == "rotation") Need(i, 1), n.rec.rotation = Float(i + 1), i += 2;
        else Error("unknown instance key '" + key + "'");
    }
    // Inline creation code is named after the room and the instance's place in it.
    n.code = CodeTail(i, "zv_InstanceCreate_" + d.rec.name + "_" + std::to_string(d.instances.size()));
    // Collected beside the record and not in rec.instances, because the object index, the id and
    // the creation code are settled in ResolveWorld.
    d.instances.push_back(std::move(n));
}

// "tile X Y BACKGROUND LEFT TOP W H DEPTH [id N] [scale X Y] [colour C]"
void Parser::Tile(RoomDecl& d) {
    if (tok_.size() < 9) Error("'tile' takes X Y BACKGROUND LEFT TOP WIDTH HEIGHT DEPTH");
    TileDecl t;
    t.line = number_;
    RoomTile& r = t.rec;
    // The pointers follow the order of the values on the line, so field k takes token k + 1. The
    // test above has made sure that all eight tokens are there.
    int32_t* fields[] = {&r.x, &r.y, &r.background, &r.left, &r.top, &r.width, &r.height, &r.depth};
    for (size_t k = 0; k < 8; ++k) *fields[k] = Int(k + 1);
    for (size_t i = 9; i < tok_.size();) {
        const std::string& key = tok_[i];
        if (key == "id") Need(i, 1), r.id = U32(i + 1), t.explicitId = true, i += 2;
        else if (key == "scale") Need(i, 2), r.xscale = Float(i + 1), r.yscale = Float(i + 2), i += 3;
        else if (key == "colour") Need(i, 1), r.colour = U32(i + 1), i += 2;
        else Error("unknown tile key '" + key + "'");
    }
    d.tiles.push_back(t);
}

// "layer NAME TYPE DEPTH [key...]"; TYPE background, instances, assets or tiles. "ids" and
// "cells" take the rest of the line.
void Parser::Layer(RoomDecl& d) {
    if (tok_.size() < 4) Error("'layer' takes NAME TYPE DEPTH");
    RoomLayer l;
    l.name = tok_[1];
    const std::pair<const char*, int32_t> kTypes[] = {{"background", kRoomLayerBackground},
                                                      {"instances", kRoomLayerInstances},
                                                      {"assets", kRoomLayerAssets},
                                                      {"tiles", kRoomLayerTiles}};
    // 0 marks a word that is not in the table. The token is then read as a number, so a layer type
    // without a name can be written as well.
    l.type = 0;
    for (auto [name, type] : kTypes)
        if (tok_[2] == name) l.type = type;
    if (l.type == 0) l.type = Int(2);
    l.depth = Int(3);
    // The default id is the layer's place in the room, counted from 1. It is not compared with ids
    // given on other layers.
    l.id = int32_t(d.rec.layers.size()) + 1;
    for (size_t i = 4; i < tok_.size();) {
        const std::string& key = tok_[i];
        if (key == "id") Need(i, 1), l.id = Int(i + 1), i += 2;
        else if (key == "offset") Need(i, 2), l.x = Float(i + 1), l.y = Float(i + 2), i += 3;
        else if (key == "speed") Need(i, 2), l.hspeed = Float(i + 1), l.vspeed = Float(i + 2), i += 3;
        else if (key == "visible") Need(i, 1), l.visible = Bool(i + 1), i += 2;
        else if (key == "shown") Need(i, 1), l.backgroundVisible = Bool(i + 1), i += 2;
        else if (key == "foreground") Need(i, 1), l.foreground = Bool(i + 1), i += 2;
        else if (key == "sprite") Need(i, 1), l.sprite = Int(i + 1), i += 2;
        else if (key == "tiled") Need(i, 2), l.htiled = Bool(i + 1), l.vtiled = Bool(i + 2), i += 3;
        else if (key == "stretch") Need(i, 1), l.stretch = Bool(i + 1), i += 2;
        else if (key == "colour") Need(i, 1), l.colour = U32(i + 1), i += 2;
        else if (key == "frame") Need(i, 1), l.frame = Float(i + 1), i += 2;
        else if (key == "anim") Need(i, 2), l.speed = Float(i + 1), l.speedType = Int(i + 2), i += 3;
        else if (key == "tileset") Need(i, 1), l.tileSet = Int(i + 1), i += 2;
        else if (key == "ids") {
            for (++i; i < tok_.size(); ++i) l.instanceIds.push_back(Int(i));
        } else if (key == "cells") {
            Need(i, 2);
            l.width = Int(i + 1);
            l.height = Int(i + 2);
            for (i += 3; i < tok_.size(); ++i) l.cells.push_back(U32(i));
        } else Error("unknown layer key '" + key + "'");
    }
    // Goes straight into the record, unlike instances and tiles: ids and indices of layers are
    // used as given and need no later pass.
    d.rec.layers.push_back(std::move(l));
}

// "layer-tile X Y BACKGROUND LEFT TOP W H DEPTH [id N] [scale X Y] [colour C]" and
// "layer-sprite NAME SPRITE X Y [scale X Y] [colour C] [anim SPEED TYPE] [frame F] [angle A]":
// an element of the last asset layer.
void Parser::LayerAsset(RoomDecl& d) {
    if (d.rec.layers.empty()) Error("'" + tok_[0] + "' needs a 'layer' before it");
    // The element goes to the layer declared last in the room, whatever its type, so the order of
    // the lines matters.
    RoomLayer& l = d.rec.layers.back();
    if (tok_[0] == "layer-tile") {
        if (tok_.size() < 9) Error("'layer-tile' takes X Y BACKGROUND LEFT TOP WIDTH HEIGHT DEPTH");
        // The element is made in place and filled through r. Nothing else is added to the list
        // until the line is done, so the reference holds.
        RoomTile& r = l.tiles.emplace_back();
        int32_t* fields[] = {&r.x, &r.y, &r.background, &r.left, &r.top, &r.width, &r.height, &r.depth};
        for (size_t k = 0; k < 8; ++k) *fields[k] = Int(k + 1);
        for (size_t i = 9; i < tok_.size();) {
            const std::string& key = tok_[i];
            if (key == "id") Need(i, 1), r.id = U32(i + 1), i += 2;
            else if (key == "scale") Need(i, 2), r.xscale = Float(i + 1), r.yscale = Float(i + 2), i += 3;
            else if (key == "colour") Need(i, 1), r.colour = U32(i + 1), i += 2;
            else Error("unknown layer-tile key '" + key + "'");
        }
        return;
    }
    if (tok_.size() < 5) Error("'layer-sprite' takes NAME SPRITE X Y");
    RoomLayerSprite& s = l.sprites.emplace_back();
    s.name = tok_[1];
    s.sprite = Int(2);
    s.x = Int(3);
    s.y = Int(4);
    for (size_t i = 5; i < tok_.size();) {
        const std::string& key = tok_[i];
        if (key == "scale") Need(i, 2), s.xscale = Float(i + 1), s.yscale = Float(i + 2), i += 3;
        else if (key == "colour") Need(i, 1), s.colour = U32(i + 1), i += 2;
        else if (key == "anim") Need(i, 2), s.speed = Float(i + 1), s.speedType = Int(i + 2), i += 3;
        else if (key == "frame") Need(i, 1), s.frame = Float(i + 1), i += 2;
        else if (key == "angle") Need(i, 1), s.angle = Float(i + 1), i += 2;
        else Error("unknown layer-sprite key '" + key + "'");
    }
}

void Parser::TimeLines() {
    Once(Block::TimeLines, "TMLN");
    Args(0, 0);
    while (NextInBlock("TMLN")) {
        if (tok_[0] == "none") {
            Args(0, 0);
            model_.timeLines.push_back({false, "", {}, number_});
            continue;
        }
        if (tok_[0] != "timeline") Error("expected 'timeline NAME' or 'none' in TMLN");
        Args(1, 1);
        TimeLineDecl t{true, tok_[1], {}, number_};
        const int timeLineLine = number_;
        for (;;) {
            if (!Next()) Error("time line " + t.name + " has no 'end'", timeLineLine);
            if (tok_[0] == "end" && !quoted_[0]) break;
            if (tok_[0] != "moment" || tok_.size() < 2) Error("expected 'moment STEP' in time line " + t.name);
            MomentDecl m;
            m.step = Int(1);
            // Named after the step and not after the moment's position, so two inline moments at
            // one step share a name and are reported by FindDuplicates.
            const std::string entryName = "zv_TimeLine_" + t.name + "_" + std::to_string(m.step);
            m.code = tok_.size() == 2 ? InlineCode(entryName) : CodeTail(2, entryName);
            t.moments.push_back(std::move(m));
        }
        model_.timeLines.push_back(std::move(t));
    }
}

void Parser::Paths() {
    Once(Block::Paths, "PATH");
    Args(0, 0);
    while (NextInBlock("PATH")) {
        if (tok_[0] == "none") {
            Args(0, 0);
            PathRecord none;
            none.present = false;
            model_.paths.push_back(none);
            continue;
        }
        if (tok_[0] != "path" || tok_.size() < 2) Error("expected 'path NAME' or 'none' in PATH");
        PathRecord p;
        p.name = tok_[1];
        const int pathLine = number_;
        // smooth and closed stand alone and move i by 1, while the other keys take a value and
        // move it by 2.
        for (size_t i = 2; i < tok_.size();) {
            const std::string& key = tok_[i];
            if (key == "smooth") p.kind = 1, i += 1;
            else if (key == "closed") p.closed = true, i += 1;
            else if (key == "kind") Need(i, 1), p.kind = int32_t(Num(i + 1, INT32_MIN, INT32_MAX)), i += 2;
            else if (key == "precision") Need(i, 1), p.precision = int32_t(Num(i + 1, INT32_MIN, INT32_MAX)), i += 2;
            else if (key == "count") Need(i, 1), p.pointCount = U32(i + 1), i += 2;
            else Error("unknown path key '" + key + "'");
        }
        for (;;) {
            if (!Next()) Error("path " + p.name + " has no 'end'", pathLine);
            if (tok_[0] == "end" && !quoted_[0]) break;
            if (tok_[0] != "point") Error("expected 'point X Y [SPEED]' in path " + p.name);
            Args(2, 3);
            p.points.push_back({Float(1), Float(2), tok_.size() > 3 ? Float(3) : 100.0f});
        }
        model_.paths.push_back(std::move(p));
    }
}

void Parser::Shaders() {
    Once(Block::Shaders, "SHDR");
    Args(0, 0);
    while (NextInBlock("SHDR")) {
        if (tok_[0] == "none") {
            Args(0, 0);
            ShaderRecord none;
            none.present = false;
            model_.shaders.push_back(none);
            continue;
        }
        if (tok_[0] != "shader" || tok_.size() < 2) Error("expected 'shader NAME' or 'none' in SHDR");
        ShaderRecord s;
        s.name = tok_[1];
        const int shaderLine = number_;
        for (size_t i = 2; i < tok_.size();) {
            const std::string& key = tok_[i];
            if (key == "type") Need(i, 1), s.type = U32(i + 1), i += 2;
            else if (key == "extension") Need(i, 1), s.extension = U32(i + 1), i += 2;
            else Error("unknown shader key '" + key + "'");
        }
        for (;;) {
            if (!Next()) Error("shader " + s.name + " has no 'end'", shaderLine);
            if (tok_[0] == "end" && !quoted_[0]) break;
            if (tok_[0] == "attribute") {
                for (size_t i = 1; i < tok_.size(); ++i) s.attributes.push_back(tok_[i]);
            } else if (tok_[0] == "vertex" || tok_[0] == "pixel") {
                // The second argument is built before the call and is a string of its own, so it
                // stays readable in error messages after ShaderStage has overwritten tok_.
                ShaderStage(tok_[0] == "vertex" ? s.vertex : s.pixel, s.name + " " + tok_[0]);
            } else {
                Error("expected 'attribute', 'vertex' or 'pixel' in shader " + s.name);
            }
        }
        model_.shaders.push_back(std::move(s));
    }
}

// A stage's lines up to its 'end': description records, header words, a text, or bytecode.
void Parser::ShaderStage(ShaderStageRecord& stage, const std::string& what) {
    Args(0, 0);
    stage.present = true;
    const int stageLine = number_;
    for (;;) {
        if (!Next()) Error(what + " has no 'end'", stageLine);
        const std::string head = tok_[0];
        if (head == "end" && !quoted_[0]) return;
        if (head == "cbuffer") {
            Args(3, 3);
            stage.cbuffers.push_back({tok_[1], Int(2), Int(3)});
        } else if (head == "uniform") {
            Args(8, 8);
            stage.uniforms.push_back({tok_[1], Int(2), Int(3), Int(4), Int(5), Int(6), Int(7), Int(8)});
        } else if (head == "sampler") {
            Args(2, 2);
            stage.samplers.push_back({tok_[1], Int(2)});
        } else if (head == "texture") {
            Args(1, 1);
            stage.textures.push_back(tok_[1]);
        } else if (head == "input") {
            Args(2, 2);
            stage.inputs.push_back({tok_[1], Int(2)});
        } else if (head == "word") {
            Args(2, 2);
            // The first value picks a header word from 0 to 12 and is range-checked here, before
            // it is stored with the value for that word.
            stage.words.push_back({uint32_t(Num(1, 0, 12)), U32(2)});
        } else if (head == "text") {
            Args(1, 1);
            stage.text = tok_[1];
        } else if (head == "dxbc") {
            Args(0, 0);
            // The bytecode has an end of its own inside the stage's. numbers runs parallel to
            // lines, so the index that Dxbc_Assemble gives for a bad line leads back to the line
            // of the text. An index past the last line means that the whole is at fault, and the
            // dxbc line is named.
            const int dxbcLine = number_;
            std::vector<std::vector<std::string>> lines;
            std::vector<int> numbers;
            for (;;) {
                if (!Next()) Error(what + " bytecode has no 'end'", dxbcLine);
                if (tok_[0] == "end" && !quoted_[0]) break;
                lines.push_back(tok_);
                numbers.push_back(number_);
            }
            std::string error;
            size_t at = 0;
            stage.bytecode = Dxbc_Assemble(lines, &error, &at);
            if (stage.bytecode.empty())
                Error(what + " bytecode: " + error, at < numbers.size() ? numbers[at] : dxbcLine);
        } else {
            Error("unknown line '" + head + "' in " + what);
        }
    }
}

void Parser::Backgrounds() {
    Once(Block::Backgrounds, "BGND");
    if (tok_.size() == 2 && (tok_[1] == "v1" || tok_[1] == "v2")) model_.backgroundsVersion2 = tok_[1] == "v2";
    else Args(0, 0);
    while (NextInBlock("BGND")) {
        if (tok_[0] == "none") {
            Args(0, 0);
            BackgroundDecl none;
            none.present = false;
            model_.backgrounds.push_back(none);
        } else if (tok_[0] == "background") {
            Background();
        } else {
            Error("unknown BGND line '" + tok_[0] + "'");
        }
    }
}

void Parser::Background() {
    if (tok_.size() < 2) Error("'background' takes a name");
    BackgroundDecl b;
    b.name = tok_[1];
    b.line = number_;
    for (size_t i = 2; i < tok_.size();) {
        const std::string& key = tok_[i];
        if (key == "transparent" || key == "smooth" || key == "preload") {
            Need(i, 1);
            (key == "transparent" ? b.transparent : key == "smooth" ? b.smooth : b.preload) = Bool(i + 1);
            i += 2;
        } else if (key == "size") {
            Need(i, 2);
            // Held to 16 bits because the size becomes fields of a page entry in
            // PrepareBackgroundPages.
            b.size = {int16_t(Num(i + 1, -32768, 32767)), int16_t(Num(i + 2, -32768, 32767))};
            i += 3;
        } else if (key == "page") {
            Need(i, 1);
            b.page = Ref(i + 1);
            i += 2;
        } else if (key == "version") {
            Need(i, 1);
            b.version = U32(i + 1);
            i += 2;
        } else if (key == "tileset") {
            Need(i, 8);
            // Marks that the eight values were given. Without the key the tile fields keep their
            // zeros, and tile ids are refused further down.
            b.tileSet = true;
            b.tileWidth = Int(i + 1), b.tileHeight = Int(i + 2), b.borderX = Int(i + 3), b.borderY = Int(i + 4);
            b.columns = Int(i + 5), b.frames = U32(i + 6), b.tileCount = U32(i + 7);
            b.frameTime = Num(i + 8, INT64_MIN, INT64_MAX);
            i += 9;
        } else if (key == "tiles") {
            for (++i; i < tok_.size(); ++i) b.tileIds.push_back(U32(i));
        } else {
            Error("unknown background key '" + key + "'");
        }
    }
    // Tested after the whole line is read, so the order of the keys does not matter.
    if (b.size && b.page) Error("a background has a size or a page, not both");
    if (!b.tileIds.empty() && !b.tileSet) Error("'tiles' needs a 'tileset'");
    // Damage past the ids is put over the written bytes, not asked for here.
    if (uint64_t(b.tileCount) * b.frames > (1u << 20)) Error("tile count x frames is too large");
    // WriteBackgrounds subtracts the ids given from tile count x frames to get its padding, so
    // more ids than that would make the unsigned difference wrap.
    if (b.tileIds.size() > uint64_t(b.tileCount) * b.frames) Error("more tile ids than tile count x frames");
    model_.backgrounds.push_back(std::move(b));
}

void Parser::Sprites() {
    Once(Block::Sprites, "SPRT");
    if (tok_.size() == 2 && (tok_[1] == "v1" || tok_[1] == "v2")) model_.spritesVersion2 = tok_[1] == "v2";
    else Args(0, 0);
    while (NextInBlock("SPRT")) {
        if (tok_[0] == "none") {
            Args(0, 0);
            SpriteDecl none;
            none.present = false;
            model_.sprites.push_back(none);
        } else if (tok_[0] == "sprite") {
            Sprite();
        } else if (tok_[0] == "hex") {
            // More of the last sprite's vector data.
            if (model_.sprites.empty() || model_.sprites.back().kind != 1)
                Error("vector data belongs to a sprite of kind 1 ('extended 1')");
            // Adds to what the sprite already holds, so long data can be split over several lines
            // after it.
            AppendHex(1, tok_.size(), model_.sprites.back().vector);
        } else {
            Error("unknown SPRT line '" + tok_[0] + "'");
        }
    }
}

// Keys are read first and checked against each other afterwards, so they may come in whatever
// order. The checks also serve the later steps: PrepareSpritePages casts the size to 16 bits and
// WriteSprites packs the mask rows without testing either again.
void Parser::Sprite() {
    if (tok_.size() < 2) Error("'sprite' takes a name");
    SpriteDecl d;
    d.name = tok_[1];
    d.line = number_;
    for (size_t i = 2; i < tok_.size();) {
        const std::string& key = tok_[i];
        if (key == "transparent" || key == "smooth" || key == "preload" || key == "precise") {
            Need(i, 1);
            (key == "transparent" ? d.transparent : key == "smooth" ? d.smooth : key == "preload" ? d.preload : d.precise) =
                Bool(i + 1);
            i += 2;
        } else if (key == "size" || key == "origin") {
            Need(i, 2);
            (key == "size" ? d.width : d.xOrigin) = Int(i + 1);
            (key == "size" ? d.height : d.yOrigin) = Int(i + 2);
            i += 3;
        } else if (key == "bbox") {
            Need(i, 4);
            d.boxLeft = Int(i + 1), d.boxTop = Int(i + 2), d.boxRight = Int(i + 3), d.boxBottom = Int(i + 4);
            d.boxGiven = true;
            i += 5;
        } else if (key == "bboxmode") {
            Need(i, 1);
            d.boxMode = Int(i + 1);
            i += 2;
        } else if (key == "frames") {
            Need(i, 1);
            d.madeFrames = U32(i + 1);
            i += 2;
        } else if (key == "masks") {
            Need(i, 1);
            d.masks = U32(i + 1);
            i += 2;
        } else if (key == "extended") {
            Need(i, 1);
            d.extended = true;
            d.kind = Int(i + 1);
            i += 2;
        } else if (key == "skeleton") {
            Need(i, 5);
            d.skeleton = true;
            d.skeletonJson = FileBytes(tok_[i + 1]);
            d.skeletonAtlas = FileBytes(tok_[i + 2]);
            d.skeletonPng = FileBytes(tok_[i + 3]);
            // Kept for FindRunnerSlips, which asks whether the runner reads the page image.
            model_.textureFiles.push_back({tok_[i + 3], d.skeletonPng, number_});
            d.skeletonWidth = Int(i + 4);
            d.skeletonHeight = Int(i + 5);
            i += 6;
        } else if (key == "speed") {
            Need(i, 2);
            d.speed = Float(i + 1);
            d.speedType = Int(i + 2);
            i += 3;
        } else if (key == "vector") {
            Need(i, 1);
            // Takes the single token after the key; more data goes on hex lines below the sprite.
            AppendHex(i + 1, i + 2, d.vector);
            i += 2;
        } else if (key == "pages") {
            for (++i; i < tok_.size(); ++i) d.pages.push_back(Ref(i));
        } else if (key == "maskrows") {
            for (++i; i < tok_.size(); ++i) {
                if (tok_[i].find_first_not_of("01") != std::string::npos) Error("mask rows are written with 0 and 1");
                d.maskRows.push_back(tok_[i]);
            }
        } else {
            Error("unknown sprite key '" + key + "'");
        }
    }
    if (d.madeFrames > 0 && !d.pages.empty()) Error("a sprite has made frames or pages, not both");
    if (d.skeleton && (!d.extended || d.kind != 2)) Error("'skeleton' needs 'extended 2'");
    if (!d.vector.empty() && d.kind != 1) Error("vector data belongs to a sprite of kind 1 ('extended 1')");
    // Bounds the page entries made and the masks written for one sprite, whose counts are
    // otherwise free 32-bit numbers.
    if (d.madeFrames > 4096 || d.masks > 4096) Error("too many frames or masks");
    // PrepareSpritePages casts width and height to 16 bits for the fields of a page, where a
    // larger value would change.
    if (d.madeFrames > 0 && (d.width <= 0 || d.height <= 0 || d.width > 32767 || d.height > 32767))
        Error("made frames need a size of 1 to 32767");
    // The limit is per mask: 2^24 pixels, as in 4096 x 4096, take 2 MiB of packed rows. A width or
    // height of 0 is let through and gives masks without bytes.
    if (d.masks > 0 && (d.width < 0 || d.height < 0 || uint64_t(d.width) * uint64_t(d.height) > (1u << 24)))
        Error("masks need a size of at most 2^24 pixels");
    // Rows are dealt out over the masks in order: with a height of 16, row 16 is the first row of
    // the second mask. A negative height counts as 0 and leaves room for no row.
    if (d.maskRows.size() > uint64_t(d.masks) * uint64_t(std::max(d.height, 0)))
        Error("more mask rows than the masks hold");
    // The exact width keeps the packing in WriteSprites inside its row of (width + 7) / 8 bytes,
    // as it sets a bit for each character without a test of its own.
    for (const std::string& row : d.maskRows)
        if (row.size() != size_t(std::max(d.width, 0))) Error("a mask row is not as wide as the sprite");
    // A box of all zeros would make the top-left pixel the whole collision area.
    if (!d.boxGiven && d.width > 0 && d.height > 0) d.boxRight = d.width - 1, d.boxBottom = d.height - 1;
    model_.sprites.push_back(std::move(d));
}

// "font NAME [KEY VALUE...]", then its "glyph" lines; "none"; "chars C..." (character-table
// entries, in order); "table-bytes N".
void Parser::Fonts() {
    Once(Block::Fonts, "FONT");
    Args(0, 0);
    while (NextInBlock("FONT")) {
        if (tok_[0] == "none") {
            Args(0, 0);
            FontDecl none;
            none.present = false;
            model_.fonts.push_back(none);
        } else if (tok_[0] == "font") {
            Font();
        } else if (tok_[0] == "glyph") {
            // glyph CHAR X Y W H SHIFT OFFSET [kern OTHER AMOUNT]... [at N]
            if (model_.fonts.empty() || !model_.fonts.back().present) Error("'glyph' before any 'font'");
            if (tok_.size() < 8) Error("'glyph' takes CHAR X Y W H SHIFT OFFSET");
            FontGlyphDecl g;
            g.character = Character(1);
            int16_t* fields[6] = {&g.x, &g.y, &g.width, &g.height, &g.shift, &g.offset};
            for (int k = 0; k < 6; ++k) *fields[k] = int16_t(Num(2 + k, -32768, 32767));
            for (size_t i = 8; i < tok_.size();) {
                if (tok_[i] == "kern") {
                    Need(i, 2);
                    // Pairs are stored flat, the other character first and then the amount, and
                    // WriteFonts halves the size to get the number of pairs.
                    g.kerning.push_back(int16_t(Character(i + 1)));
                    g.kerning.push_back(int16_t(Num(i + 2, -32768, 32767)));
                    i += 3;
                } else if (tok_[i] == "at") {
                    Need(i, 1);
                    g.at = U32(i + 1);
                    i += 2;
                } else {
                    Error("unknown glyph key '" + tok_[i] + "'");
                }
            }
            model_.fonts.back().glyphs.push_back(std::move(g));
        } else if (tok_[0] == "chars") {
            // Several chars lines add up to one table. The limit matters because WriteFonts
            // resizes the table to 256 entries, which would drop the rest without a word.
            for (size_t i = 1; i < tok_.size(); ++i) model_.fontCharacters.push_back(Character(i));
            if (model_.fontCharacters.size() > 256) Error("the character table has 256 entries");
        } else if (tok_[0] == "table-bytes") {
            Args(1, 1);
            // 512 is the full table of 256 two-byte entries. WriteFonts indexes the table by this
            // count, so a larger one would read past its end.
            model_.fontTableBytes = uint32_t(Num(1, 0, 512));
        } else {
            Error("unknown FONT line '" + tok_[0] + "'");
        }
    }
}

void Parser::Font() {
    if (tok_.size() < 2) Error("'font' takes a name");
    FontDecl d;
    // The face starts as the table name, and a face key replaces it.
    d.name = d.face = tok_[1];
    d.line = number_;
    for (size_t i = 2; i < tok_.size();) {
        const std::string& key = tok_[i];
        if (key == "bold" || key == "italic") {
            Need(i, 1);
            (key == "bold" ? d.bold : d.italic) = Bool(i + 1);
            i += 2;
        } else if (key == "face") {
            Need(i, 1);
            d.face = tok_[i + 1];
            i += 2;
        } else if (key == "size" || key == "first" || key == "last" || key == "charset" || key == "antialias") {
            Need(i, 1);
            (key == "size" ? d.size : key == "first" ? d.first : key == "last" ? d.last : key == "charset" ? d.charset
                                                                                                              : d.antialias) =
                Int(i + 1);
            i += 2;
        } else if (key == "page") {
            Need(i, 1);
            d.page = Ref(i + 1);
            i += 2;
        } else if (key == "scale") {
            Need(i, 2);
            d.xScale = Float(i + 1), d.yScale = Float(i + 2);
            i += 3;
        } else if (key == "count") {
            Need(i, 1);
            d.count = U32(i + 1);
            i += 2;
        } else {
            Error("unknown font key '" + key + "'");
        }
    }
    model_.fonts.push_back(std::move(d));
}

// A character as a number, or a single non-digit character as its code.
uint16_t Parser::Character(size_t i) {
    const std::string& t = tok_[i];
    // A digit is left to the number branch: A gives 65, while 7 gives character 7, and the digit
    // seven has to be written 55. The cast to an unsigned byte keeps codes from 128 up from
    // turning negative.
    if (t.size() == 1 && (t[0] < '0' || t[0] > '9')) return uint8_t(t[0]);
    return uint16_t(Num(i, 0, 65535));
}

// A SOND kind by number or by name.
int32_t Parser::SoundKind(size_t i) {
    static const std::map<std::string, int32_t> kNames = {
        {"streamed", 100}, {"compressed", 101}, {"uncompressed", 102}, {"decompress-on-load", 103}};
    // Names are tried first. Other text must be a number, so a kind without a name can be written
    // too.
    const auto named = kNames.find(tok_[i]);
    return named != kNames.end() ? named->second : Int(i);
}

std::vector<uint8_t> Parser::FileBytes(const std::string& path) {
    // Relative paths start from the folder given to the parser. With an empty folder the path is
    // opened as it is, which means from the process's working directory. An empty file gives no
    // bytes and no error.
    const bool relative = !path.empty() && path[0] != '/' && !folder_.empty();
    std::ifstream in(relative ? folder_ + "/" + path : path, std::ios::binary);
    if (!in) Error("cannot read the file '" + path + "'");
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Parser::Sounds() {
    Once(Block::Sounds, "SOND");
    Args(0, 0);
    while (NextInBlock("SOND")) {
        if (tok_[0] == "none") {
            Args(0, 0);
            SoundRecord none;
            none.present = false;
            model_.sounds.push_back(none);
        } else if (tok_[0] == "sound") {
            Sound();
        } else {
            Error("unknown SOND line '" + tok_[0] + "'");
        }
    }
}

void Parser::Sound() {
    if (tok_.size() < 2) Error("'sound' takes a name");
    SoundRecord s;
    s.name = tok_[1];
    // Without an audo key a sound refers to the wave at its own place in the list. Absent sounds
    // are in the list too, so they count.
    s.audoIndex = int32_t(model_.sounds.size());
    for (size_t i = 2; i < tok_.size(); i += 2) {
        const std::string& key = tok_[i];
        // Each sound key takes one value, so one Need and a step of 2 serve the whole loop.
        Need(i, 1);
        if (key == "kind") s.kind = SoundKind(i + 1);
        else if (key == "volume") s.volume = Float(i + 1);
        else if (key == "pan") s.pan = Float(i + 1);
        else if (key == "effects") s.effects = Int(i + 1);
        else if (key == "group") s.group = Int(i + 1);
        else if (key == "audo") s.audoIndex = Int(i + 1);
        else if (key == "file") s.fileName = tok_[i + 1];
        else if (key == "ext") s.extension = tok_[i + 1];
        else if (key == "preload") s.group = Bool(i + 1) ? 1 : 0;  // the legacy record's preload word
        else Error("unknown sound key '" + key + "'");
    }
    model_.sounds.push_back(std::move(s));
}

// Shared by the AUDO and AUDIOGROUP blocks. For a head it does not know it returns false without
// an error, so that AudioGroupFile can go on to its own audo-length line and each block can word
// its own message.
bool Parser::WaveLine(std::vector<WaveEntry>& waves) {
    if (tok_[0] == "tone") {
        Args(5, 5);
        // The range alone would let 9 to 15 bits through, hence the test after it.
        const int64_t channels = Num(4, 1, 2), bits = Num(5, 8, 16);
        if (bits != 8 && bits != 16) Error("a tone has 8 or 16 bits");
        const double seconds = Real(2);
        // Written as a negation so that a NaN, for which both comparisons are false, is refused.
        // The limit also bounds the size of a tone: 60 seconds at 192000 Hz with two channels of
        // 16 bits are 46,080,000 bytes of samples.
        if (!(seconds >= 0 && seconds <= 60)) Error("a tone lasts 0 to 60 seconds");
        waves.push_back({true, MakeToneWav(Real(1), seconds, uint32_t(Num(3, 1, 192000)), uint16_t(channels), uint16_t(bits)), {}});
    } else if (tok_[0] == "hex") {
        WaveEntry w;
        AppendHex(1, tok_.size(), w.bytes);
        waves.push_back(std::move(w));
    } else if (tok_[0] == "file") {
        Args(1, 1);
        waves.push_back({true, FileBytes(tok_[1]), {}});
    } else if (tok_[0] == "none") {
        Args(0, 0);
        waves.push_back({false, {}, {}});
    } else if (tok_[0] == "length") {
        Args(1, 1);
        if (waves.empty()) Error("'length' before any entry");
        // Belongs to the entry given last, and a second length line replaces the first. The entry
        // keeps its bytes.
        waves.back().length = U32(1);
    } else {
        return false;
    }
    return true;
}

void Parser::AudioGroupFile() {
    Args(1, 1);
    AudioGroupFileDecl file;
    file.index = int32_t(Num(1, 0, 9999));
    file.line = number_;
    // The block adds no chunk and may be repeated, so Once is not used and the line that
    // NextInBlock reports is set here.
    blockLine_ = number_;
    while (NextInBlock("AUDIOGROUP")) {
        if (WaveLine(file.waves)) continue;
        if (tok_[0] != "audo-length") Error("unknown AUDIOGROUP line '" + tok_[0] + "'");
        Args(1, 1);
        file.audoLength = U32(1);
    }
    model_.audioGroupFiles.push_back(std::move(file));
}

void Parser::Languages() {
    Once(Block::Languages, "LANG");
    Args(0, 0);
    LanguageTable& t = model_.languages;
    while (NextInBlock("LANG")) {
        if (tok_[0] == "ids") {
            // Lines of ids add up to one list. A text belongs to the id at its own position, so
            // the order of both matters.
            t.ids.insert(t.ids.end(), tok_.begin() + 1, tok_.end());
        } else if (tok_[0] == "language") {
            if (tok_.size() < 3) Error("'language' takes NAME REGION TEXT...");
            t.languages.push_back({tok_[1], tok_[2], {tok_.begin() + 3, tok_.end()}});
        } else if (tok_[0] == "word0") {
            Args(1, 1);
            t.word0 = U32(1);
        } else {
            Error("unknown LANG line '" + tok_[0] + "'");
        }
    }
}

// The block is flat: package, file and function lines have no end of their own. A file goes to the
// last package and a function to the last file of that package, so a line that follows an absent
// parent is refused.
void Parser::Extensions() {
    Once(Block::Extensions, "EXTN");
    Args(0, 0);
    std::vector<ExtensionPackageRecord>& packages = model_.extensions;
    int32_t nextId = 1;
    // Unquoted none marks an absent record, while in quotes it is an ordinary name.
    auto none = [&] { return tok_.size() == 2 && tok_[1] == "none" && !quoted_[1]; };
    // KEY VALUE pairs from tok_[first]; "args" takes the rest of the line.
    auto keys = [&](size_t first, auto apply) {
        // apply gets the index of a key and the number of values behind it, and raises the error
        // for a key it does not know. args swallows what is left of the line, which may be
        // nothing, and so has to come last.
        for (size_t i = first; i < tok_.size(); i += 2) {
            if (tok_[i] == "args") {
                apply(i, tok_.size() - i - 1);
                return;
            }
            Need(i, 1);
            apply(i, 1);
        }
    };
    while (NextInBlock("EXTN")) {
        const std::string head = tok_[0];
        if (head == "package") {
            if (tok_.size() < 2) Error("'package' takes NAME [second S] [third S], or none");
            ExtensionPackageRecord p;
            p.present = !none();
            if (p.present) {
                p.name = tok_[1];
                keys(2, [&](size_t i, size_t) {
                    if (tok_[i] == "second") p.secondText = tok_[i + 1];
                    else if (tok_[i] == "third") p.thirdText = tok_[i + 1];
                    else Error("unknown package key '" + tok_[i] + "'");
                });
            }
            packages.push_back(std::move(p));
        } else if (head == "file") {
            if (packages.empty() || !packages.back().present) Error("a file belongs to a package line before it");
            if (tok_.size() < 2) Error("'file' takes NAME [kind N] [init S] [final S], or none");
            ExtensionFileRecord f;
            f.present = !none();
            if (f.present) {
                f.fileName = tok_[1];
                keys(2, [&](size_t i, size_t) {
                    if (tok_[i] == "kind") f.kind = Int(i + 1);
                    else if (tok_[i] == "init") f.initFunction = tok_[i + 1];
                    else if (tok_[i] == "final") f.finalFunction = tok_[i + 1];
                    else Error("unknown file key '" + tok_[i] + "'");
                });
            }
            packages.back().files.push_back(std::move(f));
        } else if (head == "function") {
            if (packages.empty() || packages.back().files.empty() || !packages.back().files.back().present)
                Error("a function belongs to a file line before it");
            if (tok_.size() < 2) Error("'function' takes NAME and keys");
            ExtensionFunctionRecord fn;
            fn.name = tok_[1];
            // The external name is the function's own until an external key replaces it, and the
            // id works the same way.
            fn.externalName = tok_[1];
            fn.id = nextId;
            keys(2, [&](size_t i, size_t count) {
                if (tok_[i] == "id") fn.id = Int(i + 1);
                else if (tok_[i] == "external") fn.externalName = tok_[i + 1];
                else if (tok_[i] == "call") fn.callType = Int(i + 1);
                else if (tok_[i] == "return") fn.returnType = Int(i + 1);
                else if (tok_[i] == "argcount") fn.argCount = Int(i + 1);
                else if (tok_[i] == "args") for (size_t k = 1; k <= count; ++k) fn.argTypes.push_back(Int(i + k));
                else Error("unknown function key '" + tok_[i] + "'");
            });
            // Counting goes on from the id used last, across files and packages: after a function
            // with id 10, the next one without an id gets 11.
            nextId = fn.id + 1;
            packages.back().files.back().functions.push_back(std::move(fn));
        } else {
            Error("unknown EXTN line '" + head + "'");
        }
    }
}

// --- Building ----------------------------------------------------------------------------------

std::string NearestName(const std::string& name, const std::vector<std::string>& names);

// Turns one Model into one PackOutput. The model stays const and the resolved data is built beside
// it: entries_ and codeInfo_ run parallel to m_.entries, objects_, rooms_ and timeLines_ to the
// model's lists of the same kind, and the page label lists to its backgrounds and sprites. Absent
// records keep their place in these lists, so one index serves both sides.
class Builder {
public:
    Builder(const Model& m, PackError* error) : m_(m), error_(*error) {}

    bool Build(PackOutput* out) {
        try {
            // Runs before the steps that can throw, so *out holds the doubled names even when the
            // build then stops on an error.
            FindDuplicates(&out->duplicates);
            Prepare();
            // Needs objects_, rooms_ and entries_ as Prepare leaves them. Refusals and warnings
            // are collected and do not stop the build: Build still returns true with the package
            // made, and what to do about them is left to the caller.
            FindSlips(&out->refusals, &out->warnings);
            for (const ChunkRef& c : m_.order) WriteChunk(c);
            // A label may be used in a chunk that comes before the one that places it, so a label
            // without a place cannot be told until the last chunk is written.
            CheckRawLabels();
            if (m_.formLength) pw_.SetFormLength(*m_.formLength);
            std::string message;
            out->package = pw_.Build(&message);
            if (out->package.empty()) Error(message, 0);
            // These questions are about the finished bytes, so they wait until the package is
            // built, and ReadPackage must come before the two passes that use what it read.
            if (s_facts != nullptr) {
                s_facts->ReadPackage(out->package);
                FindRunnerSlips(*s_facts, &out->refusals);
                FindBuiltinNameSlips(*s_facts, &out->warnings);
            }
            out->hasDebug = m_.hasDebug;
            if (m_.hasDebug) BuildDebug(out);
            for (const AudioGroupFileDecl& f : m_.audioGroupFiles)
                out->files.push_back({"audiogroup" + std::to_string(f.index) + ".dat", BuildAudioGroupFile(f.waves, f.audoLength)});
            for (const auto& file : m_.besideFiles) out->files.push_back(file);
            // Audio-group files and beside files are checked together, as they end up in one
            // folder.
            FindFileClashes(&out->refusals);
            return true;
        } catch (const Fail&) {
            return false;
        }
    }

private:
    // space is kept next to the record because the record's kind may be a raw number from the
    // text, and matching names goes by the space.
    struct VarRecord {
        VariableRecord rec;
        VarSpace space;
    };
    struct Entry {
        AssembledCode code;
        // Slot by name, and then the names in order of first use. Slots are given out in that same
        // order, so localOrder[i] has slot i.
        std::map<std::string, uint32_t> localSlots;
        std::vector<std::string> localOrder;
    };

    [[noreturn]] void Error(const std::string& message, int line) {
        error_ = {line, message};
        throw Fail{};
    }

    // The instance or tile ids of the rooms: those the lines give, each once, then the next free
    // one up from the header's first id for every line that gives none.
    struct RoomIds {
        // Both start at the header's first id, which Next does not give out itself because it
        // counts up before it returns. With 100000 as the first id, the first free one is 100001.
        explicit RoomIds(uint32_t first) : last(first), highest(first) {}
        void Given(uint32_t id, int line, const char* what, Builder* builder) {
            // emplace leaves an entry that is already there alone, so at->second is the line that
            // gave the id first.
            const auto [at, added] = given.emplace(id, line);
            if (!added)
                builder->Error(std::string(what) + " id " + std::to_string(id) + " is given twice (first at line " +
                                   std::to_string(at->second) + "): give each " + what + " its own id",
                               line);
            highest = std::max(highest, id);
        }
        // Steps over the ids the text has given, so the Given calls for all rooms must be done
        // before the first Next. With a first id of 100 and a given 101, it returns 102.
        uint32_t Next() {
            do ++last;
            while (given.count(last) != 0);
            highest = std::max(highest, last);
            return last;
        }
        std::map<uint32_t, int> given;  // id, line
        uint32_t last;
        uint32_t highest;
    };

    // A text without a header block is built as format version 15, which also settles its default
    // layouts.
    int Version() const { return m_.hasHeader ? m_.header.formatVersion : 15; }
    // Object mode (header flag 0x8000) with the new variable tables: the global object is an
    // object like any other, whose variables the runner finds by name in the instance table.
    bool SharedVariableSlots() const {
        return m_.hasHeader && (m_.header.infoFlags & kObjectModeFlag) != 0 &&
               m_.variablesLayout.value_or(DefaultLayout()) == Layout::New;
    }
    void MirrorGlobalsInInstanceTable();
    Layout DefaultLayout() const { return LayoutForVersion(Version()); }
    Layout CodeLayout() const { return m_.codeLayout.value_or(DefaultLayout()); }

    void Prepare();
    void FindDuplicates(std::vector<PackError>* found) const;
    void FindRunnerSlips(PackRunnerFacts& facts, std::vector<PackError>* found) const;
    void FindBuiltinNameSlips(PackRunnerFacts& facts, std::vector<PackError>* warnings) const;
    void CheckCalls(PackRunnerFacts& facts, std::vector<std::vector<int32_t>>* linkedCalls,
                    std::vector<PackError>* found) const;
    void CheckBuiltinVariables(PackRunnerFacts& facts, std::vector<std::vector<int32_t>>* linkedVariables,
                               std::vector<PackError>* found) const;
    void FindPhysicsShapeSlips(std::vector<PackError>* found) const;
    void FindScriptCallSlips(std::vector<PackError>* warnings) const;
    void FindSlips(std::vector<PackError>* refusals, std::vector<PackError>* warnings) const;
    void FindIndexSlips(std::vector<PackError>* found) const;
    void FindEmptyEventSlips(std::vector<PackError>* found) const;
    void FindCodeSlips(std::vector<PackError>* found) const;
    void FindSpriteBoxSlips(std::vector<PackError>* refusals, std::vector<PackError>* warnings) const;
    void FindFileClashes(std::vector<PackError>* found) const;
    void CheckFunctionsFollowScripts() const;
    void FindChunkOrderSlips(std::vector<PackError>* found) const;
    void FindRoomLayerSlips(std::vector<PackError>* found) const;
    // Where a block stands in the text's order (its last place; the order's size when absent).
    size_t BlockAt(Block block) const;
    bool IsExtensionFunction(const std::string& name) const;
    void ResolveWorld();
    int32_t CodeIndex(const CodeUse& use) const;
    ActionList Actions(const CodeUse& use) const;
    // The index of ref's name among names, or the number it is; an error naming what (and about,
    // the record and key the reference belongs to, when given) otherwise.
    int32_t IndexByName(const NameRef& ref, const std::vector<std::string>& names, const char* what,
                        const std::string& about = "") const;
    size_t FindOrAddVariable(const std::string& name, VarSpace space, std::optional<int32_t> localSlot);
    uint32_t EntryIndex(const NameRef& ref) const;
    void WriteChunk(const ChunkRef& c);
    void WriteRaw(const RawBlock& raw);
    void PrepareBackgroundPages();
    void WriteBackgrounds();
    void PrepareSpritePages();
    void WriteSprites();
    void WriteFonts();
    // The pages made for background sizes and sprite frames, once, when the package has no TPAG
    // block of its own.
    void WriteMadePages() {
        // Called after BGND and again after SPRT. Prepare has made the pages of both by then, so
        // the first call writes them together and the flag stops the second from adding them
        // again. With a TPAG block in the text, WriteChunk appends them to that block instead.
        if (HasBlock(Block::Pages) || madePagesWritten_ || (backgroundPages_.empty() && spritePages_.empty())) return;
        std::vector<TexturePage> pages = backgroundPages_;
        pages.insert(pages.end(), spritePages_.begin(), spritePages_.end());
        WriteTexturePages(pw_, pages);
        madePagesWritten_ = true;
    }
    bool HasBlock(Block block) const {
        return std::any_of(m_.order.begin(), m_.order.end(), [&](const ChunkRef& c) { return c.block == block; });
    }
    void CheckRawLabels();
    // Makes the label at its first mention, be it a use or the place itself, so the two may come
    // in either order. The line stored is that of the first mention, which is the one reported
    // when the label is never placed.
    Label RawLabel(const std::string& name, int line) {
        auto it = rawLabels_.find(name);
        if (it == rawLabels_.end()) it = rawLabels_.emplace(name, std::make_pair(pw_.NewLabel(), line)).first;
        return it->second.first;
    }
    void BuildDebug(PackOutput* out);

    const Model& m_;
    PackError& error_;
    PackageWriter pw_;
    std::vector<Entry> entries_;
    std::vector<CodeEntryInfo> codeInfo_;
    std::vector<VarRecord> vars_;
    std::vector<FunctionRecord> funcs_;
    std::map<std::string, std::pair<Label, int>> rawLabels_;  // label, line of first use
    // The names already placed, by a label line in a RAW block or by a named page.
    std::map<std::string, bool> rawBound_;
    // A copy of the model's header, in which ResolveWorld puts the room order as indices and works
    // out the first ids.
    HeaderInfo header_;
    std::vector<ObjectRecord> objects_;
    std::vector<RoomRecord> rooms_;
    std::vector<TimeLineRecord> timeLines_;
    std::vector<TexturePage> backgroundPages_;  // the page entries made from background sizes
    std::vector<Label> backgroundPageLabels_;   // per background; invalid without a page
    std::vector<TexturePage> spritePages_;       // the page entries made for sprite frames
    std::vector<std::vector<Label>> spriteFrameLabels_;  // per sprite, per frame; invalid: no entry
    bool madePagesWritten_ = false;
};

// Returns an index and not a reference, because vars_ may grow at the next call. The new layout
// tells records apart by name and space, and locals by slot too, so a local i at slot 0 in one
// entry and at slot 1 in another are two records. The old layout keeps one record per name.
size_t Builder::FindOrAddVariable(const std::string& name, VarSpace space, std::optional<int32_t> localSlot) {
    const bool old = m_.variablesLayout.value_or(DefaultLayout()) == Layout::Old;
    auto matches = [&](const VarRecord& v, VarSpace s) {
        if (v.rec.name != name) return false;
        if (old) return true;  // old records name a variable by its name alone
        if (v.space != s) return false;
        return s != VarSpace::Local || !localSlot || v.rec.id == *localSlot;
    };
    for (size_t i = 0; i < vars_.size(); ++i)
        if (matches(vars_[i], space)) return i;
    // A second search after the exact one, so an instance variable that already has a record of
    // this name is preferred to the built-in.
    if (space == VarSpace::Instance)  // names declared as built-in are read through any target
        for (size_t i = 0; i < vars_.size(); ++i)
            if (matches(vars_[i], VarSpace::Builtin)) return i;

    VarRecord v;
    v.rec.name = name;
    v.space = space;
    static const std::pair<VarSpace, int32_t> kKinds[] = {
        {VarSpace::Instance, -1}, {VarSpace::Global, -5}, {VarSpace::Local, -7}, {VarSpace::Builtin, -6}};
    for (auto [s, kind] : kKinds)
        if (s == space) v.rec.kind = kind;
    // Built-ins take no slot of their own and so do not disturb the numbering of globals and
    // instance variables.
    if (space == VarSpace::Builtin) {
        v.rec.id = -6;
    } else if (localSlot) {
        v.rec.id = *localSlot;
    } else {
        // In object mode globals and instance variables are numbered in one space: a name has one
        // slot whichever target reaches it, and two names never share one.
        const bool shared = SharedVariableSlots() && (space == VarSpace::Global || space == VarSpace::Instance);
        auto numbered = [&](const VarRecord& other) {
            if (other.space == space) return true;
            return shared && (other.space == VarSpace::Global || other.space == VarSpace::Instance);
        };
        // Becomes one past the highest slot already used in the space. With globals at 0 and 7,
        // the next global gets 8 and the gap stays open.
        int32_t next = 0;
        for (const VarRecord& other : vars_)
            if (numbered(other)) next = std::max(next, other.rec.id + 1);
        v.rec.id = next;
        // Overrides the new number when the name already has a slot in the shared numbering: with
        // global score at 0, an instance variable score gets 0 too, while an instance variable
        // lives gets 1.
        for (const VarRecord& other : vars_)
            if (shared && numbered(other) && other.rec.name == name) v.rec.id = other.rec.id;
    }
    vars_.push_back(v);
    return vars_.size() - 1;
}

// The runner looks a name up on the global object of an object-mode game in the instance table
// (variable_global_get, variable_global_set and the rest): every global gets an instance record
// of its name at its slot, so those built-ins find it and never hand its slot to another name.
void Builder::MirrorGlobalsInInstanceTable() {
    if (!SharedVariableSlots()) return;
    // The name that holds each slot of the instance table. When two names sit at one slot, emplace
    // keeps the first.
    std::map<int32_t, std::string> instanceSlots;
    for (const VarRecord& v : vars_)
        if (v.space == VarSpace::Instance) instanceSlots.emplace(v.rec.id, v.rec.name);
    // The loop appends to vars_, so it stops at the count from before it and does not visit the
    // records it adds.
    const size_t declared = vars_.size();
    for (size_t i = 0; i < declared; ++i) {
        if (vars_[i].space != VarSpace::Global) continue;
        const VariableRecord global = vars_[i].rec;
        auto [it, added] = instanceSlots.emplace(global.id, global.name);
        if (!added && it->second != global.name) {
            // Only declarations that give slots can meet: the line of the global's.
            int line = 0;
            for (const VarDecl& d : m_.vars)
                if (d.space == VarSpace::Global && d.name == global.name) line = d.line;
            Error("in object mode global '" + global.name + "' and instance variable '" + it->second +
                      "' take the same slot " + std::to_string(global.id) + ": give one of them another",
                  line);
        }
        // The slot already has an instance record of this very name, so there is nothing to add.
        if (!added) continue;
        VarRecord mirror;
        mirror.rec.name = global.name;
        mirror.rec.kind = int32_t(Target::Self);
        mirror.rec.id = global.id;
        mirror.space = VarSpace::Instance;
        vars_.push_back(mirror);
    }
}

// Each step builds on those before it. Declared variables and functions come first, so that
// references in the code find their records and ids. Then the code is assembled, and after that
// the sharing entries are tied to their owners, whose labels are known by now. The world's records
// refer to code entries and to each other by index, and the page entries must exist before the
// first chunk is written.
void Builder::Prepare() {
    for (const std::string& s : m_.pooled) pw_.InternString(s);
    for (const VarDecl& d : m_.vars) {
        // The id is passed as a slot for locals alone, where it takes part in the match. For the
        // other spaces it is put into the record afterwards.
        const size_t i = FindOrAddVariable(d.name, d.space, d.space == VarSpace::Local ? d.id : std::nullopt);
        // The kind from the text replaces the one that FindOrAddVariable chose by the space, so a
        // raw kind reaches the package unchanged.
        vars_[i].rec.kind = d.kind;
        if (d.id) vars_[i].rec.id = *d.id;
    }
    for (const NameRef& f : m_.funcs) funcs_.push_back({f.token, {}});

    // Assemble every entry, then link each reference site to its record.
    AssembleOptions opt;
    opt.oldFormat = CodeLayout() == Layout::Old;
    opt.internString = [this](const std::string& s) { return pw_.InternString(s); };
    // Filled at the first unknown constant and then used again for later ones. The callback holds
    // it by reference, so it must live as long as entries are being assembled.
    std::vector<std::string> constantNames;
    if (s_facts != nullptr)
        opt.findConstant = [&constantNames, major = m_.header.major](const std::string& name, double* value,
                                                                     std::string* nearest) {
            if (s_facts->FindConstant(name, major, value)) return true;
            if (constantNames.empty()) constantNames = s_facts->ConstantNames(major);
            *nearest = NearestName(name, constantNames);
            return false;
        };
    const bool old = CodeLayout() == Layout::Old;
    int firstVarLine = 0, firstFuncLine = 0;
    // One turn per entry, sharing ones included. Those get an Entry without code, which keeps
    // entries_, codeInfo_ and m_.entries at the same indices.
    for (const EntryText& e : m_.entries) {
        Entry entry;
        CodeEntryInfo info;
        info.name = e.name;
        info.args = uint16_t(e.args.value_or(0));
        if (!e.shares) {
            // Lets the assembler count its lines from their place in the text, so its errors name
            // lines of the description and not of the snippet.
            opt.firstLine = e.codeLine;
            AsmError err;
            if (!Assemble(e.code, opt, &entry.code, &err)) Error(err.message, err.line);
            info.bytecode = entry.code.bytes;
        } else if (old) {
            Error("code entries share bytecode only in the new layout", e.line);
        }
        for (const AsmVarRef& r : entry.code.vars) {
            std::optional<int32_t> slot;
            if (r.space == VarSpace::Local) {
                // Slots are numbered per entry by first use: code that names a, b and then a again
                // uses slots 0, 1 and 0.
                auto [it, added] = entry.localSlots.emplace(r.name, int32_t(entry.localSlots.size()));
                if (added) entry.localOrder.push_back(r.name);
                slot = it->second;
            }
            const size_t v = FindOrAddVariable(r.name, r.space, slot);
            // Without the declaration the name would become an instance variable, whose index the
            // runner would then read as a built-in's.
            if (r.builtinTarget && vars_[v].space != VarSpace::Builtin)
                Error("'builtin." + r.name + "' names a built-in variable that VARI does not declare: add 'var " +
                          r.name + " builtin' to VARI",
                      r.line);
            // One label ties the two sides of a reference together: the variable's record lists
            // it, and the code entry carries it with the instruction's offset. Functions are
            // treated the same way below.
            const Label l = pw_.NewLabel();
            vars_[v].rec.refs.push_back(l);
            info.labels.push_back({r.offset, l});
            // One line is enough for the error raised below when there is no VARI block to hold
            // the names.
            if (!firstVarLine) firstVarLine = r.line;
        }
        for (const AsmFuncRef& r : entry.code.funcs) {
            // A function that FUNC does not declare is added at its first call, after the declared
            // ones.
            auto it = std::find_if(funcs_.begin(), funcs_.end(), [&](const FunctionRecord& f) { return f.name == r.name; });
            if (it == funcs_.end()) it = funcs_.insert(funcs_.end(), FunctionRecord{r.name, {}});
            const Label l = pw_.NewLabel();
            it->refs.push_back(l);
            info.labels.push_back({r.offset, l});
            if (!firstFuncLine) firstFuncLine = r.line;
        }
        // A count given in the text wins, even when the code names another number of locals.
        info.locals = uint16_t(e.locals.value_or(int(entry.localSlots.size())));
        entries_.push_back(std::move(entry));
        codeInfo_.push_back(std::move(info));
    }
    // Sharing entries point into their owner's bytecode at a label of its code.
    for (size_t i = 0; i < m_.entries.size(); ++i) {
        // A pass of its own, since the owner may stand after the sharing entry in the text and
        // must have been assembled.
        const EntryText& e = m_.entries[i];
        if (!e.shares) continue;
        const uint32_t owner = EntryIndex({e.sharesWith, e.line});
        // The owner must have code of its own, because the label is looked up in the owner's
        // assembled code and a sharing entry has none.
        if (m_.entries[owner].shares) Error("entry " + e.sharesWith + " shares bytecode itself", e.line);
        const auto& labels = entries_[owner].code.labels;
        auto it = labels.find(e.sharesLabel);
        if (it == labels.end()) Error("entry " + e.sharesWith + " has no label '" + e.sharesLabel + "'", e.line);
        codeInfo_[i].sharesWith = int(owner);
        codeInfo_[i].startOffset = it->second;
        // The shared code numbers its locals as its owner does: without a count of its own the entry
        // makes as many for each call, where none would leave its first local nowhere to live.
        if (!e.locals) codeInfo_[i].locals = codeInfo_[owner].locals;
    }

    // Comes after the last call of FindOrAddVariable, so globals first met in the code get their
    // instance record as well as declared ones.
    MirrorGlobalsInInstanceTable();

    bool hasVari = false, hasFunc = false, hasCode = false;
    for (const ChunkRef& c : m_.order) {
        hasVari |= c.block == Block::Variables;
        hasFunc |= c.block == Block::Functions;
        hasCode |= c.block == Block::Code;
    }
    // Inline code of events, rooms, instances and moments lands in m_.entries even when the text
    // has no CODE block, and without that chunk it would not be written anywhere.
    if (!m_.entries.empty() && !hasCode) Error("inline code needs a CODE block to hold it", m_.entries.front().line);
    ResolveWorld();
    PrepareBackgroundPages();
    PrepareSpritePages();
    if (firstVarLine && !hasVari) Error("code refers to variables by name but there is no VARI block", firstVarLine);
    if (firstFuncLine && !hasFunc) Error("code calls functions by name but there is no FUNC block", firstFuncLine);
    CheckFunctionsFollowScripts();
}

// Names given twice within one kind of asset. The runner finds the first of two objects, rooms or
// scripts of one name, and a second code entry of a name silently takes its place in lookups, so
// a doubled name is almost always a copied block that was not renamed. Kinds do not share names
// with each other here: a sprite and an object may both be called "player".
void Builder::FindDuplicates(std::vector<PackError>* found) const {
    // The zero byte keeps kind and name apart inside one key. emplace keeps the first line, so a
    // third use of a name is reported against the first one and not against the second.
    std::map<std::string, int> seen;  // "kind\0name" -> first line
    auto note = [&](const char* kind, const std::string& name, int line) {
        // Empty names are not compared with each other.
        if (name.empty()) return;
        auto [it, added] = seen.emplace(std::string(kind) + '\0' + name, line);
        if (!added)
            found->push_back({line, std::string(kind) + " '" + name + "' is defined twice (first at line " +
                                        std::to_string(it->second) + ")"});
    };
    for (const EntryText& e : m_.entries) note("code entry", e.name, e.line);
    for (const ScriptDecl& d : m_.scripts)
        if (d.present) note("script", d.name, d.entry.line);
    for (const ObjectDecl& o : m_.objects)
        if (o.present) note("object", o.name, o.line);
    for (const RoomDecl& r : m_.rooms)
        if (r.present) note("room", r.rec.name, r.line);
    for (const TimeLineDecl& t : m_.timeLines)
        if (t.present) note("time line", t.name, t.line);
    for (const BackgroundDecl& b : m_.backgrounds)
        if (b.present) note("background", b.name, b.line);
    for (const SpriteDecl& d : m_.sprites)
        if (d.present) note("sprite", d.name, d.line);
}

// --- Slips the runner would get wrong without a word -----------------------------------------

void Builder::FindSlips(std::vector<PackError>* refusals, std::vector<PackError>* warnings) const {
    // These checks need the model and what Prepare has resolved, but not the runner, so they run
    // for each build whether or not runner facts are set.
    FindIndexSlips(refusals);
    FindEmptyEventSlips(refusals);
    FindCodeSlips(refusals);
    FindSpriteBoxSlips(refusals, warnings);
    FindPhysicsShapeSlips(refusals);
    FindScriptCallSlips(warnings);
    FindRoomLayerSlips(refusals);
    FindChunkOrderSlips(refusals);
}

// A room whose record version is below the one that carries layers: the runner reads the record
// without them and ignores every layer (layer_get_id gives -1).
void Builder::FindRoomLayerSlips(std::vector<PackError>* found) const {
    for (const RoomDecl& d : m_.rooms)
        if (d.present && !d.rec.layers.empty() && d.rec.recordVersion < 2)
            found->push_back({d.line, "room '" + d.rec.name + "' has layers, but its record-version is " +
                                          std::to_string(d.rec.recordVersion) +
                                          ", and the runner reads layers only from record-version 2 on (it would "
                                          "ignore every layer): add 'record-version 2' to the room"});
}

// An index into one of the package's tables that has no record there: the runner takes it as
// "nothing" (an invisible instance, a missing parent) or fails on it at every use.
void Builder::FindIndexSlips(std::vector<PackError>* found) const {
    // An index passes when it is -1 and none is allowed, or when it lies in 0 to count - 1. For
    // sprite 7 in a package with three, the message reads 'sprite 7 is out of range: there are 3
    // sprites, 0 to 2 (-1 for none)', after the name of the record.
    auto check = [&](int line, const std::string& what, int64_t index, size_t count, const std::string& noun, bool noneAllowed) {
        if ((noneAllowed && index == -1) || (index >= 0 && uint64_t(index) < count)) return;
        std::string message = what + " " + std::to_string(index) + " is out of range: there " +
                              (count == 1 ? "is 1 " + noun : "are " + std::to_string(count) + " " + noun + "s");
        if (count > 1) message += ", 0 to " + std::to_string(count - 1);
        if (noneAllowed) message += " (-1 for none)";
        found->push_back({line, message});
    };
    const size_t sprites = m_.sprites.size(), objects = m_.objects.size(), rooms = m_.rooms.size();
    std::vector<std::string> objectNames;
    // Empty for absent objects, so that a position found in the list is the object's index in the
    // package.
    for (const ObjectDecl& o : m_.objects) objectNames.push_back(o.present ? o.name : "");
    for (size_t i = 0; i < objects_.size(); ++i) {
        const ObjectDecl& d = m_.objects[i];
        if (!d.present) continue;
        // The line of the key when the text gives it, else the line of the object, as for an index
        // left at its default.
        auto lineOf = [&](const char* key) {
            const auto it = d.keyLines.find(key);
            return it != d.keyLines.end() ? it->second : d.line;
        };
        const std::string who = "object '" + d.name + "': ";
        check(lineOf("sprite"), who + "sprite", objects_[i].sprite, sprites, "sprite", true);
        check(lineOf("mask"), who + "mask", objects_[i].mask, sprites, "sprite", true);
        // Any negative parent is none to the runner.
        if (d.parent && objects_[i].parent >= 0) check(d.parent->line, who + "parent", objects_[i].parent, objects, "object", true);
        // The subtype in the resolved record no longer has a line or says that it came from a
        // name, so the lookup is made again from the declaration.
        for (const EventDecl& e : d.events)
            if (e.object)
                check(e.object->line, who + "collision with object", IndexByName(*e.object, objectNames, "object"), objects,
                      "object", false);
    }
    for (size_t r = 0; r < rooms_.size(); ++r) {
        const RoomDecl& d = m_.rooms[r];
        if (!d.present) continue;
        const std::string who = "room '" + d.rec.name + "': ";
        for (size_t k = 0; k < d.instances.size(); ++k)
            check(d.instances[k].object.line, who + "instance of object", rooms_[r].instances[k].object, objects, "object", false);
        for (size_t v = 0; v < d.viewObjects.size(); ++v)
            if (d.viewObjects[v]) check(d.viewObjects[v]->line, who + "view object", rooms_[r].views[v].object, objects, "object", true);
        for (size_t g = 0; g < d.backgroundLines.size(); ++g)
            if (d.backgroundLines[g])
                check(d.backgroundLines[g], who + "background index", rooms_[r].backgrounds[g].index, m_.backgrounds.size(),
                      "background", true);
    }
    for (size_t k = 0; k < m_.roomOrder.size() && k < header_.roomOrder.size(); ++k)
        check(m_.roomOrder[k].line, "the room order's room", int32_t(header_.roomOrder[k]), rooms, "room", false);
    // Page entries name their texture; the made ones lie on texture 0.
    const size_t textures = m_.textures.size();
    for (const PageDecl& p : m_.pages) check(p.line, "page on texture", p.page.fields[10], textures, "texture", false);
    for (const SpriteDecl& d : m_.sprites)
        if (d.present && d.madeFrames > 0) check(d.line, "sprite '" + d.name + "': frames on texture", 0, textures, "texture", false);
    for (const BackgroundDecl& d : m_.backgrounds)
        if (d.present && d.size && !d.page) check(d.line, "background '" + d.name + "': page on texture", 0, textures, "texture", false);
}

// An event written "empty" (zero actions, a damaged record for loader tests): the runner refuses
// the whole package on it.
void Builder::FindEmptyEventSlips(std::vector<PackError>* found) const {
    for (const ObjectDecl& d : m_.objects)
        for (const EventDecl& e : d.events)
            if (d.present && e.code.kind == CodeUse::Kind::Empty)
                found->push_back({e.line, "object '" + d.name +
                                              "': an event written 'empty' has no actions, and the runner refuses the "
                                              "package (\"an event has no actions\"): give the event code, if only exit.i"});
}

// A pushenv of a variable-typed target, which the runner stops on as damaged code (the runner's
// own checks in FindRunnerSlips see the same; this one needs no runner), and a pushenv whose label
// is not on the popenv that ends its body.
void Builder::FindCodeSlips(std::vector<PackError>* found) const {
    // The assembler has already gathered both lists while reading the code; here they are put into
    // words with their lines.
    for (const Entry& entry : entries_) {
        for (int line : entry.code.pushEnvOfVariable)
            found->push_back({line, "pushenv takes its target as a number, but the instruction before it leaves a variable: "
                                    "convert it with conv.v.i, or write 'pushenv object LABEL'"});
        for (const AsmLabelUse& use : entry.code.pushEnvOffPopEnv)
            found->push_back({use.line, "pushenv jumps to '" + use.label +
                                            "' when there is no instance to visit, so the label must be on the popenv "
                                            "that ends the body ('" + use.label +
                                            ": popenv BODY'): anywhere else the with-block stays on the stack"});
    }
}

// The name of names nearest to name, when it is near enough to be a slip of the keyboard ("" when
// none is): at most a third of its letters changed, added, dropped or swapped.
std::string NearestName(const std::string& name, const std::vector<std::string>& names) {
    // A third of the letters, but at least one: a name of 5 letters allows one change and a name
    // of 9 allows three.
    const size_t most = std::max<size_t>(1, name.size() / 3);
    std::string best;
    size_t bestDistance = most + 1;
    // Three rows of the distance table: before is the row for i - 2, row the one for i - 1 and now
    // the one being filled for i. before is needed for the swap, which looks two letters back in
    // both names.
    std::vector<size_t> before, row, now;
    for (const std::string& other : names) {
        // The distance is at least the difference in length, so these names cannot come near
        // enough and their table need not be filled. The sums are written so that no unsigned
        // value goes below 0.
        if (other.size() > name.size() + most || other.size() + most < name.size()) continue;
        // Restricted edit distance (a swap of two neighbours counts one).
        before.assign(other.size() + 1, 0);
        row.resize(other.size() + 1);
        for (size_t j = 0; j <= other.size(); ++j) row[j] = j;
        for (size_t i = 1; i <= name.size(); ++i) {
            now.assign(other.size() + 1, i);
            for (size_t j = 1; j <= other.size(); ++j) {
                // The cheapest of a letter dropped, a letter added, and a letter kept or changed.
                now[j] = std::min({row[j] + 1, now[j - 1] + 1, row[j - 1] + (name[i - 1] == other[j - 1] ? 0 : 1)});
                // Two neighbours that changed places. For socre against score the third letters
                // close such a pair, which costs one step from before where changing both letters
                // would cost two.
                if (i > 1 && j > 1 && name[i - 1] == other[j - 2] && name[i - 2] == other[j - 1])
                    now[j] = std::min(now[j], before[j - 2] + 1);
            }
            // Rotates the rows by swapping buffers: row becomes before, and now becomes row. The
            // last row filled is therefore in row when the loop ends.
            before.swap(row);
            row.swap(now);
        }
        // The strict test keeps the first of several names at the same distance, and the start
        // value of most + 1 shuts out those too far away.
        if (row[other.size()] < bestDistance) {
            bestDistance = row[other.size()];
            best = other;
        }
    }
    return best;
}

std::string DidYouMean(const std::string& nearest) {
    return nearest.empty() ? "" : ": did you mean '" + nearest + "'?";
}

// What only the runner can tell, asked of it once the package is built: names it would not find,
// built-ins called with a count their handlers do not take, code its checks refuse (each line
// reported once: a call already refused is not reported again as code that pops too much), and
// image files its decoders do not read.
void Builder::FindRunnerSlips(PackRunnerFacts& facts, std::vector<PackError>* found) const {
    std::vector<std::vector<int32_t>> linkedCalls, linkedVariables;
    // Marks where the refusals of the two checks below begin, since found already holds those of
    // FindSlips.
    const size_t before = found->size();
    CheckCalls(facts, &linkedCalls, found);
    CheckBuiltinVariables(facts, &linkedVariables, found);
    std::vector<int> refusedLines;
    for (size_t i = before; i < found->size(); ++i) refusedLines.push_back((*found)[i].line);
    for (const Entry& entry : entries_) {
        // FindCodeSlips has already reported these instructions, so a second message from the
        // runner's check about the same line is held back.
        refusedLines.insert(refusedLines.end(), entry.code.pushEnvOfVariable.begin(),
                            entry.code.pushEnvOfVariable.end());
        for (const AsmLabelUse& use : entry.code.pushEnvOffPopEnv) refusedLines.push_back(use.line);
    }
    for (size_t i = 0; i < entries_.size(); ++i) {
        // A sharing entry runs its owner's words from its own start: checked from there, as the
        // runner checks it, since what it reaches may be code the owner never runs.
        const size_t owner = codeInfo_[i].sharesWith >= 0 ? size_t(codeInfo_[i].sharesWith) : i;
        const AssembledCode& code = entries_[owner].code;
        if (code.bytes.empty()) continue;
        // The words as the runner links them: every reference carries its index.
        std::vector<uint8_t> linked = code.bytes;
        // Writes a 32-bit value, low byte first, into the word that follows the instruction word
        // at the given offset.
        auto put = [&linked](uint32_t at, uint32_t value) {
            for (int b = 0; b < 4; ++b) linked[at + 4 + uint32_t(b)] = uint8_t(value >> (8 * b));
        };
        for (size_t k = 0; k < code.funcs.size(); ++k) put(code.funcs[k].offset, uint32_t(linkedCalls[owner][k]));
        for (size_t k = 0; k < code.vars.size(); ++k) {
            const uint32_t at = code.vars[k].offset + 4;
            // The word after a variable instruction also holds flag bits. They are read here so
            // that just the bits of kIndexMask are replaced by the variable's index.
            const uint32_t flags = uint32_t(linked[at]) | uint32_t(linked[at + 1]) << 8 |
                                   uint32_t(linked[at + 2]) << 16 | uint32_t(linked[at + 3]) << 24;
            put(code.vars[k].offset, (flags & ~uint32_t(varref::kIndexMask)) | uint32_t(linkedVariables[owner][k]));
        }
        int32_t offset = 0;
        // Null means that the code passes. Otherwise the text says why and offset names the
        // instruction, which InstructionAt turns into a line of the description; when that finds
        // none, the entry's own line is used.
        const char* why = facts.CheckCode(linked, int32_t(codeInfo_[i].startOffset), &offset);
        if (why == nullptr) continue;
        const AsmInstruction* at = code.InstructionAt(uint32_t(offset));
        const int line = at != nullptr ? at->line : m_.entries[i].line;
        // One message per line: an instruction that two entries share, or one already refused for
        // the name it calls, is not reported again.
        if (std::find(refusedLines.begin(), refusedLines.end(), line) != refusedLines.end()) continue;
        refusedLines.push_back(line);
        std::string reason = why;
        constexpr std::string_view kInstruction = "instruction ";
        // A reason that opens with 'instruction ' has that word replaced by the instruction's own
        // text in quotes. Other reasons follow the quoted text after a colon.
        if (at != nullptr)
            reason = "'" + at->text + "'" +
                     (reason.rfind(kInstruction, 0) == 0 ? " " + reason.substr(kInstruction.size()) : ": " + reason);
        found->push_back(
            {line, reason + ": the runner refuses code entry '" + m_.entries[i].name + "' as damaged code"});
    }
    for (const Model::ImageFile& file : m_.textureFiles) {
        const std::string problem = facts.TextureImageProblem(file.bytes);
        if (!problem.empty())
            found->push_back({file.line, "the file '" + file.path + "' is not an image the runner reads: " + problem});
    }
}

// Every call.i name: a script, an extension function, script_execute or a built-in of the
// package's format, called with a count its handler takes. *linkedCalls: the function index each
// call carries once linked (a name the runner would not find gets built-in 0, refused here).
void Builder::CheckCalls(PackRunnerFacts& facts, std::vector<std::vector<int32_t>>* linkedCalls,
                         std::vector<PackError>* found) const {
    std::vector<std::string> names;  // scripts and built-ins, for a slip of the keyboard
    for (const Entry& entry : entries_) {
        // One list per entry and one index per call, in the order of code.funcs. FindRunnerSlips
        // reads them by the same positions, so an index is pushed even for a name that is refused.
        std::vector<int32_t>& linked = linkedCalls->emplace_back();
        for (const AsmFuncRef& r : entry.code.funcs) {
            int32_t index = 0;
            uint32_t takes = 0;
            // The first match decides: a script hides an extension function of its name, and both
            // hide a built-in.
            const auto script = std::find_if(m_.scripts.begin(), m_.scripts.end(),
                                             [&](const ScriptDecl& d) { return d.present && d.name == r.name; });
            if (script != m_.scripts.end()) {
                // The position counts absent scripts too, as these keep their place in the written
                // table.
                index = funcindex::kScriptBase + int32_t(script - m_.scripts.begin());
            } else if (IsExtensionFunction(r.name)) {
                index = funcindex::kExtensionBase;  // which one, the code's checks do not ask
            } else if (r.name == "script_execute") {
                index = funcindex::kScriptExecute;
            } else if (facts.FindBuiltin(r.name, &index, &takes)) {
                const std::vector<uint8_t>& b = entry.code.bytes;
                const int32_t given = b[r.offset] | b[r.offset + 1] << 8;  // the call word's argument count
                if (!BuiltinArgCounts{takes}.Holds(given))
                    found->push_back(
                        {r.line, "'" + r.name + "' takes " + Pack_ArgCountsInWords(takes) + ", not " +
                                     std::to_string(given) +
                                     ": corvane-pack --builtins lists every built-in with the counts it takes"});
            } else {
                index = 0;
                // A name that the other format has gets a message of its own, which gives the
                // major version it belongs to in place of a guess at the spelling.
                const std::string other = facts.OtherFormatOf(r.name);
                if (!other.empty()) {
                    found->push_back({r.line, "'" + r.name +
                                                  "' is a built-in function only where the header's major version is " +
                                                  other + ", and this package's is " + std::to_string(m_.header.major) +
                                                  ": the runner does not find it at load"});
                } else {
                    // The names for suggestions are fetched at the first call that nothing answers
                    // to, and then kept for the rest of the pass.
                    if (names.empty()) {
                        names = facts.BuiltinNames();
                        for (const ScriptDecl& d : m_.scripts)
                            if (d.present) names.push_back(d.name);
                    }
                    found->push_back({r.line, "'" + r.name + "' is neither a script nor a built-in function" +
                                                  DidYouMean(NearestName(r.name, names))});
                }
            }
            linked.push_back(index);
        }
    }
}

// Every name declared as a built-in variable (a VARI line of kind builtin) or read as one (pushbltn)
// must be one: the runner refuses the package at load otherwise ("Unable to find variable").
// Each name is reported once, at its first line. *linkedVariables: the index each reference
// carries once linked.
void Builder::CheckBuiltinVariables(PackRunnerFacts& facts, std::vector<std::vector<int32_t>>* linkedVariables,
                                    std::vector<PackError>* found) const {
    std::vector<std::string> reported, names;
    // Names the runner knows, and names reported before, leave early. The list for the suggestion
    // is fetched at the first unknown name.
    auto check = [&](const std::string& name, int line, int32_t* index) {
        if (facts.FindBuiltinVariable(name, index) ||
            std::find(reported.begin(), reported.end(), name) != reported.end())
            return;
        if (names.empty()) names = facts.BuiltinVariableNames();
        reported.push_back(name);
        found->push_back({line, "'" + name + "' is not a built-in variable" + DidYouMean(NearestName(name, names))});
    };
    for (const VarDecl& d : m_.vars) {
        int32_t index = 0;
        if (d.space == VarSpace::Builtin) check(d.name, d.line, &index);
    }
    for (const Entry& entry : entries_) {
        // Laid out as in CheckCalls: one list per entry and one index per reference, in the order
        // of code.vars.
        std::vector<int32_t>& linked = linkedVariables->emplace_back();
        for (const AsmVarRef& r : entry.code.vars) {
            int32_t index = varref::kUserBase;  // which user variable, the code's checks do not ask
            if (r.space == VarSpace::Builtin) check(r.name, r.line, &index);
            linked.push_back(index);
        }
    }
}

// Code that reaches an instance variable named like a built-in one with no "var NAME builtin" in
// VARI: the name becomes an ordinary variable of its own. A write (pop.v.v self.x) then leaves the
// built-in (the instance's place, here) as it was, and a read (push.v self.id) of a name no code
// writes gets the ordinary variable, never set: handed to a built-in it stops the game at its first
// use ("argument is unset"), and nothing there names the cause. Said once per name, at its first
// such reference. A write to a read-only built-in's name (id), and a read of a name code writes,
// are left alone: a game may keep a variable of that name. In object mode a member or keyed
// access looks the name up on the object and finds the built-in, declared or not.
void Builder::FindBuiltinNameSlips(PackRunnerFacts& facts, std::vector<PackError>* warnings) const {
    const bool objectMode = m_.hasHeader && (m_.header.infoFlags & kObjectModeFlag) != 0;
    std::set<std::string> declared, written, reported;
    for (const VarDecl& d : m_.vars)
        if (d.space == VarSpace::Builtin) declared.insert(d.name);
    // The references that make or read an instance variable of the name (with the instruction).
    std::vector<std::pair<const AsmVarRef*, const AsmInstruction*>> references;
    // Two passes are needed: a read is a slip when no code writes the name, and the write may
    // stand in an entry further on. The pointers kept in references lead into entries_, which does
    // not change here.
    for (const Entry& entry : entries_)
        for (const AsmVarRef& r : entry.code.vars) {
            if (r.space != VarSpace::Instance || r.builtinTarget || (objectMode && r.byName) || declared.count(r.name))
                continue;
            const AsmInstruction* at = entry.code.InstructionAt(r.offset);
            if (at == nullptr) continue;
            references.emplace_back(&r, at);
            // The instruction's text tells a store from a load: pop. takes a value off the stack
            // into the variable, and push. reads it.
            if (at->text.rfind("pop.", 0) == 0) written.insert(r.name);
        }
    for (const auto& [r, at] : references) {
        if (reported.count(r->name)) continue;
        int32_t index = 0;
        std::string slip;
        if (at->text.rfind("pop.", 0) == 0 && facts.IsWritableBuiltinVariable(r->name))
            slip = "writes an ordinary variable of that name and the built-in one does not change";
        else if (at->text.rfind("push.", 0) == 0 && !written.count(r->name) &&
                 facts.FindBuiltinVariable(r->name, &index))
            slip = "reads an ordinary variable of that name, which no code sets, not the built-in one";
        else
            continue;
        reported.insert(r->name);
        warnings->push_back({r->line, "'" + r->name + "' is a built-in variable, but VARI has no 'var " + r->name +
                                          " builtin', so this " + slip + ": add 'var " + r->name +
                                          " builtin' to VARI"});
    }
}

// A box outside the frame collides where nothing is drawn; a sprite given no box has the whole
// frame (the parser set it), said here since an older description may have meant none.
void Builder::FindSpriteBoxSlips(std::vector<PackError>* refusals, std::vector<PackError>* warnings) const {
    for (const SpriteDecl& d : m_.sprites) {
        // Without a positive size there is no frame to hold the box against.
        if (!d.present || d.width <= 0 || d.height <= 0) continue;
        const std::string size = std::to_string(d.width) + " x " + std::to_string(d.height);
        const std::string whole = "0 0 " + std::to_string(d.width - 1) + " " + std::to_string(d.height - 1);
        if (!d.boxGiven) {
            if (d.boxMode != 1)
                warnings->push_back({d.line, "sprite '" + d.name + "' has no bbox, so its collision box is the whole " + size +
                                                 " frame (bbox " + whole + "): give 'bbox LEFT TOP RIGHT BOTTOM' for another"});
            continue;
        }
        // The right and bottom edges are inclusive, so they must stay below the width and the
        // height: in a frame 32 wide, 31 is the last column. Left equal to right is a box one
        // pixel wide and passes.
        if (d.boxLeft < 0 || d.boxTop < 0 || d.boxRight >= d.width || d.boxBottom >= d.height || d.boxLeft > d.boxRight ||
            d.boxTop > d.boxBottom)
            refusals->push_back({d.line, "sprite '" + d.name + "': bbox " + std::to_string(d.boxLeft) + " " +
                                             std::to_string(d.boxTop) + " " + std::to_string(d.boxRight) + " " +
                                             std::to_string(d.boxBottom) + " lies outside its " + size +
                                             " frame: the box runs from 0 0 to " + std::to_string(d.width - 1) + " " +
                                             std::to_string(d.height - 1) + " at most"});
    }
}

// A physics object's shape as the runner makes its body: a circle from two points (the centre,
// then the radius as the second's x), a box or a polygon from its points as one convex polygon of
// 3 up to the physics library's most. Any other shape, or another number of points, stops the
// game with an error when the first instance is made (or, past the most, silently drops points).
void Builder::FindPhysicsShapeSlips(std::vector<PackError>* found) const {
    enum : int32_t { kCircle = 0, kBox = 1, kPolygon = 2 };
    for (const ObjectDecl& d : m_.objects) {
        if (!d.present || !d.rec.usesPhysics) continue;
        const auto shapeLine = d.keyLines.find("shape");
        // The line of the shape key, or of the object when the shape was left at its default.
        const int line = shapeLine != d.keyLines.end() ? shapeLine->second : d.line;
        const std::string who = "object '" + d.name + "': ";
        const size_t points = d.rec.points.size();
        const int32_t shape = d.rec.shape;
        if (shape == kCircle) {
            if (points < 2)
                found->push_back(
                    {line, who +
                               "a physics circle (shape 0) takes 2 points, its centre and then its radius as "
                               "the second's x, not " +
                               std::to_string(points)});
        } else if (shape == kBox || shape == kPolygon) {
            const std::string kind =
                std::string("a physics ") + (shape == kBox ? "box (shape 1)" : "polygon (shape 2)");
            if (points < 3 || points > size_t(kPolygonMaxPoints)) {
                found->push_back({line, who + kind + " takes 3 to " + std::to_string(kPolygonMaxPoints) +
                                            " points (the most the physics library takes), not " +
                                            std::to_string(points)});
                continue;
            }
            // The runner adds the points one by one and checks the polygon so far after each.
            std::vector<PhysicsVec> shown;
            // shown grows by one point and is tested after each, so the message can name the first
            // point at which the outline fails. The first failure ends the loop, which gives one
            // message per object.
            for (const auto& [x, y] : d.rec.points) {
                shown.push_back({x, y});
                if (Physics_PolygonIsConvexClockwise(shown.data(), shown.size())) continue;
                found->push_back(
                    {line, who + kind + " is concave or ordered anti-clockwise by its point " +
                               std::to_string(shown.size()) +
                               ": the runner stops the game with \"ERROR: The polygon shape for fixture N is "
                               "concave or ordered anti-clockwise\" when it makes the body; give the points "
                               "clockwise on screen (y down) around a convex shape"});
                break;
            }
        } else {
            found->push_back({line, who + "physics shape " + std::to_string(shape) +
                                        " is none the runner makes: 0 circle, 1 box, 2 polygon"});
        }
    }
}

// A script called with another count than its entry's "args N" reads arguments that were not
// passed, or never reads some that were. Only a warning: a script may read argument_count and
// take optional arguments.
void Builder::FindScriptCallSlips(std::vector<PackError>* warnings) const {
    // Searches as EntryIndex does, names before numbers, but gives null in place of an error. A
    // name that no entry has is an error of the SCPT chunk and is raised when that is written, not
    // in a pass that just warns.
    auto entryOf = [this](const NameRef& ref) -> const EntryText* {
        for (const EntryText& e : m_.entries)
            if (e.name == ref.token) return &e;
        int64_t index;
        if (ParseInteger(ref.token, &index) && index >= 0 && uint64_t(index) < m_.entries.size())
            return &m_.entries[size_t(index)];
        return nullptr;
    };
    for (const Entry& entry : entries_)
        for (const AsmFuncRef& r : entry.code.funcs) {
            const auto script = std::find_if(m_.scripts.begin(), m_.scripts.end(),
                                             [&](const ScriptDecl& d) { return d.present && d.name == r.name; });
            if (script == m_.scripts.end()) continue;
            const EntryText* callee = entryOf(script->entry);
            // Without an args option the entry says nothing about its callers, so there is no
            // number to hold the call to.
            if (callee == nullptr || !callee->args) continue;
            const std::vector<uint8_t>& b = entry.code.bytes;
            const int given = b[r.offset] | b[r.offset + 1] << 8;  // the call word's argument count
            if (given == *callee->args) continue;
            auto count = [](int n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); };
            warnings->push_back({r.line, "script '" + r.name + "' is called with " + count(given) +
                                             ", but its code entry '" + callee->name + "' has args " +
                                             std::to_string(*callee->args) +
                                             " (only a warning: a script may read argument_count)"});
        }
}

// Two files of one name beside the package: only the last would be there.
void Builder::FindFileClashes(std::vector<PackError>* found) const {
    // Both kinds of file go into one list, so an audio-group file also clashes with a beside file
    // of its name. Each is compared with those before it and stops at the first match, so a third
    // copy is reported once, against the first.
    std::vector<std::pair<std::string, int>> named;  // name, line, in the order Build writes them
    for (const AudioGroupFileDecl& f : m_.audioGroupFiles) named.push_back({"audiogroup" + std::to_string(f.index) + ".dat", f.line});
    for (size_t i = 0; i < m_.besideFiles.size(); ++i) named.push_back({m_.besideFiles[i].first, m_.besideLines[i]});
    for (size_t i = 0; i < named.size(); ++i)
        for (size_t k = 0; k < i; ++k)
            if (named[k].first == named[i].first) {
                found->push_back({named[i].second, "a second file '" + named[i].first + "' beside the package (first at line " +
                                                       std::to_string(named[k].second) + "): give each file its own name"});
                break;
            }
}

// The runner resolves function names while it reads the FUNC chunk, against the scripts and the
// extension functions read before it: one called by name from a FUNC chunk placed before its
// block is not found.
void Builder::CheckFunctionsFollowScripts() const {
    // Without a FUNC block BlockAt gives the size of the order, and there is nothing to check.
    // Unlike the order checks in FindChunkOrderSlips, this one ends the build with an error and
    // adds nothing to the refusals.
    const size_t funcAt = BlockAt(Block::Functions);
    if (funcAt == m_.order.size()) return;
    auto check = [&](Block block, const std::string& tag, const std::string& what, auto defines) {
        const size_t blockAt = BlockAt(block);
        // A block that is absent has no place to compare, and one that stands before FUNC is where
        // it has to be.
        if (blockAt == m_.order.size() || blockAt < funcAt) return;
        for (const FunctionRecord& f : funcs_) {
            if (!defines(f.name)) continue;
            // The cast lets a const check call Error, which is declared non-const. The Builder
            // behind it is the object Build was called on, and that is not const.
            const_cast<Builder*>(this)->Error("the FUNC block comes before " + tag + ", so the runner cannot find " +
                                                  what + " '" + f.name + "' that the code calls: move the " + tag +
                                                  " block above the FUNC block",
                                              m_.order[funcAt].line);
        }
    };
    check(Block::Scripts, "SCPT", "script", [&](const std::string& name) {
        return std::any_of(m_.scripts.begin(), m_.scripts.end(),
                           [&](const ScriptDecl& d) { return d.present && d.name == name; });
    });
    check(Block::Extensions, "EXTN", "extension function", [&](const std::string& name) { return IsExtensionFunction(name); });
}

// The runner numbers the textures through the texture pages read before them, and refuses a TXTR
// chunk read before TPAG.
void Builder::FindChunkOrderSlips(std::vector<PackError>* found) const {
    // An absent block is given the size of the order, a place past the last real one. The second
    // comparison below therefore asks whether there is a TPAG block at all.
    const size_t texturesAt = BlockAt(Block::Textures), pagesAt = BlockAt(Block::Pages);
    if (texturesAt < pagesAt && pagesAt < m_.order.size())
        found->push_back({m_.order[texturesAt].line,
                          "the TXTR block comes before TPAG, and the runner reads the texture pages before the "
                          "textures they name (it refuses the package: \"chunk TXTR could not be loaded\"): move the "
                          "TPAG block above the TXTR block"});
    // The runner reads every chunk in the layout the header names, so one read before it is misread
    // (a raw block is the author's own bytes, written as given).
    const size_t headerAt = BlockAt(Block::Header);
    // The loop does not run when there is no header. It stops at the first block it reports, since
    // moving the header to the top settles the others too.
    for (size_t i = 0; i < headerAt && headerAt < m_.order.size(); ++i)
        if (m_.order[i].block != Block::Raw) {
            found->push_back({m_.order[i].line, "a block comes before the header (" + m_.header.tag +
                                                    "), and the runner reads every chunk in the layout the header "
                                                    "names (it would misread this one or refuse the package): move "
                                                    "the header to the top"});
            break;
        }
    // With the sound system of the audio option, sounds read before OPTN were read by the other
    // system and are lost without a word (audio_exists answers 0).
    const size_t optionsAt = BlockAt(Block::Options);
    if (optionsAt < m_.order.size() && m_.options.newAudio)
        for (size_t i = 0; i < optionsAt; ++i)
            if (const Block b = m_.order[i].block; b == Block::Sounds || b == Block::AudioGroups || b == Block::Waves) {
                found->push_back({m_.order[i].line,
                                  "a sound block comes before OPTN, whose new-audio switch picks the sound system "
                                  "that reads it (the runner would lose these sounds without a word): move the OPTN "
                                  "block above SOND, AGRP and AUDO"});
                break;
            }
}

size_t Builder::BlockAt(Block block) const {
    size_t found = m_.order.size();
    for (size_t i = 0; i < m_.order.size(); ++i)
        if (m_.order[i].block == block) found = i;
    return found;
}

bool Builder::IsExtensionFunction(const std::string& name) const {
    for (const ExtensionPackageRecord& package : m_.extensions)
        for (const ExtensionFileRecord& file : package.files)
            for (const ExtensionFunctionRecord& function : file.functions)
                if (function.name == name) return true;
    return false;
}

int32_t Builder::IndexByName(const NameRef& ref, const std::vector<std::string>& names, const char* what,
                             const std::string& about) const {
    // Names go before numbers, so an object called 12 is found by its name. A number may be signed
    // or unsigned 32 bits, so 4294967295 gives -1. It is not held against the size of the table
    // here: FindIndexSlips reports object, sprite and room indices out of range as refusals, while
    // an unknown name is an error at once.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == ref.token) return int32_t(i);
    int64_t index;
    if (ParseInteger(ref.token, &index) && index >= INT32_MIN && index <= UINT32_MAX) return int32_t(uint32_t(index));
    const_cast<Builder*>(this)->Error(about + "no " + what + " called '" + ref.token + "'" +
                                          DidYouMean(NearestName(ref.token, names)),
                                      ref.line);
}

int32_t Builder::CodeIndex(const CodeUse& use) const {
    // Inline code already holds its index. None and Empty have no entry and give -1.
    switch (use.kind) {
    case CodeUse::Kind::Entry: return int32_t(EntryIndex(use.entry));
    case CodeUse::Kind::Inline: return int32_t(use.inlineEntry);
    default: return -1;
    }
}

ActionList Builder::Actions(const CodeUse& use) const {
    ActionList list;
    if (use.kind != CodeUse::Kind::Empty) list.actions.push_back(CodeIndex(use));
    return list;
}

// Objects, rooms and time lines with every name resolved; the header's room order and, unless
// given, its first instance and tile ids (the highest ids the rooms use).
void Builder::ResolveWorld() {
    // Names by index, with an empty one for each absent record. They are gathered before the first
    // lookup, so a parent, a collision or an instance may name something declared later in the
    // text.
    std::vector<std::string> objectNames, roomNames, spriteNames;
    for (const ObjectDecl& o : m_.objects) objectNames.push_back(o.present ? o.name : "");
    for (const RoomDecl& r : m_.rooms) roomNames.push_back(r.present ? r.rec.name : "");
    for (const SpriteDecl& d : m_.sprites) spriteNames.push_back(d.present ? d.name : "");

    for (const ObjectDecl& o : m_.objects) {
        ObjectRecord rec = o.rec;
        rec.present = o.present;
        const std::string who = "object '" + o.name + "': ";
        if (o.parent) rec.parent = IndexByName(*o.parent, objectNames, "object", who + "parent: ");
        if (o.sprite) rec.sprite = IndexByName(*o.sprite, spriteNames, "sprite", who + "sprite: ");
        if (o.mask) rec.mask = IndexByName(*o.mask, spriteNames, "sprite", who + "mask: ");
        for (const EventDecl& e : o.events) {
            const int32_t subtype = e.object ? IndexByName(*e.object, objectNames, "object", who + "collision: ") : e.subtype;
            // The event type picks the row, and within a row the entries stay in the order of the
            // text.
            rec.events[size_t(e.type)].entries.push_back({subtype, Actions(e.code)});
        }
        objects_.push_back(std::move(rec));
    }

    header_ = m_.header;
    for (const NameRef& ref : m_.roomOrder) header_.roomOrder.push_back(uint32_t(IndexByName(ref, roomNames, "room")));
    // Ids are the game's across rooms: one given twice is refused, and those the writer gives go
    // past every id a line gave (or two instances would share one, and the runner mixes them up).
    RoomIds instanceIds(header_.firstInstanceId), tileIds(header_.firstTileId);
    // A first pass over the rooms, since the ids given in all of them must be known before the
    // second pass asks for a free one.
    for (const RoomDecl& d : m_.rooms) {
        for (const InstanceDecl& n : d.instances)
            if (n.explicitId) instanceIds.Given(n.rec.id, n.line, "instance", this);
        for (const TileDecl& t : d.tiles)
            if (t.explicitId) tileIds.Given(t.rec.id, t.line, "tile", this);
    }
    for (const RoomDecl& d : m_.rooms) {
        RoomRecord rec = d.rec;
        rec.present = d.present;
        rec.creationCode = CodeIndex(d.code);
        // Slots without an object key keep the value that the record already has.
        for (size_t v = 0; v < d.viewObjects.size(); ++v)
            if (d.viewObjects[v]) rec.views[v].object = IndexByName(*d.viewObjects[v], objectNames, "object");
        for (const InstanceDecl& n : d.instances) {
            RoomInstance i = n.rec;
            i.object = IndexByName(n.object, objectNames, "object");
            // Free ids are dealt out in the order of the rooms and their lines, so an instance
            // inserted without an id shifts the ids dealt out after it.
            if (!n.explicitId) i.id = instanceIds.Next();
            i.creationCode = CodeIndex(n.code);
            rec.instances.push_back(i);
        }
        for (const TileDecl& t : d.tiles) {
            RoomTile tile = t.rec;
            if (!t.explicitId) tile.id = tileIds.Next();
            rec.tiles.push_back(tile);
        }
        rooms_.push_back(std::move(rec));
    }
    // With a first id of 100000 and three instances without ids, these get 100001 to 100003 and
    // the header is written with 100003. A first id given in the text stays as it is, even when a
    // room uses a higher one.
    if (!m_.explicitInstanceId) header_.firstInstanceId = instanceIds.highest;
    if (!m_.explicitTileId) header_.firstTileId = tileIds.highest;

    for (const TimeLineDecl& t : m_.timeLines) {
        TimeLineRecord rec;
        rec.present = t.present;
        rec.name = t.name;
        for (const MomentDecl& m : t.moments) rec.moments.push_back({m.step, Actions(m.code)});
        timeLines_.push_back(std::move(rec));
    }
    // A language with fewer texts than ids is let through; a surplus text has no id to belong to.
    // The error has no line, as languages do not keep theirs.
    for (const Language& l : m_.languages.languages)
        if (l.texts.size() > m_.languages.ids.size())
            Error("language " + l.name + " has more texts than there are ids", 0);
}

uint32_t Builder::EntryIndex(const NameRef& ref) const {
    // Names are tried before numbers, as in IndexByName. Inline code can be found as well, by the
    // name the parser made for it.
    for (size_t i = 0; i < m_.entries.size(); ++i)
        if (m_.entries[i].name == ref.token) return uint32_t(i);
    int64_t index;
    if (ParseInteger(ref.token, &index) && index >= INT32_MIN && index <= UINT32_MAX) return uint32_t(index);
    const_cast<Builder*>(this)->Error("no code entry called '" + ref.token + "'", ref.line);
}

void Builder::WriteChunk(const ChunkRef& c) {
    // Called once for each block, in the order of the text. Code, world records and page entries
    // were settled in Prepare and are handed to their writers; what is still worked out here is
    // chiefly the layout, the counts and the indices of code entries.
    switch (c.block) {
    case Block::Header: WriteHeader(pw_, header_); break;
    case Block::Objects: WriteObjects(pw_, objects_, Version()); break;
    case Block::Rooms: WriteRooms(pw_, rooms_); break;
    case Block::TimeLines: WriteTimeLines(pw_, timeLines_); break;
    case Block::Paths: WritePaths(pw_, m_.paths); break;
    case Block::Shaders: WriteShaders(pw_, m_.shaders); break;
    case Block::Languages: WriteLanguages(pw_, m_.languages); break;
    case Block::Extensions: WriteExtensions(pw_, m_.extensions); break;
    case Block::Options: {
        // A copy, since the layout and the format version have to be filled in and the model is
        // const.
        OptionsInfo o = m_.options;
        o.layout = m_.optionsLayout.value_or(DefaultLayout());
        o.formatVersion = Version();
        WriteOptions(pw_, o);
        break;
    }
    case Block::Strings: pw_.AddStringChunk(); break;
    case Block::Variables: {
        const Layout layout = m_.variablesLayout.value_or(DefaultLayout());
        // Counts are the highest slot plus one and not the number of records: globals at 0 and 4
        // give 5. For locals it is the largest count among the entries. A counts line in the text
        // replaces all three together.
        VariableCounts counts;
        for (const VarRecord& v : vars_) {
            if (v.space == VarSpace::Global) counts.globals = std::max(counts.globals, uint32_t(v.rec.id + 1));
            if (v.space == VarSpace::Instance) counts.instances = std::max(counts.instances, uint32_t(v.rec.id + 1));
        }
        for (const CodeEntryInfo& e : codeInfo_) counts.locals = std::max(counts.locals, uint32_t(e.locals));
        std::vector<VariableRecord> records;
        for (const VarRecord& v : vars_) records.push_back(v.rec);
        WriteVariables(pw_, records, layout, m_.counts.value_or(counts));
        break;
    }
    case Block::Functions: {
        std::vector<CodeLocals> locals;
        for (size_t i = 0; i < entries_.size(); ++i) {
            // A sharing entry's locals are its owner's, names and all.
            const size_t owner = codeInfo_[i].sharesWith >= 0 ? size_t(codeInfo_[i].sharesWith) : i;
            // Entries whose code names no local get no record here.
            if (entries_[owner].localOrder.empty()) continue;
            CodeLocals cl{m_.entries[i].name, {}};
            for (const std::string& name : entries_[owner].localOrder)
                cl.locals.push_back({uint32_t(entries_[owner].localSlots.at(name)), name});
            locals.push_back(cl);
        }
        WriteFunctions(pw_, funcs_, locals, m_.functionsLayout.value_or(DefaultLayout()));
        break;
    }
    case Block::Code: {
        std::string message;
        if (!WriteCode(pw_, codeInfo_, CodeLayout(), &message)) Error(message, c.line);
        break;
    }
    case Block::Scripts: {
        std::vector<ScriptRecord> scripts;
        // An absent script keeps its place with index 0, and its empty entry name is not looked
        // up, as that would be an error.
        for (const ScriptDecl& s : m_.scripts)
            scripts.push_back({s.present, s.name, s.present ? EntryIndex(s.entry) : 0});
        WriteScripts(pw_, scripts);
        break;
    }
    case Block::Glob: {
        std::vector<uint32_t> indices;
        for (const NameRef& g : m_.globs) indices.push_back(EntryIndex(g));
        WriteGlobalInit(pw_, indices);
        break;
    }
    case Block::Pages: {
        std::vector<TexturePage> pages;
        for (const PageDecl& d : m_.pages) {
            TexturePage p = d.page;
            if (!d.name.empty()) {
                // Page names and RAW labels share one set, so a page and a label of one name clash
                // here or in WriteRaw, whichever comes second. Unnamed pages take no part in it.
                if (rawBound_[d.name]) Error("label '" + d.name + "' is placed twice", d.line);
                rawBound_[d.name] = true;
                p.label = RawLabel(d.name, d.line);
            }
            pages.push_back(p);
        }
        // Made pages go after those of the text, so the described ones keep their positions.
        pages.insert(pages.end(), backgroundPages_.begin(), backgroundPages_.end());
        pages.insert(pages.end(), spritePages_.begin(), spritePages_.end());
        WriteTexturePages(pw_, pages);
        break;
    }
    case Block::Backgrounds:
        WriteBackgrounds();
        WriteMadePages();
        break;
    case Block::Sprites:
        WriteSprites();
        WriteMadePages();
        break;
    case Block::Fonts: WriteFonts(); break;
    case Block::Textures:
        // Without v1 or v2 on the block the header's major version decides, and without a header
        // the older form is used.
        WriteTextures(pw_, m_.textures, m_.texturesVersion2.value_or(m_.hasHeader && m_.header.major >= 2));
        break;
    case Block::Raw: WriteRaw(m_.raws[c.index]); break;
    case Block::EmbeddedImages: {
        // Version 1, the count, then (name, page entry) as file offsets.
        ChunkBody& b = pw_.AddChunk("EMBI");
        b.U32(1);
        b.U32(uint32_t(m_.embedded.size()));
        for (const EmbeddedDecl& e : m_.embedded) {
            b.Str32(e.name);
            // The page may be written later than this chunk. A name that no page takes is found by
            // CheckRawLabels.
            b.Abs32(RawLabel(e.page, e.line));
        }
        break;
    }
    case Block::Sounds: WriteSounds(pw_, m_.sounds); break;
    case Block::Waves: WriteWaves(pw_, m_.waves); break;
    case Block::AudioGroups: WriteAudioGroups(pw_, m_.audioGroups); break;
    }
}

// A background with a size gets a page entry covering that size on texture 0: untrimmed, so its
// frame size is the size.
void Builder::PrepareBackgroundPages() {
    for (const BackgroundDecl& d : m_.backgrounds) {
        // Stays invalid when there is neither a page nor a size. One label is pushed per
        // background, absent ones included, so WriteBackgrounds can use the background's own
        // index.
        Label label;
        if (d.page) {
            label = RawLabel(d.page->token, d.page->line);
        } else if (d.size) {
            const auto [w, h] = *d.size;
            TexturePage page;
            // Source x y w h, destination x y, target w h, original w h, texture: the order of a
            // page line in TPAG. A 64 x 32 background gives 0 0 64 32 0 0 64 32 64 32 0.
            const int16_t fields[11] = {0, 0, w, h, 0, 0, w, h, w, h, 0};
            std::copy(std::begin(fields), std::end(fields), page.fields);
            page.label = label = pw_.NewLabel();
            backgroundPages_.push_back(page);
        }
        backgroundPageLabels_.push_back(label);
    }
}

void Builder::PrepareSpritePages() {
    for (const SpriteDecl& d : m_.sprites) {
        std::vector<Label> frames;
        // The token 0 gives an invalid label: the frame stays in the sprite's count but has no
        // page entry.
        for (const NameRef& page : d.pages) frames.push_back(page.token == "0" ? Label{} : RawLabel(page.token, page.line));
        // Each made frame gets an entry and a label of its own, although the fields are the same
        // for all frames of the sprite.
        for (uint32_t f = 0; f < d.madeFrames; ++f) {
            const auto w = int16_t(d.width), h = int16_t(d.height);
            TexturePage page;
            const int16_t fields[11] = {0, 0, w, h, 0, 0, w, h, w, h, 0};
            std::copy(std::begin(fields), std::end(fields), page.fields);
            page.label = pw_.NewLabel();
            frames.push_back(page.label);
            spritePages_.push_back(page);
        }
        spriteFrameLabels_.push_back(std::move(frames));
    }
}

// Classic records give the frame count at word 56; extended ones give -1 there, then a version,
// the kind and, in the newer layout, the speed and its type, with the frame count in the body.
void Builder::WriteSprites() {
    const bool version2 = m_.spritesVersion2.value_or(m_.hasHeader && m_.header.major >= 2);
    ChunkBody& b = pw_.AddChunk("SPRT");
    std::vector<Label> records;
    b.U32(uint32_t(m_.sprites.size()));
    for (const SpriteDecl& d : m_.sprites) {
        // The table of offsets is written before the records, so the labels are made here and
        // bound in the second loop. An absent sprite has an invalid label and no record.
        records.push_back(d.present ? pw_.NewLabel() : Label{});
        b.Abs32(records.back());
    }
    for (size_t i = 0; i < m_.sprites.size(); ++i) {
        const SpriteDecl& d = m_.sprites[i];
        if (!d.present) continue;
        const std::vector<Label>& frames = spriteFrameLabels_[i];
        b.Bind(records[i]);
        b.Str32(d.name);
        // The box goes out as left, right, bottom, top, while the bbox key gives left, top, right,
        // bottom.
        for (int32_t v : {d.width, d.height, d.boxLeft, d.boxRight, d.boxBottom, d.boxTop}) b.S32(v);
        for (bool v : {d.transparent, d.smooth, d.preload}) b.U32(v);
        b.S32(d.boxMode);
        b.U32(d.precise);
        b.S32(d.xOrigin);
        b.S32(d.yOrigin);
        if (d.extended) {
            b.S32(-1);
            b.U32(1);  // version, not read
            b.S32(d.kind);
            if (version2) {
                b.F32(d.speed);
                b.S32(d.speedType);
            }
            // Kinds other than 0 end with their own data and have neither frames nor masks, hence
            // the continue. For a skeleton that is three byte counts, the page size and the three
            // files. The vector bytes come last and are empty unless the kind is 1.
            if (d.kind != 0) {
                b.U32(0);  // the word before vector or skeleton data
                if (d.skeleton) {
                    // Copies, since scrambling works in place and the model is const. The counts
                    // are taken from them afterwards, and the PNG goes out as it was read.
                    std::vector<uint8_t> json = d.skeletonJson, atlas = d.skeletonAtlas;
                    RunningKey_Scramble(json.data(), json.size());
                    RunningKey_Scramble(atlas.data(), atlas.size());
                    for (size_t n : {json.size(), atlas.size(), d.skeletonPng.size()}) b.U32(uint32_t(n));
                    b.S32(d.skeletonWidth);
                    b.S32(d.skeletonHeight);
                    b.Bytes(json);
                    b.Bytes(atlas);
                    b.Bytes(d.skeletonPng);
                }
                b.Bytes(d.vector);
                continue;
            }
        } else {
            b.U32(uint32_t(frames.size()));
        }
        // The newer layout reads the count from the body while the record has given none; the
        // legacy layout's extended records have no frames at all.
        if (version2 && (d.extended || frames.empty())) b.U32(uint32_t(frames.size()));
        if (version2 || !d.extended)
            for (const Label& frame : frames) b.Abs32(frame);
        b.U32(d.masks);
        // Rows of (width + 7) / 8 bytes, most significant bit first, 1 solid.
        const uint64_t rowBytes = (uint64_t(std::max(d.width, 0)) + 7) / 8;
        const uint64_t rows = uint64_t(std::max(d.height, 0)) * d.masks;
        for (uint64_t r = 0; r < rows; ++r) {
            // Rows run on through all masks, so r is also the index into maskRows. A row that was
            // not given is filled with ones, the leftover bits included.
            if (r >= d.maskRows.size()) {
                for (uint64_t k = 0; k < rowBytes; ++k) b.U8(0xFF);
                continue;
            }
            std::vector<uint8_t> packed(rowBytes, 0);
            for (size_t x = 0; x < d.maskRows[r].size(); ++x)
                if (d.maskRows[r][x] == '1') packed[x / 8] |= uint8_t(0x80 >> (x % 8));
            for (uint8_t byte : packed) b.U8(byte);
        }
    }
}

// The count and record offsets, the records with their glyph offsets, the glyph records with their
// kerning pairs, and last the 256-entry character table.
void Builder::WriteFonts() {
    ChunkBody& b = pw_.AddChunk("FONT");
    std::vector<Label> records;
    b.U32(uint32_t(m_.fonts.size()));
    for (const FontDecl& d : m_.fonts) {
        records.push_back(d.present ? pw_.NewLabel() : Label{});
        b.Abs32(records.back());
    }
    for (size_t i = 0; i < m_.fonts.size(); ++i) {
        const FontDecl& d = m_.fonts[i];
        if (!d.present) continue;
        b.Bind(records[i]);
        b.Str32(d.name);
        b.Str32(d.face);
        b.S32(d.size);
        b.U32(d.bold);
        b.U32(d.italic);
        const uint32_t antialias = d.antialias != 0 ? uint32_t(d.antialias + 1) : 0u;
        // One word holds three fields: the first character in the low 16 bits, the character set
        // in the next 8 and antialiasing in the top 8. A level of antialiasing other than 0 is
        // stored one higher, so first 32, set 0 and level 1 give 0x02000020.
        b.U32((uint32_t(d.first) & 0xFFFF) | (uint32_t(d.charset) & 0xFF) << 16 | (antialias & 0xFF) << 24);
        b.S32(d.last);
        b.Abs32(d.page ? RawLabel(d.page->token, d.page->line) : Label{});
        b.F32(d.xScale);
        b.F32(d.yScale);
        // An override may differ from the number of glyphs; the offset table below still has one
        // word for each glyph of the text.
        b.U32(d.count.value_or(uint32_t(d.glyphs.size())));
        std::vector<Label> glyphs;
        for (const FontGlyphDecl& g : d.glyphs) {
            if (g.at) {
                // A place holder that keeps the labels parallel to d.glyphs, so the loop that
                // writes the records can use one index for both.
                glyphs.push_back(Label{});
                b.U32(*g.at);
            } else {
                glyphs.push_back(pw_.NewLabel());
                b.Abs32(glyphs.back());
            }
        }
        for (size_t k = 0; k < d.glyphs.size(); ++k) {
            const FontGlyphDecl& g = d.glyphs[k];
            if (g.at) continue;
            b.Bind(glyphs[k]);
            b.U16(g.character);
            for (int16_t v : {g.x, g.y, g.width, g.height, g.shift, g.offset}) b.U16(uint16_t(v));
            b.U16(uint16_t(g.kerning.size() / 2));
            for (int16_t v : g.kerning) b.U16(uint16_t(v));
        }
    }
    std::vector<uint16_t> table = m_.fontCharacters;
    // Padded to 256 entries so that the loop below finds an entry for each byte, up to the full
    // 512.
    table.resize(256, 0);
    const uint32_t bytes = m_.fontTableBytes.value_or(512);
    // An entry is two bytes, low byte first: character 65 gives 0x41 and then 0x00. A smaller
    // table-bytes cuts the table off, in the middle of an entry when the number is odd.
    for (uint32_t k = 0; k < bytes; ++k) b.U8(uint8_t(table[k / 2] >> (8 * (k % 2))));
}

void Builder::WriteBackgrounds() {
    const bool version2 = m_.backgroundsVersion2.value_or(m_.hasHeader && m_.header.major >= 2);
    ChunkBody& b = pw_.AddChunk("BGND");
    std::vector<Label> records;
    b.U32(uint32_t(m_.backgrounds.size()));
    for (const BackgroundDecl& d : m_.backgrounds) {
        records.push_back(d.present ? pw_.NewLabel() : Label{});
        b.Abs32(records.back());
    }
    for (size_t i = 0; i < m_.backgrounds.size(); ++i) {
        const BackgroundDecl& d = m_.backgrounds[i];
        if (!d.present) continue;
        b.Bind(records[i]);
        b.Str32(d.name);
        b.U32(d.transparent);
        b.U32(d.smooth);
        b.U32(d.preload);
        b.Abs32(backgroundPageLabels_[i]);
        if (!version2) continue;
        b.U32(d.version);
        // The tile-set fields are written in the newer layout from record version 2 on; a lower
        // version ends the record here, even when the text gave a tile set.
        if (d.version < 2) continue;
        for (int32_t v : {d.tileWidth, d.tileHeight, d.borderX, d.borderY, d.columns}) b.S32(v);
        b.U32(d.frames);
        b.U32(d.tileCount);
        b.U32(0);  // not read
        b.U64(uint64_t(d.frameTime));
        for (uint32_t id : d.tileIds) b.U32(id);
        // Fills the table up to tile count x frames: 4 tiles with 2 frames and 5 ids leave 3
        // words, or 12 bytes. Parser::Background has made sure that the difference is not
        // negative.
        b.Zeros((uint64_t(d.tileCount) * d.frames - d.tileIds.size()) * 4);
    }
}

void Builder::WriteRaw(const RawBlock& raw) {
    // Each line appends to the chunk, so the bytes come in the order of the lines. The checks that
    // the parser left out are made here, against the line number stored with the tokens.
    ChunkBody& b = pw_.AddChunk(raw.tag);
    for (size_t li = 0; li < raw.lines.size(); ++li) {
        // Named references, not a structured binding: lambdas below capture them.
        const int line = raw.lines[li].first;
        const std::vector<std::string>& tok = raw.lines[li].second;
        const std::vector<bool>& quoted = raw.quoted[li];
        const std::string& kind = tok[0];
        auto num = [&](size_t i, int64_t lo, int64_t hi) {
            int64_t v;
            if (!ParseInteger(tok[i], &v) || v < lo || v > hi) Error("bad value '" + tok[i] + "' for " + kind, line);
            return v;
        };
        auto label = [&](const std::string& name) { return RawLabel(name, line); };
        auto single = [&] {
            if (tok.size() != 2) Error(kind + " takes one value", line);
        };
        if (kind == "hex") {
            for (size_t i = 1; i < tok.size(); ++i) {
                const std::string& h = tok[i];
                if (h.size() % 2) Error("hex digits come in pairs: '" + h + "'", line);
                for (size_t k = 0; k < h.size(); k += 2) {
                    int64_t v;
                    if (!ParseInteger("0x" + h.substr(k, 2), &v)) Error("not hexadecimal: '" + h + "'", line);
                    b.U8(uint8_t(v));
                }
            }
        } else if (kind == "u8" || kind == "u16" || kind == "u32" || kind == "i32") {
            for (size_t i = 1; i < tok.size(); ++i) {
                // Negative and unsigned spellings are both taken: -1 and 255 give the same byte.
                if (kind == "u8") b.U8(uint8_t(num(i, -128, 255)));
                else if (kind == "u16") b.U16(uint16_t(num(i, -32768, 65535)));
                else b.U32(uint32_t(num(i, INT32_MIN, UINT32_MAX)));
            }
        } else if (kind == "f32" || kind == "f64") {
            for (size_t i = 1; i < tok.size(); ++i) {
                double d = 0;
                const auto r = std::from_chars(tok[i].data(), tok[i].data() + tok[i].size(), d);
                if (r.ec != std::errc() || r.ptr != tok[i].data() + tok[i].size())
                    Error("expected a number, got '" + tok[i] + "'", line);
                if (kind == "f32") b.F32(float(d));
                else b.F64(d);
            }
        } else if (kind == "str") {
            single();
            // str writes a reference to a string held elsewhere in the package, while text puts
            // the characters into this chunk with a NUL after them, and ascii puts them without
            // one.
            b.Str32(tok[1]);
        } else if (kind == "text" || kind == "ascii") {
            single();
            b.Bytes(tok[1].data(), tok[1].size());
            if (kind == "text") b.U8(0);
        } else if (kind == "align") {
            single();
            b.Align(size_t(num(1, 1, 4096)));
        } else if (kind == "label") {
            single();
            if (quoted[1]) Error("a label name is a bare word", line);
            if (rawBound_[tok[1]]) Error("label '" + tok[1] + "' is placed twice", line);
            // Marked as placed so that a second label line, or a page of the same name, is
            // refused.
            rawBound_[tok[1]] = true;
            b.Bind(label(tok[1]));
        } else if (kind == "offset") {
            single();
            // The label may be placed further on in the block or in another chunk, since the names
            // are shared by the whole package.
            b.Abs32(label(tok[1]));
        } else {
            Error("unknown RAW line '" + kind + "'", line);
        }
    }
}

void Builder::CheckRawLabels() {
    // Goes through the labels that were mentioned and stops at the first, in the order of their
    // names, that has no place.
    for (const auto& [name, use] : rawLabels_)
        if (!rawBound_.count(name) || !rawBound_.at(name)) Error("label '" + name + "' is never placed", use.second);
}

void Builder::BuildDebug(PackOutput* out) {
    DebugInfo info;
    info.chunkOrder = m_.debugChunks;
    info.instances = m_.instances;
    // A source for a misspelt entry would otherwise be dropped without a word, since the loop
    // below goes by the code entries.
    for (const auto& entry : m_.sources) {
        const std::string& name = entry.first;
        const auto& source = entry.second;
        const bool known = std::any_of(m_.entries.begin(), m_.entries.end(), [&](const EntryText& e) { return e.name == name; });
        if (!known) Error("source for unknown code entry '" + name + "'", source.line);
    }
    // One debug entry per code entry, in the same order and with an empty source where the text
    // gives none, so positions here match the code indices of the package.
    for (size_t i = 0; i < m_.entries.size(); ++i) {
        DebugEntry d;
        auto src = m_.sources.find(m_.entries[i].name);
        if (src != m_.sources.end()) d.source = src->second.text;
        for (const AsmSourcePos& p : entries_[i].code.positions) {
            // The value is a byte position in the source as it stands, unless it came from a
            // .line, which gives a line number to be turned into one.
            int32_t position = p.value;
            if (p.isLine) {
                // Byte position of the first character of that line.
                size_t at = 0;
                for (int line = 1; line < p.value; ++line) {
                    at = d.source.find('\n', at);
                    if (at == std::string::npos) Error(".line " + std::to_string(p.value) + " is beyond the source of " + m_.entries[i].name, p.line);
                    ++at;
                }
                position = int32_t(at);
            }
            // The table is flat: a code offset, then the source position that belongs to it.
            d.lineTable.push_back(int32_t(p.offset));
            d.lineTable.push_back(position);
        }
        info.entries.push_back(std::move(d));
    }
    std::string message;
    out->debug = BuildDebugFile(info, &message);
    if (out->debug.empty()) Error(message, 0);
}

}  // namespace

// Applies to the builds that follow, and null turns the runner checks off. The pointer is stored,
// not a copy of the object, so the caller keeps it alive.
void Pack_SetRunnerFacts(PackRunnerFacts* facts) { s_facts = facts; }

namespace {
// The counts as runs of consecutive ones: {first, last}, last BuiltinArgCounts::kTop for "or more".
std::vector<std::pair<int32_t, int32_t>> CountRuns(uint32_t takes) {
    std::vector<std::pair<int32_t, int32_t>> runs;
    const BuiltinArgCounts counts{takes};
    // Goes through the counts upwards, lengthening the last run when n follows it directly and
    // starting a new one otherwise. Counts 1, 2 and 4 give {1, 2} and {4, 4}.
    for (int32_t n = 0; n <= BuiltinArgCounts::kTop; ++n) {
        if (!counts.Holds(n)) continue;
        if (!runs.empty() && runs.back().second == n - 1)
            runs.back().second = n;
        else
            runs.push_back({n, n});
    }
    return runs;
}
}  // namespace

std::string Pack_ArgCountsInWords(uint32_t takes) {
    const auto runs = CountRuns(takes);
    if (runs.empty()) return "no count";
    std::vector<std::string> parts;
    for (const auto& [first, last] : runs) {
        // A run that reaches kTop has no upper end. Longer runs are written by their ends and two
        // neighbours one by one, so 0 to 3 reads '0 to 3 arguments' and 1 with 2 reads '1 or 2
        // arguments'.
        if (last == BuiltinArgCounts::kTop)
            parts.push_back(std::to_string(first) + " or more");
        else if (last > first + 1)
            parts.push_back(std::to_string(first) + " to " + std::to_string(last));
        else
            for (int32_t n = first; n <= last; ++n) parts.push_back(std::to_string(n));
    }
    // Zero alone gets its own wording; together with other counts it is written as a number like
    // them.
    if (parts.size() == 1 && parts[0] == "0") return "no argument";
    std::string text = parts[0];
    // Commas stand between the parts and 'or' before the last: 1, 3 and 5 give '1, 3 or 5
    // arguments'.
    for (size_t i = 1; i < parts.size(); ++i) text += (i + 1 == parts.size() ? " or " : ", ") + parts[i];
    return text + (parts.size() == 1 && parts[0] == "1" ? " argument" : " arguments");
}

std::string Pack_ArgCountsShort(uint32_t takes) {
    std::string text;
    for (const auto& [first, last] : CountRuns(takes)) {
        if (!text.empty()) text += ",";
        // The full range is one single run, so text is still empty at this point and nothing
        // written is lost by returning.
        if (first == 0 && last == BuiltinArgCounts::kTop) return "any";
        text += std::to_string(first);
        // The compact form: 1 and 2 with 4 or more come out as 1,2,4+ and the run from 0 to 3 as
        // 0-3.
        if (last == BuiltinArgCounts::kTop)
            text += "+";
        else if (last > first + 1)
            text += "-" + std::to_string(last);
        else if (last == first + 1)
            text += "," + std::to_string(last);
    }
    return text;
}

// Runs both stages on one description. True means that a package was made, not that it is free of
// refusals, so a caller has to look at those lists itself. After a failure in the second stage
// *out may still hold duplicates and slips found before the error.
bool Pack_Build(const std::string& text, PackOutput* out, PackError* error, const std::string& folder) {
    PackError scratch;
    if (!error) error = &scratch;
    *out = PackOutput{};
    Model model;
    // The parser lives for this statement alone. The model it leaves holds copies of the text and
    // no references into the parser.
    if (!Parser(text, &model, folder).Parse(error)) return false;
    return Builder(model, error).Build(out);
}

std::vector<uint8_t> Pack_FromText(const std::string& text, std::string* error, std::vector<std::string>* warnings) {
    PackOutput out;
    PackError e;
    if (!Pack_Build(text, &out, &e)) {
        if (error) *error = e.ToString();
        return {};
    }
    if (warnings) {
        // Refusals are passed on in the list of warnings, between duplicates and warnings proper,
        // and the package is returned all the same. When the build fails the list is left as it
        // was and the one error goes to *error.
        for (const PackError& w : out.duplicates) warnings->push_back(w.ToString());
        for (const PackError& w : out.refusals) warnings->push_back(w.ToString());
        for (const PackError& w : out.warnings) warnings->push_back(w.ToString());
    }
    return out.package;
}

bool Pack_DebugFromText(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
    // The package is built in full even though just the debug file is wanted, since its tables
    // need the assembled code. Duplicates and slips found on the way are not passed on.
    PackOutput built;
    PackError e;
    if (!Pack_Build(text, &built, &e)) {
        if (error) *error = e.ToString();
        return false;
    }
    if (!built.hasDebug) {
        if (error) *error = "the description has no DEBUG block";
        return false;
    }
    *out = std::move(built.debug);
    return true;
}

bool Pack_WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error) *error = "cannot open " + path + " for writing";
        return false;
    }
    // The file is closed whether or not the write succeeded, and the result of fclose counts as
    // well, because buffered bytes may reach the disk only then. An empty vector leaves an empty
    // file and succeeds. After a failure a partly written file may remain, since nothing here
    // removes it.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (!(ok && closed)) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}
