#include "Files/Graphics/Shader.h"

#include <string>
#include <vector>

#include "Files/Code/AssetKinds.h"
#include "Files/Runner/ResourceChunk.h"

namespace {
ResourceChunk s_shaders;
// One per slot; empty for an empty slot or a name that does not lie in the package.
std::vector<std::string> s_names;

// Word 0 of a shader record is the absolute offset of its name.
void ReadNames(const uint8_t* base) {
    s_names.assign(s_shaders.entries.size(), std::string());
    if (base == nullptr || base != g_Package.data) return;
    ChunkReader package(g_Package.data, g_Package.size);
    for (size_t i = 0; i < s_shaders.entries.size(); ++i) {
        const uint32_t record = s_shaders.entries[i];
        if (record == 0) continue;
        const uint32_t nameOffset = package.U32(record);
        if (!package.ok) return;
        std::string name;
        if (nameOffset != 0 && Package_ReadString(g_Package.data, g_Package.size, nameOffset, name))
            s_names[i] = std::move(name);
    }
}
}  // namespace

bool Shader_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    s_names.clear();
    if (!s_shaders.Load(body, length)) return false;
    ReadNames(base);
    return true;
}
int32_t Shader_Count() {
    return s_shaders.Count();
}

bool Shader_Exists(int32_t index) {
    return index >= 0 && index < s_shaders.Count() && s_shaders.entries[size_t(index)] != 0;
}

const char* Shader_GetName(int32_t index) {
    if (!Shader_Exists(index) || size_t(index) >= s_names.size() || s_names[size_t(index)].empty()) return nullptr;
    return s_names[size_t(index)].c_str();
}

int32_t Shader_Find(const char* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < s_names.size(); ++i)
        if (!s_names[i].empty() && s_names[i] == name) return static_cast<int32_t>(i);
    return -1;
}

namespace {
// The shader table's row of the asset-kind registry.
[[maybe_unused]] const bool kAssetKindRow =
    AssetKind_Register({AssetKind::Shader, Shader_Count, Shader_Exists, Shader_GetName, Shader_Find});
}  // namespace

bool Shader_UserShaderCurrent() { return false; }
