// Operations on whole ranges of a buffer: the range copies, fill, files, base64, digests and
// the zlib and CRC-32 helpers.
#include <algorithm>
#include <cstring>

#include "Files/Buffer/Buffer.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Digest.h"
#include "Files/Support/Stream.h"
#include "Files/Support/TextBuffer.h"
#include "Files/Variable/RValueString.h"
#include "Platform/Crc32.h"
#include "Platform/MemoryManager.h"

namespace {

// Successful copies return a destination offset of 0 or more, so callers can test the result with
// >= 0, as ProcessLoads does.
constexpr int32_t kCopyRefused = -1;
constexpr const char* kUrlPrefixes[] = {"http://", "https://"};

// An offset brought into [0, size) by whole laps (size > 0).
int64_t IntoRange(int64_t offset, int64_t size) {
    // The remainder takes the sign of the offset, so a negative one needs one more lap added. With
    // size 10, offset -3 gives -3 and then 7, while 23 gives 3.
    const int64_t r = offset % size;
    return r < 0 ? r + size : r;
}

bool IsUrl(const char* name) {
    for (const char* prefix : kUrlPrefixes)
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) return true;
    return false;
}

// The source side of a range copy: offset and size after the source rule; wraps when the range
// runs past the end of a wrapping source.
struct SourceRange {
    int64_t offset;
    int64_t size;
    bool wraps;
};

// Needs sourceSize of at least 1, which both callers check first: the remainder and the clamp have
// no meaning on an empty source.
SourceRange SelectSource(int32_t sourceSize, int32_t sourceOffset, int32_t size, bool wrapSource) {
    // A negative size asks for as many bytes as the source holds.
    int64_t count = size < 0 ? sourceSize : size;
    if (wrapSource) {
        const int64_t offset = IntoRange(sourceOffset, sourceSize);
        // The count is not cut here, so it may exceed the source and read it for several laps.
        // With 10 bytes, offset 8 and size 5, the end is 13 and the range wraps.
        return {offset, count, offset + count > sourceSize};
    }
    // An offset past the end lands on the last byte instead of being refused. With 10 bytes,
    // offset 15 and size 4, this gives offset 9 and one byte.
    const int64_t offset = std::clamp<int64_t>(sourceOffset, 0, sourceSize - 1);
    count = std::min<int64_t>(count, sourceSize - offset);
    return {offset, count, false};
}

// Copies count bytes between two ring-like spaces, each continuing at 0 at its end when it wraps.
// after(destinationEnd) runs after each piece. Returns the final destination offset.
template <class AfterPiece>
int64_t CopyPieces(uint8_t* destination, int64_t destinationSize, int64_t destinationOffset, const uint8_t* source,
                   int64_t sourceSize, int64_t sourceOffset, int64_t count, AfterPiece&& after) {
    while (count > 0) {
        // Each piece stops at whichever end comes first. Copying 6 bytes from offset 3 of a 5-byte
        // source to offset 6 of an 8-byte destination takes 2 bytes, then both sides restart at 0
        // and the other 4 follow; the result is 4.
        const int64_t piece = std::min({count, destinationSize - destinationOffset, sourceSize - sourceOffset});
        std::memcpy(destination + destinationOffset, source + sourceOffset, static_cast<size_t>(piece));
        destinationOffset += piece;
        sourceOffset += piece;
        count -= piece;
        // Called before the offset is folded back, so a piece that reaches the end reports the
        // full destination size and not 0.
        after(destinationOffset);
        destinationOffset %= destinationSize;
        sourceOffset %= sourceSize;
    }
    return destinationOffset;
}

void SetText(RValue* out, const char* text) { RValue_SetString(out, text); }

}  // namespace

