// Ogg streams, sync groups, buffer sounds, play queues and recording in the real runner: heard in
// the wave back end's mix, or printed on the null back end.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "../unit/OggFixture.h"
#include "AudioGame.h"
#include "GameText.h"
#include "Harness.h"

namespace fs = std::filesystem;

namespace {

using namespace game_text;
using namespace audio_game;

class AudioStreams : public E2ETest {
protected:
    // An Ogg tone in the test folder; returns its path.
    std::string Ogg(const std::string& name, double frequency, double seconds) {
        const fs::path path = dir() / name;
        EXPECT_TRUE(OggTone(path, frequency, seconds, 44100, 1)) << name;
        return path.string();
    }
    // 16-bit mono samples of a sine of the given period in samples, at half scale.
    std::string Pcm(const std::string& name, int period, int samples) {
        const fs::path path = dir() / name;
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < samples; ++i) {
            const auto v = static_cast<int16_t>(std::lround(16383.0 * std::sin(2.0 * 3.14159265358979323846 * i / period)));
            out.put(char(v & 0xFF)).put(char((v >> 8) & 0xFF));
        }
        return path.string();
    }
    // Runs the game into the wave back end and reads the mix.
    WavData Heard(const std::string& game, const std::vector<std::string>& extra = {}) {
        fs::remove(dir() / "out.wav");
        const RunResult r = RunWithAudio(WritePackage(game), extra, WaveBackEnd(dir(), dir() / "out.wav"));
        EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
        const WavData wav = Harness_ReadWav(dir() / "out.wav");
        EXPECT_TRUE(wav.ok) << r.Describe();
        return wav;
    }
};

// Sound 0 streams the file from the game folder; its AUDO entry is empty.
std::string StreamedSound(const std::string& file, const std::string& path) {
    return "beside " + file + " " + path + "\nSOND\n sound music kind streamed file " + file + "\nend\nAUDO\n none\nend\n";
}

TEST_F(AudioStreams, AStreamedAssetIsHeardForItsWholeLengthAndALoopingOnePastIt) {
    const std::string play = Drop(Call("audio_play_sound", {Int(0), Int(1), Int(0)}));
    const ToneMeasure once = Measure(Heard(AudioGame(StreamedSound("tone.ogg", Ogg("tone.ogg", 440, 1.0)), play, EndAfter(60))));
    EXPECT_NEAR(once.frequency, 440.0, 440.0 * 0.02);
    EXPECT_NEAR(once.seconds, 1.0, 0.05);

    const std::string loop = Drop(Call("audio_play_sound", {Int(0), Int(1), Int(1)}));
    const ToneMeasure looped = Measure(Heard(AudioGame(StreamedSound("short.ogg", Ogg("short.ogg", 440, 0.3)), loop, EndAfter(45))));
    EXPECT_GT(looped.seconds, 1.0) << "a 0.3 s file looped";
    EXPECT_NEAR(looped.frequency, 440.0, 440.0 * 0.02);
}

