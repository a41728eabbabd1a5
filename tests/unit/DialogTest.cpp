// The runner's dialogs: the asynchronous queue and its event-63 maps, the cuts of long texts, the
// error dialog's buttons, the file dialogs and the zenity argument vectors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "DsTestSupport.h"
#include "Files/Code/Code_Error.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Run/Dialogs.h"
#include "Files/Runner/AsyncPass.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Options.h"
#include "Files/Runner/RunState.h"
#include "Files/Support/DsMap.h"
#include "Files/Variable/InstanceVariables.h"
#include "SDL/Dialog.h"
#include "SDL/Window.h"

namespace {

// What an event-63 delivery carried, read from async_load while the event ran.
struct Delivery {
    int32_t number = 0;
    std::vector<std::string> keys;  // "key=value" for each key present, in the order asked
    size_t shownAtDelivery = 0;
};

// This order is also the order of Delivery::keys, so the expected lists in the tests have to
// follow it, with the id first.
const std::vector<const char*> kMapKeys = {"id", "result", "value", "status", "username", "password"};

// Gives "key=value", or an empty string when the map or the key is missing. An empty text that is
// present still gives result="", so the two stay distinct. The lock is held until the value has
// been turned into text.
std::string Entry(int32_t map, const char* key) {
    CDsScopedLock lock;
    const CDS_Map* m = g_DsMaps.Get(map);
    const DsMapEntry* entry = m != nullptr ? m->Find(TestValue::Str(key)) : nullptr;
    if (entry == nullptr) return {};
    if (entry->value.Kind() == VALUE_STRING) return std::string(key) + "=\"" + RValue_GetStringText(&entry->value) + "\"";
    char number[64];
    // %g drops the fraction of whole numbers, so a stored 42.0 reads value=42.
    std::snprintf(number, sizeof number, "%s=%g", key, entry->value.real);
    return number;
}

// Globals, because the event runner is installed as the plain function Record, which cannot carry
// a reference to the fixture.
std::vector<Delivery> g_deliveries;
const ScriptedDialogs* g_script = nullptr;

// Stands in for the game's event code. It copies the keys out while the event runs and notes how
// many dialogs had been shown by then, which later tells whether the next one was opened before or
// after.
void Record(int32_t number) {
    Delivery d;
    d.number = number;
    for (const char* key : kMapKeys) {
        std::string e = Entry(g_AsyncLoadMap, key);
        if (!e.empty()) d.keys.push_back(e);
    }
    d.shownAtDelivery = g_script != nullptr ? g_script->Shown().size() : 0;
    g_deliveries.push_back(d);
}

DialogAnswer Press(DialogButton button, std::string text = {}, std::string password = {}) {
    return DialogAnswer{button, std::move(text), std::move(password)};
}

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // Requests left by an earlier test would otherwise be delivered into this one's list.
        Async_DiscardPending();
        g_deliveries.clear();
        g_script = &script;
        // The previous runner and back end are kept and put back in TearDown.
        m_runner = Async_SetEventRunner(Record);
        m_backend = Dialog_SetBackend(&script);
    }
    void TearDown() override {
        Async_DiscardPending();
        // Discarding the requests has to empty the dialog queue too; every test of this fixture
        // ends with that check.
        EXPECT_EQ(InputQuery_QueueLength(), 0);
        Dialog_SetBackend(m_backend);
        Async_SetEventRunner(m_runner);
        g_script = nullptr;
    }

    ScriptedDialogs script;
    ConsoleCapture output{OutputConsole};
    ConsoleCapture runner{RunnerConsole};

private:
    AsyncEventRunner m_runner = nullptr;
    DialogBackend* m_backend = nullptr;
};

// A player who answers only when the test says so.
class HeldDialogs : public DialogBackend {
public:
    struct Held : DialogSession {
        HeldDialogs* owner;
        explicit Held(HeldDialogs* o) : owner(o) {}
        // Each answered dialog uses up one release. With released = 1 the first session finishes,
        // and the one opened after it finds 0 and stays open even if it is polled in the same
        // pass.
        bool Poll(DialogAnswer& answer) override {
            if (owner->released == 0) return false;
            --owner->released;
            answer = Press(DialogButton::Ok);
            return true;
        }
    };
    DialogAnswer Run(const DialogRequest&) override { return {}; }
    std::unique_ptr<DialogSession> Open(const DialogRequest& request) override {
        // Recorded on opening, not on answering, so the tests can see which dialog is on screen.
        opened.push_back(request.text);
        return std::make_unique<Held>(this);
    }
    void SetClipboardText(const std::string&) override {}

