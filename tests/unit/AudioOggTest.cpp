// Ogg Vorbis in-process: whole decoding through the runner's own path, voices fed by the streaming
// threads, sync groups and their mixer. The fixtures are encoded by the oggtone tool.
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "AudioFixture.h"
#include "DsTestSupport.h"
#include "Files/Sound/AudioOgg.h"
#include "OggFixture.h"
#include "Platform/Mutex.h"

namespace {

namespace fs = std::filesystem;

// Checks Ogg playback from loading to the end of a voice or sync group, with tones encoded into a
// scratch directory and named in the package text. Work is split between threads: the test thread
// gives the commands, streaming threads decode and fill the sources, and Audio_Tick completes
// stops, fades and releases. A state that depends on a thread therefore shows only after some real
// time with ticks in it, which TickFor supplies. Counters such as buffersPlayed and decodedFrom
// are written while a group runs, so exact comparisons are made after a pause.
class AudioOgg : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        // The directory is asked for under the running test's name, which is unique in this suite,
        // so tests can reuse file names such as s.ogg.
        m_dir = OggScratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        // The audio system ends first, so nothing is still streaming from the scratch files when
        // they are removed.
        AudioTest::TearDown();
        fs::remove_all(m_dir);
    }
    // Encodes a tone and gives the AUDO line that takes its bytes.
    std::string Tone(const std::string& name, double frequency, double seconds, bool damaged = false) {
        const fs::path path = m_dir / name;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that gives a string.
        EXPECT_TRUE(OggTone(path, frequency, seconds, 44100, 1, damaged)) << name;
        return " file " + path.string() + "\n";
    }
    // Runs the audio tick for a while as the main loop would.
    static void TickFor(int milliseconds) {
        // Counts the sleeps it asks for, not the clock: 100 gives 7 ticks (0, 16, ... 96) and can
        // last longer on a busy machine. Each tick comes before its sleep, so what a thread
        // finishes during the last sleep is first seen by the next tick.
        for (int waited = 0; waited < milliseconds; waited += 16) {
            Audio_Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }

    fs::path m_dir;
};

TEST_F(AudioOgg, SoundsAreDecodedWholeOnLoadOrReadWhenAskedAndDamagedOnesFailAlone) {
    ConsoleCapture runner{RunnerConsole};
    // Sound indices follow the SOND order, and the AUDO entries pair with them in the same order:
    // whole 0, kept 1, broken 2, garbage 3.
    ASSERT_TRUE(Load("SOND\n sound whole kind decompress-on-load\n sound kept kind compressed\n"
                     " sound broken kind decompress-on-load\n sound garbage kind decompress-on-load\nend\nAUDO\n" +
                     Tone("a.ogg", 440, 0.5) + Tone("b.ogg", 440, 0.5) + Tone("c.ogg", 440, 2.0, true) +
                     " hex 4f676753000000deadbeef\nend\n"));
    CAudioSound* whole = Audio_GetSound(0);
    // Decoding on load leaves a device buffer behind, and its facts are read back from the device
    // instead of from the sound record.
    ASSERT_GT(whole->alBuffer, 0);
    int32_t size = 0, bits = 0, channels = 0, rate = 0;
    ASSERT_TRUE(AudioDevice_BufferInfo(static_cast<uint32_t>(whole->alBuffer), &size, &bits, &channels, &rate));
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 1);
    EXPECT_NEAR(Audio_GetSoundLength(0), 0.5, 0.01);
    const int32_t voice = Audio_PlaySimpleSound(0, 1.0f, 0);
    ASSERT_GE(voice, 400001);
    EXPECT_FALSE(Audio_GetVoice(voice)->ogg) << "a decoded sound plays from its AL buffer";

    // A compressed sound keeps its bytes; its length is read from the stream.
    EXPECT_EQ(Audio_GetSound(1)->alBuffer, 0);
    EXPECT_NEAR(Audio_GetSoundLength(1), 0.5, 0.01);
    EXPECT_EQ(Audio_GetSound(1)->sampleRate, 44100);

    // Damaged data fails its own sound, each with one line after its "Decoding" line.
    EXPECT_EQ(Audio_GetSound(2)->alBuffer, 0);
    EXPECT_EQ(Audio_GetSound(3)->alBuffer, 0);
    const std::string& text = runner.console.text;
    // The positions of the two "Decoding" lines cut the log into one part for each damaged sound.
    const size_t broken = text.find("Decoding ogg broken.wav ...\n"), garbage = text.find("Decoding ogg garbage.wav ...\n");
    ASSERT_NE(broken, std::string::npos) << text;
    ASSERT_NE(garbage, std::string::npos) << text;
    // The whole part is compared, so a second error line for the same sound would fail here.
    EXPECT_EQ(text.substr(broken, garbage - broken),
              "Decoding ogg broken.wav ...\nOgg unexpected decompressed size: 0 (expected: 0)\n");
    // Runs to the end of the log: nothing may follow the last sound's single error.
    EXPECT_EQ(text.substr(garbage), "Decoding ogg garbage.wav ...\nError -132 opening ogg stream for garbage.wav\n");
}