// Puts a range of raw memory into a buffer under one of three destination rules: grow to fit, cut
// at the end, or wrap round. Grow wins when both grow and wrapDestination are set. Returns the
// offset after the last byte written; a copy done in pieces that stops exactly at the end returns
// 0.
int32_t Buffer_CopyMemory(IBuffer* buffer, const uint8_t* source, int32_t sourceSize, int32_t sourceOffset, int32_t size,
                          int32_t destinationOffset, bool grow, bool wrapDestination, bool wrapSource) {
    if (buffer == nullptr || source == nullptr || sourceSize < 1) return kCopyRefused;
    SourceRange range = SelectSource(sourceSize, sourceOffset, size, wrapSource);
    int64_t offset = destinationOffset;
    bool destinationWraps = false;
    if (grow) {
        offset = std::max<int64_t>(offset, 0);
        // Summed in 64 bits: two large int32 values would overflow before the limit could be
        // tested.
        const int64_t end = offset + range.size;
        if (end > IBuffer::kLargestSize) return kCopyRefused;
        if (buffer->size < end) {
            buffer->Resize(static_cast<int32_t>(end));
            // The size is read back because that is how a failed Resize shows here; copying
            // without this test could write past the data.
            if (buffer->size < end) return kCopyRefused;
        }
    } else {
        if (buffer->size < 1) return kCopyRefused;
        if (!wrapDestination) {
            offset = std::max<int64_t>(offset, 0);
            // Unlike a source offset, a destination offset at or past the end is refused, not
            // moved to the last byte.
            if (offset >= buffer->size) return kCopyRefused;
            // The part that does not fit is dropped: 5 bytes to offset 8 of a 10-byte buffer store
            // 2.
            range.size = std::min<int64_t>(range.size, buffer->size - offset);
        } else {
            offset = IntoRange(offset, buffer->size);
            destinationWraps = offset + range.size > buffer->size;
        }
    }
    // With no end crossed on either side a single copy is enough. A range of 0 bytes copies
    // nothing but still returns its offset.
    if (!range.wraps && !destinationWraps) {
        if (range.size > 0) std::memcpy(buffer->data + offset, source + range.offset, static_cast<size_t>(range.size));
        offset += range.size;
        buffer->RaiseUsedSize(offset);
        return static_cast<int32_t>(offset);
    }
    return static_cast<int32_t>(CopyPieces(buffer->data, buffer->size, offset, source, sourceSize, range.offset,
                                           range.size, [buffer](int64_t end) { buffer->RaiseUsedSize(end); }));
}

// Follows the rules of Buffer_CopyMemory without the growing case. The destination is plain memory
// with no used size to raise, hence the empty callback for the pieces.
int32_t Buffer_CopyToMemory(uint8_t* destination, int32_t destinationSize, const uint8_t* source, int32_t sourceSize,
                            int32_t sourceOffset, int32_t size, int32_t destinationOffset, bool wrapDestination,
                            bool wrapSource) {
    if (destination == nullptr || destinationSize <= 0 || source == nullptr || sourceSize <= 0) return kCopyRefused;
    SourceRange range = SelectSource(sourceSize, sourceOffset, size, wrapSource);
    int64_t offset = destinationOffset;
    bool destinationWraps = false;
    if (wrapDestination) {
        offset = IntoRange(offset, destinationSize);
        destinationWraps = offset + range.size > destinationSize;
    } else {
        offset = std::max<int64_t>(offset, 0);
        if (offset >= destinationSize) return kCopyRefused;
        range.size = std::min<int64_t>(range.size, destinationSize - offset);
    }
    if (!range.wraps && !destinationWraps) {
        if (range.size > 0) std::memcpy(destination + offset, source + range.offset, static_cast<size_t>(range.size));
        return static_cast<int32_t>(offset + range.size);
    }
    return static_cast<int32_t>(CopyPieces(destination, destinationSize, offset, source, sourceSize, range.offset,
                                           range.size, [](int64_t) {}));
}

// The destination's kind decides whether it grows or wraps, and this buffer's kind whether the
// source wraps. A refused copy is not reported to the caller.
void IBuffer::Copy(int32_t sourceOffset, int32_t count, IBuffer* destination, int32_t destinationOffset) {
    if (destination == nullptr) return;
    Buffer_CopyMemory(destination, data, size, sourceOffset, count, destinationOffset, Buffer_CopyGrows(destination),
                      Buffer_CopyWraps(destination), kind == buffer_wrap);
}

// Only the first piece starts at offset; later ones start at 0. The buffer must not be empty, or
// the loop would make no progress; Fill returns early in that case.
void IBuffer::ZeroAt(int64_t offset, int64_t count) {
    while (count > 0) {
        const int64_t piece = std::min<int64_t>(count, size - offset);
        std::memset(data + offset, 0, static_cast<size_t>(piece));
        count -= piece;
        offset = 0;
    }
}

