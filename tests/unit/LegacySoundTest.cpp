// The legacy sound system in-process: the sound table, channels on the hardware's four sources,
// fades per tick, music through the media command layer, the CD drive's command strings, and the
// "Sound.." registration.
#include <chrono>
#include <string>
#include <thread>

#include "AudioFixture.h"
#include "DsTestSupport.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Sound/LegacySound.h"
#include "Files/Sound/Mci/CDAudio.h"
#include "Files/Sound/Mci/Mci.h"
#include "Files/Sound/SoundHardware.h"
#include "OggFixture.h"
#include "ScriptErrorCatcher.h"
#include "packwriter/PackageAudio.h"

namespace {

namespace fs = std::filesystem;

// Tests of the older sound functions describe a small package as text, load it, call the script
// functions by name and then look at the state underneath. For waves that state is reached from
// the sound through its channel to a HardwareSound and its four sources; for music and the CD
// drive it is the log of media command strings. Volume changes and fades reach the hardware in
// Tick, which the tests call themselves. The tests of a missing device and of the CD drive use no
// fixture, and the drive is fed by a simulated disc.
class LegacySounds : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        g_Options.newAudio = false;
        // The folder is named after the running test, so tests do not find each other's files.
        m_dir = OggScratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        // Logging is switched off first, as it is not part of what the base fixture resets here,
        // and the folder is removed last, after the audio that may have files from it open.
        Mci_SetLogging(false);
        AudioTest::TearDown();
        fs::remove_all(m_dir);
    }
    // An MP3 of a 440 Hz tone in the test folder; its full path.
    std::string Mp3(const std::string& name, double seconds = 2.0) {
        const fs::path path = m_dir / name;
        EXPECT_TRUE(Mp3Tone(path, packwriter::MakeToneWav(440, seconds, 44100, 1, 16))) << name;
        return path.string();
    }
    // Follows the sound to its channel and on to the hardware sound, and gives null where the
    // channel has no slot. The index must be that of a loaded sound, since the Sound_Get result is
    // used unchecked.
    static HardwareSound* HardwareOf(int32_t index) {
        const SoundChannel* slot = SoundChannel_Get(Sound_Get(index)->channel);
        return slot != nullptr ? slot->sound : nullptr;
    }

    fs::path m_dir;
};

TEST_F(LegacySounds, NamesFindTheFirstSoundAlsoAsConstants) {
    // The name a is given to sounds 0 and 2, and both the lookup and the constant must answer 0.
    ASSERT_TRUE(Load("SOND\n sound a kind 0\n sound b kind 0\n sound a kind 0\nend\nAUDO\n tone 440 0.1 8000 1 8\n tone 440 0.1 8000 1 8\n"
                     " tone 440 0.1 8000 1 8\nend\n"));
    EXPECT_EQ(Sound_Find("a"), 0);
    EXPECT_EQ(Sound_Find("b"), 1);
    EXPECT_EQ(Sound_Find("c"), -1);
    // Starts from a value no sound index can have, so the 0 below must come from the lookup.
    RValue value = RValue_MakeReal(-5);
    ASSERT_TRUE(Code_Constant_Lookup("a", &value));
    EXPECT_EQ(value.real, 0.0);
    EXPECT_STREQ(Sound_GetName(1), "b");
    // An index past the table gives a placeholder name and not null.
    EXPECT_STREQ(Sound_GetName(7), "<undefined>");
}