    std::vector<std::string> opened;
    int released = 0;
};

TEST_F(Dialogs, ASecondMessageWaitsUntilTheFirstIsAnsweredAndDelivered) {
    HeldDialogs player;
    Dialog_SetBackend(&player);
    const int32_t first = InputQuery_MessageAsync("Game", "first");
    const int32_t second = InputQuery_MessageAsync("Game", "second");
    EXPECT_NE(first, second);
    EXPECT_EQ(player.opened, std::vector<std::string>{"first"}) << "the first is shown at once";

    HandleAsync();
    EXPECT_TRUE(g_deliveries.empty()) << "nothing is answered yet";
    EXPECT_EQ(player.opened.size(), 1u);

    player.released = 1;
    // One pass does three things: it takes the answer, delivers the event and opens the second
    // dialog, which then remains as the only entry in the queue.
    HandleAsync();
    ASSERT_EQ(g_deliveries.size(), 1u);
    EXPECT_EQ(g_deliveries[0].number, kAsyncDialog);
    EXPECT_EQ(g_deliveries[0].keys, (std::vector<std::string>{"id=" + std::to_string(first), "status=1"}));
    EXPECT_EQ(player.opened, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(InputQuery_QueueLength(), 1);

    player.released = 1;
    HandleAsync();
    ASSERT_EQ(g_deliveries.size(), 2u);
    EXPECT_EQ(g_deliveries[1].keys[0], "id=" + std::to_string(second));
    EXPECT_EQ(InputQuery_QueueLength(), 0);
    // The player is a local, so the back end must stop pointing to it before the test returns.
    Dialog_SetBackend(&script);
}

// The next dialog is shown by the answered one's result handler, as its event is delivered:
// already on screen while that event's code runs.
TEST_F(Dialogs, TheNextDialogIsShownAsTheAnsweredOnesEventIsDelivered) {
    script.Add(Press(DialogButton::Ok));
    script.Add(Press(DialogButton::Ok));
    InputQuery_MessageAsync("Game", "first");
    InputQuery_MessageAsync("Game", "second");
    EXPECT_EQ(script.Shown().size(), 1u);
    HandleAsync();
    ASSERT_FALSE(g_deliveries.empty());
    // Both had been shown while the first event ran: the second dialog does not wait for that
    // event to end.
    EXPECT_EQ(g_deliveries[0].shownAtDelivery, 2u);
}

// One request answered by one press, and the map its event carries (without the id).
struct AnswerCase {
    const char* name;
    DialogRequestKind kind;
    DialogAnswer press;
    std::vector<std::string> keys;
    // Compared in every case; an empty string means that this kind of answer must print nothing.
    const char* finishedLine;  // the question's line on RunnerConsole
};

TEST_F(Dialogs, EachKindOfAnswerGivesItsMap) {
    // A typed text is sent as it is together with the number it starts with, so 42abc gives the
    // value 42. Without Ok, the typed text is dropped. A message has status 1 however it was
    // closed. A login's status is the byte length of the name with its terminating zero, 3 + 1 = 4
    // for ann, but 0 for an empty name or a cancelled dialog; the password is sent even when the
    // name is empty.
    const AnswerCase cases[] = {
        {"integer typed 42abc", DialogRequestKind::TextInput, Press(DialogButton::Ok, "42abc"),
         {"result=\"42abc\"", "value=42", "status=1"}, ""},
        {"text cancelled", DialogRequestKind::TextInput, Press(DialogButton::Cancel), {"result=\"\"", "value=0", "status=0"}, ""},
        {"text closed", DialogRequestKind::TextInput, Press(DialogButton::None, "typed"),
         {"result=\"\"", "value=0", "status=0"}, ""},
        {"question yes", DialogRequestKind::Question, Press(DialogButton::Yes), {"result=\"1\"", "value=1", "status=1"},
         "Finished dialog - IDOK\n"},
        {"question no", DialogRequestKind::Question, Press(DialogButton::No), {"result=\"\"", "value=0", "status=0"},
         "Finished dialog - IDCANCEL\n"},
        {"message closed", DialogRequestKind::Message, Press(DialogButton::Cancel), {"status=1"}, ""},
        {"login", DialogRequestKind::Login, Press(DialogButton::Ok, "ann", "secret"),
         {"status=4", "username=\"ann\"", "password=\"secret\""}, ""},
        {"login without a name", DialogRequestKind::Login, Press(DialogButton::Ok, "", "secret"),
         {"status=0", "username=\"\"", "password=\"secret\""}, ""},
        {"login cancelled", DialogRequestKind::Login, Press(DialogButton::Cancel, "ann", "secret"),
         {"status=0", "username=\"\"", "password=\"\""}, ""},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_deliveries.clear();
        // The console capture lives as long as the fixture, so the line of the previous case has
        // to be removed.
        runner.console.text.clear();
        script.Add(c.press);
        int32_t id = -1;
        switch (c.kind) {
            case DialogRequestKind::TextInput: id = InputQuery_GetStringAsync("Game", "Number?", "10"); break;
            case DialogRequestKind::Question: id = InputQuery_QuestionAsync("Game", "Sure?"); break;
            case DialogRequestKind::Message: id = InputQuery_MessageAsync("Game", "Hi"); break;
            case DialogRequestKind::Login: id = InputQuery_LoginAsync("user", "pw"); break;
        }
        // The scripted answer is ready at once, so a single pass polls the dialog and delivers its
        // event.
        HandleAsync();
        ASSERT_EQ(g_deliveries.size(), 1u);
        // The id is known only at run time, so it is put in front of the keys from the table.
        std::vector<std::string> expected = {"id=" + std::to_string(id)};
        expected.insert(expected.end(), c.keys.begin(), c.keys.end());
        EXPECT_EQ(g_deliveries[0].keys, expected);
        EXPECT_EQ(runner.console.text, c.finishedLine);
    }
}

TEST_F(Dialogs, TheDialogShowsTheRequestsTexts) {
    InputQuery_GetStringAsync("Game", "Number?", "10");
    InputQuery_LoginAsync("user", "pw");
    // No answers are scripted. The first dialog has to finish all the same, or the login would not
    // be shown in this pass.
    HandleAsync();
    ASSERT_EQ(script.Shown().size(), 2u);
    const DialogRequest& input = script.Shown()[0];
    EXPECT_EQ(input.kind, DialogKind::TextInput);
    EXPECT_EQ(input.title, "Game");
    EXPECT_EQ(input.text, "Number?");
    EXPECT_EQ(input.defaultText, "10");
    const DialogRequest& login = script.Shown()[1];
    EXPECT_EQ(login.kind, DialogKind::Login);
    // The caller gives no title for a login; the request brings its own.
    EXPECT_EQ(login.title, "Login");
    EXPECT_EQ(login.defaultText, "user");
    EXPECT_EQ(login.defaultPassword, "pw");
}

std::string Repeat(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

std::string Quoted(const std::string& key, const std::string& text) { return key + "=\"" + text + "\""; }

// Defaults and typed texts are cut to 8193 bytes, never inside a character.
TEST_F(Dialogs, LongTextsAreCutToTheAreaAtACharacterBoundary) {
    const std::string longAscii(9000, 'a');
    const std::string longTwoByte = Repeat("\xC3\xA9", 5000);  // 10000 bytes of e-acute
    // The limit of 8193 is odd and these characters take two bytes, so 4096 of them fill 8192. The
    // one byte left over could hold only half a character and stays unused.
    const std::string cutTwoByte = Repeat("\xC3\xA9", 4096);   // 8192 bytes

    script.Add(Press(DialogButton::Ok, longTwoByte));
    script.Add(Press(DialogButton::Ok, longTwoByte, longAscii));
    InputQuery_GetStringAsync("Game", "Text?", longAscii.c_str());
    InputQuery_LoginAsync(longTwoByte.c_str(), longAscii.c_str());
    HandleAsync();

    ASSERT_EQ(script.Shown().size(), 2u);
    // With one-byte characters the limit is reached exactly.
    EXPECT_EQ(script.Shown()[0].defaultText, longAscii.substr(0, 8193));
    EXPECT_EQ(script.Shown()[1].defaultText, cutTwoByte) << "the login's defaults are cut like the input's";
    EXPECT_EQ(script.Shown()[1].defaultPassword, longAscii.substr(0, 8193));

    ASSERT_EQ(g_deliveries.size(), 2u);
    EXPECT_EQ(g_deliveries[0].keys[1], Quoted("result", cutTwoByte));
    // 8192 bytes of cut name and the terminating zero. The status follows the name after the cut,
    // not the 10000 bytes typed.
    EXPECT_EQ(g_deliveries[1].keys[1], "status=8193");
    EXPECT_EQ(g_deliveries[1].keys[2], Quoted("username", cutTwoByte));
    EXPECT_EQ(g_deliveries[1].keys[3], Quoted("password", longAscii.substr(0, 8193)));
}

TEST_F(Dialogs, ModalTextInputCutsItsDefaultAndAnswer) {
    // Given a text beforehand, so that a cancelled dialog writing an empty answer would be
    // noticed.
    std::string answer = "before";
    script.Add(Press(DialogButton::Cancel));
    EXPECT_FALSE(InputQuery_GetString("Game", "Name?", std::string(9000, 'd').c_str(), answer));
    EXPECT_EQ(answer, "before") << "a cancelled dialog leaves the answer";
    EXPECT_EQ(script.Shown()[0].defaultText.size(), 8193u);

    script.Add(Press(DialogButton::Ok, Repeat("\xE2\x82\xAC", 3000)));  // 9000 bytes of euro signs
    EXPECT_TRUE(InputQuery_GetString("Game", "Name?", "", answer));
    // Three bytes each: 2731 * 3 = 8193, so here the limit falls on a character boundary and
    // nothing more is dropped.
    EXPECT_EQ(answer, Repeat("\xE2\x82\xAC", 2731));
    EXPECT_TRUE(g_deliveries.empty()) << "modal dialogs post nothing";
    EXPECT_EQ(Async_PendingCount(), 0);
}

// Only Yes or No answer a question: a dismissed one (closed, Escape) is shown again, modal or
// not; one that cannot be shown at all (the script run out) is No.
TEST_F(Dialogs, ADismissedQuestionIsAskedAgainUntilYesOrNo) {
    // The first call uses up Cancel, Cancel and Yes, three dialogs. The second gets the last
    // Cancel and then an empty script, two more, which makes the five counted below.
    for (DialogButton press : {DialogButton::Cancel, DialogButton::Cancel, DialogButton::Yes, DialogButton::Cancel})
        script.Add(Press(press));
    EXPECT_TRUE(InputQuery_ShowQuestion("Game", "Sure?"));
    EXPECT_EQ(script.Shown().size(), 3u);
    EXPECT_FALSE(InputQuery_ShowQuestion("Game", "Again?")) << "dismissed, then nothing left to ask with";
    EXPECT_EQ(script.Shown().size(), 5u);

    runner.console.text.clear();
    script.Add(Press(DialogButton::Cancel));
    script.Add(Press(DialogButton::No));
    const int32_t id = InputQuery_QuestionAsync("Game", "Sure?");
    // Showing the question again may take another pass, so a few are allowed; the loop ends with
    // the first delivery.
    for (int pass = 0; pass < 3 && g_deliveries.empty(); ++pass) HandleAsync();
    ASSERT_EQ(g_deliveries.size(), 1u);
    EXPECT_EQ(g_deliveries[0].keys,
              (std::vector<std::string>{"id=" + std::to_string(id), "result=\"\"", "value=0", "status=0"}));
    // The five from before and two for this question. The dismissed one posts no event and prints
    // no line.
    EXPECT_EQ(script.Shown().size(), 7u);
    EXPECT_EQ(runner.console.text, "Finished dialog - IDCANCEL\n") << "one answer, the No";
}

TEST_F(Dialogs, DiscardedRequestsLeaveTheQueueAndTheNextRequestIsShown) {
    InputQuery_MessageAsync("Game", "one");
    InputQuery_QuestionAsync("Game", "two");
    EXPECT_EQ(InputQuery_QueueLength(), 2);
    // The first of the two is already on screen. If it stayed in the queue, no later request would
    // ever be opened.
    Async_DiscardPending();
    EXPECT_EQ(InputQuery_QueueLength(), 0);

    script.Add(Press(DialogButton::Ok));
    InputQuery_MessageAsync("Game", "three");
    HandleAsync();
    EXPECT_EQ(script.Shown().back().text, "three");
    EXPECT_EQ(g_deliveries.size(), 1u);
}

TEST_F(Dialogs, AnsweringAMissingRequestChangesNothing) {
    // No request has this id, as when an answer comes after its request was discarded. It must be
    // dropped without posting an event.
    InputQuery_Answer(987654, 1, "late");
    InputQuery_AnswerLogin(987654, "late", "pw");
    HandleAsync();
    EXPECT_TRUE(g_deliveries.empty());
}

// ---------------------------------------------------------------------------------------------
// The error dialog.

struct ErrorCase {
    const char* name;
    bool canIgnore;
    std::vector<DialogButton> presses;
    bool aborted;
    // What was copied, one entry for each copy.
    std::vector<std::string> clipboard;
    // One entry each time the dialog appears, including the times it is shown again after a button
    // that does not end it.
    std::vector<std::string> shownTexts;
};

TEST_F(Dialogs, ErrorDialogButtons) {
    const std::string text = "\r\n___\r\nbad";
    // Copy and Clear do not end the dialog: it comes back for another choice. Clear replaces the
    // text by a single blank, and a Copy after that puts nothing on the clipboard. For an error
    // that cannot be ignored, Ignore is not accepted and the dialog is shown again. Closing an
    // ignorable one without a choice counts as not aborted.
    const ErrorCase cases[] = {
        {"abort", true, {DialogButton::Abort}, true, {}, {text}},
        {"ignore", true, {DialogButton::Ignore}, false, {}, {text}},
        {"copy then ignore", true, {DialogButton::Copy, DialogButton::Ignore}, false, {text}, {text, text}},
        {"clear, copy, abort", true, {DialogButton::Clear, DialogButton::Copy, DialogButton::Abort}, true, {},
         {text, " ", " "}},
        {"a fatal error has no ignore", false, {DialogButton::Ignore, DialogButton::Abort}, true, {}, {text, text}},
        {"closed without a choice", true, {}, false, {}, {text}},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player for each case, so that its lists of dialogs and copies start empty.
        ScriptedDialogs player;
        for (DialogButton b : c.presses) player.Add(Press(b));
        Dialog_SetBackend(&player);
        EXPECT_EQ(InputQuery_ErrorDialog(text, c.canIgnore), c.aborted);
        EXPECT_EQ(player.Clipboard(), c.clipboard);
        std::vector<std::string> shown;
        for (const DialogRequest& r : player.Shown()) {
            EXPECT_EQ(r.title, "Code Error");
            EXPECT_EQ(r.canIgnore, c.canIgnore);
            shown.push_back(r.text);
        }
        EXPECT_EQ(shown, c.shownTexts);
    }
    // The last player is already destroyed here, so the fixture's script is put back.
    Dialog_SetBackend(&script);
}

class ErrorPath : public Dialogs {
protected:
    void SetUp() override {
        // The base goes first, since it installs the script that the error dialogs are shown
        // through.
        Dialogs::SetUp();
        m_commandLine = g_CommandLine;
        // With a catcher set, an error could be taken by it; none is set here, so that ShowError
        // goes through to the dialog.
        m_catcher = Error_SetCatcher(nullptr);
        // Either switch alone would hide the dialog, so both are set to let it show.
        g_CommandLine.headless = false;
        g_CommandLine.showErrors = true;
        Reset();
    }
    void TearDown() override {
        Reset();
        Error_SetCatcher(m_catcher);
        g_CommandLine = m_commandLine;
        Dialogs::TearDown();
    }
    // A fatal error leaves its flags set and the room at kRoomStop, which the next error or test
    // would take for its own result.
    static void Reset() {
        g_FatalErrorShown = false;
        g_ErrorOccurred = false;
        g_Options.errorsFatal = false;
        Run_NewRoom = kRoomNone;
    }

private:
    RunnerCommandLine m_commandLine;
    ErrorCatcher m_catcher = nullptr;
};

TEST_F(ErrorPath, IgnoreLetsTheGameGoOnAndAbortStopsIt) {
    script.Add(Press(DialogButton::Ignore));
    ShowError("first\tproblem", false);
    EXPECT_EQ(Run_NewRoom, kRoomNone);
    ASSERT_EQ(script.Shown().size(), 1u);
    // The dialog's text is framed by line breaks and a ruler of 43 underscores, and the tab is
    // replaced by blanks.
    EXPECT_EQ(script.Shown()[0].text, "\r\n" + std::string(43, '_') + "\r\nfirst       problem");
    EXPECT_TRUE(script.Shown()[0].canIgnore);

    script.Add(Press(DialogButton::Abort));
    ShowError("second", false);
    // The error was raised as not fatal; the answer alone stops the game.
    EXPECT_EQ(Run_NewRoom, kRoomStop) << "Abort makes the error fatal";
    EXPECT_TRUE(g_FatalErrorShown);
}

TEST_F(ErrorPath, NoDialogWhenHeadlessOrWithNoErrors) {
    // In the first run only headless hides the dialog, as errors are to be shown; in the second
    // only showErrors = false does.
    for (bool headless : {true, false}) {
        Reset();
        g_CommandLine.headless = headless;
        g_CommandLine.showErrors = headless;  // each run hides it one way
        output.console.text.clear();
        ShowError("hidden", true);
        EXPECT_TRUE(script.Shown().empty());
        // Searched for rather than compared whole, as other output may stand around it.
        EXPECT_NE(output.console.text.find("ERROR!!! :: hidden\n"), std::string::npos);
        EXPECT_EQ(Run_NewRoom, kRoomStop) << "a fatal error still stops the game";
    }
}

// ---------------------------------------------------------------------------------------------
// File dialogs and the back ends' own forms.

TEST_F(Dialogs, SaveDialogAddsTheFiltersExtensionToANameWithoutOne) {
    script.Add(Press(DialogButton::Ok, "/tmp/game/notes"));
    script.Add(Press(DialogButton::Ok, "/tmp/game.d/notes.md"));
    script.Add(Press(DialogButton::Cancel, "/tmp/ignored"));
    // The name has no extension, so the filter's is added. The next one keeps its .md although the
    // filter does not list it, and the third gives an empty name because it was cancelled,
    // whatever path came with it.
    EXPECT_EQ(Dialog_GetSaveFileName("Text|*.txt", "notes", "/tmp", "Save"), "/tmp/game/notes.txt");
    EXPECT_EQ(Dialog_GetSaveFileName("Text|*.txt", "notes", nullptr, nullptr), "/tmp/game.d/notes.md");
    EXPECT_EQ(Dialog_GetSaveFileName("Text|*.txt", nullptr, nullptr, nullptr), "");
    EXPECT_EQ(script.Shown()[0].kind, DialogKind::SaveFile);
    EXPECT_EQ(script.Shown()[0].folder, "/tmp");
    EXPECT_EQ(script.Shown()[0].title, "Save");

    // A filter is made of pairs, label and patterns, separated by bars. The first pattern of the
    // first pair decides: *.png;*.jpg gives png. The pattern *.* names no extension, and *.txt
    // alone is a label without patterns.
    const std::pair<const char*, const char*> extensions[] = {
        {"Text|*.txt", "txt"}, {"Text|*.txt|All|*.*", "txt"}, {"Images|*.png;*.jpg", "png"},
        {"All|*.*", ""},       {"*.txt", ""},                {nullptr, ""},
    };
    for (const auto& [filter, extension] : extensions)
        EXPECT_EQ(Dialog_DefaultExtension(filter), extension) << (filter ? filter : "null");
}

TEST(DialogBackend, ZenityGetsOneArgumentPerSettingAndLabelsShownAsTheyAre) {
    DialogRequest input;
    input.kind = DialogKind::TextInput;
    input.title = "My Game";
    // Zenity reads a label as markup with escapes, so the angle brackets and the ampersand become
    // entities and the backslash is doubled; the player then sees the text as written.
    input.text = "<b>A & B</b> \\n";
    // Joined to its option by an equals sign, so a text that starts with a dash cannot be taken
    // for an option. It is no label and stays unescaped.
    input.defaultText = "-rf";
    EXPECT_EQ(Dialog_ZenityArguments(input),
              (std::vector<std::string>{"zenity", "--entry", "--title=My Game",
                                        "--text=&lt;b&gt;A &amp; B&lt;/b&gt; \\\\n", "--entry-text=-rf"}));

    DialogRequest login;
    login.kind = DialogKind::Login;
    login.defaultText = "ann";
    login.defaultPassword = "pw";
    // An entry dialog has a single field, so a login takes two runs: step 0 asks for the name and
    // step 1 for the password, with the input hidden.
    EXPECT_EQ(Dialog_ZenityArguments(login, 0),
              (std::vector<std::string>{"zenity", "--entry", "--title=Login", "--text=Username", "--entry-text=ann"}));
    EXPECT_EQ(Dialog_ZenityArguments(login, 1), (std::vector<std::string>{"zenity", "--entry", "--hide-text",
                                                                           "--title=Login", "--text=Password",
                                                                           "--entry-text=pw"}));

    DialogRequest save;
    save.kind = DialogKind::SaveFile;
    save.filter = "Text|*.txt;*.log|All|*.*";
    save.folder = "/home/p";
    save.defaultText = "a b";
    // Folder and name become one path, and its blank needs no quotes because the whole is a single
    // argument. Inside a filter the semicolons between patterns become blanks.
    EXPECT_EQ(Dialog_ZenityArguments(save),
              (std::vector<std::string>{"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                        "--filename=/home/p/a b", "--file-filter=Text | *.txt *.log",
                                        "--file-filter=All | *.*"}));

    DialogRequest message;
    message.kind = DialogKind::Message;
    EXPECT_TRUE(Dialog_ZenityArguments(message).empty()) << "message boxes are not zenity's";
}

TEST(DialogBackend, ScriptLinesNameAButtonAndOptionalTexts) {
    // The first word is the button, then comes the text up to a tab, then the password. Only the
    // first blank separates, so "two words" stays together, and a tab right after it leaves the
    // text empty. An unknown word gives no button.
    const struct {
        const char* line;
        DialogButton button;
        const char* text;
        const char* password;
    } cases[] = {
        {"ok", DialogButton::Ok, "", ""},
        {"ok 42abc", DialogButton::Ok, "42abc", ""},
        {"ok two words", DialogButton::Ok, "two words", ""},
        {"ok ann\tsecret", DialogButton::Ok, "ann", "secret"},
        {"ok \tsecret", DialogButton::Ok, "", "secret"},
        {"clear", DialogButton::Clear, "", ""},
        {"maybe", DialogButton::None, "", ""},
    };
    for (const auto& c : cases) {
        const DialogAnswer a = Dialog_ParseAnswer(c.line);
        EXPECT_EQ(a.button, c.button) << c.line;
        EXPECT_EQ(a.text, c.text) << c.line;
        EXPECT_EQ(a.password, c.password) << c.line;
    }
}

TEST(DialogBackend, WithoutADisplayEveryDialogIsClosedWithoutAChoice) {
    const RunnerCommandLine saved = g_CommandLine;
    g_CommandLine.headless = true;  // a headless run has no window-system dialogs, display or not
    DialogBackend& system = Dialog_Backend();
    DialogRequest question;
    question.kind = DialogKind::Question;
    EXPECT_EQ(system.Run(question).button, DialogButton::None);
    auto session = system.Open(question);
    DialogAnswer answer;
    // Preset to another button, so the None expected below must have been written by Poll.
    answer.button = DialogButton::Yes;
    ASSERT_TRUE(session->Poll(answer));
    EXPECT_EQ(answer.button, DialogButton::None);
    EXPECT_FALSE(Window_ShowMessageBox("title", "text"));
    g_CommandLine = saved;
}

// The system back end with a stand-in zenity first on PATH and a display named: the script gets
// its arguments as they are (no shell), and its output and exit status become the answer.
class FakeZenity : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time out of each other's directory.
        m_dir = std::filesystem::temp_directory_path() / ("corvane-zenity-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        // Each argument goes on a line of its own, and the log is appended to, so several runs add
        // up in it. The stream is a temporary and is closed at the end of this statement, before
        // the script can be run.
        std::ofstream(m_dir / "zenity") << "#!/bin/sh\n"
                                           "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$ZENITY_LOG\"; done\n"
                                           "printf '%s\\n' \"$ZENITY_ANSWER\"\n"
                                           "exit \"$ZENITY_EXIT\"\n";
        std::filesystem::permissions(m_dir / "zenity", std::filesystem::perms::owner_all);
        for (const char* name : {"PATH", "DISPLAY"}) {
            const char* value = std::getenv(name);
            // An unset variable is remembered as such, so that TearDown removes it again instead
            // of leaving it set but empty.
            m_saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("PATH", (m_dir.string() + ":/usr/bin:/bin").c_str(), 1);
        setenv("DISPLAY", ":99", 1);
        setenv("ZENITY_LOG", (m_dir / "args.txt").c_str(), 1);
        setenv("ZENITY_ANSWER", "42abc", 1);
        setenv("ZENITY_EXIT", "0", 1);
        m_commandLine = g_CommandLine;
        g_CommandLine.headless = false;
        // No back end set means that Dialog_Backend gives the system's own.
        m_backend = Dialog_SetBackend(nullptr);
    }
    void TearDown() override {
        Dialog_SetBackend(m_backend);
        g_CommandLine = m_commandLine;
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::filesystem::remove_all(m_dir);
    }
    // Reads the log and removes it, so each call returns only the runs since the last one. The
    // program's own name is not among the lines, as the script logs just its parameters.
    std::vector<std::string> Arguments() {
        std::vector<std::string> lines;
        std::ifstream in(m_dir / "args.txt");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::filesystem::remove(m_dir / "args.txt");
        return lines;
    }

private:
    std::filesystem::path m_dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
    RunnerCommandLine m_commandLine;
    DialogBackend* m_backend = nullptr;
};

TEST_F(FakeZenity, TextInputRunsZenityWithTheArgumentVector) {
    DialogRequest request;
    request.kind = DialogKind::TextInput;
    request.title = "Game";
    // A shell would run the parts in $() and backquotes and split at the semicolon below. Arriving
    // unchanged shows that there is none in between.
    request.text = "Name? $(touch pwned) `id`";
    request.defaultText = "a;b";
    const DialogAnswer answer = Dialog_Backend().Run(request);
    EXPECT_EQ(answer.button, DialogButton::Ok);
    EXPECT_EQ(answer.text, "42abc");
    EXPECT_EQ(Arguments(), (std::vector<std::string>{"--entry", "--title=Game", "--text=Name? $(touch pwned) `id`",
                                                     "--entry-text=a;b"}));

    setenv("ZENITY_EXIT", "1", 1);
    EXPECT_EQ(Dialog_Backend().Run(request).button, DialogButton::Cancel);
}

TEST_F(FakeZenity, AModelessLoginAsksForNameThenPasswordAndAnswersWhenBothAreIn) {
    DialogRequest request;
    request.kind = DialogKind::Login;
    request.defaultText = "ann";
    request.defaultPassword = "pw";
    auto session = Dialog_Backend().Open(request);
    DialogAnswer answer;
    // Bounds the wait, so a login that never finishes fails on the button below instead of
    // hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!session->Poll(answer) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Both runs print the same text, so name and password are equal here; the order of the
    // questions is seen from the arguments.
    EXPECT_EQ(answer.button, DialogButton::Ok);
    EXPECT_EQ(answer.text, "42abc");
    EXPECT_EQ(answer.password, "42abc");
    const std::vector<std::string> args = Arguments();
    // Four arguments for the name, at 0 to 3, and five for the password, at 4 to 8, as the second
    // run has --hide-text in addition.
    ASSERT_EQ(args.size(), 9u);
    EXPECT_EQ(args[3], "--entry-text=ann");
    EXPECT_EQ(args[4], "--entry");
    EXPECT_EQ(args[5], "--hide-text");
    EXPECT_EQ(args[8], "--entry-text=pw");
}

}  // namespace