// A chained file (two streams joined) decodes from the start of its first link, whether the
// decoder reads a file (streamed sounds) or memory (compressed and decompressed ones).
TEST_F(AudioOgg, AChainedFileIsReadWholeFromItsFirstLink) {
    const fs::path chain = m_dir / "chain.ogg";
    ASSERT_TRUE(OggChain(chain));
    // 154350 frames of one 16-bit sample each are 308700 bytes; a decoder that stopped at the end
    // of the first link would give fewer.
    constexpr int64_t kWholeBytes = 154350 * 2;
    // Reads until the decoder gives 0 or a negative error, so an error shows up as a short total.
    // It also closes the decoder, which is why the frame total is asked for before this call.
    const auto readAll = [](OggDecoder* decoder) {
        int64_t total = 0;
        uint8_t block[4096];
        for (int64_t got; (got = OggDecoder_Read(decoder, block, sizeof block)) > 0;) total += got;
        OggDecoder_Close(decoder);
        return total;
    };
    OggDecoder* fromFile = nullptr;
    ASSERT_EQ(OggDecoder_OpenFile(chain.c_str(), &fromFile), 0);
    EXPECT_EQ(OggDecoder_PcmTotal(fromFile), 154350);
    EXPECT_EQ(readAll(fromFile), kWholeBytes) << "from a file";
    std::ifstream in(chain, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The source only points at the bytes, so both it and the vector must outlive the decoder.
    OggMemorySource memory{bytes.data(), static_cast<int64_t>(bytes.size()), 0};
    OggDecoder* fromMemory = nullptr;
    ASSERT_EQ(OggDecoder_OpenMemory(&memory, &fromMemory), 0);
    EXPECT_EQ(readAll(fromMemory), kWholeBytes) << "from memory";

    ConsoleCapture runner{RunnerConsole};
    // The third way in is the loader itself: the same file as a package entry, decoded whole into
    // a device buffer.
    ASSERT_TRUE(Load("SOND\n sound chain kind decompress-on-load\nend\nAUDO\n file " + chain.string() + "\nend\n"));
    int32_t size = 0, bits = 0, channels = 0, rate = 0;
    ASSERT_TRUE(
        AudioDevice_BufferInfo(static_cast<uint32_t>(Audio_GetSound(0)->alBuffer), &size, &bits, &channels, &rate));
    EXPECT_EQ(size, kWholeBytes) << "decompressed on load";
    EXPECT_EQ(runner.console.text.find("Ogg unexpected decompressed size"), std::string::npos) << runner.console.text;
}

// A plain TEST without the fixture, since the mixer works on arrays and needs no device.
TEST(AudioOggMixer, TracksAddWithAGainRampAndClipAtTheSymmetricBounds) {
    const struct {
        const char* label;
        std::vector<int16_t> mix, samples, expected;
        // The gain at sample i of n is from + (to - from) * i / n. From 0 to 1 over four samples
        // that is 0, 0.25, 0.5, 0.75, so 1000 adds 0, 250, 500, 750; the end gain itself is not
        // reached inside the block.
        float from, to;
    } cases[] = {
        {"full scale pair", {32767, -32767, 20000}, {32767, -32767, 20000}, {32767, -32767, 32767}, 1.0f, 1.0f},
        {"never -32768", {-32768, -30000}, {-32768, -30000}, {-32767, -32767}, 1.0f, 1.0f},
        {"ramp up from silence", {0, 0, 0, 0}, {1000, 1000, 1000, 1000}, {0, 250, 500, 750}, 0.0f, 1.0f},
        {"ramp down onto a mix", {100, 100}, {1000, 1000}, {1100, 850}, 1.0f, 0.5f},
        {"a gain past any sample clips", {-32767, 32767}, {1, -1}, {32767, -32767}, 1e30f, 1e30f},
        {"a gain that is no number adds nothing", {5, -5}, {1000, 1000}, {5, -5}, NAN, NAN},
    };
    for (const auto& c : cases) {
        // Mixing happens in place, so each case works on a copy of its constant row.
        std::vector<int16_t> mix = c.mix;
        OggSync_MixInto(mix.data(), c.samples.data(), static_cast<int32_t>(mix.size()), c.from, c.to);
        EXPECT_EQ(mix, c.expected) << c.label;
    }
}

TEST_F(AudioOgg, StreamingVoicesLoopPauseSeekStopAndEnd) {
    ASSERT_TRUE(Load("SOND\n sound long kind compressed\n sound short kind compressed\nend\nAUDO\n" +
                     Tone("long.ogg", 440, 2.0) + Tone("short.ogg", 440, 0.3) + "end\n"));
    // Sound 1 is the 0.3 s tone, played once looping and once not, so the same data shows both
    // endings.
    const int32_t looped = Audio_PlaySimpleSound(1, 1.0f, 1);
    const int32_t once = Audio_PlaySimpleSound(1, 1.0f, 0);
    const int32_t paused = Audio_PlaySimpleSound(0, 1.0f, 0);
    ASSERT_GE(looped, 400001);
    ASSERT_GT(once, looped);
    ASSERT_GT(paused, once);
    // The record is fetched while the id is still good; its active flag is read later, when the
    // voice has ended.
    CAudioVoice* onceVoice = Audio_GetVoice(once);
    TickFor(200);
    Audio_PauseSound(paused);
    TickFor(100);
    EXPECT_TRUE(Audio_IsPaused(paused));
    // Seeking a paused voice must move it without waking it, which the checks after the next wait
    // confirm.
    Audio_SetTrackPos(paused, 1.0f);
    // Together with the 300 ms before, this is about 1.2 s, four times the length of the short
    // sound.
    TickFor(900);
    // The short sound has ended: its channel stopped, the tick freed its voice.
    EXPECT_FALSE(onceVoice->active);
    EXPECT_FALSE(Audio_IsPlaying(once));
    // The looping one plays on past its end.
    EXPECT_TRUE(Audio_IsPlaying(looped));
    EXPECT_EQ(AudioDevice_SourceState(SourceOf(looped)), AudioSourceState::Playing);
    // Restarted at 1.0 s and kept paused.
    EXPECT_TRUE(Audio_IsPaused(paused));
    EXPECT_NEAR(Audio_GetTrackPos(paused), 1.0, 0.05);

    // A position past any stream is refused by the decoder; the voice plays on.
    Audio_SetTrackPos(looped, 1e30f);
    TickFor(100);
    EXPECT_TRUE(Audio_IsPlaying(looped));

    CAudioVoice* loopedVoice = Audio_GetVoice(looped);
    // The stop is only a request here: the channel has to finish first and a later tick frees the
    // voice, hence active just after the call and not after the wait.
    Audio_StopVoice(loopedVoice, true);
    EXPECT_TRUE(loopedVoice->active) << "an Ogg voice waits for its channel";
    TickFor(200);
    EXPECT_FALSE(loopedVoice->active);
}

// With a full pool of stopping Ogg voices a play takes one of them over: the new sound starts
// without the stopped voice's countdown, so it is found, heard and left playing by the ticks.
TEST_F(AudioOgg, AnOggVoiceTakenOverFromAStopStartsWithoutItsCountdown) {
    ASSERT_TRUE(Load("SOND\n sound hum kind compressed\nend\nAUDO\n" + Tone("hum.ogg", 440, 2.0) + "end\n"));
    // A pool of 8 voices is small enough for the loop below to fill.
    Call("audio_channel_num", {8});
    const struct {
        const char* label;
        // Lambdas without captures convert to a plain function pointer, so each row can carry its
        // own way of stopping.
        void (*stop)();
    } cases[] = {
        {"audio_stop_all, then a play in the same step", [] { Call("audio_stop_all"); }},
        {"audio_stop_sound, then a play in the next step",
         [] {
             Call("audio_stop_sound", {0});
             // One tick lets the stop get under way before the new play, so the voice is taken
             // over with its countdown already running.
             Audio_Tick();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Looping plays, so none of the eight can end by itself and leave a free voice.
        for (int i = 0; i < 8; ++i) ASSERT_GE(Call("audio_play_sound", {0, 1, 1}), 400001);
        c.stop();
        // Each of the eight voices is stopping but none is free, so this ninth play has to take
        // one over.
        const int32_t voice = static_cast<int32_t>(Call("audio_play_sound", {0, 1, 0}));
        ASSERT_GE(voice, 400001);
        EXPECT_EQ(Call("audio_is_playing", {double(voice)}), 1.0);
        // Its streaming thread plays it (a loaded machine may take a while); the ticks that pass
        // meanwhile, three of which ended the old voice, leave it playing.
        const uint32_t source = SourceOf(voice);
        for (int waited = 0; waited < 5000 && AudioDevice_SourceState(source) != AudioSourceState::Playing;
             waited += 16)
            TickFor(16);
        EXPECT_EQ(AudioDevice_SourceState(source), AudioSourceState::Playing);
        TickFor(100);
        EXPECT_EQ(Call("audio_is_playing", {double(voice)}), 1.0) << "the ticks leave it playing";
        // Empties the pool again, so the second case starts from voices that have ended.
        Audio_StopAll(true);
        TickFor(100);
    }
}

// The streaming thread's lock held keeps it from taking the play: commands given meanwhile
// answer as for a started voice, and the thread honours them when it starts the sound. A voice
// paused before its first buffer is queued is never played, not for a moment: its source waits in
// its initial state with the buffers queued and none processed until the resume plays it.
TEST_F(AudioOgg, VoiceCommandsGivenBeforeTheStreamingThreadStartsTheSoundAreKept) {
    ASSERT_TRUE(Load("SOND\n sound long kind compressed\nend\nAUDO\n" + Tone("long.ogg", 440, 2.0) + "end\n"));
    const struct {
        const char* label;
        void (*before)(int32_t voice);
        // The answer must be the same while the lock is held and after the thread has taken the
        // sound.
        bool paused;      // audio_is_paused, before and after the thread starts the sound
        double position;  // where a paused voice waits; < 0: the voice is gone
    } cases[] = {
        {"paused", [](int32_t v) { Audio_PauseSound(v); }, true, 0.0},
        {"paused then resumed", [](int32_t v) { Audio_PauseSound(v), Audio_ResumeSound(v); }, false, 0.0},
        {"moved to 1 s then paused", [](int32_t v) { Audio_SetTrackPos(v, 1.0f), Audio_PauseSound(v); }, true, 1.0},
        {"paused then moved to 1 s", [](int32_t v) { Audio_PauseSound(v), Audio_SetTrackPos(v, 1.0f); }, true, 1.0},
        {"stopped then moved", [](int32_t v) { Audio_StopVoice(Audio_GetVoice(v), true), Audio_SetTrackPos(v, 1.0f); },
         false, -1.0},
    };
    // The source of slot 0. The assertion inside the loop that the voice got slot 0 ties this
    // source, the stream lock and the voice record together.
    const uint32_t source = g_AudioSources.at(0);
    for (const auto& c : cases) {
        Mutex* lock = g_OggAudio.StreamLock(0);
        ASSERT_NE(lock, nullptr);
        int32_t voice = -1;
        {
            // The play and the command both happen inside this scope. The streaming thread can
            // take the sound only once the guard is gone, so the command surely comes first.
            MutexGuard hold(*lock);
            voice = Audio_PlaySimpleSound(0, 1.0f, 0);
            ASSERT_GE(voice, 400001) << c.label;
            ASSERT_EQ(Audio_GetVoice(voice)->sourceSlot, 0) << c.label;
            c.before(voice);
            EXPECT_EQ(Audio_IsPaused(voice), c.paused) << c.label << ", not started yet";
        }
        // Taken by slot and not by id, because in the stopped case the id may no longer lead to a
        // voice.
        CAudioVoice* record = g_AudioVoices[0];
        if (c.position < 0.0) {
            // Waits for at most 100 rounds; a stop forgotten by the thread would leave the voice
            // active past that.
            for (int i = 0; i < 100 && record->active; ++i) TickFor(16);
            EXPECT_FALSE(record->active) << c.label << ": the stop was lost";
            continue;
        }
        auto state = [&] { return AudioDevice_SourceState(source); };
        auto queued = [&] { return AudioDevice_SourceGetInt(source, AudioSourceParam::BuffersQueued); };
        // Buffers on the source are the sign that the thread has taken the sound, in the paused
        // cases too.
        for (int i = 0; i < 100 && queued() == 0; ++i) TickFor(16);
        // Gives a wrongly started source time to show itself: it would then be Playing or have
        // processed buffers.
        TickFor(150);
        EXPECT_EQ(state(), c.paused ? AudioSourceState::Initial : AudioSourceState::Playing) << c.label;
        EXPECT_EQ(Audio_IsPaused(voice), c.paused) << c.label << ", started";
        if (c.paused) {
            EXPECT_GT(queued(), 0) << c.label;
            EXPECT_EQ(AudioDevice_SourceGetInt(source, AudioSourceParam::BuffersProcessed), 0) << c.label;
            EXPECT_NEAR(Audio_GetTrackPos(voice), c.position, 0.05) << c.label;
            Audio_ResumeSound(voice);
            // No tick comes between the resume and this check, so the resume itself must start the
            // source.
            EXPECT_EQ(state(), AudioSourceState::Playing) << c.label << ", resumed";
            EXPECT_FALSE(Audio_IsPaused(voice)) << c.label << ", resumed";
        }
        Audio_StopVoice(record, true);
        EXPECT_FALSE(Audio_IsPaused(voice)) << c.label << ", stopped";
        // Slot 0 has to be free again before the next case, which insists on getting it.
        for (int i = 0; i < 100 && record->active; ++i) TickFor(16);
        ASSERT_FALSE(record->active) << c.label;
    }
}

TEST_F(AudioOgg, AStreamingThreadThatCannotStartFailsThePlay) {
    ASSERT_TRUE(Load("SOND\n sound s kind compressed\nend\nAUDO\n" + Tone("s.ogg", 440, 0.3) + "end\n"));
    ConsoleCapture runner{RunnerConsole};
    // The next thread start fails with code 11, the number the console line then shows. It is set
    // right before the play, so the start that fails is the streaming thread's.
    Thread_FailNextStart(11);
    EXPECT_EQ(Audio_PlaySimpleSound(0, 1.0f, 0), -1);
    EXPECT_NE(runner.console.text.find("Error 11 creating ogg thread\n"), std::string::npos);
    // The failed play must give its voice back, or each failure would cost one voice of the pool.
    EXPECT_FALSE(g_AudioVoices[0]->active);
    EXPECT_GE(Audio_PlaySimpleSound(0, 1.0f, 0), 400001) << "the next request makes the thread";
}

TEST_F(AudioOgg, ASilentTrackIsNotDecodedAndRejoinsAtTheGroupPosition) {
    ASSERT_TRUE(Load("SOND\n sound low kind compressed\n sound high kind compressed\nend\nAUDO\n" +
                     Tone("low.ogg", 440, 4.0) + Tone("high.ogg", 660, 4.0) + "end\n"));
    const int32_t group = static_cast<int32_t>(Call("audio_create_sync_group", {1}));
    // The result is the track's index within the group, which is also how its channel is fetched
    // below.
    EXPECT_EQ(Call("audio_play_in_sync_group", {double(group), 0}), 0.0);
    EXPECT_EQ(Call("audio_play_in_sync_group", {double(group), 1}), 1.0);
    Call("audio_start_sync_group", {double(group)});
    EXPECT_EQ(Call("audio_sync_group_is_playing", {double(group)}), 1.0);
    TickFor(300);
    SOggChannel* low = Audio_SyncGroupChannel(group, 0);
    SOggChannel* high = Audio_SyncGroupChannel(group, 1);
    // Gain 0 over 0 ms on sound 1 silences the second track at once, while the group keeps
    // running.
    Call("audio_sound_gain", {1, 0, 0});
    // Leaves time for blocks under way at the old gain to finish before the counts are taken as a
    // baseline.
    TickFor(400);
    const int32_t lowBlocks = low->buffersPlayed.load(), highBlocks = high->buffersPlayed.load();
    TickFor(500);
    EXPECT_GT(low->buffersPlayed.load(), lowBlocks);
    EXPECT_EQ(high->buffersPlayed.load(), highBlocks) << "a silent track is not decoded";
    Call("audio_sound_gain", {1, 1, 0});
    TickFor(500);
    EXPECT_GT(high->buffersPlayed.load(), highBlocks);
    Call("audio_pause_sync_group", {double(group)});
    // With the group paused the two positions stand still; read while it runs, one track could
    // already be a block ahead of the other.
    TickFor(200);
    EXPECT_EQ(high->decodedFrom.load(), low->decodedFrom.load()) << "back on the group's sample";
    EXPECT_GT(Call("audio_sync_group_get_track_pos", {double(group)}), 0.5);
}

TEST_F(AudioOgg, InALoopingGroupAShortTrackWrapsAtTheGroupPositionModuloItsLength) {
    ASSERT_TRUE(Load("SOND\n sound long kind compressed\n sound short kind compressed\nend\nAUDO\n" +
                     Tone("long.ogg", 440, 3.0) + Tone("short.ogg", 660, 0.25) + "end\n"));
    // Asking for the length also makes the engine read the compressed stream's facts, so this
    // comes before totalSamples is used.
    ASSERT_GT(Audio_GetSoundLength(1), 0.2);
    const int64_t shortFrames = Audio_GetSound(1)->totalSamples;
    const int32_t group = Audio_CreateSyncGroup(true);
    Audio_PlayInSyncGroup(group, 0);
    Audio_PlayInSyncGroup(group, 1);
    Audio_StartSyncGroup(group);
    TickFor(600);
    Audio_PauseSyncGroup(group);
    TickFor(200);
    // The first track lasts 3 s and cannot have wrapped yet, so its position is the group's own.
    const int64_t at = Audio_SyncGroupChannel(group, 0)->decodedFrom.load();
    EXPECT_GT(at, shortFrames);
    // For a short track of 11025 frames, a group position of 24000 would mean 24000 % 11025 =
    // 1950.
    EXPECT_EQ(Audio_SyncGroupChannel(group, 1)->decodedFrom.load(), at % shortFrames);
}

// Without looping each track plays once; the group goes on playing silence in their place.
TEST_F(AudioOgg, WithoutLoopingTracksEndAndTheGroupPlaysSilence) {
    ASSERT_TRUE(Load("SOND\n sound short kind compressed\nend\nAUDO\n" + Tone("short.ogg", 440, 0.25) + "end\n"));
    const int32_t group = Audio_CreateSyncGroup(false);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, 0), 0);
    Audio_StartSyncGroup(group);
    SOggChannel* track = Audio_SyncGroupChannel(group, 0);
    // More than three times the track's 0.25 s, so its last block is long done when the position
    // is noted.
    TickFor(900);
    const int64_t lastBlock = track->decodedFrom.load();
    const double position = Audio_GetSyncGroupTrackPos(group);
    TickFor(300);
    EXPECT_EQ(track->decodedFrom.load(), lastBlock) << "never pulled back to its start";
    // decodedFrom is where a block begins, so even the last one lies before the track's end.
    EXPECT_LT(lastBlock, Audio_GetSound(0)->totalSamples);
    EXPECT_GT(Audio_GetSyncGroupTrackPos(group), position + 0.1) << "the group plays on";
    EXPECT_TRUE(Audio_SyncGroupIsPlaying(group));
    Audio_DestroySyncGroup(group);
}

TEST_F(AudioOgg, SuspendedAudioHoldsItsTickAndStreamingThreadsUntilResumed) {
    ASSERT_TRUE(Load("SOND\n sound ogg kind compressed\nend\nAUDO\n" + Tone("o.ogg", 440, 1.0) + "end\n"));
    // A looping play cannot end by itself, so only the stop below can finish it.
    const int32_t id = Audio_PlaySimpleSound(0, 1.0f, 1);
    ASSERT_GE(id, 400001);
    CAudioVoice* voice = Audio_GetVoice(id);
    const uint32_t source = Audio_VoiceSource(voice);
    TickFor(100);
    ASSERT_EQ(AudioDevice_SourceState(source), AudioSourceState::Playing);

    ConsoleCapture runner{RunnerConsole};
    Audio_Suspend();
    EXPECT_EQ(runner.console.text, "Suspending Audio...\nOgg thread 0 suspended\nAudio Suspended\n");
    // A fade to silence over 1000 ms is 30 steps; the count must still be 30 after the ticks, as
    // none may be taken while suspended.
    Audio_SetSoundGain(id, 0.0f, 1000);
    Audio_StopVoice(voice, true);
    TickFor(150);
    // The sound tick is tried as well as the audio tick, so neither may move the fade or the stop.
    SoundTick();
    EXPECT_EQ(voice->gainStepsLeft, 30) << "no fade step while suspended";
    EXPECT_TRUE(voice->active);
    EXPECT_EQ(AudioDevice_SourceState(source), AudioSourceState::Playing) << "the stop waits for the resume";

    // The stop given during the suspension was kept and takes effect now, without being asked for
    // again.
    Audio_Resume();
    TickFor(150);
    EXPECT_FALSE(voice->active);
    EXPECT_NE(AudioDevice_SourceState(source), AudioSourceState::Playing);
}

// The group's thread and the tick read a track's record: a released stream waits for its group.
TEST_F(AudioOgg, AReleasedStreamStaysWhileASyncGroupHoldsIt) {
    ASSERT_TRUE(Load("SOND\nend\nAUDO\n" + Tone("s.ogg", 440, 0.5) + "end\n"));
    // The record audio_create_stream makes for a file of the game folder (this one lies outside).
    auto* record = new CAudioSound;
    // Marked compressed as well as streamed, because a sync group refuses uncompressed sounds.
    record->streamed = record->compressed = true;
    record->fileName = record->resolvedPath = (m_dir / "s.ogg").string();
    // Stream ids are 300000 plus the slot in g_AudioStreams; the list is empty here, so this is
    // slot 0. The list holds the record from now on, and the test does not delete it.
    const int32_t stream = 300000 + static_cast<int32_t>(Audio_TakeSlot(g_AudioStreams, record));
    const int32_t group = Audio_CreateSyncGroup(true);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, stream), 0);
    Audio_StartSyncGroup(group);
    // The release is accepted with 1 although the record has to stay for the group.
    EXPECT_EQ(Audio_DestroyStream(stream), 1);
    TickFor(200);
    ASSERT_EQ(g_AudioStreams.size(), 1u);
    EXPECT_NE(g_AudioStreams[0], nullptr) << "the group still has it";
    EXPECT_GT(Audio_GetSyncGroupTrackPos(group), 0.0);
    Audio_DestroySyncGroup(group);
    // Destroying the group only drops the hold; the tick then frees the record and leaves a null
    // slot.
    Audio_Tick();
    EXPECT_EQ(g_AudioStreams[0], nullptr);
}

