/*
 * Keeps bytes in one memory-manager block with a position, and builds records, zlib streams, hex
 * text and byte substitution on it. Record reads ask Remaining what is left before they copy, and
 * writes go through Reserve, which grows the block first. Since writing moves the position, a
 * stream that was just filled must be set back to 0 before its bytes are read. A borrowed stream
 * points into another owner's bytes and must not outlive them. Compressed records join these
 * parts: a length, then a zlib stream fed through the codec in blocks.
 */
#include "Files/Support/Stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "Files/IO/LoadSave.h"
#include "Files/Support/Common.h"
#include "Files/Support/Scramble.h"
#include "Platform/MemoryManager.h"
#include "Zlib/ZlibCodec.h"

static_assert(std::endian::native == std::endian::little, "records are copied as little-endian");

namespace {

// Compression and inflation work through fixed blocks whatever the stream's size.
constexpr int64_t kZlibBlock = 16384;

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Letters have bit 6 set; their low nibble counts from 1 ('A' is 0x41).
uint8_t HexValue(char c) {
    const uint8_t x = static_cast<uint8_t>(c);
    // Upper and lower case differ only in bit 5, which neither mask looks at: 'B' (0x42) and 'b'
    // (0x62) both give 2 + 9 = 11, while '7' (0x37) gives 7.
    return static_cast<uint8_t>((x & 15) + ((x & 0x40) != 0 ? 9 : 0));
}

}  // namespace

// A size outside 1..kMaxSize, or a failed allocation, leaves an empty stream that can still grow
// through writes.
CStream::CStream(int64_t initialSize) {
    if (initialSize <= 0 || initialSize > kMaxSize) return;
    m_data = static_cast<uint8_t*>(MM_ALLOC(static_cast<uint32_t>(initialSize), true));
    if (m_data != nullptr) m_size = initialSize;
}

CStream::~CStream() { Drop(); }

// The position is left alone, so a caller that wants it at 0 sets it after this call. LoadFile
// relies on that to keep its position.
void CStream::Drop() {
    if (!m_borrowed) MemoryManager::Free(m_data);
    m_borrowed = false;
    m_data = nullptr;
    m_size = 0;
}

// The bytes must stay alive while the stream looks at them, and must not lie in this stream's own
// block, which Drop frees first. Casting const away is workable because Reserve and Scramble
// refuse borrowed streams.
void CStream::SetExternal(const void* data, int64_t size) {
    Drop();
    m_borrowed = true;
    if (data != nullptr && size > 0) {
        m_data = static_cast<uint8_t*>(const_cast<void*>(data));
        m_size = size;
    }
    m_position = 0;
}

int64_t CStream::Seek(int64_t offset, int16_t origin) {
    int64_t base;
    switch (origin) {
        case 0: base = 0; break;
        case 1: base = m_position; break;
        case 2: base = m_size; break;
        default: return m_position;
    }
    int64_t target;
    // Only a sum that overflows is rejected. The target may still be negative or past the size:
    // reads then find nothing, and a write past the size fills the gap with zeros.
    if (!__builtin_add_overflow(base, offset, &target)) m_position = target;
    return m_position;
}

int64_t CStream::Remaining() const {
    if (m_position < 0 || m_position >= m_size) return 0;
    return m_size - m_position;
}

int64_t CStream::Read(void* dst, int64_t n) {
    if (dst == nullptr || n <= 0) return 0;
    const int64_t count = std::min(n, Remaining());
    if (count <= 0) return 0;
    std::memcpy(dst, m_data + m_position, static_cast<size_t>(count));
    m_position += count;
    return count;
}

bool CStream::ReadExact(void* dst, int64_t n) {
    // Callers pass the size of a fixed type, so n is positive and a position outside the storage,
    // where Remaining gives 0, fails here. With 5 bytes left an 8-byte read takes none of them.
    if (Remaining() < n) return false;
    std::memcpy(dst, m_data + m_position, static_cast<size_t>(n));
    m_position += n;
    return true;
}