TEST_F(AudioStreams, VoicesEndSeekWhilePausedAndStreamsComeAndGo) {
    const std::string sounds = "beside short.ogg " + Ogg("short.ogg", 440, 0.3) + "\nbeside long.ogg " +
                               Ogg("long.ogg", 440, 10.0) + "\nbeside extra.ogg " + Ogg("extra.ogg", 660, 2.0) +
                               "\nSOND\n sound short kind streamed file short.ogg\n sound long kind streamed file long.ogg\n"
                               "end\nAUDO\n none\n none\nend\n";
    const std::string create =
        SetGlobal("v", Call("audio_play_sound", {Int(0), Int(1), Int(0)})) + Show(Call("audio_is_playing", {Global("v")})) +
        SetGlobal("p", Call("audio_play_sound", {Int(1), Int(1), Int(0)})) +
        SetGlobal("s", Call("audio_create_stream", {Str("extra.ogg")})) + Show(Global("s")) +
        SetGlobal("w", Call("audio_play_sound", {Global("s"), Int(1), Int(1)})) +
        Show(Call("audio_is_playing", {Global("w")})) + Show(Call("audio_destroy_stream", {Int(0)})) + SetGlobal("t", Int(0)) +
        SetGlobal("after", Int(0));
    // The paused voice lasts 10 s so that a loaded machine's slow first steps cannot let it end
    // before step 3 pauses it.
    // The look comes once the 0.3 s voice has been mixed to its end (from step 25: 0.4 s of steps),
    // however late a loaded machine's mixer gets there; at step 925 (15 s) it comes regardless and
    // shows the voice still playing. "after" counts the steps since the look.
    const std::string lookOnce =
        "push.v global.after\npushi.e 0\nset.i.v eq\nbf looked\n"
        "push.v global.t\npushi.e 925\nset.i.v eq\nbt look\n"
        "push.v global.t\npushi.e 25\nset.i.v lt\nbt looked\n" +
        Call("audio_is_playing", {Global("v")}) + "conv.v.b\nbt looked\nlook:\n" +
        Show(Call("audio_is_playing", {Global("v")})) + Show(Call("audio_is_paused", {Global("p")})) +
        Show(Call("floor", {Call("audio_sound_get_track_position", {Global("p")}) + "push.d 10\nmul.d.v\n"})) +
        Show(Call("audio_destroy_stream", {Global("s")})) + Show(Call("audio_is_playing", {Global("w")})) +
        SetGlobal("after", Int(1)) + "looked:\n";
    const std::string step =
        Increment("t") + When("t", 3, "pause", Drop(Call("audio_pause_sound", {Global("p")}))) +
        When("t", 6, "seek", Drop(Call("audio_sound_set_track_position", {Global("p"), Num(1.0)}))) +
        "push.v global.after\npushi.e 0\nset.i.v gt\nbf counted\n" + Increment("after") + "counted:\n" + lookOnce +
        // The look's step counts as the first after it.
        "push.v global.after\npushi.e 0\nset.i.v eq\nbt waiting\n" + When("after", 10, "again",
             Show(Call("audio_create_stream", {Str("extra.ogg")})) + Show(Call("audio_create_stream", {Str("missing.ogg")})) +
                 Drop(Call("game_end"))) + "waiting:\n";
    const RunResult r = RunWithAudio(WritePackage(AudioGame(sounds, "", Event("create", create) + Event("step", step))));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> expected = {
        "1",             // a streamed voice plays from its start
        "300000", "1",   // a stream of a file in the game folder plays
        "-1",            // a sound asset is no stream
        "0",             // the 0.3 s voice ended and was freed
        "1", "10",       // moved to 1.0 s while paused, and still paused
        "1", "0",        // the destroyed stream's voice stopped at once
        "300000", "-1",  // a later tick freed the stream's slot; a missing file makes none
    };
    EXPECT_EQ(GameLines(r.outputLines), expected) << r.Describe();
    EXPECT_NE(r.stdoutText.find("audio_destroy_stream : Invalid stream id: 0\n"), std::string::npos) << r.Describe();
    EXPECT_NE(r.stdoutText.find("audio_create_stream : could not file file 'missing.ogg'\n"), std::string::npos)
        << r.Describe();
}

TEST_F(AudioStreams, ASyncGroupOfTwoTracksSoundsBothTones) {
    const std::string sounds = "SOND\n sound low kind compressed\n sound high kind compressed\nend\nAUDO\n file " +
                               Ogg("low.ogg", 440, 1.5) + "\n file " + Ogg("high.ogg", 660, 1.5) + "\nend\n";
    const std::string start = SetGlobal("g", Call("audio_create_sync_group", {Int(1)})) +
                              Drop(Call("audio_play_in_sync_group", {Global("g"), Int(0)})) +
                              Drop(Call("audio_play_in_sync_group", {Global("g"), Int(1)})) +
                              Drop(Call("audio_start_sync_group", {Global("g")}));
    const WavData wav = Heard(AudioGame(sounds, start, EndAfter(40)));
    const double low = PowerAt(wav, 440), high = PowerAt(wav, 660), between = PowerAt(wav, 550);
    EXPECT_GT(low, 50 * between);
    EXPECT_GT(high, 50 * between);
}