TEST_F(LegacySounds, DamagedRecordsRefuseThePackageAndBadFilesFailTheirSound) {
    // One capture spans all the loads of this test, so the messages are searched for and not
    // compared whole.
    ConsoleCapture runner{RunnerConsole};
    // A kind beyond 3 is no damage: the sound plays as a normal one; a negative kind never plays.
    ASSERT_TRUE(Load("SOND\n sound a kind 9\n sound b kind -2\nend\nAUDO\n tone 440 1.0 8000 1 8\n tone 440 1.0 8000 1 8\nend\n"));
    Call("sound_play", {0});
    EXPECT_EQ(Call("sound_isplaying", {0}), 1.0);
    Call("sound_play", {1});
    EXPECT_EQ(Call("sound_isplaying", {1}), 0.0);
    // The refused play did not even make a channel.
    EXPECT_EQ(Sound_Get(1)->channel, -1);
    // An entry whose length runs past the end of the file makes the whole load fail, unlike an
    // entry with bad content, which costs only its own sound.
    EXPECT_FALSE(Load("SOND\n sound a kind 0\nend\nAUDO\n tone 440 0.1 8000 1 8\n length 999999\nend\n", false));
    EXPECT_NE(runner.console.text.find("The AUDO chunk is damaged: an entry lies outside the file"), std::string::npos);
    // A wave entry that is no sound file: that sound alone stays silent.
    ASSERT_TRUE(Load("SOND\n sound bad kind 0\n sound good kind 0\n sound none kind 0 audo 5\nend\nAUDO\n hex 52494646\n"
                     " tone 440 0.1 8000 1 8\nend\n"));
    EXPECT_EQ(Call("sound_play", {0}), 0.0);
    EXPECT_EQ(HardwareOf(0), nullptr);
    Call("sound_play", {1});
    EXPECT_NE(HardwareOf(1), nullptr);
    EXPECT_NE(runner.console.text.find("ALUT error on load"), std::string::npos);
    // The index 5 is checked against the two entries present; the sound stays in the table without
    // data.
    EXPECT_NE(runner.console.text.find("Sound 2 names wave entry 5 of 2: it has no data\n"), std::string::npos);
}

TEST_F(LegacySounds, QuickPlaysTakeTheFourSourcesInTurn) {
    // A one-second tone is long enough for all four plays to overlap.
    ASSERT_TRUE(Load("SOND\n sound beep kind 0\nend\nAUDO\n tone 440 1.0 22050 1 16\nend\n"));
    Call("sound_play", {0});
    HardwareSound* hardware = HardwareOf(0);
    ASSERT_NE(hardware, nullptr);
    // nextSource is the slot the coming play will take: 1 after the first play, then 2, 3 and back
    // to 0 after the fourth.
    EXPECT_EQ(hardware->nextSource, 1);
    for (int i = 0; i < 3; ++i) Call("sound_play", {0});
    EXPECT_EQ(hardware->nextSource, 0);
    for (uint32_t source : hardware->sources) EXPECT_EQ(AudioDevice_SourceState(source), AudioSourceState::Playing);
    // Lets the sources run for about 2200 samples at 22050 Hz, so a restarted one is clearly
    // behind the others.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Call("sound_play", {0});
    EXPECT_EQ(hardware->nextSource, 1);
    // The fifth play started source 0 again from the beginning.
    EXPECT_LT(AudioDevice_SourceGetInt(hardware->sources[0], AudioSourceParam::SampleOffset),
              AudioDevice_SourceGetInt(hardware->sources[1], AudioSourceParam::SampleOffset));
    EXPECT_EQ(Call("sound_isplaying", {0}), 1.0);
    Call("sound_stop", {0});
    EXPECT_EQ(Call("sound_isplaying", {0}), 0.0);
    // A slot with source 0 holds none.
    for (uint32_t source : hardware->sources) EXPECT_EQ(source, 0u) << "a stop gives the sources back";
}

