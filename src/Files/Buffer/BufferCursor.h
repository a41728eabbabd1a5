// A checked reader of records that a buffer's typed writes laid down (saved games and their
// blocks), over the bytes as they lie: each value starts where the buffer's typed read would take
// it (at the buffer's alignment, so a record written into a buffer of alignment 4 or 8 reads back
// with its padding), strings end inside the written bytes, and nothing is read past the end, as a
// record never wraps. The first value that does not fit clears ok, and every later read answers 0.
//
// Saved games are files a player can edit: their readers walk a record with a cursor before
// anything changes, and believe a count only as far as the bytes behind it could hold that many
// records.
#pragma once
#include <cstdint>
#include <string>

class IBuffer;

class BufferCursor {
public:
    // Walks from the buffer's position on a position of its own; the buffer stays as it is.
    explicit BufferCursor(const IBuffer* buffer);
    // Moves the buffer itself: each read starts where the buffer stands (another reader may have
    // moved it in between) and leaves it after what was read.
    static BufferCursor Moving(IBuffer* buffer);

    uint32_t U32();
    int32_t S32() { return static_cast<int32_t>(U32()); }
    bool Flag() { return U32() != 0; }
    float F32();
    double F64();
    uint64_t U64();
    // The text of a string value, without its NUL.
    std::string String();
    // A count of records of at least `each` bytes that all fit in what is left; 0 when not.
    int32_t Count(int64_t each);
    // A block read by another reader: its result joins ok.
    bool Also(bool read) {
        ok = ok && read;
        return ok;
    }

    // Bytes from the position to the end.
    int64_t Left() const;
    int64_t Position() const;

    bool ok = true;

private:
    BufferCursor(const IBuffer* buffer, IBuffer* moves);
    // The aligned start of a value of `bytes` bytes, or -1 (ok cleared) when it does not fit.
    int64_t Take(int64_t bytes);
    void Advance(int64_t to);
    // A little-endian value of a fixed size, as the buffer's typed read takes it.
    template <class T>
    T Fixed();

    const IBuffer* m_buffer;
    IBuffer* m_moves;
    int64_t m_pos;
};
