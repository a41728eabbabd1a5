// Games that are heard: a tone played into OpenAL Soft's wave back end and measured in the WAV
// file it writes, and what the audio built-ins print on the null back end.
#include <cmath>
#include <fstream>
#include <string>

#include "../unit/OggFixture.h"
#include "AudioGame.h"
#include "GameText.h"
#include "Harness.h"

namespace fs = std::filesystem;

namespace {

using namespace game_text;
using namespace audio_game;

using Audio = E2ETest;

constexpr char kTone[] = "SOND\n sound beep\nend\nAUDO\n tone 440 0.3 44100 1 16\nend\n";

class AudibleAudio : public Audio {
protected:
    // OpenAL Soft's wave back end writes the mix, mono 16-bit, to out.wav in the test folder.
    std::vector<std::string> WaveBackEnd() { return audio_game::WaveBackEnd(dir(), dir() / "out.wav"); }
    ToneMeasure PlayTone(const std::string& before) {
        fs::remove(dir() / "out.wav");
        const RunResult r = RunWithAudio(
            WritePackage(AudioGame(kTone, before + Show(Call("audio_play_sound", {Int(0), Int(1), Int(0)})), EndAfter(45))),
            {}, WaveBackEnd());
        EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
        const std::vector<std::string> lines = GameLines(r.outputLines);
        EXPECT_EQ(lines.size(), 1u) << r.Describe();
        if (!lines.empty()) {
            EXPECT_GE(std::stod(lines[0]), 400001) << r.Describe();
        }
        const WavData wav = Harness_ReadWav(dir() / "out.wav");
        EXPECT_TRUE(wav.ok) << r.Describe();
        EXPECT_EQ(wav.channels, 1);
        return Measure(wav);
    }
};

TEST_F(AudibleAudio, ASoundPlayedFromRoomCodeIsHeardForItsLengthAtItsPitch) {
    const ToneMeasure full = PlayTone("");
    EXPECT_NEAR(full.frequency, 440.0, 440.0 * 0.02);
    EXPECT_NEAR(full.seconds, 0.3, 1.0 / 30);

    const ToneMeasure half = PlayTone(Drop(Call("audio_sound_gain", {Int(0), Num(0.5), Int(0)})));
    EXPECT_NEAR(half.rms / full.rms, 0.5, 0.03);

    // Silenced: no device is opened, so no file is written.
    fs::remove(dir() / "out.wav");
    const RunResult r = RunWithAudio(WritePackage(AudioGame(kTone, Show(Call("audio_play_sound", {Int(0), Int(1), Int(0)})), EndAfter(3))),
                                     {"-noaudio"}, WaveBackEnd());
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), std::vector<std::string>{"0"});
    EXPECT_FALSE(fs::exists(dir() / "out.wav"));
}

// Sounds 0..2 fade, 3 lasts 2 s, 4 belongs to the unloaded group 1.
constexpr char kSounds[] =
    "SOND\n sound fadeA\n sound fadeB\n sound over\n sound long\n sound grouped group 1 audo 0\nend\n"
    "AGRP\n group audiogroup_default\n group extra\nend\n"
    "AUDO\n tone 440 0.3 8000 1 16\n tone 440 0.3 8000 1 16\n tone 440 0.3 8000 1 16\n tone 440 2.0 8000 1 8\nend\n";

std::string Gain(int sound) { return Call("audio_sound_get_gain", {Int(sound)}); }
std::string Times(const std::string& value, double factor) {
    std::ostringstream out;
    out << value << "push.d " << factor << "\nmul.d.v\n";
    return out.str();
}

