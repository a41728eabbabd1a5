// Ogg Vorbis decoding, the Ogg manager with its streaming threads, and streams opened from files.
// The sync groups that share the channel record live in AudioSyncGroup.cpp.
#include "Files/Sound/AudioOgg.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <limits>

#include "Files/Context/Clock.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Common.h"
#include "Files/Sound/Audio.h"
#include "Files/Sound/AudioRecords.h"
#include "OpenAL/AudioDevice.h"

// Plays Ogg Vorbis sounds through OpenAL sources, decoding them block by block on worker threads,
// and can also decode a sound whole into one buffer. The main thread writes a request into a
// channel record under its worker's lock. About every 16 ms the worker copies the waiting
// requests, then opens, seeks, refills or stops its channels without holding that lock throughout.
// A channel stays busy from the hand-over until the worker is done with it, and Tick on the main
// thread then frees the voice and any released stream nobody uses. Stream paths must be resolved
// before the hand-over, because the worker opens the resolved path as it stands.
COggAudio g_OggAudio;

namespace {

// Limit on the error text one worker gathers between two calls of TakeErrors; what goes beyond it
// is dropped.
constexpr size_t kErrorTextBytes = 2047;
constexpr size_t kErrorMessageBytes = 255;
constexpr int32_t kWakeMilliseconds = 16;

AudioFormat FormatOf(int32_t channels) { return channels == 1 ? AudioFormat::Mono16 : AudioFormat::Stereo16; }

// The Ogg data of a sound: its file when streamed, else its compressed bytes. 0 or the
// decoder's code; fileUnopened tells a file that did not open at all.
int32_t OpenSoundData(const CAudioSound* sound, OggMemorySource* memory, OggDecoder** decoder) {
    // The path must already be resolved: PlaySound and Audio_ReadOggInfo both see to that before
    // this point is reached.
    if (sound->streamed) return OggDecoder_OpenFile(sound->resolvedPath.c_str(), decoder);
    memory->data = sound->compressedData;
    // Missing data gets length 0 whatever compressedLength says, so the decoder is never told of
    // bytes behind a null pointer.
    memory->length = sound->compressedData != nullptr ? sound->compressedLength : 0;
    return OggDecoder_OpenMemory(memory, decoder);
}

// Every buffer queued on the source comes off it (stopped sources have all of them processed).
void UnqueueAll(uint32_t source) {
    // The count is read once, so the source must be stopped beforehand; both callers do that.
    // Otherwise OpenAL would refuse to give back buffers it has not finished playing.
    const int32_t queued = AudioDevice_SourceGetInt(source, AudioSourceParam::BuffersQueued);
    for (int32_t i = 0; i < queued; ++i) {
        uint32_t buffer = 0;
        AudioDevice_UnqueueBuffers(source, 1, &buffer);
    }
}

// --- The streaming thread ----------------------------------------------------------------------

// Decodes one block into the AL buffer; the bytes given to it (0: nothing, the half flipped).
int32_t FillBuffer(COggWorker& worker, SOggChannel& channel, int32_t which, bool loop) {
    // Remembered before the decode, because OggChannel_Decode flips currentHalf and the fresh data
    // lies in the half that was current before the call.
    const int32_t half = channel.currentHalf;
    const int32_t bytes = OggChannel_Decode(worker, channel, loop);
    // With nothing decoded the AL buffer keeps its old contents, so the caller must not queue it
    // again.
    if (bytes > 0)
        AudioDevice_BufferData(channel.alBuffers[which], FormatOf(channel.channels),
                               channel.decodeBuffer + half * kOggBlockBytes, bytes, channel.rate);
    return bytes;
}

// Stops first so that every buffer counts as processed and can come off, then closes the decoder.
// It leaves busy set: the caller clears it, or starts the next sound on the same channel.
void StopChannel(SOggChannel& channel) {
    AudioDevice_SourceStop(channel.source);
    UnqueueAll(channel.source);
    OggChannel_CloseDecoder(channel);
    channel.state = kOggIdle;
    channel.buffersPlayed.store(0);
}

// A channel its voice still owns on the main thread's side: a sound handed over, no stop waiting.
bool Live(const SOggChannel& channel) { return channel.busy && channel.command != kOggStop; }

// Plays the source unless its voice is paused: then the source is held in its initial state, its
// buffers queued and none counted as played (a stopped source would count them all, and the
// refill would run through the stream), and the resume plays it. Playing and pausing at once
// would let the mixer sound the first milliseconds. The check shares one hold of the lock with
// the main thread's pause and resume, so either of those falls wholly before it (and is applied
// here) or after it (and finds the source playing or held): none is lost.
void PlaySource(COggWorker& worker, SOggChannel& channel) {
    MutexGuard hold(worker.lock);
    channel.held = channel.paused;
    if (channel.held) AudioDevice_SourceRewind(channel.source);
    else AudioDevice_SourcePlay(channel.source);
}

// Fills both buffers and plays; false when the first fill gave nothing.
bool QueueAndPlay(COggWorker& worker, SOggChannel& channel) {
    // Looping is read from the state, so StartChannel has to set the state before it calls this.
    const bool loop = channel.state == kOggPlayingLooped;
    if (FillBuffer(worker, channel, 0, loop) == 0) return false;
    // A stream shorter than one block fills only the first buffer, and just that one is queued.
    // The end is not recorded here: ServiceChannel finds it when a later refill gives 0.
    const int32_t count = FillBuffer(worker, channel, 1, loop) > 0 ? 2 : 1;
    AudioDevice_QueueBuffers(channel.source, count, channel.alBuffers);
    PlaySource(worker, channel);
    return true;
}

// Starts the sound that TakeCommands copied into the channel. The thread's loop has already
// stopped whatever played before, so on a failed open there is nothing to undo and Finish alone
// lets Tick free the voice.
void StartChannel(COggWorker& worker, SOggChannel& channel, uint8_t command) {
    if (channel.sound == nullptr || !OggChannel_Open(worker, channel)) {
        worker.Finish(channel);
        return;
    }
    channel.state = (command & kOggLoop) != 0 ? kOggPlayingLooped : kOggPlayingOnce;
    // Detaching the buffer empties any queue left on the source, so the new sound's buffers are
    // the first to be heard.
    AudioDevice_SourceSetInt(channel.source, AudioSourceParam::Buffer, 0);
    if (const int32_t error = AudioDevice_TakeError()) worker.AddError("AL Error %x detaching buffer", error);
    // The source itself must not loop: OpenAL would repeat the queued blocks and report none as
    // processed, so no refill would happen. Looping is done in OggChannel_Decode by rewinding the
    // stream.
    AudioDevice_SourceSetInt(channel.source, AudioSourceParam::Looping, 0);
    if (const int32_t error = AudioDevice_TakeError()) worker.AddError("AL Error %x set looping to false", error);
    // The seek comes before the first fill, so that both buffers already hold data from the start
    // position.
    if ((command & kOggSeek) != 0) OggDecoder_TimeSeek(channel.decoder, channel.startPositionMs);
    if (!QueueAndPlay(worker, channel)) {
        worker.AddError("Ogg data of %s gave no samples\n", channel.sound->fileName.c_str());
        StopChannel(channel);
        worker.Finish(channel);
    }
}

// Throws away the blocks decoded for the old position and fills both buffers again from the new
// one. The played count restarts at 0 because it is counted from the new start position.
void SeekChannel(COggWorker& worker, SOggChannel& channel) {
    AudioDevice_SourceStop(channel.source);
    UnqueueAll(channel.source);
    channel.buffersPlayed.store(0);
    // Ended means the data ran out, though the last blocks may still be sounding. A seek at that
    // moment brings the channel back, and without this line the refills would stay switched off.
    if (channel.state == kOggEnded) channel.state = kOggPlayingOnce;
    if (const int32_t error = OggDecoder_TimeSeek(channel.decoder, channel.startPositionMs))
        worker.AddError("ov_time_seek error %d\n", error);
    if (!QueueAndPlay(worker, channel)) {
        // Nothing could be decoded at the new position, so the channel is only marked as ended;
        // ServiceChannel closes it once it sees the source stopped.
        channel.state = kOggEnded;
        return;
    }
    AudioDevice_SourceSetInt(channel.source, AudioSourceParam::SampleOffset, 0);
}

// Refills the played buffers; ends the channel once its source has played the last of the data.
void ServiceChannel(COggWorker& worker, SOggChannel& channel) {
    // Takes each played buffer off the source, counts it, and refills and queues it again while
    // there is data. With one of two buffers played, one is refilled while the other sounds.
    const int32_t processed = AudioDevice_SourceGetInt(channel.source, AudioSourceParam::BuffersProcessed);
    for (int32_t i = 0; i < processed; ++i) {
        uint32_t buffer = 0;
        AudioDevice_UnqueueBuffers(channel.source, 1, &buffer);
        channel.buffersPlayed.fetch_add(1);
        // The refill goes into the buffer that came off, so its name is matched against the
        // channel's pair.
        const int32_t which = buffer == channel.alBuffers[1] ? 1 : 0;
        // Once ended, the test stops before FillBuffer: the remaining buffers only come off the
        // queue and the decoder is not asked again.
        if (channel.state == kOggEnded || FillBuffer(worker, channel, which, channel.state == kOggPlayingLooped) == 0)
            channel.state = kOggEnded;
        else
            AudioDevice_QueueBuffers(channel.source, 1, &buffer);
    }
    // A source that is playing, paused or held needs nothing more in this pass; a held one is in
    // its initial state, not stopped, so a pause cannot end the channel.
    if (AudioDevice_SourceState(channel.source) != AudioSourceState::Stopped) return;
    if (channel.state == kOggEnded) {
        StopChannel(channel);
        worker.Finish(channel);
    } else {
        PlaySource(worker, channel);  // it ran dry before the refill
    }
}

// The worker's loop: take the requests under the lock, act on them channel by channel, then sleep
// out the period. Stop and suspend are looked at once a pass, so either waits until the pass in
// progress is over.
int32_t StreamingThreadMain(Thread* thread) {
    auto& worker = *static_cast<COggWorker*>(thread->UserData());
    for (;;) {
        const int64_t start = Timer_Now();
        bool stop = false, suspended = false;
        {
            // One hold covers the flags and the copying of commands; the decoding below works from
            // the snapshot, so the main thread is not kept waiting for a whole pass.
            MutexGuard hold(worker.lock);
            stop = worker.stopRequest;
            // A suspended thread leaves the commands waiting for the resume.
            suspended = worker.suspended = worker.suspendRequest;
            if (!suspended) worker.TakeCommands();
        }
        if (stop) break;
        if (suspended) {
            Thread_Sleep(kWakeMilliseconds);
            continue;
        }
        for (size_t i = 0; i < worker.channels.size(); ++i) {
            SOggChannel& channel = *worker.channels[i];
            const uint8_t command = worker.snapshot[i];
            if (command == 0 && channel.state == kOggIdle) continue;
            // The stop is compared as a whole value, not as a bit: StopVoice overwrites the
            // command and SeekVoice refuses to add to a stop, so it arrives alone.
            if ((command & kOggPlay) != 0 || command == kOggStop) {
                if (channel.state != kOggIdle) StopChannel(channel);
                // Finish also runs for an idle channel. A stop may have replaced a play the worker
                // never took, and busy would otherwise stay set and the voice would not be freed.
                if (command == kOggStop) worker.Finish(channel);
            }
            // A play that carries the seek bit does its seek inside StartChannel. A seek alone on
            // an idle channel has no decoder to move and is dropped.
            if ((command & kOggPlay) != 0) StartChannel(worker, channel, command);
            else if ((command & kOggSeek) != 0 && channel.state != kOggIdle) SeekChannel(worker, channel);
            if (channel.state != kOggIdle) ServiceChannel(worker, channel);
        }
        // The time spent counts against the period: a pass that took 5000 timer units, or 5 ms,
        // sleeps for 11 ms.
        Thread_Sleep(kWakeMilliseconds - static_cast<int32_t>((Timer_Now() - start) / 1000));
    }
    // Channels still playing when the thread ends come off their sources here. Their busy flag is
    // cleared even if a new play is waiting, since no later pass would take it.
    for (SOggChannel* channel : worker.channels) {
        if (channel->state == kOggIdle) continue;
        StopChannel(*channel);
        MutexGuard hold(worker.lock);
        channel->busy = false;
    }
    return 0;
}

void MakeChannelBuffers(SOggChannel& channel) {
    AudioDevice_GenBuffers(2, channel.alBuffers);
    channel.buffersMade = channel.alBuffers[0] != 0 && channel.alBuffers[1] != 0;
}

// The thread is joined first: after that nobody else touches the channels, and its exit has taken
// their buffers off the sources, without which OpenAL would not delete them.
void FreeWorker(COggWorker* worker) {
    if (worker == nullptr) return;
    worker->StopThread();
    for (SOggChannel* channel : worker->channels) {
        OggChannel_CloseDecoder(*channel);
        if (channel->buffersMade) AudioDevice_DeleteBuffers(2, channel->alBuffers);
        delete channel;
    }
    worker->channels.clear();
    delete worker;
}

}  // namespace

