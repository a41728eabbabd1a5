/*
 * Turns a LANG chunk into one static table of entry ids and per-language texts, and keeps the
 * index of the current language. Language_Load empties the table, checks that the words fit, then
 * copies each text through the offset stored for it. Its failures go through Damaged, which
 * empties the table again, so a half-read table is not left behind. A successful load makes the
 * first language current, and Language_Select moves the index later.
 */
#include "Files/Language/Language.h"

#include <string>
#include <vector>

#include "Files/Support/Common.h"
#include "Files/Runner/Package.h"
#include "Files/Variable/RValueString.h"

namespace {

constexpr uint32_t kWordBytes = 4;
// Word indices of the chunk head.
constexpr uint32_t kLanguageCountWord = 1;
constexpr uint32_t kEntryCountWord = 2;
constexpr uint32_t kFirstEntryWord = 3;
constexpr uint32_t kLanguageHeadWords = 2;  // {name, region} before a language's texts

struct Language {
    std::string name;
    std::string region;
    std::vector<std::string> texts;  // one per entry id
};

// Either current is -1 or it indexes languages. After a load each texts vector is as long as
// entryIds, so one entry number serves both.
struct LanguageTable {
    std::vector<std::string> entryIds;
    std::vector<Language> languages;
    int32_t current = -1;
};
LanguageTable s_table;

bool Damaged(const char* why) {
    s_table = LanguageTable{};
    return Chunk_Damaged("LANG", "%s", why);
}

// Reads the text whose offset is word `word` of the chunk.
bool ReadText(ChunkReader& chunk, uint64_t word, const uint8_t* base, uint32_t size, std::string& out) {
    // A read outside the chunk shows in chunk.ok, not in the returned value, so ok is tested
    // before the offset is used.
    const uint32_t offset = chunk.U32(word * kWordBytes);
    return chunk.ok && Package_ReadString(base, size, offset, out);
}

}  // namespace

bool Language_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    s_table = LanguageTable{};
    // With a base other than the loaded package's data, the size handed to Package_ReadString is
    // 0.
    const uint32_t size = base != nullptr && base == g_Package.data ? g_Package.size : 0;
    ChunkReader chunk(body, length);
    const int32_t languages = chunk.S32(kLanguageCountWord * kWordBytes);
    const int32_t entries = chunk.S32(kEntryCountWord * kWordBytes);
    if (!chunk.ok) return Damaged("the counts lie outside the chunk");
    if (languages <= 0 || entries <= 0) return true;

    const uint64_t entryCount = uint64_t(entries);
    const uint64_t languageWords = kLanguageHeadWords + entryCount;
    // With 2 languages and 3 entries this is 3 + 3 + 2 * 5 = 16 words, or 64 bytes. The check
    // comes before the resizes, which take their sizes from these counts.
    const uint64_t words = kFirstEntryWord + entryCount + uint64_t(languages) * languageWords;
    if (!chunk.Has(0, words * kWordBytes)) return Damaged("the table does not fit the chunk");

    s_table.entryIds.resize(entryCount);
    for (uint64_t e = 0; e < entryCount; ++e)
        if (!ReadText(chunk, kFirstEntryWord + e, base, size, s_table.entryIds[e]))
            return Damaged("an entry id lies outside the package");
    s_table.languages.resize(static_cast<size_t>(languages));
    uint64_t word = kFirstEntryWord + entryCount;
    for (Language& language : s_table.languages) {
        language.texts.resize(entryCount);
        bool read = ReadText(chunk, word, base, size, language.name) &&
                    ReadText(chunk, word + 1, base, size, language.region);
        for (uint64_t e = 0; read && e < entryCount; ++e)
            read = ReadText(chunk, word + kLanguageHeadWords + e, base, size, language.texts[e]);
        if (!read) return Damaged("a language's text lies outside the package");
        word += languageWords;
    }
    s_table.current = 0;
    return true;
}

void Language_Clear() { s_table = LanguageTable{}; }

int32_t Language_CurrentIndex() { return s_table.current; }

void Language_GetCurrent(char** name, char** region) {
    const bool known = s_table.current >= 0 && s_table.current < static_cast<int32_t>(s_table.languages.size());
    const Language* language = known ? &s_table.languages[static_cast<size_t>(s_table.current)] : nullptr;
    if (name != nullptr) *name = language != nullptr ? VM_StrDup(language->name.c_str()) : nullptr;
    if (region != nullptr) *region = language != nullptr ? VM_StrDup(language->region.c_str()) : nullptr;
}

void Language_Select(const char* name, const char* region) {
    // Returning on an empty table keeps current at -1; the fallback to 0 below needs at least one
    // language.
    if (name == nullptr || region == nullptr || s_table.languages.empty()) return;
    int32_t candidate = -1;
    for (size_t i = 0; i < s_table.languages.size(); ++i) {
        const Language& language = s_table.languages[i];
        if (language.name != name) continue;
        if (language.region == region) {
            s_table.current = static_cast<int32_t>(i);
            return;
        }
        // With rows en/US, en/(none), en/GB and a request for en/AU, row 0 is taken first, row 1
        // replaces it and row 2 does not.
        if (candidate < 0 || language.region.empty()) candidate = static_cast<int32_t>(i);
    }
    s_table.current = candidate >= 0 ? candidate : 0;
}
