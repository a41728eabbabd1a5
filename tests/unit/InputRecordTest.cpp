// Input recording and playback: one fixed frame of the visible state per step.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Files/Runner/CommandLine.h"
#include "InputFixture.h"

namespace {

namespace fs = std::filesystem;

// Records steps of input to a temporary file and plays them back, comparing what scripts see each
// time. Open sets the command line options and opens the file through them, Step writes or reads
// one frame, and Seen turns the visible state into a string that can be compared. The frame layout
// is also checked byte by byte without a file. The command line is global, so it is saved before
// each test and restored after it.
class InputRecordTest : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        m_commandLine = g_CommandLine;
        // The process id keeps test processes that run at the same time from sharing a file.
        m_file = fs::temp_directory_path() / ("corvane-input-" + std::to_string(getpid()) + ".rec");
    }
    void TearDown() override {
        // The base goes first because its reset closes the record file, which is then removed.
        InputFixture::TearDown();
        g_CommandLine = m_commandLine;
        fs::remove(m_file);
    }
    void Open(bool record, bool playback) {
        g_CommandLine.record = record;
        g_CommandLine.playback = playback;
        g_CommandLine.recordFile = m_file.string();
        IO_OpenRecordFile();
    }
    fs::path m_file;

private:
    RunnerCommandLine m_commandLine;
};

constexpr int32_t A = 'A', B = 'B';

// What scripts see in one step.
std::string Seen() {
    // The typed text, then down, pressed and released digits for A and for B, then the same three
    // for the left button with wheel up behind them, then the mouse position. The third step below
    // reads "h 001 000 1101 12,34".
    std::string s = IO_GetKeyboardString();
    for (int32_t key : {A, B}) s += " " + std::to_string(IO_KeyDown(key)) + std::to_string(IO_KeyPressed(key)) +
                                    std::to_string(IO_KeyReleased(key));
    s += " " + std::to_string(IO_ButtonDown(kMouseLeft, 0)) + std::to_string(IO_ButtonPressed(kMouseLeft, 0)) +
         std::to_string(IO_ButtonReleased(kMouseLeft, 0)) + std::to_string(IO_WheelUp(0));
    s += " " + std::to_string(IO_GetMouseWindowX()) + "," + std::to_string(IO_GetMouseWindowY());
    return s;
}

TEST_F(InputRecordTest, PlaybackReproducesTheRecordedStepsAndIgnoresTheWindow) {
    const std::vector<std::function<void()>> steps = {
        [] { IO_OnKeyDown(A, false); IO_OnChar('h'); },
        [] { IO_OnKeyDown(A, true); IO_OnChar('i'); IO_OnMouseMove(12, 34); },
        [] { IO_OnKeyUp(A); IO_OnChar(8); IO_OnMouseDown(kMouseLeft, 12, 34); IO_OnWheelUp(); },
        [] { IO_OnKeyDown(B, false); IO_OnMouseUp(kMouseLeft, 12, 34); IO_OnChar('o'); },
    };
    Open(true, false);
    ASSERT_TRUE(IO_IsRecording());
    std::vector<std::string> recorded;
    for (const auto& messages : steps) {
        Step(messages);
        recorded.push_back(Seen());
    }
    IO_CloseRecordFile();
    // The file is nothing but frames, one per step and with no header, so four steps give four
    // frame lengths.
    EXPECT_EQ(fs::file_size(m_file), steps.size() * kInputFrameBytes);

    // Reset before opening, so that its own updates use up no frames and nothing left from
    // recording can pass for playback.
    Reset();
    Open(false, true);
    ASSERT_TRUE(IO_IsPlayingBack());
    for (size_t i = 0; i < steps.size(); ++i) {
        Step([] { IO_OnKeyDown('Z', false); IO_OnChar('z'); });  // the window's input never reaches scripts
        EXPECT_EQ(Seen(), recorded[i]) << "step " << i;
        EXPECT_FALSE(IO_KeyDown('Z'));
    }
    // After the last frame what was held stays held; the edges stay cleared.
    Step();
    // B went down in the last frame and stays held, but its pressed digit falls from 1 to 0, and
    // so does the left button's release.
    EXPECT_EQ(Seen(), "ho 000 100 0000 12,34");
}