// Encodes the value once, then repeats it in one of two layouts: at fixed steps when stride is
// positive, otherwise at the buffer's alignment. clearGaps decides whether the bytes between
// values become zero or keep their contents.
void IBuffer::Fill(int32_t offset, int32_t count, int32_t type, const RValue* value, int32_t stride, bool clearGaps) {
    if (size <= 0) return;
    uint8_t fixed[8];
    const uint8_t* bytes = nullptr;
    const int32_t length = Buffer_EncodeValue(type, value, fixed, &bytes);
    // Without a length the aligned loop below would not advance and could not end.
    if (length == 0) return;

    int64_t at = offset;
    int64_t total = count < 0 ? size : count;
    // A wrap buffer accepts any offset and a total larger than itself. Other kinds refuse an
    // offset outside the data and cut the total at the end.
    if (kind == buffer_wrap) {
        at = IntoRange(at, size);
    } else {
        if (at < 0 || at >= size) return;
        total = std::min<int64_t>(total, size - at);
    }
    // Positions run on a straight line past the buffer's size; store folds them back, so the loops
    // need no wrap handling of their own.
    const int64_t end = at + total;
    // Every byte stored goes through here: in the data on a wrap buffer, where it laps.
    auto store = [&](int64_t where, int64_t n, bool zero) {
        const int64_t start = kind == buffer_wrap ? IntoRange(where, size) : where;
        if (zero)
            ZeroAt(start, n);
        else
            StoreAt(start, bytes, static_cast<int32_t>(n));
        RaiseUsedSize(n >= size ? size : start + n);
    };

    if (stride > 0) {
        // A value longer than the stride is cut to it, so neighbours do not overlap. With a 4-byte
        // value, stride 6 and a total of 10 from offset 0, values go to 0-3 and 6-9 and the gap is
        // 4-5.
        const int64_t piece = std::min<int64_t>(length, stride);
        for (; at < end; at += stride) {
            const int64_t valueBytes = std::min(piece, end - at);
            store(at, valueBytes, false);
            const int64_t gap = std::min<int64_t>(stride, end - at) - valueBytes;
            if (clearGaps && gap > 0) store(at + valueBytes, gap, true);
        }
        return;
    }

    // The mask works only for an alignment that is a power of two: 4 gives 3, and (at + 3) & ~3
    // rounds up to the next multiple of 4.
    const int64_t mask = alignment - 1;
    int64_t filled = 0;
    bool writeNext = (at & mask) == 0 && length <= total;
    // From an aligned value on the stores repeat every period. On a wrap buffer a fill longer than
    // the buffer overwrites its own earlier laps, so whole periods are passed over as long as more
    // than a lap is left: the bytes, and the used size, come out as if every lap were stored.
    const int64_t period = (length + mask) & ~mask;
    while (filled < total) {
        if (writeNext && kind == buffer_wrap) {
            // One lap and one period are held back from skipping. With size 16, a 3-byte value,
            // alignment 4 and a total of 100, the period is 4 and spare is 80, so 80 bytes are
            // passed over and the last 20 are stored.
            const int64_t spare = total - filled - size - period;
            if (spare >= period) {
                const int64_t skipped = spare / period * period;
                at += skipped;
                filled += skipped;
            }
        }
        if (writeNext) {
            store(at, length, false);
            at += length;
            filled += length;
            // Sends the next round to the gap step, which pads up to the next aligned position
            // before another value may follow.
            writeNext = false;
            continue;
        }
        // With alignment 4, a 3-byte value, offset 1 and a total of 10, the gap 1-3 comes first,
        // then a value at 4-6, a gap at 7 and a value at 8-10.
        int64_t gapEnd = std::min((at + mask) & ~mask, end);
        if (gapEnd == at) {
            // An aligned position with no room for a whole value ends the fill: the tail is a gap.
            if (filled + length > total) {
                // A 4-byte value in 10 bytes at alignment 1 is stored at 0 and 4; bytes 8 and 9
                // are this tail.
                gapEnd = end;
            } else {
                writeNext = true;
                continue;
            }
        }
        if (clearGaps) store(at, gapEnd - at, true);
        filled += gapEnd - at;
        at = gapEnd;
        writeNext = filled + length <= total;
    }
}

