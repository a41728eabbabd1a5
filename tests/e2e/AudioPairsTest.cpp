// Two changes to one sound, voice or sync group in the same step, through the real runner: every
// ordered pair of a thing's changes is made once in one step and once a step apart, each on a thing
// of its own, and what the game reads of the thing afterwards must be the same. Many rows share one
// run (they run side by side on their own sounds and groups), so the table costs a few seconds.
// A sound's voices and a sync group's thread only exist in a running game, which is why these run
// the real binary.
#include <map>
#include <string>
#include <vector>

#include "../unit/OggFixture.h"
#include "AudioGame.h"
#include "GameText.h"
#include "Harness.h"
#include "PairTable.h"

namespace fs = std::filesystem;

namespace {

using namespace game_text;
using namespace audio_game;
using namespace pair_table;

using AudioPairs = E2ETest;

// A sound and its voice. Each row plays a looping voice of a sound of its own (uncompressed, or
// Ogg decoded by a streaming thread), makes the two changes to it, and later reads: is its voice
// playing, is it paused, is the row's first voice playing, the voice's gain. (Every read is of a
// voice id: a stopped Ogg voice counts for its sound until its streaming thread has come round to
// it, which a loaded machine may delay past any wait.)
// "play" makes a new voice, which the later changes and the reads address. audio_stop_all reaches
// every voice, so the rows that use it run in windows of their own, where one call serves them all
// at the moment each row's change stands.
TEST_F(AudioPairs, TwoChangesToASoundAndItsVoiceInOneStepEndAsAStepApart) {
    const fs::path ogg = dir() / "hum.ogg";
    ASSERT_TRUE(OggTone(ogg, 440, 1.0, 22050, 1));
    const std::vector<std::string> changes = {"play", "stop", "pause", "resume", "stopall", "fade"};
    const char* const kinds[] = {"plain", "ogg"};
    struct Row {
        std::string label;
        int sound;
        std::string a, b;
        bool apart;
    };
    // Windows: 0 and 1 hold the pairs without audio_stop_all (plain, Ogg); 2..5 the pairs with it, by
    // its place (first or second) and the pass.
    std::map<int, std::vector<Row>> windows;
    std::vector<std::string> pairs;
    std::string sond = "SOND\n";
    int sound = 0;
    for (int kind = 0; kind < 2; ++kind)
        for (const std::string& a : changes)
            for (const std::string& b : changes) {
                if (a == b) continue;
                const std::string pair = std::string("sound ") + kinds[kind] + " " + a + " " + b;
                pairs.push_back(pair);
                for (int pass = 0; pass < 2; ++pass) {
                    const int window = a == "stopall" ? 2 + pass : b == "stopall" ? 4 + pass : kind;
                    windows[window].push_back({pair + " " + kPasses[pass], sound, a, b, pass == 1});
                    sond +=
                        " sound s" + std::to_string(sound) + (kind == 0 ? " audo 0\n" : " kind compressed audo 1\n");
                    ++sound;
                }
            }
    const auto change = [](const std::string& what, int sound) {
        const std::string voice = "v" + std::to_string(sound);
        if (what == "play") return SetGlobal(voice, Call("audio_play_sound", {Int(sound), Int(1), Int(1)}));
        if (what == "stop") return Drop(Call("audio_stop_sound", {Global(voice)}));
        if (what == "pause") return Drop(Call("audio_pause_sound", {Global(voice)}));
        if (what == "resume") return Drop(Call("audio_resume_sound", {Global(voice)}));
        if (what == "fade") return Drop(Call("audio_sound_gain", {Global(voice), Num(0.25), Int(50)}));
        return std::string();  // audio_stop_all: once per window, below
    };
    // The reads come at one frame for both passes, after the fades.
    constexpr int kSettle = 12;
    Timeline timeline;
    int start = 3;
    for (const auto& [window, rows] : windows) {
        const int setUp = start, first = start + 3;
        bool stopAllFirst = false, stopAllSecond = false;
        for (const Row& row : rows) {
            const std::string voice = "v" + std::to_string(row.sound);
            const std::string firstVoice = "w" + std::to_string(row.sound);
            timeline.At(setUp, SetGlobal(voice, Call("audio_play_sound", {Int(row.sound), Int(1), Int(1)})) +
                                   SetGlobal(firstVoice, Global(voice)));
            stopAllFirst = stopAllFirst || row.a == "stopall";
            stopAllSecond = stopAllSecond || row.b == "stopall";
            const int read = first + kSettle;
            timeline.At(read, ShowRow(row.label + " :", {Call("audio_is_playing", {Global(voice)}),
                                                         Call("audio_is_paused", {Global(voice)}),
                                                         Call("audio_is_playing", {Global(firstVoice)}),
                                                         Call("audio_sound_get_gain", {Global(voice)})}));
            timeline.At(read + 1, Drop(Call("audio_stop_sound", {Int(row.sound)})));
        }
        // The first changes of the window, then (in the same step, or the next) the second ones.
        const bool apart = rows.front().apart;
        if (stopAllFirst) timeline.At(first, Drop(Call("audio_stop_all")));
        for (const Row& row : rows) timeline.At(first, change(row.a, row.sound));
        for (const Row& row : rows) timeline.At(first + (row.apart ? 1 : 0), change(row.b, row.sound));
        if (stopAllSecond) timeline.At(first + (apart ? 1 : 0), Drop(Call("audio_stop_all")));
        start = first + kSettle + 8;
    }
    timeline.At(timeline.Last() + 2, Drop(Call("game_end")));
    const std::string chunks = sond + "end\nAUDO\n tone 440 1.0 8000 1 16\n file " + ogg.string() + "\nend\n";
    std::string game = AudioGame(chunks, SetGlobal("t", Int(0)), Event("step", timeline.StepCode()));
    game.replace(game.find("speed 30"), 8, "speed 60");
    const RunResult r = RunWithAudio(WritePackage(game));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    ExpectPairsEndAlike(RowsOf(GameLines(r.outputLines), "sound "), pairs);
}

// A sync group and its stream. Each row has a group of its own, looping, with a stream of an Ogg
// file as its track, started; it makes the two changes and, most of a second after the second (a
// group's thread on a loaded machine may take a while to come round), reads: is the group playing,
// did its position move over the last six steps, is the row's first group playing. "create" makes a new group with a new stream as its track (not started), which the later
// changes and the reads address; "destroy" destroys the group and its stream.
TEST_F(AudioPairs, TwoChangesToASyncGroupAndItsStreamInOneStepEndAsAStepApart) {
    const fs::path ogg = dir() / "hum.ogg";
    ASSERT_TRUE(OggTone(ogg, 440, 1.0, 22050, 1));
    const std::vector<std::string> changes = {"create", "start", "stop", "pause", "resume", "destroy"};
    const auto change = [](const std::string& what, int row) {
        const std::string group = "g" + std::to_string(row), stream = "st" + std::to_string(row);
        if (what == "create")
            return SetGlobal(group, Call("audio_create_sync_group", {Int(1)})) +
                   SetGlobal(stream, Call("audio_create_stream", {Str("hum.ogg")})) +
                   Drop(Call("audio_play_in_sync_group", {Global(group), Global(stream)}));
        if (what == "destroy")
            return Drop(Call("audio_destroy_sync_group", {Global(group)})) +
                   Drop(Call("audio_destroy_stream", {Global(stream)}));
        return Drop(Call("audio_" + what + "_sync_group", {Global(group)}));
    };
    Timeline timeline;
    std::vector<std::string> pairs;
    int row = 0;
    // Two windows of rows side by side (each group has a thread and a source of its own).
    for (int half = 0; half < 2; ++half) {
        const int setUp = 3 + half * 40, first = setUp + 4;
        for (const std::string& a : changes)
            for (const std::string& b : changes) {
                if (a == b || (a < b) != (half == 0)) continue;
                const std::string pair = "group " + a + " " + b;
                pairs.push_back(pair);
                for (int pass = 0; pass < 2; ++pass, ++row) {
                    const std::string id = std::to_string(row);
                    const int second = first + pass;
                    timeline.At(setUp, change("create", row) + SetGlobal("first" + id, Global("g" + id)) +
                                           Drop(Call("audio_start_sync_group", {Global("g" + id)})));
                    timeline.At(first, change(a, row));
                    timeline.At(second, change(b, row));
                    timeline.At(second + 20,
                                SetGlobal("pos" + id, Call("audio_sync_group_get_track_pos", {Global("g" + id)})));
                    const std::string moved =
                        Call("sign", {Call("abs", {Call("audio_sync_group_get_track_pos", {Global("g" + id)}) +
                                                   Global("pos" + id) + "sub.v.v\n"})});
                    timeline.At(second + 26, ShowRow(pair + " " + kPasses[pass] + " :",
                                                     {Call("audio_sync_group_is_playing", {Global("g" + id)}), moved,
                                                      Call("audio_sync_group_is_playing", {Global("first" + id)})}));
                    timeline.At(second + 27, Drop(Call("audio_destroy_sync_group", {Global("g" + id)})) +
                                                 Drop(Call("audio_destroy_sync_group", {Global("first" + id)})));
                }
            }
    }
    timeline.At(timeline.Last() + 2, Drop(Call("game_end")));
    const RunResult r = RunWithAudio(WritePackage(AudioGame(
        "beside hum.ogg " + ogg.string() + "\n",
        // Eight sources: a group then has two tracks, not thirty-two, to make and free.
        Drop(Call("audio_channel_num", {Int(8)})) + SetGlobal("t", Int(0)), Event("step", timeline.StepCode()))));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    ExpectPairsEndAlike(RowsOf(GameLines(r.outputLines), "group "), pairs);
}

}  // namespace
