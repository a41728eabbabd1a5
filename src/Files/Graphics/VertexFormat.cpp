/*
 * Keeps the registry of user vertex formats: a map that owns every filed format by id, next to a
 * single format under construction. Begin, the named adds and End run in that order; End passes
 * the built format to VertexFormat_File, which numbers it, derives the batcher's input elements
 * and stores it. Lookups go through a one-entry cache of the last result, so both delete functions
 * drop that pointer before the map frees the format behind it.
 */
#include "Files/Graphics/VertexFormat.h"

#include <memory>
#include <unordered_map>

#include "Files/Graphics/VertexBuffer.h"
#include "OpenGL/GraphicsHooks.h"
#include "OpenGL/VertexBuilderM.h"

struct VertexFormatInputs {
    std::vector<VertexInputElement> elements;
    VertexFormatInfo info;
};

CVertexFormat::CVertexFormat() = default;
CVertexFormat::~CVertexFormat() = default;

namespace {

constexpr int32_t kTypeSizes[] = {0, 4, 8, 12, 16, 4, 4};  // by element type code
constexpr int32_t kLastUsage = vertex_usage_sample;
// Ored into the counter, so the first id is 16777216 and a filed format never gets 0, the value
// that stands for failure.
constexpr int32_t kIdTag = 0x1000000;
// Semantic names by usage code.
const char* const kUsageNames[] = {"INVALID",  "POSITION",   "COLOR",     "NORMAL",    "TEXCOORD",
                                   "BLENDWEIGHT", "BLENDINDICES", "PSIZE", "TANGENT",  "BINORMAL",
                                   "TESSFACTOR", "POSITIONT", "FOG",       "DEPTH",     "SAMPLE"};

std::unordered_map<int32_t, std::unique_ptr<CVertexFormat>> g_Formats;
int32_t g_CreationCounter = 0;
CVertexFormat* g_LastFound = nullptr;
// The format the built-ins are building, and the bit its next named element takes.
std::unique_ptr<CVertexFormat> g_Building;
uint32_t g_ElementBit = 0;

}  // namespace

int32_t VertexFormat_TypeSize(int32_t type) {
    const bool known = type >= vertex_type_float1 && type <= vertex_type_ubyte4;
    return known ? kTypeSizes[type] : 0;
}

const char* VertexFormat_UsageName(int32_t usage) {
    return usage >= vertex_usage_position && usage <= kLastUsage ? kUsageNames[usage] : kUsageNames[0];
}

bool CVertexFormat::AddElement(int32_t type, int32_t usage) {
    const int32_t typeSize = VertexFormat_TypeSize(type);
    if (typeSize == 0 || usage < vertex_usage_position || usage > kLastUsage) return false;
    if (static_cast<int32_t>(elements.size()) >= kMaxElements) return false;
    // The size so far is the new element's offset: a float3 followed by a colour lands at offsets
    // 0 and 12 and leaves byteSize at 16.
    elements.push_back({byteSize, type, usage});
    byteSize += typeSize;
    usageMask |= 1u << usage;
    return true;
}

void VertexFormat_BuildInputElements(CVertexFormat& format) {
    if (format.inputs == nullptr) format.inputs = std::make_unique<VertexFormatInputs>();
    VertexFormatInputs& inputs = *format.inputs;
    inputs.elements.clear();
    int32_t seen[kLastUsage + 1] = {};
    // Two texcoord elements get the semantic indices 0 and 1. Indexing seen by usage stays in
    // range because AddElement refuses codes outside 1..14.
    for (const VertexElement& e : format.elements) inputs.elements.push_back({e.usage, seen[e.usage]++, e.type, e.offset});
    inputs.info.byteSize = format.byteSize;
    inputs.info.usageMask = format.usageMask;
    // Points into inputs.elements, so it is taken after the loop, when no push_back can move the
    // storage any more. Elements added later need another build.
    inputs.info.elements = inputs.elements.data();
    inputs.info.elementCount = static_cast<int32_t>(inputs.elements.size());
}

int32_t VertexFormat_File(CVertexFormat* format) {
    if (format == nullptr) return 0;
    format->id = g_CreationCounter++ | kIdTag;
    VertexFormat_BuildInputElements(*format);
    g_Formats[format->id].reset(format);
    return format->id;
}

CVertexFormat* VertexFormat_Find(int32_t id) {
    if (g_LastFound != nullptr && g_LastFound->id == id) return g_LastFound;
    const auto found = g_Formats.find(id);
    // A miss stores null, so the next call searches the map again and a format filed in between is
    // found.
    g_LastFound = found != g_Formats.end() ? found->second.get() : nullptr;
    return g_LastFound;
}

bool VertexFormat_Exists(int32_t id) { return VertexFormat_Find(id) != nullptr; }

const VertexFormatInfo* VertexFormat_FindInfo(int32_t id) {
    const CVertexFormat* format = VertexFormat_Find(id);
    return format != nullptr && format->inputs != nullptr ? &format->inputs->info : nullptr;
}

void VertexFormat_Delete(int32_t id) {
    const auto found = g_Formats.find(id);
    if (found == g_Formats.end()) return;
    if (g_LastFound == found->second.get()) g_LastFound = nullptr;
    g_Formats.erase(found);
}

void VertexFormat_DeleteAll() {
    g_LastFound = nullptr;
    g_Formats.clear();
    g_Building.reset();
    g_ElementBit = 0;
}

void VertexFormat_FreeAll() {
    VertexBuilderM_Flush();
    VertexBuffer_FreeAll();
    VertexFormat_DeleteAll();
}

bool VertexFormat_Begin() {
    if (g_Building != nullptr) return false;
    g_Building = std::make_unique<CVertexFormat>();
    g_ElementBit = 1;
    return true;
}

CVertexFormat* VertexFormat_Building() { return g_Building.get(); }
uint32_t VertexFormat_ElementBit() { return g_ElementBit; }

bool VertexFormat_AddNamed(int32_t type, int32_t usage) {
    // AddElement comes last because it changes the format; the element bit moves on only after a
    // successful add.
    if (g_Building == nullptr || g_ElementBit == 0 || !g_Building->AddElement(type, usage)) return false;
    g_ElementBit <<= 1;
    return true;
}

int32_t VertexFormat_End() {
    if (g_Building == nullptr) return 0;
    g_ElementBit = 0;
    // release leaves g_Building null, which lets the next VertexFormat_Begin succeed. A format
    // without elements is filed too, with a byte size of 0.
    return VertexFormat_File(g_Building.release());
}
