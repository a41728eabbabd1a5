/*
 * Samples keyed timelines into a skeleton's bones and slots, and plays animations on tracks with
 * cross-fades between them. Update only moves the clocks; Apply turns them into a pose, passing
 * from track entry to animation to timeline, each blending over what earlier ones left in the
 * skeleton. Event keys take a side path: they are gathered in m_events and handed to the listener
 * once their track is posed. While Apply runs, m_applying diverts track changes into m_pending, so
 * a listener cannot free an entry still in use.
 */
#include "Files/Animation/Runtime/AnimationState.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Files/Animation/Runtime/Skeleton.h"

namespace skel {

namespace {

// An angle difference into -180..180, whatever its size.
float Wrap180(float degrees) {
    // fmod keeps the sign and leaves a size below 360, so one correction is enough: 630 becomes
    // 270, then -90. Both 180 and -180 stay as they are.
    degrees = std::fmod(degrees, 360.0f);
    if (degrees > 180)
        degrees -= 360;
    else if (degrees < -180)
        degrees += 360;
    return degrees;
}

// The key at or before time (times[0] <= time < times.back()): the last key whose time is not
// after it.
size_t KeyBefore(const std::vector<float>& times, float time) {
    // Needs sorted times and a time not before the first key, or the subtraction would wrap
    // around. For times 0, 1, 2 and time 1, upper_bound finds index 2, so the result is 1.
    return size_t(std::upper_bound(times.begin(), times.end(), time) - times.begin()) - 1;
}

// The timeline's value v of the key pair around time: stepped, linear, or the last key's.
float Value(const Timeline& t, float time, size_t v) {
    // Values lie flat, key after key: with two values per key, value 1 of key 3 is at index 7.
    const size_t per = size_t(Timeline::ValuesPerKey(t.kind));
    const size_t last = t.times.size() - 1;
    // Returning here at or after the last key guarantees that key k + 1 exists below.
    if (time >= t.times[last]) return t.values[last * per + v];
    const size_t k = KeyBefore(t.times, time);
    const float from = t.values[k * per + v];
    if (t.stepped[k]) return from;
    const float span = t.times[k + 1] - t.times[k];
    const float percent = span > 0 ? (time - t.times[k]) / span : 1.0f;
    // From 170 to -170 the difference -340 wraps to 20, so the target becomes 190 and the halfway
    // value is 180, not 0.
    float to = t.values[(k + 1) * per + v];
    // Rotations go the short way round between keys.
    if (t.kind == TimelineKind::Rotate) to = from + Wrap180(to - from);
    return from + (to - from) * percent;
}

void Fire(const Timeline& t, float lastTime, float time, std::vector<Event>* events) {
    if (events == nullptr) return;
    // A loop wrapped: the keys after lastTime up to the end, then those from the start.
    if (lastTime > time) {
        // With keys at 0 and 0.5, going from 0.4 to 0.1 fires 0.5 here; lastTime then becomes -1,
        // below a key at 0, so that one fires too.
        Fire(t, lastTime, FLT_MAX, events);
        lastTime = -1;
    }
    // upper_bound skips a key exactly at lastTime, which belonged to the previous step.
    const size_t first = size_t(std::upper_bound(t.times.begin(), t.times.end(), lastTime) - t.times.begin());
    for (size_t k = first; k < t.times.size() && t.times[k] <= time; ++k) events->push_back({&t.events[k], t.times[k]});
}

void ApplyTimeline(const Timeline& t, Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events,
                   float alpha) {
    // Handled before the first-key test, because a wrapped loop may stand before the first key and
    // still owe keys near the end. Alpha plays no part in events.
    if (t.kind == TimelineKind::Event) return Fire(t, lastTime, time, events);
    // Written so that a time that is not a number (a caller's bad step) changes nothing either.
    if (t.times.empty() || !(time >= t.times[0])) return;
    switch (t.kind) {
        case TimelineKind::Rotate: {
            Bone& bone = skeleton.bones[size_t(t.target)];
            // Only the difference is wrapped, not the bone's own angle: from 350 towards 10 with
            // alpha 0.5, the amount is 20 and the bone ends at 360.
            const float amount = Wrap180(bone.data->rotation + Value(t, time, 0) - bone.rotation);
            bone.rotation += amount * alpha;
            return;
        }
        case TimelineKind::Translate: {
            Bone& bone = skeleton.bones[size_t(t.target)];
            // With setup x 10, key value 4 and current x 12, the target is 14, and alpha 0.5 moves
            // the bone to 13.
            bone.x += (bone.data->x + Value(t, time, 0) - bone.x) * alpha;
            bone.y += (bone.data->y + Value(t, time, 1) - bone.y) * alpha;
            return;
        }
        case TimelineKind::Scale: {
            Bone& bone = skeleton.bones[size_t(t.target)];
            bone.scaleX += (bone.data->scaleX * Value(t, time, 0) - bone.scaleX) * alpha;
            bone.scaleY += (bone.data->scaleY * Value(t, time, 1) - bone.scaleY) * alpha;
            return;
        }
        case TimelineKind::Color: {
            Color& c = skeleton.slots[size_t(t.target)].color;
            float* channels[4] = {&c.r, &c.g, &c.b, &c.a};
            for (size_t i = 0; i < 4; ++i) *channels[i] += (Value(t, time, i) - *channels[i]) * alpha;
            return;
        }
        case TimelineKind::Attachment: {
            // Names cannot be blended, so the key in force is taken whole; an empty name empties
            // the slot.
            const size_t k = time >= t.times.back() ? t.times.size() - 1 : KeyBefore(t.times, time);
            const std::string& name = t.names[k];
            skeleton.slots[size_t(t.target)].attachment =
                name.empty() ? nullptr : skeleton.GetAttachment(t.target, name);
            return;
        }
        case TimelineKind::Event: return;
    }
}

}  // namespace

// The stride into Timeline::values. Attachment and event keys hold their data in names and events
// instead, hence 0.
int32_t Timeline::ValuesPerKey(TimelineKind kind) {
    switch (kind) {
        case TimelineKind::Rotate: return 1;
        case TimelineKind::Translate:
        case TimelineKind::Scale: return 2;
        case TimelineKind::Color: return 4;
        case TimelineKind::Attachment:
        case TimelineKind::Event: return 0;
    }
    return 0;
}

void Animation::Apply(Skeleton& skeleton, float lastTime, float time, bool loop, std::vector<Event>* events,
                      float alpha) const {
    if (loop && duration > 0) {
        time = std::fmod(time, duration);
        // The starting -1 must stay negative so that a key at time 0 fires. With duration 2, a
        // step from 1.9 to 2.1 becomes 1.9 to 0.1, and lastTime > time tells Fire that the loop
        // wrapped.
        if (lastTime > 0) lastTime = std::fmod(lastTime, duration);
    }
    for (const Timeline& timeline : timelines) ApplyTimeline(timeline, skeleton, lastTime, time, events, alpha);
}

// --- Mixes -------------------------------------------------------------------------------------

void AnimationStateData::SetMix(const Animation* from, const Animation* to, float duration) {
    if (from == nullptr || to == nullptr) return;
    // The pair is ordered: a mix from one animation to another says nothing about the way back.
    // Setting a pair again replaces its duration.
    m_mixes[{from, to}] = duration;
}

bool AnimationStateData::SetMixByName(const std::string& from, const std::string& to, float duration) {
    const Animation* a = m_data->FindAnimation(from);
    const Animation* b = m_data->FindAnimation(to);
    if (a == nullptr || b == nullptr) return false;
    SetMix(a, b, duration);
    return true;
}

float AnimationStateData::GetMix(const Animation* from, const Animation* to) const {
    const auto found = m_mixes.find({from, to});
    // An explicit 0 for a pair wins over defaultMix and so turns mixing off for that pair alone.
    return found != m_mixes.end() ? found->second : defaultMix;
}

// --- Tracks ------------------------------------------------------------------------------------

TrackEntry* AnimationState::SetAnimation(int32_t track, const Animation* animation, bool loop) {
    if (track < 0 || track >= kMaxTracks || animation == nullptr) return nullptr;
    if (m_applying) {
        // Apply holds a raw pointer to the entry it is playing, so replacing it now could free it
        // in mid-use.
        m_pending.push_back({track, animation, loop});
        return nullptr;
    }
    Set(track, animation, loop);
    return m_tracks[size_t(track)].get();
}

TrackEntry* AnimationState::SetAnimationByName(int32_t track, const std::string& name, bool loop) {
    return SetAnimation(track, m_data->Data()->FindAnimation(name), loop);
}

// Expects a track and an animation already checked by SetAnimation, as neither is tested again
// here.
void AnimationState::Set(int32_t track, const Animation* animation, bool loop) {
    // Tracks skipped over by the growth hold null, which the loops over m_tracks must allow for.
    if (size_t(track) >= m_tracks.size()) m_tracks.resize(size_t(track) + 1);
    auto entry = std::make_unique<TrackEntry>();
    entry->animation = animation;
    entry->loop = loop;
    entry->endTime = animation->duration;
    std::unique_ptr<TrackEntry>& current = m_tracks[size_t(track)];
    if (current != nullptr) {
        const float mix = m_data->GetMix(current->animation, animation);
        if (mix > 0) {
            // A mix interrupted by another keeps only the entry that was playing.
            current->previous.reset();
            // An entry gets a previous only together with a mixDuration above 0, which Apply
            // relies on when it divides.
            entry->mixDuration = mix;
            entry->previous = std::move(current);
        }
    }
    current = std::move(entry);
}

void AnimationState::ClearTrack(int32_t track) {
    if (track < 0 || size_t(track) >= m_tracks.size()) return;
    if (m_applying) {
        m_pending.push_back({track, nullptr, false});
        return;
    }
    // Drops the entry at once, with any mix under way, and without fading out. The slot itself
    // stays, so TrackCount does not shrink.
    m_tracks[size_t(track)].reset();
}

void AnimationState::ClearTracks() {
    for (int32_t t = 0; t < TrackCount(); ++t) ClearTrack(t);
}

TrackEntry* AnimationState::GetCurrent(int32_t track) const {
    if (track < 0 || size_t(track) >= m_tracks.size()) return nullptr;
    return m_tracks[size_t(track)].get();
}

void AnimationState::Update(float delta) {
    for (const auto& entry : m_tracks) {
        if (entry == nullptr) continue;
        entry->time += delta;
        if (entry->previous != nullptr) {
            entry->previous->time += delta;
            entry->mixTime += delta;
        }
    }
}

void AnimationState::Apply(Skeleton& skeleton) {
    // A listener that calls Apply again gets no effect, which keeps m_events intact while it is
    // being walked.
    if (m_applying) return;
    m_applying = true;
    for (size_t t = 0; t < m_tracks.size(); ++t) {
        TrackEntry* entry = m_tracks[t].get();
        if (entry == nullptr) continue;
        float time = entry->time;
        if (!entry->loop && time > entry->endTime) time = entry->endTime;
        m_events.clear();
        float alpha = 1;
        if (TrackEntry* previous = entry->previous.get()) {
            float previousTime = previous->time;
            if (!previous->loop && previousTime > previous->endTime) previousTime = previous->endTime;
            // The outgoing animation gets no event list, so it stays silent during the mix.
            previous->animation->Apply(skeleton, previousTime, previousTime, previous->loop, nullptr, 1);
            // With 0.1 elapsed of a 0.4 mix, alpha is 0.25: the new animation moves the pose a
            // quarter of the way from the old one.
            alpha = entry->mixTime / entry->mixDuration;
            if (alpha >= 1) {
                alpha = 1;
                entry->previous.reset();
            }
        }
        entry->animation->Apply(skeleton, entry->lastTime, time, entry->loop, &m_events, alpha);
        for (const Event& event : m_events)
            if (listener != nullptr) listener(this, int32_t(t), event);
        entry->lastTime = entry->time;
    }
    // Must be cleared before the replay below, or ClearTrack would queue its change again instead
    // of making it.
    m_applying = false;
    // Changes a listener asked for; the list is taken first, as a change may not add to it now.
    std::vector<Change> pending;
    pending.swap(m_pending);
    for (const Change& change : pending) {
        if (change.animation != nullptr)
            Set(change.track, change.animation, change.loop);
        else
            ClearTrack(change.track);
    }
}

}  // namespace skel