// --- The worker base -----------------------------------------------------------------------------

COggWorker::~COggWorker() = default;

// Adds to the text that Tick prints, so that console output stays on the main thread. It takes the
// lock itself, and the worker calls it only while not holding it. One message is cut at 255
// characters.
void COggWorker::AddError(const char* format, ...) {
    char message[kErrorMessageBytes + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    MutexGuard hold(lock);
    // Appends only as much as there is room for: with 2040 bytes waiting, 7 more fit. The inner
    // minimum keeps the unsigned subtraction from wrapping.
    m_errors.append(message, std::min(std::char_traits<char>::length(message), kErrorTextBytes - std::min(m_errors.size(), kErrorTextBytes)));
}

std::string COggWorker::TakeErrors() {
    MutexGuard hold(lock);
    std::string text;
    text.swap(m_errors);
    return text;
}

// The caller must hold the lock. It copies the main thread's requests into fields the worker can
// then read without the lock for the rest of the pass.
void COggWorker::TakeCommands() {
    snapshot.resize(channels.size());
    for (size_t i = 0; i < channels.size(); ++i) {
        SOggChannel& channel = *channels[i];
        snapshot[i] = channel.command;
        // The sound and start position change only with a command, so a channel without one goes
        // on with the sound it has.
        if (channel.command != 0) {
            channel.sound = channel.requestedSound;
            // Seconds become whole milliseconds: 1.5 gives 1500.
            channel.startPositionMs = Audio_TruncSaturated(channel.startPosition * 1000.0f);
        }
        // Cleared so that each request is acted on once; busy stays set and now stands for the
        // playing sound.
        channel.command = 0;
        channel.busySnapshot = channel.busy;
        channel.soundGain = channel.targetGain;
    }
}

// Reports that the worker is done with a sound. If the main thread handed over a new play since
// the snapshot, busy must stay set: cleared, it would make Tick free the voice of a sound that has
// not started yet.
void COggWorker::Finish(SOggChannel& channel) {
    MutexGuard hold(lock);
    if ((channel.command & kOggPlay) == 0) channel.busy = false;
}

// The lock is let go before Join, because the worker needs it to see the request and would
// otherwise never end. Resetting the flag afterwards lets ThreadFor start the same worker again.
void COggWorker::StopThread() {
    if (!made) return;
    {
        MutexGuard hold(lock);
        stopRequest = true;
    }
    thread.Join();
    made = false;
    stopRequest = false;
}

// --- Channel work -------------------------------------------------------------------------------

bool OggChannel_Open(COggWorker& worker, SOggChannel& channel) {
    OggChannel_CloseDecoder(channel);
    const CAudioSound* sound = channel.sound;
    const int32_t result = OpenSoundData(sound, &channel.memory, &channel.decoder);
    if (result == kOggFileNotOpened) {
        worker.AddError("Could not open Ogg file %s\n", sound->resolvedPath.c_str());
        return false;
    }
    if (result != 0) {
        worker.AddError("ov_open error %d\n", result);
        return false;
    }
    channel.channels = OggDecoder_Channels(channel.decoder);
    channel.rate = OggDecoder_Rate(channel.decoder);
    // Without a usable channel count and rate the data cannot be given to OpenAL, so the decoder
    // is closed at once and the open counts as failed.
    if (channel.channels <= 0 || channel.rate <= 0) {
        worker.AddError("ov_open error %d\n", -1);
        OggChannel_CloseDecoder(channel);
        return false;
    }
    channel.currentHalf = 0;
    return true;
}

// Several paths close the same channel, for example StopChannel and later OggChannel_Open, so the
// pointer is cleared to keep a freed decoder from being closed twice.
void OggChannel_CloseDecoder(SOggChannel& channel) {
    OggDecoder_Close(channel.decoder);
    channel.decoder = nullptr;
}

// Fills one half of decodeBuffer, reading repeatedly because one read may give less than asked.
// The result falls short of a full block only at the end of the data or after a failed rewind.
int32_t OggChannel_Decode(COggWorker& worker, SOggChannel& channel, bool loop) {
    if (channel.decoder == nullptr) return 0;
    uint8_t* half = channel.decodeBuffer + channel.currentHalf * kOggBlockBytes;
    int32_t filled = 0;
    bool rewound = false;  // a rewind that has not yet given data: an empty stream must not spin
    while (filled < kOggBlockBytes) {
        const int64_t got = OggDecoder_Read(channel.decoder, half + filled, kOggBlockBytes - filled);
        // A read error also discards what this call had already put in the half. The 0 returned
        // makes ServiceChannel treat the channel as ended.
        if (got < 0) {
            worker.AddError("ov_read error: %d\n", static_cast<int32_t>(got));
            channel.currentHalf ^= 1;
            return 0;
        }
        if (got == 0) {
            // At the end, a sound played once returns what it has, and the next call gives 0. A
            // looped one rewinds and goes on filling the same half, so the end and the beginning
            // join inside one block without a gap.
            if (!loop || rewound) break;
            if (const int32_t error = OggDecoder_RawSeek(channel.decoder, 0)) {
                worker.AddError("ov_raw_seek error %d\n", error);
                break;
            }
            rewound = true;
            continue;
        }
        rewound = false;
        filled += static_cast<int32_t>(got);
    }
    channel.currentHalf ^= 1;
    return filled;
}

// --- Whole decoding and stream facts -------------------------------------------------------------

uint32_t DecompressOgg(CAudioSound* sound) {
    // A result of 0 means that the sound has no buffer.
    if (sound->compressedData == nullptr) return 0;
    RunnerConsole->Output("Decoding ogg %s ...\n", sound->fileName.c_str());
    OggMemorySource memory{sound->compressedData, sound->compressedLength, 0};
    OggDecoder* decoder = nullptr;
    if (const int32_t error = OggDecoder_OpenMemory(&memory, &decoder)) {
        RunnerConsole->Output("Error %d opening ogg stream for %s\n", error, sound->fileName.c_str());
        return 0;
    }
    const int32_t channels = OggDecoder_Channels(decoder);
    const int32_t rate = OggDecoder_Rate(decoder);
    const int64_t frames = OggDecoder_PcmTotal(decoder);
    const int64_t frameBytes = channels == 1 ? 2 : 4;
    // A total the stream cannot tell, or one that does not fit, decodes into a growing block.
    const bool known = frames >= 0 && frames <= (std::numeric_limits<int32_t>::max() - 1024) / frameBytes;
    // For example, 44100 stereo frames of 4 bytes make 176400 bytes; -1 stands for an unknown
    // total, also in the message below.
    const int64_t expected = known ? frames * frameBytes : -1;
    std::vector<uint8_t> bytes;
    if (known) {
        try {
            bytes.reserve(static_cast<size_t>(expected));
        } catch (const std::exception&) {
            RunnerConsole->Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n",
                                  static_cast<int32_t>(expected), sound->fileName.c_str());
            OggDecoder_Close(decoder);
            return 0;
        }
    }
    uint8_t block[4096];
    for (;;) {
        if (known && static_cast<int64_t>(bytes.size()) >= expected) break;
        int32_t want = static_cast<int32_t>(sizeof block);
        // The last read is trimmed so the block never passes the expected size: of 176400 bytes,
        // 43 full reads leave 272.
        if (known) want = static_cast<int32_t>(std::min<int64_t>(want, expected - static_cast<int64_t>(bytes.size())));
        const int64_t got = OggDecoder_Read(decoder, block, want);
        if (got < 0) RunnerConsole->Output("ov_read error: %d\n", static_cast<int32_t>(got));
        if (got <= 0) break;
        // Matters mainly when the total is unknown: the size must still fit the signed 32-bit
        // length passed to AudioDevice_BufferData.
        if (bytes.size() + static_cast<size_t>(got) > static_cast<size_t>(std::numeric_limits<int32_t>::max() - 1024)) {
            RunnerConsole->Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n",
                                  std::numeric_limits<int32_t>::max(), sound->fileName.c_str());
            OggDecoder_Close(decoder);
            return 0;
        }
        bytes.insert(bytes.end(), block, block + got);
    }
    OggDecoder_Close(decoder);
    // A wrong size is only reported; whatever was decoded is still used.
    if (bytes.empty() || (known && static_cast<int64_t>(bytes.size()) != expected))
        RunnerConsole->Output("Ogg unexpected decompressed size: %d (expected: %d)\n", static_cast<int32_t>(bytes.size()),
                              static_cast<int32_t>(expected));
    // Damaged data that gave no sample at all leaves the sound without a buffer.
    if (bytes.empty()) return 0;
    uint32_t buffer = 0;
    AudioDevice_GenBuffers(1, &buffer);
    if (buffer != 0 && channels > 0 && rate > 0)
        AudioDevice_BufferData(buffer, FormatOf(channels), bytes.data(), static_cast<int32_t>(bytes.size()), rate);
    Audio_CheckError("DecompressOgg: alBufferData");
    return buffer;
}