int32_t CStream::ReadInteger() {
    int32_t v = 0;
    return ReadExact(&v, sizeof v) ? v : 0;
}

int64_t CStream::ReadInt64() {
    int64_t v = 0;
    return ReadExact(&v, sizeof v) ? v : 0;
}

double CStream::ReadReal() {
    double v = 0.0;
    return ReadExact(&v, sizeof v) ? v : 0.0;
}

bool CStream::ReadBoolean() { return ReadInteger() != 0; }

bool CStream::ReadLength(int32_t* length) {
    *length = 0;
    int32_t v = 0;
    // One to three leftover bytes also count as nothing left and stay unread.
    if (!ReadExact(&v, sizeof v)) return true;  // nothing left: a zero length
    if (v < 0) {
        // Steps back over the four length bytes, so a refused record leaves the position where it
        // began.
        m_position -= sizeof v;
        return false;
    }
    *length = v;
    return true;
}

char* CStream::ReadString() {
    int32_t length = 0;
    if (!ReadLength(&length) || length == 0) return nullptr;
    // A length past the end takes what remains: the block is sized by what remains too, so a
    // damaged length cannot make it allocate (and clear) up to 2 GiB for a few bytes.
    const int64_t count = std::min<int64_t>(length, std::max<int64_t>(Remaining(), 0));
    // The extra cleared byte is the terminator, as Read adds none. A length of 10 with 4 bytes
    // left makes a 5-byte block.
    char* text = static_cast<char*>(MM_ALLOC(static_cast<uint32_t>(count) + 1, true));
    if (text == nullptr) return nullptr;
    Read(text, count);
    return text;
}

CStream* CStream::ReadStream() {
    const int64_t start = m_position;
    int32_t length = 0;
    if (!ReadLength(&length)) return nullptr;
    auto* sub = new (std::nothrow) CStream(0);
    if (sub == nullptr) {
        m_position = start;
        return nullptr;
    }
    // Worked out before the copy, which moves the position and so changes Remaining. A smaller
    // count afterwards means the new stream could not grow, and the read is undone.
    const int64_t expected = length == 0 ? m_size : std::min<int64_t>(length, Remaining());
    if (sub->CopyFromStream(this, length, false) != expected) {
        delete sub;
        m_position = start;
        return nullptr;
    }
    sub->m_position = 0;
    return sub;
}

bool CStream::Reserve(int64_t n) {
    // Bounding both terms first keeps their sum far from 64-bit overflow.
    if (m_borrowed || m_position < 0 || m_position > kMaxSize || n > kMaxSize) return false;
    const int64_t needed = m_position + n;
    if (needed <= m_size) return true;
    if (needed > kMaxSize) return false;
    // Four-byte writes into an empty stream give sizes 4, 8, 16: after the third the position is
    // 12 and the last 4 bytes are a zero tail. Near the limit, where doubling would exceed
    // kMaxSize, just the needed size is taken.
    int64_t grown = std::max(2 * m_size, needed);
    if (grown > kMaxSize) grown = needed;
    void* block = MemoryManager::ReAlloc(m_data, static_cast<uint32_t>(grown), __FILE__, __LINE__);
    if (block == nullptr) return false;
    m_data = static_cast<uint8_t*>(block);
    // A reused larger block (after FromHex) may hold old bytes past the size.
    std::memset(m_data + m_size, 0, static_cast<size_t>(grown - m_size));
    m_size = grown;
    return true;
}

int64_t CStream::Write(const void* src, int64_t n) {
    if (src == nullptr || n <= 0 || !Reserve(n)) return 0;
    std::memmove(m_data + m_position, src, static_cast<size_t>(n));
    m_position += n;
    return n;
}