TEST_F(Audio, GainsPitchesPlayFailuresTrackPositionsAndStopsPrint) {
    const std::string create =
        Drop(Call("audio_sound_gain", {Int(0), Num(0.5), Int(1000)})) +
        Drop(Call("audio_sound_gain", {Int(1), Num(0.25), Int(10)})) +
        Drop(Call("audio_sound_gain", {Int(2), Num(0.5), Int(0)})) +
        Drop(Call("audio_sound_gain", {Int(2), Num(1.5), Int(100)})) +
        Drop(Call("audio_sound_gain", {Int(3), Num(1.5), Int(0)})) + Show(Gain(3)) +
        Drop(Call("audio_sound_gain", {Int(3), Num(1), Int(0)})) +
        Drop(Call("audio_sound_pitch", {Int(3), Int(0)})) +
        Show(Times(Call("audio_sound_get_pitch", {Int(3)}), 10000)) +
        Drop(Call("audio_sound_pitch", {Int(3), Int(1000)})) + Show(Call("audio_sound_get_pitch", {Int(3)})) +
        Drop(Call("audio_sound_pitch", {Int(3), Int(1)})) +
        Show(Call("audio_play_sound", {Int(4), Int(1), Int(0)})) +
        SetGlobal("e", Call("audio_emitter_create")) +
        Show(Call("audio_play_sound_at", {Int(4), Int(0), Int(0), Int(0), Int(100), Int(1000), Int(1), Int(0), Int(1)})) +
        Show(Call("audio_play_sound_on", {Global("e"), Int(4), Int(0), Int(1)})) +
        Show(Call("audio_play_sound", {Int(99), Int(1), Int(0)})) +
        Drop(Call("audio_sound_set_track_position", {Int(3), Num(1.5)})) +
        SetGlobal("v", Call("audio_play_sound", {Int(3), Int(1), Int(0)})) +
        Show(Call("floor", {Times(Call("audio_sound_get_track_position", {Global("v")}), 10)})) +
        Drop(Call("audio_sound_set_track_position", {Int(3), Int(5)})) +
        Show(Call("audio_sound_get_track_position", {Int(3)})) +
        Drop(Call("audio_stop_sound", {Global("v")})) + Show(Call("audio_is_playing", {Global("v")})) +
        SetGlobal("w", Call("audio_play_sound", {Int(3), Int(1), Int(1)})) +
        Drop(Call("audio_play_sound", {Int(3), Int(1), Int(1)})) + Drop(Call("audio_stop_all")) +
        Show(Call("audio_is_playing", {Global("w")})) + Show(Call("audio_is_playing", {Int(3)})) +
        SetGlobal("t", Int(0));
    const std::string step = Increment("t") + When("t", 1, "one", Show(Gain(1))) +
                             When("t", 29, "late", Show(Gain(0))) +
                             When("t", 30, "done", Show(Gain(0)) + Show(Gain(2)) + Drop(Call("game_end")));
    const RunResult r = RunWithAudio(WritePackage(AudioGame(kSounds, "", Event("create", create) + Event("step", step))));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> expected = {
        "1.50",  // a gain set at once may pass 1
        "39.00", "256",  // pitch 0 reads 0.0039, 1000 reads 256
        "-1", "0", "0",  // a sound of an unloaded group: alone, at a position, on an emitter
        "0",             // no such sound
        "15", "1.50",    // started 1.5 s in; a position past the length is ignored
        "0",             // stopped: not playing at once
        "0", "0",        // after audio_stop_all
        "0.25",          // a 10 ms fade after one tick
        "0.52", "0.50",  // a 1000 ms fade at 30 frames a second: 30 ticks
        "1",             // a fade to 1.5 stops at 1
    };
    EXPECT_EQ(GameLines(r.outputLines), expected) << r.Describe();
    EXPECT_NE(r.stdoutText.find("grouped: Audio Group 1 is not loaded\n"), std::string::npos) << r.Describe();
    EXPECT_NE(r.stdoutText.find("Error: no sound exists for soundid 99\n"), std::string::npos) << r.Describe();
}