// Looks the file up once and keeps the path. A failure stores nothing, so a later call tries
// again.
bool Audio_ResolveStreamPath(CAudioSound* sound) {
    if (!sound->resolvedPath.empty()) return true;
    const std::string path = LoadSave_ResolveBundlePath(sound->fileName.c_str());
    if (path.empty() || !LoadSave_FileExists(path.c_str())) return false;
    sound->resolvedPath = path;
    return true;
}

bool Audio_ReadOggInfo(CAudioSound* sound) {
    if (sound->streamed && !Audio_ResolveStreamPath(sound)) {
        RunnerConsole->Output("can't find file for %s at %s\n", sound->fileName.c_str(),
                              LoadSave_ResolveBundlePath(sound->fileName.c_str()).c_str());
        return false;
    }
    OggMemorySource memory;
    OggDecoder* decoder = nullptr;
    // On failure the sound keeps the facts it had before.
    if (OpenSoundData(sound, &memory, &decoder) != 0) return false;
    const int32_t rate = OggDecoder_Rate(decoder);
    const int64_t frames = OggDecoder_PcmTotal(decoder);
    sound->sampleRate = rate;
    sound->channels = OggDecoder_Channels(decoder);
    sound->totalSamples = std::max<int64_t>(frames, 0);
    // 66150 frames at 44100 per second give 1.5 seconds. An unknown total gives length 0, as it
    // gives 0 samples above.
    sound->length = frames > 0 && rate > 0 ? static_cast<float>(static_cast<double>(frames) / rate) : 0.0f;
    OggDecoder_Close(decoder);
    return true;
}

