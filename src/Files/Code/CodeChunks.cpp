#include "Files/Code/CodeChunks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_Engine.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Support/Common.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Package.h"

CodeVariableCounts g_VariableCounts;

namespace {

// --- The package as the linkers see it -------------------------------------------------------

// The loaded package, when base is its first byte; an empty view otherwise, so that nothing is
// read through a base the offsets do not belong to.
struct PackageView {
    uint8_t* data = nullptr;
    uint32_t size = 0;

    explicit PackageView(const uint8_t* base) {
        if (base != nullptr && base == g_Package.data) {
            data = g_Package.data;
            size = g_Package.size;
        }
    }
    bool Contains(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }
    uint32_t U32(uint64_t offset) const {
        uint32_t v;
        std::memcpy(&v, data + offset, 4);
        return v;
    }
    void PutU32(uint64_t offset, uint32_t v) const { std::memcpy(data + offset, &v, 4); }
};

// What the package's code names, noted while the code chunk is linked.
CodeNamedKinds s_namedKinds;

// Notes what one entry's bytecode names (after the old layout's renumbering).
void NoteNamesIn(const uint8_t* code, uint32_t length) {
    for (uint64_t at = 0; at + 4 <= length;) {
        uint32_t word;
        std::memcpy(&word, code + at, 4);
        if (VM_HasOperand(word)) {
            s_namedKinds.functions |= VM_CallsByIndex(word);
            s_namedKinds.variables |= VM_NamesVariable(word);
        }
        at += 4 + (VM_HasOperand(word) ? VM_TypeSize(VM_Type1(word)) : 0);
    }
}

constexpr uint32_t kFormHeaderBytes = 8;
constexpr uint32_t kChunkHeaderBytes = 8;

// The body of the package's code chunk as [begin, end) absolute offsets; empty without one.
struct CodeRegion {
    uint64_t begin = 0;
    uint64_t end = 0;
    bool Holds(uint64_t offset, uint64_t length) const { return offset >= begin && offset + length <= end; }
};

CodeRegion FindCodeRegion(const PackageView& package) {
    ChunkReader reader(package.data, package.size);
    uint64_t offset = kFormHeaderBytes;
    while (reader.Has(offset, kChunkHeaderBytes)) {
        const uint32_t tag = reader.U32(offset);
        const uint32_t length = reader.U32(offset + 4);
        const uint64_t body = offset + kChunkHeaderBytes;
        if (!reader.Has(body, length)) break;
        if (tag == Chunk_Tag("CODE")) return {body, body + length};
        offset = body + length;
    }
    return {};
}

// --- Reference chains ------------------------------------------------------------------------

// A reference is an instruction word and its operand, the reference word; the reference word
// holds the distance to the next reference of the chain until it is linked.
constexpr uint32_t kReferenceWordAt = 4;
constexpr uint32_t kReferenceBytes = 8;

// How a chain's reference words are read and rewritten: the low distanceBits hold the distance
// (sign-extended); keptBits survive linking and the index fills the rest.
struct ChainFormat {
    int distanceBits;
    uint32_t keptBits;
};
constexpr ChainFormat kFunctionChain{32, 0};
constexpr ChainFormat kOldVariableChain{29, 0xF0000000};
constexpr ChainFormat kNewVariableChain{28, 0xF0000000};

int64_t ChainDistance(uint32_t word, int bits) {
    if (bits == 32) return static_cast<int32_t>(word);
    const uint32_t field = word & ((1u << bits) - 1);
    const uint32_t sign = 1u << (bits - 1);
    return static_cast<int64_t>(field ^ sign) - static_cast<int64_t>(sign);
}

// Links the chains of one chunk. Every reference lies in the code chunk and each one belongs to
// one chain only, so one chunk's chains hold at most as many references as the code has room for:
// a chain that leaves the code, or loops past that budget, stops the link.
class ReferenceLinker {
public:
    explicit ReferenceLinker(const PackageView& package)
        : m_package(package), m_code(FindCodeRegion(package)), m_budget((m_code.end - m_code.begin) / kReferenceBytes) {}

