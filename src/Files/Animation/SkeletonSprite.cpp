#include "Files/Animation/SkeletonSprite.h"

#include <cstring>
#include <vector>

#include "Files/Animation/Runtime/Atlas.h"
#include "Files/Animation/Runtime/SkeletonJson.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Common.h"
#include "Files/Support/RunningKeyScramble.h"
#include "Image/ImageDecode.h"
#include "Platform/MemoryManager.h"

namespace {

// The page image of the SPRT body being read: the page-texture hook makes every page's texture
// from it, at the record's page size.
struct PendingImage {
    const uint8_t* png = nullptr;
    uint32_t length = 0;
    int32_t width = 0, height = 0;
};
PendingImage s_pending;

// Set only while a skeleton sprite disposes of its own atlas.
bool s_releasingPages = false;

// Where files are read: the save area first, else the game folder; or, while a file pair's atlas
// and its pages load, only the area the atlas was found in.
enum class FileArea { Either, Save, Game };
FileArea s_area = FileArea::Either;

uint8_t* ReadWhole(const char* name, int32_t* size) {
    switch (s_area) {
        case FileArea::Save: return LoadSave_ReadSaveFile(name, size);
        case FileArea::Game: return LoadSave_ReadBundleFile(name, size);
        case FileArea::Either: break;
    }
    if (LoadSave_SaveFileExists(name)) return LoadSave_ReadSaveFile(name, size);
    return LoadSave_ReadBundleFile(name, size);
}

bool ReadFileHook(const char* path, std::string* out) {
    int32_t size = 0;
    uint8_t* data = ReadWhole(path, &size);
    if (data == nullptr) return false;
    out->assign(reinterpret_cast<const char*>(data), size_t(size));
    MemoryManager::Free(data);
    return true;
}

int32_t TextureFromPng(const uint8_t* png, uint32_t length, int32_t* width, int32_t* height) {
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> pixels = ImageDecode_PNG(png, length, w, h, false);
    if (pixels.empty() || w <= 0 || h <= 0) return -1;
    *width = w, *height = h;
    return GR_Texture_Create(w, h, pixels.data(), static_cast<uint32_t>(pixels.size()));
}

void CreateTextureHook(skel::AtlasPage* page, const char* path) {
    page->rendererObject = -1;
    int32_t w = 0, h = 0;
    if (s_pending.png != nullptr) {
        page->rendererObject = TextureFromPng(s_pending.png, s_pending.length, &w, &h);
        page->width = s_pending.width;
        page->height = s_pending.height;
        return;
    }
    int32_t size = 0;
    uint8_t* file = ReadWhole(path, &size);
    if (file == nullptr) return;
    page->rendererObject = TextureFromPng(file, uint32_t(size), &w, &h);
    MemoryManager::Free(file);
    if (page->rendererObject < 0) return;
    page->width = w;
    page->height = h;
}

void DisposeTextureHook(skel::AtlasPage* page) {
    if (!s_releasingPages || page->rendererObject < 0) return;
    GR_Texture_Free(page->rendererObject);
    page->rendererObject = -1;
}

void InstallHooks() {
    skel::RuntimeHooks hooks;
    hooks.createTexture = CreateTextureHook;
    hooks.disposeTexture = DisposeTextureHook;
    hooks.readFile = ReadFileHook;
    skel::Runtime_SetHooks(hooks);
}

// A scoped choice of the area files are read from.
struct AreaScope {
    explicit AreaScope(FileArea area) { s_area = area; }
    ~AreaScope() { s_area = FileArea::Either; }
};

}  // namespace

bool g_SkeletonSpriteMade = false;

bool SkeletonSprite_HasPendingImage() { return s_pending.png != nullptr; }

