// Sounds made from the samples of binary buffers, play queues that chain such pieces on one
// source and tell scripts (event 74) when each has played, and recorders that turn what a capture
// device hears into buffers (event 73). All of it runs on the main thread.
#include "Files/Sound/AudioBufferSound.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer.h"
#include "Files/Buffer/BufferAsync.h"
#include "Files/Code/Code_Error.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Support/Common.h"
#include "Files/Sound/Audio.h"
#include "Files/Sound/AudioRecords.h"
#include "Files/Support/DsMap.h"
#include "OpenAL/AudioDevice.h"

namespace {

// The numbers scripts pass as the sample format. The makers refuse other values, and the same two
// decide the sample width, one byte or two.
constexpr int32_t kFormatU8 = 1;
constexpr int32_t kFormatS16 = 4;
// Channel layouts run from 0 to 2. Stereo data is read for 1; 0 and 2 both give a mono sound.
constexpr int32_t kStereo = 1;
constexpr int32_t kMinRate = 1000;
constexpr int32_t kMaxRate = 48000;
constexpr float kQueuePriority = 10.0f;
constexpr int32_t kRecordingEvent = 73;
constexpr int32_t kPlaybackEvent = 74;
constexpr int32_t kRecordRate = 16000;
// At 16000 Hz this is two seconds of sound. Audio_RecordingPass has to come round sooner than
// that, or the device has no room for what follows.
constexpr int32_t kRecordRoom = 32000;  // samples the capture device holds
constexpr int32_t kRecordDataFormat = 4;

// A recorder's place in s_recorders is the id that scripts get and that event 73 reports as
// channel_index. The recorder owns its capture device, which FreeRecorder closes.
struct Recorder {
    int32_t rate = kRecordRate;
    std::string name;
    bool recording = false;
    AudioCapture* capture = nullptr;
};

std::vector<Recorder*> s_recorders;
// The capture devices as the last audio_get_recorder_count listed them; a device number names an
// entry of this list, so none is known before the first count.
std::vector<std::string> s_captureNames;

bool ValidFormat(int32_t format) { return format == kFormatU8 || format == kFormatS16; }
bool ValidChannels(int32_t channels) { return channels >= 0 && channels <= 2; }

// Anything but kFormatU8 is taken as 16 bit, so callers must have passed the format through
// ValidFormat first.
AudioFormat FormatOf(int32_t format, bool stereo) {
    if (format == kFormatU8) return stereo ? AudioFormat::Stereo8 : AudioFormat::Mono8;
    return stereo ? AudioFormat::Stereo16 : AudioFormat::Mono16;
}

// The subtraction is done in 64 bits because an id near the lowest int32 would overflow. An id
// below the base, one past the table and one whose sound was freed all answer null.
CAudioSound* BufferSoundSlot(int32_t id) {
    const int64_t slot = int64_t(id) - kAudioBufferSoundBase;
    if (slot < 0 || slot >= static_cast<int64_t>(g_AudioBufferSounds.size())) return nullptr;
    return g_AudioBufferSounds[static_cast<size_t>(slot)];
}

// The id check comes first, so the slot worked out below can't start from an id that isn't a
// queue's.
CAudioSound* QueueSlot(int32_t id) {
    if (!Audio_IsQueueId(id)) return nullptr;
    const size_t slot = static_cast<size_t>(id - kAudioQueueBase);
    return slot < g_AudioQueues.size() ? g_AudioQueues[slot] : nullptr;
}

// Raises event 74 for one played piece. Each entry of the map is a key, a number and a string,
// with a null string for numbers; the leading count must match the number of entries. The buffer
// is -1 when no buffer sound was found for the piece.
void PostPlayback(int32_t queue, int32_t buffer, bool shutdown) {
    const int32_t map = DsMap_CreateFromPairs(3, "queue_id", double(queue), static_cast<const char*>(nullptr),
                                              "buffer_id", double(buffer), static_cast<const char*>(nullptr),
                                              "queue_shutdown", shutdown ? 1.0 : 0.0, static_cast<const char*>(nullptr));
    Async_PostEvent(map, kPlaybackEvent);
}

// Clears the slot instead of erasing it, so the ids of the other recorders stay as they are. It
// also serves a recorder whose device failed to open, which has no capture to stop or close.
void FreeRecorder(size_t slot) {
    Recorder* recorder = s_recorders[slot];
    if (recorder == nullptr) return;
    if (recorder->capture != nullptr) {
        if (recorder->recording) AudioDevice_CaptureStop(recorder->capture);
        AudioDevice_CaptureClose(recorder->capture);
    }
    delete recorder;
    s_recorders[slot] = nullptr;
}

}  // namespace

