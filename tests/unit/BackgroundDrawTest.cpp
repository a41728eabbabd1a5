// Backgrounds on a real offscreen device: drawing through page entries and own textures,
// duplicates read back from their page, images added from files and URLs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DsTestSupport.h"
#include "Files/Background/Background.h"
#include "Files/IO/LoadSave.h"
#include "Files/Networking/HTTP.h"
#include "Files/Services/AsyncRequests.h"
#include "GraphicsWorldFixture.h"
#include "Image/ImageDecode.h"
#include "ImageFixtures.h"
#include "LineCatcher.h"
#include "OpenGL/Graphics_DisplayM.h"

namespace {

constexpr uint32_t kBlack = 0x000000FF;  // RGBA as read back, red in the top byte
constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0x00FF00FF;

std::vector<uint8_t> Fill(int width, int height, uint32_t rgba) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), {uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)});
    return pixels;
}

// A 16 x 8 page: the left half red, the right half green.
std::string PageHex() {
    return image_fixtures::RgbaPngHex(16, 8, [](int x, int) { return x < 8 ? kRed : kGreen; });
}

// "half" keeps a 32 x 16 image at half size; "enlarged" keeps a 16 x 8 image at twice its size,
// which a truncated read-back scale would make 0.
std::string Package() {
    return "GEN8\n version 15\n major 2\nend\nSTRG\nend\n"
           "TPAG\n"
           "    page half 0 0 16 8 0 0 32 16 32 16 0\n"
           "    page enlarged 0 0 16 8 0 0 8 4 8 4 0\n"
           "end\n"
           "BGND\n"
           "    background bgHalf page half\n"
           "    background bgEnlarged page enlarged\n"
           "end\n"
           "TXTR v2\n"
           "    texture 0\n"
           "    hex " + PageHex() + "\n"
           "end\n";
}

class BackgroundDrawTest : public GraphicsWorldTest {
protected:
    void SetUp() override {
        GraphicsWorldTest::SetUp();
        ASSERT_TRUE(OpenWorld(64, 64, Package()));
        ASSERT_TRUE(Start_Frame());
        Clear();
    }
    void TearDown() override {
        End_Frame(false);
        GraphicsWorldTest::TearDown();
    }
    void Clear() {
        GR_Draw_Clear(0xFF000000u);
        ForgetScreen();
    }
};

// The copy of a page stored at half size keeps the untrimmed size: as its width and height, and
// as drawn, plainly and stretched to a size (its pixels are the page's scaled back up).
TEST_F(BackgroundDrawTest, DuplicatesOfReducedPagesKeepTheirDrawingSize) {
    const int32_t half = Background_Find("bgHalf");
    const int32_t copy = Background_Duplicate(half);
    ASSERT_EQ(copy, Background_GetCount() - 1);
    EXPECT_STREQ(Background_GetName(copy), ("__newbackground" + std::to_string(copy)).c_str());
    const CBackground* made = Background_Get(copy);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetWidth(), 32);
    EXPECT_EQ(made->GetHeight(), 16);
    ASSERT_EQ(made->bitmap.size(), 32u * 16 * 4);
    ASSERT_TRUE(made->ownPageEntry);
    EXPECT_EQ(made->pageEntry->Get(kTpeTargetWidth), 32);
    EXPECT_EQ(made->pageEntry->Get(kTpeFrameHeight), 16);

    made->Draw(0, 0);
    EXPECT_EQ(At(15, 15), kRed);
    EXPECT_EQ(At(16, 0), kGreen);
    EXPECT_EQ(At(31, 15), kGreen);
    EXPECT_EQ(At(32, 0), kBlack);
    EXPECT_EQ(At(0, 16), kBlack);
    Clear();
    made->DrawStretched(0, 0, 32, 16, 0xFFFFFF, 1.0f);
    EXPECT_EQ(At(31, 15), kGreen);
    EXPECT_EQ(At(32, 0), kBlack) << "stretched to its own size, drawn at its own size";
    EXPECT_EQ(At(0, 16), kBlack);

    // An enlarged page gives a scale of 1, never 0.
    const int32_t enlarged = Background_Duplicate(Background_Find("bgEnlarged"));
    ASSERT_GE(enlarged, 0);
    EXPECT_EQ(Background_Get(enlarged)->GetWidth(), 8);
    EXPECT_EQ(Background_Get(enlarged)->GetHeight(), 4);

    EXPECT_EQ(Background_Duplicate(-1), -1);
    EXPECT_EQ(Background_Duplicate(Background_GetCount()), -1);
}

