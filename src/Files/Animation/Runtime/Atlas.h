// Texture atlases: pages and the regions cut from them.
//
// Our atlas text, one statement a line; blank lines and lines starting with '#' are skipped, and
// words are separated by blanks (names hold no blanks):
//
//   page NAME WIDTH HEIGHT
//       a page image: the file NAME relative to the atlas's folder, WIDTH x HEIGHT pixels (1 to
//       16384 each). Regions that follow lie on it. The engine may replace the size with the
//       image's own when it makes the page's texture.
//   region NAME X Y WIDTH HEIGHT [rotate] [offset OX OY] [original OW OH]
//       a rectangle of the latest page, in pixels from its top-left corner, inside the page.
//       "rotate": packed turned 90 degrees clockwise (the rectangle is given as packed, WIDTH
//       and HEIGHT of the region as drawn are swapped). "offset": where the packed pixels sit
//       in the original image, whose size "original" gives (default: the packed size, offset 0).
//
// Limits: 64 pages, 16,384 regions, lines of 1,024 bytes, names of 255 bytes. Anything else is
// an error naming the line. Texture coordinates are computed after the page's texture was made,
// from the page's size at that time.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace skel {

constexpr int32_t kAtlasMaxPages = 64;
constexpr int32_t kAtlasMaxRegions = 16384;
constexpr int32_t kAtlasMaxSide = 16384;
constexpr size_t kAtlasMaxLine = 1024;
constexpr size_t kRuntimeMaxName = 255;

struct AtlasPage {
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rendererObject = -1;  // the engine's texture id; -1 without a texture
};

struct AtlasRegion {
    std::string name;
    AtlasPage* page = nullptr;
    int32_t x = 0, y = 0, width = 0, height = 0;  // as drawn (before packing turned it)
    float u = 0, v = 0, u2 = 0, v2 = 0;           // texture coordinates of the packed rectangle
    int32_t offsetX = 0, offsetY = 0;
    int32_t originalWidth = 0, originalHeight = 0;
    bool rotate = false;
};

class Atlas {
public:
    // From text in memory; pages are read from folder + page name ("" for none). Null with the
    // reason in *error when the text is not an atlas.
    static std::unique_ptr<Atlas> FromText(const char* text, size_t length, const std::string& folder,
                                           std::string* error);
    // From a file read through the hooks; the pages are read from the file's folder.
    static std::unique_ptr<Atlas> FromFile(const std::string& path, std::string* error);
    // An atlas built in code: one page of a texture the caller owns and one region covering the
    // given texture coordinates. The page's texture is disposed of through the hooks like any other.
    static std::unique_ptr<Atlas> OnePage(const std::string& pageName, int32_t textureId, int32_t pageWidth,
                                          int32_t pageHeight, const std::string& regionName, int32_t regionWidth,
                                          int32_t regionHeight, float u, float v, float u2, float v2);
    // Disposes of every page's texture through the hooks.
    ~Atlas();
    Atlas(const Atlas&) = delete;
    Atlas& operator=(const Atlas&) = delete;

    const std::vector<std::unique_ptr<AtlasPage>>& Pages() const { return m_pages; }
    const std::vector<std::unique_ptr<AtlasRegion>>& Regions() const { return m_regions; }
    // The first region of the name, or null.
    AtlasRegion* FindRegion(const std::string& name) const;

private:
    Atlas() = default;
    std::vector<std::unique_ptr<AtlasPage>> m_pages;
    std::vector<std::unique_ptr<AtlasRegion>> m_regions;
};

}  // namespace skel
