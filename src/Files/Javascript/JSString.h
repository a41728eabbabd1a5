// Texts of the script runtime: scripts keep UTF-8 strings, but the string methods count and index
// in UTF-16 units. C_UTF16String is the UTF-16 copy those methods work on; Utf8Cursor reads code
// points from UTF-8; JSTextBuffer is the runtime's growable text.
#pragma once
#include <cstdint>

#include "Files/Variable/RValue.h"

// A record the runtime owns through a base pointer.
class COwnedObject {
public:
    virtual ~COwnedObject() = default;
};

class C_UTF16String : public COwnedObject {
public:
    // Decodes text up to its NUL; code points above 0xFFFF become surrogate pairs.
    explicit C_UTF16String(const char* utf8);
    ~C_UTF16String() override;
    C_UTF16String(const C_UTF16String&) = delete;
    C_UTF16String& operator=(const C_UTF16String&) = delete;

    // The first position at or after start where pattern's units occur wholly inside, or -1. An
    // empty pattern answers min(start, count).
    int32_t IndexOf(const C_UTF16String& pattern, int32_t start) const;
    // result becomes a string of units start .. start + n - 1 in UTF-8: a surrogate pair inside the
    // range is one code point, a high surrogate followed by another unit is dropped, a lone
    // surrogate at the end is written as its own 3-byte form.
    void Substring(RValue* result, int32_t start, int32_t n) const;

    uint16_t* units = nullptr;  // count units, no terminator
    int32_t count = 0;
};

struct Utf8Cursor {
    const char* start;
    const char* current;
    int32_t length;  // bytes
};
Utf8Cursor JS_Utf8Cursor(const char* text);
// The code point at the cursor, advancing it; 0 at the end of the text.
uint32_t JS_Utf8NextCodePoint(Utf8Cursor& cursor);
// Writes cp in standard UTF-8 (1 to 4 bytes); answers the byte count.
int32_t JS_Utf8Encode(uint32_t cp, char* out);

class JSTextBuffer {
public:
    JSTextBuffer() = default;
    ~JSTextBuffer() { Free(); }
    JSTextBuffer(const JSTextBuffer&) = delete;
    JSTextBuffer& operator=(const JSTextBuffer&) = delete;

    // Room for n more bytes (and the NUL); answers the write position, or null when memory runs out.
    char* Reserve(int32_t n);
    // Appends text with its NUL (nothing for a null text).
    void Append(const char* text);
    void Free();

    char* data = nullptr;
    int32_t capacity = 0;
    int32_t length = 0;
};

// Appends text to the NUL-terminated text in destination (which has room); answers the bytes
// copied, the NUL included.
int32_t JS_AppendCString(char* destination, const char* text);
