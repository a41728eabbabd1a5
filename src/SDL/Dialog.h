// The dialog back ends: what puts a question in front of the player and brings the answer back.
//
// The system back end shows message, question and error boxes with SDL's message box, and the
// text-input, login and file dialogs with `zenity` (started with an argument vector, never a
// shell) when it is installed and a display is present; without them every dialog answers at
// once as if closed. Headless runs get no window-system dialog at all.
//
// The scripted back end answers from a list, one button press per dialog shown. It stands in for
// the player in tests: a test installs one, or the environment variable CORVANE_DIALOG_SCRIPT
// names a file of answers, one press a line:
//     ok [TEXT]      OK with a typed text; for a login TEXT is the user name, a tab, the password
//     cancel | yes | no | abort | ignore | copy | clear
// A dialog shown after the list has run out is closed without a choice. Every dialog it shows
// is kept (tests read them) and logged as "dialog: KIND \"TITLE\" \"TEXT\"" on OutputConsole.
//
// A question box closed by the player without Yes or No (its close button; Escape presses
// neither) answers Cancel, as "cancel" does in a script: the dialog layer shows it again.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class DialogKind : int32_t {
    TextInput,
    Question,
    Message,
    Login,
    Error,
    OpenFile,
    SaveFile,
};

struct DialogRequest {
    DialogKind kind = DialogKind::Message;
    std::string title;
    std::string text;         // the prompt, question, message or error text
    std::string defaultText;  // a text input's default, a login's user name, a file dialog's file name
    std::string defaultPassword;
    bool canIgnore = false;   // the error dialog offers Ignore
    std::string filter;       // file dialogs: "name|patterns|name|patterns", patterns split by ';'
    std::string folder;       // file dialogs: the initial folder ("" none)
};

enum class DialogButton : int32_t {
    None,  // closed without a choice: no display, no script left, the window closed
    Ok,
    Cancel,
    Yes,
    No,
    Abort,
    Ignore,
    Copy,
    Clear,
};

struct DialogAnswer {
    DialogButton button = DialogButton::None;
    std::string text;      // typed text, login user name or chosen path
    std::string password;  // login
};

// A modeless dialog on screen. Poll never blocks: true once the player has answered (the answer
// is filled in). Destroying a session closes its dialog when the back end can.
class DialogSession {
public:
    virtual ~DialogSession() = default;
    virtual bool Poll(DialogAnswer& answer) = 0;
};

class DialogBackend {
public:
    virtual ~DialogBackend() = default;
    // Shows the dialog and waits for one button press.
    virtual DialogAnswer Run(const DialogRequest& request) = 0;
    // Shows the dialog and returns at once.
    virtual std::unique_ptr<DialogSession> Open(const DialogRequest& request) = 0;
    // Puts a text on the clipboard (the error dialog's Copy).
    virtual void SetClipboardText(const std::string& text) = 0;
    // Whether a dialog can be shown at all: false where there is no display to show it on, so
    // a caller can skip what it does only for a dialog's sake.
    virtual bool CanShow() { return true; }
};

// The first argument of the runner's program started again to show one message box
// (Dialog_MessageBoxMain); never a game's option.
inline constexpr char kMessageBoxOption[] = "--corvane-message-box";
// The whole program of that process: shows the box and gives the button's index as its exit
// code. When the game that started it ends, the box ends with it.
int Dialog_MessageBoxMain(int argc, char** argv);

// A quit asked for while the main thread may be waiting in a modal dialog (a signal, heard on
// another thread): the system back end's modal dialog on screen closes without a choice
// (DialogButton::None), and so does every one shown after it, at once, until Dialog_ShowAgain.
// Any thread.
void Dialog_CloseForQuit();
// The next game's run begins: its modal dialogs show again.
void Dialog_ShowAgain();

// The back end in use: one a test installed, else the scripted one when CORVANE_DIALOG_SCRIPT
// named a file at first use, else the system back end.
DialogBackend& Dialog_Backend();
// Installs a back end (tests); null goes back to the choice above. Returns the previous one.
DialogBackend* Dialog_SetBackend(DialogBackend* backend);
// Asked before every system dialog: a headless run gets none. The runner installs it; null (the
// default) never counts as headless.
void Dialog_SetHeadlessQuery(bool (*headless)());

class ScriptedDialogs : public DialogBackend {
public:
    explicit ScriptedDialogs(std::vector<DialogAnswer> answers = {});
    // Reads one answer per non-empty line in the format above; false when the file cannot be read.
    bool LoadFile(const std::string& path);
    void Add(DialogAnswer answer) { m_answers.push_back(std::move(answer)); }

    DialogAnswer Run(const DialogRequest& request) override;
    std::unique_ptr<DialogSession> Open(const DialogRequest& request) override;
    void SetClipboardText(const std::string& text) override { m_clipboard.push_back(text); }

    const std::vector<DialogRequest>& Shown() const { return m_shown; }
    const std::vector<std::string>& Clipboard() const { return m_clipboard; }
    size_t Remaining() const { return m_answers.size() - m_next; }

private:
    DialogAnswer Next(const DialogRequest& request);

    std::vector<DialogAnswer> m_answers;
    size_t m_next = 0;
    std::vector<DialogRequest> m_shown;
    std::vector<std::string> m_clipboard;
};

// One answer line of a script; a line that names no known button gives DialogButton::None.
DialogAnswer Dialog_ParseAnswer(const std::string& line);

// The argument vector the system back end gives zenity for a request (file and text dialogs;
// a login asks twice: step 0 the user name, step 1 the password). Empty for the other kinds.
std::vector<std::string> Dialog_ZenityArguments(const DialogRequest& request, int step = 0);
