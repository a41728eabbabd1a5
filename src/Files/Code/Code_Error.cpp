/*
 * Carries an error from its message to the log, the dialog and the end of the game. VM_Error and
 * FatalScriptError raise g_ErrorFlag and send the message through FramedReport, which adds the
 * current event and the script call stack and passes the result to ShowError; EndAfterFatalError
 * then decides how to leave. A catcher, when set, takes the message before any of that and nothing
 * ends. The state is held in plain globals, and g_FatalErrorShown silences the normal path after
 * the first fatal error.
 */
#include "Files/Code/Code_Error.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "Files/Code/VM.h"
#include "Files/Code/VM_Debug.h"
#include "Files/Context/CommandLine.h"
#include "Files/Context/ExitCodes.h"
#include "Files/Context/Options.h"
#include "Files/Context/RunState.h"
#include "Files/IO/Input.h"
#include "Files/Run/Dialogs.h"
#include "Files/Support/Common.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/RValueString.h"
#include "SDL/Window.h"

bool g_ErrorFlag = false;
bool g_DebuggerEvaluating = false;
bool g_FatalErrorShown = false;
bool g_ErrorOccurred = false;
RValueString* g_LastErrorText = nullptr;
bool (*Error_HoldInDebugger)(const char* text) = nullptr;