// --- The Ogg manager -----------------------------------------------------------------------------

void COggAudio::Init(int32_t threadCount, int32_t poolSize) {
    Shutdown();
    m_threadCount = std::max(threadCount, 1);
    m_poolSize = std::max(poolSize, 0);
    // Rounds the pool down to a multiple of the thread count: 30 sources on 4 threads give 28
    // served slots, and slots 28 and 29 cannot stream.
    m_servedSources = m_threadCount * (m_poolSize / m_threadCount);
    // The workers stay null until ThreadFor first needs them.
    m_threads.assign(static_cast<size_t>(m_threadCount), nullptr);
    if (m_groups.empty()) m_groups.assign(8, nullptr);
}

// Returns the slot's worker with its thread running, making either on first use. Slots are dealt
// out in turn: with 4 threads, slot 9 belongs to thread 1, which serves slots 1, 5, 9 and so on.
COggWorker* COggAudio::ThreadFor(int32_t sourceSlot) {
    if (sourceSlot < 0 || sourceSlot >= m_servedSources || m_threadCount == 0) return nullptr;
    const int32_t t = sourceSlot % m_threadCount;
    COggWorker*& worker = m_threads[static_cast<size_t>(t)];
    if (worker != nullptr && worker->made) return worker;
    if (worker == nullptr) {
        worker = new COggWorker;
        worker->index = t;
        for (int32_t s = t; s < m_servedSources; s += m_threadCount) {
            auto* channel = new SOggChannel;
            channel->sourceSlot = s;
            channel->source = s < Audio_SourceCount() ? g_AudioSources[static_cast<size_t>(s)] : 0;
            MakeChannelBuffers(*channel);
            worker->channels.push_back(channel);
        }
        worker->snapshot.assign(worker->channels.size(), 0);
    }
    {
        MutexGuard hold(worker->lock);
        // Set before the thread starts, so that one started during a suspension waits from its
        // first pass.
        worker->suspendRequest = m_suspended;
    }
    // After a failed start the worker and its channels are kept with made still false, so the next
    // call tries only the start again.
    if (!worker->thread.Start(StreamingThreadMain, worker)) {
        RunnerConsole->Output("Error %d creating ogg thread\n", static_cast<int32_t>(worker->thread.LastError()));
        return nullptr;
    }
    worker->made = true;
    return worker;
}

