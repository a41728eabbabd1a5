// The text forms of the script data structures: the serial form of one value, and the byte sink
// and source behind the hex text that ds_*_write gives and ds_*_read takes.
#pragma once
#include <cstdint>

#include "Files/Variable/RValue.h"

// Growing byte sink. Writes after a failed growth are dropped and remembered.
class DsWriter {
public:
    DsWriter() = default;
    ~DsWriter();
    DsWriter(const DsWriter&) = delete;
    DsWriter& operator=(const DsWriter&) = delete;

    void Bytes(const void* bytes, int32_t count);
    void Int32(int32_t value) { Bytes(&value, 4); }
    void Int64(int64_t value) { Bytes(&value, 8); }
    void Real(double value) { Bytes(&value, 8); }
    // int32 length, then the bytes without a terminator; a null text is length 0.
    void String(const char* text);

    bool Failed() const { return m_failed; }
    int32_t Size() const { return m_size; }
    const uint8_t* Data() const { return m_data; }
    // A new memory-manager text of upper-case hex digits (two per byte), or null when nothing was
    // written or the writer failed. The caller frees it.
    char* ToHex() const;

private:
    uint8_t* m_data = nullptr;
    int32_t m_size = 0;
    int32_t m_capacity = 0;
    bool m_failed = false;
};

// Bounded byte source over the bytes of a hex text. Every read that would pass the end fails,
// reads zero, and leaves the reader failed for good.
class DsReader {
public:
    // Decodes the leading pairs of hex digits (either case); an odd last digit, and everything
    // from the first pair that is not two hex digits, is ignored.
    explicit DsReader(const char* text);
    ~DsReader();
    DsReader(const DsReader&) = delete;
    DsReader& operator=(const DsReader&) = delete;

    bool Bytes(void* out, int32_t count);
    int32_t Int32();
    int64_t Int64();
    double Real();
    // A count that the remaining bytes could hold when every item takes at least itemBytes;
    // anything else (negative, or more than remains) fails the reader and gives 0.
    int32_t Count(int32_t itemBytes);
    // A string record as a new memory-manager text (NUL-terminated), null for length 0 or on
    // failure.
    char* String();

    void Fail() { m_failed = true; }
    bool Failed() const { return m_failed; }
    int32_t Remaining() const { return m_size - m_position; }
    int32_t Size() const { return m_size; }

private:
    uint8_t* m_data = nullptr;
    int32_t m_size = 0;
    int32_t m_position = 0;
    bool m_failed = false;
};

// How ReadValue reads: the current form, the legacy form of the legacy flag, or the form of a
// text carrying a kind's older version tag.
enum DsReadMode : int32_t {
    kDsReadCurrent = 0,
    kDsReadLegacy = 1,
    kDsReadOlder = 2,
};

// The fewest bytes a value takes in the given mode (what bounds the counts of a text).
int32_t DsValue_MinBytes(DsReadMode mode);

// The kind word, then the payload by the whole word. Words without a serial form (marks
// included) write the word alone and print a message on the debug console.
void WriteValue(DsWriter& writer, const RValue* value);
// Releases value, then reads one. False when the bytes ran out or a count was impossible (the
// value then holds whatever was read; the caller releases it). A pointer reads back as an int64
// holding its bits: text never becomes a live pointer.
bool ReadValue(RValue* value, DsReader& reader, DsReadMode mode);

// The mode a container form's values are read in, from the legacy flag and its tag.
inline DsReadMode Ds_ModeForTag(bool legacy, int32_t tag, int32_t olderTag) {
    return legacy ? kDsReadLegacy : tag == olderTag ? kDsReadOlder : kDsReadCurrent;
}