namespace {

ErrorCatcher s_catcher = nullptr;

[[noreturn]] void ExitQuietly(int code) {
    // std::_Exit neither flushes streams nor runs destructors, so the output is flushed by hand
    // first.
    std::fflush(stdout);
    std::fflush(stderr);
    // The mask keeps the low 8 bits: -1 becomes 255.
    std::_Exit(code & 0xFF);
}
void NoFatalLine(const char*) {}
ErrorExitHooks s_exits = {ExitQuietly, NoFatalLine};

constexpr int kRuleWidth = 92;
constexpr int kDialogRuleWidth = 43;
constexpr int kDialogTabBlanks = 7;
constexpr auto kDialogSettle = std::chrono::milliseconds(100);
constexpr char kObjectMarkerPrefix[] = "cvr_Object";
constexpr char kUndefinedName[] = "<undefined>";

// Event names that need no other table; the game world's lookup names the rest.
const char* DefaultEventName(int32_t type, int32_t number) {
    // One buffer serves both alarm and step names, so a result lasts only until the next such
    // call; Header formats it at once.
    static char name[512];
    switch (type) {
        case 0: return "Create Event";
        case 1: return "Destroy Event";
        case 2: std::snprintf(name, sizeof name, "Alarm Event for alarm %d", number); return name;
        case 3: std::snprintf(name, sizeof name, " Step Event%d", number); return name;
        case 8: return "Draw Event";
        default: return "<Unknown Event>";
    }
}
const char* UndefinedName(int32_t) { return kUndefinedName; }

constexpr ErrorNameLookups kDefaultLookups = {DefaultEventName, UndefinedName, UndefinedName};
ErrorNameLookups s_lookups = kDefaultLookups;

// The size includes the terminator, so at most bytes - 1 characters remain. vsnprintf returns the
// length it wanted: with 10 bytes and 25 characters wanted, the text is cut to 9. A formatting
// failure gives an empty text.
std::string FormatText(const char* format, va_list args, int bytes) {
    std::string text(static_cast<size_t>(bytes), '\0');
    const int wanted = std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(wanted < 0 ? 0 : std::min(wanted, bytes - 1));
    return text;
}

std::string Format(int bytes, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string Format(int bytes, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatText(format, args, bytes);
    va_end(args);
    return text;
}

// A marker named cvr_Object...NN names the action NN of the object's event.
bool ActionFromMarker(const std::string& marker, int32_t& action) {
    if (marker.compare(0, sizeof kObjectMarkerPrefix - 1, kObjectMarkerPrefix) != 0) return false;
    // Scans back over the trailing digits, so a marker ending in "_12" gives action 12. With no
    // digits at the end, atoi sees an empty text and the action becomes 0.
    size_t digits = marker.size();
    while (digits > 0 && marker[digits - 1] >= '0' && marker[digits - 1] <= '9') --digits;
    action = std::atoi(marker.c_str() + digits);
    return true;
}

// The name and line of a place of the call stack, its marker possibly naming the action.
struct PlaceText {
    std::string name;
    int32_t line = 0;
    VMLineEntry entry;
};
// The action is written only when a marker has the object prefix, so calling this for place after
// place with one variable keeps the last number found. Without a line table the line stays 0 and
// the action is untouched.
PlaceText DescribePlace(const VMStackPlace& place, int32_t& action) {
    PlaceText text;
    text.name = place.name != nullptr ? place.name : "";
    if (place.lineTable == nullptr) return text;
    text.entry = VM_FindLineEntry(place.lineTable, place.offset);
    std::string marker;
    text.line = VM_GetLineNumber(text.entry, place.source, &marker);
    if (!marker.empty()) {
        // Any marker replaces the place's name, even one that names no action.
        text.name = marker;
        ActionFromMarker(marker, action);
    }
    return text;
}

// "stack frame is" and the callers, for code that runs inside a script call.
std::string CallStackText(const std::vector<VMStackPlace>& places, const PlaceText& running, int32_t& action) {
    std::string text(kRuleWidth, '-');
    text += "\n";
    text += Format(kErrorHeaderBytes, "stack frame is\n%s (line %d)\n", running.name.c_str(), running.line);
    // Place 0 is the running code, already described by the caller and printed above, so the
    // callers start at 1.
    for (size_t i = 1; i < places.size(); ++i) {
        const VMStackPlace& caller = places[i];
        if (caller.lineTable == nullptr) {
            text += Format(kErrorHeaderBytes, "%s\n", caller.name != nullptr ? caller.name : "");
            continue;
        }
        const PlaceText at = DescribePlace(caller, action);
        text += Format(kErrorHeaderBytes, "called from - %s (line %d) - %s\n", at.name.c_str(), at.line,
                       VM_GetSourceLineText(at.entry, caller.source));
    }
    return text;
}

// The whole header, message included, shares one size limit, and the message comes last or nearly
// so, so a very long one loses its tail. The shader form uses neither prefix nor action, and reads
// "FATAL ERROR" even for an error that is not fatal.
std::string Header(const char* prefix, int32_t action, const char* text) {
    const CurrentEventState& e = CurrentEvent;
    switch (e.type) {
        case kEventTypeShaderCompile:
            return Format(kErrorHeaderBytes, "FATAL ERROR in %s Shader compilation\n\nShaderName: %s\n\n\n%s\n",
                          e.fragmentShader ? "Fragment" : "Vertex", e.shaderName.c_str(), text);
        case kEventTypeTimeLine:
            return Format(kErrorHeaderBytes, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s",
                          prefix, action, e.number, s_lookups.timeLineName(e.object), text);
        default:
            return Format(kErrorHeaderBytes, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", prefix,
                          action, s_lookups.eventName(e.type, e.number), s_lookups.objectName(e.object), text);
    }
}

}  // namespace

void Error_SetLastText(const char* text) {
    RValue holder;
    // The global pointer is lent to a temporary string value so that RValue_SetString can work on
    // it, then read back because the call may leave a different pointer there.
    holder.str = g_LastErrorText;
    holder.flags = 0;
    holder.kind = VALUE_STRING;
    RValue_SetString(&holder, text);
    g_LastErrorText = holder.str;
}

namespace {

void EndAfterFatalError(int exitCode) {
    // With a catcher the fatal paths return to their callers, so code after a reported error must
    // cope with going on.
    if (s_catcher != nullptr) return;
    if (Game_ReturnsToAnotherGame()) {
        // Runs after ShowError, so this replaces the kRoomStop set there: the game ends while the
        // process lives on for the other game.
        Run_NewRoom = kRoomEndGame;
        return;
    }
    s_exits.exit(exitCode);
}

}  // namespace

void Error_SetNameLookups(const ErrorNameLookups& lookups) { s_lookups = lookups; }
void Error_ResetNameLookups() { s_lookups = kDefaultLookups; }

ErrorCatcher Error_SetCatcher(ErrorCatcher catcher) {
    Error_InstallHooks();  // reports from below the interpreter reach the catcher too
    ErrorCatcher previous = s_catcher;
    s_catcher = catcher;
    return previous;
}

std::string Error_BuildReport(const char* text, bool fatal) {
    if (text == nullptr) text = "";
    // The stored action is shown one higher, so 0 reads "action number 1"; a number taken from a
    // marker replaces it without that addition.
    int32_t action = CurrentEvent.action + 1;
    const VMExecFrame* frame = VM_CurrentFrame;
    const std::vector<VMStackPlace> places = VM_WalkCallStack(frame);
    PlaceText running;
    // Relies on the walk giving at least the running place whenever there is a frame.
    if (frame != nullptr) running = DescribePlace(places[0], action);

    // The callers' markers may name the action too (the outermost wins), so the call stack comes
    // before the header.
    std::string callStack;
    // A call depth of 0 means no script call is open, and the report then has no stack section.
    if (frame != nullptr && frame->callDepth > 0) callStack = CallStackText(places, running, action);

    std::string report(kRuleWidth, '#');
    report.append("\n").append(Header(fatal ? "FATAL " : "", action, text)).append("\n");
    if (frame != nullptr) {
        if (VM_FrameLineTable(frame) != nullptr) {
            report += Format(kErrorHeaderBytes, " at %s (line %d) - %s\n", running.name.c_str(), running.line,
                             VM_GetSourceLineText(running.entry, VM_FrameSource(frame)));
        } else {
            report += Format(kErrorHeaderBytes, "at %s\n", running.name.c_str());
        }
    }
    report.append(kRuleWidth, '#').append("\n");
    return report.append(callStack);
}

namespace {

void FramedReport(const char* text, bool fatal) {
    // Tested before g_FatalErrorShown, so a catcher goes on receiving reports after a fatal error;
    // it gets the bare message, without frame or stack.
    if (s_catcher != nullptr) {
        s_catcher(text != nullptr ? text : "", fatal);
        return;
    }
    if (g_FatalErrorShown) return;
    ShowError(Error_BuildReport(text, fatal).c_str(), fatal);
}

}  // namespace

std::string Error_DialogText(const char* text) {
    std::string out = "\r\n";
    out.append(kDialogRuleWidth, '_').append("\r\n");
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
        if (*p == '\r' || *p == '\n') {
            // A second break character is swallowed whichever it is, so "\r\n" and "\n\n" each
            // give one line end and "\n\n\n" gives two. Reading p[1] stays within the text because
            // *p is not the terminator.
            if ((p[1] == '\r' || p[1] == '\n')) ++p;
            out += "\r\n";
        } else if (*p == '\t') {
            out.append(kDialogTabBlanks, ' ');
        } else {
            out += *p;
        }
    }
    return out;
}