// Finds the record without creating or starting anything. It undoes the dealing in ThreadFor: slot
// 9 of 4 threads is entry 2 of worker 1.
SOggChannel* COggAudio::ChannelFor(int32_t sourceSlot) {
    if (sourceSlot < 0 || sourceSlot >= m_servedSources || m_threadCount == 0) return nullptr;
    COggWorker* worker = m_threads[static_cast<size_t>(sourceSlot % m_threadCount)];
    if (worker == nullptr) return nullptr;
    const size_t index = static_cast<size_t>(sourceSlot / m_threadCount);
    return index < worker->channels.size() ? worker->channels[index] : nullptr;
}

Mutex* COggAudio::StreamLock(int32_t sourceSlot) {
    COggWorker* worker = ThreadFor(sourceSlot);
    return worker != nullptr ? &worker->lock : nullptr;
}

// For callers that only ask: unlike ThreadFor it never starts a thread.
COggWorker* COggAudio::RunningThreadFor(int32_t sourceSlot) {
    if (sourceSlot < 0 || sourceSlot >= m_servedSources || m_threadCount == 0) return nullptr;
    COggWorker* worker = m_threads[static_cast<size_t>(sourceSlot % m_threadCount)];
    return worker != nullptr && worker->made ? worker : nullptr;
}

