// The dialog, splash, show and high-score built-ins, called through the built-in function table
// with a scripted player answering the dialogs.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "DsTestSupport.h"
#include "Files/Buffer/FileHandle.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Function/Function_Splash.h"
#include "Files/IO/Input.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Run/Dialogs.h"
#include "Files/Run/HighScore.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/RunState.h"
#include "MiscBuiltinFixture.h"
#include "SDL/Dialog.h"
#include "SDL/Window.h"
#include "ScriptErrorCatcher.h"

namespace {

// The expected texts below spell it "-7", so a row expecting that text asserts that the built-in
// wrote no result.
constexpr double kUnset = -7.0;  // a result the built-in leaves alone keeps this
constexpr int32_t kHeldKey = 65;

// Runs each built-in by name against a function table holding just the four families registered in
// SetUp. Dialogs go to a scripted player, which answers from a queue and records what was shown,
// so a test queues its answers first, makes its calls and then reads the record. The dialog
// backend, game header, window caption and high-score table are process-wide, so SetUp puts them
// in a known state and TearDown puts them back or resets them for the next test.
class DialogBuiltins : public ::testing::Test {
protected:
    // The table is freed first so that names registered by an earlier test are gone. The backend,
    // header and caption are saved before anything changes them. The cleared name is set before
    // HighScore_Clear because the clear writes that name into the rows.
    void SetUp() override {
        Code_Function_Free();
        Interaction_RegisterSplash();
        Interaction_RegisterMessages();
        Interaction_RegisterHighScore();
        Interaction_RegisterDialogSettings();
        m_backend = Dialog_SetBackend(&player);
        m_header = g_GameHeader;
        m_caption = Window_GetCaption();
        Window_SetCaption("My Game");
        HighScore_SetClearedName("<nobody>");
        HighScore_Clear();
        IO_Clear();
        IO_Update();  // the input layer's first merge is behind us
    }
    // The player is a member of this fixture and dies with it, so the earlier backend has to be
    // put back here or a later dialog would go through a dangling pointer. Requests still waiting
    // are dropped first, as the asynchronous test leaves its three unanswered.
    void TearDown() override {
        Async_DiscardPending();
        IO_Clear();
        Dialog_SetBackend(m_backend);
        g_GameHeader = m_header;
        Window_SetCaption(m_caption);
        HighScore_SetClearedName("<nobody>");
        HighScore_Clear();
        HighScore_Load(nullptr);
        // Files chosen in a dialog are added to these global lists, and entries left behind would
        // change what a later test finds allowed.
        Whitelist_Clear(ReadWhitelist);
        Whitelist_Clear(WriteWhitelist);
        Code_Function_Free();
    }

    // Runs a built-in on copies of the arguments; the result starts as kUnset.
    static OwnedValue Call(const char* name, const std::vector<OwnedValue>& arguments = {}) {
        int32_t index = -1;
        // A name that is registered must be called with exactly its registered argument count, so
        // a test that passes one too many or too few fails here with the name in the message. A
        // name that is not found skips this check and goes on to Builtin_Call.
        if (Code_FindFunction(name, index)) {
            EXPECT_EQ(Code_GetFunction(index)->argc, static_cast<int32_t>(arguments.size())) << name;
        }
        return Builtin_Call(name, arguments, OwnedValue(kUnset));
    }
    // The key counts as held once IO_Update has merged the press. The assertion keeps later checks
    // meaningful: without a key that was really down, finding it up after a call would prove
    // nothing. Being fatal, it ends just this helper, and the calling test runs on with the
    // failure recorded.
    static void HoldKey() {
        IO_OnKeyDown(kHeldKey, false);
        IO_Update();
        ASSERT_TRUE(IO_KeyDown(kHeldKey));
    }

