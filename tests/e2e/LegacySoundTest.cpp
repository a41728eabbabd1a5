// The legacy sound system in the real runner (packages whose options leave the audio system off):
// sounds and music heard in the wave back end's mix, and the built-ins' answers.
#include <cmath>
#include <string>

#include "../unit/OggFixture.h"
#include "AudioGame.h"
#include "GameText.h"
#include "Harness.h"
#include "packwriter/PackageAudio.h"

namespace fs = std::filesystem;

namespace {

using namespace game_text;
using namespace audio_game;

using LegacySound = E2ETest;

// Root mean square of the samples from index from over the given seconds. The window is cut at the
// end of the recording, and a start at or past that end leaves nothing to average, so the answer
// is 0 and not a division by zero.
double Rms(const WavData& wav, size_t from, double seconds) {
    const size_t to = std::min(wav.samples.size(), from + size_t(seconds * wav.rate));
    double square = 0;
    for (size_t i = from; i < to; ++i) square += wav.samples[i] * wav.samples[i];
    return to > from ? std::sqrt(square / double(to - from)) : 0;
}

// Index of the first sample whose size is above 0.05, searched from the given index, which skips
// silence and very faint sound. When there is none the answer is samples.size(), so callers must
// check for that before measuring from it.
size_t FirstLoud(const WavData& wav, size_t from) {
    for (size_t i = from; i < wav.samples.size(); ++i)
        if (std::fabs(wav.samples[i]) > 0.05) return i;
    return wav.samples.size();
}

// Sound 0 is played and its volume halved in the same event, then sound 1 is faded and played once
// sound 0 is over. The script's answers check the playing state, and the recorded wave checks the
// loudness.
TEST_F(LegacySound, SoundsAreHeardAtTheirVolumesFromTheNextTick) {
    // Sound 0 lasts 1.0 second and sound 1 half a second; the measuring windows below are chosen
    // to fit inside these lengths.
    const std::string sounds = "SOND\n sound beep kind 0\n sound other kind 0\nend\n"
                               "AUDO\n tone 440 1.0 44100 1 16\n tone 440 0.5 44100 1 16\nend\n";
    // The volume is set after the play and within the same event, so the recording can show both
    // the full and the halved level of one playback.
    const std::string create = Show(Call("sound_isplaying", {Int(0)})) + Drop(Call("sound_play", {Int(0)})) +
                               Drop(Call("sound_volume", {Int(0), Num(0.5)})) +
                               Show(Call("sound_isplaying", {Int(0)})) + SetGlobal("t", Int(0));
    // At count 45 sound 0 has ended by itself. At 50 sound 1 is faded to 0.1 before it is played,
    // and the wait until 75 leaves time for it to be recorded before the game ends.
    const std::string step = Increment("t") + When("t", 45, "over", Show(Call("sound_isplaying", {Int(0)}))) +
                             When("t", 50, "again",
                                  Drop(Call("sound_fade", {Int(1), Num(0.1), Int(0)})) + Drop(Call("sound_play", {Int(1)}))) +
                             When("t", 75, "end", Drop(Call("game_end")));
    // A recording left at this path must not be mistaken for the output of this run.
    fs::remove(dir() / "out.wav");
    // The last argument of AudioGame, false, leaves the audio system off, so the legacy built-ins
    // do the work.
    const RunResult r = RunWithAudio(WritePackage(AudioGame(sounds, "", Event("create", create) + Event("step", step), false)),
                                     {}, WaveBackEnd(dir(), dir() / "out.wav"));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"0", "1", "0"})) << r.Describe();
    const WavData wav = Harness_ReadWav(dir() / "out.wav");
    ASSERT_TRUE(wav.ok) << r.Describe();
    const size_t first = FirstLoud(wav, 0);
    ASSERT_LT(first, wav.samples.size());
    // The early window is 0.01 second, about 4.4 periods of 440 Hz, short enough to end before the
    // new volume arrives. The late one covers 0.2 to 0.8 second after the start, inside the 1.0
    // second tone.
    const double early = Rms(wav, first, 0.01), late = Rms(wav, first + wav.rate / 5, 0.6);
    // A sine with a peak of 0.5 has an RMS of 0.5 / sqrt(2), about 0.354.
    EXPECT_NEAR(early, 0.5 / std::sqrt(2.0), 0.06) << "full volume until the next tick";
    EXPECT_NEAR(late / early, 0.5, 0.08) << "then the new volume";
    // Searching from 1.2 seconds after the first start skips the rest of the 1.0 second tone, so
    // the next loud sample belongs to sound 1.
    const size_t second = FirstLoud(wav, first + size_t(1.2 * wav.rate));
    ASSERT_LT(second, wav.samples.size());
    // The window runs from 0.1 to 0.4 second into the half-second tone. Had the fade to 0.1
    // lasted, the ratio would be near 0.1 and not 1.
    EXPECT_NEAR(Rms(wav, second + wav.rate / 10, 0.3) / early, 1.0, 0.1) << "a fade is undone by the next play";
    EXPECT_GT(PowerAt(wav, 440.0), 20 * PowerAt(wav, 660.0)) << "the asset's tone";
}

