// The sound actions on both sound systems (OpenAL Soft's null back end): playing, stopping and
// asking follow the system the game uses; replacing works on the legacy table only.
#include <filesystem>
#include <fstream>

#include "AudioFixture.h"
#include "Files/Function/Function_Families.h"
#include "Files/IO/LoadSave.h"
#include "Files/Sound/LegacySound.h"
#include "OggFixture.h"
#include "ScriptErrorCatcher.h"
#include "packwriter/PackageAudio.h"

namespace {

namespace fs = std::filesystem;

class ActionSoundTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        InitActionFunctions();
        m_dir = OggScratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        AudioTest::TearDown();
        fs::remove_all(m_dir);
    }
    // A short WAV tone in the test folder; its full path.
    std::string Wav(const std::string& name) {
        const std::vector<uint8_t> bytes = packwriter::MakeToneWav(440, 0.2, 22050, 1, 16);
        std::ofstream(m_dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
        return (m_dir / name).string();
    }
    static void Replace(int32_t sound, const std::string& file) {
        Builtin_Call("action_replace_sound", {OwnedValue(double(sound)), OwnedValue(file.c_str())});
    }

    fs::path m_dir;
};

// One legacy sound "beep" of a 0.3 s tone.
constexpr char kLegacyBeep[] = "SOND\n sound beep kind 0\nend\nAUDO\n tone 440 0.3 22050 1 16\nend\n";

TEST_F(ActionSoundTest, OnTheAudioSystemPlayStopAndAskFollowAudioIsPlaying) {
    ASSERT_TRUE(Load(BeepPackage()));
    ASSERT_TRUE(Audio_IsActive());
    Call("action_sound", {0, 1});
    EXPECT_EQ(Call("action_if_sound", {0}), 1.0);
    EXPECT_EQ(Call("audio_is_playing", {0}), 1.0);
    Call("action_end_sound", {0});
    // The soft stop silences the voice at once; it stops two ticks later.
    EXPECT_EQ(Call("action_if_sound", {0}), 1.0);
    Audio_Tick();
    Audio_Tick();
    EXPECT_EQ(Call("action_if_sound", {0}), 0.0);
    EXPECT_EQ(Call("audio_is_playing", {0}), 0.0);
    EXPECT_EQ(Call("action_if_sound", {7}), 0.0);

    // The legacy table is empty in such a game: nothing to replace, and audio sound 0 stays.
    ScriptErrorCatcher catcher;
    Replace(0, Wav("new.wav"));
    EXPECT_EQ(ScriptErrorCatcher::Only(), "Trying to replace non-existing resource.");
    EXPECT_TRUE(Audio_Exists(0));
}

TEST_F(ActionSoundTest, OnTheLegacySystemMissingSoundsAreReportedOrNotPlaying) {
    g_Options.newAudio = false;
    ASSERT_TRUE(Load(kLegacyBeep));
    ASSERT_FALSE(Audio_IsActive());
    Call("action_sound", {0, 1});
    EXPECT_EQ(Call("action_if_sound", {0}), 1.0);
    EXPECT_EQ(Call("sound_isplaying", {0}), 1.0);
    Call("action_end_sound", {0});
    EXPECT_EQ(Call("action_if_sound", {0}), 0.0);
    EXPECT_EQ(Call("sound_isplaying", {0}), 0.0);

    ScriptErrorCatcher catcher;
    EXPECT_EQ(Call("action_if_sound", {5}), 0.0);
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
    Call("action_sound", {5, 0});
    Call("action_end_sound", {5});
    EXPECT_EQ(ScriptErrorCatcher::Reports(),
              (std::vector<std::string>{"Trying to play non-existing sound.", "Trying to stop non-existing sound."}));
}

// The file is named as a game names it: found by the file test and then in the game's folder.
TEST_F(ActionSoundTest, ReplaceSoundLoadsALegacySoundFromAFile) {
    g_Options.newAudio = false;
    ASSERT_TRUE(Load(kLegacyBeep));
    const fs::path folder = fs::canonical(m_dir);
    const fs::path previous = fs::current_path();
    std::ofstream(folder / "data.win") << "FORM";
    LoadSave_SetGameFile((folder / "data.win").c_str());
    LoadSave_SetWorkingDirectory((folder.string() + "/").c_str());
    fs::current_path(folder);
    Wav("new.wav");

    ScriptErrorCatcher catcher;
    Replace(0, "missing.wav");
    Replace(3, "new.wav");
    EXPECT_EQ(ScriptErrorCatcher::Reports(),
              (std::vector<std::string>{"File does not exist.", "Trying to replace non-existing resource."}));
    ASSERT_NE(Sound_Get(0), nullptr);
    EXPECT_TRUE(Sound_Get(0)->data.empty()) << "the package's sound is still there";
    ScriptErrorCatcher::Clear();
    Replace(0, "new.wav");
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
    ASSERT_NE(Sound_Get(0), nullptr);
    EXPECT_FALSE(Sound_Get(0)->data.empty()) << "the file's bytes";
    Call("action_sound", {0, 0});
    EXPECT_EQ(Call("action_if_sound", {0}), 1.0);

    fs::current_path(previous);
    LoadSave_ResetRunState();
}

}  // namespace
