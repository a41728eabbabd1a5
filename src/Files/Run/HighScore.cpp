/*
 * Keeps a sorted table of scores in memory and moves it to and from a small binary file in the
 * save area. Additions and a game's clear set the table's changed mark, HighScore_SaveIfChanged
 * writes only when it is set, and loading or saving resets it. Serialise and ReadEntries are
 * mirror images, so a change to the layout has to be made in both.
 */
#include "Files/Run/HighScore.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Files/IO/LoadSave.h"
#include "Files/Runner/GameHeader.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr char kDefaultFile[] = "hiscore.dat";
constexpr char kDefaultClearedName[] = "<nobody>";
constexpr uint8_t kMagic[4] = {'H', 'I', 'S', 'C'};
constexpr uint32_t kLengthFieldAt = 4;
constexpr uint32_t kHeaderBytes = 8;
constexpr uint32_t kWordBytes = 4;
constexpr uint8_t kNamePadding = 0xF0;
// A longer name marks a damaged entry; names are written no longer, so every saved table loads.
constexpr uint32_t kMaxNameBytes = 256;
constexpr size_t kMaxPathBytes = 1024;

struct HighScoreEntry {
    // Empty means the entry has no name, which HighScore_GetName reports as null.
    std::optional<std::string> name;
    int32_t score = 0;
};

struct HighScoreTable {
    HighScoreEntry entries[kHighScoreEntries];
    bool changed = false;
};
HighScoreTable s_table;
std::string s_clearedName = kDefaultClearedName;

// Rounds up to whole words: 5 becomes 8, while 4 and 0 stay as they are.
uint32_t PaddedNameBytes(uint32_t length) { return (length + kWordBytes - 1) / kWordBytes * kWordBytes; }

HighScoreEntry* EntryAt(int32_t rank) {
    if (rank < 1 || rank > kHighScoreEntries) return nullptr;
    return &s_table.entries[rank - 1];
}

void PutWord(std::vector<uint8_t>& out, uint32_t word) {
    for (uint32_t i = 0; i < kWordBytes; ++i) out.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

// Ten entries with the 8-byte name "<nobody>" take 4 + 8 + 4 bytes each, so the length filled in
// is 8 + 160 = 168.
std::vector<uint8_t> Serialise() {
    std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
    PutWord(out, 0);  // the length, filled in at the end
    for (const HighScoreEntry& entry : s_table.entries) {
        // No name and an empty name both write length 0, so either one reads back as no name. A
        // name over the limit is shortened in the file, while the table in memory keeps it whole.
        const uint32_t length = entry.name ? static_cast<uint32_t>(std::min<size_t>(entry.name->size(), kMaxNameBytes)) : 0;
        PutWord(out, length);
        if (length > 0) {
            out.insert(out.end(), entry.name->begin(), entry.name->begin() + length);
            out.insert(out.end(), PaddedNameBytes(length) - length, kNamePadding);
        }
        PutWord(out, static_cast<uint32_t>(entry.score));
    }
    const auto total = static_cast<uint32_t>(out.size());
    std::memcpy(out.data() + kLengthFieldAt, &total, kWordBytes);
    return out;
}

// Reads the entries in order; the first that is damaged or cut short ends the reading and keeps,
// with the entries after it, its previous contents. Every read stays inside the file.
void ReadEntries(const uint8_t* data, uint32_t size) {
    ChunkReader file(data, size);
    // Offsets are 64-bit, so adding a length to them cannot wrap round to an earlier place in the
    // file.
    uint64_t at = kHeaderBytes;
    for (HighScoreEntry& entry : s_table.entries) {
        const uint32_t length = file.U32(at);
        if (!file.ok || length > kMaxNameBytes) return;
        const uint64_t nameAt = at + kWordBytes;
        const uint64_t scoreAt = nameAt + PaddedNameBytes(length);
        const int32_t score = file.S32(scoreAt);
        // The entry is changed only after its length, name and score have all been checked, so a
        // damaged one is never half replaced.
        if (!file.ok || !file.Has(nameAt, length)) return;
        if (length > 0) entry.name.emplace(reinterpret_cast<const char*>(data + nameAt), length);
        else entry.name.reset();
        entry.score = score;
        at = scoreAt + kWordBytes;
    }
}

std::string DefaultPath() {
    std::string path = LoadSave_ResolveSavePath(kDefaultFile);
    // An empty result tells the callers that there is no usable path.
    if (path.size() >= kMaxPathBytes) path.clear();
    return path;
}

}  // namespace

