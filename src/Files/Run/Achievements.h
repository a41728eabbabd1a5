// Achievement and score posts waiting for the platform's game service: a first-in first-out queue
// kept in the save area between runs, and the poster that hands the queue's head to the service
// once per step and retries failures after a wait.
//
// The cache file, "<player id>achievementcache.dat" in the save area, has no header: one record
// per queued post, in queue order:
//
//   +0      u32 kind (little-endian): 1 a score (int32 value), 2 and 3 an achievement (float bits)
//   +4      the name, UTF-8, with its closing zero (n + 1 bytes)
//   +5 + n  u32 value (little-endian), as stored
//
// The queue, the poster and the file are guarded by the mutex "comsachievementcache".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct AchievementPost {
    int32_t kind;
    std::string name;
    uint32_t value;  // an int32 for kind 1, float bits for kinds 2 and 3
};

// A post is queued only while the queue holds 2048 or fewer.
constexpr int32_t kAchievementQueueLimit = 2048;
// Steps the poster waits after a failed or dropped post before it tries the next one.
constexpr int32_t kAchievementRetrySteps = 600;

// Poster states: 0 idle, 1 waiting for the service's answer, 2 posted, 3 failed, 4 waiting.
enum class AchievementPosterState : int32_t { Idle = 0, Waiting = 1, Posted = 2, Failed = 3, Pausing = 4 };

// The records of a cache file's bytes, whole records only: a record cut inside its kind, name or
// value ends the reading, and the partial record is dropped.
std::vector<AchievementPost> Achievement_ParseCache(const uint8_t* bytes, size_t size);
// The file's bytes for the records.
std::vector<uint8_t> Achievement_WriteCache(const std::vector<AchievementPost>& posts);

// Empties the queue and puts the poster back to idle (the platform-service registration, each run).
void AchievementQueue_Reset();
// Appends a post (nothing past the limit) and saves the cache.
void AchievementQueue_Add(int32_t kind, const char* name, uint32_t value);
std::vector<AchievementPost> AchievementQueue_Snapshot();

// Writes the queue to the cache file; an empty queue writes nothing, so the file keeps what it had.
void AchievementCacheSave();
// Fills an empty queue from the cache file, whole records only. Always false.
bool AchievementCacheLoad();

// Whether the platform's achievement service can be used; this platform clears it at start-up.
void Achievement_SetAvailable(bool available);
bool Achievement_IsAvailable();

// The poster: once per step, nothing unless the service is available and the queue holds a post.
void AchievementPostStep();
// The service's answer to the post being made: posted (state 2) or failed (state 3). Ignored
// unless a post waits for its answer.
void Achievement_AnswerPost(bool posted);
AchievementPosterState Achievement_PosterState();
int32_t Achievement_PosterCountdown();