// The two drains before it opens keep the main window responsive while the dialog waits. Where
// no dialog can be shown there is nothing to wait for: a game reporting an error every frame
// would drop to five frames a second.
bool ErrorDialog(const char* text, bool canIgnore) {
    // With a debugger attached the game is held on the error instead, its text pending there.
    if (Error_HoldInDebugger != nullptr && Error_HoldInDebugger(text)) return false;
    if (!InputQuery_CanShowDialogs()) return false;  // as the dialog answers when it shows nothing
    const std::string shown = Error_DialogText(text);
    std::this_thread::sleep_for(kDialogSettle);
    Win32_ProcessMessages();
    std::this_thread::sleep_for(kDialogSettle);
    Win32_ProcessMessages();
    return InputQuery_ErrorDialog(shown, canIgnore);
}

void ShowError(const char* text, bool fatal) {
    if (text == nullptr) text = "";
    if (s_catcher != nullptr) {
        s_catcher(text, fatal);
        return;
    }
    if (g_FatalErrorShown) return;
    // The game option can turn any error into a fatal one; this comes before the dialog so that
    // Ignore is not offered for it.
    fatal = fatal || g_Options.errorsFatal;
    if (!g_CommandLine.headless && g_CommandLine.showErrors) {
        // ErrorDialog also answers false when the debugger held the game or no dialog can be
        // shown, which leaves the severity as it was.
        const bool aborted = ErrorDialog(text, !fatal);
        fatal = fatal || aborted;
    }
    IO_Clear();  // keys and buttons held while a dialog was open are forgotten
    // The last text is replaced even while the debugger evaluates; only the log line and the fatal
    // line are held back then.
    Error_SetLastText(text);
    if (!g_DebuggerEvaluating) OutputConsole->Output("ERROR!!! :: %s\n", text);
    g_ErrorOccurred = true;
    if (fatal) {
        if (!g_DebuggerEvaluating) s_exits.fatalLine(text);
        // Set only now, so the first fatal error gets through whole and later reports stop at the
        // test above. The function still returns: the room value and the quit message merely ask
        // the game to stop.
        g_FatalErrorShown = true;
        Run_NewRoom = kRoomStop;
        Win32_PostQuit();
    }
}

namespace {

void FatalScriptError(const char* message) {
    // Raised before the debugger test, so an evaluation that fails can still be recognised by the
    // flag.
    g_ErrorFlag = true;
    if (g_DebuggerEvaluating) return;
    FramedReport(message, true);
    EndAfterFatalError(kExitFailure);
}

}  // namespace

void Error_InstallHooks() { Error_SetReportHooks({FatalScriptError, FramedReport}); }

void Error_SetExitHooks(const ErrorExitHooks& hooks) {
    // Null members are replaced here, so the places that call the hooks need no test.
    s_exits.exit = hooks.exit != nullptr ? hooks.exit : ExitQuietly;
    s_exits.fatalLine = hooks.fatalLine != nullptr ? hooks.fatalLine : NoFatalLine;
}

void VM_Error(VMExecFrame* frame, const char* format, ...) {
    g_ErrorFlag = true;
    if (g_DebuggerEvaluating) {
        if (frame != nullptr) {
            // Moving to the end of the code and dropping the open calls makes the evaluated code
            // finish without returning into its callers. The message is not even formatted on this
            // path.
            frame->pc = frame->codeLength;
            frame->callDepth = 0;
        }
        return;
    }
    va_list args;
    va_start(args, format);
    const std::string message = FormatText(format, args, kErrorMessageBytes);
    va_end(args);
    FramedReport(message.c_str(), true);
    // Reached after the report is out; with a catcher set it returns, and the frame keeps its
    // position, leaving g_ErrorFlag as the sign of the failure.
    EndAfterFatalError(kExitVmError);
}
