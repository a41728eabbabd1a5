// Animations played on tracks, mixed and applied to a skeleton.
//
// Timelines (Animation::Apply): before a timeline's first key nothing changes; between keys the
// value is the earlier key's (stepped) or the straight line between the two (linear); after the
// last key it is the last key's. Values are relative to the setup pose: a rotation is added to the
// bone's setup rotation (angles going the short way round), a translation added to its setup
// position, a scale multiplies its setup scale; colours and attachments are absolute. Blending by
// alpha moves the current value that fraction of the way to the timeline's (attachments are set
// whatever the alpha). Event keys fire when the time passes them: lastTime < key time <= time.
//
// Tracks (AnimationState): each track plays one entry. Update advances every entry's time (and
// its mix); Apply applies tracks in order, lower tracks first. Setting an animation on a track
// that plays another starts a mix over the mix time of that pair (AnimationStateData, else its
// default): while it runs the old animation is applied in full at its own time, then the new one
// with alpha = mix time elapsed / mix duration; when that reaches 1 the old entry is dropped.
// Events of the track's current entry reach the listener during Apply. A listener that sets or
// clears a track during Apply has its change made after Apply returns, in the order asked.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Files/Animation/Runtime/SkeletonData.h"

namespace skel {

// Track indices run from 0 to below this.
constexpr int32_t kMaxTracks = 256;

class AnimationStateData {
public:
    explicit AnimationStateData(const SkeletonData* data) : m_data(data) {}
    const SkeletonData* Data() const { return m_data; }

    float defaultMix = 0;
    void SetMix(const Animation* from, const Animation* to, float duration);
    // False when either name is not an animation of the data.
    bool SetMixByName(const std::string& from, const std::string& to, float duration);
    float GetMix(const Animation* from, const Animation* to) const;
    const std::map<std::pair<const Animation*, const Animation*>, float>& Mixes() const { return m_mixes; }

private:
    const SkeletonData* m_data;
    std::map<std::pair<const Animation*, const Animation*>, float> m_mixes;
};

struct TrackEntry {
    const Animation* animation = nullptr;
    bool loop = false;
    float time = 0;
    float lastTime = -1;  // before the first apply: events at time 0 fire
    float endTime = 0;    // the animation's duration
    float mixTime = 0, mixDuration = 0;
    std::unique_ptr<TrackEntry> previous;  // the entry being mixed out
};

class AnimationState;
using AnimationListener = void (*)(AnimationState* state, int32_t trackIndex, const Event& event);

class AnimationState {
public:
    explicit AnimationState(const AnimationStateData* data) : m_data(data) {}
    const AnimationStateData* Data() const { return m_data; }

    void* userData = nullptr;
    AnimationListener listener = nullptr;

    // The new entry; null for a bad track or a null animation, and during Apply (the change is made
    // when Apply returns).
    TrackEntry* SetAnimation(int32_t track, const Animation* animation, bool loop);
    TrackEntry* SetAnimationByName(int32_t track, const std::string& name, bool loop);
    void ClearTrack(int32_t track);
    void ClearTracks();
    // The track's entry, or null.
    TrackEntry* GetCurrent(int32_t track) const;
    // One more than the highest track ever used.
    int32_t TrackCount() const { return int32_t(m_tracks.size()); }

    void Update(float delta);
    void Apply(Skeleton& skeleton);

private:
    struct Change {
        int32_t track;
        const Animation* animation;  // null: clear the track
        bool loop;
    };
    void Set(int32_t track, const Animation* animation, bool loop);

    const AnimationStateData* m_data;
    std::vector<std::unique_ptr<TrackEntry>> m_tracks;
    std::vector<Event> m_events;
    bool m_applying = false;
    std::vector<Change> m_pending;
};

}  // namespace skel