// Records the pause for the worker and applies it to a source the worker has already played.
void COggAudio::SwitchPause(int32_t sourceSlot, bool pause) {
    COggWorker* worker = ThreadFor(sourceSlot);
    if (worker == nullptr) return;
    SOggChannel* channel = ChannelFor(sourceSlot);
    MutexGuard hold(worker->lock);
    if (!Live(*channel)) return;
    channel->paused = pause;
    const AudioSourceState state = AudioDevice_SourceState(channel->source);
    if (pause && state == AudioSourceState::Playing) AudioDevice_SourcePause(channel->source);
    // Plays only a source that was paused or held. If the worker has not queued anything yet,
    // clearing the paused flag is enough, because PlaySource reads it later.
    if (!pause && (state == AudioSourceState::Paused || channel->held)) AudioDevice_SourcePlay(channel->source);
    if (!pause) channel->held = false;
}

void COggAudio::PauseVoice(int32_t sourceSlot) { SwitchPause(sourceSlot, true); }
void COggAudio::ResumeVoice(int32_t sourceSlot) { SwitchPause(sourceSlot, false); }

bool COggAudio::VoicePaused(int32_t sourceSlot) {
    COggWorker* worker = RunningThreadFor(sourceSlot);
    if (worker == nullptr) return false;
    const SOggChannel* channel = ChannelFor(sourceSlot);
    MutexGuard hold(worker->lock);
    return Live(*channel) && channel->paused;
}

