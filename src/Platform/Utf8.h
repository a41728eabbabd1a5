// UTF-8 text as 1- to 3-byte forms of 16-bit code points. Nothing is validated: a lead byte with
// the top bit set and bit 5 clear starts a 2-byte form, with bit 5 set a 3-byte form, and only the
// low 6 bits of the bytes after it count. No helper reads past a terminator: a form cut short by
// the NUL ends there (its missing bits read 0) and the cursor stops on the NUL.
#pragma once
#include <cstdint>

// Control units that typed text carries besides printable ones.
enum : uint16_t {
    kCharBackspace = 8,
    kCharTab = 9,
    kCharReturn = 13,
    kCharEscape = 27,
    kCharFirstPrintable = 32,
};

// The code point at the cursor; the cursor moves past its form. At the terminator (or at end,
// when given) it answers 0 and the cursor stays where it is.
uint16_t Utf8Next(const char*& cursor);
uint16_t Utf8Next(char*& cursor);
uint16_t Utf8Next(const char*& cursor, const char* end);

// The code point at p, without moving.
uint16_t Utf8At(const char* p);

// Writes the form of cp and moves the cursor past it (1 to 3 bytes); no terminator is written.
void Utf8Put(char*& cursor, uint16_t cp);

// Bytes of the form of cp: 1, 2 or 3.
int32_t Utf8CharLength(uint16_t cp);

// Code points before the terminator (null counts as empty), or within the first bytes bytes.
int32_t Utf8Length(const char* text);
int32_t Utf8Length(const char* text, int32_t bytes);

// Zero when equal code point by code point, else the first differing code point of a minus that
// of b (the end of a text counts as 0). Null counts as empty.
int32_t Utf8Compare(const char* a, const char* b);
// The same walk with ASCII letters folded; the result is the difference of the unfolded code
// points where the walk stopped. Folding does not depend on the locale.
int32_t Utf8CompareNoCase(const char* a, const char* b);
// Compares at most n code points (zero for n <= 0). With n = Utf8Length(a): is a a prefix of b?
int32_t Utf8CompareN(const char* a, const char* b, int32_t n);

// The lead byte of the last code point equal to c1 or c2, or null.
const char* Utf8FindLastOf(const char* text, uint16_t c1, uint16_t c2);
char* Utf8FindLastOf(char* text, uint16_t c1, uint16_t c2);