    bool Link(uint32_t first, uint32_t count, ChainFormat format, int32_t index) {
        if (count > m_budget) return false;
        m_budget -= count;
        uint64_t at = first;
        for (uint32_t i = 0; i < count; ++i) {
            if (!m_code.Holds(at, kReferenceBytes)) return false;
            const uint64_t wordAt = at + kReferenceWordAt;
            const uint32_t word = m_package.U32(wordAt);
            m_package.PutU32(wordAt, (word & format.keptBits) | (static_cast<uint32_t>(index) & ~format.keptBits));
            const int64_t next = static_cast<int64_t>(at) + ChainDistance(word, format.distanceBits);
            if (next < 0) return false;
            at = static_cast<uint64_t>(next);
        }
        return true;
    }

private:
    PackageView m_package;
    CodeRegion m_code;
    uint64_t m_budget;
};

// --- Messages --------------------------------------------------------------------------------

bool Damaged(const char* tag, const char* why) {
    return Chunk_Damaged(tag, "%s", why);
}

// A chain that leaves the code; without code (no CODE chunk, or an empty one) every chain does, and
// that is what is said.
bool BrokenChain(const PackageView& package, const char* tag, const char* name) {
    const CodeRegion code = FindCodeRegion(package);
    if (code.begin == code.end) {
        RunnerConsole->Output("Error on load\nThe package has no code (its CODE chunk is missing or empty), where the "
                              "references to %s in the %s chunk lie\n", name, tag);
        Chunk_NoteFailure(tag, std::string("the package has no code (its CODE chunk is missing or empty), where the "
                                           "references to ") + name + " lie");
        return false;
    }
    RunnerConsole->Output("Error on load\nThe references to %s in the %s chunk do not lie in the code\n", name, tag);
    Chunk_NoteFailure(tag, std::string("the references to ") + name + " do not lie in the code");
    return false;
}

// A name the runner cannot resolve is a fatal error: the code must not run with the reference
// unlinked. The load fails, so the run ends with exit code 1 after an orderly shutdown; a game
// started by another game returns to the first game the same way.
bool Unresolved(const char* tag, const char* what, const std::string& name) {
    char text[1024];
    std::snprintf(text, sizeof text, "Error on load\nUnable to find %s %s\n", what, name.c_str());
    ShowError(text, true);
    Chunk_NoteFailure(tag, std::string("unable to find ") + what + " " + name);
    return false;
}

// --- Variable chunk ----------------------------------------------------------------------------

constexpr uint32_t kOldRecordBytes = 12;  // {name, reference count, first reference}
constexpr uint32_t kNewVariableHeaderBytes = 12;
constexpr uint32_t kNewVariableRecordBytes = 20;  // {name, kind, id, reference count, first reference}
constexpr int32_t kBuiltinVariableId = -6;
constexpr int32_t kLinkedIndexMask = 0x0FFFFFFF;  // the index field of a linked variable reference

// The largest slot or table size a package of this size can mean: every name of a table needs a
// record somewhere in it. Keeps damaged counts from sizing tables past the package.
int32_t MaxSlot(const PackageView& package) {
    return static_cast<int32_t>(std::min<uint64_t>(package.size / 4, kLinkedIndexMask - kVariableUserBase));
}

bool LoadOldVariables(const PackageView& package, const uint8_t* body, uint32_t length) {
    if (length % kOldRecordBytes != 0) return Damaged("VARI", "a record is cut short");
    ReferenceLinker linker(package);
    ChunkReader reader(body, length);
    for (uint32_t at = 0; at < length; at += kOldRecordBytes) {
        std::string name;
        if (!Package_ReadString(package.data, package.size, reader.U32(at), name))
            return Damaged("VARI", "a name lies outside the package");
        const int32_t index = Code_Variable_FindOrAdd(name.c_str());
        if (index < 0) return Unresolved("VARI", "variable", name);
        if (!linker.Link(reader.U32(at + 8), reader.U32(at + 4), kOldVariableChain, index))
            return BrokenChain(package, "VARI", name.c_str());
    }
    Code_Variable_DeclareUserNames();
    return true;
}

bool LoadNewVariables(const PackageView& package, const uint8_t* body, uint32_t length) {
    ChunkReader reader(body, length);
    if (length < kNewVariableHeaderBytes || (length - kNewVariableHeaderBytes) % kNewVariableRecordBytes != 0)
        return Damaged("VARI", "a record is cut short");
    CodeVariableCounts counts{reader.S32(0), reader.S32(4), reader.S32(8)};
    if (counts.instances == 0) counts.instances = 2;
    const int32_t maxSlot = MaxSlot(package);
    for (int32_t count : {counts.globals, counts.instances, counts.locals})
        if (count < 0 || count > maxSlot) return Damaged("VARI", "a variable count does not fit the package");
    g_VariableCounts = counts;
    Code_Variable_SetCounts(counts.globals, counts.instances, counts.locals);
    DebugConsole->Output("got %d global variables\n", counts.globals);
    DebugConsole->Output("got %d instance variables\n", counts.instances);
    DebugConsole->Output("got %d local variables\n", counts.locals);

    ReferenceLinker linker(package);
    for (uint32_t at = kNewVariableHeaderBytes; at < length; at += kNewVariableRecordBytes) {
        std::string name;
        if (!Package_ReadString(package.data, package.size, reader.U32(at), name))
            return Damaged("VARI", "a name lies outside the package");
        const int32_t id = reader.S32(at + 8);
        const int32_t kind = id == kBuiltinVariableId ? kVariableKindBuiltin : reader.S32(at + 4);
        if (kind != kVariableKindBuiltin && (id < 0 || id > maxSlot))
            return Damaged("VARI", "a variable slot does not fit the package");
        const int32_t index = Code_Variable_Register(name.c_str(), kind, id);
        if (index < 0) return Unresolved("VARI", "variable", name);
        if (!linker.Link(reader.U32(at + 16), reader.U32(at + 12), kNewVariableChain, index))
            return BrokenChain(package, "VARI", name.c_str());
    }
    return true;
}

// --- Code chunk --------------------------------------------------------------------------------

// Old opcode & 0x1f -> new opcode; old 0x11 to 0x16 are the six comparisons, now one opcode.
constexpr uint8_t kOldToNewOpcode[32] = VM_OLD_TO_NEW_OPCODE_LOW;
constexpr uint8_t kOpcodeLowMask = 0x1F;
constexpr uint8_t kOpcodeHighMask = 0xE0;

uint32_t RenumberOldInstruction(uint32_t word) {
    const uint32_t old = VM_Opcode(word);
    const uint32_t renumbered = kOldToNewOpcode[old & kOpcodeLowMask] | (old & kOpcodeHighMask);
    word = VM_WithOpcode(word, renumbered);
    if (renumbered == OP_SET) word = VM_WithCompareKind(word, uint8_t(old - VM_OLD_COMPARE_BASE));
    return word;
}

// --- Function chunk ----------------------------------------------------------------------------

bool LinkFunctions(const PackageView& package, const uint8_t* records, uint32_t count) {
    ReferenceLinker linker(package);
    ChunkReader reader(records, count * kOldRecordBytes);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = uint64_t(i) * kOldRecordBytes;
        std::string name;
        if (!Package_ReadString(package.data, package.size, reader.U32(at), name))
            return Damaged("FUNC", "a name lies outside the package");
        int32_t index = -1;
        if (!Code_FindFunction(name.c_str(), index))
            return Unresolved("FUNC", "function", name);
        if (!linker.Link(reader.U32(at + 8), reader.U32(at + 4), kFunctionChain, index))
            return BrokenChain(package, "FUNC", name.c_str());
    }
    return true;
}