TEST_F(InputRecordTest, FramesHoldTheFieldsAtFixedLittleEndianOffsets) {
    InputVisibleState state{};
    state.lastChar = 0x1234;
    state.keyboardString[0] = 'Q';
    state.lastKey = 0x01020304;
    state.currentKey = 7;
    state.keysDown[65] = 1;
    state.keysReleased[66] = 1;
    state.keysPressed[67] = 1;
    state.lastButton[9] = 3;
    state.currentButton[1] = 2;
    // Button arrays hold three entries per device, so this is device 2, button 1, at index 7.
    state.buttonsDown[2 * 3 + 1] = 1;
    state.buttonsPressed[29] = 1;
    state.wheelDown[9] = 1;
    state.cursorScreenX = -2;
    state.mouseWindowY = 0x0A0B;
    uint8_t frame[kInputFrameBytes] = {};
    InputRecord_Encode(state, frame);
    struct Byte {
        size_t offset;
        uint8_t value;
    };
    // Values of several bytes are stored lowest byte first: 0x1234 becomes 34 12, and -2 becomes
    // FE FF FF FF, checked at its first and last byte.
    const Byte expected[] = {
        {0, 0x34},    {1, 0x12},    {2, 'Q'},     {2052, 0x04}, {2055, 0x01}, {2056, 7},    {2060 + 65, 1},
        {2316 + 66, 1}, {2572 + 67, 1}, {2828 + 36, 3}, {2868 + 4, 2}, {2908 + 7, 1}, {2968 + 29, 1},
        {3008 + 9, 1}, {3018, 0xFE}, {3021, 0xFF}, {3030, 0x0B}, {3031, 0x0A}, {3033, 0},
    };
    for (const Byte& b : expected) EXPECT_EQ(frame[b.offset], b.value) << "offset " << b.offset;

    InputVisibleState back{};
    InputRecord_Decode(frame, sizeof frame, back);
    // Both states began zeroed, so this also catches a field that was not set above but came back
    // changed.
    EXPECT_EQ(std::memcmp(&back, &state, sizeof state), 0);

    // A frame cut short fills the fields it covers and leaves the rest.
    InputVisibleState partial{};
    partial.currentKey = 99;
    // lastKey ends at byte 2056 and is read whole. currentKey needs bytes 2056 to 2059, of which
    // only two are there, so it keeps 99 instead of being half overwritten.
    InputRecord_Decode(frame, 2058, partial);
    EXPECT_EQ(partial.lastKey, 0x01020304);
    EXPECT_EQ(partial.currentKey, 99);
}

TEST_F(InputRecordTest, BothOptionsPlayBackAndRecordNothing) {
    Open(true, false);
    Step([] { IO_OnChar('r'); });
    IO_CloseRecordFile();
    const auto size = fs::file_size(m_file);

    Reset();
    // Playback wins and the record flag is cleared, so the file just made is read and not
    // overwritten; its size is compared again after closing.
    Open(true, true);
    EXPECT_TRUE(IO_IsPlayingBack());
    EXPECT_FALSE(IO_IsRecording());
    EXPECT_FALSE(g_CommandLine.record);
    Step();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "r");
    IO_CloseRecordFile();
    EXPECT_EQ(fs::file_size(m_file), size);

    // A playback file that does not open leaves the game on window input.
    fs::remove(m_file);
    Reset();
    // With the file gone playback does not start, and the typed w reaches scripts as usual.
    Open(false, true);
    EXPECT_FALSE(IO_IsPlayingBack());
    Step([] { IO_OnChar('w'); });
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "w");
}

}  // namespace