int64_t CStream::WriteInteger(int32_t v) { return Write(&v, sizeof v); }
int64_t CStream::WriteInt64(int64_t v) { return Write(&v, sizeof v); }
int64_t CStream::WriteReal(double v) { return Write(&v, sizeof v); }
int64_t CStream::WriteBoolean(bool b) { return WriteInteger(b ? 1 : 0); }

int64_t CStream::WriteString(const char* s) {
    const size_t length = s != nullptr ? std::strlen(s) : 0;
    // Room for the length and the text is taken together, so the record goes in whole or not at
    // all.
    if (length > static_cast<size_t>(kMaxSize) || !Reserve(sizeof(int32_t) + static_cast<int64_t>(length)))
        return 0;
    int64_t written = WriteInteger(static_cast<int32_t>(length));
    if (length > 0) written += Write(s, static_cast<int64_t>(length));
    return written;
}

int32_t CStream::WriteCompressedStream(CStream* src) {
    if (src == nullptr || src == this) return kZlibStreamError;
    const int64_t kept = src->m_position;
    // Stream_Deflate starts at the position, so all of src is compressed only from 0. The old
    // position is put back before the result is checked, on failure too.
    src->m_position = 0;
    CStream packed(0);
    const int32_t result = Stream_Deflate(src, &packed, kZlibDefaultLevel);
    src->m_position = kept;
    if (result != kZlibOk) return result;
    // The record carries the temporary stream's storage length, zero tail included: readers stop
    // at the end of the zlib stream and skip the rest with the length.
    const int64_t length = packed.m_size;
    // Reserving prefix and data at once keeps a failure from leaving a length without its bytes.
    if (!Reserve(sizeof(int32_t) + length)) return -1;
    WriteInteger(static_cast<int32_t>(length));
    // Deflating left the position at the end of the output; without this the copy would take only
    // the zero tail.
    packed.m_position = 0;
    CopyFromStream(&packed, length, false);
    return kZlibOk;
}

int64_t CStream::CopyFromStream(CStream* src, int64_t length, bool borrow) {
    if (src == nullptr || src == this) return 0;
    // This case comes before borrow is looked at, so length 0 copies the bytes even when a view
    // was asked for. If the write fails, src is left at 0.
    if (length == 0) {
        src->m_position = 0;
        const int64_t written = src->m_size > 0 ? Write(src->m_data, src->m_size) : 0;
        if (written == src->m_size) src->m_position = src->m_size;
        return written;
    }
    const int64_t count = std::max<int64_t>(0, std::min(length, src->Remaining()));
    if (borrow) {
        // The view replaces whatever this stream held, and src keeps ownership of the bytes.
        Drop();
        m_borrowed = true;
        m_data = count > 0 ? src->m_data + src->m_position : nullptr;
        m_size = m_position = count;
        src->m_position += count;
        return count;
    }
    if (count == 0) return 0;
    const int64_t written = Write(src->m_data + src->m_position, count);
    src->m_position += written;
    return written;
}

void CStream::FromHex(const char* text) {
    // Null or empty text changes nothing, whereas text without a single valid pair empties the
    // stream.
    if (text == nullptr || text[0] == '\0') return;
    int64_t count = 0;
    // Testing text[i] first keeps text[i + 1] within the terminator. An odd last digit is ignored:
    // "4A6" gives the one byte 0x4A.
    for (size_t i = 0; text[i] != '\0' && text[i + 1] != '\0'; i += 2)
        if (IsHexDigit(text[i]) && IsHexDigit(text[i + 1])) ++count;
    if (count == 0 || count > kMaxSize) {
        Drop();
        m_position = 0;
        return;
    }
    uint8_t* block;
    // A borrowed block is not ours to reallocate, so the bytes go into a new one. Until the
    // allocation succeeds the stream stays as it was.
    if (m_borrowed) {
        block = static_cast<uint8_t*>(MM_ALLOC(static_cast<uint32_t>(count), true));
    } else {
        block = static_cast<uint8_t*>(
            MemoryManager::ReAlloc(m_data, static_cast<uint32_t>(count), __FILE__, __LINE__));
    }
    if (block == nullptr) return;
    m_borrowed = false;
    m_data = block;
    m_size = count;
    m_position = 0;
    // Bytes come from the text's leading pairs in order, as the count was made.
    for (int64_t i = 0; i < count; ++i)
        m_data[i] = static_cast<uint8_t>(16 * HexValue(text[2 * i]) + HexValue(text[2 * i + 1]));
}

