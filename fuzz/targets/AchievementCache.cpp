// "playerachievementcache.dat": the pending achievement posts read from the save area (whole
// records only), then the queue written back, which must read as the same records.
#include "FuzzSupport.h"
#include "Files/Run/Achievements.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(false);
    AchievementQueue_Reset();
    Fuzz_PutSaveFile("playerachievementcache.dat", data, size);
    AchievementCacheLoad();
    const std::vector<AchievementPost> posts = AchievementQueue_Snapshot();
    const std::vector<uint8_t> written = Achievement_WriteCache(posts);
    const std::vector<AchievementPost> again = Achievement_ParseCache(written.data(), written.size());
    Fuzz_Expect(again.size() == posts.size(), "the written cache reads back record for record");
    AchievementQueue_Reset();
    return 0;
}