// A game with 80 sounds plays them all at once and each is playing: a sound holds a source of the
// device only while it plays.
TEST_F(LegacySound, EightyDifferentSoundsAreAllHeard) {
    constexpr int kSounds = 80;
    std::string sond = "SOND\n", audo = "AUDO\n", create;
    for (int i = 0; i < kSounds; ++i) {
        sond += " sound s" + std::to_string(i) + " kind 0\n";
        audo += " tone 440 0.5 8000 1 16\n";
        // Each sound is asked about straight after its own play, so one that failed to start would
        // show as a 0 in its place among the 80 lines.
        create += Drop(Call("sound_play", {Int(i)})) + Show(Call("sound_isplaying", {Int(i)}));
    }
    create += Drop(Call("game_end"));
    const RunResult r = RunWithAudio(
        WritePackage(AudioGame(sond + "end\n" + audo + "end\n", "", Event("create", create), false)));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), std::vector<std::string>(kSounds, "1")) << r.Describe();
    EXPECT_EQ(r.stdoutText.find("AL Error"), std::string::npos) << r.Describe();
}

// The package's AUDO chunk holds no audio, so the tone in the recording has to come from the mp3
// placed beside the package.
TEST_F(LegacySound, MusicPlaysThroughThePlayerAndIsPlayingFollowsIt) {
    const fs::path mp3 = dir() / "tone.mp3";
    // The mp3 is encoded from a generated 440 Hz tone of 0.6 second, the values measured again at
    // the end.
    ASSERT_TRUE(Mp3Tone(mp3, packwriter::MakeToneWav(440, 0.6, 44100, 1, 16)));
    const std::string sounds = "beside music.mp3 " + mp3.string() +
                               "\nSOND\n sound music kind 1 ext .mp3 file music.mp3\nend\nAUDO\n none\nend\n";
    const std::string create = Drop(Call("sound_play", {Int(0)})) + Show(Call("sound_isplaying", {Int(0)})) +
                               SetGlobal("t", Int(0));
    // The second question comes after 45 steps, when the 0.6 second file has run out, and has to
    // answer 0 without the script stopping the music.
    const std::string step = Increment("t") +
                             When("t", 45, "over", Show(Call("sound_isplaying", {Int(0)})) + Drop(Call("game_end")));
    fs::remove(dir() / "out.wav");
    const RunResult r = RunWithAudio(WritePackage(AudioGame(sounds, "", Event("create", create) + Event("step", step), false)),
                                     {}, WaveBackEnd(dir(), dir() / "out.wav"));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"1", "0"})) << r.Describe();
    const ToneMeasure m = Measure(Harness_ReadWav(dir() / "out.wav"));
    EXPECT_NEAR(m.frequency, 440.0, 440.0 * 0.02);
    // The length is given 0.1 second of room, since mp3 coding can add some silence around the
    // sound.
    EXPECT_NEAR(m.seconds, 0.6, 0.1);
}

// Streams and sync groups are made and destroyed with the audio option off too (nothing plays in
// them); the groups left are ended at shutdown.
TEST_F(LegacySound, StreamsAndSyncGroupsAreMadeWithTheAudioOptionOff) {
    ASSERT_TRUE(OggTone(dir() / "tone.ogg", 440, 0.5, 44100, 1));
    const std::string sounds = "beside tone.ogg " + (dir() / "tone.ogg").string() + "\nSOND\nend\nAUDO\nend\n";
    // Groups 0 and 1 are made, 0 is destroyed, and the next group gets the number 0 again. Playing
    // the stream in it answers -1, and both groups still exist when the game ends.
    const std::string create = Show(Call("audio_system")) + Show(Call("audio_create_stream", {Str("tone.ogg")})) +
                               Show(Call("audio_create_sync_group", {Int(0)})) +
                               Show(Call("audio_create_sync_group", {Int(1)})) +
                               Drop(Call("audio_destroy_sync_group", {Int(0)})) +
                               Show(Call("audio_create_sync_group", {Int(0)})) +
                               Show(Call("audio_play_in_sync_group", {Int(0), Int(300000)})) + Drop(Call("game_end"));
    const RunResult r = RunWithAudio(WritePackage(AudioGame(sounds, "", Event("create", create), false)));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"0", "300000", "0", "1", "0", "-1"})) << r.Describe();
    EXPECT_NE(r.stdoutText.find("create stream 300000\n"), std::string::npos) << r.Describe();
}

// AudioGame is called here without its last argument, which turns the audio system on; sound_play
// then answers 0.
TEST_F(LegacySound, WithTheAudioSystemOnTheLegacyRowsStandAside) {
    const std::string sounds = "SOND\n sound beep\nend\nAUDO\n tone 440 0.2 8000 1 8\nend\n";
    // Only sound 0 exists, so setting the cone of sound 5 brings up the report looked for in the
    // output below, and the script still has to reach the calls after it.
    const std::string create = Show(Call("sound_play", {Int(0)})) +
                               Drop(Call("sound_3d_set_sound_cone", {Int(5), Int(0), Int(0), Int(0), Int(0), Int(0), Int(0)})) +
                               Show(Call("cd_present")) + Show(Call("cd_number")) + Show(Call("MCI_command", {Str("open cdaudio")})) +
                               Drop(Call("game_end"));
    const RunResult r =
        RunWithAudio(WritePackage(AudioGame(sounds, "", Event("create", create))), {"-noerrors"});
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    // The missing sound's report sits between the first line and the CD's answers.
    const std::vector<std::string> lines = GameLines(r.outputLines);
    // Four lines are needed so that the first one is not also among the last three compared below.
    ASSERT_GE(lines.size(), 4u) << r.Describe();
    EXPECT_EQ(lines.front(), "0") << r.Describe();
    // Counting from the end keeps the check independent of how many lines the report takes. The CD
    // built-ins answer 0 and 0, and MCI_command an empty string.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()), (std::vector<std::string>{"0", "0", ""})) << r.Describe();
    EXPECT_NE(r.stdoutText.find("Sound does not exist."), std::string::npos) << r.Describe();
}

}  // namespace