// A game that plays its music through a sync group and restarts: the restart stops the group with
// the game's other sounds (it stays, silent: the first game's group 0 neither plays nor moves), and
// the restarted game's own group plays alone.
TEST_F(AudioStreams, AGameRestartStopsTheSyncGroupsOfTheGameBefore) {
    const std::string sounds =
        "SOND\n sound music kind compressed\nend\nAUDO\n file " + Ogg("music.ogg", 440, 1.0) + "\nend\n";
    const std::string group = Global("g");
    const std::string restarted = Call("file_exists", {Str("restarted")}) + "conv.v.b\n";
    const std::string music = SetGlobal("g", Call("audio_create_sync_group", {Int(1)})) + Show(group) +
                              Drop(Call("audio_play_in_sync_group", {group, Int(0)})) +
                              Drop(Call("audio_start_sync_group", {group})) +
                              Show(Call("audio_sync_group_is_playing", {group}));
    const std::string oldPosition = Call("audio_sync_group_get_track_pos", {Int(0)});
    const std::string create = restarted + "bf first\n" + Show(Call("audio_sync_group_is_playing", {Int(0)})) +
                               "first:\n" + music + Drop(Call("alarm_set", {Int(0), Int(5)}));
    const std::string alarm0 = restarted + "bt again\n" +
                               Drop(Call("file_text_close", {Call("file_text_open_write", {Str("restarted")})})) +
                               Drop(Call("game_restart")) + "b done\nagain:\n" + SetGlobal("p", oldPosition) +
                               Drop(Call("alarm_set", {Int(1), Int(3)})) + "done:\n";
    const std::string alarm1 = Show(oldPosition + Global("p") + "sub.v.v\n") +
                               Show(Call("audio_sync_group_is_playing", {Int(0)})) + Drop(Call("game_end"));
    const RunResult r = RunWithAudio(WritePackage(
        AudioGame(sounds, "", Event("create", create) + Event("alarm 0", alarm0) + Event("alarm 1", alarm1))));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> expected = {
        "0", "1",       // the first game's group plays
        "0", "1", "1",  // after the restart it is stopped; the restarted game's group plays
        "0", "0",       // the first group's position stands still, and it stays stopped
    };
    EXPECT_EQ(GameLines(r.outputLines), expected) << r.Describe();
}

// The stretches of the mix (from, to in seconds) that are loud, split by a tenth of a second of quiet.
std::vector<std::pair<double, double>> LoudStretches(const WavData& wav) {
    std::vector<std::pair<double, double>> stretches;
    size_t quiet = 0;
    for (size_t i = 0; i < wav.samples.size(); ++i) {
        if (std::fabs(wav.samples[i]) <= 0.05) {
            ++quiet;
            continue;
        }
        const double at = double(i) / wav.rate;
        if (stretches.empty() || quiet > size_t(wav.rate / 10)) stretches.emplace_back(at, at);
        stretches.back().second = at;
        quiet = 0;
    }
    return stretches;
}

// The mix between two times.
WavData Slice(const WavData& wav, double from, double to) {
    WavData part = wav;
    const size_t begin = std::min(wav.samples.size(), size_t(from * wav.rate));
    const size_t end = std::min(wav.samples.size(), std::max(begin, size_t(to * wav.rate)));
    part.samples.assign(wav.samples.begin() + long(begin), wav.samples.begin() + long(end));
    return part;
}

// A game whose sync group (looping off) plays sounds 0 and 1 from the start; at frame `at` the
// group gets the request `then`, at frame `again` a new start; the game ends at frame 90.
std::string NonLoopingGroupGame(const std::string& sounds, int at, const std::string& then, int again) {
    const std::string group = Global("g");
    const std::string create = SetGlobal("g", Call("audio_create_sync_group", {Int(0)})) +
                               Drop(Call("audio_play_in_sync_group", {group, Int(0)})) +
                               Drop(Call("audio_play_in_sync_group", {group, Int(1)})) +
                               Drop(Call("audio_start_sync_group", {group})) + SetGlobal("t", Int(0));
    const std::string step = Increment("t") + When("t", at, "then", Drop(Call(then, {group}))) +
                             When("t", again, "again", Drop(Call("audio_start_sync_group", {group}))) +
                             When("t", 90, "end", Drop(Call("game_end")));
    return AudioGame(sounds, "", Event("create", create) + Event("step", step));
}

