// File access for the runner: every file the runner opens goes through here.
//
// Games see two places: the game folder (beside the package, read only) and the save area
// ($XDG_DATA_HOME/<game name>/). Names are mapped onto them by two rules, one for reading from
// the game folder and one for writing (and reading back) in the save area. The runner's
// temporary folder (temp_directory) is a third place, read and written where it is: both rules
// take a name below it before any other, so that it never moves into the save area. Both rules take
// '/' and '\\' as separators, resolve ".." lexically before any check, fall back to a
// case-insensitive match of each missing component, and refuse anything that would land
// outside the area (symbolic links included), unless the player picked that file in a dialog.
// A refused name resolves to the empty text and every operation on it fails quietly.
//
// Blocks returned by the read functions come from MemoryManager::Alloc; free them with
// MemoryManager::Free.
//
// Names over PATH_MAX are refused; symbolic links are followed and re-checked. Writes only go to
// the save area. The temporary folder is a private mkdtemp folder removed at shutdown and on every
// other way out that runs the runner's code (Runner_Exit, and Runner_ForceExit for a signal's
// forced end); only SIGKILL or a crash leaves it behind. Its name carries the process id
// (corvane-<pid>-XXXXXX), and the next start removes this user's folders of that form whose
// process no longer exists (never one of a live process).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// The game package, which the runner gives whenever it names a new one (null or empty: none), and
// the one it gave last: once loaded, the path the package was read from.
void LoadSave_SetGameFile(const char* gameFile);
std::string LoadSave_GameFile();
// The game folder: the folder of the game package with a trailing '/'. Computed on first use in a
// run; empty while there is no game file.
const char* Win32_GetGameDirectory();

// The save area with a trailing '/'; empty while the game's name is unknown or no data folder
// can be found (the next call tries again). Logs "SavePrePend = ..." once it is known.
const char* Win32_GetSavePrePend();

// A save area given outright (an absolute folder; null or empty: none), which stands for the one
// derived from the game's name in this run and the following ones, until replaced or dropped.
void LoadSave_SetSaveFolder(const char* folder);

// The game's name from the package header; it names the save-area folder. The roaming flag
// (header info flag 0x2000) has no separate place on Linux: both use the XDG data folder.
// A different name drops the save area already computed.
void LoadSave_SetGameName(const char* name, bool roamingAppData);

// The working directory (the package's folder, as the built-in variable working_directory
// shows it); null unsets it.
void LoadSave_SetWorkingDirectory(const char* folder);
const char* LoadSave_GetWorkingDirectory();

// Allow-lists of files the player picked in the open and save dialogs (and folders registered
// for asynchronous saves). Without a hook nothing outside the areas is allowed.
using LoadSave_AllowHook = bool (*)(const char* fullPath);
void LoadSave_SetAllowListHooks(LoadSave_AllowHook readAllows, LoadSave_AllowHook writeAllows);

// Forgets the per-run state (game folder, save area, game name, working directory); the
// allow-list hooks and a save folder given outright stay. Called at the end of each run and by tests.
void LoadSave_ResetRunState();

// The readable path of a name in the game folder, or empty when refused.
std::string LoadSave_ResolveBundlePath(const char* name);
// The path of a name in the save area, or empty when refused (with a message on RunnerConsole).
std::string LoadSave_ResolveSavePath(const char* name);
// The resolved path lies below the save area or the temporary folder (not the folder itself):
// the places where the runner makes folders and removes them.
bool LoadSave_InWritableArea(const std::string& path);

// The path of a file that exists in the save area, else of one in the game folder; empty when
// neither holds it (the lookup of built-ins that hand a file of the game to someone else).
// savePath, when given, receives the name's save-area path (empty when refused): the save rule is
// asked once, so a refused name is reported once, and not at all for a file the player picked
// to read (the reading rule takes it).
std::string LoadSave_ResolveExistingFile(const char* name, std::string* savePath = nullptr);

// The path names a file (not a folder) that opens for reading.
bool LoadSave_FileExists(const char* path);
bool LoadSave_BundleFileExists(const char* name);
// A file the player picked to read is not in the save area, and asking is no refused save: quiet.
bool LoadSave_SaveFileExists(const char* name);

// The whole file as a new block (one zero byte for an empty file) and its size through size
// when given; null when it does not open, is not a plain file or is 2 GiB or larger.
uint8_t* LoadSave_ReadFile(const char* path, int32_t* size);
uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* size);
uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* size);

// Writes the bytes to the save-area path of the name, creating its missing folders inside the
// save area. False when the name is refused or the bytes could not all be written.
bool LoadSave_WriteSaveFile(const char* name, const void* data, size_t count);

// Opens the save-area file of the name for writing ("wb": created or emptied), creating its
// missing folders inside the save area; null when the name is refused or the file does not open.
FILE* LoadSave_CreateSaveFile(const char* name);

// When the save area lacks the name and the game folder holds it, writes the game folder's copy
// there (a file about to be appended to: the game folder is never written).
void LoadSave_CopyBundleFileToSave(const char* name);

// Deletes the save-area file of the name; folders are never removed.
bool LoadSave_DeleteFile(const char* name);

// fopen of a UTF-8 path; accepts both '/' and '\\' as separators. No area rules apply: callers
// pass paths they resolved themselves (or the runner's own log files).
FILE* LoadSave_FOpenUtf8(const char* path, const char* mode);

// The file's size, or -1 when it does not open (or is 2 GiB or larger).
int32_t LoadSave_FileSize(const char* path);
