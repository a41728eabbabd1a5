#include "SDL/Dialog.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "Files/IO/Posix/PosixFiles.h"
#include "Files/IO/Posix/PosixProcess.h"
#include "Files/Support/Common.h"
#include "SDL/Window.h"

namespace {

constexpr char kScriptVariable[] = "CORVANE_DIALOG_SCRIPT";
constexpr char kZenity[] = "zenity";
constexpr char kLoginTitle[] = "Login";
constexpr int kZenityOk = 0;

// ---------------------------------------------------------------------------------------------
// Names of kinds and buttons, for scripts and the log.

struct ButtonName {
    DialogButton button;
    const char* word;
};
constexpr ButtonName kButtonNames[] = {
    {DialogButton::Ok, "ok"},         {DialogButton::Cancel, "cancel"}, {DialogButton::Yes, "yes"},
    {DialogButton::No, "no"},         {DialogButton::Abort, "abort"},   {DialogButton::Ignore, "ignore"},
    {DialogButton::Copy, "copy"},     {DialogButton::Clear, "clear"},
};

constexpr const char* kKindNames[] = {"input", "question", "message", "login", "error", "open", "save"};

const char* KindName(DialogKind kind) { return kKindNames[static_cast<int32_t>(kind)]; }

// ---------------------------------------------------------------------------------------------
// The window system's availability.

bool NeverHeadless() { return false; }
bool (*s_headless)() = NeverHeadless;

bool DisplayPresent() {
    if (s_headless()) return false;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

bool ZenityInstalled() {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string list = path;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        // An empty entry is the working folder.
        const std::string program = (end > start ? list.substr(start, end - start) : std::string(".")) + '/' + kZenity;
        if (access(program.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// SDL message boxes.

struct BoxButton {
    DialogButton button;
    const char* label;
    Uint32 flags;
};

// The box process's exit codes: the index of the button pressed, or one of these.
constexpr int kBoxClosed = 254;
constexpr int kBoxNotShown = 255;

// Shows the box in this process: the index of the button pressed, kBoxClosed, or kBoxNotShown.
int ShowBoxHere(Uint32 boxFlags, const char* title, const char* text, const std::vector<SDL_MessageBoxButtonData>& data) {
    SDL_MessageBoxData box{};
    box.flags = boxFlags | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.title = title;
    box.message = text;
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return kBoxNotShown;
    return pressed >= 0 && pressed < static_cast<int>(data.size()) ? pressed : kBoxClosed;
}

// The box runs in a process of its own, the runner's program started again with
// kMessageBoxOption (Dialog_MessageBoxMain), so that it never outlives the game: the kernel
// tells it when the game ends, by any way, a signal included, and it ends with every process it
// started (SDL shows an X11 box from a child of its own). The answer is its exit code; a box ended
// through its slot answers kBoxNotShown. Where no process can be started the box is shown here.
// Arguments: the game's process id, flags, title, text, then each button's flags and label.
int ShowBoxProcess(Uint32 boxFlags, const DialogRequest& request, const std::vector<SDL_MessageBoxButtonData>& data,
                   PosixChildSlot* slot) {
    std::vector<std::string> argv = {"corvane", kMessageBoxOption, std::to_string(Posix_ProcessId()), std::to_string(boxFlags),
                                     request.title, request.text};
    for (const SDL_MessageBoxButtonData& b : data) argv.insert(argv.end(), {std::to_string(b.flags), b.text});
    int exitCode = 0;
    if (!Posix_RunOwnProgram(argv, &exitCode, slot)) {
        if (slot != nullptr && Posix_ChildCancelled(*slot)) return kBoxNotShown;
        return ShowBoxHere(boxFlags, request.title.c_str(), request.text.c_str(), data);
    }
    return exitCode >= 0 ? exitCode : kBoxNotShown;
}

// Shows a box with the buttons; the button pressed, or None when no box could be shown.
// Closing the box picks closeAs.
DialogButton ShowBox(const DialogRequest& request, Uint32 boxFlags, const std::vector<BoxButton>& buttons,
                     DialogButton closeAs, PosixChildSlot* slot) {
    std::vector<SDL_MessageBoxButtonData> data;
    for (size_t i = 0; i < buttons.size(); ++i)
        data.push_back({buttons[i].flags, static_cast<int>(i), buttons[i].label});
    const int pressed = ShowBoxProcess(boxFlags, request, data, slot);
    if (pressed == kBoxNotShown) return DialogButton::None;
    if (pressed < 0 || pressed >= static_cast<int>(buttons.size())) return closeAs;
    return buttons[static_cast<size_t>(pressed)].button;
}

constexpr Uint32 kDefaultReturn = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
constexpr Uint32 kDefaultEscape = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;

DialogAnswer RunBox(const DialogRequest& request, PosixChildSlot* slot) {
    DialogAnswer answer;
    switch (request.kind) {
        case DialogKind::Message:
            // The box has nothing but OK: closing it counts as OK.
            answer.button =
                ShowBox(request, SDL_MESSAGEBOX_INFORMATION,
                        {{DialogButton::Ok, "OK", kDefaultReturn | kDefaultEscape}}, DialogButton::Ok, slot);
            break;
        case DialogKind::Question:
            // Only Yes and No answer a question: Escape presses neither, and closing the box is
            // a dismissal (Cancel) that the caller asks again.
            answer.button = ShowBox(request, SDL_MESSAGEBOX_INFORMATION,
                                    {{DialogButton::Yes, "Yes", kDefaultReturn}, {DialogButton::No, "No", 0}},
                                    DialogButton::Cancel, slot);
            break;
        case DialogKind::Error: {
            std::vector<BoxButton> buttons = {{DialogButton::Abort, "Abort", 0}};
            if (request.canIgnore) buttons.push_back({DialogButton::Ignore, "Ignore", kDefaultReturn | kDefaultEscape});
            buttons.push_back({DialogButton::Copy, "Copy", 0});
            buttons.push_back({DialogButton::Clear, "Clear", 0});
            answer.button = ShowBox(request, SDL_MESSAGEBOX_ERROR, buttons, DialogButton::None, slot);
            break;
        }
        default:
            break;
    }
    return answer;
}

// ---------------------------------------------------------------------------------------------
// zenity.

// Zenity labels read Pango markup and backslash escapes: the text is shown as it is.
std::string PlainLabel(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\\': out += "\\\\"; break;
            default: out += c;
        }
    }
    return out;
}

std::vector<std::string> SplitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

void AddFileFilters(std::vector<std::string>& args, const std::string& filter) {
    if (filter.empty()) return;
    const std::vector<std::string> parts = SplitOn(filter, '|');
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns;
        for (const std::string& pattern : SplitOn(parts[i + 1], ';')) {
            if (pattern.empty()) continue;
            if (!patterns.empty()) patterns += ' ';
            patterns += pattern;
        }
        args.push_back("--file-filter=" + parts[i] + " | " + patterns);
    }
}

struct ZenityResult {
    bool ok = false;  // started and ended with OK
    std::string output;
};

ZenityResult RunZenity(const std::vector<std::string>& args, PosixChildSlot* slot) {
    ZenityResult result;
    int exitCode = -1;
    if (!Posix_RunCapturingOutput(args, result.output, exitCode, slot)) return result;
    result.ok = exitCode == kZenityOk;
    while (!result.output.empty() && (result.output.back() == '\n' || result.output.back() == '\r'))
        result.output.pop_back();
    return result;
}

// A dialog ended through its slot was closed without a choice; one the player closed is a Cancel.
DialogAnswer ZenityRefused(PosixChildSlot* slot) {
    DialogAnswer answer;
    if (slot == nullptr || !Posix_ChildCancelled(*slot)) answer.button = DialogButton::Cancel;
    return answer;
}

DialogAnswer RunZenityDialog(const DialogRequest& request, PosixChildSlot* slot) {
    DialogAnswer answer;
    if (!ZenityInstalled()) return answer;
    const ZenityResult first = RunZenity(Dialog_ZenityArguments(request, 0), slot);
    if (!first.ok) return ZenityRefused(slot);
    answer.text = first.output;
    if (request.kind == DialogKind::Login) {
        const ZenityResult second = RunZenity(Dialog_ZenityArguments(request, 1), slot);
        if (!second.ok) return ZenityRefused(slot);
        answer.password = second.output;
    }
    answer.button = DialogButton::Ok;
    return answer;
}

bool UsesZenity(DialogKind kind) {
    return kind == DialogKind::TextInput || kind == DialogKind::Login || kind == DialogKind::OpenFile ||
           kind == DialogKind::SaveFile;
}

// ---------------------------------------------------------------------------------------------
// The system back end. Modeless dialogs run their modal form on a thread of their own; the
// session only shares the answer with it, so closing a session never waits for the player.

DialogAnswer RunSystem(const DialogRequest& request, PosixChildSlot* slot) {
    if (!DisplayPresent()) return {};
    return UsesZenity(request.kind) ? RunZenityDialog(request, slot) : RunBox(request, slot);
}

struct SharedAnswer {
    PosixChildSlot child;
    std::mutex lock;
    bool done = false;
    DialogAnswer answer;
};

class ThreadSession : public DialogSession {
public:
    explicit ThreadSession(const DialogRequest& request) : m_shared(std::make_shared<SharedAnswer>()) {
        std::shared_ptr<SharedAnswer> shared = m_shared;
        std::thread([shared, request] {
            DialogAnswer answer = RunSystem(request, &shared->child);
            std::lock_guard<std::mutex> guard(shared->lock);
            shared->answer = std::move(answer);
            shared->done = true;
        }).detach();
    }
    ~ThreadSession() override { Posix_CancelChild(m_shared->child); }
    bool Poll(DialogAnswer& answer) override {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        if (!m_shared->done) return false;
        answer = m_shared->answer;
        return true;
    }

private:
    std::shared_ptr<SharedAnswer> m_shared;
};

// Answers on the first poll: without a display there is nothing to wait for.
class ReadySession : public DialogSession {
public:
    explicit ReadySession(DialogAnswer answer) : m_answer(std::move(answer)) {}
    bool Poll(DialogAnswer& answer) override {
        answer = m_answer;
        return true;
    }

private:
    DialogAnswer m_answer;
};

// The modal dialog's child: a quit asked for from another thread ends it (Dialog_CloseForQuit).
PosixChildSlot s_modal;

class SystemDialogs : public DialogBackend {
public:
    DialogAnswer Run(const DialogRequest& request) override { return RunSystem(request, &s_modal); }
    std::unique_ptr<DialogSession> Open(const DialogRequest& request) override {
        if (!DisplayPresent()) return std::make_unique<ReadySession>(DialogAnswer{});
        return std::make_unique<ThreadSession>(request);
    }
    void SetClipboardText(const std::string& text) override {
        if (DisplayPresent()) SDL_SetClipboardText(text.c_str());
    }
    bool CanShow() override { return DisplayPresent(); }
};

DialogBackend* s_installed = nullptr;

DialogBackend& DefaultBackend() {
    static SystemDialogs system;
    static ScriptedDialogs* scripted = [] {
        const char* path = std::getenv(kScriptVariable);
        if (path == nullptr || *path == '\0') return static_cast<ScriptedDialogs*>(nullptr);
        static ScriptedDialogs fromFile;
        if (!fromFile.LoadFile(path)) RunnerConsole->Output("Dialog script %s cannot be read\n", path);
        return &fromFile;
    }();
    if (scripted != nullptr) return *scripted;
    return system;
}

}  // namespace

int Dialog_MessageBoxMain(int argc, char** argv) {
    // The box is a group leader, so its end takes SDL's own child along.
    Posix_EndGroupWithParent();
    // A game that ended before the line above would never be told.
    if (argc < 6 || (argc - 6) % 2 != 0 || Posix_ParentProcessId() != static_cast<int32_t>(std::strtol(argv[2], nullptr, 10)))
        return kBoxNotShown;
    Posix_IgnoreInterrupt();  // Ctrl+C is the game's to answer
    std::vector<SDL_MessageBoxButtonData> data;
    for (int i = 6; i + 1 < argc; i += 2)
        data.push_back({static_cast<Uint32>(std::strtoul(argv[i], nullptr, 10)), static_cast<int>(data.size()), argv[i + 1]});
    return ShowBoxHere(static_cast<Uint32>(std::strtoul(argv[3], nullptr, 10)), argv[4], argv[5], data);
}

void Dialog_CloseForQuit() { Posix_CancelChild(s_modal); }

void Dialog_ShowAgain() { Posix_ReopenChildSlot(s_modal); }

DialogBackend& Dialog_Backend() { return s_installed != nullptr ? *s_installed : DefaultBackend(); }

void Dialog_SetHeadlessQuery(bool (*headless)()) { s_headless = headless != nullptr ? headless : NeverHeadless; }

DialogBackend* Dialog_SetBackend(DialogBackend* backend) {
    DialogBackend* previous = s_installed;
    s_installed = backend;
    return previous;
}

// ---------------------------------------------------------------------------------------------
// The scripted back end.

DialogAnswer Dialog_ParseAnswer(const std::string& line) {
    DialogAnswer answer;
    const size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    for (const ButtonName& name : kButtonNames)
        if (word == name.word) answer.button = name.button;
    if (space == std::string::npos) return answer;
    answer.text = line.substr(space + 1);
    const size_t tab = answer.text.find('\t');
    if (tab != std::string::npos) {
        answer.password = answer.text.substr(tab + 1);
        answer.text.resize(tab);
    }
    return answer;
}

ScriptedDialogs::ScriptedDialogs(std::vector<DialogAnswer> answers) : m_answers(std::move(answers)) {}

bool ScriptedDialogs::LoadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) m_answers.push_back(Dialog_ParseAnswer(line));
    }
    return true;
}

