#include "Image/ImageDecode.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <cstring>

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>  // after jpeglib.h
#include <png.h>

#include "Files/IO/LoadSave.h"
#include "Files/Support/Common.h"

namespace {

int32_t s_textureScale = 1;
// Four times the largest texture a device offers: a bigger image is refused before any allocation.
int32_t s_maxSide = 4 * 16384;

// The side limit, and a pixel count whose 4-byte block stays below 1 GiB.
bool SizeAllowed(uint64_t width, uint64_t height) {
    return width > 0 && height > 0 && width <= uint64_t(s_maxSide) && height <= uint64_t(s_maxSide) &&
           width * height <= (uint64_t(1) << 28);
}

// ---------------------------------------------------------------------------------------------
// PNG

struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t cursor;
};

void PngRead(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->size - source->cursor) png_error(png, "read past the end of the data");
    std::memcpy(out, source->data + source->cursor, count);
    source->cursor += count;
}

// libpng reports through longjmp; warnings are not worth a line each.
void PngWarning(png_structp, png_const_charp) {}
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// One decode: the libpng objects live exactly as long as this.
class PngReader {
public:
    PngReader() {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
        if (m_png != nullptr) m_info = png_create_info_struct(m_png);
    }
    ~PngReader() { png_destroy_read_struct(m_png != nullptr ? &m_png : nullptr, m_info != nullptr ? &m_info : nullptr, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    // Reads the header and sets the transforms that make any PNG 8-bit RGBA; with pixels, decodes.
    bool Read(const uint8_t* data, size_t size, bool decode, std::vector<uint8_t>& pixels, int32_t& width,
              int32_t& height) {
        if (m_png == nullptr || m_info == nullptr) return false;
        PngSource source{data, size, 8};
        std::vector<png_bytep> rows;
        if (setjmp(png_jmpbuf(m_png)) != 0) return false;
        png_set_read_fn(m_png, &source, PngRead);
        png_set_sig_bytes(m_png, 8);
        // libpng reads a text, profile, palette-suggestion, calibration, scale or Exif chunk whole
        // into a block of the length its header claims, before reading a byte of it: a few damaged
        // bytes could ask for gigabytes. Nothing here uses them, so they are passed over as
        // unknown chunks are, read in small pieces (and a length past the data fails there).
        static const png_byte kUnused[] = {'t', 'E', 'X', 't', 0, 'z', 'T', 'X', 't', 0, 'i', 'T', 'X', 't', 0,
                                           'i', 'C', 'C', 'P', 0, 's', 'P', 'L', 'T', 0, 'p', 'C', 'A', 'L', 0,
                                           's', 'C', 'A', 'L', 0, 'e', 'X', 'I', 'f', 0};
        png_set_keep_unknown_chunks(m_png, PNG_HANDLE_CHUNK_NEVER, kUnused, sizeof kUnused / 5);
        png_read_info(m_png, m_info);
        png_uint_32 w = 0, h = 0;
        int depth = 0, colourType = 0;
        png_get_IHDR(m_png, m_info, &w, &h, &depth, &colourType, nullptr, nullptr, nullptr);
        if (!SizeAllowed(w, h)) return false;
        width = static_cast<int32_t>(w);
        height = static_cast<int32_t>(h);
        if (!decode) return true;
        // Alpha comes from an alpha channel or from a palette's transparency entries only: the
        // colour key a grey or RGB image's tRNS chunk names is not turned into alpha, so such an
        // image is opaque. Grey below 8 bits is widened to 8, 16-bit channels are cut to 8.
        const bool palette = colourType == PNG_COLOR_TYPE_PALETTE;
        const bool paletteAlpha = palette && png_get_valid(m_png, m_info, PNG_INFO_tRNS) != 0;
        if (palette) png_set_palette_to_rgb(m_png);
        if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(m_png);
        png_set_strip_16(m_png);
        if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(m_png);
        if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 && !paletteAlpha) png_set_add_alpha(m_png, 0xFF, PNG_FILLER_AFTER);
        png_set_interlace_handling(m_png);
        png_read_update_info(m_png, m_info);
        const size_t rowBytes = png_get_rowbytes(m_png, m_info);
        if (rowBytes != size_t(w) * 4) return false;
        pixels.resize(rowBytes * h);
        rows.resize(h);
        for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels.data() + rowBytes * y;
        png_read_image(m_png, rows.data());
        return true;
    }

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

bool ReadPNG(const uint8_t* data, uint32_t size, bool decode, std::vector<uint8_t>& pixels, int32_t& width,
             int32_t& height) {
    width = height = -1;
    bool read = false;
    if (!ImageDecode_IsPNG(data, size)) {
        OutputConsole->Output("Not a PNG\n");
    } else {
        PngReader reader;
        read = reader.Read(data, size, decode, pixels, width, height);
    }
    if (!read) {
        OutputConsole->Output("ReadPNG :: a PNG error occured\n");
        pixels.clear();
        width = height = -1;
    }
    return read;
}

// ---------------------------------------------------------------------------------------------
// JPEG

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

// The standard manager ends the process on a fatal error; this one returns to the decoder.
void JpegFatal(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->back, 1); }
void JpegMessage(j_common_ptr) {}
// Warnings are not worth a line each, but entropy data that stops short (the data ran out, or a
// marker cuts it) is a damaged image, as a cut PNG or GIF is: the decode ends there rather than
// making up the rest, so a few bytes that claim a huge image cost no more than they hold.
void JpegWarning(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_HIT_MARKER) JpegFatal(info);
}

