#include "Files/Graphics/VertexFormat.h"

#include "Files/Graphics/VertexBuffer.h"

#include <memory>
#include <unordered_map>

namespace {

constexpr int32_t kTypeSizes[] = {0, 4, 8, 12, 16, 4, 4};  // by element type code
constexpr int32_t kLastUsage = vertex_usage_sample;
constexpr int32_t kIdTag = 0x1000000;

std::unordered_map<int32_t, std::unique_ptr<CVertexFormat>> g_Formats;
int32_t g_CreationCounter = 0;
CVertexFormat* g_LastFound = nullptr;

}  // namespace

int32_t VertexFormat_TypeSize(int32_t type) {
    const bool known = type >= vertex_type_float1 && type <= vertex_type_ubyte4;
    return known ? kTypeSizes[type] : 0;
}

bool CVertexFormat::AddElement(int32_t type, int32_t usage) {
    const int32_t typeSize = VertexFormat_TypeSize(type);
    if (typeSize == 0 || usage < vertex_usage_position || usage > kLastUsage) return false;
    if (static_cast<int32_t>(elements.size()) >= kMaxElements) return false;
    elements.push_back({byteSize, type, usage});
    byteSize += typeSize;
    usageMask |= 1u << usage;
    return true;
}

int32_t VertexFormat_File(CVertexFormat* format) {
    if (format == nullptr) return 0;
    format->id = g_CreationCounter++ | kIdTag;
    g_Formats[format->id].reset(format);
    return format->id;
}

CVertexFormat* VertexFormat_Find(int32_t id) {
    if (g_LastFound != nullptr && g_LastFound->id == id) return g_LastFound;
    const auto found = g_Formats.find(id);
    g_LastFound = found != g_Formats.end() ? found->second.get() : nullptr;
    return g_LastFound;
}

bool VertexFormat_Exists(int32_t id) { return VertexFormat_Find(id) != nullptr; }

void VertexFormat_Delete(int32_t id) {
    const auto found = g_Formats.find(id);
    if (found == g_Formats.end()) return;
    if (g_LastFound == found->second.get()) g_LastFound = nullptr;
    g_Formats.erase(found);
}

void VertexFormat_DeleteAll() {
    g_LastFound = nullptr;
    g_Formats.clear();
}

// Shutdown: the vertex buffers go with their formats (the vertex batch is flushed first once it exists).
void VertexFormat_FreeAll() {
    VertexBuffer_FreeAll();
    VertexFormat_DeleteAll();
}
