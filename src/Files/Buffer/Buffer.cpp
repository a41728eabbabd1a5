/*
 * Moves typed values and raw bytes between script values and a memory block, keeping a seek
 * position that typed and raw transfers share. A typed Write or Read first aligns the position,
 * then converts the value to or from little-endian bytes, and finally copies them, lapping on a
 * wrap buffer. Peek and Poke use the same converters at an offset given by the caller and leave
 * the position alone. Resize replaces the block when a grow buffer runs out, so a pointer taken
 * from data does not outlive a write that grows. On wrap buffers wrapPhase remembers how far the
 * laps have shifted the alignment grid.
 */
#include "Files/Buffer/Buffer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

namespace {

// Bytes of each type code; f16 (7) has a size but no conversion.
constexpr int32_t kTypeSizes[] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};
// One more than the highest type code, so a code must be above 0 and below this before it may
// index the table.
constexpr int32_t kTypeCount = sizeof kTypeSizes / sizeof kTypeSizes[0];

constexpr int64_t kLargestSize = IBuffer::kLargestSize;

// Masks the request to 0..511 and rounds up to a power of two, so the result lies in 1..512: 5
// gives 8, and -1 masks to 511 and gives 512. AlignUp and AlignedOffset rely on the power of two,
// since both build a bit mask from alignment - 1.
int32_t AlignmentFor(int32_t request) {
    const int32_t wanted = request & 511;
    int32_t alignment = 1;
    while (alignment < wanted) alignment <<= 1;
    return alignment;
}

// Rounds an address up by adding the mask and clearing the low bits: 0x1003 with alignment 16
// becomes 0x1010. At most alignment - 1 bytes are skipped, which is why blocks are allocated with
// alignment extra bytes.
uint8_t* AlignUp(void* block, int32_t alignment) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(block);
    const uintptr_t mask = static_cast<uintptr_t>(alignment) - 1;
    return reinterpret_cast<uint8_t*>((p + mask) & ~mask);
}

// Overwrites without releasing, so out must not hold anything that needs a release.
void SetNumber(RValue* out, double number) {
    out->real = number;
    out->flags = 0;
    out->kind = VALUE_REAL;
}

template <class T>
void PutLittleEndian(uint8_t* bytes, T value) {
    // Shifting instead of copying memory makes the byte order independent of the machine: 0x1234
    // is stored as 34 12.
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
}

template <class T>
T GetLittleEndian(const uint8_t* bytes) {
    uint64_t value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    // The narrowing cast brings back the sign: bytes FF FF are 65535 as uint16_t and -1 as
    // int16_t.
    return static_cast<T>(value);
}

// The bytes of a value encoded as a fixed-size type: n bytes, or 0 when the type has none.
int32_t EncodeFixed(int32_t type, const RValue* value, uint8_t* bytes) {
    switch (type) {
        case buffer_u8:
        // Signed and unsigned types share their bit patterns, so -1 and 255 both store FF; the
        // difference appears only when decoding.
        case buffer_s8: bytes[0] = static_cast<uint8_t>(ZVGetInt32(value, 0)); return 1;
        case buffer_u16:
        case buffer_s16: PutLittleEndian(bytes, static_cast<uint16_t>(ZVGetInt32(value, 0))); return 2;
        case buffer_u32: PutLittleEndian(bytes, ZVGetUint32(value, 0)); return 4;
        case buffer_s32: PutLittleEndian(bytes, static_cast<uint32_t>(ZVGetInt32(value, 0))); return 4;
        case buffer_f32: PutLittleEndian(bytes, std::bit_cast<uint32_t>(ZVGetFloat(value, 0))); return 4;
        case buffer_f64: PutLittleEndian(bytes, std::bit_cast<uint64_t>(ZVGetReal(value, 0))); return 8;
        case buffer_bool: bytes[0] = ZVGetBool(value, 0) ? 1 : 0; return 1;
        case buffer_u64: PutLittleEndian(bytes, static_cast<uint64_t>(ZVGetInt64(value, 0))); return 8;
        // Type f16 ends here too, and callers take the count 0 as unsupported.
        default: return 0;
    }
}