void CStream::ToHex(char** out) const {
    *out = nullptr;
    // The position can be set past the size, so it is capped to the storage. Even at kMaxSize, 2 *
    // count + 1 is 4294967295, which still fits the 32-bit request.
    const int64_t count = std::min(m_position, m_size);
    if (count <= 0) return;
    char* text = static_cast<char*>(MM_ALLOC(static_cast<uint32_t>(2 * count + 1), false));
    if (text == nullptr) return;
    for (int64_t i = 0; i < count; ++i) {
        text[2 * i] = kHexDigits[m_data[i] >> 4];
        text[2 * i + 1] = kHexDigits[m_data[i] & 15];
    }
    text[2 * count] = '\0';
    *out = text;
}

void CStream::LoadFile(const char* name, int64_t skip) {
    Drop();
    int32_t length = 0;
    uint8_t* file = nullptr;
    if (LoadSave_SaveFileExists(name))
        file = LoadSave_ReadSaveFile(name, &length);
    else if (LoadSave_BundleFileExists(name))
        file = LoadSave_ReadBundleFile(name, &length);
    if (file == nullptr) return;
    skip = std::max<int64_t>(skip, 0);
    if (skip >= length) {
        MemoryManager::Free(file);
        return;
    }
    if (skip == 0) {
        // The stream takes over the file's block without a copy, and Drop frees it later.
        m_data = file;
    } else {
        m_data = static_cast<uint8_t*>(MM_ALLOC(static_cast<uint32_t>(length - skip), false));
        if (m_data != nullptr) std::memcpy(m_data, file + skip, static_cast<size_t>(length - skip));
        MemoryManager::Free(file);
        if (m_data == nullptr) return;
    }
    m_size = length - skip;
}

bool CStream::SaveFile(const char* name) const {
    if (m_data == nullptr || name == nullptr) return false;
    // The position decides how much is saved. LoadFile does not move it, so a new stream that was
    // only loaded passes on zero bytes.
    const int64_t count = std::clamp<int64_t>(m_position, 0, m_size);
    return LoadSave_WriteSaveFile(name, m_data, static_cast<size_t>(count));
}

void CStream::Scramble(int32_t seed, int64_t start, int64_t count) {
    if (m_borrowed || m_data == nullptr) return;
    // The 128-bit sum cannot overflow for extreme arguments. Start -2 with count 5 ends at 3, so
    // bytes 0 to 2 change.
    const __int128 end = count <= 0 ? static_cast<__int128>(m_size) : static_cast<__int128>(start) + count;
    const int64_t from = std::max<int64_t>(start, 0);
    const int64_t to = static_cast<int64_t>(std::min<__int128>(end, m_size));
    if (from >= to) return;
    const ScrambleTables tables = Scramble_BuildTables(seed);
    for (int64_t i = from; i < to; ++i) m_data[i] = tables.inverse[m_data[i]];
}

