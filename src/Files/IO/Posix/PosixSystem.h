// The operating system's facts and services the built-ins ask for: the platform number and kernel
// version, the user's language and region, whether a network is up, the program's priority, the
// executable's path, and the file search by name pattern and attributes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr double kOsTypeThisPlatform = 0.0;  // the platform number of the desktop runner
double OS_GetType();
double OS_GetDevice();
// The kernel's version as major * 65536 + minor; -1 when it cannot be read.
double OS_GetVersion();
// The language code of the user's locale (LC_ALL, LC_MESSAGES, LANG), "--" when it is none of
// the known codes.
const char* OS_GetLanguage();
// The language code of a locale name such as "da_DK.UTF-8"; "--" when unknown.
const char* OS_LanguageOfLocale(const char* locale);
// The user's country (the locale's territory, upper case); empty when the locale names none.
std::string OS_GetRegion();
std::string OS_RegionOfLocale(const char* locale);
// An interface other than loopback is up with an address.
bool OS_IsNetworkConnected();
double OS_GetCPUDetails();

// The nice level set_program_priority's values stand for (priority class and thread priority
// together); any unlisted value is normal.
int32_t Program_NiceFor(int32_t priority);
// Applies it to the calling thread; false, with the level left as it was, when the system
// refuses it (a level above normal, or back to normal from below it, needs a privilege or a nice
// limit that allows it).
bool Program_SetPriority(int32_t priority);

// ---------------------------------------------------------------------------------------------
// File search.

enum : uint32_t {
    kFileReadOnly = 0x1,
    kFileHidden = 0x2,
    kFileSystem = 0x4,
    kFileDirectory = 0x10,
    kFileArchive = 0x20,
    kFileAttributeMask = 0x37,
};
// The attribute bits of the first entry matching the path (its last part may hold * and ?):
// folders 16, plain files 32 (archive), names beginning with '.' hidden, entries the user may
// not write read-only. 0 when nothing matches.
uint32_t File_GetAttributes(const char* path);
// Appends the names (without folder) of the entries of each pattern that pass the attribute
// test, the first pattern's first, each pattern's in name order (File_NameOrder); "." and ".."
// are never listed. Null patterns are skipped.
void File_FindAll(std::vector<std::string>& names, const char* first, const char* second, uint32_t mask);
// Names compared with ASCII letters as capitals, then byte by byte: "Save_1" before "save_2",
// "save_10" before "save_2".
bool File_NameOrder(const std::string& a, const std::string& b);
// A folder passes only when the mask asks for folders; any other entry when the mask asks for
// nothing but folders, or shares one of the bits 0x37 with it.
bool File_MatchAttributes(uint32_t attributes, uint32_t mask);

// Full path of the executable, computed once (empty when the system does not say).
const std::string& Win32_GetExePath();

// ---------------------------------------------------------------------------------------------
// Machine identity.

// The machine's identifier: the first line of /etc/machine-id without trailing blanks, or
// "NOT SUPPORTED" when it cannot be read. Read afresh on every call.
std::string Win32_GetMachineGuid();
// The file the identifier is read from (a test stands in another machine); null restores
// /etc/machine-id.
void Win32_SetMachineGuidPath(const char* path);