// --- Texture chunk -----------------------------------------------------------------------------

constexpr uint32_t kTexturePageEntryBytes = 22;
constexpr uint32_t kTexturePageTextureAt = 20;  // s16 texture index

std::vector<TextureRecord> s_textures;
std::vector<int32_t> s_textureIds;

// A {u32 count, count u32 offsets} list that fits in its body.
bool ReadOffsetList(const uint8_t* body, uint32_t length, uint32_t& count) {
    ChunkReader reader(body, length);
    count = reader.U32(0);
    return reader.ok && reader.Has(4, uint64_t(count) * 4);
}

bool RenumberTexturePages(const PackageView& package) {
    const uint8_t* pages = g_PackageLists.texturePages;
    const uint32_t pagesLength = g_PackageLists.texturePagesLength;
    uint32_t count = 0;
    if (!ReadOffsetList(pages, pagesLength, count)) return Damaged("TPAG", "its list does not fit");
    ChunkReader list(pages, pagesLength);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = list.U32(4 + uint64_t(i) * 4);
        if (!package.Contains(entry, kTexturePageEntryBytes)) return Damaged("TPAG", "an entry lies outside the package");
        uint8_t* field = package.data + entry + kTexturePageTextureAt;
        int16_t texture;
        std::memcpy(&texture, field, 2);
        if (texture >= 0 && static_cast<size_t>(texture) < s_textureIds.size()) {
            const uint16_t id = static_cast<uint16_t>(s_textureIds[static_cast<size_t>(texture)]);
            std::memcpy(field, &id, 2);
        } else {
            RunnerConsole->Output("what!!!!\n");
        }
    }
    return true;
}

}  // namespace

void Code_RenumberOldBytecode(uint8_t* code, uint32_t length) {
    uint64_t at = 0;
    while (at + 4 <= length) {
        uint32_t word;
        std::memcpy(&word, code + at, 4);
        const uint32_t renumbered = RenumberOldInstruction(word);
        std::memcpy(code + at, &renumbered, 4);
        at += 4;
        if (VM_HasOperand(word)) at += VM_TypeSize(VM_Type1(word));
    }
}

bool VARI_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    g_VariableCounts = CodeVariableCounts{};
    Code_Variable_Free();
    const PackageView package(base);
    if (package.data == nullptr) return Damaged("VARI", "it is not inside the loaded package");
    return g_GameHeader.newBytecode ? LoadNewVariables(package, body, length) : LoadOldVariables(package, body, length);
}

