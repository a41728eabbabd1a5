/*
 * Turns shader assembly, already split into tokens per line, into a DXBC container with an input
 * signature, an output signature and a code chunk. Dxbc_Assemble walks the lines: it keeps
 * version, signature and checksum lines itself and passes the others to Instruction, which encodes
 * operands through Operand and appends words to one program list. The container is laid out after
 * the last line has been read, because its header holds sizes and offsets. Helpers report bad text
 * by throwing Fail, which Dxbc_Assemble catches and turns into an error text, a line index and an
 * empty result.
 */
#include "packwriter/Dxbc.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "ShaderTranslate/Dxbc.h"

namespace packwriter {
namespace {

struct OpcodeRow {
    const char* name;
    uint32_t opcode;
};
// Instructions whose operands are plain registers and immediates.
constexpr OpcodeRow kInstructions[] = {
    {"add", 0},       {"dp4", 17}, {"itof", 43},       {"mad", 50},      {"mov", 54},       {"mul", 56},
    {"ret", 62},      {"sample", 69}, {"utof", 86},    {"f16tof32", 131}, {"countbits", 134}, {"ubfe", 138},
};
// Interpolation modes; Instruction shifts the number to bit 11 of the declaration's opcode word.
constexpr OpcodeRow kInterpolation[] = {
    {"constant", 1}, {"linear", 2}, {"linear_centroid", 3}, {"linear_noperspective", 4}};
// Declarations stay out of kInstructions because each has its own operand layout, which
// Instruction spells out.
enum : uint32_t {
    kDclResource = 88, kDclConstantBuffer = 89, kDclSampler = 90, kDclInput = 95, kDclInputPs = 98,
    kDclInputPsSiv = 100, kDclOutput = 101, kDclOutputSiv = 103, kDclTemps = 104,
};
// Operand types, placed from bit 12 of an operand token: a constant buffer gives 8 << 12 = 0x8000.
enum : uint32_t { kTemp = 0, kInput = 1, kOutput = 2, kImmediate = 4, kSampler = 6, kResource = 7, kConstantBuffer = 8 };

// Carries the message without a line number; Dxbc_Assemble knows which line it was reading.
struct Fail {
    std::string text;
};

// Returns 0 to 3, which Operand uses either as a bit position in a write mask or as a two-bit
// swizzle entry.
uint32_t Component(char c, const std::string& operand) {
    switch (c) {
        case 'x': case 'r': return 0;
        case 'y': case 'g': return 1;
        case 'z': case 'b': return 2;
        case 'w': case 'a': return 3;
        default:
            throw Fail{std::string("unknown component '") + c + "' in '" + operand +
                       "': components are the letters x y z w (or r g b a)"};
    }
}

// A whole number (decimal or 0x hex) or, with a point, a float's bits; what is not one all through
// is refused (a mask written "xyzw" where a number of component bits belongs, say).
uint32_t Number(const std::string& text, const char* what = "a number") {
    const char* start = text.c_str();
    char* end = nullptr;
    uint32_t bits = 0;
    // The point decides the encoding: "1" becomes the integer 1, "1.0" the float bits 0x3F800000.
    // Without a point, base 0 also accepts 0x hex and reads a leading 0 as octal, and -1 wraps to
    // 0xFFFFFFFF.
    if (text.find('.') != std::string::npos) {
        const float f = std::strtof(start, &end);
        std::memcpy(&bits, &f, 4);
    } else {
        bits = static_cast<uint32_t>(std::strtoll(start, &end, 0));
    }
    // Empty text needs its own test: the parser stops at the start, which is also the end, so the
    // second condition alone would accept it.
    if (text.empty() || end != start + text.size()) throw Fail{"'" + text + "' is not " + what};
    return bits;
}

// One operand's tokens; dst gives a write mask, otherwise a swizzle.
void Operand(const std::string& text, bool dst, std::vector<uint32_t>& out) {
    if (text.rfind("l(", 0) == 0) {
        std::vector<uint32_t> values;
        if (text.back() != ')') throw Fail{"unclosed immediate '" + text + "'"};
        // Drops "l(" and ")", three characters in all.
        std::string inner = text.substr(2, text.size() - 3);
        size_t at = 0;
        // The <= lets an empty last value through to Number, so "l()" and a trailing comma are
        // refused instead of being silently dropped.
        while (at <= inner.size()) {
            const size_t comma = inner.find(',', at);
            std::string value = inner.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            value.erase(0, value.find_first_not_of(' '));
            value.erase(value.find_last_not_of(' ') + 1);
            values.push_back(Number(value, "a number of an immediate"));
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
        if (values.size() != 1 && values.size() != 4) throw Fail{"an immediate takes 1 or 4 values"};
        // The low bits are a code for the component count, 1 for one value and 2 for four, so the
        // token is 0x4001 or 0x4002. The values follow it directly.
        out.push_back((values.size() == 1 ? 1u : 2u) | kImmediate << 12);
        out.insert(out.end(), values.begin(), values.end());
        return;
    }
    size_t at = 0;
    uint32_t type;
    if (text.rfind("cb", 0) == 0) type = kConstantBuffer, at = 2;
    else if (text[0] == 'r') type = kTemp, at = 1;
    else if (text[0] == 'v') type = kInput, at = 1;
    else if (text[0] == 'o') type = kOutput, at = 1;
    else if (text[0] == 's') type = kSampler, at = 1;
    else if (text[0] == 't') type = kResource, at = 1;
    else throw Fail{"unknown operand '" + text + "'"};
    // strtoul leaves end on the first character after the digits, which tells whether a "[" index
    // or a "." selection comes next.
    char* end = nullptr;
    const uint32_t index0 = static_cast<uint32_t>(std::strtoul(text.c_str() + at, &end, 10));
    std::vector<uint32_t> indices{index0};
    if (*end == '[') {
        indices.push_back(static_cast<uint32_t>(std::strtoul(end + 1, &end, 10)));
        if (*end++ != ']') throw Fail{"unclosed index in '" + text + "'"};
    }
    std::string select = *end == '.' ? std::string(end + 1) : std::string();
    // Bits 20 and up hold the number of indices: cb0[3] has two, 0 and 3, while r0 has one.
    uint32_t token = type << 12 | static_cast<uint32_t>(indices.size()) << 20;
    if (type == kSampler) {
        // no components
    } else if (dst) {
        // A destination without letters writes all four components. With letters, each sets its
        // bit: ".xz" gives 1 | 4 = 5.
        uint32_t mask = select.empty() ? 0xF : 0;
        for (char c : select) mask |= 1u << Component(c, text);
        token |= 2u | mask << 4;
    } else {
        // A short swizzle repeats its last letter, so ".x" reads as "xxxx" and ".xy" as "xyyy".
        if (select.empty()) select = "xyzw";
        while (select.size() < 4) select += select.back();
        // Two bits per component, the first in the lowest: "xyzw" gives 0xE4. Bit 2 of the token
        // marks the swizzle form, as opposed to the mask form above.
        uint32_t swizzle = 0;
        for (int i = 0; i < 4; ++i) swizzle |= Component(select[size_t(i)], text) << (2 * i);
        token |= 2u | 1u << 2 | swizzle << 4;
    }
    out.push_back(token);
    out.insert(out.end(), indices.begin(), indices.end());
}

// Exact, case-sensitive search; what names the kind of word in the message when nothing matches.
uint32_t Lookup(const OpcodeRow* rows, size_t count, const std::string& name, const char* what) {
    for (size_t i = 0; i < count; ++i)
        if (name == rows[i].name) return rows[i].opcode;
    throw Fail{std::string("unknown ") + what + " '" + name + "'"};
}

// Writes the low byte first whatever the host's byte order, as the container needs.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

struct Element {
    std::string name;
    uint32_t index, reg, mask, systemValue;
};

// Builds a signature chunk's body: an 8-byte header, 24 bytes per element, then the
// zero-terminated names. Without elements the header alone remains.
std::vector<uint8_t> Signature(const std::vector<Element>& elements) {
    std::vector<uint8_t> out;
    Put32(out, static_cast<uint32_t>(elements.size()));
    Put32(out, 8);
    // Name offsets count from the start of the body. With two elements the names begin at 8 + 48 =
    // 56; if the first is "POSITION", nine bytes with its zero, the second lies at 65.
    size_t names = 8 + 24 * elements.size();
    std::vector<uint8_t> text;
    for (const Element& e : elements) {
        Put32(out, static_cast<uint32_t>(names + text.size()));
        Put32(out, e.index);
        Put32(out, e.systemValue);
        Put32(out, 3);  // float
        Put32(out, e.reg);
        // The two mask bytes and two zero bytes fill one word, completing the 24 bytes that the
        // name offsets rely on.
        out.push_back(uint8_t(e.mask));
        out.push_back(uint8_t(e.mask));
        out.push_back(0);
        out.push_back(0);
        text.insert(text.end(), e.name.begin(), e.name.end());
        text.push_back(0);
    }
    while (text.size() % 4 != 0) text.push_back(0xAB);
    // The padded names keep the body a multiple of four bytes long, so the next chunk starts
    // aligned.
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// The operands of an instruction line: an immediate written with blanks after its commas,
// l(1, 0, 0, 1.5), arrives as several tokens and is one operand.
std::vector<std::string> JoinImmediates(const std::vector<std::string>& t) {
    std::vector<std::string> operands;
    for (size_t i = 1; i < t.size(); ++i) {
        std::string operand = t[i];
        // Tokens "l(1," "0," "0," "1.5)" become "l(1, 0, 0, 1.5)"; Operand trims the blanks. If no
        // ")" turns up, the rest of the line is swallowed and Operand reports the immediate as
        // unclosed.
        if (operand.rfind("l(", 0) == 0)
            while (operand.find(')') == std::string::npos && i + 1 < t.size()) operand += " " + t[++i];
        operands.push_back(operand);
    }
    return operands;
}

// Encodes one line as an opcode word followed by its body. The line must have at least one token.
// Missing operands make t.at throw out_of_range, which Dxbc_Assemble reports.
void Instruction(const std::vector<std::string>& t, std::vector<uint32_t>& program) {
    const std::string& op = t[0];
    std::vector<uint32_t> body;
    uint32_t opcode;
    if (op == "dcl_temps") {
        opcode = kDclTemps;
        body.push_back(Number(t.at(1)));
    } else if (op == "dcl_input" || op == "dcl_output") {
        opcode = op == "dcl_input" ? kDclInput : kDclOutput;
        Operand(t.at(1), true, body);
    } else if (op == "dcl_input_ps") {
        // For "linear" this gives 98 | 2 << 11 = 0x1062, before the length is added.
        opcode = kDclInputPs | Lookup(kInterpolation, std::size(kInterpolation), t.at(1), "interpolation") << 11;
        Operand(t.at(2), true, body);
    } else if (op == "dcl_input_ps_siv") {
        opcode = kDclInputPsSiv | Lookup(kInterpolation, std::size(kInterpolation), t.at(1), "interpolation") << 11;
        Operand(t.at(2), true, body);
        body.push_back(Number(t.at(3)));
    } else if (op == "dcl_output_siv") {
        opcode = kDclOutputSiv;
        Operand(t.at(1), true, body);
        body.push_back(Number(t.at(2)));
    } else if (op == "dcl_constantbuffer") {
        opcode = kDclConstantBuffer;
        Operand(t.at(1), false, body);
    } else if (op == "dcl_sampler") {
        opcode = kDclSampler;
        Operand(t.at(1), false, body);
    } else if (op == "dcl_resource_texture2d") {
        opcode = kDclResource | 3u << 11;
        Operand(t.at(1), false, body);
        body.push_back(0x5555);  // float return type in each component
    } else {
        opcode = Lookup(kInstructions, std::size(kInstructions), op, "instruction");
        const std::vector<std::string> operands = JoinImmediates(t);
        // The first operand is the destination and takes a write mask; the others are sources and
        // take swizzles. "ret" has none, so its body stays empty.
        for (size_t i = 0; i < operands.size(); ++i) Operand(operands[i], i == 0, body);
    }
    // The length in bits 24 and up counts the opcode word too: "mov o0 r1" has two operands of two
    // words each, so its length is 5 and the word is 0x05000036.
    program.push_back(opcode | static_cast<uint32_t>(body.size() + 1) << 24);
    program.insert(program.end(), body.begin(), body.end());
}

}  // namespace

// On failure the result is empty, and error and errorLine are filled where they are not null; on
// success both are left untouched. errorLine is a zero-based index into lines.
std::vector<uint8_t> Dxbc_Assemble(const std::vector<std::vector<std::string>>& lines, std::string* error,
                                   size_t* errorLine) {
    // Declared outside the try block so that it still holds the failing line after a catch.
    size_t at = 0;  // the line being read
    try {
        std::vector<Element> inputs, outputs;
        std::vector<uint32_t> program;
        bool badChecksum = false;
        uint32_t version = 0;
        bool model5 = false;
        for (at = 0; at < lines.size(); ++at) {
            const std::vector<std::string>& t = lines[at];
            if (t.empty()) continue;
            const std::string& head = t[0];
            if (head.size() == 6 && (head.rfind("vs_", 0) == 0 || head.rfind("ps_", 0) == 0)) {
                const uint32_t major = uint32_t(head[3] - '0'), minor = uint32_t(head[5] - '0');
                // "vs_5_0" gives 0x10050 and "ps_4_0" gives 0x40. The line may stand anywhere,
                // since the version is written after the loop; a later one replaces an earlier
                // one.
                version = (head[0] == 'v' ? 1u : 0u) << 16 | major << 4 | minor;
                model5 = major >= 5;
            } else if (head == "isgn" || head == "osgn") {
                if (t.size() < 5) throw Fail{head + " takes NAME INDEX REG MASK [SV]"};
                Element e{t[1], Number(t[2], "an index number"), Number(t[3], "a register number"),
                          Number(t[4], "a mask number: the component bits, 1 x, 2 y, 4 z, 8 w (15 for xyzw)"),
                          t.size() > 5 ? Number(t[5], "a system value number") : 0};
                (head == "isgn" ? inputs : outputs).push_back(e);
            } else if (head == "checksum-bad") {
                badChecksum = true;
            } else {
                Instruction(t, program);
            }
        }
        std::vector<uint8_t> code;
        Put32(code, version);
        // The length counts the version word and itself, hence the 2.
        Put32(code, static_cast<uint32_t>(program.size() + 2));
        for (uint32_t token : program) Put32(code, token);
        const std::pair<const char*, std::vector<uint8_t>> chunks[] = {
            {"ISGN", Signature(inputs)}, {"OSGN", Signature(outputs)}, {model5 ? "SHEX" : "SHDR", code}};
        // The tag, then the checksum Dxbc_Seal fills. Made at its size at once: grown from the four
        // tag bytes, GCC 12 takes the copy of those bytes for a read past them (-Warray-bounds).
        std::vector<uint8_t> out(20, 0);
        std::memcpy(out.data(), "DXBC", 4);
        Put32(out, 1);
        // The total size is not known yet, so a zero holds its place until the chunks are in.
        const size_t sizeAt = out.size();
        Put32(out, 0);
        Put32(out, static_cast<uint32_t>(std::size(chunks)));
        // The first chunk follows the offset table: 32 bytes of header plus three offsets puts it
        // at 44.
        size_t offset = out.size() + 4 * std::size(chunks);
        for (const auto& chunk : chunks) {
            Put32(out, static_cast<uint32_t>(offset));
            // Each chunk has 8 bytes of tag and size before its body.
            offset += 8 + chunk.second.size();
        }
        for (const auto& chunk : chunks) {
            out.insert(out.end(), chunk.first, chunk.first + 4);
            Put32(out, static_cast<uint32_t>(chunk.second.size()));
            out.insert(out.end(), chunk.second.begin(), chunk.second.end());
        }
        for (int i = 0; i < 4; ++i) out[sizeAt + size_t(i)] = uint8_t(out.size() >> (8 * i));
        // Sealing comes after the size is patched in, because the checksum covers it.
        Dxbc_Seal(out);
        // Flips a bit of the finished checksum; done before sealing, the change would be
        // overwritten.
        if (badChecksum) out[4] ^= 1;
        return out;
    } catch (const Fail& f) {
        if (error != nullptr) *error = f.text;
    } catch (const std::out_of_range&) {
        if (error != nullptr) *error = "an instruction lacks an operand";
    }
    if (errorLine != nullptr) *errorLine = at;
    return {};
}

}  // namespace packwriter
