/*
 * Keeps score and achievement posts in one queue, mirrors them to a save file and feeds the head
 * to the platform's service. AchievementPostStep drives the poster: it hands over the head and
 * waits, Achievement_AnswerPost records the result, and a later step removes the post or moves it
 * to the back and pauses. Queue changes save the cache while the mutex is already held, so the
 * lock must let the same thread take it again. AchievementQueue_Reset leaves the file alone, which
 * lets AchievementCacheLoad refill the emptied queue.
 */
#include "Files/Run/Achievements.h"

#include <cstring>
#include <deque>

#include "Files/Function/Function_Window.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/ServiceBackends.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

namespace {

constexpr char kCacheSuffix[] = "achievementcache.dat";
constexpr size_t kWordBytes = 4;

// Made once for the process: the registration that empties the queue runs again on every
// restart pass, the lock must not.
Mutex& CacheMutex() {
    static Mutex mutex("comsachievementcache");
    return mutex;
}

// Shared by the queue and the poster and guarded by CacheMutex. The helpers below take no lock
// themselves, so their callers must hold it.
struct QueueState {
    std::deque<AchievementPost> posts;
    bool changed = false;
    AchievementPosterState state = AchievementPosterState::Idle;
    bool posting = false;  // the head is the post handed to the service
    int32_t countdown = 0;
    bool available = false;
};
QueueState s_queue;

// Built byte by byte, so neither the alignment of the file data nor the machine's byte order
// matters: 01 02 00 00 reads as 513. The casts come before the shifts to keep the top byte out of
// a signed int's sign bit.
uint32_t ReadWord(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

void PutWord(std::vector<uint8_t>& out, uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(word >> shift));
}

// Null when the platform has no player (nothing is then read or written).
std::string CacheFileName() {
    const char* player = Achievement_GetPlayerId();
    return player != nullptr ? std::string(player) + kCacheSuffix : std::string();
}

// Needs a non-empty queue. The poster's state is left as it was, so the caller must set the next
// one.
void RemoveHead() {
    s_queue.posts.pop_front();
    s_queue.posting = false;
    s_queue.changed = true;
    AchievementCacheSave();
}

void Pause() {
    s_queue.countdown = kAchievementRetrySteps;
    s_queue.state = AchievementPosterState::Pausing;
}

}  // namespace

std::vector<AchievementPost> Achievement_ParseCache(const uint8_t* bytes, size_t size) {
    std::vector<AchievementPost> posts;
    size_t at = 0;
    while (at < size) {
        // Every field is bounded by the file: a record cut anywhere is dropped whole.
        if (size - at < kWordBytes) break;
        const auto kind = static_cast<int32_t>(ReadWord(bytes + at));
        at += kWordBytes;
        // The search stops at the end of the file, so a name without its closing zero is found out
        // here. On success at is at most size afterwards, and the unsigned subtraction below
        // cannot wrap.
        const auto* end = static_cast<const uint8_t*>(std::memchr(bytes + at, 0, size - at));
        if (end == nullptr) break;
        std::string name(reinterpret_cast<const char*>(bytes + at), static_cast<size_t>(end - (bytes + at)));
        at = static_cast<size_t>(end - bytes) + 1;
        if (size - at < kWordBytes) break;
        // A record named "ab" takes 4 + 3 + 4 = 11 bytes, so the next one starts 11 bytes further
        // on.
        posts.push_back({kind, std::move(name), ReadWord(bytes + at)});
        at += kWordBytes;
    }
    return posts;
}

// Names must hold no zero byte, since the first one ends the name when the file is read back.
// Names queued from C strings or parsed from a file meet this.
std::vector<uint8_t> Achievement_WriteCache(const std::vector<AchievementPost>& posts) {
    std::vector<uint8_t> out;
    for (const AchievementPost& post : posts) {
        PutWord(out, static_cast<uint32_t>(post.kind));
        out.insert(out.end(), post.name.begin(), post.name.end());
        out.push_back(0);
        PutWord(out, post.value);
    }
    return out;
}

void AchievementQueue_Reset() {
    MutexGuard guard(CacheMutex());
    // Availability is set separately from the queue, so it is carried over the reset.
    const bool available = s_queue.available;
    s_queue = QueueState{};
    s_queue.available = available;
}

void AchievementQueue_Add(int32_t kind, const char* name, uint32_t value) {
    MutexGuard guard(CacheMutex());
    // The test runs before the append: with 2048 posts held one more still goes in, and at 2049
    // further posts are dropped.
    if (static_cast<int32_t>(s_queue.posts.size()) > kAchievementQueueLimit) return;
    s_queue.posts.push_back({kind, name != nullptr ? name : "", value});
    s_queue.changed = true;
    AchievementCacheSave();
}

