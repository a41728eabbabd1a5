#pragma once
// A whole game package (and optionally its debug-symbol file) from a line-based description.
// The description's format, block by block, with the checks corvane-pack makes, is
// docs/package-text.md; a change to the format changes it there.
//
// Relative file paths ("file PATH", "beside NAME PATH") are read from beside the text.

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
    // is then the whole frame), a script called with fewer arguments than it reads; and, while
    // runner facts are set, code that writes a built-in variable's name not declared a built-in
    // in VARI (an ordinary variable of that name is written instead).
    std::vector<PackError> warnings;
    // Files that go beside the package (audio-group files, "beside" files): name, bytes.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
};

// Relative file paths of the text ("file", "beside") are read from folder ("": the working folder).
bool Pack_Build(const std::string& text, PackOutput* out, PackError* error, const std::string& folder = "");

// What only the runner knows, asked while a package is made and checked. The writer does not link
// the runner; corvane-pack answers from the runner's own tables and checks. Without facts (the
// tests build damaged packages on purpose) none of these checks is made, and code names no
// constants.
class PackRunnerFacts {
public:
    virtual ~PackRunnerFacts() = default;
    // A built-in constant whose value is a number, as the runner registers it for a header of that
    // major version: asked while the code is assembled, before the package exists. False for any
    // other name. ConstantNames: those names, for a slip of the keyboard.
    virtual bool FindConstant(const std::string& name, uint32_t major, double* value) = 0;
    virtual std::vector<std::string> ConstantNames(uint32_t major) = 0;
    // The package just built, before any question below: its header picks the built-ins the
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
    // Whether a script may write that built-in variable (false for any other name).
    virtual bool IsWritableBuiltinVariable(const std::string& name) = 0;
    virtual std::vector<std::string> BuiltinVariableNames() = 0;
    // The runner's checks of one code entry's bytecode as it lies in the package once linked
    // (every call carrying its function index, every variable reference its index): null when
    // the runner would run it from byte offset start, otherwise why, with the instruction's byte
    // offset in *offset.
    virtual const char* CheckCode(const std::vector<uint8_t>& bytecode, int32_t start, int32_t* offset) = 0;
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