DialogAnswer ScriptedDialogs::Next(const DialogRequest& request) {
    m_shown.push_back(request);
    OutputConsole->Output("dialog: %s \"%s\" \"%s\"\n", KindName(request.kind), request.title.c_str(),
                          request.text.c_str());
    return m_next < m_answers.size() ? m_answers[m_next++] : DialogAnswer{};
}

DialogAnswer ScriptedDialogs::Run(const DialogRequest& request) { return Next(request); }

std::unique_ptr<DialogSession> ScriptedDialogs::Open(const DialogRequest& request) {
    return std::make_unique<ReadySession>(Next(request));
}

// ---------------------------------------------------------------------------------------------

std::vector<std::string> Dialog_ZenityArguments(const DialogRequest& request, int step) {
    std::vector<std::string> args = {kZenity};
    switch (request.kind) {
        case DialogKind::TextInput:
            args.insert(args.end(), {"--entry", "--title=" + request.title, "--text=" + PlainLabel(request.text),
                                     "--entry-text=" + request.defaultText});
            break;
        case DialogKind::Login:
            if (step == 0) {
                args.insert(args.end(), {"--entry", std::string("--title=") + kLoginTitle, "--text=Username",
                                         "--entry-text=" + request.defaultText});
            } else {
                args.insert(args.end(), {"--entry", "--hide-text", std::string("--title=") + kLoginTitle,
                                         "--text=Password", "--entry-text=" + request.defaultPassword});
            }
            break;
        case DialogKind::OpenFile:
        case DialogKind::SaveFile: {
            args.push_back("--file-selection");
            if (request.kind == DialogKind::SaveFile) args.insert(args.end(), {"--save", "--confirm-overwrite"});
            if (!request.title.empty()) args.push_back("--title=" + request.title);
            std::string start = request.folder;
            if (!start.empty() && start.back() != '/') start += '/';
            start += request.defaultText;
            if (!start.empty()) args.push_back("--filename=" + start);
            AddFileFilters(args, request.filter);
            break;
        }
        default:
            return {};
    }
    return args;
}

// The window layer's message box: the box of every Win32_ShowMessage.
bool Window_ShowMessageBox(const std::string& title, const std::string& text) {
    DialogRequest request;
    request.kind = DialogKind::Message;
    request.title = title;
    request.text = text;
    return Dialog_Backend().Run(request).button != DialogButton::None;
}
