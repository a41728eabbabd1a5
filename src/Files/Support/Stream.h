// CStream: a growable in-memory byte stream with little-endian records, zlib compression between
// streams, a hex-text form and the script-text byte substitution.
//
// Size is the length of the storage (writes grow it by doubling), not of what was written; the
// position marks where writing stopped. Operations that hand the written bytes on (ToHex,
// SaveFile) take the first position bytes; those that consume a whole stream take the size.
//
// Robustness rules that every operation keeps:
// - A read never touches memory outside the storage: a value that starts before the end but
//   runs past it reads as 0 (or null) and leaves the position where it was, as does a read from a
//   position outside 0..size.
// - A negative length in a string, sub-stream or compressed-stream record is a failed read.
// - A write that cannot grow the storage changes nothing. A write at a negative position, or into
//   a borrowed stream, is refused.
#pragma once
#include <cstdint>

class CStream {
public:
    // Sizes stay below 2 GiB: the storage is one memory-manager block.
    static constexpr int64_t kMaxSize = INT32_MAX;

    explicit CStream(int64_t initialSize = 0);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // Looks at the caller's bytes without copying or ever freeing them; position 0.
    void SetExternal(const void* data, int64_t size);

    uint8_t* GetData() const { return m_data; }
    int64_t GetSize() const { return m_size; }
    int64_t GetPosition() const { return m_position; }
    bool IsBorrowed() const { return m_borrowed; }

    void SetPosition(int64_t position) { m_position = position; }
    // origin 0: from the start, 1: from the position, 2: from the size; any other origin leaves
    // the position alone. Returns the position.
    int64_t Seek(int64_t offset, int16_t origin);

    // Copies min(n, size - position) bytes; the count copied (0 for a null dst or nothing left).
    int64_t Read(void* dst, int64_t n);
    int32_t ReadInteger();
    int64_t ReadInt64();
    double ReadReal();
    bool ReadBoolean();
    // A new NUL-terminated memory-manager string (free with MemoryManager::Free); null for a zero
    // or negative length. A length past the end takes what remains.
    char* ReadString();
    void ReadStringInto(char** out) { *out = ReadString(); }
    // A new owned stream (delete it) holding the next sub-stream, positioned at 0. Length 0 takes
    // a copy of this whole stream. Null for a negative length or when memory runs out.
    CStream* ReadStream();

    // n bytes at the position; n, or 0 when nothing was written.
    int64_t Write(const void* src, int64_t n);
    int64_t WriteInteger(int32_t v);
    int64_t WriteInt64(int64_t v);
    int64_t WriteReal(double v);
    int64_t WriteBoolean(bool b);
    // Length and bytes, no terminator; null writes a zero length.
    int64_t WriteString(const char* s);
    // A compressed-stream record of all of src (its position is kept). 0, or the zlib error of
    // the compression (then nothing is written).
    int32_t WriteCompressedStream(CStream* src);

    // Length 0: copies all of src (from its start) here, and src's position ends at its size.
    // Otherwise takes at most length bytes from src's position and moves src past them: with
    // borrow this stream becomes a view of them (position at the view's end), else they are
    // written here at the position. Returns the count written, or the view's length.
    int64_t CopyFromStream(CStream* src, int64_t length, bool borrow);

    // Replaces the bytes with those the hex text spells; position 0.
    void FromHex(const char* text);
    // A new upper-case hex text (memory manager) of the first position bytes, or null.
    void ToHex(char** out) const;

    // Replaces the bytes with a whole file (save area first, then the game folder) minus its first
    // skip bytes; empty when the file is nowhere. The position is kept.
    void LoadFile(const char* name, int64_t skip);
    // Writes the first position bytes to the save-area file of the name; false when it failed.
    bool SaveFile(const char* name) const;

    // Replaces each byte of start .. start + count - 1 (count <= 0: to the end) by its inverse
    // substitution under the seed's tables. The range is clipped to the storage.
    void Scramble(int32_t seed, int64_t start, int64_t count);

private:
    // Bytes from the position to the size, 0 when the position lies outside the storage.
    int64_t Remaining() const;
    // Reads exactly n bytes or nothing.
    bool ReadExact(void* dst, int64_t n);
    // Reads a record length; false (position kept) when it is missing or negative.
    bool ReadLength(int32_t* length);
    // Storage for n more bytes at the position; false (nothing changed) when it cannot be had.
    bool Reserve(int64_t n);
    // Frees owned storage and forgets borrowed storage: empty, owned.
    void Drop();

    bool m_borrowed = false;
    int64_t m_size = 0;
    int64_t m_position = 0;
    uint8_t* m_data = nullptr;
};

// A new owned stream (delete it) with the inflated bytes of the compressed-stream record at src's
// position, positioned at 0; null when the record is damaged or memory runs out. Logs
// "ZDecompressStream %d" and "Done ZDecompressStream" on the output console.
CStream* ZDecompressStream(CStream* src);

// Compresses src from its position to its size and appends one zlib stream to dst; 0 or a zlib
// error code (-1 when dst cannot take the output).
int32_t Stream_Deflate(CStream* src, CStream* dst, int32_t level);
// Inflates one zlib stream from src's position and appends the bytes to dst; 0 or an error code
// (-3 for damaged data, a preset dictionary or input that ends first; -4 for memory; -1 when dst
// cannot take the output).
int32_t Stream_Inflate(CStream* src, CStream* dst);