// Copies a range into a new block that the caller must free. False means a null output pointer
// only: a failed allocation returns true with a null block, so callers test the block. The range
// is cut at the end even on a wrap buffer.
bool IBuffer::ExtractRange(uint8_t** block, int32_t* count, int32_t offset, int32_t rangeSize) {
    if (block == nullptr || count == nullptr) return false;
    // An empty buffer gives an empty range: the clamp below would point before the data.
    int64_t start = 0;
    int64_t n = 0;
    if (size > 0) {
        // An offset past the end is moved to the last byte: size 10 and offset 12 give start 9 and
        // one byte.
        start = std::clamp<int64_t>(offset, 0, size - 1);
        n = std::min<int64_t>(rangeSize < 0 ? size : rangeSize, size - start);
    }
    // One spare byte, so an empty range is still a block.
    *block = static_cast<uint8_t*>(MM_ALLOC(static_cast<uint32_t>(n + 1), false));
    *count = 0;
    if (*block == nullptr) return true;
    if (n > 0) std::memcpy(*block, data + start, static_cast<size_t>(n));
    *count = static_cast<int32_t>(n);
    return true;
}

bool IBuffer::Save(const char* fileName, int32_t offset, int32_t rangeSize) {
    if (fileName == nullptr) return false;
    uint8_t* block = nullptr;
    int32_t count = 0;
    ExtractRange(&block, &count, offset, rangeSize);
    if (block == nullptr) return false;
    const bool written = LoadSave_WriteSaveFile(fileName, block, static_cast<size_t>(count));
    MemoryManager::Free(block);
    return written;
}

bool IBuffer::Load(const char* fileName, int32_t sourceOffset, int32_t rangeSize, int32_t destinationOffset) {
    // URLs are turned down before any file is looked for.
    if (fileName == nullptr || IsUrl(fileName)) return false;
    int32_t fileSize = 0;
    uint8_t* bytes = nullptr;
    // The save area comes first. If the file exists there but cannot be read, the game folder is
    // not tried.
    if (LoadSave_SaveFileExists(fileName))
        bytes = LoadSave_ReadSaveFile(fileName, &fileSize);
    else if (LoadSave_BundleFileExists(fileName))
        bytes = LoadSave_ReadBundleFile(fileName, &fileSize);
    if (bytes == nullptr) return false;
    // The copy's result does not affect the return value: true says that the file was read, not
    // that bytes were stored.
    Buffer_CopyMemory(this, bytes, fileSize, sourceOffset, rangeSize, destinationOffset, Buffer_CopyGrows(this),
                      Buffer_CopyWraps(this), false);
    MemoryManager::Free(bytes);
    return true;
}

void IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t rangeSize) {
    uint8_t* block = nullptr;
    int32_t count = 0;
    ExtractRange(&block, &count, offset, rangeSize);
    // On a failed allocation, here or for the text, out keeps the value it had.
    if (block == nullptr) return;
    char* text = static_cast<char*>(MM_ALLOC(static_cast<uint32_t>(Base64_EncodedBytes(count)), false));
    if (text != nullptr) {
        Base64_Encode(block, static_cast<size_t>(count), text);
        SetText(out, text);
    }
    MemoryManager::Free(text);
    MemoryManager::Free(block);
}

bool IBuffer::Base64Decode(const char* text, int32_t destinationOffset, int32_t rangeSize) {
    if (text == nullptr) return false;
    const size_t capacity = Base64_DecodeCapacity(std::strlen(text));
    // Tested before the casts below, which would cut a larger capacity short.
    if (capacity > static_cast<size_t>(kLargestSize)) return false;
    uint8_t* block = static_cast<uint8_t*>(MM_ALLOC(static_cast<uint32_t>(capacity), true));
    if (block == nullptr) return false;
    Base64_Decode(text, static_cast<int32_t>(capacity), block, false);
    // The source length is the capacity worked out from the text's length, not a count reported by
    // the decoder.
    Buffer_CopyMemory(this, block, static_cast<int32_t>(capacity), 0, rangeSize, destinationOffset,
                      Buffer_CopyGrows(this), Buffer_CopyWraps(this), false);
    MemoryManager::Free(block);
    return true;
}

