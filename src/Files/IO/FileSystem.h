// File-system helpers beneath the file, directory, program-start and environment built-ins,
// and the runner's private temporary folder. Texts go in and out as UTF-8; texts returned as
// char* are new MemoryManager blocks that the caller frees with MemoryManager::Free.
// These take paths as they are: the game-folder and save-area rules live in LoadSave.
#pragma once
#include <string>

// A file that is neither a folder nor a device.
bool File_Exists(const char* path);
bool File_DirectoryExists(const char* path);
// Deletes the folder tree (symbolic links are removed, never followed); stops at the first
// entry that cannot be deleted. False for null.
bool File_DeleteDirectory(const char* path);
// Creates that one folder.
bool File_CreateDirectory(const char* path);
// Creates the folder and any missing parents (a trailing separator is removed from path first);
// true when the folder exists afterwards.
bool File_CreateDirectoryPath(char* path);
// Creates the folder of a file path (up to its last '\\', else its last '/') with its missing
// parents; a path without a separator (or only a leading one) does nothing. The path is taken as
// it is: callers pass paths they resolved into the save area.
void File_EnsureParentDirectory(const char* path);
// Removes one trailing '/' or '\\' in place when the text is at least 2 bytes long.
void File_StripTrailingSeparator(char* path);

// After the last '/' or '\\', or the whole path.
char* File_GetName(const char* path);
// Before the last '/' or '\\', without it; empty without a separator or when it is the first byte.
char* File_GetDirectory(const char* path);
// From the last '.' of the path on, the dot included (in a folder name too); empty without a dot.
char* File_GetExtension(const char* path);
// Paths have no drive part here: always the empty text.
char* File_GetDrive(const char* path);
char* File_GetCurrentDirectory();
// The variable's value, or null when it is not set.
char* File_GetEnvironmentVariable(const char* name);

// Creates the run's private temporary folder under $TMPDIR (default /tmp) and returns it
// (without a trailing separator). A folder of an earlier call is deleted first, and so are the
// folders of runs whose process is gone (a crash leaves its folder behind).
const char* File_InitTempDirectory();
// The temporary folder (not a copy); empty before File_InitTempDirectory.
const char* File_GetTempDirectory();
// A copy of it, safe to take on any thread while the main thread makes or deletes the folder.
std::string File_TempDirectoryCopy();
// Deletes the private temporary folder (only the folder this run made) and forgets it.
bool File_DeleteTempDirectory();

// What a waiting File_ExecuteProgram calls every 50 ms: the runner installs the window's message
// pump; null (the default) waits without one.
void File_SetMessagePump(void (*pump)());
// Starts the command line "program arguments" split into words (blanks separate, double quotes
// group; no shell), the first word the program, in folder; a program that names an existing file
// with blanks in its path is that one word.
// With wait, keeps the window's messages flowing every 50 ms until the program ends.
bool File_ExecuteProgram(const char* program, const char* arguments, const char* folder, bool wait);
// Opens a document or URL with the desktop's default program (xdg-open); a program file is
// started with the parameters instead.
bool File_ExecuteShell(const char* file, const char* parameters, const char* folder);