// Converts the bytes of a fixed-size type into out; false for a type without a conversion.
bool DecodeFixed(int32_t type, const uint8_t* bytes, RValue* out) {
    switch (type) {
        case buffer_u8: SetNumber(out, bytes[0]); return true;
        case buffer_s8: SetNumber(out, static_cast<int8_t>(bytes[0])); return true;
        case buffer_u16: SetNumber(out, GetLittleEndian<uint16_t>(bytes)); return true;
        case buffer_s16: SetNumber(out, GetLittleEndian<int16_t>(bytes)); return true;
        case buffer_u32: SetNumber(out, GetLittleEndian<uint32_t>(bytes)); return true;
        case buffer_s32: SetNumber(out, GetLittleEndian<int32_t>(bytes)); return true;
        case buffer_f32: SetNumber(out, std::bit_cast<float>(GetLittleEndian<uint32_t>(bytes))); return true;
        case buffer_f64: SetNumber(out, std::bit_cast<double>(GetLittleEndian<uint64_t>(bytes))); return true;
        // The stored byte comes back unchanged, so a 7 written as u8 reads as 7 through the bool
        // type, not as 1.
        case buffer_bool: SetNumber(out, bytes[0]); return true;
        // Kept as a 64-bit integer, because a double holds whole numbers exactly only up to 2^53.
        case buffer_u64:
            out->v64 = GetLittleEndian<int64_t>(bytes);
            out->flags = 0;
            out->kind = VALUE_INT64;
            return true;
        default: return false;
    }
}

// Peek reads these types; the others give 0.
bool PeekReadable(int32_t type) { return type != buffer_u64 && type != buffer_f16 && Buffer_TypeSize(type) > 0; }

// A position brought into [0, size) by whole laps (size > 0).
int64_t IntoRange(int64_t offset, int32_t size) {
    // The remainder takes the sign of the dividend, so -3 with size 10 gives -3 first and 7 after
    // the correction.
    const int64_t r = offset % size;
    return r < 0 ? r + size : r;
}

}  // namespace

int32_t Buffer_EncodeValue(int32_t type, const RValue* value, uint8_t fixed[8], const uint8_t** bytes) {
    *bytes = fixed;
    if (type == buffer_string || type == buffer_text) {
        const char* text = ZVGetString(value, 0);
        // Count 0 tells the caller to store nothing; *bytes then points at fixed, which has not
        // been filled.
        if (text == nullptr) return 0;
        *bytes = reinterpret_cast<const uint8_t*>(text);
        const int64_t length = static_cast<int64_t>(std::strlen(text)) + (type == buffer_string ? 1 : 0);
        return static_cast<int32_t>(std::min<int64_t>(length, kLargestSize));
    }
    // Write reaches EncodeFixed directly and does store u64; through this function the type yields
    // no bytes, so Poke ignores it.
    if (type == buffer_u64) return 0;
    return EncodeFixed(type, value, fixed);
}

int32_t Buffer_TypeSize(int32_t type) {
    if (type <= 0 || type >= kTypeCount || type == buffer_string || type == buffer_text) return 0;
    return kTypeSizes[type];
}

// A negative size counts as 0. When the size is too large or the allocation fails, the object
// still exists with size 0 and null data, so the creator has to check rawBlock to notice.
IBuffer::IBuffer(int32_t requestedSize, int32_t bufferKind, int32_t alignmentRequest)
    : alignment(AlignmentFor(alignmentRequest)), kind(bufferKind) {
    SetNumber(&scratch, 0.0);
    const int32_t wanted = std::max(requestedSize, 0);
    if (wanted > kLargestSize) return;
    // Cannot overflow: wanted is at most INT32_MAX - 1024 and alignment at most 512.
    blockSize = wanted + alignment;
    rawBlock = MM_ALLOC(static_cast<uint32_t>(blockSize), true);
    if (rawBlock == nullptr) {
        blockSize = 0;
        return;
    }
    data = AlignUp(rawBlock, alignment);
    size = wanted;
    // The zero-filled bytes count as used from the start, so a string read may search all of them.
    usedSize = wanted;
}