// --- Buffer sounds ------------------------------------------------------------------------------

// Neither maker asks whether the audio system is on: a game of the legacy system makes buffer
// sounds and play queues all the same (the device is open for both systems); only the play
// operations refuse them there.
int32_t Audio_CreateBufferSound(int32_t bufferIndex, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels) {
    if (Audio_Silenced()) return -1;
    if (!ValidFormat(format)) {
        ShowError("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (buffer == nullptr) {
        RunnerConsole->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferIndex);
        return -1;
    }
    if (buffer->usedSize == 0) {
        RunnerConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferIndex);
        return -1;
    }
    // Out of range rates are moved to the nearest limit, not refused: 500 becomes 1000 and 96000
    // becomes 48000. The length in seconds below uses the moved rate.
    rate = std::clamp(rate, kMinRate, kMaxRate);
    if (!ValidChannels(channels)) {
        ShowError("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", false);
        return -1;
    }
    offset = std::max(offset, 0);
    // A negative length (given, or left by an offset past the data) would reach the device as a
    // huge size: it is refused like a length past the data.
    const int64_t bytes = length == 0 ? int64_t(buffer->usedSize) - offset : length;
    // Length 0 means the rest of the data. With 1000 bytes used, offset 200 gives 800 bytes, while
    // offset 1200 gives -200 and is refused. The sum is made in 64 bits so that a large offset
    // plus a large length can't wrap round and pass.
    if (length < 0 || bytes < 0 || int64_t(buffer->usedSize) < int64_t(offset) + bytes) {
        RunnerConsole->Output(
            "audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d\n", offset,
            length);
        return -1;
    }
    const bool stereo = channels == kStereo;
    uint32_t alBuffer = 0;
    AudioDevice_GenBuffers(1, &alBuffer);
    Audio_CheckError("Audio_CreateBufferSound(1)");
    AudioDevice_BufferData(alBuffer, FormatOf(format, stereo), buffer->data + offset, static_cast<int32_t>(bytes), rate);
    Audio_CheckError("Audio_CreateBufferSound(2)");

    auto* sound = new CAudioSound;
    sound->alBuffer = static_cast<int32_t>(alBuffer);
    sound->channels = stereo ? 2 : 1;
    sound->sampleRate = rate;
    // A frame is one sample for each channel. For 88200 bytes of 16-bit stereo at 22050 Hz a frame
    // is 4 bytes, so the length is 88200 / (22050 * 4) = 1 second.
    const int32_t frameBytes = sound->channels * (format == kFormatS16 ? 2 : 1);
    sound->length = static_cast<float>(static_cast<double>(bytes) / (double(rate) * frameBytes));
    // The index is kept for two later uses: event 74 reports it when a queued piece has played,
    // and LetGoOfBuffer finds the buffer by it to undo the count raised here.
    sound->buffer = bufferIndex;
    ++buffer->inUseCount;
    return kAudioBufferSoundBase + static_cast<int32_t>(Audio_TakeSlot(g_AudioBufferSounds, sound));
}

namespace {
// A buffer that a buffer sound was made from can be deleted again once no sound holds it.
void LetGoOfBuffer(const CAudioSound& sound) {
    // The buffer is looked up again by index because it may no longer exist, and the count is not
    // taken below zero.
    if (IBuffer* buffer = Buffer_Get(sound.buffer); buffer != nullptr && buffer->inUseCount > 0) --buffer->inUseCount;
}
}  // namespace

int32_t Audio_FreeBufferSound(int32_t id) {
    CAudioSound* sound = BufferSoundSlot(id);
    if (sound == nullptr) return 0;
    // The voices stop before the record goes, because OpenAL refuses to delete a buffer that is
    // still attached to a source.
    for (CAudioVoice* voice : g_AudioVoices)
        if (voice->active && voice->sound == id) Audio_StopVoice(voice, true);
    LetGoOfBuffer(*sound);
    Audio_FreeSoundRecord(sound);
    // The slot is emptied and not removed, since the position in the table is the id of every
    // later sound.
    g_AudioBufferSounds[static_cast<size_t>(id - kAudioBufferSoundBase)] = nullptr;
    return 1;
}