// The device has a few hundred sources: a sound holds one only while it plays, so a game hears
// every sound it plays however many it has loaded.
TEST_F(LegacySounds, SourcesAreHeldOnlyWhilePlayingAndEveryLoadedSoundIsHeard) {
    // If each sound kept all four of its sources from loading on, 80 sounds would tie up 320.
    constexpr int kSounds = 80;
    std::string sond = "SOND\n", audo = "AUDO\n";
    for (int i = 0; i < kSounds; ++i) {
        sond += " sound s" + std::to_string(i) + " kind 0\n";
        audo += " tone 440 0.05 8000 1 16\n";
    }
    ASSERT_TRUE(Load(sond + "end\n" + audo + "end\n"));
    ConsoleCapture runner{RunnerConsole};
    // Every sound loaded and played once, one after the other: each is heard.
    for (int i = 0; i < kSounds; ++i) {
        Call("sound_play", {double(i)});
        EXPECT_EQ(Call("sound_isplaying", {double(i)}), 1.0) << "sound " << i;
        Call("sound_stop", {double(i)});
    }
    // All at once: each takes a source of its own.
    for (int i = 0; i < kSounds; ++i) Call("sound_play", {double(i)});
    for (int i = 0; i < kSounds; ++i) EXPECT_EQ(Call("sound_isplaying", {double(i)}), 1.0) << "sound " << i;
    // A source the device could not supply would show up in the console, even where
    // sound_isplaying answers 1.
    EXPECT_EQ(runner.console.text.find("AL Error"), std::string::npos) << runner.console.text;

    // A sound that ended gives its source back at the next tick; another sound's play takes it.
    const auto lastSlot = [](const HardwareSound* sound) { return (sound->nextSource + 3) % 4; };
    HardwareSound* first = HardwareOf(0);
    ASSERT_NE(first, nullptr);
    const int32_t held = lastSlot(first);
    ASSERT_NE(first->sources[held], 0u);
    // Waits for every sound and not just the first, so the single tick below finds them all ended.
    for (int i = 0; i < kSounds; ++i) WaitUntilStopped(HardwareOf(i)->sources[lastSlot(HardwareOf(i))]);
    g_SoundHardware->Tick();
    for (uint32_t source : first->sources) EXPECT_EQ(source, 0u);
    // Read before the play, which moves nextSource on.
    const int32_t slot = HardwareOf(1)->nextSource;
    Call("sound_play", {1});
    // The source may be one another sound just gave back, so the check that follows looks at its
    // buffer and not merely at its being there.
    const uint32_t taken = HardwareOf(1)->sources[slot];
    EXPECT_NE(taken, 0u);
    EXPECT_EQ(AudioDevice_SourceGetInt(taken, AudioSourceParam::Buffer), static_cast<int32_t>(HardwareOf(1)->buffer))
        << "a source given back plays the buffer of the sound that takes it";
    EXPECT_EQ(Call("sound_isplaying", {1}), 1.0);
}

TEST_F(LegacySounds, VolumesChangeAtTheNextTickAndFadesLeaveTheStoredVolume) {
    ASSERT_TRUE(Load("SOND\n sound beep kind 0\nend\nAUDO\n tone 440 1.0 22050 1 16\nend\n"));
    Call("sound_play", {0});
    HardwareSound* hardware = HardwareOf(0);
    ASSERT_NE(hardware, nullptr);
    // The call only records the new volume; the hardware sound keeps 1.0 until the tick passes it
    // on.
    Call("sound_volume", {0, 0.5});
    EXPECT_EQ(hardware->volume, 1.0f) << "not at once";
    g_SoundHardware->Tick();
    EXPECT_EQ(hardware->volume, 0.5f);
    EXPECT_EQ(AudioDevice_SourceGetFloat(hardware->sources[0], AudioSourceParam::Gain), 0.5f);

    // A fade time of 0 is complete after a single tick.
    Call("sound_fade", {0, 0.1, 0});
    g_SoundHardware->Tick();
    // 0.1 has no exact float value, so a tolerance is allowed, while 0.5 is exact and is compared
    // for equality.
    EXPECT_NEAR(hardware->volume, 0.1f, 1e-6);
    // The fade changed only the hardware volume; the 0.5 set by sound_volume is still stored, and
    // playing again brings it back.
    Call("sound_play", {0});
    g_SoundHardware->Tick();
    EXPECT_EQ(hardware->volume, 0.5f) << "sound_play restores the stored volume";

    // The channel number has to be noted before Discard, which gives it up. The next play gets the
    // following number even though the old one is free.
    const int32_t first = Sound_Get(0)->channel;
    Sound_Get(0)->Discard();
    Call("sound_play", {0});
    EXPECT_EQ(Sound_Get(0)->channel, first + 1) << "a discarded sound takes a new slot";
}