std::vector<AchievementPost> AchievementQueue_Snapshot() {
    MutexGuard guard(CacheMutex());
    // A copy made under the lock, so the caller can walk it while the queue goes on changing.
    return {s_queue.posts.begin(), s_queue.posts.end()};
}

void AchievementCacheSave() {
    MutexGuard guard(CacheMutex());
    const std::string name = CacheFileName();
    if (name.empty()) return;
    if (!s_queue.posts.empty()) {
        // The whole file is built anew from the queue, so its record order follows the retry order
        // too.
        const std::vector<uint8_t> bytes = Achievement_WriteCache({s_queue.posts.begin(), s_queue.posts.end()});
        LoadSave_WriteSaveFile(name.c_str(), bytes.data(), bytes.size());
    }
    s_queue.changed = false;
}

bool AchievementCacheLoad() {
    MutexGuard guard(CacheMutex());
    const std::string name = CacheFileName();
    // Loading into a queue that already holds posts would add the saved ones a second time.
    if (!s_queue.posts.empty() || name.empty()) return false;
    int32_t size = 0;
    uint8_t* file = LoadSave_ReadSaveFile(name.c_str(), &size);
    if (file == nullptr) return false;
    // The file is written once after the records are queued, as it would stand after each of them
    // had been added and saved in turn.
    for (AchievementPost& post : Achievement_ParseCache(file, static_cast<size_t>(size))) {
        // The same limit as in AchievementQueue_Add; records past it are left out of the save
        // below as well.
        if (static_cast<int32_t>(s_queue.posts.size()) > kAchievementQueueLimit) break;
        s_queue.posts.push_back(std::move(post));
    }
    // The parsed posts hold their own copies of the names, so the buffer can go now.
    MemoryManager::Free(file);
    AchievementCacheSave();
    return false;
}

void Achievement_SetAvailable(bool available) {
    MutexGuard guard(CacheMutex());
    s_queue.available = available;
}

bool Achievement_IsAvailable() {
    MutexGuard guard(CacheMutex());
    return s_queue.available;
}

void AchievementPostStep() {
    MutexGuard guard(CacheMutex());
    // These conditions also hold up a pause: its countdown stands still while the service is
    // unavailable or the queue is empty.
    if (!s_queue.available || s_queue.posts.empty()) return;
    switch (s_queue.state) {
        case AchievementPosterState::Idle: {
            const AchievementPost& head = s_queue.posts.front();
            // Set before the service is called, so that an answer given during the call itself is
            // already accepted by Achievement_AnswerPost.
            s_queue.posting = true;
            s_queue.state = AchievementPosterState::Waiting;
            if (head.kind == 1) {
                Platform_PostScore();
            } else if (head.kind == 2 || head.kind == 3) {
                Platform_PostAchievement();
            } else {
                // No service takes another kind: it goes, and the poster waits as after a failure.
                RemoveHead();
                // Replaces the Waiting state set above; no answer will come for a dropped post,
                // and the poster would stay stuck there.
                Pause();
            }
            break;
        }
        case AchievementPosterState::Waiting:
            break;
        case AchievementPosterState::Posted:
            RemoveHead();
            s_queue.state = AchievementPosterState::Idle;
            break;
        case AchievementPosterState::Failed: {
            Pause();
            // The failed post goes to the back, so one that keeps failing does not block those
            // behind it. The pause still holds up the whole queue.
            AchievementPost failed = std::move(s_queue.posts.front());
            s_queue.posts.pop_front();
            s_queue.posts.push_back(std::move(failed));
            s_queue.posting = false;
            s_queue.changed = true;
            AchievementCacheSave();
            break;
        }
        case AchievementPosterState::Pausing:
            // After a failure 600 steps bring the countdown to 0, the next one returns to Idle,
            // and the one after that hands over a post.
            if (s_queue.countdown > 0)
                --s_queue.countdown;
            else
                s_queue.state = AchievementPosterState::Idle;
            break;
    }
}

void Achievement_AnswerPost(bool posted) {
    MutexGuard guard(CacheMutex());
    // A second answer to the same post is ignored, because the first has already moved the state
    // on. The queue itself changes in the next active step.
    if (s_queue.state != AchievementPosterState::Waiting || !s_queue.posting) return;
    s_queue.state = posted ? AchievementPosterState::Posted : AchievementPosterState::Failed;
}

AchievementPosterState Achievement_PosterState() {
    MutexGuard guard(CacheMutex());
    return s_queue.state;
}

int32_t Achievement_PosterCountdown() {
    MutexGuard guard(CacheMutex());
    return s_queue.countdown;
}