// Only backgrounds holding pixels of their own take an alpha: a package background on either side
// is refused with the console line and nothing changes.
TEST_F(BackgroundDrawTest, AlphaIsTakenOnlyBetweenDuplicatedBackgrounds) {
    const int32_t half = Background_Find("bgHalf");
    const int32_t copy = Background_Duplicate(half);
    const int32_t plain = Background_AddEmpty();
    Background_Get(plain)->CreateFromColour(16, 8, 0xFFFFFF, true);
    CBackground& target = *Background_Get(plain);
    const std::vector<uint8_t> before = target.bitmap;
    CBackground& package = *Background_Get(half);
    const TexturePageEntry* packageEntry = package.pageEntry;
    {
        LineCatcher errors(RunnerConsole);
        target.SetAlphaFromBackground(package);
        package.SetAlphaFromBackground(*Background_Get(copy));
        EXPECT_EQ(errors.lines, std::vector<std::string>(2, "Both bitmaps need to be duplicated first\n"));
    }
    EXPECT_EQ(target.bitmap, before);
    EXPECT_TRUE(package.bitmap.empty()) << "a package background is not read back";
    EXPECT_EQ(package.pageEntry, packageEntry);

    // The copy's left half is red, (255 + 0 + 0) / 3 = 85; its right half green, also 85.
    target.SetAlphaFromBackground(*Background_Get(copy));
    ASSERT_EQ(target.bitmap.size(), 16u * 8 * 4);
    for (size_t i = 3; i < target.bitmap.size(); i += 4) ASSERT_EQ(target.bitmap[i], 85) << i / 4;
    ASSERT_TRUE(target.ownPageEntry);
    EXPECT_EQ(target.pageEntry->Get(kTpeTexture), target.texture) << "the entry names the new texture";
}

TEST_F(BackgroundDrawTest, StretchedAndPlainDrawing) {
    const CBackground* half = Background_Get(Background_Find("bgHalf"));
    // 32 x 16 to 64 x 32.
    half->DrawStretched(0, 0, 64, 32, 0xFFFFFF, 1);
    EXPECT_EQ(At(31, 31), kRed);
    EXPECT_EQ(At(32, 0), kGreen);
    EXPECT_EQ(At(0, 32), kBlack);
    Clear();
    half->DrawStretched(0, 0, 0, 32, 0xFFFFFF, 1);
    EXPECT_EQ(At(0, 0), kBlack) << "a width of 0 draws nothing";
}