// A quiet sound is quiet from its first moment: the play that makes its channel (its first, or the
// first after sound_discard) starts its source at the stored volume, as a preloaded one does.
TEST_F(LegacySounds, APlayThatMakesTheChannelStartsAtTheStoredVolume) {
    ASSERT_TRUE(
        Load("SOND\n sound quiet kind 0 volume 0.2\n sound kept kind 0 volume 0.2 preload 1\nend\n"
             "AUDO\n tone 440 1.0 22050 1 16\n tone 440 1.0 22050 1 16\nend\n"));
    // Reads the gain of the slot used last. The -1 for a sound without hardware is no possible
    // gain, so a missing channel fails the comparison.
    const auto gainOfLastPlay = [](int32_t index) {
        const HardwareSound* hardware = HardwareOf(index);
        return hardware != nullptr ? AudioDevice_SourceGetFloat(hardware->sources[(hardware->nextSource + 3) % 4],
                                                                AudioSourceParam::Gain)
                                   : -1.0f;
    };
    // The order matters: the second case discards the channel that the first one made for sound 0,
    // while sound 1 already has its channel from loading.
    const struct {
        const char* label;
        int32_t sound;
        bool discardFirst;
    } cases[] = {
        {"the first play", 0, false},
        {"the first play after sound_discard", 0, true},
        {"a preloaded sound's first play", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.discardFirst) Sound_Get(c.sound)->Discard();  // sound_discard
        Call("sound_play", {double(c.sound)});
        // Were the volume left to the tick, the source would start with another gain and be heard
        // that way for a moment.
        EXPECT_FLOAT_EQ(gainOfLastPlay(c.sound), 0.2f) << "at once, before any tick";
        g_SoundHardware->Tick();
        EXPECT_FLOAT_EQ(gainOfLastPlay(c.sound), 0.2f);
        // The stop keeps one case's playing source out of the next.
        Call("sound_stop", {double(c.sound)});
    }
}

TEST_F(LegacySounds, MusicPlaysFadesAndGivesWayThroughTheMediaCommands) {
    const std::string music = Mp3("music.mp3"), other = Mp3("other.mp3");
    ASSERT_TRUE(Load("SOND\n sound music kind 1 ext .mp3 file " + music + "\n sound other kind 1 ext .mp3 file " + other +
                     "\n sound song kind 1 ext .mid file " + m_dir.string() + "/song.mid\n"
                     " sound songi kind 1 ext .midi file " + m_dir.string() + "/song.midi\nend\nAUDO\nend\n"));
    // Switched on after loading, so the log begins with the commands of the play.
    Mci_SetLogging(true);
    Call("sound_play", {0});
    const std::vector<std::string> opened = {
        "open \"" + music + "\" type mpegvideo alias MediaFile1", "set MediaFile1 time format milliseconds",
        "set MediaFile1 seek exactly on", "play MediaFile1", "setaudio MediaFile1 volume to 1000"};
    // Taking the log also empties it, so each later check sees only what was sent since the last
    // one.
    EXPECT_EQ(Mci_TakeLog(), opened);
    EXPECT_EQ(Call("sound_isplaying", {0}), 1.0);
    // Drops the status command that sound_isplaying sends for music.
    Mci_TakeLog();

    // A fade to 0.5 over one second at 30 frames a second: 30 volume commands.
    Sound_SetVolume(Sound_Get(0)->channel, 0.5, 1000);
    for (int i = 0; i < 40; ++i) g_SoundHardware->Tick();
    const std::vector<std::string> fade = Mci_TakeLog();
    ASSERT_EQ(fade.size(), 30u);
    EXPECT_EQ(fade.back(), "setaudio MediaFile1 volume to 500");

    // A second file closes the first and takes alias 1 again.
    Call("sound_play", {1});
    // Only the first five commands are compared: closing the old file and opening the new one.
    // What follows belongs to starting it.
    const std::vector<std::string> second = Mci_TakeLog();
    ASSERT_GE(second.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(second.begin(), second.begin() + 5),
              (std::vector<std::string>{"status MediaFile1 mode", "seek MediaFile1 to start", "stop MediaFile1",
                                        "close MediaFile1", "open \"" + other + "\" type mpegvideo alias MediaFile1"}));
    EXPECT_EQ(Call("sound_isplaying", {0}), 0.0) << "no longer the music";
    EXPECT_EQ(Call("sound_isplaying", {1}), 1.0);
    Call("sound_stop", {1});
    EXPECT_EQ(Call("sound_isplaying", {1}), 0.0);

    // MIDI files play the MP3 of the same name.
    for (int sound : {2, 3}) {
        Mci_TakeLog();
        Call("sound_play", {double(sound)});
        const std::vector<std::string> log = Mci_TakeLog();
        const std::string open = "open \"" + m_dir.string() + "/song.mp3\" type mpegvideo alias MediaFile1";
        EXPECT_NE(std::find(log.begin(), log.end(), open), log.end()) << sound;
    }
}