// data is the foreign pointer itself and is not rounded up, so alignment here applies to offsets
// from data and not to addresses. A null pointer forces size 0, whatever size was passed.
IBuffer::IBuffer(void* foreign, int32_t foreignSize, int32_t bufferKind, int32_t alignmentRequest, bool owns)
    : rawBlock(foreign),
      data(static_cast<uint8_t*>(foreign)),
      size(foreign != nullptr ? std::max(foreignSize, 0) : 0),
      alignment(AlignmentFor(alignmentRequest)),
      kind(bufferKind),
      ownsData(owns) {
    SetNumber(&scratch, 0.0);
    // The sum is taken in 64 bits and capped, because foreignSize is not held to kLargestSize.
    blockSize = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(size) + alignment, INT32_MAX));
    usedSize = size;
}

IBuffer::IBuffer() { SetNumber(&scratch, 0.0); }

IBuffer::~IBuffer() {
    RValue_Release(&scratch);
    // Frees rawBlock and not data, which may lie some bytes into the block after alignment.
    if (ownsData) MemoryManager::Free(rawBlock);
    rawBlock = nullptr;
    data = nullptr;
}

// Brings a position at or past the end back into the buffer and records the shift of the alignment
// grid. With size 10 and alignment 4, position 10 becomes 0 and wrapPhase 2, so the next aligned
// offset is 2, the place of byte 12 in an unbroken stream.
void IBuffer::WrapPosition() {
    if (size <= 0 || position < size) return;
    // Whole laps at once: a position sought far past the end must not loop lap by lap.
    const int32_t laps = position / size;
    position -= laps * size;
    // Both factors are reduced by the alignment first, which leaves the result modulo alignment
    // the same and the product small.
    const int64_t phaseStep = static_cast<int64_t>(laps % alignment) * (size % alignment);
    wrapPhase = static_cast<int32_t>((wrapPhase + phaseStep) % alignment);
}

int64_t IBuffer::AlignedOffset(int64_t offset) const {
    if (alignment <= 1) return offset;
    const int64_t mask = alignment - 1;
    // Adds the phase to get the stream offset, rounds that up, then takes the phase off again. The
    // result can be size or more, so callers must check or wrap it.
    return ((offset + wrapPhase + mask) & ~mask) - wrapPhase;
}

void IBuffer::AlignPosition() {
    if (alignment > 1) position = static_cast<int32_t>(std::min<int64_t>(AlignedOffset(position), INT32_MAX));
    // Must follow the rounding, which can itself pass the end: with size 10, alignment 4 and phase
    // 0, position 9 rounds to 12 and wraps to 2 with phase 2.
    if (kind == buffer_wrap) WrapPosition();
}

bool IBuffer::GrowFor(int64_t end) {
    // Doubling from a size of 0 would never get anywhere: an empty buffer grows to exactly what
    // the value needs, and doubles from there on.
    int64_t grown = size > 0 ? size : end;
    while (grown < end) grown *= 2;
    // Tested in 64 bits before the cast below. An example of the doubling: size 100 and end 350 go
    // through 200 to 400.
    if (grown > kLargestSize) return false;
    Resize(static_cast<int32_t>(grown));
    // Resize reports nothing and leaves the size as it was on failure, so comparing sizes is how
    // success is told.
    return size == grown;
}

// Copies at the position and advances it. Except on wrap buffers the caller must already have made
// sure that count bytes fit, since they go out in one piece. On a wrap buffer of size 10, 4 bytes
// at position 8 go to 8, 9, 0 and 1, leaving position 2.
void IBuffer::StoreBytes(const uint8_t* bytes, int32_t count) {
    while (count > 0) {
        // Without this a position equal to size would give pieces of 0 bytes and the loop would
        // not end. A write that stops exactly at the end leaves position at size, and the next
        // access takes the lap.
        if (kind == buffer_wrap) WrapPosition();
        const int32_t piece = kind == buffer_wrap ? std::min(count, size - position) : count;
        std::memcpy(data + position, bytes, static_cast<size_t>(piece));
        position += piece;
        bytes += piece;
        count -= piece;
    }
}