    ScriptedDialogs player;
    // As members, the player and both captures are built before SetUp runs and outlive TearDown.
    ConsoleCapture runner{RunnerConsole};
    ConsoleCapture output{OutputConsole};

private:
    // Not owned: the backend that was active before the test, kept for TearDown to put back.
    DialogBackend* m_backend = nullptr;
    GameHeader m_header;
    std::string m_caption;
};

// Each row is one dialog closed with one scripted answer. For get_integer the leading digits
// count, so "12abc" gives 12 and "abc" gives 0, while Cancel leaves the result untouched. For
// get_string Cancel gives an empty string even though "Ann" had been typed.
TEST_F(DialogBuiltins, ModalDialogsGiveTheirAnswersAndForgetTheClosingInput) {
    const struct {
        const char* name;
        DialogAnswer press;
        std::vector<OwnedValue> args;
        const char* expected;  // the result's text form
    } cases[] = {
        {"get_integer", {DialogButton::Ok, "12abc", ""}, {OwnedValue("Number?"), OwnedValue(10.0)}, "12"},
        {"get_integer", {DialogButton::Ok, "abc", ""}, {OwnedValue("Number?"), OwnedValue(10.0)}, "0"},
        {"get_integer", {DialogButton::Cancel, "", ""}, {OwnedValue("Number?"), OwnedValue(10.0)}, "-7"},
        {"get_string", {DialogButton::Ok, "Ann", ""}, {OwnedValue("Name?"), OwnedValue("x")}, "\"Ann\""},
        {"get_string", {DialogButton::Cancel, "Ann", ""}, {OwnedValue("Name?"), OwnedValue("x")}, "\"\""},
        {"show_question", {DialogButton::Yes, "", ""}, {OwnedValue("Sure?")}, "1"},
        {"show_question", {DialogButton::No, "", ""}, {OwnedValue("Sure?")}, "0"},
        {"show_message", {DialogButton::Ok, "", ""}, {OwnedValue(3.5)}, "-7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.press.text);
        // The answer has to be queued before the call, because the modal dialog takes it while the
        // built-in is still running.
        player.Add(c.press);
        HoldKey();
        const OwnedValue r = Call(c.name, c.args);
        // Strings are quoted so that an empty one shows as two quote marks and text cannot pass
        // for a number. Reals are cut to whole numbers, which turns kUnset into "-7".
        const std::string text = r.Kind() == VALUE_STRING ? "\"" + r.Text() + "\"" : std::to_string(static_cast<int>(r.Real()));
        EXPECT_EQ(text, c.expected);
        EXPECT_FALSE(IO_KeyDown(kHeldKey));
        // The last dialog shown belongs to this row, and its title is the window caption set in
        // SetUp.
        EXPECT_EQ(player.Shown().back().title, "My Game");
    }
    // Eight rows must have opened eight dialogs in all, so index 0 below is the first get_integer
    // row and the last entry is the show_message row.
    ASSERT_EQ(player.Shown().size(), std::size(cases));
    EXPECT_EQ(player.Shown()[0].defaultText, "10") << "the default in its text form";
    EXPECT_EQ(player.Shown().back().text, "3.50") << "a real in the text form of values";
}

// The header flag is read when the call is made, so switching it between two calls of the same
// registered built-in is enough to change the text. TearDown restores the whole header.
TEST_F(DialogBuiltins, OlderGamesWriteLineBreaksAsHashSigns) {
    g_GameHeader.isVersion2 = false;
    Call("show_message", {OwnedValue("one#two")});
    g_GameHeader.isVersion2 = true;
    Call("show_message", {OwnedValue("one#two")});
    ASSERT_EQ(player.Shown().size(), 2u);
    EXPECT_EQ(player.Shown()[0].text, "one\ntwo");
    EXPECT_EQ(player.Shown()[1].text, "one#two");
}

// Ids grow in the order of the calls. The queue length counts the request on screen too: three are
// queued while one, the message, is shown. None is answered here.
TEST_F(DialogBuiltins, AsynchronousDialogsReturnTheirRequestIds) {
    const OwnedValue message = Call("show_message_async", {OwnedValue("hello")});
    const OwnedValue number = Call("get_integer_async", {OwnedValue("Number?"), OwnedValue(10.0)});
    const OwnedValue login = Call("get_login_async", {OwnedValue("ann"), OwnedValue("pw")});
    EXPECT_LT(message.Real(), number.Real());
    EXPECT_LT(number.Real(), login.Real());
    EXPECT_EQ(InputQuery_QueueLength(), 3);
    ASSERT_EQ(player.Shown().size(), 1u) << "one at a time";
    EXPECT_EQ(player.Shown()[0].kind, DialogKind::Message);
}

TEST_F(DialogBuiltins, ShowErrorReportsWithTheGivenFatality) {
    // The catcher has to exist before the call, since the error is raised while show_error runs
    // and is read back afterwards.
    ScriptErrorCatcher catcher;
    Call("show_error", {OwnedValue("custom"), OwnedValue(0.0)});
    EXPECT_EQ(ScriptErrorCatcher::Only(), "custom");
}

// The three answers are used up in order by the three calls. Opening a file grants reading alone
// and saving grants writing, so in.txt must be missing from the write list.
TEST_F(DialogBuiltins, ChosenFilesAreAllowedToTheFileBuiltins) {
    player.Add({DialogButton::Ok, "/elsewhere/in.txt", ""});
    player.Add({DialogButton::Ok, "/elsewhere/out", ""});
    player.Add({DialogButton::Cancel, "", ""});
    EXPECT_EQ(Call("get_open_filename", {OwnedValue("Text|*.txt"), OwnedValue("in.txt")}).Text(), "/elsewhere/in.txt");
    // The answer "/elsewhere/out" has no extension, so the built-in appends the one from the
    // filter "*.txt". The whitelist check below uses the extended name, the one a script goes on
    // to open.
    EXPECT_EQ(Call("get_save_filename_ext", {OwnedValue("Text|*.txt"), OwnedValue("out"), OwnedValue("/elsewhere"),
                                             OwnedValue("Save as")})
                  .Text(),
              "/elsewhere/out.txt");
    EXPECT_EQ(Call("get_open_filename_ext", {OwnedValue(""), OwnedValue(""), OwnedValue(""), OwnedValue("")}).Text(), "");
    EXPECT_TRUE(Whitelist_Allows(ReadWhitelist, "/elsewhere/in.txt"));
    EXPECT_FALSE(Whitelist_Allows(WriteWhitelist, "/elsewhere/in.txt"));
    EXPECT_TRUE(Whitelist_Allows(WriteWhitelist, "/elsewhere/out.txt"));
    // The second dialog takes its title from the fourth argument instead of the window caption.
    EXPECT_EQ(player.Shown()[1].title, "Save as");
}

// Each name prints one fixed line to the runner console, and the comparison is exact, so the
// spelling and spacing in the table are part of the expected behaviour. Whether held input is
// cleared differs from name to name and is checked as well.
TEST_F(DialogBuiltins, NamesThatAreNotThereSayItAndGiveFixedResults) {
    const struct {
        const char* name;
        int argc;
        const char* printed;
        const char* result;  // text form; "-7" when left alone
        bool clearsInput;
    } cases[] = {
        {"show_info", 0, "show_info(str) not supported\n", "-7", true},
        {"load_info", 1, "load_info(str) not supported\n", "0", false},
        {"show_message_ext", 4, "show_message_ext(str,but1,but2,but3) not impleneted\n", "1", true},
        {"message_background", 1, "message_background(back) not impleneted\n", "-7", false},
        {"message_size", 2, "message_size(w,h)not impleneted\n", "-7", false},
        {"message_text_font", 4, "message_text_font(name,size,color,style) not impleneted\n", "-7", false},
        {"show_menu", 2, "show_menu(str,default) not implemented.\n", "0", true},
        {"show_menu_pos", 4, "show_menu_pos(X,Y,str,default) not implemented.\n", "0", true},
        {"get_color", 1, "get_color(def) is not implemented\n", "0", true},
        {"get_directory", 1, "get_directory(dname) not implemented.\n", "\"\"", true},
        {"get_directory_alt", 2, "get_directory_alt(capt,root) not implemented.\n", "\"\"", true},
    };
    const OwnedValue zero(0.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The capture accumulates text, so it is emptied to compare each row with its own message
        // alone.
        runner.console.text.clear();
        HoldKey();
        const OwnedValue result = Call(c.name, std::vector<OwnedValue>(static_cast<size_t>(c.argc), zero));
        EXPECT_EQ(runner.console.text, c.printed);
        const std::string text = result.Kind() == VALUE_STRING ? "\"" + result.Text() + "\""
                                                               : std::to_string(static_cast<int>(result.Real()));
        EXPECT_EQ(text, c.result);
        EXPECT_EQ(IO_KeyDown(kHeldKey), !c.clearsInput);
        // Rows that leave input alone still have the key down here, so it is released before the
        // next row presses it again.
        IO_Clear();
    }
    EXPECT_TRUE(player.Shown().empty());
}

// ---------------------------------------------------------------------------------------------
// Splash, show and high scores.

TEST_F(DialogBuiltins, SplashAndShowCallsShowNothingAndOnlyTheShowsClearInput) {
    // One number and one string fill all the argument lists; what matters is their count, which
    // Call compares with the registered one.
    const OwnedValue n(1.0);
    const OwnedValue s("intro.png");
    const struct {
        const char* name;
        std::vector<OwnedValue> args;
        bool clearsInput;
    } cases[] = {
        {"splash_set_caption", {s}, false},       {"splash_set_fullscreen", {n}, false},
        {"splash_set_border", {n}, false},        {"splash_set_size", {n, n}, false},
        {"splash_set_adapt", {n}, false},         {"splash_set_top", {n}, false},
        {"splash_set_color", {n}, false},         {"splash_set_main", {n}, false},
        {"splash_set_scale", {n}, false},         {"splash_set_cursor", {n}, false},
        {"splash_set_interrupt", {n}, false},     {"splash_set_stop_key", {n}, false},
        {"splash_set_stop_mouse", {n}, false},    {"splash_show_image", {s, n}, true},
        {"splash_show_text", {s, n}, true},       {"splash_show_video", {s, n}, true},
        {"show_image", {s, n, n}, true},          {"show_text", {s, n, n, n}, true},
        {"show_video", {s, n, n}, true},          {"highscore_show", {n}, true},
        {"highscore_set_background", {n}, false}, {"highscore_set_border", {n}, false},
        {"highscore_set_font", {s, n, n}, false}, {"highscore_set_colors", {n, n, n}, false},
        {"highscore_show_ext", {n, n, n, n, n, s, n}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HoldKey();
        const OwnedValue result = Call(c.name, c.args);
        EXPECT_EQ(result.Real(), kUnset) << "no result";
        // The calls that show something drop the held key, while the settings calls must leave it
        // down.
        EXPECT_EQ(IO_KeyDown(kHeldKey), !c.clearsInput);
        IO_Clear();
    }
}

TEST_F(DialogBuiltins, HighScoreTableThroughTheBuiltins) {
    // The second string is the name given to empty rows, which the loop below finds after the
    // clear. Setting it does not replace the clear: the rows are rewritten by highscore_clear.
    Call("highscore_set_strings", {OwnedValue("A"), OwnedValue("-"), OwnedValue("B")});
    Call("highscore_clear");
    // Places count from 1, and a cleared table answers for all ten with a score of 0.
    for (int place = 1; place <= 10; ++place) {
        EXPECT_EQ(Call("highscore_name", {OwnedValue(static_cast<double>(place))}).Text(), "-");
        EXPECT_EQ(Call("highscore_value", {OwnedValue(static_cast<double>(place))}).Real(), 0.0);
    }
    Call("highscore_add", {OwnedValue("Ann"), OwnedValue(50.0)});
    // highscore_add_current takes its score from this global. 70 beats Ann's 50, so the new row
    // goes to place 1 and Ann moves to place 2.
    g_RunScalars.score = 70;
    HoldKey();
    Call("highscore_add_current");
    EXPECT_FALSE(IO_KeyDown(kHeldKey));
    // TearDown does not reset the score, so it is done here. The table keeps its own copy: place 1
    // still reads 70 below.
    g_RunScalars.score = 0;
    EXPECT_EQ(Call("highscore_name", {OwnedValue(1.0)}).Text(), "DEFAULT");
    EXPECT_EQ(Call("highscore_value", {OwnedValue(1.0)}).Real(), 70.0);
    EXPECT_EQ(Call("highscore_name", {OwnedValue(2.0)}).Text(), "Ann");
    EXPECT_EQ(Call("highscore_name", {OwnedValue(11.0)}).Text(), "") << "outside the table";
}

// One recorded draw call. The text is copied because the drawer gets just a pointer to it.
struct DrawnText {
    float x, y;
    std::string text;
};
// At namespace scope so that the drawer's lambdas, which capture nothing, can reach it. It is
// emptied before each drawing.
std::vector<DrawnText> g_drawn;

// Ten rows are drawn as a name followed by its score, so row r is found at entries 2r and 2r + 1.
// The row step is a whole number: a height of 95 gives 9, not 9.5, and the last row starts at 81.
TEST_F(DialogBuiltins, DrawHighScoreRowsAreATenthApartWithScoresEndingAtTheRightEdge) {
    static const HighScoreTextDrawer drawer = {
        [](float x, float y, const char* text) { g_drawn.push_back({x, y, text}); },
        [](const char* text) { return 6.0f * static_cast<float>(std::strlen(text)); },
    };
    // The drawer in place before is kept and put back right after each drawing, ahead of the
    // assertions, so a fatal failure cannot leave this one installed.
    const HighScoreTextDrawer* previous = HighScore_SetTextDrawer(&drawer);
    g_drawn.clear();
    HighScore_Add("Ann", 1234);
    Call("draw_highscore", {OwnedValue(0.0), OwnedValue(0.0), OwnedValue(200.0), OwnedValue(95.0)});
    HighScore_SetTextDrawer(previous);

    ASSERT_EQ(g_drawn.size(), 20u);
    for (int row = 0; row < 10; ++row) {
        const DrawnText& name = g_drawn[2 * row];
        const DrawnText& score = g_drawn[2 * row + 1];
        EXPECT_EQ(name.y, 9.0f * static_cast<float>(row));
        EXPECT_EQ(name.x, 0.0f);
        EXPECT_EQ(score.y, name.y);
        // The drawer reports 6 units per character, so "1234" is 24 wide and has to start at 176
        // to end at 200.
        EXPECT_EQ(score.x + 6.0f * static_cast<float>(score.text.size()), 200.0f);
    }
    EXPECT_EQ(g_drawn[0].text, "Ann");
    EXPECT_EQ(g_drawn[1].text, "1234");
    EXPECT_EQ(g_drawn[2].text, "<nobody>");

    // Corners at the ends of the integer range: the rows still step evenly downwards.
    HighScore_SetTextDrawer(&drawer);
    g_drawn.clear();
    // The height is 2147483647 + 2147483648 = 4294967295, more than a 32-bit integer holds, so the
    // step of 429496729 comes out right only if the difference is formed in a wider type.
    Call("draw_highscore", {OwnedValue(0.0), OwnedValue(-2147483648.0), OwnedValue(200.0), OwnedValue(2147483647.0)});
    HighScore_SetTextDrawer(previous);
    ASSERT_EQ(g_drawn.size(), 20u);
    // Entry 18 is the name in the tenth row, nine steps below the top: 1717986913 before rounding
    // to float. The sum is made in double, where it is exact.
    EXPECT_EQ(g_drawn[18].y, static_cast<float>(-2147483648.0 + 9 * 429496729.0));
}

}  // namespace
