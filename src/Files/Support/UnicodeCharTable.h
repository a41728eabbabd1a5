// The character table of the script runtime: the Unicode Character Database's general category,
// combining class, decimal digit value and simple case mappings of every code point, generated at
// build time from UnicodeData.txt into a constant two-stage array.
//
//   code point ──► stage 1 [cp >> 8] ──► offset of its 256-entry block in stage 2
//                  stage 2 [offset + (cp & 0xFF)] ──► record number ──► 40-byte record
//
// Record 0 is that of unassigned code points and of everything above 0x10FFFF. First/Last ranges of
// the database (CJK ideographs, Hangul, private use, surrogates) are filled code point by code point.
#pragma once
#include <cstdint>

// General categories, numbered as the records store them.
enum UnicodeCategory : uint16_t {
    kUcCn, kUcLu, kUcLl, kUcLt, kUcLm, kUcLo, kUcMn, kUcMc, kUcMe, kUcNd, kUcNl, kUcNo, kUcPc, kUcPd, kUcPs,
    kUcPe, kUcPi, kUcPf, kUcPo, kUcSm, kUcSc, kUcSk, kUcSo, kUcZs, kUcZl, kUcZp, kUcCc, kUcCf, kUcCs, kUcCo,
};

struct UnicodeCharRecord {
    uint16_t category;        // bytes 0-1
    uint16_t combiningClass;  // bytes 2-3
    int32_t decimalDigit;     // bytes 4-7: -1 for none
    uint8_t reserved1[8];
    int32_t upper;            // bytes 16-19: simple mappings, -1 for none
    int32_t lower;
    int32_t title;
    uint8_t reserved2[12];
};
static_assert(sizeof(UnicodeCharRecord) == 40, "character records are 40 bytes");

constexpr int32_t kUnicodeStage1Count = 0x110000 / 256;
extern const uint16_t kUnicodeStage1[kUnicodeStage1Count];
extern const uint16_t kUnicodeStage2[];
extern const UnicodeCharRecord kUnicodeRecords[];
extern const int32_t kUnicodeRecordCount;

inline const UnicodeCharRecord& Unicode_Record(uint32_t codePoint) {
    if (codePoint >= 0x110000) return kUnicodeRecords[0];
    return kUnicodeRecords[kUnicodeStage2[kUnicodeStage1[codePoint >> 8] + (codePoint & 0xFF)]];
}
inline uint16_t Unicode_Category(uint32_t codePoint) { return Unicode_Record(codePoint).category; }
// The simple mapping, or the code point itself when it has none.
inline uint32_t Unicode_ToUpper(uint32_t codePoint) {
    const int32_t mapped = Unicode_Record(codePoint).upper;
    return mapped < 0 ? codePoint : static_cast<uint32_t>(mapped);
}
inline uint32_t Unicode_ToLower(uint32_t codePoint) {
    const int32_t mapped = Unicode_Record(codePoint).lower;
    return mapped < 0 ? codePoint : static_cast<uint32_t>(mapped);
}