const JOCTET kFakeEnd[2] = {0xFF, JPEG_EOI};

void JpegNothing(j_decompress_ptr) {}
// Data that runs out ends with an end-of-image marker rather than a read past the end.
boolean JpegFill(j_decompress_ptr info) {
    info->src->next_input_byte = kFakeEnd;
    info->src->bytes_in_buffer = sizeof kFakeEnd;
    return TRUE;
}
void JpegSkip(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* source = info->src;
    if (static_cast<size_t>(count) > source->bytes_in_buffer) {
        JpegFill(info);
        return;
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

// ---------------------------------------------------------------------------------------------
// GIF

struct GifSource {
    const uint8_t* data;
    size_t size;
    size_t cursor;
};

int GifRead(GifFileType* gif, GifByteType* out, int count) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    const size_t n = count <= 0 ? 0 : std::min(static_cast<size_t>(count), source->size - source->cursor);
    std::memcpy(out, source->data + source->cursor, n);
    source->cursor += n;
    return static_cast<int>(n);
}

// The transparent index a graphic control extension sets (its block: the byte count 4, flags,
// delay, index), or -1.
int TransparentIndex(const GifByteType* block) {
    return block != nullptr && block[0] == 4 && (block[1] & 1) != 0 ? block[4] : -1;
}

// Reads the records up to the first frame's descriptor, keeping the transparent index of the
// first graphic control extension before it; false when the file ends first or is damaged.
bool GifSkipToFirstFrame(GifFileType* gif, int& transparent) {
    transparent = -1;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) return false;
        if (record == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif) != GIF_ERROR;
        if (record != EXTENSION_RECORD_TYPE) return false;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
        if (code == GRAPHICS_EXT_FUNC_CODE && transparent < 0) transparent = TransparentIndex(block);
        while (block != nullptr)
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
}

// Draws the first frame onto the screen: its rows decode one at a time straight into place
// (interlaced frames in their four passes), so the frame is never held whole and the sides its
// descriptor claims are checked before anything is made for it.
bool GifDrawFirstFrame(GifFileType* gif, std::vector<uint8_t>& pixels) {
    int transparent = -1;
    if (!GifSkipToFirstFrame(gif, transparent)) return false;
    const GifImageDesc& frame = gif->Image;
    // The screen's (global) colour map colours the frame, as it always has, even where the frame
    // brings its own; a frame with only its own map takes that one; without either there are no
    // colours. Indices past the map's colours are left black.
    const ColorMapObject* map = gif->SColorMap != nullptr ? gif->SColorMap : frame.ColorMap;
    if (map == nullptr || !SizeAllowed(frame.Width, frame.Height)) return false;
    const int32_t screenWidth = gif->SWidth, screenHeight = gif->SHeight;
    pixels.assign(size_t(screenWidth) * screenHeight * 4, 0);
    std::vector<GifPixelType> row(static_cast<size_t>(frame.Width));
    constexpr int32_t kPassStart[] = {0, 4, 2, 1};
    constexpr int32_t kPassStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int32_t step = frame.Interlace ? kPassStep[pass] : 1;
        for (int32_t y = frame.Interlace ? kPassStart[pass] : 0; y < frame.Height; y += step) {
            if (DGifGetLine(gif, row.data(), frame.Width) == GIF_ERROR) return false;
            // The frame is placed at its offset and clipped to the screen.
            const int32_t sy = frame.Top + y;
            if (sy < 0 || sy >= screenHeight) continue;
            for (int32_t x = 0; x < frame.Width; ++x) {
                const int32_t sx = frame.Left + x;
                if (sx < 0 || sx >= screenWidth) continue;
                const int index = row[static_cast<size_t>(x)];
                uint8_t* out = pixels.data() + (size_t(sy) * screenWidth + sx) * 4;
                if (index < map->ColorCount) {
                    out[0] = map->Colors[index].Red;
                    out[1] = map->Colors[index].Green;
                    out[2] = map->Colors[index].Blue;
                }
                out[3] = index == transparent ? 0 : 0xFF;
            }
        }
    }
    return true;
}

}  // namespace