// The reading twin of StoreBytes, with the same precondition and the same effect on position and
// phase.
void IBuffer::LoadBytes(uint8_t* bytes, int32_t count) {
    while (count > 0) {
        if (kind == buffer_wrap) WrapPosition();
        const int32_t piece = kind == buffer_wrap ? std::min(count, size - position) : count;
        std::memcpy(bytes, data + position, static_cast<size_t>(piece));
        position += piece;
        bytes += piece;
        count -= piece;
    }
}

int32_t IBuffer::Write(int32_t type, const RValue* value) {
    // An empty wrap buffer has no lap to take, so the copy loop could never advance.
    if (kind == buffer_wrap && size <= 0) return kBufferNoRoom;
    // The position is aligned before the checks, so a refused write can still have moved it.
    AlignPosition();
    if (position >= size && kind != buffer_grow) return kBufferNoRoom;

    uint8_t fixed[8];
    const uint8_t* bytes = fixed;
    int64_t count;
    if (type == buffer_string || type == buffer_text) {
        const char* text = ZVGetString(value, 0);
        if (text == nullptr) return kBufferUnsupported;
        bytes = reinterpret_cast<const uint8_t*>(text);
        count = static_cast<int64_t>(std::strlen(text)) + (type == buffer_string ? 1 : 0);
        if (count > kLargestSize) return kBufferNoRoom;
    } else {
        count = EncodeFixed(type, value, fixed);
        if (count == 0) return kBufferUnsupported;
    }

    // A 64-bit sum, since position can be as high as INT32_MAX.
    const int64_t end = static_cast<int64_t>(position) + count;
    if (end > size) {
        if (kind == buffer_grow) {
            // Growing may replace data, but for a value of one byte or more the position stays
            // below the new size, so Resize does not reset it.
            if (!GrowFor(end)) return kBufferNoRoom;
        } else if (kind != buffer_wrap) {
            return kBufferNoRoom;
        }
    }
    StoreBytes(bytes, static_cast<int32_t>(count));
    usedSize = std::min(std::max(usedSize, position), size);
    return kBufferDone;
}

int32_t IBuffer::Read(int32_t type, RValue* out) {
    // Gives out a defined number for the paths that fail later, such as a type without a
    // conversion.
    SetNumber(out, 0.0);
    if (kind == buffer_wrap && size <= 0) {
        SetNumber(out, kBufferReadOutside);
        return kBufferUnsupported;
    }
    AlignPosition();
    if (position >= size) {
        SetNumber(out, kBufferReadOutside);
        return kBufferUnsupported;
    }
    if (type == buffer_string || type == buffer_text) {
        // The search stays inside the written bytes (and inside the buffer).
        const int32_t available = std::max(std::min(usedSize, size) - position, 0);
        const uint8_t* start = data + position;
        const void* zero = std::memchr(start, 0, static_cast<size_t>(available));
        const int32_t length = zero != nullptr ? static_cast<int32_t>(static_cast<const uint8_t*>(zero) - start) : available;
        char* text = static_cast<char*>(MM_ALLOC(static_cast<uint32_t>(length) + 1, false));
        if (text != nullptr) {
            std::memcpy(text, start, static_cast<size_t>(length));
            text[length] = '\0';
        }
        RValue_SetString(out, text);
        MemoryManager::Free(text);
        // Steps over the NUL. The extra byte is added also when no NUL was found, so the position
        // can end one past size, where the next read on a buffer that does not wrap reports the
        // end.
        position += length + 1;
        return kBufferDone;
    }
    const int32_t count = type > 0 && type < kTypeCount ? kTypeSizes[type] : 0;
    // A value must fit whole, except on wrap buffers, where LoadBytes continues at the start.
    if (static_cast<int64_t>(position) + count > size && kind != buffer_wrap) {
        SetNumber(out, kBufferReadOutside);
        return kBufferUnsupported;
    }
    uint8_t bytes[8];
    LoadBytes(bytes, count);
    // For f16 the two bytes have been passed by now although the result is unsupported and out
    // stays 0. An unknown code has count 0 and moves nothing beyond the alignment.
    return DecodeFixed(type, bytes, out) ? kBufferDone : kBufferUnsupported;
}