// For 40000 bytes the input blocks are 16384, 16384 and 7232, and finished is set with the third.
// An empty source still makes one pass with no input and finished set, which gives a complete zlib
// stream of nothing. On failure dst may already hold part of the output.
int32_t Stream_Deflate(CStream* src, CStream* dst, int32_t level) {
    if (src == nullptr || dst == nullptr) return kZlibStreamError;
    int32_t result = kZlibOk;
    ZlibCodec* codec = Zlib_NewDeflater(level, &result);
    if (codec == nullptr) return result;
    uint8_t out[kZlibBlock];
    bool finished;
    do {
        const int64_t position = src->GetPosition();
        const int64_t take = std::min(kZlibBlock, std::max<int64_t>(0, src->GetSize() - position));
        const bool inside = position >= 0 && take > 0;
        Zlib_SetInput(codec, inside ? src->GetData() + position : nullptr, inside ? static_cast<size_t>(take) : 0);
        if (inside) src->SetPosition(position + take);
        finished = !inside || src->GetPosition() >= src->GetSize();
        size_t produced;
        do {
            result = Zlib_Deflate(codec, out, sizeof out, finished, &produced);
            // Other results do not stop the work: when the output exactly filled the last block,
            // one more call may have nothing to give, and its short count ends the loop.
            if (result == kZlibStreamError) {
                Zlib_Free(codec);
                return result;
            }
            if (produced > 0 && dst->Write(out, static_cast<int64_t>(produced)) != static_cast<int64_t>(produced)) {
                Zlib_Free(codec);
                return -1;
            }
        } while (produced == sizeof out);
        // The next Zlib_SetInput would replace unread input, so all of it must be used up first.
        if (Zlib_InputLeft(codec) != 0) {
            Zlib_Free(codec);
            return -1;
        }
    } while (!finished);
    Zlib_Free(codec);
    return kZlibOk;
}

int32_t Stream_Inflate(CStream* src, CStream* dst) {
    if (src == nullptr || dst == nullptr) return kZlibStreamError;
    int32_t result = kZlibOk;
    ZlibCodec* codec = Zlib_NewInflater(&result);
    if (codec == nullptr) return result;
    uint8_t out[kZlibBlock];
    do {
        const int64_t position = src->GetPosition();
        // Input that runs out before the stream's end leaves the loop here, and the final test
        // turns that into kZlibDataError.
        if (position < 0 || position >= src->GetSize()) break;
        const int64_t take = std::min(kZlibBlock, src->GetSize() - position);
        Zlib_SetInput(codec, src->GetData() + position, static_cast<size_t>(take));
        // The position moves by whole blocks, so it can end beyond the zlib stream, past bytes
        // such as a zero tail.
        src->SetPosition(position + take);
        size_t produced;
        do {
            result = Zlib_Inflate(codec, out, sizeof out, &produced);
            if (result == kZlibNeedDictionary) result = kZlibDataError;
            if (result == kZlibDataError || result == kZlibMemoryError || result == kZlibStreamError) {
                Zlib_Free(codec);
                return result;
            }
            if (produced > 0 && dst->Write(out, static_cast<int64_t>(produced)) != static_cast<int64_t>(produced)) {
                Zlib_Free(codec);
                return -1;
            }
        } while (produced == sizeof out && result != kZlibStreamEnd);
    } while (result != kZlibStreamEnd);
    Zlib_Free(codec);
    return result == kZlibStreamEnd ? kZlibOk : kZlibDataError;
}

CStream* ZDecompressStream(CStream* src) {
    if (src == nullptr) return nullptr;
    // The record's length, read as ReadInteger would; a negative one is damage.
    int32_t length = 0;
    {
        const int64_t start = src->GetPosition();
        length = src->ReadInteger();
        if (length < 0) {
            src->SetPosition(start);
            return nullptr;
        }
    }
    CStream view(0);
    // The view avoids copying the compressed bytes, and src moves past the record even if
    // inflating then fails. A length beyond the end is cut to what remains.
    view.CopyFromStream(src, length, true);
    // CopyFromStream leaves the position at the view's end, where Stream_Inflate would find no
    // input.
    view.SetPosition(0);
    OutputConsole->Output("ZDecompressStream %d\n", length);
    auto* result = new (std::nothrow) CStream(0);
    if (result == nullptr) return nullptr;
    if (Stream_Inflate(&view, result) != kZlibOk) {
        delete result;
        return nullptr;
    }
    OutputConsole->Output("Done ZDecompressStream\n");
    result->SetPosition(0);
    return result;
}
