// Sound assets from SOND and AUDO, damaged audio chunks and group files, and an audio group
// loaded on its thread.
//
// The group loader is a worker thread, and a sync group's thread reads a group's sounds:
// `./build.sh tsan` runs AudioGroupThread* under ThreadSanitizer.
#include <cstring>
#include <string>

#include "AudioFixture.h"
#include "DsTestSupport.h"
#include "FileAreaFixture.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Sound/AudioOgg.h"
#include "Files/Support/DsMap.h"
#include "OggFixture.h"
#include "packwriter/PackageAudio.h"

namespace {

using AudioAssets = AudioTest;

// The package has no AGRP chunk, so the groups 3 and 2 that sounds a and b ask for both come out
// as 0. Six SOND slots are written and the last is empty, which makes 5 an id inside the count
// with no sound behind it and 6 the first id outside it.
TEST_F(AudioAssets, KindsGiveTheFlagsAndWithoutGroupsEverySoundIsInGroupZero) {
    ASSERT_TRUE(Load(
        "SOND\n sound a kind 1 group 3\n sound b kind 0 group 2\n sound c kind 100\n sound d kind 101\n"
        " sound e kind 103\n none\nend\nAUDO\n tone 440 0.1 22050 1 16\n none\n none\n none\n none\n none\nend\n"));
    const struct {
        int id;
        // Kinds 1 and 100 give the same flags. Kind 101 is compressed without being streamed, and
        // kind 103 sets only decompressOnLoad.
        bool streamed, compressed, decompressOnLoad;
    } cases[] = {{0, true, true, false}, {1, false, false, false}, {2, true, true, false},
                 {3, false, true, false}, {4, false, false, true}};
    for (const auto& c : cases) {
        const CAudioSound* sound = Audio_GetSound(c.id);
        ASSERT_NE(sound, nullptr) << c.id;
        EXPECT_EQ(sound->streamed, c.streamed) << c.id;
        EXPECT_EQ(sound->compressed, c.compressed) << c.id;
        EXPECT_EQ(sound->decompressOnLoad, c.decompressOnLoad) << c.id;
        EXPECT_EQ(sound->group, 0) << c.id;
        // The type follows the streamed flag alone: sound d is compressed but not streamed, and
        // still gives 0.
        EXPECT_EQ(Audio_GetType(c.id), c.streamed ? 1 : 0) << c.id;
    }
    EXPECT_EQ(Audio_GetSound(5), nullptr) << "an empty slot";
    EXPECT_FALSE(Audio_Exists(5));
    EXPECT_EQ(Audio_GetSound(6), nullptr) << "an id equal to the count";
    EXPECT_EQ(Audio_GetType(6), -1);
    EXPECT_EQ(CallAudio("audio_play_sound", {0, 1, 0}), -1.0) << "an Ogg sound does not start yet";
}

TEST_F(AudioAssets, NamesLengthsAndEndedVoices) {
    // Ids 0 and 2 share the name dup, and id 2 also shares wave entry 0. Sound one names no entry
    // and takes the one at its own index, the 0.2 s tone.
    ASSERT_TRUE(Load("SOND\n sound dup\n sound one\n sound dup audo 0\nend\nAUDO\n tone 440 1.0 44100 2 16\n"
                     " tone 440 0.2 22050 1 8\nend\n"));
    // With two sounds of one name the later id wins, and the match is case-sensitive.
    EXPECT_EQ(Audio_Find("dup"), 2);
    EXPECT_EQ(Audio_Find("Dup"), -1);
    // Starting from -1 shows that the 2.0 below was written by the lookup.
    RValue found = RValue_MakeReal(-1.0);
    ASSERT_TRUE(Code_Constant_Lookup("dup", &found));
    EXPECT_EQ(found.real, 2.0);

    // 176400 bytes of 16-bit stereo at 44100 Hz.
    EXPECT_DOUBLE_EQ(CallAudio("audio_sound_length", {0}), 1.0);
    // 4410 bytes of 8-bit mono at 22050 Hz, which is 4410 / 22050 = 0.2 s.
    EXPECT_NEAR(CallAudio("audio_sound_length", {1}), 0.2, 1e-6);

    // The name and length queries take a voice handle as well as a sound id, and answer for the
    // sound that the voice plays.
    const int32_t voice = Audio_PlaySimpleSound(1, 1.0f, 0);
    EXPECT_STREQ(Audio_GetName(voice), "one");
    EXPECT_NEAR(Audio_GetSoundLength(voice), 0.2, 1e-6);
    Audio_StopSound(voice);
    // The stopped voice gets two ticks before its handle is asked for a name again.
    Audio_Tick();
    Audio_Tick();
    EXPECT_STREQ(Audio_GetName(voice), "<undefined>");
    // Id 3 equals the number of sounds, so it is the first one that names nothing.
    EXPECT_STREQ(Audio_GetName(3), "<undefined>");
    // A voice that played to its end names nothing, before any tick has reclaimed it.
    const int32_t ended = Audio_PlaySimpleSound(1, 1.0f, 0);
    WaitUntilStopped(SourceOf(ended));
    // The voice record must still be there. Otherwise the undefined name below could come from a
    // reclaimed voice, not from one that has merely ended.
    ASSERT_NE(Audio_GetVoice(ended), nullptr);
    EXPECT_STREQ(Audio_GetName(ended), "<undefined>");
}

TEST_F(AudioAssets, TrackPositionsOfASound) {
    ASSERT_TRUE(Load(BeepPackage()));
    CallAudio("audio_sound_set_track_position", {0, 0.2});
    EXPECT_NEAR(CallAudio("audio_sound_get_track_position", {0}), 0.2, 1e-6);
    CallAudio("audio_sound_set_track_position", {0, 0.5});  // beyond the 0.3 s
    // A position past the end is ignored, not clamped: the earlier 0.2 stays, where clamping would
    // give 0.3.
    EXPECT_NEAR(CallAudio("audio_sound_get_track_position", {0}), 0.2, 1e-6);
    const int32_t voice = Audio_PlaySimpleSound(0, 1.0f, 0);
    // A new voice starts at the position stored on its sound. Playback may already have moved on,
    // so only a lower bound is checked, with 0.01 s of slack.
    EXPECT_GE(Audio_GetTrackPos(voice), 0.19);
}

// Each damage is refused with one message, and nothing read before it is kept.
TEST_F(AudioAssets, DamagedChunksAreRefusedWithOneMessage) {
    const struct {
        const char* what;
        std::string chunks;
        const char* message;
    } cases[] = {
        {"a sound count past the chunk", "RAW SOND\n u32 1000\nend\n", "SOND chunk is damaged"},
        {"a record outside the file", "RAW SOND\n u32 1\n u32 0x7FFFFFF0\nend\n", "SOND chunk is damaged"},
        {"a name outside the file", "RAW SOND\n u32 1\n offset r\n label r\n u32 0xFFFFFF00\n hex " + std::string(64, '0') + "\nend\n",
         "SOND chunk is damaged"},
        {"a wave entry outside the file", "RAW AUDO\n u32 1\n u32 0x7FFFFFF0\nend\n", "AUDO chunk is damaged"},
        {"a wave length past the file", "AUDO\n tone 440 0.1 8000 1 8\n length 0x7FFFFFFF\nend\n", "AUDO chunk is damaged"},
        {"a group count past the chunk", "RAW AGRP\n u32 9\nend\n", "AGRP chunk is damaged"},
        {"a group name outside the file", "RAW AGRP\n u32 1\n offset g\n label g\n u32 0xFFFFFFF0\nend\n",
         "AGRP chunk is damaged"},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps the text of one case out of the checks of the next.
        ConsoleCapture runner{RunnerConsole};
        EXPECT_FALSE(Load(c.chunks, false)) << c.what;
        const std::string& text = runner.console.text;
        EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
        // The first and last places of the word are equal only if it occurs once, so a second
        // report of the same damage would fail here.
        EXPECT_EQ(text.find("damaged"), text.rfind("damaged")) << c.what << ": " << text;
        EXPECT_EQ(Audio_GetSoundCount(), 0) << c.what;
    }
}

// Three wave entries exist, so 5 is too high and -1 too low. The load still succeeds, and sound c,
// which names no entry, gets entry 2.
TEST_F(AudioAssets, AWaveIndexPastTheCountGivesTheSoundNoData) {
    ConsoleCapture runner{RunnerConsole};
    ASSERT_TRUE(Load("SOND\n sound a audo 5\n sound b audo -1\n sound c\nend\nAUDO\n tone 440 0.1 8000 1 8\n"
                     " none\n tone 440 0.1 8000 1 8\nend\n"));
    EXPECT_EQ(Audio_GetSound(0)->data, nullptr);
    EXPECT_EQ(Audio_GetSound(1)->data, nullptr);
    EXPECT_NE(Audio_GetSound(2)->data, nullptr);
    // The whole text is compared, so sound 2 must produce no message, and the two bad sounds must
    // be reported in id order.
    EXPECT_EQ(runner.console.text,
              "Sound 0 names wave entry 5 of 3: it has no data\nSound 1 names wave entry -1 of 3: it has no data\n");
    EXPECT_EQ(CallAudio("audio_play_sound", {0, 1, 0}), -1.0);
}

// Audio groups whose files lie in the game folder.
class AudioGroupThread : public FileAreaTest {
protected:
    void SetUp() override {
        FileAreaTest::SetUp();
        m_audio.Begin();
    }
    void TearDown() override {
        // These tests never run HandleAsync, so the event of a loaded group is still pending when
        // a test ends and has to be dropped here.
        Async_DiscardPending();
        m_audio.End();
        FileAreaTest::TearDown();
    }
    bool Load(const std::string& chunks) { return m_audio.Load(chunks); }
    void WriteGroupFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        // The stream is closed, and so flushed, when the function returns. The file is therefore
        // complete before a caller starts the group's load.
        std::ofstream out(game / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Ticks until the group is loaded (or five seconds have passed).
    static void TickUntilLoaded(int32_t group) {
        // 1000 rounds of 5 ms make the five seconds. Running out of time is not reported from
        // here, so callers check IsLoaded themselves.
        for (int i = 0; i < 1000 && !g_AudioGroups.IsLoaded(group); ++i) {
            Audio_Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Ids 1 and 2 belong to group 1, and their audo numbers 0 and 1 index the AUDO chunk of
    // audiogroup1.dat. The package's own AUDO holds just the one tone of sound 0.
    static constexpr char kGroups[] =
        "SOND\n sound base\n sound music group 1 audo 0\n sound effect group 1 audo 1\nend\n"
        "AGRP\n group audiogroup_default\n group music\nend\nAUDO\n tone 440 0.1 8000 1 8\nend\n";

private:
    AudioSession m_audio;
};

// Entry 0 is the 0.5 s tone for sound 1 and entry 1 the 0.1 s tone for sound 2. The damage cases
// pass a number in place of nullopt to set the AUDO length themselves.
std::vector<uint8_t> TwoTones() {
    return packwriter::BuildAudioGroupFile(
        {{true, packwriter::MakeToneWav(440, 0.5, 22050, 1, 16), {}}, {true, packwriter::MakeToneWav(220, 0.1, 8000, 1, 8), {}}},
        std::nullopt);
}

TEST_F(AudioGroupThread, AGroupLoadsOnItsThreadAndRaisesItsEventOnce) {
    ASSERT_TRUE(Load(kGroups));
    WriteGroupFile("audiogroup1.dat", TwoTones());
    // Group 0 came in with the package: there is nothing to load, hence 0, yet it counts as loaded
    // with progress 100.
    EXPECT_EQ(CallAudio("audio_group_load", {0}), 0.0);
    EXPECT_EQ(CallAudio("audio_group_is_loaded", {0}), 1.0);
    EXPECT_EQ(CallAudio("audio_group_load_progress", {0}), 100.0);
    EXPECT_EQ(CallAudio("audio_play_sound", {1, 1, 0}), -1.0) << "not loaded yet";

    // Taken before the load, so that the check below measures only what this load adds to the
    // pending requests.
    const int32_t pending = Async_PendingCount();
    EXPECT_EQ(CallAudio("audio_group_load", {1}), 1.0);
    EXPECT_EQ(CallAudio("audio_group_load", {1}), 0.0) << "already loading";
    TickUntilLoaded(1);
    ASSERT_TRUE(g_AudioGroups.IsLoaded(1));
    EXPECT_EQ(CallAudio("audio_group_load_progress", {1}), 100.0);
    // 0.5 s is the length of entry 0 in the group file. Entry 0 of the package lasts 0.1 s, so a
    // lookup in the wrong chunk would show here.
    EXPECT_NEAR(CallAudio("audio_sound_length", {1}), 0.5, 1e-6);
    // Further ticks on a loaded group must not post its event again.
    for (int i = 0; i < 3; ++i) Audio_Tick();
    EXPECT_EQ(Async_PendingCount(), pending + 1);

    // Unloading while a sound of the group plays stops it softly; the buffers go at the first
    // tick with no voice of the group active.
    const int32_t voice = Audio_PlaySimpleSound(1, 1.0f, 1);
    ASSERT_GE(voice, 400001);
    // Unloading resets the sound's field to -1, so the buffer's name is kept here to ask the
    // device about it afterwards.
    const int32_t buffer = Audio_GetSound(1)->alBuffer;
    EXPECT_EQ(CallAudio("audio_group_unload", {1}), 1.0);
    // The voice stops counting as playing at once but stays active for a while. The group is still
    // unloading after the first and second tick and is unloaded at the third.
    EXPECT_FALSE(Audio_IsPlaying(voice));
    Audio_Tick();
    EXPECT_EQ(g_AudioGroups.Get(1)->state, kAudioGroupUnloading) << "the voice is still active";
    Audio_Tick();
    EXPECT_EQ(g_AudioGroups.Get(1)->state, kAudioGroupUnloading);
    Audio_Tick();
    EXPECT_EQ(g_AudioGroups.Get(1)->state, kAudioGroupUnloaded);
    EXPECT_EQ(Audio_GetSound(1)->alBuffer, -1);
    EXPECT_FALSE(AudioDevice_IsBuffer(uint32_t(buffer)));
    EXPECT_EQ(CallAudio("audio_group_load", {1}), 1.0) << "and it loads again";
    TickUntilLoaded(1);
    EXPECT_TRUE(g_AudioGroups.IsLoaded(1));
}

// Asked while the loader writes the group's sounds, a length is that of the data prepared so far:
// none yet (-1) or the whole sound, never a torn read (ThreadSanitizer watches this one).
TEST_F(AudioGroupThread, LengthsAskedWhileTheGroupLoadsAreNoneOrWhole) {
    // Sound base takes id 0, so s0 to s23 have the ids 1 to 24 used in the loops below.
    std::string sounds = "SOND\n sound base\n";
    std::vector<packwriter::WaveEntry> waves;
    for (int i = 0; i < 24; ++i) {
        sounds += " sound s" + std::to_string(i) + " group 1 audo " + std::to_string(i) + "\n";
        // Each wave is 0.5 * 44100 * 2 channels * 2 bytes = 88200 bytes, about 2.1 MB for all 24,
        // which gives the loader work to do while lengths are asked.
        waves.push_back({true, packwriter::MakeToneWav(440, 0.5, 44100, 2, 16), {}});
    }
    ASSERT_TRUE(Load(sounds + "end\nAGRP\n group audiogroup_default\n group music\nend\nAUDO\n tone 440 0.1 8000 1 8\nend\n"));
    WriteGroupFile("audiogroup1.dat", packwriter::BuildAudioGroupFile(waves, std::nullopt));
    ASSERT_EQ(CallAudio("audio_group_load", {1}), 1.0);
    int asked = 0;
    // The limit is tested once per round of 24 questions, so the loop can reach 4167 rounds, or
    // 100008 questions. No tick runs in it: this thread only reads while the loader writes.
    while (g_AudioGroups.Get(1)->loader->IsRunning() && asked < 100000) {
        for (int id = 1; id <= 24; ++id, ++asked) {
            const double length = CallAudio("audio_sound_length", {double(id)});
            ASSERT_TRUE(length == -1.0 || std::abs(length - 0.5) < 1e-6) << id << ": " << length;
        }
    }
    TickUntilLoaded(1);
    ASSERT_TRUE(g_AudioGroups.IsLoaded(1));
    for (int id = 1; id <= 24; ++id) EXPECT_NEAR(CallAudio("audio_sound_length", {double(id)}), 0.5, 1e-6) << id;
}

// A sync group's thread decodes its tracks from the group's file: the unload waits for the group.
TEST_F(AudioGroupThread, AnUnloadWaitsWhileASyncGroupHoldsASoundOfTheGroup) {
    ASSERT_TRUE(Load("SOND\n sound base\n sound track kind compressed group 1 audo 0\nend\n"
                     "AGRP\n group audiogroup_default\n group music\nend\nAUDO\n tone 440 0.1 8000 1 8\nend\n"));
    const fs::path ogg = game / "track.ogg";
    ASSERT_TRUE(OggTone(ogg, 440, 0.5, 22050, 1));
    // The Ogg file goes into the group file byte for byte as its only wave entry, so the track is
    // decoded from there.
    std::ifstream in(ogg, std::ios::binary);
    WriteGroupFile("audiogroup1.dat",
                   packwriter::BuildAudioGroupFile({{true, {std::istreambuf_iterator<char>(in), {}}, {}}}, std::nullopt));
    ASSERT_EQ(CallAudio("audio_group_load", {1}), 1.0);
    TickUntilLoaded(1);
    ASSERT_TRUE(g_AudioGroups.IsLoaded(1));
    const int32_t group = Audio_CreateSyncGroup(true);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, 1), 0);
    Audio_StartSyncGroup(group);
    EXPECT_EQ(CallAudio("audio_group_unload", {1}), 1.0);
    // Ten ticks over at least 200 ms are far more than the three that unloaded a group with an
    // ordinary voice, so it is the sync group that holds this one back.
    for (int i = 0; i < 10; ++i) {
        Audio_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(g_AudioGroups.Get(1)->state, kAudioGroupUnloading);
    Audio_DestroySyncGroup(group);
    // Once the sync group is destroyed, a single tick completes the unload that was asked for
    // earlier.
    Audio_Tick();
    EXPECT_EQ(g_AudioGroups.Get(1)->state, kAudioGroupUnloaded);
}

TEST_F(AudioGroupThread, MissingAndDamagedGroupFilesFailThatLoad) {
    ASSERT_TRUE(Load(kGroups));
    const std::vector<uint8_t> good = TwoTones();
    std::vector<uint8_t> wrongTag = good, outside = good;
    // Byte 8 follows the FORM tag and its four-byte length, and is where the AUDO tag starts.
    std::memcpy(wrongTag.data() + 8, "AUDX", 4);
    // Far past the end of this small file, yet still positive when read as a signed 32-bit number.
    const uint32_t farOffset = 0x7FFFFFF0;
    std::memcpy(outside.data() + 20, &farOffset, 4);  // the first entry's offset
    const struct {
        const char* what;
        std::vector<uint8_t> file;  // empty: no file
        const char* line;
    } cases[] = {
        {"no file", {}, "Failed to load audiogroup1.dat\n"},
        {"an AUDO length of 0", packwriter::BuildAudioGroupFile({}, 0u), "Format error loading audiogroup1.dat\n"},
        {"another chunk", wrongTag, "Format error loading audiogroup1.dat\n"},
        {"an AUDO length past the file", packwriter::BuildAudioGroupFile({}, 1000u), "Format error loading audiogroup1.dat\n"},
        {"an entry outside the file", outside, "Format error loading audiogroup1.dat\n"},
        {"a file of four bytes", {'F', 'O', 'R', 'M'}, "Format error loading audiogroup1.dat\n"},
    };
    for (const auto& c : cases) {
        // Removing a file that does not exist is no error, so the first case needs no special
        // handling.
        std::filesystem::remove(game / "audiogroup1.dat");
        if (!c.file.empty()) WriteGroupFile("audiogroup1.dat", c.file);
        ConsoleCapture runner{RunnerConsole};
        // The failure shows in the call's own result, without a tick. Since the group is left
        // unloaded, the next case can try the same group again.
        EXPECT_EQ(CallAudio("audio_group_load", {1}), 0.0) << c.what;
        EXPECT_EQ(runner.console.text, c.line) << c.what;
        EXPECT_EQ(g_AudioGroups.Get(1)->state, kAudioGroupUnloaded) << c.what;
    }
}

}  // namespace