void ImageDecode_SetTextureScale(int32_t scale) { s_textureScale = scale < 1 ? 1 : scale; }
int32_t ImageDecode_GetTextureScale() { return s_textureScale; }
void ImageDecode_SetMaxSide(int32_t side) { s_maxSide = side < 1 ? 1 : side; }
int32_t ImageDecode_GetMaxSide() { return s_maxSide; }

bool ImageDecode_IsPNG(const uint8_t* data, uint32_t size) {
    return data != nullptr && size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

std::vector<uint8_t> ImageDecode_PNG(const uint8_t* data, uint32_t size, int32_t& width, int32_t& height,
                                     bool allowScale) {
    std::vector<uint8_t> pixels;
    if (!ReadPNG(data, size, true, pixels, width, height)) return pixels;
    for (int32_t factor = allowScale ? s_textureScale : 1; factor >= 2 && width >= 2 && height >= 2; factor /= 2) {
        HalfTextureRGBA(width / 2, height / 2, pixels.data(), width, height, pixels.data());
        width /= 2;
        height /= 2;
    }
    pixels.resize(static_cast<size_t>(width) * height * 4);
    return pixels;
}

bool ImageDecode_PNGInfo(const uint8_t* data, uint32_t size, int32_t& width, int32_t& height, bool allowScale) {
    std::vector<uint8_t> none;
    if (!ReadPNG(data, size, false, none, width, height)) return false;
    if (allowScale) {
        width /= s_textureScale;
        height /= s_textureScale;
    }
    return true;
}

namespace {

// The shared work of both JPEG forms: with tables, a tables-only stream is read first and the
// image after it may leave them out (an abbreviated image).
std::vector<uint8_t> DecodeJpeg(const uint8_t* tables, uint32_t tablesSize, const uint8_t* data, uint32_t size,
                                int32_t& width, int32_t& height) {
    width = height = -1;
    std::vector<uint8_t> pixels;
    if (data == nullptr || size == 0) return pixels;
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegFatal;
    error.manager.output_message = JpegMessage;
    error.manager.emit_message = JpegWarning;
    jpeg_source_mgr source{};
    std::vector<uint8_t> row;
    if (setjmp(error.back) != 0) {
        jpeg_destroy_decompress(&info);
        pixels.clear();
        width = height = -1;
        return pixels;
    }
    jpeg_create_decompress(&info);
    source.next_input_byte = data;
    source.bytes_in_buffer = size;
    source.init_source = JpegNothing;
    source.fill_input_buffer = JpegFill;
    source.skip_input_data = JpegSkip;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = JpegNothing;
    info.src = &source;
    if (tables != nullptr) {
        source.next_input_byte = tables;
        source.bytes_in_buffer = tablesSize;
        if (jpeg_read_header(&info, FALSE) != JPEG_HEADER_TABLES_ONLY) {
            jpeg_destroy_decompress(&info);
            return pixels;
        }
        source.next_input_byte = data;
        source.bytes_in_buffer = size;
    }
    int header = JPEG_HEADER_TABLES_ONLY;
    while (header == JPEG_HEADER_TABLES_ONLY) header = jpeg_read_header(&info, TRUE);
    if (header != JPEG_HEADER_OK || !SizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return pixels;
    }
    jpeg_start_decompress(&info);
    const int components = info.output_components;
    if (components != 1 && components != 3 && components != 4) {
        jpeg_destroy_decompress(&info);
        return pixels;
    }
    const uint32_t w = info.output_width, h = info.output_height;
    row.resize(size_t(w) * components);
    // The block grows row by row as the data decodes, rather than by the size the header claims:
    // data that stops short fails before much is allocated.
    while (info.output_scanline < h) {
        JSAMPROW rows[1] = {row.data()};
        const uint32_t y = info.output_scanline;
        if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
        pixels.resize(size_t(y + 1) * w * 4);
        uint8_t* out = pixels.data() + size_t(y) * w * 4;
        for (uint32_t x = 0; x < w; ++x, out += 4) {
            const uint8_t* in = row.data() + size_t(x) * components;
            if (components == 4) {
                std::memcpy(out, in, 4);
                continue;
            }
            out[0] = in[0];
            out[1] = components == 1 ? in[0] : in[1];
            out[2] = components == 1 ? in[0] : in[2];
            out[3] = 0xFF;
        }
    }
    pixels.resize(size_t(w) * h * 4);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return pixels;
}

}  // namespace

std::vector<uint8_t> ImageDecode_JPEG(const uint8_t* data, uint32_t size, int32_t& width, int32_t& height) {
    return DecodeJpeg(nullptr, 0, data, size, width, height);
}

std::vector<uint8_t> ImageDecode_JPEGWithTables(const uint8_t* tables, uint32_t tablesSize, const uint8_t* data,
                                                uint32_t size, int32_t& width, int32_t& height) {
    if (tables == nullptr || tablesSize == 0) return DecodeJpeg(nullptr, 0, data, size, width, height);
    return DecodeJpeg(tables, tablesSize, data, size, width, height);
}

std::vector<uint8_t> ImageDecode_GIF(const uint8_t* data, uint32_t size, int32_t& width, int32_t& height) {
    width = height = -1;
    std::vector<uint8_t> pixels;
    if (data == nullptr || size == 0) return pixels;
    GifSource source{data, size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, GifRead, &error);
    if (gif == nullptr) return pixels;
    if (SizeAllowed(gif->SWidth, gif->SHeight) && GifDrawFirstFrame(gif, pixels)) {
        width = gif->SWidth;
        height = gif->SHeight;
    } else {
        pixels.clear();
    }
    DGifCloseFile(gif, &error);
    return pixels;
}

void HalfTextureRGBA(int32_t newWidth, int32_t newHeight, uint8_t* out, int32_t oldWidth, int32_t oldHeight,
                     const uint8_t* in) {
    if (newWidth <= 0 || newHeight <= 0) return;
    const int64_t stepX = int64_t(oldWidth) * 65536 / newWidth, stepY = int64_t(oldHeight) * 65536 / newHeight;
    for (int32_t y = 0; y < newHeight; ++y) {
        const int64_t row = (y * stepY) >> 16;
        const int64_t below = std::min<int64_t>(row + 1, oldHeight - 1);
        for (int32_t x = 0; x < newWidth; ++x) {
            const int64_t column = (x * stepX) >> 16;
            const int64_t right = std::min<int64_t>(column + 1, oldWidth - 1);
            const uint8_t* a = in + (row * oldWidth + column) * 4;
            const uint8_t* b = in + (row * oldWidth + right) * 4;
            const uint8_t* c = in + (below * oldWidth + column) * 4;
            const uint8_t* d = in + (below * oldWidth + right) * 4;
            uint8_t pixel[4];
            for (int i = 0; i < 4; ++i) pixel[i] = static_cast<uint8_t>((a[i] + b[i] + c[i] + d[i]) >> 2);
            // Writing in place is safe: the output pixel lies at or before every source it reads.
            std::memcpy(out + (size_t(y) * newWidth + x) * 4, pixel, 4);
        }
    }
}

namespace {
void PngWrite(png_structp png, png_bytep data, png_size_t count) {
    if (std::fwrite(data, 1, count, static_cast<FILE*>(png_get_io_ptr(png))) != count) png_error(png, "write failed");
}
void PngFlush(png_structp) {}

// The steps of writing, each with the message its failure prints.
bool WritePng(png_structp png, png_infop info, FILE* file, const uint8_t* pixels, int32_t width, int32_t height) {
    const char* step = "[write_png_file] Error during init_io\n";
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png)) != 0) {
        OutputConsole->Output("%s", step);
        return false;
    }
    png_set_write_fn(png, file, PngWrite, PngFlush);
    step = "[write_png_file] Error during writing header\n";
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    step = "[write_png_file] Error during writing bytes";
    rows.resize(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(pixels + size_t(y) * width * 4);
    png_write_image(png, rows.data());
    step = "[write_png_file] Error during end of write";
    png_write_end(png, nullptr);
    return true;
}
}  // namespace

