// Games that are heard: a tone played into OpenAL Soft's wave back end and measured in the WAV
// file it writes, and what the audio built-ins print on the null back end.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "../unit/OggFixture.h"
#include "AudioGame.h"
#include "GameText.h"
#include "Harness.h"
#include "ShownSteps.h"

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

// On a machine without a sound device (here: OpenAL Soft given only a back end that does not
// exist) the run says once that sound is off, and every sound after that plays quietly, in either
// sound system. Opening the device happens only in a real run.
TEST_F(Audio, WithoutASoundDeviceOneLineSaysSoundIsOffAndSoundsPlayQuietly) {
    const std::string everyStep = Drop(Call("audio_play_sound", {Int(0), Int(1), Int(0)})) +
                                  Drop(Call("audio_sound_gain", {Int(0), Num(0.5), Int(100)})) +
                                  Drop(Call("audio_is_playing", {Int(0)}));
    const std::string legacyStep = Drop(Call("sound_play", {Int(0)})) + Drop(Call("sound_volume", {Int(0), Num(0.5)})) +
                                   Drop(Call("sound_isplaying", {Int(0)}));
    const struct {
        const char* label;
        std::string game;
    } cases[] = {
        {"audio system", AudioGame(kTone, "", EndAfter(10) + Event("step", everyStep))},
        {"legacy sounds", AudioGame(kTone, "", EndAfter(10) + Event("step", legacyStep), false)},
    };
    for (const auto& c : cases) {
        const RunResult r = RunWithAudio(WritePackage(c.game), {}, {"ALSOFT_DRIVERS=no-such-back-end"});
        EXPECT_TRUE(r.ExitedWith(0)) << c.label << "\n" << r.Describe();
        // The start-up lines before it say why the device did not open; nothing after it errs.
        size_t said = 0;
        std::istringstream out(r.stdoutText);
        for (std::string line; std::getline(out, line);) {
            if (said > 0) EXPECT_EQ(line.find("rror"), std::string::npos) << c.label << ": " << line;
            said += line == "No sound device: the game plays without sound";
        }
        EXPECT_EQ(said, 1u) << c.label << "\n" << r.Describe();
    }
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
                             When("t", 2, "two", Show(Call("audio_is_playing", {Int(3)}))) +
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
        "0", "1",        // after audio_stop_all: the voice at once, its sound until the tick stops it
        "0.25",          // a 10 ms fade after one tick
        "0",             // two ticks later the stopping voices are stopped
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

// The queries on sounds and voices in the three modes a game can be in: the audio system on, off
// (its options chose the legacy system) and silenced by "-noaudio", where every audio built-in
// answers the number 0.
TEST_F(Audio, SoundQueriesAnswerPerIdAndMode) {
    const fs::path ogg = dir() / "tone.ogg";
    ASSERT_TRUE(OggTone(ogg, 440, 1.0, 44100, 1));
    const std::string chunks = "beside tone.ogg " + ogg.string() +
                               "\nSOND\n sound beep kind 0\n none\n sound music kind 1 file tone.ogg audo 1\nend\n"
                               "AUDO\n tone 440 0.5 8000 1 16\n none\n none\nend\n";
    // Kinds 0 and 1: uncompressed and streamed in the audio system, normal and music in the legacy one.
    struct Row {
        std::string code;  // a value shown, or a statement when on is null
        const char* on;
        const char* legacy;
        const char* silenced;
    };
    const auto q = [](const char* name, const std::string& id) { return Call(name, {id}); };
    const Row rows[] = {
        {Call("audio_system"), "1", "0", "0"},
        {q("audio_exists", Int(0)), "1", "0", "0"},
        {q("audio_exists", Int(1)), "0", "0", "0"},  // an empty slot
        {q("audio_exists", Int(3)), "0", "0", "0"},  // the count
        {q("audio_get_type", Int(0)), "0", "-1", "0"},
        {q("audio_get_type", Int(2)), "1", "-1", "0"},
        {q("audio_get_type", Int(1)), "-1", "-1", "0"},
        {q("audio_get_name", Int(2)), "music", "<undefined>", "0"},
        {q("audio_get_name", Int(1)), "<undefined>", "<undefined>", "0"},
        {q("audio_sound_length", Int(0)), "0.50", "-1", "0"},
        {q("audio_sound_length", Int(2)), "1", "-1", "0"},
        {q("audio_sound_length", Int(1)), "-1", "-1", "0"},
        {SetGlobal("v", Call("audio_play_sound", {Int(0), Int(1), Int(0)})), nullptr, nullptr, nullptr},
        {q("audio_exists", Global("v")), "1", "0", "0"},
        {q("audio_get_name", Global("v")), "beep", "<undefined>", "0"},
        {q("audio_get_type", Global("v")), "0", "-1", "0"},
        {q("audio_sound_length", Global("v")), "0.50", "-1", "0"},
        {Drop(q("audio_stop_sound", Global("v"))), nullptr, nullptr, nullptr},
        {q("audio_exists", Global("v")), "0", "0", "0"},  // a stopping voice is no longer found
        {q("audio_get_name", Global("v")), "<undefined>", "<undefined>", "0"},
        {Call("audio_emitter_create"), "0", "-1", "0"},
        // Made whichever system plays; "-noaudio" alone refuses them.
        {Call("audio_create_buffer_sound",
              {Call("buffer_create", {Int(400), Int(0), Int(1)}), Int(4), Int(8000), Int(0), Int(0), Int(0)}),
         "100000", "100000", "0"},
        {Call("audio_create_play_queue", {Int(4), Int(8000), Int(0)}), "200000", "200000", "0"},
    };
    for (int mode = 0; mode < 3; ++mode) {
        std::string code;
        std::vector<std::string> expected;
        for (const Row& row : rows) {
            if (row.on == nullptr) {
                code += row.code;
                continue;
            }
            code += Show(row.code);
            expected.push_back(mode == 0 ? row.on : mode == 1 ? row.legacy : row.silenced);
        }
        const RunResult r = RunWithAudio(WritePackage(AudioGame(chunks, code + Drop(Call("game_end")), "", mode != 1)),
                                         mode == 2 ? std::vector<std::string>{"-noaudio"} : std::vector<std::string>{});
        ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
        EXPECT_EQ(GameLines(r.outputLines), expected) << "mode " << mode << "\n" << r.Describe();
    }
}

// Emitters keep what they are given, also once freed and taken again; the one listener and the
// masks answer as set.
TEST_F(Audio, EmittersTheListenerAndMasksKeepWhatTheyAreGiven) {
    using namespace shown_steps;
    const std::string e = Global("e"), m = Global("m");
    const auto find = [&m](const char* key) { return Call("ds_map_find_value", {m, Str(key)}); };
    const std::vector<Shown> steps = {
        Line(SetGlobal("e", Call("audio_emitter_create")) + e, "0"),
        Line(Call("audio_emitter_create"), "1"),
        Do(Call("audio_emitter_position", {e, Int(10), Int(20), Int(30)})),
        Do(Call("audio_emitter_velocity", {e, Int(1), Int(2), Int(3)})),
        Do(Call("audio_emitter_falloff", {e, Int(50), Int(500), Int(2)})),
        Do(Call("audio_emitter_gain", {e, Num(0.5)})),
        Do(Call("audio_emitter_gain", {e, Int(-1)})),  // ignored
        Do(Call("audio_emitter_pitch", {e, Int(2)})),
        Do(Call("audio_emitter_pitch", {e, Int(-1)})),  // ignored
        Do(Call("audio_emitter_set_listener_mask", {e, Int(6)})),
        Do(Call("audio_emitter_free", {e})),
        Line(Call("audio_emitter_exists", {e}), "0"),
        Line(Call("audio_emitter_create"), "0"),  // the freed slot, as it was left
        Line(Call("audio_emitter_exists", {e}), "1"),
        Line(Call("audio_emitter_get_x", {e}), "10"),
        Line(Call("audio_emitter_get_z", {e}), "30"),
        Line(Call("audio_emitter_get_vy", {e}), "2"),
        Line(Call("audio_emitter_get_gain", {e}), "0.50"),
        Line(Call("audio_emitter_get_pitch", {e}), "2"),
        Line(Call("audio_emitter_get_listener_mask", {e}), "6"),
        Line(Call("audio_emitter_exists", {Int(9)}), "0"),
        Line(Call("audio_emitter_get_x", {Int(9)}), "0"),
        Line(Call("audio_emitter_get_gain", {Int(9)}), "0"),
        Line(Call("audio_emitter_get_pitch", {Int(9)}), "1"),
        Line(Call("audio_emitter_get_listener_mask", {Int(9)}), "1"),
        Do(Call("audio_listener_position", {Int(1), Int(2), Int(3)})),
        Do(Call("audio_listener_set_position", {Int(1), Int(7), Int(7), Int(7)})),  // no listener 1
        Shown{SetGlobal("m", Call("audio_listener_get_data", {Int(0)}))},
        Line(find("x"), "1"),
        Line(find("z"), "3"),
        Line(find("lookat_z"), "1"),
        Line(find("up_y"), "1"),
        Line(Call("audio_listener_get_data", {Int(1)}), "-1"),
        Shown{SetGlobal("m", Call("audio_get_listener_info", {Int(0)}))},
        Line(find("name"), "default"),
        Line(find("mask"), "1"),
        Line(find("index"), "0"),
        Line(Call("audio_get_listener_info", {Int(1)}), "-1"),
        Line(Call("audio_get_listener_count"), "1"),
        Do(Call("audio_set_master_gain", {Int(0), Num(0.25)})),
        Line(Call("audio_get_master_gain", {Int(0)}), "0.25"),
        Do(Call("audio_set_master_gain", {Int(1), Int(1)})),  // no listener 1
        Line(Call("audio_get_master_gain", {Int(0)}), "0.25"),
        Line(Call("audio_get_master_gain", {Int(1)}), "0"),
        Do(Call("audio_master_gain", {Int(-1)})),
        Line(Call("audio_get_master_gain", {Int(0)}), "0"),
        Do(Call("audio_set_listener_mask", {Int(5)})),
        Line(Call("audio_get_listener_mask"), "5"),
        Shown{SetGlobal("v", Call("audio_play_sound", {Int(0), Int(1), Int(1)}))},
        Line(Call("audio_sound_get_listener_mask", {Global("v")}), "5"),
        Do(Call("audio_sound_set_listener_mask", {Global("v"), Int(9)})),
        Line(Call("audio_sound_get_listener_mask", {Global("v")}), "9"),
        Line(Call("audio_sound_get_listener_mask", {Int(0)}), "1"),
        Line(Call("audio_sound_get_listener_mask", {Call("audio_play_sound_on", {e, Int(0), Int(1), Int(1)})}), "6"),
        Do(Call("audio_falloff_set_model", {Int(7)})),
        Shown{Drop(Call("audio_music_gain", {Int(0), Int(1)})), "audio_music_gain :: deprecated function", true},
        Do(Call("game_end")),
    };
    const RunResult r = RunWithAudio(WritePackage(AudioGame(kTone, Body(steps), "")));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), Expected(steps)) << r.Describe();
    EXPECT_NE(r.stdoutText.find("Attempting to set audio falloff to unknown model\n"), std::string::npos) << r.Describe();
}