// Absolute seeks (bases 0 and 2) restart the alignment grid at phase 0, while a relative seek
// carries the phase along. Positions past the end are accepted for bases 0 and 1, and the next
// access decides what they mean for the kind.
int32_t IBuffer::Seek(int32_t base, int32_t offset) {
    switch (base) {
        case 0:
            wrapPhase = 0;
            position = std::max(offset, 0);
            break;
        case 1: {
            int64_t target = static_cast<int64_t>(position) + offset;
            if (kind == buffer_wrap) {
                if (size <= 0) {
                    position = 0;
                    break;
                }
                if (target < 0) {
                    // Each lap back shifts the phase the other way.
                    const int64_t laps = (-target + size - 1) / size;
                    // Rounded up to whole laps: target -3 with size 10 takes one lap and becomes
                    // 7.
                    target += laps * size;
                    // The inverse of one forward lap modulo alignment: size 10 with alignment 4
                    // goes forward by 2 and back by 4 - 2 = 2. Seeking back over a lap thus
                    // restores the phase it added.
                    const int64_t back = (alignment - (size % alignment)) % alignment;
                    wrapPhase = static_cast<int32_t>((wrapPhase + (laps % alignment) * back) % alignment);
                }
                position = static_cast<int32_t>(target);
                WrapPosition();
            } else {
                position = static_cast<int32_t>(std::clamp<int64_t>(target, 0, INT32_MAX));
            }
            break;
        }
        case 2:
            wrapPhase = 0;
            // The offset counts backwards from the end: 3 in a buffer of 10 gives 7, and a
            // negative offset gives the end itself.
            position = size - std::clamp(offset, 0, size);
            break;
        default:
            break;
    }
    return position;
}

// Builds the new block completely before letting go of the old one, so a failed allocation returns
// with no field changed.
void IBuffer::Resize(int32_t newSize) {
    if (newSize < 0 || newSize > kLargestSize) return;
    const int32_t newBlockSize = newSize + alignment;
    void* block = MM_ALLOC(static_cast<uint32_t>(newBlockSize), false);
    if (block == nullptr) return;
    uint8_t* newData = AlignUp(block, alignment);
    const int32_t kept = std::min(size, newSize);
    if (kept > 0) std::memcpy(newData, data, static_cast<size_t>(kept));
    std::memset(newData + kept, 0, static_cast<size_t>(newSize - kept));
    // Foreign memory that was not owned stays with its owner. From here on the buffer uses and
    // frees a block of its own.
    if (ownsData) MemoryManager::Free(rawBlock);
    ownsData = true;
    rawBlock = block;
    blockSize = newBlockSize;
    data = newData;
    size = newSize;
    // A position cut off by shrinking goes to the start and not to the new end.
    if (position >= newSize) {
        position = 0;
        wrapPhase = 0;
    }
    usedSize = std::min(std::max(usedSize, position), newSize);
}

// Read overwrites its output without a release, so scratch must be a plain number between calls.
// That is why it is released and reset after the copy has been taken.
char* IBuffer::ReadString() {
    Read(buffer_string, &scratch);
    char* copy = VM_StrDup(RValue_GetStringText(&scratch));
    RValue_Release(&scratch);
    SetNumber(&scratch, 0.0);
    return copy;
}

int32_t IBuffer::WriteString(const char* text) {
    static constexpr char kNullText[] = {4, 0};
    RValue_SetString(&scratch, text != nullptr ? text : kNullText);
    const int32_t result = Write(buffer_string, &scratch);
    // Restores the plain number in scratch that the next ReadString or WriteString starts from.
    RValue_Release(&scratch);
    SetNumber(&scratch, 0.0);
    return result;
}

void IBuffer::WriteNumber(int32_t type, double number) {
    const RValue item = RValue_MakeReal(number);
    Write(type, &item);
}