void COggAudio::SeekVoice(int32_t sourceSlot, float seconds) {
    COggWorker* worker = ThreadFor(sourceSlot);
    if (worker == nullptr) return;
    SOggChannel* channel = ChannelFor(sourceSlot);
    MutexGuard hold(worker->lock);
    // A stop waiting for the worker stays a stop: with the seek bit added the worker would take
    // neither, and the voice would never be freed.
    if (!Live(*channel)) return;
    // The bit is added, not assigned, so a play the worker has not yet taken keeps its play and
    // loop bits and simply starts at the new position.
    channel->command |= kOggSeek;
    channel->startPosition = seconds;
}

void COggAudio::StopVoice(int32_t sourceSlot) {
    COggWorker* worker = ThreadFor(sourceSlot);
    if (worker == nullptr) return;
    SOggChannel* channel = ChannelFor(sourceSlot);
    MutexGuard hold(worker->lock);
    // Replaces any play or seek still waiting. Busy stays set until the worker has let go of the
    // source; only then does Tick free the voice.
    channel->command = kOggStop;
    channel->paused = false;
    channel->held = false;
}

bool COggAudio::ChannelPosition(int32_t sourceSlot, int32_t* buffersPlayed, float* startPosition) {
    COggWorker* worker = RunningThreadFor(sourceSlot);
    if (worker == nullptr) return false;
    SOggChannel* channel = ChannelFor(sourceSlot);
    *buffersPlayed = channel->buffersPlayed.load();
    MutexGuard hold(worker->lock);
    *startPosition = channel->startPosition;
    return true;
}

// A released stream stays while a streaming channel plays it or a sync group holds it as a track
// (the group's thread and the tick's gain hand-over read the record).
bool COggAudio::StreamBusy(const CAudioSound* stream) {
    if (SyncGroupsUse(stream)) return true;
    for (COggWorker* worker : m_threads) {
        if (worker == nullptr || !worker->made) continue;
        // Compares the requested sound, which is set at the hand-over, so a stream counts as used
        // even before the worker has taken the command.
        MutexGuard hold(worker->lock);
        for (const SOggChannel* channel : worker->channels)
            if (channel->busy && channel->requestedSound == stream) return true;
    }
    return false;
}

void COggAudio::Tick() {
    for (COggWorker* worker : m_threads) {
        if (worker == nullptr || !worker->made) continue;
        const std::string errors = worker->TakeErrors();
        if (!errors.empty()) RunnerConsole->Output("(%d): %s", worker->index, errors.c_str());
        for (SOggChannel* channel : worker->channels) {
            // Channels are stored by rising slot, so the first one beyond the voices ends the
            // search.
            if (channel->sourceSlot >= static_cast<int32_t>(g_AudioVoices.size())) break;
            CAudioVoice* voice = g_AudioVoices[static_cast<size_t>(channel->sourceSlot)];
            if (!voice->active || !voice->ogg) continue;
            bool busy = false;
            {
                MutexGuard hold(worker->lock);
                busy = channel->busy;
            }
            if (!busy) Audio_FreeVoice(voice);
        }
    }
    // Comes after the voices are freed. A freed stream leaves an empty slot, because stream ids
    // are built from slot numbers and the others must not move.
    for (size_t slot = g_AudioStreams.size(); slot-- > 0;) {
        CAudioSound* stream = g_AudioStreams[slot];
        if (stream == nullptr || !stream->destroyPending || StreamBusy(stream)) continue;
        Audio_FreeSoundRecord(stream);
        g_AudioStreams[slot] = nullptr;
    }
    TickSyncGroups();
}

void COggAudio::Shutdown() {
    for (COggWorker*& worker : m_threads) {
        // Joins the thread before its records go; the cleared slot lets Shutdown run again, as
        // Init does, without freeing twice.
        FreeWorker(worker);
        worker = nullptr;
    }
    for (size_t i = 0; i < m_groups.size(); ++i)
        if (m_groups[i] != nullptr) DestroySyncGroup(static_cast<int32_t>(i));
}

