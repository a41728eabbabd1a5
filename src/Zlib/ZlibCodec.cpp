#include "Zlib/ZlibCodec.h"

#include <zlib.h>

#include <new>

#include "Platform/MemoryManager.h"

static_assert(kZlibOk == Z_OK && kZlibStreamEnd == Z_STREAM_END && kZlibNeedDictionary == Z_NEED_DICT);
static_assert(kZlibStreamError == Z_STREAM_ERROR && kZlibDataError == Z_DATA_ERROR);
static_assert(kZlibMemoryError == Z_MEM_ERROR && kZlibBufferError == Z_BUF_ERROR);
static_assert(kZlibDefaultLevel == Z_DEFAULT_COMPRESSION);

struct ZlibCodec {
    z_stream z{};
    bool inflating = false;
};

namespace {

voidpf ZlibAlloc(voidpf, uInt items, uInt size) {
    const uint64_t bytes = static_cast<uint64_t>(items) * size;
    if (bytes == 0 || bytes > UINT32_MAX) return Z_NULL;
    return MemoryManager::Alloc(static_cast<uint32_t>(bytes), __FILE__, __LINE__, true);
}

void ZlibFree(voidpf, voidpf block) { MemoryManager::Free(block); }

// zlib counts in uInt: a larger block is offered in part.
uInt Clamp(size_t n) { return n > UINT32_MAX ? UINT32_MAX : static_cast<uInt>(n); }

}  // namespace

ZlibCodec* Zlib_NewDeflater(int32_t level, int32_t* result) {
    auto* codec = new (std::nothrow) ZlibCodec;
    if (codec == nullptr) {
        *result = Z_MEM_ERROR;
        return nullptr;
    }
    *result = deflateInit(&codec->z, level);
    if (*result != Z_OK) {
        delete codec;
        return nullptr;
    }
    return codec;
}

ZlibCodec* Zlib_NewInflater(int32_t* result) {
    auto* codec = new (std::nothrow) ZlibCodec;
    if (codec == nullptr) {
        *result = Z_MEM_ERROR;
        return nullptr;
    }
    codec->inflating = true;
    codec->z.zalloc = ZlibAlloc;
    codec->z.zfree = ZlibFree;
    *result = inflateInit(&codec->z);
    if (*result != Z_OK) {
        delete codec;
        return nullptr;
    }
    return codec;
}

void Zlib_Free(ZlibCodec* codec) {
    if (codec == nullptr) return;
    if (codec->inflating) inflateEnd(&codec->z);
    else deflateEnd(&codec->z);
    delete codec;
}

void Zlib_SetInput(ZlibCodec* codec, const uint8_t* data, size_t size) {
    // zlib never writes through next_in; its type predates const.
    codec->z.next_in = const_cast<Bytef*>(data);
    codec->z.avail_in = Clamp(size);
}

size_t Zlib_InputLeft(const ZlibCodec* codec) { return codec->z.avail_in; }

int32_t Zlib_Deflate(ZlibCodec* codec, uint8_t* out, size_t capacity, bool finish, size_t* produced) {
    codec->z.next_out = out;
    codec->z.avail_out = Clamp(capacity);
    const int32_t result = deflate(&codec->z, finish ? Z_FINISH : Z_NO_FLUSH);
    *produced = Clamp(capacity) - codec->z.avail_out;
    return result;
}

int32_t Zlib_Inflate(ZlibCodec* codec, uint8_t* out, size_t capacity, size_t* produced) {
    codec->z.next_out = out;
    codec->z.avail_out = Clamp(capacity);
    const int32_t result = inflate(&codec->z, Z_NO_FLUSH);
    *produced = Clamp(capacity) - codec->z.avail_out;
    return result;
}