TEST_F(LegacySounds, PausedSoundsAndMusicWaitForTheirResume) {
    const std::string music = Mp3("music.mp3");
    ASSERT_TRUE(Load("SOND\n sound beep kind 0\n sound music kind 1 ext .mp3 file " + music +
                     "\nend\nAUDO\n tone 440 1.0 22050 1 16\nend\n"));
    // Two plays fill slots 0 and 1, so pausing and resuming must deal with several sources of one
    // sound and leave the empty slots alone.
    Call("sound_play", {0});
    Call("sound_play", {0});
    HardwareSound* hardware = HardwareOf(0);
    ASSERT_NE(hardware, nullptr);
    g_SoundHardware->Pause(hardware);
    EXPECT_EQ(Call("sound_isplaying", {0}), 0.0);
    g_SoundHardware->Resume(hardware);
    EXPECT_EQ(AudioDevice_SourceState(hardware->sources[0]), AudioSourceState::Playing);
    EXPECT_EQ(AudioDevice_SourceState(hardware->sources[1]), AudioSourceState::Playing);
    EXPECT_EQ(hardware->sources[2], 0u) << "never played: holds no source";

    g_SoundHardware->PauseMusic();  // no music open: nothing is sent
    Mci_SetLogging(true);
    Call("sound_play", {1});
    // Discards the commands that opened and started the file.
    Mci_TakeLog();
    g_SoundHardware->PauseMusic();
    EXPECT_EQ(Call("sound_isplaying", {1}), 0.0);
    g_SoundHardware->ResumeMusic();
    EXPECT_EQ(Call("sound_isplaying", {1}), 1.0);
    // The two status commands come from the sound_isplaying calls in between: whether music is
    // playing is asked of the media layer each time.
    EXPECT_EQ(Mci_TakeLog(), (std::vector<std::string>{"pause MediaFile1", "status MediaFile1 mode", "resume MediaFile1",
                                                       "status MediaFile1 mode"}));
}

TEST_F(LegacySounds, AQuoteInAMusicFileNameCannotAddToTheCommand) {
    // The open command puts the file name in double quotes, so a quote inside the name would end
    // it early and the rest would be read as further words of the command.
    ASSERT_TRUE(Load("SOND\n sound odd kind 1 ext .mp3 file \"/tmp/a\\\" alias x.mp3\"\nend\nAUDO\nend\n"));
    ConsoleCapture runner{RunnerConsole};
    Call("sound_play", {0});
    // The message shows the name whole, with its quote, so the rest was not split off as an alias.
    EXPECT_NE(runner.console.text.find("error opening mp3 file /tmp/a\" alias x.mp3 - "), std::string::npos)
        << runner.console.text;
    EXPECT_EQ(Call("sound_isplaying", {0}), 0.0);
}