// Without looping a group plays its tracks once, then silence; a stop and a start play them again.
TEST_F(AudioStreams, AGroupWithoutLoopingPlaysItsTracksOnceAndAgainAfterARestart) {
    const std::string sounds = "SOND\n sound low kind compressed\n sound high kind compressed\nend\nAUDO\n file " +
                               Ogg("low.ogg", 440, 0.2) + "\n file " + Ogg("high.ogg", 660, 0.4) + "\nend\n";
    const WavData wav = Heard(NonLoopingGroupGame(sounds, 45, "audio_stop_sync_group", 47));
    ASSERT_FALSE(wav.samples.empty());
    // The first from the start, the second after the restart at 1.5 s.
    const std::vector<std::pair<double, double>> stretches = LoudStretches(wav);
    ASSERT_EQ(stretches.size(), 2u) << "heard twice, silent between";
    EXPECT_NEAR(stretches[0].second - stretches[0].first, 0.4, 0.06) << "the longer track, once";
    EXPECT_NEAR(stretches[1].second - stretches[1].first, 0.4, 0.06);
    EXPECT_GT(stretches[1].first - stretches[0].first, 1.2) << "not before the restart (frame pacing may run late)";
}

// A start of a paused group plays from the beginning with fresh blocks: the short track, long
// over when the group paused, is heard again.
TEST_F(AudioStreams, AStartOfAPausedGroupPlaysItsTracksFromTheBeginning) {
    const std::string sounds = "SOND\n sound long kind compressed\n sound short kind compressed\nend\nAUDO\n file " +
                               Ogg("long.ogg", 440, 4.0) + "\n file " + Ogg("short.ogg", 660, 0.3) + "\nend\n";
    const WavData wav = Heard(NonLoopingGroupGame(sounds, 30, "audio_pause_sync_group", 45));
    const std::vector<std::pair<double, double>> stretches = LoudStretches(wav);
    ASSERT_EQ(stretches.size(), 2u) << "heard, paused, heard again";
    const double again = stretches[1].first;
    const double shortTrack = PowerAt(Slice(wav, again, again + 0.25), 660);
    EXPECT_GT(shortTrack, 20 * PowerAt(Slice(wav, again + 0.6, again + 0.85), 660)) << "the short track, then not";
    EXPECT_GT(shortTrack, 20 * PowerAt(Slice(wav, stretches[0].second - 0.25, stretches[0].second), 660))
        << "not before the pause";
}

TEST_F(AudioStreams, ABufferSoundOfASinePlaysAtItsRate) {
    // A period of 50 samples at 22050 Hz: 441 Hz, for half a second.
    const std::string sounds = "beside sine.raw " + Pcm("sine.raw", 50, 11025) + "\n";
    const std::string play = SetGlobal("b", Call("buffer_load", {Str("sine.raw")})) +
                             SetGlobal("s", Call("audio_create_buffer_sound", {Global("b"), Int(4), Int(22050), Int(0), Int(0), Int(0)})) +
                             Drop(Call("audio_play_sound", {Global("s"), Int(1), Int(0)}));
    const ToneMeasure m = Measure(Heard(AudioGame(sounds, play, EndAfter(30))));
    EXPECT_NEAR(m.frequency, 441.0, 441.0 * 0.02);
    EXPECT_NEAR(m.seconds, 0.5, 0.05);
}