bool CODE_Link(const uint8_t* body, uint32_t length, const uint8_t* base) {
    s_namedKinds = CodeNamedKinds{};
    const PackageView package(base);
    uint32_t count = 0;
    if (package.data == nullptr || !ReadOffsetList(body, length, count)) return Damaged("CODE", "its list does not fit");
    const bool newLayout = g_GameHeader.newBytecode;
    ChunkReader list(body, length);
    // An entry listed twice must not have its opcodes renumbered twice.
    std::unordered_set<uint32_t> renumbered;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = list.U32(4 + uint64_t(i) * 4);
        CodeEntryLayout layout;
        if (!Code_ReadEntry(entry, newLayout, layout)) return Damaged("CODE", "an entry or its bytecode lies outside the package");
        if (!renumbered.insert(layout.bytecodeAt).second) continue;
        if (!newLayout) Code_RenumberOldBytecode(package.data + layout.bytecodeAt, layout.length);
        NoteNamesIn(package.data + layout.bytecodeAt, layout.length);
    }
    return true;
}

bool FUNC_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    const PackageView package(base);
    if (package.data == nullptr) return Damaged("FUNC", "it is not inside the loaded package");
    if (!g_GameHeader.newBytecode) {
        if (length % kOldRecordBytes != 0) return Damaged("FUNC", "a record is cut short");
        return LinkFunctions(package, body, length / kOldRecordBytes);
    }
    ChunkReader reader(body, length);
    const uint32_t count = reader.U32(0);
    if (!reader.ok || !reader.Has(4, uint64_t(count) * kOldRecordBytes)) return Damaged("FUNC", "a record is cut short");
    if (!LinkFunctions(package, body + 4, count)) return false;
    const uint32_t tailAt = 4 + count * kOldRecordBytes;
    if (!Code_Variable_LoadLocals(body + tailAt, length - tailAt, package.data, package.size))
        return Damaged("FUNC", "its table of local variables does not fit");
    return true;
}

bool TXTR_Load(const uint8_t* body, uint32_t length) {
    s_textures.clear();
    s_textureIds.clear();
    const PackageView package(g_Package.data);
    // The pages are renumbered from the remembered texture-page chunk; without it there is nothing
    // sound to renumber.
    if (g_PackageLists.texturePages == nullptr)
        return Damaged("TXTR", "it comes before the texture pages (TPAG)");
    uint32_t count = 0;
    if (!ReadOffsetList(body, length, count)) return Damaged("TXTR", "its list does not fit");
    const uint32_t recordBytes = g_GameHeader.isVersion2 ? 12 : 8;
    ChunkReader list(body, length);
    std::vector<uint32_t> imageOffsets;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = list.U32(4 + uint64_t(i) * 4);
        if (!package.Contains(at, recordBytes)) return Damaged("TXTR", "a record lies outside the package");
        TextureRecord record;
        record.flags = package.U32(at);
        if (g_GameHeader.isVersion2) record.extra = package.U32(at + 4);
        const uint32_t image = package.U32(at + recordBytes - 4);
        if (image != 0) {
            if (!package.Contains(image, 1)) return Damaged("TXTR", "an image lies outside the package");
            record.image = package.data + image;
            imageOffsets.push_back(image);
        }
        s_textures.push_back(record);
    }
    // An image ends where the next one begins, or at the end of the package.
    std::sort(imageOffsets.begin(), imageOffsets.end());
    for (TextureRecord& record : s_textures) {
        if (record.image == nullptr) {
            s_textureIds.push_back(-1);
            continue;
        }
        const uint32_t image = static_cast<uint32_t>(record.image - package.data);
        const auto next = std::upper_bound(imageOffsets.begin(), imageOffsets.end(), image);
        record.imageBytes = (next != imageOffsets.end() ? *next : package.size) - image;
        const int32_t id = GR_Texture_CreateFromImageData(record.image, record.imageBytes, record.flags & 1);
        if (record.extra != 0) GR_Texture_SetPackageMips(id, record.extra);  // only newer records carry one
        s_textureIds.push_back(id);
    }
    return RenumberTexturePages(package);
}

int32_t TXTR_Count() { return static_cast<int32_t>(s_textures.size()); }

const TextureRecord* TXTR_Get(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= s_textures.size()) return nullptr;
    return &s_textures[static_cast<size_t>(index)];
}

int32_t TXTR_TextureId(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= s_textureIds.size()) return -1;
    return s_textureIds[static_cast<size_t>(index)];
}

int32_t Code_Variable_GlobalSlotCount() { return std::max(g_VariableCounts.globals, g_VariableCounts.instances); }

CodeNamedKinds Code_NamedKinds() { return s_namedKinds; }

void Code_FreeAll() {
    s_namedKinds = CodeNamedKinds{};
    Code_FreeEntries();
    VM_FreeLocalsPool();
    Code_Variable_Free();
    s_textures.clear();
    s_textureIds.clear();
    g_VariableCounts = CodeVariableCounts{};
}