// The group rows a game reads without loading anything, and those of a loaded group.
TEST_F(Audio, GroupQueriesGainsAndStopsAnswerPerState) {
    using namespace shown_steps;
    const std::string chunks =
        "SOND\n sound base\n sound music group 1 audo 0\nend\nAGRP\n group audiogroup_default\n group music\nend\n"
        "AUDO\n tone 440 0.5 8000 1 16\nend\nAUDIOGROUP 1\n tone 220 0.5 8000 1 16\nend\n";
    const std::vector<Shown> create = {
        Line(Call("audio_group_load_progress", {Int(0)}), "100"),
        Line(Call("audio_group_load_progress", {Int(1)}), "0"),
        Line(Call("audio_group_name", {Int(1)}), "music"),
        Line(Call("audio_group_name", {Int(5)}), "<undefined>"),
        Line(Call("audio_group_is_loaded", {Int(5)}), "0"),
        Line(Call("audio_group_unload", {Int(0)}), "0"),
        Line(Call("audio_group_unload", {Int(1)}), "0"),  // not loaded
        Do(Call("audio_group_set_gain", {Int(1), Num(0.5), Int(0)})),
        Line(Call("audio_sound_get_gain", {Int(1)}), "0.50"),
        Line(Call("audio_sound_get_gain", {Int(0)}), "1"),
        Shown{SetGlobal("v", Call("audio_play_sound", {Int(0), Int(1), Int(1)}))},
        Do(Call("audio_group_stop_all", {Int(1)})),
        Line(Call("audio_is_playing", {Global("v")}), "1"),  // another group's voice
        Do(Call("audio_group_stop_all", {Int(0)})),
        Line(Call("audio_is_playing", {Global("v")}), "0"),
        Do(Call("audio_group_load", {Int(1)})),
    };
    const std::vector<Shown> loaded = {
        Line(Call("audio_group_load_progress", {Int(1)}), "100"),
        Line(Call("audio_group_load", {Int(1)}), "0"),  // already loaded
        Shown{SetGlobal("w", Call("audio_play_sound", {Int(1), Int(1), Int(1)}))},
        Line(Call("audio_is_playing", {Global("w")}), "1"),
        Line(Call("audio_group_unload", {Int(1)}), "1"),
        Line(Call("audio_is_playing", {Global("w")}), "0"),
        Line(Call("audio_group_is_loaded", {Int(1)}), "0"),
        Line(Call("audio_group_load_progress", {Int(1)}), "0"),
        Line(Call("audio_group_load", {Int(1)}), "0"),  // still unloading
        Line(Call("audio_play_sound", {Int(1), Int(1), Int(0)}), "-1"),
        Do(Call("game_end")),
    };
    const RunResult r = RunWithAudio(
        WritePackage(AudioGame(chunks, "", Event("create", Body(create)) + Event("other 72", Body(loaded)))));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    std::vector<std::string> expected = Expected(create);
    for (const std::string& line : Expected(loaded)) expected.push_back(line);
    EXPECT_EQ(GameLines(r.outputLines), expected) << r.Describe();
}

}  // namespace
