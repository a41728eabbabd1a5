#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "DsTestSupport.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Debug/DebugRecords.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/Json.h"
#include "Files/Variable/RValueConvert.h"
#include "Platform/Crc32.h"
#include "ScriptErrorCatcher.h"

namespace {

using V = TestValue;

std::vector<std::string> Keys(const CDS_Map& map) {
    std::vector<std::string> keys;
    for (DsMapEntry* e = map.FindFirst(); e != nullptr; e = map.FindNext(&e->key)) keys.push_back(Describe(&e->key));
    return keys;
}

std::string ValueOf(const CDS_Map& map, const RValue* key) {
    DsMapEntry* entry = map.Find(key);
    return entry != nullptr ? Describe(&entry->value) : "absent";
}

// The keys of (bucket, key) pairs given in insertion order, in the order a map walks them.
std::vector<std::string> InBucketOrder(std::vector<std::pair<uint32_t, std::string>> keyed) {
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> keys;
    for (const auto& e : keyed) keys.push_back(e.second);
    return keys;
}

TEST(DsMap, IteratesByBucketThenInsertionOrder) {
    CDS_Map map;
    std::vector<std::pair<uint32_t, std::string>> expected;  // (bucket, key) in insertion order
    for (int i = 0; i < 600; ++i) {
        const std::string key = "k" + std::to_string(i * 7919 % 1000);
        map.Add(V::Str(key.c_str()), V::Real(i));
        expected.emplace_back(Crc32_String(key.c_str()) & 255, "string " + key);
    }
    const std::vector<std::string> keys = InBucketOrder(expected);
    EXPECT_EQ(Keys(map), keys);
    EXPECT_EQ(Describe(&map.FindLast()->key), keys.back());
    EXPECT_EQ(map.FindPrevious(&map.FindFirst()->key), nullptr);
    EXPECT_EQ(Describe(&map.FindPrevious(&map.FindLast()->key)->key), keys[keys.size() - 2]);
    EXPECT_EQ(map.FindNext(&map.FindLast()->key), nullptr);
    EXPECT_EQ(map.FindNext(V::Str("absent")), nullptr);
}

TEST(DsMap, KeysHashByTheirExactBytes) {
    struct Case {
        const char* name;
        V first;
        V second;
        bool sameKey;
    };
    const std::vector<Case> cases = {
        {"0 and -0", V::Real(0.0), V::Real(-0.0), false},
        {"1 and 1 within precision", V::Real(1), V::Real(1.000000001), false},
        {"real and int32", V::Real(5), V::Int32(5), true},
        {"real and int64", V::Real(5), V::Int64(5), true},
        {"real 1 and true", V::Real(1), V::Bool(true), true},
        {"string and real", V::Str("5"), V::Real(5), false},
        {"undefined twice", V::Undefined(), V::Undefined(), true},
        {"0.1 found by 0.1", V::Real(0.1), V::Real(0.1), true},
        // Values that compare unequal to themselves are still one key each.
        {"NaN twice", V::Real(std::nan("")), V::Real(std::nan("")), true},
        {"infinity twice", V::Real(INFINITY), V::Real(INFINITY), true},
        {"null twice", V::Kind(VALUE_NULL, 0), V::Kind(VALUE_NULL, 0), true},
        // One hash (the int64 rounds to the real), two values.
        {"int64 past a double's precision", V::Int64((int64_t{1} << 53) + 1), V::Real(9007199254740992.0), false},
    };
    for (const Case& c : cases) {
        CDS_Map map;
        EXPECT_TRUE(map.Add(c.first, V::Str("first")));
        EXPECT_EQ(map.Add(c.second, V::Str("second")), !c.sameKey) << c.name;
        EXPECT_EQ(map.Exists(c.second), true) << c.name;
        EXPECT_EQ(ValueOf(map, c.second), c.sameKey ? "string first" : "string second") << c.name;
        EXPECT_EQ(map.Size(), c.sameKey ? 1 : 2) << c.name;
    }
}

TEST(DsMap, SetReplaceAndDelete) {
    CDS_Map map;
    V out;
    map.Set(V::Str("a"), V::Real(1), out);
    EXPECT_EQ(Describe(out), "real 1");  // absent: out receives the new value
    map.Set(V::Str("a"), V::Real(2), out);
    EXPECT_EQ(Describe(out), "real 1");  // present: out receives the old value
    EXPECT_EQ(ValueOf(map, V::Str("a")), "real 2");
    EXPECT_TRUE(map.Replace(V::Str("a"), V::Str("x")));
    EXPECT_FALSE(map.Replace(V::Str("b"), V::Real(3)));
    EXPECT_EQ(ValueOf(map, V::Str("b")), "real 3");
    EXPECT_TRUE(map.Delete(V::Str("a")));
    EXPECT_FALSE(map.Delete(V::Str("a")));
    EXPECT_EQ(map.Size(), 1);

    // A delete matches as Find does: the same hash is not enough.
    map.Add(V::Real(9007199254740992.0), V::Str("2^53"));
    EXPECT_FALSE(map.Delete(V::Int64((int64_t{1} << 53) + 1)));
    EXPECT_TRUE(map.Delete(V::Int64(int64_t{1} << 53)));
    EXPECT_EQ(map.Size(), 1);
}

// ---------------------------------------------------------------------------------------------
// Walks

// The entries in iteration order.
std::vector<const DsMapEntry*> Entries(const CDS_Map& map) {
    std::vector<const DsMapEntry*> entries;
    map.ForEach([&](const DsMapEntry& e) { entries.push_back(&e); });
    return entries;
}

// A script's walk: each step hands back a copy of the key it was given, as the built-ins do. At
// most one step more than the map has entries, so a walk that goes round shows as a long one.
std::vector<const DsMapEntry*> ScriptWalk(const CDS_Map& map, bool forward) {
    std::vector<const DsMapEntry*> visited;
    const DsMapEntry* entry = forward ? map.FindFirst() : map.FindLast();
    while (entry != nullptr && visited.size() <= static_cast<size_t>(map.Size())) {
        visited.push_back(entry);
        const V key = [&] {
            V copy;
            RValue_Copy(copy, &entry->key);
            return copy;
        }();
        entry = forward ? map.FindNext(key) : map.FindPrevious(key);
    }
    return visited;
}

void ExpectWalksVisitEachOnce(const CDS_Map& map, const std::string& name) {
    const std::vector<const DsMapEntry*> order = Entries(map);
    ASSERT_EQ(order.size(), static_cast<size_t>(map.Size())) << name;
    EXPECT_EQ(ScriptWalk(map, true), order) << name;
    EXPECT_EQ(ScriptWalk(map, false), std::vector<const DsMapEntry*>(order.rbegin(), order.rend())) << name;
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(map.EntryAt(static_cast<int32_t>(i)), order[i]) << name;
    EXPECT_EQ(map.EntryAt(map.Size()), nullptr) << name;
}

// 0 and -0, 1 and 1.000000001 are two keys each that compare equal; NaN and infinity compare
// unequal to themselves; "1" is a text.
std::vector<V> HardKeys() {
    return {V::Real(0.0),
            V::Real(-0.0),
            V::Real(std::nan("")),
            V::Real(1),
            V::Real(1.000000001),
            V::Str("1"),
            V::Real(INFINITY),
            V::Int64((int64_t{1} << 53) + 1),
            V::Real(9007199254740992.0)};
}

TEST(DsMap, WalksVisitEveryEntryOnceWhateverTheKeys) {
    struct Case {
        const char* name;
        std::vector<V> keys;
    };
    const std::vector<Case> cases = {
        {"0, -0", {V::Real(0.0), V::Real(-0.0)}},
        {"-0, 0", {V::Real(-0.0), V::Real(0.0)}},
        {"1, 1.000000001", {V::Real(1), V::Real(1.000000001)}},
        {"1.000000001, 1, \"1\"", {V::Real(1.000000001), V::Real(1), V::Str("1")}},
        {"NaN between", {V::Real(1), V::Real(std::nan("")), V::Real(2)}},
        {"every hard key", HardKeys()},
    };
    for (const Case& c : cases) {
        // One bucket walks in insertion order; 256 in the keys' bucket order.
        for (const int32_t buckets : {1, 256}) {
            const std::string name = std::string(c.name) + " in " + std::to_string(buckets) + " buckets";
            CDS_Map map(buckets);
            for (const V& key : c.keys) EXPECT_TRUE(map.Add(key, V::Str("v"))) << name << ": " << Describe(key);
            for (const V& key : c.keys) EXPECT_FALSE(map.Add(key, V::Str("again"))) << name << ": " << Describe(key);
            ExpectWalksVisitEachOnce(map, name);
            // The keys as a script writes them, not the copies a walk hands out.
            const std::vector<const DsMapEntry*> order = Entries(map);
            for (const V& key : c.keys) {
                const auto at = std::find(order.begin(), order.end(), map.Find(key));
                ASSERT_NE(at, order.end()) << name << ": " << Describe(key);
                EXPECT_EQ(map.FindNext(key), at + 1 == order.end() ? nullptr : at[1]) << name << ": " << Describe(key);
                EXPECT_EQ(map.FindPrevious(key), at == order.begin() ? nullptr : at[-1])
                    << name << ": " << Describe(key);
            }
            for (size_t i = 0; i < c.keys.size(); ++i) {
                EXPECT_TRUE(map.Delete(c.keys[i])) << name << ": " << Describe(c.keys[i]);
                EXPECT_EQ(map.Size(), static_cast<int32_t>(c.keys.size() - i - 1)) << name;
            }
        }
    }
}

// The JSON member name of a number: the fewest decimals that read back as the number.
std::string NumberName(double x) {
    if (x != x) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-Infinity" : "Infinity";
    if (x == 0.0) return "0";
    char text[400];
    for (int decimals = 0;; ++decimals) {
        snprintf(text, sizeof text, "%.*f", decimals, x);
        if (std::strtod(text, nullptr) == x) return text;
    }
}

// The JSON member names of a map's keys: a text key's text, a number key's shortest text.
std::set<std::string> MemberNames(const CDS_Map& map) {
    std::set<std::string> names;
    map.ForEach([&](const DsMapEntry& e) {
        switch (e.key.Kind()) {
            case VALUE_STRING: names.insert(RValue_GetStringText(&e.key)); break;
            case VALUE_REAL:
            case VALUE_BOOL: names.insert(NumberName(e.key.real)); break;
            case VALUE_INT32: names.insert(NumberName(e.key.v32)); break;
            case VALUE_INT64: names.insert(std::to_string(e.key.v64)); break;
            default: break;
        }
    });
    return names;
}

// Random key sets from the hard keys, numbers of every kind close to each other, signed zeros
// and texts, in maps of several bucket counts, through every walk over a map: the script's walks
// both ways, the text form, the JSON encoder and the debugger's page. Each visits every entry
// once and ends.
TEST(DsMap, SeededKeySetsWalkOnceThroughEveryWalker) {
    std::mt19937 random(94);
    const std::vector<V> hard = HardKeys();
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto randomKey = [&]() -> V {
        const double small = pick(5) - 2;
        switch (pick(8)) {
            case 0: return hard[pick(static_cast<int>(hard.size()))];
            case 1: return V::Real(small + pick(3) * 1e-9);
            case 2: return V::Int32(static_cast<int32_t>(small));
            case 3: return V::Int64(static_cast<int64_t>(small));
            case 4: return V::Bool(pick(2) == 1);
            case 5: return V::Real(pick(2) == 0 ? 0.0 : -0.0);
            case 6: return V::Str(std::to_string(pick(4)).c_str());
            default: return V::Str(("k" + std::to_string(pick(30))).c_str());
        }
    };
    CDsScopedLock lock;
    for (int round = 0; round < 300; ++round) {
        const int32_t buckets = std::vector<int32_t>{1, 2, 3, 16, 256}[pick(5)];
        const std::string name = "round " + std::to_string(round);
        CDS_Map* map = MM_New<CDS_Map>(__FILE__, __LINE__, buckets);
        for (int n = pick(40); n > 0; --n) map->Add(randomKey(), V::Str("value"));
        const int32_t index = DsMap_Register(map);
        ASSERT_GE(index, 0);

        ExpectWalksVisitEachOnce(*map, name);

        char* text = nullptr;
        map->WriteToString(&text);
        CDS_Map read(buckets);
        EXPECT_TRUE(read.ReadFromString(text)) << name;
        MemoryManager::Free(text);
        std::vector<std::string> written, back;
        map->ForEach([&](const DsMapEntry& e) { written.push_back(Describe(&e.key)); });
        read.ForEach([&](const DsMapEntry& e) { back.push_back(Describe(&e.key)); });
        EXPECT_EQ(back, written) << name;

        JsonValue* json = Json_FromDsMap(map);
        std::vector<std::string> members;
        JsonValue_ForEachMember(json, [&](const char* member, JsonValue*) { members.push_back(member); });
        JsonValue_Release(json);
        const std::set<std::string> names = MemberNames(*map);
        EXPECT_EQ(std::set<std::string>(members.begin(), members.end()), names) << name;
        EXPECT_EQ(members.size(), names.size()) << name << ": a repeated name is one member";

        Buffer_Standard page(16, buffer_grow, 1), expected(16, buffer_grow, 1);
        DebugWriter pageOut(&page), expectedOut(&expected);
        Debug_WriteDsPage(pageOut, kDebugDsMap, index, 0);
        const std::vector<const DsMapEntry*> order = Entries(*map);
        const size_t shown = std::min<size_t>(order.size(), 50);
        expectedOut.U32(static_cast<uint32_t>(order.size()));
        expectedOut.U32(static_cast<uint32_t>(shown));
        for (size_t i = 0; i < shown; ++i) {
            Debug_WriteValue(&order[i]->key, expectedOut);
            Debug_WriteValue(&order[i]->value, expectedOut);
        }
        EXPECT_EQ(std::vector<uint8_t>(page.data, page.data + page.position),
                  std::vector<uint8_t>(expected.data, expected.data + expected.position))
            << name;

        g_DsMaps.Free(index);
    }
}

TEST(DsMap, BucketCountsAreTakenAsGiven) {
    const std::vector<std::pair<int32_t, int32_t>> cases = {
        {0, 256}, {-5, 256}, {1, 1}, {3, 3}, {100, 100}, {256, 256}, {0x7FFFFFFF, CDS_Map::kMaxBuckets}};
    for (const auto& [requested, buckets] : cases) {
        CDS_Map map(requested);
        EXPECT_EQ(map.BucketCount(), buckets) << requested;
        EXPECT_TRUE(map.Add(V::Real(requested), V::Real(1)));
        EXPECT_TRUE(map.Exists(V::Real(requested)));
    }
}

// Three buckets have the mask 2: only buckets 0 and 2 hold entries, so the walk gives the keys
// with bit 1 of their hash clear first, each group in insertion order.
TEST(DsMap, ACountThatIsNoPowerOfTwoUsesTheBucketsItsMaskReaches) {
    CDS_Map map(3);
    std::vector<std::pair<uint32_t, std::string>> expected;
    for (int i = 0; i < 40; ++i) {
        const std::string key = "k" + std::to_string(i);
        map.Add(V::Str(key.c_str()), V::Real(i));
        expected.emplace_back(Crc32_String(key.c_str()) & 2, "string " + key);
    }
    EXPECT_EQ(Keys(map), InBucketOrder(expected));
    EXPECT_EQ(map.Size(), 40);
}

TEST(DsMap, CopyKeepsMarksAndRehashesIntoOwnBuckets) {
    CDS_Map source, copy(2);
    copy.Add(V::Str("old"), V::Real(0));
    // The marks name lists far beyond the table, so no clear here destroys anything.
    for (int i = 0; i < 10; ++i) source.Add(V::Real(i), V::Marked(1000000 + i, kDsListMark));
    copy.Copy(&source);
    EXPECT_EQ(copy.Size(), 10);
    EXPECT_FALSE(copy.Exists(V::Str("old")));
    EXPECT_EQ(ValueOf(copy, V::Real(3)), "real 1e+06 marked");
    copy.Copy(&copy);
    EXPECT_EQ(copy.Size(), 10);
}

TEST(DsMap, CreateFromPairsKeepsTheFirstPairOfAKey) {
    const int32_t index = DsMap_CreateFromPairs(3, "id", 3.0, (const char*)nullptr, "id", 0.0, "x", "url", 0.0,
                                                "http://example");
    CDS_Map* map = DsMap_Get(index);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 2);
    EXPECT_EQ(ValueOf(*map, V::Str("id")), "real 3");
    EXPECT_EQ(ValueOf(*map, V::Str("url")), "string http://example");
    EXPECT_TRUE(DsMap_AddRealByIndex(index, "status", 1));
    EXPECT_TRUE(DsMap_AddStringByIndex(index, "status", "ignored"));
    EXPECT_EQ(ValueOf(*map, V::Str("status")), "real 1");
    EXPECT_FALSE(DsMap_AddRealByIndex(index, nullptr, 1));
    EXPECT_FALSE(DsMap_AddRealByIndex(-1, "k", 1));
    DsMap_Destroy(index);
    EXPECT_EQ(DsMap_Get(index), nullptr);

