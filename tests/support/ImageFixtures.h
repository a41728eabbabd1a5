// Small image files made in memory by the codecs themselves, for tests that need a PNG, GIF or
// JPEG of a known content.
#pragma once
#include <cstdio>  // before jpeglib.h

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace image_fixtures {

// A PNG of packed sample rows (colour type and bit depth as libpng names them), with an optional
// palette (RGB triples) and transparency: a palette's alpha entries, or for a grey or RGB image the
// one colour key (grey, or red, green, blue) its tRNS chunk names.
struct PngSpec {
    int width = 1, height = 1;
    int colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    int depth = 8;
    std::vector<uint8_t> samples;  // height rows of packed samples, no padding
    std::vector<uint8_t> palette;
    std::vector<uint8_t> transparency;
};

inline std::vector<uint8_t> EncodePng(const PngSpec& spec) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + n);
        },
        [](png_structp) {});
    png_set_IHDR(png, info, spec.width, spec.height, spec.depth, spec.colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours;
    for (size_t i = 0; i + 2 < spec.palette.size(); i += 3)
        colours.push_back({spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
    if (!colours.empty()) png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    if (!spec.transparency.empty() && spec.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_tRNS(png, info, spec.transparency.data(), static_cast<int>(spec.transparency.size()), nullptr);
    } else if (!spec.transparency.empty()) {
        const std::vector<uint8_t>& t = spec.transparency;
        png_color_16 key{};
        key.gray = t[0];
        key.red = t[0];
        key.green = t.size() > 1 ? t[1] : 0;
        key.blue = t.size() > 2 ? t[2] : 0;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    const size_t rowBytes = spec.samples.size() / static_cast<size_t>(spec.height);
    for (int y = 0; y < spec.height; ++y)
        png_write_row(png, const_cast<png_bytep>(spec.samples.data() + rowBytes * static_cast<size_t>(y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An 8-bit RGBA PNG of these pixels.
// A PNG file read back as 8-bit RGBA, rows top first; ok is false when libpng cannot read it.
struct RgbaImage {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;

    // The pixel at (x, y) as 0xAABBGGRR (red in the low byte).
    uint32_t At(int x, int y) const {
        const uint8_t* p = pixels.data() + (size_t(y) * width + x) * 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
};
inline RgbaImage ReadPngFile(const std::string& path) {
    RgbaImage image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
    png.format = PNG_FORMAT_RGBA;
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        png_image_free(&png);
        return image;
    }
    image.ok = true;
    image.width = int(png.width);
    image.height = int(png.height);
    return image;
}

inline std::vector<uint8_t> EncodeRgbaPng(int width, int height, const std::vector<uint8_t>& rgba) {
    return EncodePng({width, height, PNG_COLOR_TYPE_RGB_ALPHA, 8, rgba, {}, {}});
}

// An 8-bit RGBA PNG of width x height pixels whose colour (0xRRGGBBAA) colourAt(x, y) gives, as the
// hexadecimal text that package descriptions take after "hex".
template <class ColourAt>
std::string RgbaPngHex(int width, int height, ColourAt colourAt) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colourAt(x, y);
            rgba.insert(rgba.end(), {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
    std::string hex;
    char pair[3];
    for (uint8_t b : EncodeRgbaPng(width, height, rgba)) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        hex += pair;
    }
    return hex;
}

// A GIF screen of screenWidth x screenHeight with one frame at (left, top); the colour map is the
// screen's or the frame's own; transparentIndex >= 0 adds a graphic control extension. An
// interlaced frame's rows are written in the four passes' order (the raster stays top first).
struct GifSpec {
    int screenWidth = 1, screenHeight = 1;
    int left = 0, top = 0, width = 1, height = 1;
    std::vector<uint8_t> raster;
    std::vector<GifColorType> colours;  // a power of two of them
    bool localMap = false;
    int transparentIndex = -1;
    bool interlaced = false;
    std::vector<GifColorType> frameColours;  // when given, the frame's own map beside the screen's
};

inline std::vector<uint8_t> EncodeGif(const GifSpec& spec) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* g, const GifByteType* data, int n) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(g->UserData);
            bytes->insert(bytes->end(), data, data + n);
            return n;
        },
        &error);
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(spec.colours.size()), spec.colours.data());
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, spec.screenWidth, spec.screenHeight, 8, 0, spec.localMap ? nullptr : map);
    if (spec.transparentIndex >= 0) {
        const GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(spec.transparentIndex)};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    }
    ColorMapObject* frameMap = spec.frameColours.empty() ? nullptr
                                                         : GifMakeMapObject(static_cast<int>(spec.frameColours.size()),
                                                                            spec.frameColours.data());
    EGifPutImageDesc(gif, spec.left, spec.top, spec.width, spec.height, spec.interlaced,
                     spec.localMap ? map : frameMap);
    std::vector<int> rows;
    const int passStart[] = {0, 4, 2, 1}, passStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < (spec.interlaced ? 4 : 1); ++pass)
        for (int y = spec.interlaced ? passStart[pass] : 0; y < spec.height; y += spec.interlaced ? passStep[pass] : 1)
            rows.push_back(y);
    for (int y : rows) EGifPutLine(gif, const_cast<GifPixelType*>(spec.raster.data() + y * spec.width), spec.width);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    if (frameMap != nullptr) GifFreeMapObject(frameMap);
    return out;
}

// A baseline JPEG of RGB pixels at quality 95.
inline std::vector<uint8_t> EncodeJpeg(int width, int height, const std::vector<uint8_t>& rgb) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + info.next_scanline * static_cast<size_t>(width) * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// A JPEG split as a vector bitmap of format 0 keeps it: the tables alone (a tables-only stream)
// and the image without them (an abbreviated stream), at quality 95.
struct SharedTablesJpeg {
    std::vector<uint8_t> tables;
    std::vector<uint8_t> image;
};
inline SharedTablesJpeg EncodeJpegSharedTables(int width, int height, const std::vector<uint8_t>& rgb) {
    SharedTablesJpeg out;
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    const auto take = [](unsigned char*& buffer, unsigned long size, std::vector<uint8_t>& into) {
        into.assign(buffer, buffer + size);
        std::free(buffer);
        buffer = nullptr;
    };
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    jpeg_write_tables(&info);  // marks the tables as written: the image leaves them out
    take(buffer, size, out.tables);
    size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    jpeg_start_compress(&info, FALSE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + info.next_scanline * static_cast<size_t>(width) * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    take(buffer, size, out.image);
    jpeg_destroy_compress(&info);
    return out;
}

}  // namespace image_fixtures