// A read past the end comes back as -3, which the caller cannot tell from a stored -3. Not for
// u64, whose result is in v64 and not in real.
double IBuffer::ReadNumber(int32_t type) {
    RValue item = RValue_MakeReal(0.0);
    Read(type, &item);
    return item.real;
}

int32_t IBuffer::ReadS32() { return Number_Trunc32(ReadNumber(buffer_s32)); }

// Goes in as an integer value, since a real would round bits beyond 2^53.
void IBuffer::WriteU64(int64_t bits) {
    const RValue item = RValue_MakeInt64(bits);
    Write(buffer_u64, &item);
}

int64_t IBuffer::ReadU64() {
    RValue item = RValue_MakeReal(0.0);
    Read(buffer_u64, &item);
    // A read that failed leaves a real, so the kind decides which payload is valid.
    return item.Kind() == VALUE_INT64 ? item.v64 : Number_Trunc64(item.real);
}

void IBuffer::RaiseUsedSize(int64_t end) {
    usedSize = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(usedSize, end), size));
}

// Negative offsets are refused even on wrap buffers, and count 0 covers types that encode to
// nothing. With size 10, offset 23 becomes 3 on a wrap buffer; on other kinds 4 bytes fit at
// offset 6 but not at 8.
int64_t IBuffer::ExplicitOffset(int32_t offset, int32_t count) const {
    if (offset < 0 || count <= 0 || size <= 0) return -1;
    if (kind == buffer_wrap) return IntoRange(offset, size);
    return static_cast<int64_t>(offset) + count <= size ? offset : -1;
}

// Expects an offset inside the buffer, as ExplicitOffset returns it. For kinds that do not wrap,
// that function has checked the fit, so the loop runs once.
void IBuffer::StoreAt(int64_t offset, const uint8_t* bytes, int32_t count) {
    while (count > 0) {
        const int32_t piece = static_cast<int32_t>(std::min<int64_t>(count, size - offset));
        std::memcpy(data + offset, bytes, static_cast<size_t>(piece));
        bytes += piece;
        count -= piece;
        offset = 0;
    }
}

void IBuffer::LoadAt(int64_t offset, uint8_t* bytes, int32_t count) const {
    while (count > 0) {
        const int32_t piece = static_cast<int32_t>(std::min<int64_t>(count, size - offset));
        std::memcpy(bytes, data + offset, static_cast<size_t>(piece));
        bytes += piece;
        count -= piece;
        offset = 0;
    }
}

void IBuffer::Peek(int32_t offset, int32_t type, RValue* out) {
    out->flags = 0;
    out->kind = VALUE_REAL;
    if (!PeekReadable(type)) {
        out->real = 0.0;
        return;
    }
    const int32_t count = kTypeSizes[type];
    const int64_t at = ExplicitOffset(offset, count);
    // Returns with the payload of out untouched, whereas a type that cannot be peeked has set it
    // to 0 above.
    if (at < 0) return;
    uint8_t bytes[8];
    LoadAt(at, bytes, count);
    DecodeFixed(type, bytes, out);
}

void IBuffer::Poke(int32_t offset, int32_t type, const RValue* value) {
    if (offset < 0) return;
    uint8_t fixed[8];
    const uint8_t* bytes = nullptr;
    const int32_t count = Buffer_EncodeValue(type, value, fixed, &bytes);
    const int64_t at = ExplicitOffset(offset, count);
    if (at < 0) return;
    // On a wrap buffer the sum may pass the end: offset 8 and 4 bytes in a size of 10 give 12,
    // which is capped to 10, so the whole buffer counts as used.
    RaiseUsedSize(at + count);
    StoreAt(at, bytes, count);
}