    const int32_t empty = DsMap_CreateFromPairs(0);
    EXPECT_EQ(DsMap_Get(empty)->Size(), 0);
    DsMap_Destroy(empty);

    ScriptErrorCatcher catcher;
    DsMap_Destroy(empty);  // a free slot of the table: left alone, as ds_map_destroy leaves it
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
    DsMap_Destroy(g_DsMaps.count);
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("Data structure with index does not exist."));
}

TEST(DsMap, DestroyingAMapDestroysTheListItNames) {
    const int32_t list = g_DsLists.Add(MM_New<CDS_List>(__FILE__, __LINE__));
    const int32_t map = DsMap_CreateFromPairs(0);
    DsMap_Get(map)->Add(V::Str("list"), V::Marked(list, kDsListMark));
    DsMap_Destroy(map);
    EXPECT_EQ(Ds_Exists(list, ds_type_list), 0);
}

TEST(DsMap, LegacyTexts) {
    CDS_Map map;
    ASSERT_TRUE(map.ReadFromString("1:41:3FF0000000000000"));
    EXPECT_EQ(map.Size(), 1);
    EXPECT_EQ(ValueOf(map, V::Str("A")), "real 1");

    ASSERT_TRUE(map.ReadFromString("3:4142:43,0:4000:,2::6869"));
    EXPECT_EQ(map.Size(), 3);
    EXPECT_EQ(ValueOf(map, V::Str("AB")), "string C");
    EXPECT_EQ(ValueOf(map, V::Real(2)), "real 0");
    EXPECT_EQ(ValueOf(map, V::Real(0)), "string hi");

    // A key given twice is one entry holding the first value, as Add keeps keys unique.
    ASSERT_TRUE(map.ReadFromString("1:41:3FF0000000000000,1:41:4000000000000000"));
    EXPECT_EQ(Keys(map), std::vector<std::string>{"string A"});
    EXPECT_EQ(ValueOf(map, V::Str("A")), "real 1");

    const std::vector<std::pair<const char*, const char*>> refused = {
        {"odd digits in a string", "1:414:3FF0000000000000"},
        {"lower case", "1:41:3ff0000000000000"},
        {"real over 16 digits", "0:3FF000000000000000:00"},
        {"missing value", "1:41"},
        {"missing key separator", "141:3FF0"},
        {"flag not a digit", "x:41:00"},
        {"trailing comma", "1:41:00,"},
        {"junk in a value", "1:41:3FF0Z"},
    };
    for (const auto& [name, text] : refused) {
        EXPECT_FALSE(map.ReadFromString(text)) << name;
        EXPECT_EQ(map.Size(), 0) << name;
    }
}

TEST(DsMap, ReadingClearsFirstAndRefusesOtherTags) {
    CDS_Map map;
    map.Add(V::Str("k"), V::Real(1));
    EXPECT_FALSE(map.ReadFromString(HexText().I32(301).I32(0).c_str()));
    EXPECT_EQ(map.Size(), 0);
    map.Add(V::Str("k"), V::Real(1));
    EXPECT_FALSE(map.ReadFromString("A"));
    EXPECT_EQ(map.Size(), 0);
    EXPECT_FALSE(map.ReadFromString(nullptr));

    // A repeated key keeps its first value; a count beyond the text is refused and leaves it empty.
    const std::string repeated =
        HexText().I32(401).I32(2).StrValue("k").RealValue(1).StrValue("k").RealValue(2).text;
    ASSERT_TRUE(map.ReadFromString(repeated.c_str()));
    EXPECT_EQ(ValueOf(map, V::Str("k")), "real 1");
    const std::string truncated = HexText().I32(402).I32(2).StrValue("k").RealValue(1).StrValue("j").text;
    EXPECT_FALSE(map.ReadFromString(truncated.c_str()));
    EXPECT_EQ(map.Size(), 0);
}

}  // namespace