void HighScore_Clear() {
    for (HighScoreEntry& entry : s_table.entries) entry = HighScoreEntry{s_clearedName, 0};
}

void HighScore_ClearByGame() {
    HighScore_Clear();
    s_table.changed = true;
}

void HighScore_Add(const char* name, int32_t score) {
    // Stops at the first lower score. In a freshly cleared table each score is 0, so a new score
    // of 0 or less finds no place.
    int32_t rank = 0;
    while (rank < kHighScoreEntries && s_table.entries[rank].score >= score) ++rank;
    if (rank == kHighScoreEntries) return;
    // Shifts from the bottom up so that no entry is overwritten before it has moved; the last one
    // drops out. The slot at rank is left moved-from, so both its fields are assigned below.
    for (int32_t i = kHighScoreEntries - 1; i > rank; --i) s_table.entries[i] = std::move(s_table.entries[i - 1]);
    HighScoreEntry& entry = s_table.entries[rank];
    entry.name = name != nullptr ? std::optional<std::string>(name) : std::nullopt;
    entry.score = score;
    s_table.changed = true;
}

const char* HighScore_GetName(int32_t rank) {
    const HighScoreEntry* entry = EntryAt(rank);
    return entry != nullptr && entry->name ? entry->name->c_str() : nullptr;
}

int32_t HighScore_GetValue(int32_t rank) {
    const HighScoreEntry* entry = EntryAt(rank);
    return entry != nullptr ? entry->score : 0;
}

void HighScore_Show() {}

// Entries hold their own copy of the name, so this affects later clears and not entries already
// cleared.
void HighScore_SetClearedName(const char* name) { s_clearedName = name != nullptr ? name : ""; }
const char* HighScore_GetClearedName() { return s_clearedName.c_str(); }
bool HighScore_IsChanged() { return s_table.changed; }

void HighScore_Load(const char* path) {
    // Reset before anything can fail, so the early return leaves the table unchanged as well.
    s_table.changed = false;
    int32_t size = 0;
    uint8_t* data = path != nullptr ? LoadSave_ReadSaveFile(path, &size) : nullptr;
    if (data == nullptr) return;
    ChunkReader file(data, static_cast<uint32_t>(size));
    const uint32_t stated = file.U32(kLengthFieldAt);
    // The length field ends at byte 8, so file.ok also ensures there are enough bytes for the
    // magic comparison and must be tested first. Bytes beyond the stated length are accepted.
    if (file.ok && std::memcmp(data, kMagic, sizeof kMagic) == 0 && stated <= static_cast<uint32_t>(size))
        ReadEntries(data, static_cast<uint32_t>(size));
    MemoryManager::Free(data);
}

void HighScore_Save(const char* path) {
    if (path != nullptr) {
        const std::vector<uint8_t> bytes = Serialise();
        LoadSave_WriteSaveFile(path, bytes.data(), bytes.size());
    }
    s_table.changed = false;
}

void HighScore_LoadDefault() {
    const std::string path = DefaultPath();
    if (path.empty()) s_table.changed = false;
    else HighScore_Load(path.c_str());
}

void HighScore_SaveIfChanged() {
    if (!s_table.changed) return;
    const std::string path = DefaultPath();
    // Without a usable path the changed mark stays set, so a later call tries again.
    if (!path.empty()) HighScore_Save(path.c_str());
}
