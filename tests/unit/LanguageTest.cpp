// The language table: its chunk, choosing a language and the current language's name and region.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Language/Language.h"
#include "Files/Runner/Package.h"
#include "Platform/MemoryManager.h"

namespace {

struct LanguageRow {
    const char* name;
    const char* region;
};

// A package holding a LANG chunk body (from byte 8) with one entry id and one text per language;
// the texts follow the body. The language count word is the number of rows unless given.
constexpr int32_t kRowCount = INT32_MIN;
class LangPackage {
public:
    explicit LangPackage(std::initializer_list<LanguageRow> rows, int32_t languages = kRowCount, int32_t entries = 1) {
        const auto count = static_cast<uint32_t>(rows.size());
        const uint32_t bodyWords = 3 + 1 + count * 3;
        m_bytes.assign(8 + bodyWords * 4, 0);
        std::vector<uint32_t> body{0, languages == kRowCount ? count : uint32_t(languages), uint32_t(entries), Text("greeting")};
        for (const LanguageRow& row : rows) {
            body.push_back(Text(row.name));
            body.push_back(Text(row.region));
            body.push_back(Text((std::string("hello-") + row.name).c_str()));
        }
        std::memcpy(m_bytes.data() + 8, body.data(), body.size() * 4);
        m_length = static_cast<uint32_t>(body.size() * 4);
    }
    bool Load() {
        m_saved = g_Package;
        g_Package.data = m_bytes.data();
        g_Package.size = static_cast<uint32_t>(m_bytes.size());
        const bool loaded = Language_Load(m_bytes.data() + 8, m_length, m_bytes.data());
        g_Package = m_saved;
        return loaded;
    }

private:
    // Texts are appended after the body; their offsets are known once the body size is fixed.
    uint32_t Text(const char* text) {
        const auto at = static_cast<uint32_t>(m_bytes.size());
        m_bytes.insert(m_bytes.end(), text, text + std::strlen(text) + 1);
        return at;
    }
    std::vector<uint8_t> m_bytes;
    uint32_t m_length = 0;
    LoadedPackage m_saved;
};

struct Current {
    std::string name, region;
    bool none = false;
};
Current GetCurrent() {
    char* name = nullptr;
    char* region = nullptr;
    Language_GetCurrent(&name, &region);
    Current c{name ? name : "", region ? region : "", name == nullptr && region == nullptr};
    MemoryManager::Free(name);
    MemoryManager::Free(region);
    return c;
}

class Languages : public ::testing::Test {
protected:
    void TearDown() override { Language_Clear(); }
};

TEST_F(Languages, SelectionPrefersTheExactRegionThenTheRegionlessOne) {
    LangPackage package({{"en", "US"}, {"en", ""}, {"de", "DE"}});
    ASSERT_TRUE(package.Load());
    EXPECT_EQ(Language_CurrentIndex(), 0);
    struct Case {
        const char* name;
        const char* region;
        int32_t chosen;
    };
    const Case cases[] = {
        {"en", "GB", 1}, {"en", "US", 0}, {"de", "AT", 2}, {"de", "DE", 2}, {"fr", "FR", 0}, {"EN", "US", 0},
    };
    for (const Case& c : cases) {
        Language_Select("de", "DE");  // away from the expected answer first
        Language_Select(c.name, c.region);
        EXPECT_EQ(Language_CurrentIndex(), c.chosen) << c.name << "/" << c.region;
    }
    Language_Select("en", "GB");
    const Current current = GetCurrent();
    EXPECT_EQ(current.name, "en");
    EXPECT_EQ(current.region, "");
    EXPECT_FALSE(current.none);
    Language_Select(nullptr, "US");
    EXPECT_EQ(Language_CurrentIndex(), 1);
}

TEST_F(Languages, ATableWithoutEntriesOrLanguagesHasNoCurrentLanguage) {
    for (auto [languages, entries] : {std::pair{1, 0}, {0, 1}, {-3, 1}}) {
        LangPackage package({{"en", "US"}}, languages, entries);
        ASSERT_TRUE(package.Load());
        EXPECT_EQ(Language_CurrentIndex(), -1);
        EXPECT_TRUE(GetCurrent().none);
        Language_Select("en", "US");
        EXPECT_EQ(Language_CurrentIndex(), -1);
    }
    Language_GetCurrent(nullptr, nullptr);
}

TEST_F(Languages, DamagedChunksAreRefused) {
    LangPackage tooMany({{"en", "US"}}, 2);
    EXPECT_FALSE(tooMany.Load()) << "a language past the chunk";
    LangPackage hugeEntries({{"en", "US"}}, 1, 0x7FFFFFFF);
    EXPECT_FALSE(hugeEntries.Load());
    EXPECT_EQ(Language_CurrentIndex(), -1);
    const uint8_t shortBody[6] = {};
    EXPECT_FALSE(Language_Load(shortBody, sizeof shortBody, nullptr));
    // A text offset outside the package: the body is loaded against a base with no extent.
    std::vector<uint8_t> body(4 * 7, 0);
    const uint32_t words[7] = {0, 1, 1, 0xFFFFFF00, 0, 0, 0};
    std::memcpy(body.data(), words, sizeof words);
    EXPECT_FALSE(Language_Load(body.data(), static_cast<uint32_t>(body.size()), body.data()));
}

}  // namespace