void Audio_ReleaseBufferSoundBuffers() {
    // Only the counts go down; the sounds stay in the table and keep their buffer index. A second
    // call, or a later Audio_FreeBufferSound on the same sound, would lower the counts again, so
    // the table has to be emptied right after.
    for (const CAudioSound* sound : g_AudioBufferSounds)
        if (sound != nullptr) LetGoOfBuffer(*sound);
}

// --- Play queues -------------------------------------------------------------------------------

int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels) {
    if (Audio_Silenced()) return -1;
    if (!ValidChannels(channels)) {
        ShowError("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d", false);
        return -1;
    }
    // The lower limit is applied here and the upper one when the rate is stored, so the queue ends
    // up with the same 1000 to 48000 range as a buffer sound.
    rate = std::max(rate, kMinRate);
    if (!ValidFormat(format)) {
        ShowError("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    auto* queue = new CAudioSound;
    queue->isQueue = true;
    // A queue has no samples of its own. Its pieces are separate buffer sounds, each with a device
    // buffer, and the queue only keeps the format, rate and channels they are made with.
    queue->alBuffer = -1;
    queue->channels = 1;
    queue->length = 0.0f;
    queue->sampleRate = std::min(rate, kMaxRate);
    queue->queueFormat = format;
    queue->queueChannels = channels;
    const int32_t id = kAudioQueueBase + static_cast<int32_t>(Audio_TakeSlot(g_AudioQueues, queue));
    RunnerConsole->Output("create queue %d\n", id);
    return id;
}

// Makes a buffer sound of the piece, finds or allocates the queue's one voice and appends the
// piece to that voice's source. Playing is not started here. From then on the piece belongs to the
// queue: Audio_ReclaimQueueBuffers frees it once it has played.
int32_t Audio_QueueSound(int32_t queueId, int32_t bufferIndex, int32_t offset, int32_t length) {
    if (!Audio_IsActive()) return -1;
    CAudioSound* queue = QueueSlot(queueId);
    if (queue == nullptr) {
        RunnerConsole->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
        return -1;
    }
    // Format, rate and channels come from the queue and not from the caller, because OpenAL wants
    // the buffers queued on one source to share a format.
    const int32_t piece =
        Audio_CreateBufferSound(bufferIndex, queue->queueFormat, queue->sampleRate, offset, length, queue->queueChannels);
    if (piece < 0) {
        RunnerConsole->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", piece);
        return -1;
    }
    // The first piece gives the queue its voice; later pieces go onto the same source for as long
    // as that voice is found.
    CAudioVoice* voice = Audio_GetQueueVoice(queueId);
    if (voice == nullptr) {
        voice = Audio_AllocVoice(queueId, kQueuePriority);
        if (voice == nullptr) {
            // Nothing would ever play or free the piece.
            Audio_FreeBufferSound(piece);
            return -1;
        }
        Audio_FillVoice(voice, queueId, 0, kQueuePriority);
        voice->listenerMask = g_AudioDefaultListenerMask;
        Audio_PlaceAtListener(Audio_VoiceSource(voice), queue);
        queue->queueVoice = voice;
    }
    const uint32_t source = Audio_VoiceSource(voice);
    // A stopped source (the queue ran dry, or a reused voice's source ended) counts every buffer
    // queued on it as played: the new piece would be reported played at the next tick and never
    // heard. The pieces it did play are taken off first, with their events, and the source goes
    // back to its initial state, where a queued piece waits for the play.
    if (AudioDevice_SourceState(source) == AudioSourceState::Stopped) {
        // This must come before the rewind: a source in its initial state reports no processed
        // buffers, so the old pieces would stay queued and their events would be lost.
        Audio_ReclaimQueueBuffers(voice, queueId, false);
        AudioDevice_SourceRewind(source);
    }
    const auto alBuffer = static_cast<uint32_t>(BufferSoundSlot(piece)->alBuffer);
    AudioDevice_QueueBuffers(source, 1, &alBuffer);
    if (AudioDevice_TakeError() != 0) RunnerConsole->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
    // A looping source doesn't report its queued buffers as processed, so with looping on the
    // pieces would not be reclaimed and event 74 would not come.
    AudioDevice_SourceSetInt(source, AudioSourceParam::Looping, 0);
    if (AudioDevice_TakeError() != 0) RunnerConsole->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
    return voice->id;
}

void Audio_ReclaimQueueBuffers(CAudioVoice* voice, int32_t queueId, bool shutdown) {
    if (voice == nullptr) return;
    const uint32_t source = Audio_VoiceSource(voice);
    if (source == 0) return;
    // The count is read once. Buffers that finish during the loop wait for the next call.
    const int32_t processed = AudioDevice_SourceGetInt(source, AudioSourceParam::BuffersProcessed);
    for (int32_t i = 0; i < processed; ++i) {
        uint32_t alBuffer = 0;
        // The buffer leaves the source before its sound is freed, as OpenAL won't delete one that
        // is still queued. The name it hands back is what identifies the piece below.
        AudioDevice_UnqueueBuffers(source, 1, &alBuffer);
        int32_t bufferIndex = -1;
        for (size_t slot = 0; slot < g_AudioBufferSounds.size(); ++slot) {
            const CAudioSound* piece = g_AudioBufferSounds[slot];
            if (piece == nullptr || piece->alBuffer != static_cast<int32_t>(alBuffer)) continue;
            // Read before the free, which destroys the record that piece points to.
            bufferIndex = piece->buffer;
            Audio_FreeBufferSound(kAudioBufferSoundBase + static_cast<int32_t>(slot));
            break;
        }
        // A voice that doesn't carry a queue has its played pieces freed all the same, but without
        // an event.
        if (Audio_IsQueueId(voice->sound)) PostPlayback(queueId, bufferIndex, shutdown);
    }
}

void Audio_QueuePass() {
    for (size_t slot = 0; slot < g_AudioQueues.size(); ++slot) {
        if (g_AudioQueues[slot] == nullptr) continue;
        const int32_t id = kAudioQueueBase + static_cast<int32_t>(slot);
        // A queue plays on one voice, so the search ends at the first match. A voice in its soft
        // stop is passed over, so a newer voice of the same queue can still be found.
        for (CAudioVoice* voice : g_AudioVoices) {
            if (voice->InSoftStop() || voice->sound != id) continue;
            Audio_ReclaimQueueBuffers(voice, id, false);
            break;
        }
    }
}

// Plays out the queue's end in a fixed order: the source is stopped, the pieces are reclaimed with
// queue_shutdown set to 1, then the voice is stopped and the record freed. Reclaiming needs the
// voice still to carry the queue's id, or no events would be raised.
int32_t Audio_FreePlayQueue(int32_t queueId) {
    CAudioSound* queue = QueueSlot(queueId);
    if (queue == nullptr) return 0;
    if (CAudioVoice* voice = Audio_GetQueueVoice(queueId)) {
        // Stopping marks every queued piece processed.
        const uint32_t source = Audio_VoiceSource(voice);
        // Stopping a source that has not been played does nothing in OpenAL and its pieces would
        // stay unprocessed. Starting it first makes the stop count for them too.
        AudioDevice_SourcePlay(source);
        AudioDevice_SourceStop(source);
        Audio_ReclaimQueueBuffers(voice, queueId, true);
        Audio_StopVoice(voice, true);
    }
    Audio_FreeSoundRecord(queue);
    g_AudioQueues[static_cast<size_t>(queueId - kAudioQueueBase)] = nullptr;
    return 1;
}

// --- Recording ----------------------------------------------------------------------------------

int32_t Audio_GetRecorderCount() {
    // The new list replaces the old one, so a device number from an earlier count may now name
    // another device.
    s_captureNames = AudioDevice_CaptureDeviceNames();
    return static_cast<int32_t>(s_captureNames.size());
}

int32_t Audio_GetRecorderInfo(int32_t device) {
    if (device < 0 || device >= static_cast<int32_t>(s_captureNames.size())) {
        OutputConsole->Output("audio_get_recorder_info: device %d not available\n", device);
        return -1;
    }
    const std::string& name = s_captureNames[static_cast<size_t>(device)];
    if (name.empty()) {
        OutputConsole->Output("audio_get_recorder_info: device %d no longer attached\n", device);
        return -1;
    }
    // Format and rate are the fixed ones that Audio_StartRecording opens with, not something asked
    // of the device. Channels 0 stands for mono.
    return DsMap_CreateFromPairs(5, "name", 0.0, name.c_str(), "index", double(device), static_cast<const char*>(nullptr),
                                 "data_format", double(kRecordDataFormat), static_cast<const char*>(nullptr),
                                 "sample_rate", double(kRecordRate), static_cast<const char*>(nullptr), "channels", 0.0,
                                 static_cast<const char*>(nullptr));
}

int32_t Audio_StartRecording(int32_t device) {
    if (device < 0 || device >= static_cast<int32_t>(s_captureNames.size())) {
        RunnerConsole->Output("audio_start_recording: device %d out of range\n", device);
        return -1;
    }
    const std::string name = s_captureNames[static_cast<size_t>(device)];
    if (name.empty()) {
        RunnerConsole->Output("audio_start_recording: device %d not available\n", device);
        return -1;
    }
    Recorder* recorder = nullptr;
    // The match is by name and not by number, because a new count may have numbered the devices
    // differently since the recorder was opened.
    for (Recorder* open : s_recorders)
        if (open != nullptr && open->name == name) recorder = open;
    if (recorder != nullptr && recorder->recording) {
        RunnerConsole->Output("audio_start_recording: device %d already recording\n", device);
        return -1;
    }
    if (recorder == nullptr) {
        recorder = new Recorder;
        // The slot is taken before the device is opened, so a failed open has to give it back
        // through FreeRecorder.
        const size_t slot = Audio_TakeSlot(s_recorders, recorder);
        recorder->capture = AudioDevice_CaptureOpen(name.c_str(), kRecordRate, kRecordRoom);
        Audio_CheckError("alcCaptureOpenDevice");
        if (recorder->capture == nullptr) {
            FreeRecorder(slot);
            RunnerConsole->Output("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
            return -1;
        }
        recorder->rate = kRecordRate;
        recorder->name = name;
    }
    AudioDevice_CaptureStart(recorder->capture);
    Audio_CheckError("alcCaptureStart");
    recorder->recording = true;
    // The id returned is the recorder's slot, which need not equal the device number that was
    // passed in.
    for (size_t slot = 0; slot < s_recorders.size(); ++slot)
        if (s_recorders[slot] == recorder) return static_cast<int32_t>(slot);
    RunnerConsole->Output("audio_start_recording: error finding recording device\n");
    return -1;
}

int32_t Audio_StopRecording(int32_t recorderId) {
    if (recorderId >= 0 && recorderId < static_cast<int32_t>(s_recorders.size())) {
        Recorder* recorder = s_recorders[static_cast<size_t>(recorderId)];
        if (recorder != nullptr && recorder->recording) {
            // Stopping closes the device and frees the recorder, so the id is no longer valid and
            // a later start opens the device anew. Samples the pass has not fetched yet go with
            // it.
            FreeRecorder(static_cast<size_t>(recorderId));
            return 0;
        }
    }
    RunnerConsole->Output("audio_stop_recording : recorder %d is not currently recording\n", recorderId);
    return -1;
}

void Audio_RecordingPass() {
    for (size_t slot = 0; slot < s_recorders.size(); ++slot) {
        Recorder* recorder = s_recorders[slot];
        if (recorder == nullptr || !recorder->recording) continue;
        const int32_t samples = AudioDevice_CaptureAvailable(recorder->capture);
        // More than a tenth of a second waits: 1600 samples at 16000 Hz.
        if (static_cast<double>(samples) / recorder->rate <= 0.1) continue;
        // Samples are 16-bit mono, two bytes each: 1760 waiting samples make a buffer of 3520
        // bytes.
        const int32_t index = Buffer_Create(samples * 2, buffer_fast, 0);
        IBuffer* buffer = Buffer_Get(index);
        // The samples have not been fetched at this point, so they stay in the device for the next
        // tick.
        if (buffer == nullptr) continue;
        // The read is limited to the samples that fit the buffer's real size, so the capture can't
        // write past its end.
        AudioDevice_CaptureSamples(recorder->capture, buffer->data, std::min(samples, buffer->size / 2));
        buffer->usedSize = std::min(samples * 2, buffer->size);
        const int32_t map = DsMap_CreateFromPairs(3, "buffer_id", double(index), static_cast<const char*>(nullptr),
                                                  "channel_index", double(slot), static_cast<const char*>(nullptr),
                                                  "data_len", double(samples * 2), static_cast<const char*>(nullptr));
        Async_PostEventWithBuffer(map, index, kRecordingEvent);
    }
}

void Audio_CloseRecorders() {
    for (size_t slot = 0; slot < s_recorders.size(); ++slot) FreeRecorder(slot);
    // Swapping with an empty vector gives back the storage as well. Recorder ids start from 0
    // again, and no device is known until the next count.
    std::vector<Recorder*>().swap(s_recorders);
    std::vector<std::string>().swap(s_captureNames);
}