TEST_F(AudioStreams, QueuedPiecesRaiseTheirEventsInOrderAndAFreedQueueShutsDown) {
    const std::string sounds = "beside piece.raw " + Pcm("piece.raw", 50, 2205) + "\n";
    std::string create = SetGlobal("q", Call("audio_create_play_queue", {Int(4), Int(22050), Int(0)})) +
                         SetGlobal("r", Call("audio_create_play_queue", {Int(4), Int(22050), Int(0)}));
    for (int i = 0; i < 5; ++i)
        create += Drop(Call("audio_queue_sound", {Global(i < 3 ? "q" : "r"), Call("buffer_load", {Str("piece.raw")}), Int(0), Int(0)}));
    create += Drop(Call("audio_play_sound", {Global("q"), Int(1), Int(0)})) + SetGlobal("t", Int(0));
    const std::string asyncLoad = "pushbltn.v async_load\n";
    const std::string played = Show(Call("ds_map_find_value", {asyncLoad, Str("queue_id")})) +
                               Show(Call("ds_map_find_value", {asyncLoad, Str("buffer_id")})) +
                               Show(Call("ds_map_find_value", {asyncLoad, Str("queue_shutdown")}));
    const std::string step = Increment("t") + When("t", 20, "free", Show(Call("audio_free_play_queue", {Global("r")}))) +
                             When("t", 25, "gone",
                                  Show(Call("audio_free_buffer_sound", {Int(100000)})) +
                                      Show(Call("buffer_exists", {Int(0)})) + Drop(Call("game_end")));
    const RunResult r = RunWithAudio(WritePackage(AudioGame(sounds, "", Event("create", create) + Event("step", step) +
                                                                            Event("other 74", played))));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> expected = {
        "200000", "0", "0", "200000", "1", "0", "200000", "2", "0",  // played, in order
        "1",                                                        // audio_free_play_queue
        "200001", "3", "1", "200001", "4", "1",                      // freed while queued
        "0", "1",  // the piece's buffer sound is gone; its buffer stays the script's
    };
    EXPECT_EQ(GameLines(r.outputLines), expected) << r.Describe();
    EXPECT_NE(r.stdoutText.find("create queue 200001\n"), std::string::npos) << r.Describe();
}

TEST_F(AudioStreams, RecordingRaisesEventsWhoseBuffersGoAfterwards) {
    const std::string asyncLoad = "pushbltn.v async_load\n";
    const std::string create = Show(Call("audio_get_recorder_count")) +
                               SetGlobal("r", Call("audio_start_recording", {Int(0)})) + Show(Global("r")) +
                               SetGlobal("n", Int(0));
    const std::string recorded =
        When("n", 0, "first",
             Show(Call("sign", {Call("ds_map_find_value", {asyncLoad, Str("data_len")}) + "push.d 3200\nsub.d.v\n"})) +
                 Show(Call("ds_map_find_value", {asyncLoad, Str("channel_index")})) +
                 SetGlobal("b", Call("ds_map_find_value", {asyncLoad, Str("buffer_id")})) +
                 Show(Call("buffer_exists", {Global("b")})) + Show(Call("audio_stop_recording", {Global("r")}))) +
        Increment("n");
    // Stopped inside the first event, so no later capture takes the freed buffer's index.
    const std::string step = When("n", 1, "after",
                                  Show(Call("buffer_exists", {Global("b")})) +
                                      Show(Call("audio_stop_recording", {Global("r")})) + Drop(Call("game_end")));
    const RunResult r = RunWithAudio(
        WritePackage(AudioGame("", "", Event("create", create) + Event("other 73", recorded) + Event("step", step))), {},
        {"CORVANE_TEST_RECORDING=1"});
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    // count, recorder; data_len above 3200, recorder, buffer during the event, stop; buffer after it, stop again
    const std::vector<std::string> expected = {"1", "0", "1", "0", "1", "0", "0", "-1"};
    EXPECT_EQ(GameLines(r.outputLines), expected) << r.Describe();
    EXPECT_NE(r.stdoutText.find("audio_stop_recording : recorder 0 is not currently recording\n"), std::string::npos);

    // The one audio built-in that "-noaudio" lets through.
    const RunResult silenced = RunWithAudio(
        WritePackage(AudioGame("", Show(Call("audio_stop_recording", {Int(5)})) + Show(Call("audio_start_recording", {Int(0)})),
                               EndAfter(2))),
        {"-noaudio"}, {"CORVANE_TEST_RECORDING=1"});
    ASSERT_TRUE(silenced.ExitedWith(0)) << silenced.Describe();
    EXPECT_EQ(GameLines(silenced.outputLines), (std::vector<std::string>{"-1", "0"}));
    EXPECT_NE(silenced.stdoutText.find("audio_stop_recording : recorder 5 is not currently recording\n"), std::string::npos);
}

}  // namespace
