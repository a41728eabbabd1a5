#include "Files/Runner/Console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "Files/Debug/DebugServer.h"
#include "Files/Graphics/Device.h"
#include "Files/IO/LoadSave.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameHeader.h"
#include "Platform/Mutex.h"
#include "SDL/Window.h"

namespace {
DummyConsole s_dummyDebugConsole;
TConsole s_debugConsole(true);
TConsole s_runnerConsole(true);
TConsole s_outputConsole(false);

// Collapses CR LF and LF CR pairs into one LF and drops one final LF.
std::string CollapseLineEnds(const char* text) {
    std::string out;
    for (size_t i = 0; text[i] != '\0'; ++i) {
        char c = text[i];
        char n = text[i + 1];
        if ((c == '\r' && n == '\n') || (c == '\n' && n == '\r')) {
            out.push_back('\n');
            ++i;
        } else {
            out.push_back(c);
        }
    }
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}
}  // namespace

void Console_Install() {
    DebugConsole = &s_dummyDebugConsole;
    RunnerConsole = &s_runnerConsole;
    OutputConsole = &s_outputConsole;
    Common_SetMessageBox(Console_ShowMessageBox);
}

void Console_EnableDebugConsole() { DebugConsole = &s_debugConsole; }
void Console_ResetDebugConsole() { DebugConsole = &s_dummyDebugConsole; }

void TConsole::Output(const char* format, ...) {
    va_list args;
    va_start(args, format);
    OutputV(format, args);
    va_end(args);
}

void TConsole::OutputV(const char* format, va_list args) {
    if (format == nullptr) return;
    const bool headless = g_CommandLine.headless;
    const bool version2 = g_GameHeader.isVersion2;
    if (!headless && !version2) {
        va_list direct;
        va_copy(direct, args);
        std::vfprintf(stdout, format, direct);
        va_end(direct);
    }
    char line[kConsoleLineBytes];
    std::vsnprintf(line, sizeof line, format, args);

    if (Debug_ServerRunning()) Debug_AppendOutput(line);

    const bool toFile = m_usesDebugFile ? g_CommandLine.debugOutput : g_CommandLine.output;
    if (toFile) {
        const std::string& path = m_usesDebugFile ? g_CommandLine.debugOutputFile : g_CommandLine.outputFile;
        // A file that cannot be opened loses this line only; the first loss is said on standard
        // error, once for each file, since the lines were asked for there.
        if (FILE* f = LoadSave_FOpenUtf8(path.c_str(), "a+")) {
            std::fwrite(line, 1, std::strlen(line), f);
            std::fclose(f);
        } else {
            const int error = errno;
            // Any thread may print: the files already reported are shared.
            static Mutex reportedLock("ConsoleReportMutex");
            static std::set<std::string> reported;
            MutexGuard guard(reportedLock);
            if (reported.insert(path).second)
                std::fprintf(stderr, "%s: cannot open the file of %s: %s\n", path.c_str(),
                             m_usesDebugFile ? "-debugoutput" : "-output", std::strerror(error));
        }
    }
    if (!headless && version2) std::puts(CollapseLineEnds(line).c_str());
    std::fflush(stdout);
}

int Console_ShowMessageBox(const char* text) {
    if (text == nullptr) text = "";
    GR_Display_PrepareForDialog();  // as before every dialog: the display lets the box be seen
    DebugDialogScope debugger;  // the debugger's link is served while the box waits
    // Without a screen to show the box on, the text goes to the runner's log instead.
    if (g_CommandLine.headless || !Window_ShowMessageBox(Window_GetCaption(), text)) {
        RunnerConsole->Output("%s\n", text);
    }
    return 1;  // the OK button
}
