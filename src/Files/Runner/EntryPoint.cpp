#include "Files/Runner/EntryPoint.h"

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Files/Code/Code_Error.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/Posix/PosixChild.h"
#include "Files/IO/Posix/PosixFileOps.h"
#include "Files/IO/Posix/PosixFiles.h"
#include "Files/IO/Posix/PosixProcess.h"
#include "Files/IO/Posix/PosixSignals.h"
#include "Files/IO/Posix/PosixSystem.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Console.h"
#include "Files/Runner/Exit.h"
#include "Files/Runner/RunState.h"
#include "Files/Runner/Startup.h"
#include "Files/Runner/Timing.h"
#include "SDL/Dialog.h"
#include "SDL/Window.h"

bool Runner_RestartRequested = false;
std::vector<std::string> Runner_Arguments;

bool Runner_InGameFolder(const std::string& gameFile) {
    if (gameFile.empty()) return false;
    const std::filesystem::path folder = std::filesystem::path(gameFile).parent_path();
    std::error_code ec;
    const std::filesystem::path current = std::filesystem::current_path(ec);
    if (ec) return false;
    const bool same = std::filesystem::equivalent(current, folder, ec);
    return !ec && same;
}

namespace {

// The mover writes only inside the working folder: a leading "@" would name the root of the file
// system, a ".." part the folder above it.
bool LeadsOutOfFolder(const std::string& target) {
    if (target.empty() || target[0] == '/') return true;
    size_t start = 0;
    for (;;) {
        const size_t end = target.find('/', start);
        if (target.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

// Creates the folders of target, each a real folder (a link could lead anywhere); false when one
// is not, and the file then stays where it is.
bool MakeFoldersOf(const std::string& target) {
    for (size_t slash = target.find('/'); slash != std::string::npos; slash = target.find('/', slash + 1)) {
        const std::string folder = target.substr(0, slash);
        Posix_MakeDirectory(folder);  // may already exist
        if (Posix_PathKind(folder, false) != PosixPathKind::Directory) return false;
    }
    return true;
}

}  // namespace

void Win32_MoveAtNamedFiles() {
    std::vector<std::string> names;
    for (std::string& name : Posix_ListFolder(".")) {
        if (name.find('@') == std::string::npos) continue;
        if (Posix_PathKind(name, false) != PosixPathKind::File) continue;
        // Read-only and hidden files stay; a hidden file is a dot file here.
        if (!Posix_OwnerMayWrite(name) || name[0] == '.') continue;
        names.push_back(std::move(name));
    }
    for (const std::string& name : names) {
        std::string target = name;
        std::replace(target.begin(), target.end(), '@', '/');
        if (LeadsOutOfFolder(target) || !MakeFoldersOf(target)) continue;
        // Never over a file already there (a save or a file of an earlier move): the move fails and
        // the file stays where it is, as a move that fails for any other reason leaves it.
        Posix_RenameNoReplace(name, target);
    }
}

namespace {

void InstallHeadlessCrashHandlers() {
    Posix_EndOnCrashSignals("Exception detected during the unit tests!\n", kExitFailure);
}

std::string DefaultGameFile() {
    const std::string& exe = Win32_GetExePath();
    size_t slash = exe.find_last_of('/');
    if (slash == std::string::npos) return {};
    std::string candidate = exe.substr(0, slash + 1) + "data.win";
    if (FILE* f = std::fopen(candidate.c_str(), "rb")) {
        std::fclose(f);
        return candidate;
    }
    return {};
}

std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(path, ec);
    return ec ? path : abs.lexically_normal().string();
}

// A quit asked for by a signal goes through the event queue like a closed window, and closes a
// modal dialog the game waits in without a choice, so that the game reaches its end however it is
// occupied. Signals within kSameQuitRequestMs of it are the same request delivered again (a
// supervisor signals the process and its group); a later one, which only a person who saw the
// line below sends, ends the process as the shell expects of a signal.
constexpr int kSameQuitRequestMs = 500;
constexpr char kQuitLine[] =
    "Quit requested (signal %d): the game is ending. Another request from 0.5 s on ends it at once.\n";
void QuitOnSignal(int signal) {
    char line[sizeof kQuitLine + 8];
    std::snprintf(line, sizeof line, kQuitLine, signal);
    Posix_WriteStandardError(line);
    Window_PostQuitFromAnyThread();
    Dialog_CloseForQuit();
}
void EndOnSignal(int signal) { Runner_ForceExit(kExitSignalBase + signal); }

}  // namespace

std::string Runner_NamedGameFile(const std::string& defaultGame) {
    if (!g_CommandLine.gameFile.empty()) return AbsolutePath(g_CommandLine.gameFile);
    return g_CommandLine.gameOptionWithoutFile ? std::string() : defaultGame;
}

int Runner_Main(int argc, const char* const* argv) {
    std::setlocale(LC_ALL, "C");
    Runner_InstallHooks();
    Runner_Arguments.assign(argv, argv + argc);
    // Before the window's events start, so that these handlers, not the library's, hear them.
    Posix_WatchQuitSignals({QuitOnSignal, EndOnSignal}, kSameQuitRequestMs);
    Window_InitEvents();

    do {
        Runner_RestartRequested = false;
        Run_QuitRequested = false;
        // A quit that closed the last game's dialogs does not close this one's.
        Dialog_ShowAgain();
        Runner_SetExitCode(kExitNormal);  // the process answers for its last pass
        g_FatalErrorShown = false;        // a game run after one that failed shows its own errors
        const std::string defaultGame = DefaultGameFile();
        Runner_ParseArguments(Runner_Arguments, defaultGame);
        if (g_CommandLine.headless) InstallHeadlessCrashHandlers();
        const std::string gameFile = Runner_NamedGameFile(defaultGame);
        LoadSave_SetGameFile(gameFile.c_str());
        Runner_ResetStartFailure();
        if (Runner_FirstPass) {
            // The files of a game delivered flat; anywhere else the user's files are not ours to move.
            if (Runner_InGameFolder(gameFile)) Win32_MoveAtNamedFiles();
        } else {
            // A signal that ended the game before ends this one as it would have the first: by
            // asking it to quit, so that it gets its game end.
            Posix_QuitSignalsAnew();
        }

        Runner_PreInit();
        Runner_Start(gameFile);
        MainWindow_SetFocus();

        while (Run_Running) {
            Input_CopyFrameState();
            Run_MainLoop();
            Win32_ProcessMessages();
        }
        Posix_QuitSignalHonoured();
        Run_EndGame();
        Runner_End();
        Win32_PostQuit();
        Runner_Shutdown();
        // The quits the runner posted in this pass (the one above, a fatal error's in the game's
        // end) end this pass only: left queued, the next pass's first drain would take them for
        // the player's and stop that game before its first frame. A signal's quit stays.
        Window_DiscardOwnQuits();
        // A fatal error makes the run a failure, whichever code reported it and however the run
        // then stopped (the main loop, a headless run's end, the events of the game's end).
        if (g_FatalErrorShown) Runner_SetExitCode(kExitFailure);
        Runner_Restart();
        Run_FreeState();
        Runner_FirstPass = false;
    } while (Runner_RestartRequested);

    Runner_EndProcess();
    Window_ShutdownEvents();
    return Runner_ExitCode();
}