// Returns bytes and not elements, and may deliver fewer than asked: 8 bytes from position 7 of 10
// give 3. A wrap buffer delivers the full total, repeating its content when that exceeds the size.
int32_t IBuffer::ReadBytes(void* destination, int32_t elementSize, int32_t count) {
    const int64_t total = static_cast<int64_t>(elementSize) * count;
    if (destination == nullptr || total <= 0 || size <= 0) return 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (kind == buffer_wrap) {
        if (total > kLargestSize) return 0;
        position = static_cast<int32_t>(IntoRange(position, size));
        int64_t left = total;
        while (left > 0) {
            const int32_t piece = static_cast<int32_t>(std::min<int64_t>(left, size - position));
            std::memcpy(out, data + position, static_cast<size_t>(piece));
            out += piece;
            left -= piece;
            position += piece;
            // Keeps the position below size, so the next piece has at least one byte. wrapPhase is
            // left alone, unlike in LoadBytes.
            if (position >= size) position = 0;
        }
        return static_cast<int32_t>(total);
    }
    position = std::max(position, 0);
    if (position >= size) return 0;
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(total, size - position));
    std::memcpy(out, data + position, static_cast<size_t>(n));
    position += n;
    return n;
}

// Unlike the typed Write, this stores the part that fits when a buffer can neither grow nor wrap.
// A source inside this buffer's own block must not be passed when growth is possible, because
// Resize frees an owned block before the copy.
int32_t IBuffer::WriteBytes(const void* source, int32_t elementSize, int32_t count) {
    const int64_t total = static_cast<int64_t>(elementSize) * count;
    if (source == nullptr || total <= 0 || total > kLargestSize) return 0;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    if (kind == buffer_grow) {
        position = std::max(position, 0);
        const int64_t end = static_cast<int64_t>(position) + total;
        if (end > size) {
            if (end > kLargestSize) return 0;
            // Grows to exactly the needed end, without the doubling of GrowFor. Bytes between the
            // old size and a position beyond it are zero-filled by Resize.
            Resize(static_cast<int32_t>(end));
            if (size < end) return 0;
        }
        std::memcpy(data + position, in, static_cast<size_t>(total));
        position += static_cast<int32_t>(total);
        RaiseUsedSize(position);
        return static_cast<int32_t>(total);
    }
    if (size < 1) return 0;
    if (kind == buffer_wrap) {
        position = static_cast<int32_t>(IntoRange(position, size));
        int64_t left = total;
        while (left > 0) {
            const int32_t piece = static_cast<int32_t>(std::min<int64_t>(left, size - position));
            std::memcpy(data + position, in, static_cast<size_t>(piece));
            in += piece;
            left -= piece;
            position += piece;
            // Must come before the position returns to 0, or a piece that reaches the end would
            // not be counted.
            RaiseUsedSize(position);
            if (position >= size) position = 0;
        }
        return static_cast<int32_t>(total);
    }
    position = std::max(position, 0);
    if (position >= size) return 0;
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(total, size - position));
    std::memcpy(data + position, in, static_cast<size_t>(n));
    position += n;
    RaiseUsedSize(position);
    return n;
}

// Keeps the low byte of the number, so 300 is stored as 44. Seek is inherited and can leave the
// position past the end, hence the range check on each call.
int32_t Buffer_Fast::Write(int32_t type, const RValue* value) {
    if (type != buffer_u8) return kBufferFastTypeRefused;
    if (position < 0 || position >= size) return kBufferNoRoom;
    data[position++] = static_cast<uint8_t>(ZVGetInt32(value, 0));
    return kBufferDone;
}

// A failed read leaves 0 in out, not the -3 of IBuffer::Read.
int32_t Buffer_Fast::Read(int32_t type, RValue* out) {
    SetNumber(out, 0.0);
    if (type != buffer_u8) return kBufferFastTypeRefused;
    if (position < 0 || position >= size) return kBufferNoRoom;
    out->real = data[position++];
    return kBufferDone;
}

// Sets out to 0 when nothing is read, where IBuffer::Peek may leave the old payload.
void Buffer_Fast::Peek(int32_t offset, int32_t type, RValue* out) {
    SetNumber(out, 0.0);
    if (type == buffer_u8 && offset >= 0 && offset < size) out->real = data[offset];
}

// Does nothing for another type or an offset outside the buffer, and leaves usedSize as it is.
void Buffer_Fast::Poke(int32_t offset, int32_t type, const RValue* value) {
    if (type == buffer_u8 && offset >= 0 && offset < size) data[offset] = static_cast<uint8_t>(ZVGetInt32(value, 0));
}