// Feeds the range to sink in order without copying it. A wrap buffer is read round its end, for
// several laps if the count asks for it: size 10, offset 8 and count 5 give 2 bytes from 8, then 3
// from 0. Sink must therefore accept its input in parts.
template <class Sink>
void IBuffer::DigestRange(int32_t offset, int32_t rangeSize, Sink&& sink) const {
    if (size <= 0) return;
    int64_t count = rangeSize < 0 ? size : rangeSize;
    if (kind == buffer_wrap) {
        int64_t at = IntoRange(offset, size);
        while (count > 0) {
            const int64_t piece = std::min<int64_t>(count, size - at);
            sink(data + at, static_cast<size_t>(piece));
            count -= piece;
            at = 0;
        }
        return;
    }
    const int64_t at = std::clamp<int64_t>(offset, 0, size - 1);
    count = std::min<int64_t>(count, size - at);
    if (count > 0) sink(data + at, static_cast<size_t>(count));
}

void IBuffer::Md5(RValue* out, int32_t offset, int32_t rangeSize) {
    // An empty buffer leaves out unchanged here, while Sha1 goes on and gives the digest of no
    // bytes.
    if (size <= 0) return;
    MD5Context context;
    MD5_Init(&context);
    DigestRange(offset, rangeSize, [&](const uint8_t* bytes, size_t n) { MD5_Update(&context, bytes, n); });
    MD5_Final(&context);
    char text[kMD5TextBytes];
    MD5_ToText(&context, text);
    SetText(out, text);
}

void IBuffer::Sha1(RValue* out, int32_t offset, int32_t rangeSize) {
    SHA1Context context;
    SHA1_Reset(&context);
    DigestRange(offset, rangeSize, [&](const uint8_t* bytes, size_t n) { SHA1_Input(&context, bytes, n); });
    SHA1_Result(&context);
    char text[kSHA1TextBytes];
    SHA1_ToText(&context, text);
    SetText(out, text);
}

namespace {

// A grow buffer holding the first count bytes of stream.
IBuffer* BufferFromStream(const CStream& stream, int64_t count) {
    if (count > IBuffer::kLargestSize) return nullptr;
    IBuffer* buffer = new Buffer_Standard(static_cast<int32_t>(count), buffer_grow, 1);
    // A constructor has no return value, so a size other than the one asked for is taken as
    // failure.
    if (buffer->size != count) {
        delete buffer;
        return nullptr;
    }
    if (count > 0) std::memcpy(buffer->data, stream.GetData(), static_cast<size_t>(count));
    return buffer;
}

// Runs codec from a copy of the range into a fresh stream and returns the output as a new buffer
// owned by the caller. Null means that the block, the codec or the new buffer failed; self is not
// changed.
template <class Codec>
IBuffer* Transcode(IBuffer* self, int32_t offset, int32_t rangeSize, Codec&& codec) {
    uint8_t* block = nullptr;
    int32_t count = 0;
    self->ExtractRange(&block, &count, offset, rangeSize);
    if (block == nullptr) return nullptr;
    CStream source;
    source.SetExternal(block, count);
    CStream result;
    // A codec reports success with 0. The result stream's position afterwards is taken as the
    // length of the output.
    IBuffer* buffer = codec(&source, &result) == 0 ? BufferFromStream(result, result.GetPosition()) : nullptr;
    // Freed only after the codec has finished with the source stream set on this block.
    MemoryManager::Free(block);
    return buffer;
}

constexpr int32_t kDefaultCompression = -1;

}  // namespace

IBuffer* IBuffer::Compress(int32_t offset, int32_t rangeSize) {
    return Transcode(this, offset, rangeSize,
                     [](CStream* src, CStream* dst) { return Stream_Deflate(src, dst, kDefaultCompression); });
}

IBuffer* IBuffer::Decompress(int32_t offset, int32_t rangeSize) {
    return Transcode(this, offset, rangeSize, [](CStream* src, CStream* dst) { return Stream_Inflate(src, dst); });
}

// Works on an extracted copy, so the range stops at the end of a wrap buffer, where Md5 and Sha1
// would continue at 0.
uint32_t IBuffer::Crc32(int32_t offset, int32_t rangeSize) {
    uint8_t* block = nullptr;
    int32_t count = 0;
    ExtractRange(&block, &count, offset, rangeSize);
    // A failed allocation gives the same result as an empty range.
    const uint32_t crc = block != nullptr ? Crc32_Buffer(block, count) : Crc32_Buffer("", 0);
    MemoryManager::Free(block);
    return crc;
}
