// "audiogroup%d.dat": the file an audio group loads its sounds' data from, read for group 1 of a
// game with three groups. The sounds of group 1 name entries 0 to 3 and one past any list; a sound
// of group 2 names entry 0 too and must be left alone.
#include <vector>

#include "FuzzSupport.h"
#include "Files/Sound/Audio.h"
#include "Files/Sound/AudioGroup.h"
#include "Files/Sound/AudioRecords.h"

namespace {

constexpr int32_t kGroup = 1;
constexpr int32_t kOtherGroup = 2;

// The sound table a SOND chunk of such a game leaves, and its AGRP chunk: three groups, their
// records at offset 16 naming no text.
void DefineGame() {
    for (int32_t entry : {0, 1, 2, 3, 1 << 20}) {
        auto* sound = new CAudioSound;
        sound->group = kGroup;
        sound->audoIndex = entry;
        g_AudioAssets.push_back(sound);
    }
    auto* other = new CAudioSound;
    other->group = kOtherGroup;
    g_AudioAssets.push_back(other);
    g_AudioAssetNames.resize(g_AudioAssets.size());
    static const uint8_t groups[] = {3, 0, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
    Fuzz_Expect(g_AudioGroups.ReadChunk(groups, sizeof groups, groups, sizeof groups) == nullptr, "the groups read");
}

// Every sound that took an entry is of the group, and the entry lies in the file.
void ExpectEntriesInside(const std::vector<uint8_t>& file) {
    for (const CAudioSound* sound : g_AudioAssets) {
        if (sound->data == nullptr) continue;
        Fuzz_Expect(sound->group == kGroup, "only the group's sounds take entries");
        Fuzz_Expect(sound->data >= file.data() && sound->dataLength <= file.size() &&
                        size_t(sound->data - file.data()) <= file.size() - sound->dataLength,
                    "an entry lies in the file");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(false);
    DefineGame();
    // The file as the group loads it: a block of its own, exactly the file's size.
    const std::vector<uint8_t> file(data, data + size);
    if (AudioGroup_ReadFile(file.data(), static_cast<uint32_t>(file.size()), kGroup)) ExpectEntriesInside(file);
    g_AudioGroups.Destroy();
    Audio_FreeSoundTables();
    return 0;
}
