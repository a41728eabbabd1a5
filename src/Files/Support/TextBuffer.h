// CTextBuffer: a growable NUL-terminated text with printf-style appending, on the C heap; base64
// (standard alphabet, "=" fill, no line breaks); and the "#" line breaks of older games' texts.
#pragma once
#include <cstddef>
#include <cstdint>

class CTextBuffer {
public:
    CTextBuffer() = default;
    ~CTextBuffer();
    CTextBuffer(const CTextBuffer&) = delete;
    CTextBuffer& operator=(const CTextBuffer&) = delete;

    // Appends the formatted text and returns the data. When the buffer cannot grow enough, or the
    // format cannot be rendered, nothing is appended and the text so far is kept.
    char* AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Room for n more bytes; false (buffer unchanged) when the heap has none.
    bool Grow(int32_t n);

    const char* Data() const { return m_data; }
    int32_t Capacity() const { return m_capacity; }
    int32_t Length() const { return m_length; }
    // Hands the text (free it with free) to the caller and empties the buffer.
    char* Detach();

private:
    // Replaces the block with one of the given capacity, keeping the old bytes.
    bool Reallocate(int64_t capacity);

    char* m_data = nullptr;  // null while the buffer is empty
    int32_t m_capacity = 0;
    int32_t m_length = 0;
};

// Room Base64_Encode needs for length bytes: 4 × ceil(length / 3) + 1.
constexpr size_t Base64_EncodedBytes(size_t length) { return 4 * ((length + 2) / 3) + 1; }
// The room callers give the decoder for a text of the given length.
constexpr size_t Base64_DecodeCapacity(size_t textLength) { return textLength * 3 / 4 + 4; }

// Writes the base64 text of the bytes and a NUL to out (Base64_EncodedBytes(length) bytes).
void Base64_Encode(const void* bytes, size_t length, char* out);
// Decodes until the end of the text, the first "=" or the first character outside the alphabet,
// writing at most capacity − 1 bytes, and a NUL after them when terminate is set and there is
// room. Returns the number of bytes written (the NUL not counted).
int32_t Base64_Decode(const char* text, int32_t capacity, uint8_t* out, bool terminate);

// Older games (before the version-2 header) write line breaks as "#" and a literal "#" as "\#":
// rewrites the text in place and returns the code points written. Version-2 games keep the text;
// only its code point count is returned. Null gives 0.
int32_t Support_ConvertHashNewlines(char* text, bool version2);