// Without a device (no context here) the start-up says so once; the ticks and the sounds say
// nothing more: every OpenAL call fails alike then.
TEST(SoundHardwareTick, WithoutADeviceTicksAndSoundsSayNothing) {
    // Asserted, because with a context left open the silence checked below would mean nothing.
    ASSERT_FALSE(AudioDevice_HasContext());
    ConsoleCapture runner{RunnerConsole};
    SoundHardware hardware;
    const std::vector<uint8_t> wav = packwriter::MakeToneWav(440, 0.1, 22050, 1, 16);
    // The data is a proper wave file, so the null comes from the missing device and not from the
    // content.
    EXPECT_EQ(hardware.Load(wav.data(), static_cast<uint32_t>(wav.size())), nullptr);
    // Playing the null that a failed load returns must be accepted quietly.
    hardware.Play(nullptr, false);
    for (int frame = 0; frame < 3; ++frame) hardware.Tick();
    EXPECT_EQ(runner.console.text, "");
}

// The commands an operation sends after its first presence test.
std::vector<std::string> After(const std::vector<std::string>& log, const std::string& from) {
    // Gives what follows the first match, or nothing if the presence test was never sent, so its
    // absence fails a comparison with a non-empty list.
    auto it = std::find(log.begin(), log.end(), from);
    return it == log.end() ? std::vector<std::string>{} : std::vector<std::string>(it + 1, log.end());
}

TEST(CdAudio, CommandsAndRepliesOfTheDrive) {
    Mci_SetLogging(true);
    // A disc of 0 tracks stands for an empty drive: every query answers 0 or false.
    Mci_SetTestDisc(0);
    EXPECT_FALSE(CDAudio_IsPresent());
    EXPECT_EQ(CDAudio_GetTrackCount(), 0);
    EXPECT_EQ(CDAudio_GetLength(), 0);
    EXPECT_FALSE(CDAudio_IsPaused());
    Mci_TakeLog();
    CDAudio_Play(1, 2);
    CDAudio_Stop();
    // Play and stop each send this pair, open and presence test, and then give up.
    EXPECT_EQ(Mci_TakeLog(), (std::vector<std::string>{"open cdaudio", "status cdaudio media present", "open cdaudio",
                                                         "status cdaudio media present"}))
        << "without a disc nothing but the presence test";

    Mci_SetTestDisc(10);
    const std::string media = "status cdaudio media present";
    // The end given to the drive is the track after the last one wanted, so 2 to 3 becomes from 2
    // to 4. When the last track is also the disc's last, as with 10 of 10, no end is sent. With 5
    // to 3 only the time format goes out and nothing is played.
    const struct {
        int first, last;
        std::vector<std::string> sent;
    } plays[] = {
        {2, 3, {"set cdaudio time format tmsf wait", "open cdaudio", "open cdaudio", media, "status cdaudio number of tracks",
                "play cdaudio from 2 to 4"}},
        {2, 10, {"set cdaudio time format tmsf wait", "open cdaudio", "open cdaudio", media, "status cdaudio number of tracks",
                 "play cdaudio from 2"}},
        {5, 3, {"set cdaudio time format tmsf wait"}},
    };
    for (const auto& p : plays) {
        Mci_TakeLog();
        CDAudio_Play(p.first, p.last);
        EXPECT_EQ(After(Mci_TakeLog(), media), p.sent) << p.first << " to " << p.last;
    }
    CDAudio_Stop();
    EXPECT_TRUE(CDAudio_IsPaused()) << "a stopped disc counts as paused";

    // The time is 754067 ms; the position comes back in whole seconds, so the 67 ms are lost.
    Mci_SetTestDiscPosition(1, 12 * 60000 + 34 * 1000 + 67);
    EXPECT_EQ(CDAudio_GetTrack(), 1);
    EXPECT_EQ(CDAudio_GetTrackPosition(), 754000);

    Mci_SetTestDisc(10);
    CDAudio_Play(3, 3);
    // Places the disc in track 3, since setting a track position works on the track currently
    // playing.
    Mci_SetTestDiscPosition(3, 5000);
    Mci_TakeLog();
    // 75500 ms is 1 minute 15.5 seconds; the command takes track, minutes and seconds, giving
    // 3:1:15 with the half second dropped.
    CDAudio_SetTrackPosition(75500);
    const std::vector<std::string> log = Mci_TakeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "play cdaudio from 3:1:15"), log.end());

    Mci_TakeLog();
    // Track numbers start at 1, so 0 is turned away before the drive is asked about its tracks.
    EXPECT_EQ(CDAudio_GetTrackLength(0), 0);
    EXPECT_EQ(Mci_TakeLog(), std::vector<std::string>{"open cdaudio"}) << "no track count asked";
    EXPECT_EQ(CDAudio_GetTrackLength(2), 180000);

    Mci_SetTestDisc(12);
    Mci_TakeLog();
    // Both ends are brought into range: 0 becomes track 1, and 99 reaches past track 12, so no end
    // is sent.
    CDAudio_Play(0, 99);
    EXPECT_EQ(Mci_TakeLog().back(), "play cdaudio from 1");
    Mci_TakeLog();
    CDAudio_Play(3, 2);
    EXPECT_EQ(Mci_TakeLog().back(), "set cdaudio time format tmsf wait");
    // The disc and the logging are global and this test has no fixture to reset them, so they are
    // put back by hand.
    Mci_SetTestDisc(0);
    Mci_SetLogging(false);
}