void COggAudio::Suspend() {
    m_suspended = true;
    // All workers are asked first and waited for afterwards, so they finish their passes at the
    // same time rather than one after another.
    for (COggWorker* worker : m_threads) {
        if (worker == nullptr || !worker->made) continue;
        MutexGuard hold(worker->lock);
        worker->suspendRequest = true;
    }
    for (COggWorker* worker : m_threads) {
        if (worker == nullptr || !worker->made) continue;
        // Waits for the worker's answer, since a pass in progress may still be using its sources.
        // The lock is released between looks so the worker can take it.
        for (;;) {
            {
                MutexGuard hold(worker->lock);
                if (worker->suspended) break;
            }
            // A thread that has ended answers nothing.
            if (!worker->thread.IsRunning()) break;
            Thread_Sleep(1);
        }
        MutexGuard hold(worker->lock);
        if (worker->suspended) RunnerConsole->Output("Ogg thread %d suspended\n", worker->index);
    }
}

void COggAudio::Resume() {
    m_suspended = false;
    for (COggWorker* worker : m_threads) {
        if (worker == nullptr) continue;
        MutexGuard hold(worker->lock);
        worker->suspendRequest = false;
        // The old answer is withdrawn too; otherwise a Suspend soon after could take it for a new
        // one and return while the worker is still in a pass.
        worker->suspended = false;
    }
}

int32_t COggAudio::PlaySound(int32_t sourceSlot, CAudioSound* sound, bool loop, float startPosition,
                             int32_t listenerMask, int32_t group) {
    if (sound->streamed && !Audio_ResolveStreamPath(sound)) {
        RunnerConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n", sound->fileName.c_str());
        return -1;
    }
    // A group of -1 means none. With a group the sound becomes a track there, and no channel of
    // this slot is touched.
    if (group != -1) return AddToSyncGroup(group, sound);
    COggWorker* worker = ThreadFor(sourceSlot);
    if (worker == nullptr) return -1;
    SOggChannel* channel = ChannelFor(sourceSlot);
    MutexGuard hold(worker->lock);
    // Assigned as a whole, so it replaces a waiting stop or an earlier play. Zero and negative
    // positions start at the beginning without a seek.
    channel->command = static_cast<uint8_t>(kOggPlay | (loop ? kOggLoop : 0) | (startPosition > 0.0f ? kOggSeek : 0));
    channel->startPosition = startPosition > 0.0f ? startPosition : 0.0f;
    channel->requestedSound = sound;
    channel->listenerMask = listenerMask;
    channel->paused = false;
    channel->held = false;
    // Set in the same hold as the command, so the worker and Tick never see one without the other.
    channel->busy = true;
    channel->buffersPlayed.store(0);
    // The channel's place within its worker: slot 9 of 4 threads gives 2.
    return sourceSlot / m_threadCount;
}

// --- Streams -----------------------------------------------------------------------------------

int32_t Audio_CreateStream(const char* fileName) {
    const std::string path = LoadSave_ResolveExistingFile(fileName);
    if (path.empty()) {
        RunnerConsole->Output("audio_create_stream : could not file file '%s'\n", fileName);
        return -1;
    }
    auto* stream = new CAudioSound;
    stream->alBuffer = 0;
    stream->channels = 1;
    stream->length = 0.0f;
    stream->streamed = stream->compressed = true;
    stream->fileName = path;
    // The file is already known to exist, so Audio_ResolveStreamPath returns at once for this
    // record.
    stream->resolvedPath = path;
    stream->group = 0;
    const size_t slot = Audio_TakeSlot(g_AudioStreams, stream);
    // The id is the slot number above a fixed base; Audio_DestroyStream subtracts the base to get
    // the slot back.
    const int32_t id = kAudioStreamBase + static_cast<int32_t>(slot);
    RunnerConsole->Output("create stream %d\n", id);
    return id;
}

int32_t Audio_DestroyStream(int32_t id) {
    if (!Audio_IsStreamId(id)) {
        RunnerConsole->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    const size_t slot = static_cast<size_t>(id - kAudioStreamBase);
    if (slot >= g_AudioStreams.size() || g_AudioStreams[slot] == nullptr) return -1;
    CAudioSound* stream = g_AudioStreams[slot];
    for (CAudioVoice* voice : g_AudioVoices)
        if (voice->active && voice->sound == id) Audio_StopVoice(voice, true);
    // Only marks the record, since a worker may still be decoding from it. Tick frees it once no
    // busy channel or sync group uses it.
    stream->destroyPending = true;
    return 1;
}