bool write_png_file(const char* fileName, const uint8_t* pixels, int32_t width, int32_t height) {
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    FILE* file = LoadSave_CreateSaveFile(fileName);
    if (file == nullptr) return false;
    bool written = false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr)
        OutputConsole->Output("[write_png_file] png_create_write_struct failed\n");
    else if (info == nullptr)
        OutputConsole->Output("[write_png_file] png_create_info_struct failed\n");
    else
        written = WritePng(png, info, file, pixels, width, height);
    png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
    if (std::fclose(file) != 0) written = false;
    return written;
}

std::vector<uint8_t> ImageDecode_ByContent(const uint8_t* data, uint32_t size, int32_t& width, int32_t& height,
                                           bool restAsPng) {
    std::vector<uint8_t> pixels;
    if (data == nullptr) return pixels;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        pixels = ImageDecode_JPEG(data, size, width, height);
        if (!pixels.empty()) return pixels;
    }
    if (size >= 4 && std::memcmp(data, "GIF8", 4) == 0) {
        pixels = ImageDecode_GIF(data, size, width, height);
        if (!pixels.empty()) return pixels;
    }
    if (restAsPng || ImageDecode_IsPNG(data, size)) pixels = ImageDecode_PNG(data, size, width, height, false);
    return pixels;
}
