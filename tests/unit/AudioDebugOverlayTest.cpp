// The audio debug overlays in-process: the audio system on the null back end under an offscreen
// device, what they draw read back from the batch (characters from their glyph cells, rectangles
// from their colours).
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "AudioFixture.h"
#include "BatchRecorder.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Graphics/BuiltinImages.h"
#include "Files/Sound/AudioOgg.h"
#include "OggFixture.h"
#include "WindowFixture.h"

namespace {

namespace fs = std::filesystem;

struct Drawn {
    std::string text;  // every glyph drawn, in order (outlined text comes five times)
    std::vector<std::array<ColourVertex, 4>> rectangles;
};

class AudioDebugOverlayTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        m_window.Begin();
        OffscreenWindowSetup::OpenDevice(320, 240);
        BuiltinImages_Register();  // the overlay font is built-in image 15
        m_dir = OggScratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        VertexBuilderM_SetDevice(nullptr);
        g_OggAudio.debugGroup = -1;
        g_CommandLine.debugOverlayFlags = 0;
        DebugOverlay_Free();
        m_window.End();
        AudioTest::TearDown();
        fs::remove_all(m_dir);
    }
    std::string Tone(const std::string& name, bool damaged = false) {
        const fs::path path = m_dir / name;
        EXPECT_TRUE(OggTone(path, 440, 1.0, 44100, 1, damaged)) << name;
        return " file " + path.string() + "\n";
    }
    // What one overlay draws over a frame.
    static Drawn Record(void (*overlay)()) {
        EXPECT_TRUE(Start_Frame());
        EXPECT_TRUE(DebugOverlay_BeginDraw());
        VertexBuilderM_Flush();
        g_RecordedDraws.clear();
        VertexBuilderM_SetDevice(&kBatchRecorder);
        overlay();
        VertexBuilderM_Flush();
        VertexBuilderM_SetDevice(nullptr);
        DebugOverlay_EndDraw();
        g_CommandLine.debugOverlayFlags = 0;  // the frame's own overlay draws nothing more
        End_Frame(false);
        Drawn drawn;
        for (const RecordedDraw& d : g_RecordedDraws) {
            if (d.stride == sizeof(TexturedVertex)) {
                for (int q = 0; q + 6 <= d.count; q += 6) {
                    const TexturedVertex& v = d.Textured()[q];
                    const int cell = static_cast<int>(v.v * 128.0f + 0.5f) / 16 * 16 + static_cast<int>(v.u * 256.0f + 0.5f) / 16;
                    drawn.text += static_cast<char>(32 + cell);
                }
            } else if (d.kind == kPrimTriangleStrip) {
                const auto* v = reinterpret_cast<const ColourVertex*>(d.bytes.data());
                for (int i = 0; i + 4 <= d.count; i += 4) drawn.rectangles.push_back({v[i], v[i + 1], v[i + 2], v[i + 3]});
            }
        }
        return drawn;
    }

    OffscreenWindowSetup m_window;
    fs::path m_dir;
};

// A track whose sound cannot be read has length 0: its line shows the group position as 0 where
// the position modulo the length would divide by zero.
TEST_F(AudioDebugOverlayTest, ATrackOfLengthZeroShowsPosition0) {
    ASSERT_TRUE(Load("SOND\n sound good kind compressed\n sound bad kind compressed\nend\nAUDO\n" + Tone("good.ogg") +
                     Tone("bad.ogg", true) + "end\n"));
    const int32_t group = Audio_CreateSyncGroup(false);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, 0), 0);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, 1), 1);
    Audio_SetSyncGroupDebug(group);
    const Drawn drawn = Record(Audio_DrawSyncGroupDebug);
    // Spaces draw nothing: the lines read without them.
    const std::string count = "AudioSyncCount" + std::to_string(g_OggAudio.SyncGroupSlotsUsed());
    EXPECT_NE(drawn.text.find(count + "Debug" + std::to_string(group) + ",2channels,0fails"), std::string::npos) << drawn.text;
    EXPECT_NE(drawn.text.find("Channel0:" + Audio_GetSound(0)->fileName + ":"), std::string::npos) << drawn.text;
    EXPECT_NE(drawn.text.find("Channel1:" + Audio_GetSound(1)->fileName + ":0bytes1channels44100hzsynclen0(0)"),
              std::string::npos)
        << drawn.text;

    Audio_DestroySyncGroup(group);
    Audio_SetSyncGroupDebug(group);
    const Drawn gone = Record(Audio_DrawSyncGroupDebug);
    std::string outlined;
    for (int i = 0; i < 5; ++i) outlined += count;
    EXPECT_EQ(gone.text, outlined) << "only the count line";
    EXPECT_TRUE(gone.rectangles.empty());
}

TEST_F(AudioDebugOverlayTest, APlayingSourceGetsItsRowBarsAndPositionMarker) {
    ASSERT_TRUE(Load(BeepPackage()));
    EXPECT_TRUE(Record(AudioDebugOverlay).text.empty()) << "no source plays: nothing";
    const int32_t voice = static_cast<int32_t>(Call("audio_play_sound", {0, 1, 1}));
    ASSERT_EQ(AudioDevice_SourceState(SourceOf(voice)), AudioSourceState::Playing);
    const Drawn drawn = Record(AudioDebugOverlay);
    const std::string source = std::to_string(SourceOf(voice));
    EXPECT_EQ(drawn.text.rfind(source, 0), 0u) << "the row begins with the source's name: " << drawn.text;
    int bars = 0, markers = 0;
    for (const auto& r : drawn.rectangles) {
        EXPECT_FLOAT_EQ(r[1].y, 100.0f) << "the first row";
        const float width = r[2].x - r[0].x;
        if (width == 100.0f && r[0].colour == 0xFFFFFFFFu) ++bars;
        if (width == 1.0f && r[0].colour == 0xFF0000FFu) ++markers;
    }
    EXPECT_EQ(bars, 1) << "one buffer queued on a decoded sound's source";
    EXPECT_EQ(markers, 1);
}

}  // namespace
