/*
 * Turns assembler text into bytecode words in one pass over the lines, followed by a pass that
 * fills in labels. Assemble hands each line to an Asm, which splits it into tokens, records
 * leading labels and gives the rest to a directive or to the opcode table's form for that
 * mnemonic. Names of variables and functions are not resolved here: they are recorded with the
 * offset of their instruction, and the operand holds flags or zero. Labels may be used before they
 * are defined, so Finish has to run after the last line. The first failure stops the work and
 * carries its source line and message.
 */
#include "packwriter/Assembler.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <tuple>
#include <unordered_map>

#include "packwriter/Bytecode.h"

namespace packwriter {

namespace {

// --- Tables ------------------------------------------------------------------------------------

// How an instruction's operands are read (the form column of the opcode table).
enum class Form { Binary, Unary, Set, Dup, Branch, PushEnv, PopEnv, Call, Push, PushShort, PushImm, PushV, Pop, PopV, Break };

// The type suffixes each form takes.
struct TypeCount {
    int min, max;
};
// Instruction checks the number of suffixes against this range before it reads them. No form may
// take more than two, because its types array has two slots; a suffix left out reads as type 0
// unless the form supplies another.
constexpr TypeCount TypesOf(Form form) {
    switch (form) {
        case Form::Binary: case Form::Set: case Form::Pop: case Form::PopV: return {2, 2};
        case Form::Dup: return {1, 2};
        case Form::Branch: case Form::PushEnv: case Form::PopEnv: return {0, 0};
        case Form::PushImm: return {0, 1};
        default: return {1, 1};
    }
}

// One row of the opcode table as the assembler sees it: the text before the first dot, the opcode
// to write, and the form that decides how suffixes and operands are parsed.
struct Mnemonic {
    const char* name;
    Op op;
    Form form;
};

// Both call bytes are "call": the form picks 0xD9 for a function index, 0x99 for a value.
const Mnemonic kMnemonics[] = {
#define PACK_MNEMONIC(ident, byte, name, mnemonic, handler, form, effect, locals, operandClass) {mnemonic, Op::ident, Form::form},
    VM_OPCODES(PACK_MNEMONIC)
#undef PACK_MNEMONIC
};

struct NamedValue {
    const char* name;
    int value;
};

// The values are the type codes that go into the instruction word. Instruction also takes a plain
// number from 0 to 15 as a suffix, so a type without a name here can still be written.
const NamedValue kTypeSuffixes[] = {
#define PACK_SUFFIX(ident, code, suffix, operandBytes, entryBytes) {suffix, code},
    VM_DATA_TYPES(PACK_SUFFIX)
#undef PACK_SUFFIX
};

// Targets are negative and stored in a 16-bit field, so "global", -5, becomes 65531 (0xFFFB). Code
// that compares a field with a Target must cast it back to int16_t first.
const NamedValue kTargets[] = {
    {"self", -1},    {"other", -2},   {"all", -3},     {"noone", -4},     {"global", -5},
    {"builtin", -6}, {"local", -7},   {"localself", -8}, {"member", -9},  {"keyed", -10},
    {"scope", -11},  {"lexical", -12}, {"argscope", -13}, {"unset", -14},
};

// The kind is shifted into the instruction's field by Form::Set. EmitWord refuses the kinds above
// oldformat::kOldCompareKinds when it writes the old format.
const NamedValue kCompareKinds[] = {
    {"lt", 1},    {"le", 2},    {"eq", 3},    {"ne", 4},    {"ge", 5},  {"gt", 6},    {"jslt", 7},   {"jsgt", 8},
    {"jsle", 9},  {"jsge", 10}, {"in", 11},   {"jseq", 12}, {"jsne", 13}, {"seq", 14}, {"sne", 15},
};

const NamedValue kBreakOps[] = {{"breakpoint", 0}, {"chkindex", -1}};

// Returns an optional because 0 and negative numbers are real values in these tables ("breakpoint"
// is 0, "self" is -1), so no number could stand for "not found".
template <size_t N>
std::optional<int> Lookup(const NamedValue (&table)[N], const std::string& name) {
    for (const NamedValue& e : table)
        if (name == e.name) return e.value;
    return std::nullopt;
}

// The casts to uint8_t matter: the ctype functions are undefined for a negative char, which a byte
// above 127 can be. An empty string and a leading digit are refused, so an identifier cannot be
// mistaken for a number.
bool IsIdentifier(const std::string& s) {
    if (s.empty() || !(std::isalpha(uint8_t(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(uint8_t(c)) || c == '_')) return false;
    return true;
}

// --- Assembler state ---------------------------------------------------------------------------

struct BranchFix {
    size_t pos;  // byte offset of the word
    std::string label;
    // Kept for error messages: when Finish looks the label up, line_ already stands at the last
    // line of the text.
    int line;
};

// Helper built-ins of compiled script code are named "@@name@@"; the test harness's report is
// "$ERROR".
bool IsHelperName(const std::string& s) {
    // The part inside the marks must itself be an identifier: "$ERROR" is checked as "ERROR" and
    // "@@This@@" as "This". The length tests refuse a bare "$" and "@@@@", which have nothing
    // inside.
    if (s.size() > 1 && s[0] == '$') return IsIdentifier(s.substr(1));
    return s.size() > 4 && s.compare(0, 2, "@@") == 0 && s.compare(s.size() - 2, 2, "@@") == 0 &&
           IsIdentifier(s.substr(2, s.size() - 4));
}

// The state of one assembly. Line is called for each source line in order and Finish once after
// them; both append to or patch the same AssembledCode, and error holds a meaning only after one
// of them has returned false.
class Asm {
public:
    // Keeps a reference to the options and a pointer to the output, so both must outlive this
    // object.
    Asm(const AssembleOptions& options, AssembledCode* out) : opt_(options), out_(out) {}

    bool Line(const std::string& text, int line);
    bool Finish();
    AsmError error;

private:
    // Returns false so that a parser can report and leave in one statement. A later call replaces
    // the earlier message, which TargetValue relies on.
    bool Fail(const std::string& message) {
        error = {line_, message};
        return false;
    }
    bool Instruction(const std::vector<std::string>& tok, const std::vector<bool>& quoted);
    bool Directive(const std::vector<std::string>& tok);
    void NotePushEnvTarget(const std::vector<std::string>& tok, bool previousLeftVariable);

    // Emission
    void Emit32(uint32_t v) {
        // Low byte first whatever the host's byte order: 0x11223344 is written as 44 33 22 11.
        // Emit64 follows the same order by writing its low half first.
        for (int i = 0; i < 4; ++i) out_->bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void Emit64(uint64_t v) {
        Emit32(uint32_t(v));
        Emit32(uint32_t(v >> 32));
    }
    bool EmitWord(Op op, uint8_t t1, uint8_t t2, uint16_t field);
    // Fills an operand with zeros up to the size its type calls for. With 4 bytes written and a
    // type of 8, four zeros follow; a type of 4 or fewer adds nothing.
    void PadOperand(size_t written, uint8_t t1) {
        for (int i = int(written); i < OperandSize(t1); ++i) out_->bytes.push_back(0);
    }

    // Operand parsers
    bool Int(const std::string& tok, int64_t lo, int64_t hi, int64_t* out, const char* what);
    // Accepts both the signed and the unsigned spelling of a 16-bit value: -1 and 65535 give the
    // same field, 0xFFFF.
    bool Field(const std::string& tok, uint16_t* out) {
        int64_t v;
        if (!Int(tok, -32768, 65535, &v, "16-bit field")) return false;
        *out = uint16_t(v);
        return true;
    }
    // Numbers a push takes, which may also be written as a constant's name.
    bool Constant(const std::string& tok, const std::string& expected, double* value);
    bool IntOrConstant(const std::string& tok, int bits, int64_t lo, int64_t hi, int64_t* out, const char* what);
    // The 16-bit number of pushi.e and push.e, which the runner widens with its sign: a number
    // from 32768 to 65535 would fit the field but come out as another (40000 as -25536).
    bool ShortOperand(const std::string& tok, uint16_t* out) {
        // This test comes before the general range check so that the message can name the number
        // the runner would see. It covers hexadecimal too: 0xFFFF is refused, and -1 is the way to
        // write that pattern.
        int64_t v;
        if (ParseInteger(tok, &v) && v > 32767 && v <= 65535)
            return Fail(mnemonic_ + " cannot hold " + tok + " (-32768..32767): the runner would read it as " +
                        std::to_string(v - 65536) + "; push it with push.i");
        if (!IntOrConstant(tok, 16, -32768, 32767, &v, "16-bit field")) return false;
        *out = uint16_t(v);
        return true;
    }
    bool TargetValue(const std::string& tok, uint16_t* out);
    bool VarRef(const std::vector<std::string>& tok, size_t first, uint32_t* operand);
    bool BranchTarget(const std::string& tok, int32_t* distance);

    const AssembleOptions& opt_;
    AssembledCode* out_;
    int line_ = 0;
    // Set before the instruction's first byte is emitted. VarRef and the branch forms patch the
    // word at this offset, and the variable, function and branch records use it to find their
    // instruction.
    size_t instrPos_ = 0;  // byte offset of the instruction being assembled
    std::string mnemonic_;  // of the instruction being assembled, as written
    std::vector<BranchFix> branches_;
    std::vector<BranchFix> offsets_;  // push.i @LABEL operands: pos is the operand's byte offset
    // Used only when the options give no internString: each distinct text gets the next number
    // from 0 in order of first use, and a repeated text gets its earlier number.
    std::unordered_map<std::string, uint32_t> localStrings_;
    // Whether the instruction just assembled left a variable-typed entry on the stack (false
    // after a label: another path may arrive there).
    bool leftVariable_ = false;
};

// The output is written before the range is checked, so after a failure it may hold the number
// that was refused.
bool Asm::Int(const std::string& tok, int64_t lo, int64_t hi, int64_t* out, const char* what) {
    if (!ParseInteger(tok, out)) return Fail(std::string("expected a number for the ") + what + ", got '" + tok + "'");
    if (*out < lo || *out > hi)
        return Fail(std::string("the ") + what + " " + tok + " is out of range " + std::to_string(lo) + ".." +
                    std::to_string(hi));
    return true;
}

// A constant's name where a number was expected: its value, or the failure of the number (naming
// a constant near it, for a slip of the keyboard).
bool Asm::Constant(const std::string& tok, const std::string& expected, double* value) {
    std::string nearest;
    // The finder is asked only about identifiers, so a malformed number such as "12x" fails as a
    // number. If the finder is absent or suggests nothing, the message ends without the "did you
    // mean" part.
    if (opt_.findConstant && IsIdentifier(tok) && opt_.findConstant(tok, value, &nearest)) return true;
    return Fail(expected + (nearest.empty() ? std::string() : ": did you mean '" + nearest + "'?"));
}

// A number in lo..hi, or a constant whose value is a whole number that a signed field of that
// many bits holds as it is.
bool Asm::IntOrConstant(const std::string& tok, int bits, int64_t lo, int64_t hi, int64_t* out, const char* what) {
    // Plain numbers keep the caller's own range, which may be wider than the signed one: push.i
    // accepts 4294967295 and stores 0xFFFFFFFF. A named constant must instead fit the signed field
    // of that many bits.
    if (!opt_.findConstant || ParseInteger(tok, out)) return Int(tok, lo, hi, out, what);
    double value = 0;
    if (!Constant(tok, std::string("expected a number for the ") + what + ", got '" + tok + "'", &value)) return false;
    const std::string named = "the constant '" + tok + "' is " + ConstantText(value);
    // NaN differs from everything, its own floor included, so it stops here. An infinity equals
    // its floor and is stopped by the range test below.
    if (value != std::floor(value))
        return Fail(named + ", not a whole number, which " + mnemonic_ + " needs: push it with push.d");
    // For 16 bits this is -32768, and values below 32768 pass. The upper bound is tested as value
    // >= 2^(bits-1) because a double holds that power exactly even for 64 bits, where INT64_MAX
    // would be rounded; it also keeps the cast to int64_t within range.
    const double least = -std::ldexp(1.0, bits - 1);
    if (value < least || value >= -least)
        return Fail(named + ", which " + mnemonic_ + " cannot hold (" + ConstantText(least) + ".." +
                    ConstantText(-least - 1) + "): push it with " + (bits == 16 ? "push.i" : bits == 32 ? "push.l" : "push.d"));
    *out = int64_t(value);
    return true;
}

// Writes one instruction word, translated first when the old format is asked for. Callers that add
// an operand emit it straight after this, and those that patch the word must do so after this
// call, since the bytes do not exist before it.
bool Asm::EmitWord(Op op, uint8_t t1, uint8_t t2, uint16_t field) {
    uint8_t opcode = uint8_t(op);
    if (opt_.oldFormat) {
        // If the loader stepped over an operand of another size than the one written, it would
        // read everything after it from the wrong place, so such a type is refused.
        if (word::HasOperand(opcode) && OperandSize(t1) != LoaderOperandSize(t1))
            return Fail("type ." + std::to_string(t1) + " operands are stepped over differently by the old-format loader");
        if (op == Op::SET) {
            // The old format has no kind in the field: each comparison is an opcode of its own,
            // the base plus the kind, so "lt" (1) becomes kOldCompareBase + 1.
            const int kind = (field >> word::kCompareShift) & 0xFF;
            if (kind < 1 || kind > oldformat::kOldCompareKinds)
                return Fail("the old format has only the comparison kinds lt le eq ne ge gt");
            opcode = uint8_t(oldformat::kOldCompareBase + kind);
            field &= 0x00FF;  // the loader writes the kind into bits 8-15
        } else {
            const int old = oldformat::NewToOld(opcode);
            if (old < 0) return Fail("this instruction does not exist in the old bytecode format");
            opcode = uint8_t(old);
        }
    }
    Emit32(word::Make(opcode, t1, t2, field));
    return true;
}

bool Asm::TargetValue(const std::string& tok, uint16_t* out) {
    // Names are tried first, then numbers. When both fail, the second Fail replaces the message
    // Field left, so the user reads about a target and not about a 16-bit field.
    if (auto named = Lookup(kTargets, tok)) {
        *out = uint16_t(*named);
        return true;
    }
    return Field(tok, out) || Fail("unknown instance target '" + tok + "'");
}

// TARGET.NAME[[]] [noconfig]; returns the operand word (flags, or the literal index).
bool Asm::VarRef(const std::vector<std::string>& tok, size_t first, uint32_t* operand) {
    // The instruction word must already be emitted, because the target is patched into it below.
    // The caller emits the operand word this returns. A variable given by name leaves a record in
    // vars; one given by number does not.
    if (first >= tok.size()) return Fail("expected a variable reference TARGET.NAME");
    std::string ref = tok[first];
    uint32_t flags = varref::kNoArrayIndex;
    // "[]" at the end means that an array index is taken, so the flag that says there is none is
    // cleared: "self.x[]" goes on as "self.x" without kNoArrayIndex.
    if (ref.size() > 2 && ref.compare(ref.size() - 2, 2, "[]") == 0) {
        flags &= ~varref::kNoArrayIndex;
        ref.resize(ref.size() - 2);
    }
    for (size_t i = first + 1; i < tok.size(); ++i) {
        if (tok[i] != "noconfig") return Fail("unexpected '" + tok[i] + "' after the variable reference");
        flags |= varref::kNoConfigurable;
    }
    // The last dot splits target from name, and neither side may be empty. "+12.x" gives the
    // target "+12", an instance id offset of 12, and the name "x".
    const size_t dot = ref.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == ref.size())
        return Fail("expected a variable reference TARGET.NAME, got '" + tok[first] + "'");
    const std::string target = ref.substr(0, dot), name = ref.substr(dot + 1);

    uint16_t field = 0;
    VarSpace space = VarSpace::Instance;
    if (target == "stack") {
        // the target is popped from the stack: bit 29 clear, field unused
    } else if (target[0] == '+') {
        int64_t id;
        if (!Int(target.substr(1), 0, 65535, &id, "instance id offset")) return false;
        field = uint16_t(id);
        flags |= varref::kTargetInField | varref::kInstanceId;
    } else {
        if (!TargetValue(target, &field)) return false;
        flags |= varref::kTargetInField;
        // The comparison is on the 16-bit value, so a target written as a number, -5 or 65531,
        // selects the same variable space as the word "global".
        if (int16_t(field) == int16_t(Target::Global)) space = VarSpace::Global;
        if (int16_t(field) == int16_t(Target::Local)) space = VarSpace::Local;
    }
    // The instruction word's field carries the target; patch it in.
    const size_t fieldPos = instrPos_;
    // The field is the low half of the little-endian word, hence its first two bytes; the types
    // and the opcode above it stay as EmitWord wrote them.
    out_->bytes[fieldPos] = uint8_t(field);
    out_->bytes[fieldPos + 1] = uint8_t(field >> 8);

    int64_t literal;
    if (ParseInteger(name, &literal)) {
        // The index shares its word with the flags, so a number beyond the mask would change the
        // flags and is refused.
        if (literal < 0 || literal > varref::kIndexMask) return Fail("variable index " + name + " is out of range");
        *operand = flags | uint32_t(literal);
        return true;
    }
    if (!IsIdentifier(name)) return Fail("'" + name + "' is not a variable name");
    const bool builtinTarget = (flags & varref::kTargetInField) != 0 && !(flags & varref::kInstanceId) &&
                               int16_t(field) == int16_t(Target::Builtin);
    const bool byName = (flags & varref::kTargetInField) != 0 && !(flags & varref::kInstanceId) &&
                        (int16_t(field) == int16_t(Target::Member) || int16_t(field) == int16_t(Target::Keyed));
    // The offset recorded is that of the instruction word, not of the operand after it. The flags
    // alone go into the operand, with the index bits left at zero.
    out_->vars.push_back({uint32_t(instrPos_), name, space, builtinTarget, line_, byName});
    *operand = flags;
    return true;
}

// A number is taken as the distance itself, counted in 4-byte words like the distance Finish
// computes. A label gives 0 for now and a record in branches_, which Finish resolves once all
// labels are known.
bool Asm::BranchTarget(const std::string& tok, int32_t* distance) {
    int64_t v;
    if (ParseInteger(tok, &v)) {
        if (!word::BranchFits(v)) return Fail("branch distance " + tok + " does not fit in 23 bits");
        *distance = int32_t(v);
        return true;
    }
    if (!IsIdentifier(tok)) return Fail("'" + tok + "' is not a label");
    branches_.push_back({instrPos_, tok, line_});
    *distance = 0;
    return true;
}

bool Asm::Directive(const std::vector<std::string>& tok) {
    const std::string& d = tok[0];
    if (d == ".word") {
        if (tok.size() < 2) return Fail(".word needs at least one value");
        for (size_t i = 1; i < tok.size(); ++i) {
            int64_t v;
            // The range joins the signed and unsigned 32-bit ranges, so -1 and 0xFFFFFFFF both
            // write the same word.
            if (!Int(tok[i], INT32_MIN, UINT32_MAX, &v, "word")) return false;
            Emit32(uint32_t(v));
        }
        return true;
    }
    if (d == ".pos" || d == ".line") {
        int64_t v;
        if (tok.size() != 2) return Fail(d + " takes one number");
        if (!Int(tok[1], d == ".line" ? 1 : 0, INT32_MAX, &v, "source position")) return false;
        // A position emits no bytes: it is tied to the current offset, where the next instruction
        // will start.
        out_->positions.push_back({uint32_t(out_->bytes.size()), d == ".line", int32_t(v), line_});
        return true;
    }
    return Fail("unknown directive '" + d + "'");
}

// Handles one source line: any labels in front, then at most one directive or instruction. A line
// that is empty, or holds only labels or a comment, succeeds without emitting bytes.
bool Asm::Line(const std::string& text, int line) {
    line_ = line;
    std::vector<std::string> tok;
    std::vector<bool> quoted;
    std::string message;
    if (!Tokenize(text, &tok, &quoted, &message)) return Fail(message);
    // Leading labels.
    while (!tok.empty() && !quoted[0] && tok[0].size() > 1 && tok[0].back() == ':') {
        const std::string label = tok[0].substr(0, tok[0].size() - 1);
        if (!IsIdentifier(label)) return Fail("'" + label + "' is not a valid label name");
        // A label stands for the offset of whatever is emitted next, so several labels may share
        // one place. emplace does not overwrite, which is how a second definition is noticed.
        if (!out_->labels.emplace(label, uint32_t(out_->bytes.size())).second)
            return Fail("label '" + label + "' is defined twice");
        leftVariable_ = false;
        tok.erase(tok.begin());
        quoted.erase(quoted.begin());
    }
    if (tok.empty()) return true;
    if (tok[0] != ".pos" && tok[0] != ".line") {
        // The text is rebuilt with single spaces between tokens. IsPushEnv and IsLoopingPopEnv
        // compare against this form, so a change to the spacing here would break their tests in
        // Finish.
        std::string written = tok[0];
        for (size_t i = 1; i < tok.size(); ++i) written += " " + (quoted[i] ? "\"" + tok[i] + "\"" : tok[i]);
        out_->instructions.push_back({uint32_t(out_->bytes.size()), line, written});
    }
    if (tok[0][0] == '.') return Directive(tok);
    const bool leftVariable = leftVariable_;
    if (!Instruction(tok, quoted)) return false;
    NotePushEnvTarget(tok, leftVariable);
    return true;
}

// pushenv reads its target as a 4-byte number (pushi.e, or conv.v.i after a variable) unless it
// is written "pushenv object": the runner's check refuses a variable-typed entry there as
// damaged code, so the entry made just before it is noted. Only the instruction right before is
// known here; the runner's own check sees every path.
void Asm::NotePushEnvTarget(const std::vector<std::string>& tok, bool previousLeftVariable) {
    const std::string& mnemonic = tok[0];
    if (mnemonic == "pushenv" && tok[1] != "object" && previousLeftVariable) out_->pushEnvOfVariable.push_back(line_);
    // The types are read back from the emitted word rather than from the suffixes, so a type
    // written as a number counts the same as one written by name.
    const uint32_t w = uint32_t(out_->bytes[instrPos_]) | uint32_t(out_->bytes[instrPos_ + 1]) << 8 |
                       uint32_t(out_->bytes[instrPos_ + 2]) << 16 | uint32_t(out_->bytes[instrPos_ + 3]) << 24;
    const uint8_t variable = uint8_t(DataType::VARIABLE);
    auto is = [&](const char* prefix) { return mnemonic.rfind(prefix, 0) == 0; };
    const bool isPush = is("push.") || is("pushloc.") || is("pushglb.") || is("pushbltn.");
    // For a conversion the second type is the result, so conv.v.i clears the flag. The prefixes
    // include the dot, which keeps "push." from matching pushi.e; that too leaves the flag false.
    leftVariable_ = (isPush && word::Type1(w) == variable) || (is("conv.") && word::Type2(w) == variable) || is("call.");
}

// Splits the mnemonic at its dots, finds its table row, checks the suffixes, then lets the row's
// form parse the operands and emit. "conv.v.i" becomes the name "conv" and the types v and i.
bool Asm::Instruction(const std::vector<std::string>& tok, const std::vector<bool>& quoted) {
    // mnemonic.t1.t2
    std::vector<std::string> parts;
    {
        std::stringstream ss(tok[0]);
        std::string part;
        while (std::getline(ss, part, '.')) parts.push_back(part);
    }
    const Mnemonic* m = nullptr;
    // The first row with the name wins. "call" stands in two rows, and it does not matter which is
    // found, since Form::Call chooses the opcode from the type.
    for (const Mnemonic& candidate : kMnemonics)
        if (m == nullptr && parts[0] == candidate.name) m = &candidate;
    if (!m) return Fail("unknown instruction '" + tok[0] + "'");
    mnemonic_ = tok[0];
    const int typeCount = int(parts.size()) - 1;
    const TypeCount takes = TypesOf(m->form);
    if (typeCount < takes.min || typeCount > takes.max)
        return Fail("'" + parts[0] + "' takes " + std::to_string(takes.min) +
                    (takes.max != takes.min ? " or " + std::to_string(takes.max) : std::string()) +
                    " type suffix(es), got '" + tok[0] + "'");
    uint8_t types[2] = {0, 0};
    for (int i = 0; i < typeCount; ++i) {
        const std::string& s = parts[i + 1];
        int64_t raw;
        if (auto t = Lookup(kTypeSuffixes, s)) {
            types[i] = uint8_t(*t);
        } else if (ParseInteger(s, &raw) && raw >= 0 && raw <= 15) {
            types[i] = uint8_t(raw);
        } else {
            return Fail("unknown type suffix '." + s + "'");
        }
    }
    const uint8_t t1 = types[0], t2 = types[1];
    const size_t argc = tok.size() - 1;
    // Checks the operand count and reports a wrong one. It has to succeed before a form reads
    // tok[1] or beyond, because those entries may not exist.
    auto args = [&](size_t lo, size_t hi) {
        if (argc >= lo && argc <= hi) return true;
        return Fail("'" + tok[0] + "' takes " + std::to_string(lo) + (hi != lo ? " to " + std::to_string(hi) : std::string()) +
                    " operand(s), got " + std::to_string(argc));
    };
    instrPos_ = out_->bytes.size();
    uint16_t field = 0;

    switch (m->form) {
    case Form::Binary:
    case Form::Unary:
        if (!args(0, 1) || (argc == 1 && !Field(tok[1], &field))) return false;
        return EmitWord(m->op, t1, t2, field);

    case Form::Set: {
        if (!args(1, 1)) return false;
        int64_t kind;
        if (auto named = Lookup(kCompareKinds, tok[1])) kind = *named;
        else if (!Int(tok[1], 1, 15, &kind, "comparison kind")) return false;
        return EmitWord(m->op, t1, t2, uint16_t(kind << word::kCompareShift));
    }

    case Form::Dup: {
        // The field has three spellings. "deep 5" sets the top bit, giving 0x8005; "swap 2 3" puts
        // the upper count in bits 4-7 and the lower in bits 0-3, giving 0x123; a plain number is
        // taken as the whole field.
        int64_t a = 0, b = 0;
        if (argc >= 1 && tok[1] == "deep") {
            if (!args(2, 2) || !Int(tok[2], 0, 0x7FFF, &a, "depth")) return false;
            field = uint16_t(0x8000 | a);
        } else if (argc >= 1 && tok[1] == "swap") {
            if (!args(3, 3) || !Int(tok[2], 0, 15, &a, "upper count") || !Int(tok[3], 0, 15, &b, "lower count"))
                return false;
            field = uint16_t(0x100 | a << 4 | b);
        } else if (!args(0, 1) || (argc == 1 && !Field(tok[1], &field))) {
            return false;
        }
        return EmitWord(m->op, t1, t2, field);
    }

    case Form::Branch:
    case Form::PushEnv:
    case Form::PopEnv: {
        uint32_t extra = 0;
        size_t at = 1;
        // The word "object" moves the label one token along and sets a bit in the word. The
        // operand count is checked against that position, so nothing may follow the label.
        if (m->form == Form::PushEnv && argc >= 1 && tok[1] == "object") {
            extra = word::kPushEnvObjectBit;
            at = 2;
        }
        // This way out of the loop has no distance: a second type of SHORT marks it, and no branch
        // record is made, so Finish leaves the word alone.
        if (m->form == Form::PopEnv && argc == 1 && tok[1] == "leave")
            return EmitWord(m->op, 0, uint8_t(DataType::SHORT), 0);
        if (!args(at, at)) return false;
        int32_t distance = 0;
        if (!BranchTarget(tok[at], &distance)) return false;
        if (!EmitWord(m->op, 0, 0, 0)) return false;
        // The opcode is read back from the emitted word instead of taken from the table, because
        // EmitWord may have translated it to the old format.
        const uint32_t w = word::MakeBranch(out_->bytes[instrPos_ + 3], distance) | extra;
        for (int i = 0; i < 4; ++i) out_->bytes[instrPos_ + i] = uint8_t(w >> (8 * i));
        return true;
    }

    case Form::Call: {
        // The suffix alone decides the kind of call: .i names a function and carries an operand
        // word, while other types take the callee from the stack and have only an argument count.
        if (t1 != uint8_t(DataType::INT32)) {
            // A call through a value on the stack: no operand.
            int64_t n;
            if (!args(1, 1) || !Int(tok[1], 0, 65535, &n, "argument count")) return false;
            return EmitWord(Op::CALLV, t1, t2, uint16_t(n));
        }
        int64_t n, index = 0;
        if (!args(2, 2) || !Int(tok[2], 0, 65535, &n, "argument count")) return false;
        // When the token is not a number, ParseInteger leaves index at 0. A call by name therefore
        // writes 0 as its operand, and the record in funcs says which function belongs there.
        const bool literal = ParseInteger(tok[1], &index);
        if (literal && !Int(tok[1], INT32_MIN, INT32_MAX, &index, "function index")) return false;
        if (!literal && !IsIdentifier(tok[1]) && !IsHelperName(tok[1]))
            return Fail("'" + tok[1] + "' is not a function name");
        if (!EmitWord(Op::CALL, t1, t2, uint16_t(n))) return false;
        if (!literal) out_->funcs.push_back({uint32_t(instrPos_), tok[1], line_});
        Emit32(uint32_t(index));
        return true;
    }

    case Form::Push: {
        const DataType type = DataType(t1);
        if (type == DataType::VARIABLE) {
            // The word goes out first because VarRef patches the target into it; the operand must
            // follow at once.
            if (!EmitWord(m->op, t1, t2, 0)) return false;
            uint32_t operand;
            if (!VarRef(tok, 1, &operand)) return false;
            Emit32(operand);
            return true;
        }
        // Types without an operand keep their number in the instruction's own 16-bit field; with
        // no number given, the field is 0.
        if (type == DataType::SHORT || OperandSize(t1) == 0) {
            if (!args(0, 1) || (argc == 1 && !ShortOperand(tok[1], &field))) return false;
            return EmitWord(m->op, t1, t2, field);
        }
        if (!args(1, 1)) return false;
        const std::string& v = tok[1];
        if (!EmitWord(m->op, t1, t2, 0)) return false;
        switch (type) {
        case DataType::DOUBLE:
        case DataType::FLOAT: {
            double d = 0;
            const auto r = std::from_chars(v.data(), v.data() + v.size(), d);
            // The number must use up the whole token. "1.5x" stops early and is tried as a
            // constant's name, where it fails with the message given here.
            if ((r.ec != std::errc() || r.ptr != v.data() + v.size()) && !Constant(v, "expected a number, got '" + v + "'", &d))
                return false;
            if (type == DataType::DOUBLE) {
                uint64_t bits;
                std::memcpy(&bits, &d, 8);
                Emit64(bits);
            } else {
                const float f = float(d);
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                Emit32(bits);
            }
            return true;
        }
        case DataType::INT64: {
            int64_t x;
            if (!IntOrConstant(v, 64, INT64_MIN, INT64_MAX, &x, "int64 constant")) return false;
            Emit64(uint64_t(x));
            return true;
        }
        case DataType::BOOL: {
            int64_t x = 0;
            if (v == "true") x = 1;
            else if (v != "false" && !Int(v, INT32_MIN, UINT32_MAX, &x, "bool constant")) return false;
            Emit32(uint32_t(x));
            return true;
        }
        case DataType::STRING: {
            int64_t index;
            if (quoted[1]) {
                if (opt_.internString) {
                    index = opt_.internString(v);
                } else {
                    // emplace leaves an existing entry as it is and returns it, so equal texts
                    // share one index: "a", "b", "a" give 0, 1, 0.
                    index = localStrings_.emplace(v, uint32_t(localStrings_.size())).first->second;
                }
            } else if (!Int(v, 0, UINT32_MAX, &index, "string index")) {
                return false;
            }
            Emit32(uint32_t(index));
            return true;
        }
        default: {  // int32, debugger string
            int64_t x;
            if (type == DataType::INT32 && v.size() > 1 && v[0] == '@') {
                // A label's byte offset (a handler offset for the try helpers), filled in at the end.
                if (!IsIdentifier(v.substr(1))) return Fail("'" + v.substr(1) + "' is not a label");
                // Unlike a branch record, this holds the offset of the operand, which is where the
                // stream stands now that the instruction word is out.
                offsets_.push_back({out_->bytes.size(), v.substr(1), line_});
                Emit32(0);
                return true;
            }
            if (type == DataType::INT32 ? !IntOrConstant(v, 32, INT32_MIN, UINT32_MAX, &x, "constant")
                                        : !Int(v, INT32_MIN, UINT32_MAX, &x, "constant"))
                return false;
            Emit32(uint32_t(x));
            PadOperand(4, t1);
            return true;
        }
        }
    }

    case Form::PushShort: {
        static const std::pair<Op, std::pair<Target, VarSpace>> kShort[] = {
            {Op::PUSHLOC, {Target::Local, VarSpace::Local}},
            {Op::PUSHGLB, {Target::Global, VarSpace::Global}},
            {Op::PUSHBLTN, {Target::Builtin, VarSpace::Builtin}},
        };
        if (!args(1, 1)) return false;
        // The target and space come from the opcode and not from the text, so the operand is a
        // bare name. For pushloc the field is -7, stored as 0xFFF9.
        Target target = Target::Self;
        VarSpace space = VarSpace::Instance;
        for (const auto& [op, ts] : kShort)
            if (op == m->op) std::tie(target, space) = ts;
        if (!EmitWord(m->op, t1, t2, uint16_t(target))) return false;
        const uint32_t flags = varref::kNoArrayIndex | varref::kTargetInField;
        int64_t literal;
        if (ParseInteger(tok[1], &literal)) {
            if (literal < 0 || literal > varref::kIndexMask) return Fail("variable index " + tok[1] + " is out of range");
            Emit32(flags | uint32_t(literal));
            return true;
        }
        if (!IsIdentifier(tok[1])) return Fail("'" + tok[1] + "' is not a variable name");
        out_->vars.push_back({uint32_t(instrPos_), tok[1], space, false, line_});
        Emit32(flags);
        return true;
    }

    case Form::PushImm:
        if (!args(1, 1) || !ShortOperand(tok[1], &field)) return false;
        // The suffix may be left out, in which case the type is SHORT.
        return EmitWord(m->op, typeCount ? t1 : uint8_t(DataType::SHORT), t2, field);

    case Form::PushV:
    case Form::PopV:
        if (!args(1, 1) || !TargetValue(tok[1], &field)) return false;
        return EmitWord(m->op, t1, t2, field);

    case Form::Pop: {
        // With a first type of .e, pop carries a plain number in its field and has no variable or
        // operand word.
        if (t1 == uint8_t(DataType::SHORT)) {
            if (!args(0, 1) || (argc == 1 && !Field(tok[1], &field))) return false;
            return EmitWord(m->op, t1, t2, field);
        }
        if (t1 != uint8_t(DataType::INT32) && t1 != uint8_t(DataType::VARIABLE))
            return Fail("pop takes .i, .v or .e as its first type");
        if (!EmitWord(m->op, t1, t2, 0)) return false;
        uint32_t operand;
        if (!VarRef(tok, 1, &operand)) return false;
        Emit32(operand);
        return true;
    }

    case Form::Break: {
        if (!args(1, 2)) return false;
        int64_t sub, operand = 0;
        if (auto named = Lookup(kBreakOps, tok[1])) sub = *named;
        else if (!Int(tok[1], -32768, 65535, &sub, "break operation")) return false;
        if (argc == 2) {
            // An operand is refused where the type has no room for one. Where there is room and
            // none was given, zero is written below, so that the instruction still has its full
            // length.
            if (OperandSize(t1) == 0) return Fail("break of type ." + parts[1] + " has no operand");
            if (!Int(tok[2], INT32_MIN, UINT32_MAX, &operand, "operand")) return false;
        }
        if (!EmitWord(m->op, t1, t2, uint16_t(sub))) return false;
        if (OperandSize(t1) >= 4) Emit32(uint32_t(operand));
        PadOperand(4, t1);
        return true;
    }
    }
    return Fail("internal: unhandled instruction form");
}

// Both tests work on text as Line stores it, with one space after the mnemonic. "popenv leave" is
// excluded because it has no distance to loop back with.
bool IsPushEnv(const std::string& text) { return text.rfind("pushenv ", 0) == 0; }
bool IsLoopingPopEnv(const std::string& text) { return text.rfind("popenv ", 0) == 0 && text != "popenv leave"; }

bool Asm::Finish() {
    // These operands take the label's absolute byte offset. The branches below take a distance
    // relative to their own instruction instead.
    for (const BranchFix& f : offsets_) {
        auto it = out_->labels.find(f.label);
        if (it == out_->labels.end()) {
            error = {f.line, "undefined label '" + f.label + "'"};
            return false;
        }
        for (int i = 0; i < 4; ++i) out_->bytes[f.pos + i] = uint8_t(it->second >> (8 * i));
    }
    for (const BranchFix& f : branches_) {
        auto it = out_->labels.find(f.label);
        if (it == out_->labels.end()) {
            error = {f.line, "undefined label '" + f.label + "'"};
            return false;
        }
        if (const AsmInstruction* from = out_->InstructionAt(uint32_t(f.pos)); from && IsPushEnv(from->text)) {
            // InstructionAt gives the nearest instruction at or before the offset, so the equality
            // test is needed to tell whether the label stands exactly at its start. A mismatch is
            // only noted for the caller; the assembly goes on.
            const AsmInstruction* to = out_->InstructionAt(it->second);
            if (to == nullptr || to->offset != it->second || !IsLoopingPopEnv(to->text))
                out_->pushEnvOffPopEnv.push_back({f.line, f.label});
        }
        // Distances count 4-byte words from the branch itself: from byte 8 to a label at 20 is 3,
        // and back to a label at 0 is -2.
        const int64_t distance = (int64_t(it->second) - int64_t(f.pos)) / 4;
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w |= uint32_t(out_->bytes[f.pos + i]) << (8 * i);
        // Only the bits under the mask are replaced, so the opcode in the top byte is kept and a
        // negative distance cannot spill into it.
        w = (w & ~word::kBranchMask) | (uint32_t(distance) & word::kBranchMask);
        for (int i = 0; i < 4; ++i) out_->bytes[f.pos + i] = uint8_t(w >> (8 * i));
    }
    return true;
}

}  // namespace

// Joins the bytes into words, low byte first, the reverse of Emit32. The words start at zero,
// which the |= below needs, and up to three bytes left over at the end would be dropped.
std::vector<uint32_t> AssembledCode::Words() const {
    std::vector<uint32_t> words(bytes.size() / 4);
    for (size_t i = 0; i < words.size(); ++i)
        for (int b = 0; b < 4; ++b) words[i] |= uint32_t(bytes[4 * i + b]) << (8 * b);
    return words;
}

// Finds the last instruction that starts at or before the offset: with starts at 0, 4 and 12,
// offset 8 gives the one at 4. The binary search needs the list in order of offset, which holds
// because Line appends as the bytes grow. The pointer is into the vector, so it is lost when the
// list grows.
const AsmInstruction* AssembledCode::InstructionAt(uint32_t offset) const {
    const auto after = std::upper_bound(instructions.begin(), instructions.end(), offset,
                                        [](uint32_t at, const AsmInstruction& i) { return at < i.offset; });
    return after == instructions.begin() ? nullptr : &*(after - 1);
}

std::string ConstantText(double value) {
    char text[32];
    // Whole numbers below 2^53 print without a fraction or exponent, so 5.0 reads "5". Others get
    // 17 significant digits, enough to read back as the same double: 0.1 gives
    // 0.10000000000000001.
    if (value == std::floor(value) && std::fabs(value) < 9007199254740992.0)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Reads an optional sign, then decimal or 0x digits that must use up the token: "-0x10" is -16. On
// failure the output is left untouched, which Form::Call depends on.
bool ParseInteger(const std::string& token, int64_t* out) {
    std::string s = token;
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.erase(0, 1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.erase(0, 2);
    }
    if (s.empty()) return false;
    uint64_t v = 0;
    // Parsing into an unsigned type makes from_chars refuse a second minus sign, so "--5" fails; a
    // value beyond 64 bits fails as well.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    if (negative) {
        // The magnitude may be one more than INT64_MAX, so that the lowest int64,
        // -9223372036854775808, can be written.
        if (v > uint64_t(INT64_MAX) + 1) return false;
        *out = int64_t(0 - v);
    } else {
        // Only decimal is held to the signed range: 0xFFFFFFFFFFFFFFFF passes and becomes -1,
        // while 18446744073709551615 is refused.
        if (v > uint64_t(INT64_MAX) && base == 10) return false;
        *out = int64_t(v);  // hexadecimal may spell a full 64-bit pattern
    }
    return true;
}

// Splits a line into tokens, with a parallel list that tells which were in quotes. Callers need
// that list: the text "5" in quotes is a string to push.s, while a bare 5 is a string index. The
// quotes are removed and the escapes already resolved.
bool Tokenize(const std::string& line, std::vector<std::string>* tokens, std::vector<bool>* quoted, std::string* error) {
    tokens->clear();
    quoted->clear();
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == ';' || c == '#') break;
        if (c == '"') {
            std::string text;
            ++i;
            bool closed = false;
            while (i < n) {
                char ch = line[i++];
                if (ch == '"') {
                    closed = true;
                    break;
                }
                if (ch != '\\') {
                    text += ch;
                    continue;
                }
                // A backslash as the last character leaves the string open, so it is reported as
                // unterminated.
                if (i >= n) break;
                ch = line[i++];
                switch (ch) {
                case 'n': text += '\n'; break;
                case 't': text += '\t'; break;
                case 'r': text += '\r'; break;
                case '0': text += '\0'; break;
                case '\\': text += '\\'; break;
                case '"': text += '"'; break;
                case 'x': {
                    // Both digits must be on the line before they are read; \x41 then gives the
                    // letter A.
                    if (i + 2 > n || !std::isxdigit(uint8_t(line[i])) || !std::isxdigit(uint8_t(line[i + 1]))) {
                        *error = "\\x needs two hexadecimal digits";
                        return false;
                    }
                    text += char(std::stoi(line.substr(i, 2), nullptr, 16));
                    i += 2;
                    break;
                }
                default: *error = std::string("unknown escape \\") + ch; return false;
                }
            }
            if (!closed) {
                *error = "unterminated string";
                return false;
            }
            tokens->push_back(text);
            quoted->push_back(true);
            continue;
        }
        // The first character is known not to be a blank, a quote or a semicolon, so the token has
        // at least one character and the outer loop moves on. A quote ends it, so a string may
        // follow a mnemonic without a space.
        size_t start = i;
        while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != ';' && line[i] != '"') ++i;
        tokens->push_back(line.substr(start, i - start));
        quoted->push_back(false);
    }
    return true;
}

// The output is cleared first, so nothing from an earlier use remains. After a failure it holds
// whatever was assembled up to then and should not be used. The error pointer may be null.
bool Assemble(const std::string& text, const AssembleOptions& options, AssembledCode* out, AsmError* error) {
    *out = AssembledCode{};
    Asm a(options, out);
    std::stringstream ss(text);
    std::string line;
    // Blank and comment lines count too, so the numbers in messages match the source when the text
    // is part of a larger one starting at firstLine.
    int number = options.firstLine;
    bool ok = true;
    while (ok && std::getline(ss, line)) ok = a.Line(line, number++);
    ok = ok && a.Finish();
    if (!ok && error) *error = a.error;
    return ok;
}

}  // namespace packwriter
