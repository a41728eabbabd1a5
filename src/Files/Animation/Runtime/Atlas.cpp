#include "Files/Animation/Runtime/Atlas.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "Files/Animation/Runtime/SkeletonRuntime.h"

namespace skel {

namespace {

struct LineWords {
    std::vector<std::string> words;
};

void SplitWords(const char* begin, const char* end, LineWords& out) {
    out.words.clear();
    const char* p = begin;
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
        const char* start = p;
        while (p < end && *p != ' ' && *p != '\t' && *p != '\r') ++p;
        if (p > start) out.words.emplace_back(start, size_t(p - start));
    }
}

// A whole decimal integer in [low, high].
bool Integer(const std::string& word, int32_t low, int32_t high, int32_t* out) {
    if (word.empty() || word.size() > 11) return false;
    char* end = nullptr;
    const long value = std::strtol(word.c_str(), &end, 10);
    if (end != word.c_str() + word.size() || value < low || value > high) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

std::nullptr_t Fail(std::string* error, size_t line, const std::string& why) {
    if (error != nullptr) *error = "atlas line " + std::to_string(line) + ": " + why;
    return nullptr;
}

}  // namespace

std::unique_ptr<Atlas> Atlas::FromText(const char* text, size_t length, const std::string& folder, std::string* error) {
    std::unique_ptr<Atlas> atlas(new Atlas());
    // Texture coordinates wait until every page's texture was made: the engine may size the page.
    // Regions are checked against the page's size from the text.
    struct Packed {
        AtlasRegion* region;
        int32_t x, y, w, h;
    };
    std::vector<Packed> packed;
    LineWords line;
    size_t number = 0;
    const char* p = text;
    const char* const end = text + length;
    while (p < end) {
        ++number;
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (eol == nullptr) eol = end;
        if (size_t(eol - p) > kAtlasMaxLine) return Fail(error, number, "the line is too long");
        if (std::memchr(p, '\0', size_t(eol - p)) != nullptr) return Fail(error, number, "the line holds a zero byte");
        SplitWords(p, eol, line);
        p = eol < end ? eol + 1 : end;
        if (line.words.empty() || line.words[0][0] == '#') continue;
        const std::vector<std::string>& w = line.words;
        for (const std::string& word : w)
            if (word.size() > kRuntimeMaxName) return Fail(error, number, "a name is too long");
        if (w[0] == "page") {
            int32_t width = 0, height = 0;
            if (w.size() != 4) return Fail(error, number, "'page' takes a name, a width and a height");
            if (!Integer(w[2], 1, kAtlasMaxSide, &width) || !Integer(w[3], 1, kAtlasMaxSide, &height))
                return Fail(error, number, "a page's width and height are 1 to 16384");
            if (atlas->m_pages.size() >= size_t(kAtlasMaxPages)) return Fail(error, number, "too many pages");
            auto page = std::make_unique<AtlasPage>();
            page->name = w[1];
            page->width = width;
            page->height = height;
            atlas->m_pages.push_back(std::move(page));
        } else if (w[0] == "region") {
            if (atlas->m_pages.empty()) return Fail(error, number, "a region before any page");
            if (atlas->m_regions.size() >= size_t(kAtlasMaxRegions)) return Fail(error, number, "too many regions");
            AtlasPage* page = atlas->m_pages.back().get();
            int32_t x = 0, y = 0, rw = 0, rh = 0;
            if (w.size() < 6) return Fail(error, number, "'region' takes a name, x, y, width and height");
            if (!Integer(w[2], 0, kAtlasMaxSide, &x) || !Integer(w[3], 0, kAtlasMaxSide, &y) ||
                !Integer(w[4], 1, kAtlasMaxSide, &rw) || !Integer(w[5], 1, kAtlasMaxSide, &rh))
                return Fail(error, number, "a region's rectangle is out of range");
            if (x + rw > page->width || y + rh > page->height)
                return Fail(error, number, "the region does not lie on its page");
            auto region = std::make_unique<AtlasRegion>();
            region->name = w[1];
            region->page = page;
            for (size_t i = 6; i < w.size();) {
                if (w[i] == "rotate") {
                    region->rotate = true;
                    ++i;
                } else if ((w[i] == "offset" || w[i] == "original") && i + 2 < w.size()) {
                    int32_t a = 0, b = 0;
                    const int32_t low = w[i] == "offset" ? -kAtlasMaxSide : 1;
                    if (!Integer(w[i + 1], low, kAtlasMaxSide, &a) || !Integer(w[i + 2], low, kAtlasMaxSide, &b))
                        return Fail(error, number, "'" + w[i] + "' is out of range");
                    (w[i] == "offset" ? region->offsetX : region->originalWidth) = a;
                    (w[i] == "offset" ? region->offsetY : region->originalHeight) = b;
                    i += 3;
                } else {
                    return Fail(error, number, "unknown region word '" + w[i] + "'");
                }
            }
            region->x = x;
            region->y = y;
            region->width = region->rotate ? rh : rw;
            region->height = region->rotate ? rw : rh;
            if (region->originalWidth == 0) region->originalWidth = region->width;
            if (region->originalHeight == 0) region->originalHeight = region->height;
            packed.push_back({region.get(), x, y, rw, rh});
            atlas->m_regions.push_back(std::move(region));
        } else {
            return Fail(error, number, "unknown statement '" + w[0] + "'");
        }
    }
    if (atlas->m_pages.empty()) return Fail(error, number, "the atlas has no page");
    // Textures only for a whole atlas: a text refused halfway leaves none behind.
    if (Runtime_Hooks().createTexture != nullptr)
        for (const auto& page : atlas->m_pages)
            Runtime_Hooks().createTexture(page.get(), (folder + page->name).c_str());
    for (const Packed& k : packed) {
        const AtlasPage& page = *k.region->page;
        // The engine refuses pages of no size before they get here; the guard keeps a hook that
        // gave one anyway from dividing by zero.
        if (page.width <= 0 || page.height <= 0) return Fail(error, number, "a page has no size");
        const float pw = float(page.width), ph = float(page.height);
        k.region->u = float(k.x) / pw;
        k.region->v = float(k.y) / ph;
        k.region->u2 = float(k.x + k.w) / pw;
        k.region->v2 = float(k.y + k.h) / ph;
    }
    return atlas;
}

std::unique_ptr<Atlas> Atlas::FromFile(const std::string& path, std::string* error) {
    std::string text;
    if (Runtime_Hooks().readFile == nullptr || !Runtime_Hooks().readFile(path.c_str(), &text)) {
        if (error != nullptr) *error = "cannot read the atlas " + path;
        return nullptr;
    }
    const size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return FromText(text.data(), text.size(), folder, error);
}

std::unique_ptr<Atlas> Atlas::OnePage(const std::string& pageName, int32_t textureId, int32_t pageWidth,
                                      int32_t pageHeight, const std::string& regionName, int32_t regionWidth,
                                      int32_t regionHeight, float u, float v, float u2, float v2) {
    std::unique_ptr<Atlas> atlas(new Atlas());
    auto page = std::make_unique<AtlasPage>();
    page->name = pageName;
    page->width = pageWidth;
    page->height = pageHeight;
    page->rendererObject = textureId;
    auto region = std::make_unique<AtlasRegion>();
    region->name = regionName;
    region->page = page.get();
    region->width = region->originalWidth = regionWidth;
    region->height = region->originalHeight = regionHeight;
    region->u = u, region->v = v, region->u2 = u2, region->v2 = v2;
    atlas->m_pages.push_back(std::move(page));
    atlas->m_regions.push_back(std::move(region));
    return atlas;
}

Atlas::~Atlas() {
    if (Runtime_Hooks().disposeTexture == nullptr) return;
    for (const auto& page : m_pages) Runtime_Hooks().disposeTexture(page.get());
}

AtlasRegion* Atlas::FindRegion(const std::string& name) const {
    for (const auto& region : m_regions)
        if (region->name == name) return region.get();
    return nullptr;
}

}  // namespace skel