TEST_F(AudioOgg, GroupRequestsAndTheirRefusals) {
    ASSERT_TRUE(Load("SOND\n sound ogg kind compressed\n sound wav\nend\nAUDO\n" + Tone("o.ogg", 440, 1.0) +
                     " tone 440 0.2 22050 1 16\nend\n"));
    ConsoleCapture runner{RunnerConsole};
    const int32_t full = Audio_CreateSyncGroup(false), group = Audio_CreateSyncGroup(false);
    EXPECT_EQ(group, full + 1);
    Audio_StartSyncGroup(group);
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(group)) << "a group without sounds does not start";
    // Sound 1 is the plain tone entry, which is not compressed.
    EXPECT_EQ(Audio_PlayInSyncGroup(group, 1), -1);
    EXPECT_NE(runner.console.text.find("Error: cannot play uncompressed sounds in a sync group\n"), std::string::npos);
    // The same sound may be added again and again; each addition takes a track of its own, 0 to
    // 31.
    for (int i = 0; i < 32; ++i) ASSERT_EQ(Audio_PlayInSyncGroup(full, 0), i);
    EXPECT_EQ(Audio_PlayInSyncGroup(full, 0), -1) << "no track 32 exists to name";
    EXPECT_NE(runner.console.text.find("Too many sounds added to sync group, not adding this one.\n"), std::string::npos);
    // An unknown group answers 0 and not -1, so the result alone does not tell it from a first
    // track added.
    EXPECT_EQ(Audio_PlayInSyncGroup(7, 0), 0) << "a group that does not exist";

    ASSERT_EQ(Audio_PlayInSyncGroup(group, 0), 0);
    Audio_StartSyncGroup(group);
    EXPECT_TRUE(Audio_SyncGroupIsPlaying(group));
    TickFor(300);
    Audio_StartSyncGroup(group);
    const std::string refused = "(" + std::to_string(group) + "): OggSyncThread already playing, ignoring new play request\n";
    // The refusal comes from the group's thread and not from the call, so the log is polled for up
    // to 100 rounds of ticks.
    for (int i = 0; i < 100 && runner.console.text.find(refused) == std::string::npos; ++i) TickFor(30);
    EXPECT_NE(runner.console.text.find(refused), std::string::npos) << runner.console.text;

    Call("audio_sync_group_debug", {double(group)});
    // Naming a group turns on overlay flag 32, and -1 turns it off again.
    EXPECT_EQ(g_CommandLine.debugOverlayFlags, 32);
    Call("audio_sync_group_debug", {-1});
    EXPECT_EQ(g_CommandLine.debugOverlayFlags, 0);
    Audio_DestroySyncGroup(group);
    EXPECT_EQ(Audio_SyncGroupIsPlaying(group), false);
    // A destroyed group has no position, and -1.0 cannot be mistaken for a group standing at its
    // start.
    EXPECT_EQ(Audio_GetSyncGroupTrackPos(group), -1.0);
}

}  // namespace