TEST_F(Audio, AGroupLoadsFromItsFileAndRaisesItsEventOnce) {
    const std::string chunks =
        "SOND\n sound base\n sound music group 1 audo 0\nend\nAGRP\n group audiogroup_default\n group music\n"
        " group missing\nend\nAUDO\n tone 440 0.1 8000 1 8\nend\nAUDIOGROUP 1\n tone 220 0.2 8000 1 16\nend\n";
    const std::string asyncLoad = "pushbltn.v async_load\n";
    const std::string create = Show(Call("audio_group_load", {Int(1)})) + Show(Call("audio_group_load", {Int(1)})) +
                               Show(Call("audio_group_load", {Int(2)})) + Show(Call("audio_group_name", {Int(1)})) +
                               Drop(Call("alarm_set", {Int(0), Int(15)}));
    const std::string loaded = Show(Call("ds_map_find_value", {asyncLoad, Str("type")})) +
                               Show(Call("ds_map_find_value", {asyncLoad, Str("group_id")})) +
                               Show(Call("audio_group_is_loaded", {Int(1)}));
    const RunResult r = RunWithAudio(WritePackage(
        AudioGame(chunks, "", Event("create", create) + Event("other 72", loaded) + Event("alarm 0", Drop(Call("game_end"))))));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    // A group without sounds (2) loads nothing; a group that does not exist fails the same way.
    const std::vector<std::string> expected = {"1", "0", "0", "music", "audiogroup_load", "1", "1"};
    EXPECT_EQ(GameLines(r.outputLines), expected) << r.Describe();
    EXPECT_NE(r.stdoutText.find("Audio group 1 -> Loaded\n"), std::string::npos) << r.Describe();
}

// A length once worked out stands whatever the group does; a streamed sound reads its own file;
// the other kinds need their group's data. The steps between the load and its event ask while the
// loader writes that data.
TEST_F(Audio, SoundLengthsOfAGroupBeforeWhileAndAfterItIsLoaded) {
    const fs::path ogg = dir() / "packed.ogg";
    ASSERT_TRUE(OggTone(ogg, 440, 0.25, 44100, 1));
    ASSERT_TRUE(OggTone(dir() / "music.ogg", 440, 1.0, 44100, 1));
    const std::string chunks =
        "beside music.ogg " + (dir() / "music.ogg").string() +
        "\nSOND\n sound base\n sound music kind streamed file music.ogg group 1 audo 2\n sound fx group 1 audo 0\n"
        " sound packed kind compressed group 1 audo 1\n sound late group 1 audo 0\nend\n"
        "AGRP\n group audiogroup_default\n group music\nend\nAUDO\n tone 440 0.1 8000 1 8\nend\n"
        "AUDIOGROUP 1\n tone 220 0.5 8000 1 16\n file " + ogg.string() + "\n none\nend\n";
    const auto lengths = [](std::initializer_list<int> sounds) {
        std::string code;
        for (int sound : sounds) code += Show(Call("audio_sound_length", {Int(sound)}));
        return code;
    };
    const std::string create = lengths({1, 2, 3}) + Show(Call("audio_group_load", {Int(1)}));
    const std::string step = Drop(Call("audio_sound_length", {Int(2)})) + Drop(Call("audio_sound_length", {Int(3)}));
    const std::string loaded = lengths({1, 2, 3}) + Show(Call("audio_group_unload", {Int(1)})) +
                               Drop(Call("alarm_set", {Int(0), Int(5)}));
    const std::string unloaded = Show(Call("audio_group_is_loaded", {Int(1)})) + lengths({1, 2, 3, 4}) + Drop(Call("game_end"));
    const RunResult r = RunWithAudio(WritePackage(AudioGame(
        chunks, "", Event("create", create) + Event("step", step) + Event("other 72", loaded) + Event("alarm 0", unloaded))));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> expected = {
        "1", "-1", "-1", "1",            // unloaded: only the streamed sound knows its length
        "1", "0.50", "0.25", "1",        // loaded
        "0", "1", "0.50", "0.25", "-1",  // unloaded again: the lengths known stay; one never asked has none
    };
    EXPECT_EQ(GameLines(r.outputLines), expected) << r.Describe();
    // The group file's AUDO body is read like the package's, once the group is loading.
    EXPECT_NE(r.stdoutText.find("Audio group 1 -> Loading...\nAudio_WAVs()\n"), std::string::npos) << r.Describe();
}

TEST_F(Audio, AMissingGroupFilePrintsItsName) {
    const std::string chunks =
        "SOND\n sound music group 1 audo 0\nend\nAGRP\n group audiogroup_default\n group music\nend\n"
        "AUDO\nend\n";
    const RunResult r = RunWithAudio(WritePackage(AudioGame(
        chunks, "", Event("create", Show(Call("audio_group_load", {Int(1)})) + Drop(Call("game_end"))))));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), std::vector<std::string>{"0"});
    EXPECT_NE(r.stdoutText.find("Failed to load audiogroup1.dat\n"), std::string::npos) << r.Describe();
}

}  // namespace
