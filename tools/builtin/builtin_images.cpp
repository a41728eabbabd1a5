// Generates the runner's built-in image table as C++ source: image 0 and the 14 particle shapes
// (64 x 64, white on transparent), the debug overlay's 256 x 128 font sheet rasterised from a
// monospaced TrueType font, and a 512 x 384 PNG splash picture.
//
//   builtin_images FONT.ttf OUT.cpp
//
// The table layout: a count word, then (size, offset) word pairs from byte 4, then the blobs from
// byte 256, each on a 128-byte boundary. RAW blobs are "RAW ", width, height, format 0, then
// RGBA pixels.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr double kPi = 3.14159265358979323846;

void PutWord(Bytes& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

Bytes RawBlob(int width, int height, const std::function<double(double, double)>& alphaAt) {
    Bytes blob(16 + static_cast<size_t>(width) * height * 4);
    blob[0] = 'R', blob[1] = 'A', blob[2] = 'W', blob[3] = ' ';
    PutWord(blob, 4, width), PutWord(blob, 8, height), PutWord(blob, 12, 0);
    // 4 x 4 samples a pixel, in [-1, 1] coordinates with y down, so edges come out smooth.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double sum = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    double u = ((x + (sx + 0.5) / 4) / width) * 2 - 1;
                    double v = ((y + (sy + 0.5) / 4) / height) * 2 - 1;
                    sum += std::clamp(alphaAt(u, v), 0.0, 1.0);
                }
            uint8_t* p = &blob[16 + (static_cast<size_t>(y) * width + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<uint8_t>(std::lround(sum / 16 * 255));
        }
    return blob;
}

// A repeatable value noise, for the shapes that should look irregular.
double Hash(int x, int y, int seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}
double Noise(double u, double v, int seed) {
    double x = (u + 1) * 4, y = (v + 1) * 4;
    int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    double fx = x - ix, fy = y - iy;
    fx = fx * fx * (3 - 2 * fx), fy = fy * fy * (3 - 2 * fy);
    double a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
    double c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
    return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}
double Fractal(double u, double v, int seed) {
    return 0.5 * Noise(u, v, seed) + 0.3 * Noise(u * 2, v * 2, seed + 1) + 0.2 * Noise(u * 4, v * 4, seed + 2);
}

double Radius(double u, double v) { return std::sqrt(u * u + v * v); }

// The particle shapes in their order (image 1 + n is shape n).
const std::vector<std::function<double(double, double)>>& Shapes() {
    static const std::vector<std::function<double(double, double)>> shapes = {
        // pixel: a 2 x 2 dot in the middle
        [](double u, double v) { return std::abs(u) < 1.0 / 32 && std::abs(v) < 1.0 / 32 ? 1.0 : 0.0; },
        // disk
        [](double u, double v) { return Radius(u, v) < 0.9 ? 1.0 : 0.0; },
        // square
        [](double u, double v) { return std::max(std::abs(u), std::abs(v)) < 0.8 ? 1.0 : 0.0; },
        // line: a horizontal bar fading to its ends
        [](double u, double v) { return std::abs(v) < 0.08 ? 1.0 - std::abs(u) : 0.0; },
        // star: five points
        [](double u, double v) {
            double a = std::atan2(v, u) + kPi / 2;
            double edge = 0.4 + 0.5 * std::pow(std::abs(std::cos(a * 2.5)), 3);
            return Radius(u, v) < edge ? 1.0 : 0.0;
        },
        // circle: a thin outline
        [](double u, double v) { return std::abs(Radius(u, v) - 0.85) < 0.06 ? 1.0 : 0.0; },
        // ring: a thick soft ring
        [](double u, double v) { return 1.0 - std::abs(Radius(u, v) - 0.65) / 0.3; },
        // sphere: a disk darkening to its rim
        [](double u, double v) {
            double r = Radius(u, v);
            return r < 0.95 ? std::sqrt(1 - r * r / (0.95 * 0.95)) : 0.0;
        },
        // flare: a bright centre with a long fall-off
        [](double u, double v) { return std::pow(std::max(0.0, 1 - Radius(u, v)), 3) * 1.5; },
        // spark: four thin rays
        [](double u, double v) {
            double ray = std::max(std::exp(-std::abs(u) * 40) * (1 - std::abs(v)),
                                  std::exp(-std::abs(v) * 40) * (1 - std::abs(u)));
            return ray * 1.2;
        },
        // explosion: a ragged burst
        [](double u, double v) {
            double a = std::atan2(v, u);
            double edge = 0.55 + 0.35 * Noise(std::cos(a), std::sin(a), 7);
            return (1 - Radius(u, v) / edge) * 2;
        },
        // cloud: soft lumps
        [](double u, double v) { return (Fractal(u, v, 11) - 0.35) * 2.5 * (1 - Radius(u, v)); },
        // smoke: thin wisps
        [](double u, double v) { return (Fractal(u * 1.5, v * 1.5, 23) - 0.3) * 1.6 * std::max(0.0, 1 - Radius(u, v) * 1.1); },
        // snow: six arms
        [](double u, double v) {
            double r = Radius(u, v), a = std::atan2(v, u);
            double arm = std::abs(std::sin(a * 3)) * r;
            return r < 0.9 && arm < 0.06 ? 1.0 : (r < 0.15 ? 1.0 : 0.0);
        },
    };
    return shapes;
}

// The face of the font file, or the end of the tool.
void OpenFace(const char* fontPath, FT_Library& library, FT_Face& face) {
    if (FT_Init_FreeType(&library) || FT_New_Face(library, fontPath, 0, &face)) {
        std::fprintf(stderr, "builtin_images: cannot open font %s\n", fontPath);
        std::exit(1);
    }
}

// The most rows any of count characters from first reaches below the baseline.
int DeepestDescent(FT_Face face, int first, int count) {
    int deepest = 0;
    for (int c = first; c < first + count; ++c)
        if (!FT_Load_Char(face, c, FT_LOAD_RENDER))
            deepest = std::max(deepest, static_cast<int>(face->glyph->bitmap.rows) - face->glyph->bitmap_top);
    return deepest;
}

// The overlay font sheet: characters 32 to 136 in cells of 16 x 16, 16 to a row, each glyph
// white with its coverage as alpha, its cell's top-left at (16 x (i % 16), 16 x (i / 16)). The
// legacy built-in font's rectangle of each glyph goes to rects: the cell's top-left, the advance
// plus the one-pixel lead of the sheet (at most 15), and 15 rows.
//
// That font draws every quad half a pixel larger than its rectangle on each side, so it samples
// the texel row above and the column left of each rectangle, which belong to the neighbouring
// cells. The last row and column of every cell therefore stay clear: a descender kept there
// would show as a stray dot above the glyph of the cell below. The baseline sits so that the
// deepest descender ('_', "gjpqy") ends on the last inked row: a baseline kept lower cut their
// tails off.
Bytes FontSheet(const char* fontPath, std::vector<std::array<int, 4>>& rects) {
    constexpr int kWidth = 256, kHeight = 128, kCell = 16, kInk = kCell - 1;
    std::vector<uint8_t> alpha(kWidth * kHeight, 0);
    FT_Library library;
    FT_Face face;
    OpenFace(fontPath, library, face);
    FT_Set_Pixel_Sizes(face, 0, 13);
    const int baseline = kInk - DeepestDescent(face, 32, 105);  // the first row below the baseline
    for (int i = 0; i < 105; ++i) {
        const int cellX = (i % 16) * kCell, cellY = (i / 16) * kCell;
        rects.push_back({cellX, cellY, 8, 15});
        if (FT_Load_Char(face, 32 + i, FT_LOAD_RENDER)) continue;
        rects.back()[2] = std::min(kInk, static_cast<int>((face->glyph->advance.x + 63) >> 6) + 1);
        const FT_Bitmap& bm = face->glyph->bitmap;
        const int left = cellX + face->glyph->bitmap_left + 1, top = cellY + baseline - face->glyph->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row)
            for (unsigned col = 0; col < bm.width; ++col) {
                int x = left + static_cast<int>(col), y = top + static_cast<int>(row);
                // Clipped to the glyph's own cell, short of its clear last row and column.
                if (x < cellX || x >= cellX + kInk || y < cellY || y >= cellY + kInk) continue;
                alpha[y * kWidth + x] = bm.buffer[row * bm.pitch + col];
            }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return RawBlob(kWidth, kHeight, [&](double u, double v) {
        int x = std::clamp(static_cast<int>((u + 1) / 2 * kWidth), 0, kWidth - 1);
        int y = std::clamp(static_cast<int>((v + 1) / 2 * kHeight), 0, kHeight - 1);
        return alpha[y * kWidth + x] / 255.0;
    });
}

// The newer-format built-in font: characters 32 to 127 at 15 pixels, 16 to a row in cells of
// 16 x 20 on a 256 x 128 RGBA page (white, coverage as alpha). Each record's rectangle is the cell's
// top-left, the advance wide and the line high (tall enough for the deepest descender, '_'); the
// glyph sits at its bearing inside it.
struct PageGlyph {
    int character, x, y, width, height, shift, offset;
};
std::vector<uint8_t> BuiltinFontPage(const char* fontPath, std::vector<PageGlyph>& glyphs) {
    constexpr int kWidth = 256, kHeight = 128, kCellW = 16, kCellH = 20;
    std::vector<uint8_t> rgba(kWidth * kHeight * 4, 0);
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
    FT_Library library;
    FT_Face face;
    OpenFace(fontPath, library, face);
    FT_Set_Pixel_Sizes(face, 0, 15);
    const int ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    const int lineHeight = std::min(
        kCellH, std::max(static_cast<int>((face->size->metrics.height + 63) >> 6), ascender + DeepestDescent(face, 32, 96)));
    for (int i = 0; i < 96; ++i) {
        const int cellX = (i % 16) * kCellW, cellY = (i / 16) * kCellH;
        PageGlyph g{32 + i, cellX, cellY, 9, lineHeight, 9, 0};
        if (!FT_Load_Char(face, 32 + i, FT_LOAD_RENDER)) {
            g.width = g.shift = std::min(kCellW, static_cast<int>((face->glyph->advance.x + 63) >> 6));
            const FT_Bitmap& bm = face->glyph->bitmap;
            const int left = cellX + face->glyph->bitmap_left, top = cellY + ascender - face->glyph->bitmap_top;
            for (unsigned row = 0; row < bm.rows; ++row)
                for (unsigned col = 0; col < bm.width; ++col) {
                    int x = left + static_cast<int>(col), y = top + static_cast<int>(row);
                    if (x < cellX || x >= cellX + g.width || y < cellY || y >= cellY + lineHeight) continue;
                    rgba[(y * kWidth + x) * 4 + 3] = bm.buffer[row * bm.pitch + col];
                }
        }
        glyphs.push_back(g);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return rgba;
}

void WriteBytes(FILE* out, const uint8_t* bytes, size_t size) {
    // Octal escapes never run into the next character, unlike hex ones.
    for (size_t i = 0; i < size; i += 64) {
        std::fputs("    \"", out);
        for (size_t j = i; j < std::min(size, i + 64); ++j) std::fprintf(out, "\\%03o", bytes[j]);
        std::fputs("\"\n", out);
    }
}

// The default splash: a dark blue gradient with a lighter disc in the middle, as a PNG file.
Bytes SplashPng() {
    constexpr int kWidth = 512, kHeight = 384;
    Bytes png;
    png_structp write = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(write);
    png_set_write_fn(write, &png,
                     [](png_structp p, png_bytep data, png_size_t length) {
                         auto* out = static_cast<Bytes*>(png_get_io_ptr(p));
                         out->insert(out->end(), data, data + length);
                     },
                     nullptr);
    png_set_IHDR(write, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(write, info);
    std::vector<uint8_t> row(kWidth * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            double dx = (x - kWidth / 2.0) / 150, dy = (y - kHeight / 2.0) / 150;
            double glow = std::max(0.0, 1 - std::sqrt(dx * dx + dy * dy));
            double t = static_cast<double>(y) / kHeight;
            row[x * 3 + 0] = static_cast<uint8_t>(std::min(255.0, 16 + 120 * glow));
            row[x * 3 + 1] = static_cast<uint8_t>(std::min(255.0, 24 + 40 * t + 150 * glow));
            row[x * 3 + 2] = static_cast<uint8_t>(std::min(255.0, 64 + 80 * t + 180 * glow));
        }
        png_write_row(write, row.data());
    }
    png_write_end(write, nullptr);
    png_destroy_write_struct(&write, &info);
    return png;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: builtin_images FONT.ttf OUT.cpp\n");
        return 2;
    }
    std::vector<Bytes> images;
    images.push_back(RawBlob(64, 64, [](double, double) { return 1.0; }));
    for (const auto& shape : Shapes()) images.push_back(RawBlob(64, 64, shape));
    std::vector<std::array<int, 4>> debugRects;
    images.push_back(FontSheet(argv[1], debugRects));
    std::vector<PageGlyph> pageGlyphs;
    const std::vector<uint8_t> page = BuiltinFontPage(argv[1], pageGlyphs);
    images.push_back(SplashPng());

    Bytes table(256, 0);
    PutWord(table, 0, static_cast<uint32_t>(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        table.resize((table.size() + 127) / 128 * 128, 0);
        PutWord(table, 4 + 8 * i, static_cast<uint32_t>(images[i].size()));
        PutWord(table, 8 + 8 * i, static_cast<uint32_t>(table.size()));
        table.insert(table.end(), images[i].begin(), images[i].end());
    }

    FILE* out = std::fopen(argv[2], "w");
    if (!out) {
        std::fprintf(stderr, "builtin_images: cannot write %s\n", argv[2]);
        return 1;
    }
    std::fprintf(out, "// Generated by tools/builtin/builtin_images; do not edit.\n#include <cstdint>\n\n"
                      "#include \"Files/Font/BuiltinFonts.h\"\n\n"
                      "alignas(128) extern const uint8_t g_BuiltinImageTable[];\n"
                      "alignas(128) const uint8_t g_BuiltinImageTable[] =\n");
    WriteBytes(out, table.data(), table.size());
    std::fprintf(out, "    ;\n\nconst uint8_t g_DebugFontGlyphs[kDebugFontGlyphCount][4] = {\n");
    for (const auto& r : debugRects) std::fprintf(out, "    {%d, %d, %d, %d},\n", r[0], r[1], r[2], r[3]);
    std::fprintf(out, "};\n\nconst BuiltinFontGlyph g_BuiltinFontGlyphs[kBuiltinFontGlyphCount] = {\n");
    for (const auto& g : pageGlyphs)
        std::fprintf(out, "    {%d, %d, %d, %d, %d, %d, %d, 0, nullptr},\n", g.character, g.x, g.y, g.width, g.height,
                     g.shift, g.offset);
    std::fprintf(out, "};\n\nconst uint8_t g_BuiltinFontPage[] =\n");
    WriteBytes(out, page.data(), page.size());
    std::fprintf(out, "    ;\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
