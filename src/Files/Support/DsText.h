// The text forms of the script data structures: the serial form of one value, and the byte sink
// and source behind the hex text that ds_*_write gives and ds_*_read takes.
#pragma once
#include <cstdint>

#include "Files/Support/Stream.h"
#include "Files/Variable/RValue.h"

// The bytes of a text being written: a CStream, and whether a write was ever refused (a text
// with a hole in it is never handed out).
class DsWriter {
public:
    void Bytes(const void* bytes, int32_t count);
    void Int32(int32_t value) { Note(m_stream.WriteInteger(value), 4); }
    void Int64(int64_t value) { Note(m_stream.WriteInt64(value), 8); }
    void Real(double value) { Note(m_stream.WriteReal(value), 8); }
    // int32 length, then the bytes without a terminator; a null text is length 0.
    void String(const char* text);

    bool Failed() const { return m_failed; }
    // The written bytes (the stream's first position bytes).
    int64_t Size() const { return m_stream.GetPosition(); }
    const uint8_t* Data() const { return m_stream.GetData(); }
    // CStream::ToHex of the written bytes: a new memory-manager text of upper-case hex digits, or
    // null when nothing was written or a write was refused. The caller frees it.
    char* ToHex() const;
    // A value the text cannot keep was written in its place (WriteValue).
    void NoteUnkept() { ++m_unkept; }
    // *text = ToHex(); the count of values the text could not keep.
    int32_t Finish(char** text) const {
        *text = ToHex();
        return m_unkept;
    }

private:
    void Note(int64_t written, int64_t expected) {
        if (written != expected) m_failed = true;
    }

    CStream m_stream;
    bool m_failed = false;
    int32_t m_unkept = 0;
};

// The bytes of a text being read: CStream::FromHex of the text (every pair of hex digits at an
// even offset counts, and that many bytes are decoded from the text's start). Every read that
// would pass the end reads zero and leaves the reader failed for good.
class DsReader {
public:
    explicit DsReader(const char* text) { m_stream.FromHex(text); }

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
    int64_t Remaining() const { return m_stream.GetSize() - m_stream.GetPosition(); }
    int64_t Size() const { return m_stream.GetSize(); }

private:
    CStream m_stream;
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
// included) write the word alone and print a message on the debug console. A script object has
// none either: one that names an instance (RValue_ObjectTarget) is written as that number, the id
// a legacy game holds there; any other (a structure, an array, a function) as undefined, noted on
// the writer as a value it could not keep.
void WriteValue(DsWriter& writer, const RValue* value);
// Releases value, then reads one. False when the bytes ran out or a count was impossible (the
// value then holds whatever was read; the caller releases it). In the legacy form every value
// reads as a string of its text, whatever its kind word said.
bool ReadValue(RValue* value, DsReader& reader, DsReadMode mode);

// The mode a container form's values are read in, from the legacy flag and its tag.
inline DsReadMode Ds_ModeForTag(bool legacy, int32_t tag, int32_t olderTag) {
    return legacy ? kDsReadLegacy : tag == olderTag ? kDsReadOlder : kDsReadCurrent;
}