CSkeletonSprite::CSkeletonSprite(const uint8_t* data, uint32_t jsonLength, uint32_t atlasLength, uint32_t imageLength,
                                 int32_t pageWidth, int32_t pageHeight) {
    g_SkeletonSpriteMade = true;
    InstallHooks();
    // Copies of the sprite's own: the package stays as loaded, so a body that two records name is
    // restored right for both.
    std::vector<uint8_t> json(data, data + jsonLength);
    std::vector<uint8_t> atlas(data + jsonLength, data + jsonLength + atlasLength);
    RunningKey_Restore(json.data(), json.size());
    RunningKey_Restore(atlas.data(), atlas.size());
    s_pending = {data + jsonLength + atlasLength, imageLength, pageWidth, pageHeight};
    Read(reinterpret_cast<const char*>(json.data()), json.size(), reinterpret_cast<const char*>(atlas.data()),
         atlas.size());
    // The image lies in the package, which the next sprite's pages must not take for theirs.
    s_pending = {};
}

CSkeletonSprite::CSkeletonSprite(const char* path) {
    g_SkeletonSpriteMade = true;
    InstallHooks();
    s_pending = {};
    // "folder/name.json": the folder keeps its separator, the extension goes.
    const std::string whole = path != nullptr ? path : "";
    const size_t slash = whole.find_last_of("/\\");
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = whole.find_last_of('.');
    const size_t nameEnd = dot == std::string::npos || dot < nameStart ? whole.size() : dot;
    LoadFiles(whole.substr(nameStart, nameEnd - nameStart), whole.substr(0, nameStart));
}

CSkeletonSprite::~CSkeletonSprite() { Free(); }

void CSkeletonSprite::Read(const char* json, size_t jsonLength, const char* atlas, size_t atlasLength) {
    std::string error;
    m_atlas = skel::Atlas::FromText(atlas, atlasLength, "", &error);
    if (m_atlas == nullptr) {
        RunnerConsole->Output("Error: %s\n", error.c_str());
        return;
    }
    m_json = std::make_unique<skel::SkeletonJson>(m_atlas.get());
    m_data = m_json->ReadSkeletonData(json, jsonLength);
    if (m_data == nullptr) RunnerConsole->Output("Error: %s\n", m_json->Error().c_str());
}

bool CSkeletonSprite::LoadFiles(const std::string& name, const std::string& folder) {
    const std::string atlasPath = folder + name + ".atlas";
    std::string error;
    {
        // Page images come from where the atlas is, never from the other area.
        AreaScope area(LoadSave_SaveFileExists(atlasPath.c_str()) ? FileArea::Save : FileArea::Game);
        m_atlas = skel::Atlas::FromFile(atlasPath, &error);
    }
    if (m_atlas == nullptr) {
        RunnerConsole->Output("Error: %s\n", error.c_str());
        return false;
    }
    if (!m_atlas->Regions().empty()) {
        const skel::AtlasRegion& region = *m_atlas->Regions().front();
        RunnerConsole->Output("First region name: %s, x: %d, y: %d\n", region.name.c_str(), region.x, region.y);
    }
    const skel::AtlasPage& page = *m_atlas->Pages().front();
    RunnerConsole->Output("First page name: %s, size: %d, %d\n", page.name.c_str(), page.width, page.height);
    m_json = std::make_unique<skel::SkeletonJson>(m_atlas.get());
    m_data = m_json->ReadSkeletonDataFile(folder + name + ".json");
    if (m_data == nullptr) {
        RunnerConsole->Output("Error: %s\n", m_json->Error().c_str());
        return false;
    }
    if (m_data->defaultSkin != nullptr)
        RunnerConsole->Output("Default skin name: %s\n", m_data->defaultSkin->name.c_str());
    return true;
}

bool CSkeletonSprite::IsValid() const { return m_json != nullptr && m_data != nullptr && m_atlas != nullptr; }

void CSkeletonSprite::Free() {
    m_data.reset();
    m_json.reset();
    s_releasingPages = true;
    m_atlas.reset();
    s_releasingPages = false;
}