TEST_F(LegacySounds, TheSoundFamilyRegistersItsNamesInOrderAndMciAnswersEmpty) {
    // The position in this list is the expected function index, so a new function goes where it is
    // registered. The audio_ functions are registered along with the sound_ ones even though the
    // fixture has newAudio off.
    const char* const names[] = {
    "sound_play", "sound_loop", "sound_stop", "sound_stop_all", "sound_isplaying", "sound_volume", "sound_fade",
    "sound_pan", "sound_global_volume", "sound_background_tempo", "sound_set_search_directory", "sound_effect_set",
    "sound_effect_chorus", "sound_effect_compressor", "sound_effect_echo", "sound_effect_flanger",
    "sound_effect_gargle", "sound_effect_equalizer", "sound_effect_reverb", "sound_3d_set_sound_position",
    "sound_3d_set_sound_velocity", "sound_3d_set_sound_distance", "sound_3d_set_sound_cone", "cd_init",
    "cd_present", "cd_number", "cd_playing", "cd_paused", "cd_track", "cd_length", "cd_track_length",
    "cd_position", "cd_track_position", "cd_play", "cd_stop", "cd_pause", "cd_resume", "cd_set_position",
    "cd_set_track_position", "cd_open_door", "cd_close_door", "MCI_command", "audio_system", "audio_channel_num",
    "audio_falloff_set_model", "audio_debug", "audio_exists", "audio_get_type", "audio_get_name",
    "audio_sound_length", "audio_play_sound", "audio_play_sound_on", "audio_play_sound_at", "audio_stop_sound",
    "audio_pause_sound", "audio_resume_sound", "audio_pause_all", "audio_resume_all", "audio_stop_all",
    "audio_is_playing", "audio_is_paused", "audio_sound_gain", "audio_sound_get_gain", "audio_sound_pitch",
    "audio_sound_get_pitch", "audio_sound_set_track_position", "audio_sound_get_track_position",
    "audio_master_gain", "audio_set_master_gain", "audio_get_master_gain", "audio_emitter_create",
    "audio_emitter_free", "audio_emitter_exists", "audio_emitter_position", "audio_emitter_velocity",
    "audio_emitter_falloff", "audio_emitter_gain", "audio_emitter_pitch", "audio_emitter_get_gain",
    "audio_emitter_get_pitch", "audio_emitter_get_x", "audio_emitter_get_y", "audio_emitter_get_z",
    "audio_emitter_get_vx", "audio_emitter_get_vy", "audio_emitter_get_vz", "audio_listener_position",
    "audio_listener_set_position", "audio_listener_velocity", "audio_listener_set_velocity",
    "audio_listener_orientation", "audio_listener_set_orientation", "audio_listener_get_data",
    "audio_get_listener_count", "audio_get_listener_info", "audio_get_listener_mask", "audio_set_listener_mask",
    "audio_sound_get_listener_mask", "audio_sound_set_listener_mask", "audio_emitter_get_listener_mask",
    "audio_emitter_set_listener_mask", "audio_music_gain", "audio_music_is_playing", "audio_play_music",
    "audio_pause_music", "audio_resume_music", "audio_stop_music", "audio_group_load", "audio_group_unload",
    "audio_group_is_loaded", "audio_group_load_progress", "audio_group_name", "audio_group_stop_all",
    "audio_group_set_gain", "audio_create_buffer_sound", "audio_free_buffer_sound", "audio_create_play_queue",
    "audio_queue_sound", "audio_free_play_queue", "audio_get_recorder_count", "audio_get_recorder_info",
    "audio_start_recording", "audio_stop_recording", "audio_create_sync_group", "audio_destroy_sync_group",
    "audio_play_in_sync_group", "audio_start_sync_group", "audio_pause_sync_group", "audio_resume_sync_group",
    "audio_stop_sync_group", "audio_sync_group_is_playing", "audio_sync_group_get_track_pos",
    "audio_sync_group_debug", "audio_create_stream", "audio_destroy_stream"
    };
    // Asserted before the loop, as 135 also bounds the indexing of the names.
    ASSERT_EQ(Code_FunctionCount(), 135);
    for (int32_t i = 0; i < 135; ++i) {
        // Fresh variables in each round keep the previous entry's name from passing for this one.
        const char* name = nullptr;
        TRoutine handler = nullptr;
        int32_t argc = 0;
        ASSERT_TRUE(Code_GetFunctionEntry(i, name, handler, argc));
        EXPECT_STREQ(name, names[i]) << i;
    }
    int32_t index = -1;
    ASSERT_TRUE(Code_FindFunction("MCI_command", index));
    RValue command = RValue_MakeString("open cdaudio");
    // Starts as a real, so the string kind checked below must have been set by the handler.
    RValue result = RValue_MakeReal(0.0);
    Code_GetFunction(index)->handler(&result, nullptr, nullptr, 1, &command);
    EXPECT_EQ(result.kind, VALUE_STRING);
    EXPECT_STREQ(RValue_GetStringText(&result), "");
    // Both values hold strings, which have to be released explicitly.
    RValue_Release(&result);
    RValue_Release(&command);
}

TEST_F(LegacySounds, TheLegacyRowsStandAsideForTheAudioSystemButReportMissingSounds) {
    // Reverses the fixture's setting before the package is loaded.
    g_Options.newAudio = true;
    ASSERT_TRUE(Load("SOND\n sound beep\nend\nAUDO\n tone 440 0.1 8000 1 8\nend\n"));
    ScriptErrorCatcher catcher;
    // Sound 0 exists, so the call does nothing and raises no error.
    EXPECT_EQ(Call("sound_play", {0}), 0.0);
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
    // There is no sound 5, and that is reported even though the function would otherwise do
    // nothing in this mode.
    Call("sound_3d_set_sound_cone", {5, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("Sound does not exist."));
}

}  // namespace