// Files come through the resolver: the save area first, else the game folder; anything else is
// not found.
TEST_F(BackgroundDrawTest, AddedFilesAndUrls) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "corvane-bg-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const char* oldXdg = getenv("XDG_DATA_HOME");
    const std::string savedXdg = oldXdg != nullptr ? oldXdg : "";
    setenv("XDG_DATA_HOME", pattern.c_str(), 1);
    LoadSave_ResetRunState();
    LoadSave_SetGameName("BackgroundGame", false);

    const std::vector<uint8_t> png = image_fixtures::EncodeRgbaPng(4, 3, Fill(4, 3, kRed));
    ASSERT_TRUE(LoadSave_WriteSaveFile("bg.png", png.data(), png.size()));
    const std::vector<uint8_t> notImage = {'h', 'e', 'l', 'l', 'o'};
    ASSERT_TRUE(LoadSave_WriteSaveFile("bg.txt", notImage.data(), notImage.size()));

    const int32_t count = Background_GetCount();
    const int32_t added = Background_Add("bg.png", false, false, true);
    ASSERT_EQ(added, count);
    const CBackground* bg = Background_Get(added);
    EXPECT_EQ(bg->GetWidth(), 4);
    EXPECT_EQ(bg->GetHeight(), 3);
    EXPECT_GE(bg->texture, 0);
    bg->Draw(10, 10);
    EXPECT_EQ(At(13, 12), kRed);
    EXPECT_EQ(At(14, 12), kBlack);

    EXPECT_EQ(Background_Add("missing.png", false, false, true), -1);
    EXPECT_EQ(Background_Add("../outside.png", false, false, true), -1);
    EXPECT_EQ(Background_Add(nullptr, false, false, true), -1);
    EXPECT_EQ(Background_GetCount(), count + 1) << "nothing added for files found nowhere";
    {
        ConsoleCapture runner{RunnerConsole};
        const int32_t undecodable = Background_Add("bg.txt", false, false, true);
        ASSERT_GE(undecodable, 0);
        EXPECT_NE(runner.console.text.find("Failed to decode background data in bg.txt\n"), std::string::npos);
        EXPECT_EQ(Background_Get(undecodable)->texture, -1);
    }

    // Wider than the device allows: opaque red of the largest allowed size.
    const int32_t limit = DisplayM_GetMaxTextureSize();
    const std::vector<uint8_t> wide = image_fixtures::EncodeRgbaPng(limit + 1, 1, Fill(limit + 1, 1, kGreen));
    ASSERT_TRUE(LoadSave_WriteSaveFile("wide.png", wide.data(), wide.size()));
    {
        ConsoleCapture runner{RunnerConsole};
        const int32_t clamped = Background_Add("wide.png", false, false, true);
        EXPECT_EQ(Background_Get(clamped)->GetWidth(), limit);
        EXPECT_EQ(Background_Get(clamped)->bitmap[0], 0xFF);
        EXPECT_EQ(Background_Get(clamped)->bitmap[1], 0x00);
        EXPECT_NE(runner.console.text.find("exceeds maximum texture size of " + std::to_string(limit)),
                  std::string::npos);
    }
    // Far larger: the decoder refuses it before allocating anything.
    const int32_t side = ImageDecode_GetMaxSide();
    ImageDecode_SetMaxSide(2);
    {
        ConsoleCapture runner{RunnerConsole};
        const int32_t refused = Background_Add("bg.png", false, false, true);
        EXPECT_EQ(Background_Get(refused)->GetWidth(), 0);
    }
    ImageDecode_SetMaxSide(side);

    // Replacing loads into a slot in range, an empty one included; a URL replaces later.
    const int32_t empty = Background_GetCount();
    Background_AddEmpty();
    ASSERT_TRUE(Background_Delete(empty));
    EXPECT_FALSE(Background_Replace(Background_GetCount(), "bg.png", false, false, true));
    EXPECT_FALSE(Background_Replace(empty, "missing.png", false, false, true));
    EXPECT_TRUE(Background_ReplaceAlpha(empty, "bg.png", true));
    EXPECT_EQ(Background_Get(empty)->GetWidth(), 4);
    EXPECT_TRUE(Background_Assign(empty, empty)) << "assigning a background to itself keeps it";
    EXPECT_EQ(Background_Get(empty)->GetWidth(), 4);
    EXPECT_FALSE(Background_Assign(empty, Background_GetCount()));
    EXPECT_FALSE(Background_Replace(empty, "http://127.0.0.1:9/other.png", false, false, true));

    // A URL gives its new, empty slot at once.
    const int32_t url = Background_Add("http://127.0.0.1:9/bg.png", true, false, true);
    EXPECT_EQ(url, Background_GetCount() - 1);
    ASSERT_TRUE(Background_Exists(url));
    EXPECT_EQ(Background_Get(url)->GetWidth(), 0);
    HTTP_Shutdown();
    Async_DiscardPending();

    LoadSave_ResetRunState();
    if (oldXdg != nullptr) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    fs::remove_all(pattern);
}

TEST(HttpUrlForLog, CredentialsAndQueriesAreLeftOut) {
    const struct {
        const char* url;
        const char* logged;
    } cases[] = {
        {"https://user:secret@example.com/a/b.png?token=abc#frag", "https://example.com/a/b.png"},
        {"http://example.com/x.png", "http://example.com/x.png"},
        {"http://user@example.com", "http://example.com"},
        {"http://example.com/p@th/x.png", "http://example.com/p@th/x.png"},
        {"http://example.com?key=1", "http://example.com"},
    };
    for (const auto& c : cases) EXPECT_EQ(HTTP_UrlForLog(c.url), c.logged) << c.url;
}

}  // namespace
