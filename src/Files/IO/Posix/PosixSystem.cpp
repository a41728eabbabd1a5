#include "Files/IO/Posix/PosixSystem.h"

#include <dirent.h>
#include <fnmatch.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "Files/IO/Posix/PosixFiles.h"

namespace {

constexpr char kUnknownLanguage[] = "--";
constexpr int32_t kVersionShift = 65536;

// The language codes reported, in the order a numbered language was looked up in; a locale's own
// code is reported when it is one of these.
constexpr const char* kLanguageCodes[] = {
    "af", "sq", "gsw", "am", "ar", "hy", "as", "az", "ba", "eu", "be", "bn", "br", "bg", "ku", "chr", "ca", "zh",
    "co", "hr", "cs", "da", "prs", "dv", "nl", "en", "et", "fo", "fil", "fi", "fr", "fy", "gl", "ka", "de", "el",
    "kl", "gu", "ha", "haw", "he", "hi", "hu", "is", "ig", "id", "iu", "ga", "xh", "zu", "it", "ja", "kn", "kk",
    "kh", "qut", "rw", "kok", "ko", "ky", "lo", "lv", "lt", "dsb", "lb", "mk", "ms", "ml", "mt", "mi", "arn", "mr",
    "moh", "mn", "ne", "no", "oc", "or", "ps", "pl", "pt", "ff", "pa", "quz", "ro", "rm", "ru", "sah", "smn", "sa",
    "nso", "tn", "si", "sk", "sl", "es", "sw", "sv", "syr", "tg", "tzm", "ta", "tt", "te", "th", "bo", "ti", "tr",
    "tk", "uk", "hsb", "ur", "ug", "uz", "vi", "cy", "wo", "ii", "yo",
};

// set_program_priority's values and the nice levels standing for their class and thread
// priority: 1 normal/above normal, 2 high/highest, 3 real time/time critical, -1 normal/below
// normal, -2 normal/lowest, -3 idle/idle.
constexpr struct {
    int32_t priority;
    int32_t nice;
} kPriorities[] = {
    {1, -2}, {2, -10}, {3, -20}, {-1, 2}, {-2, 5}, {-3, 19},
};
constexpr int32_t kNormalNice = 0;

// The locale that names the user's language, as the C library picks it.
const char* UserLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return "";
}

// "ll_TT.codeset@modifier": the language and the territory parts.
void SplitLocale(const char* locale, std::string& language, std::string& territory) {
    const std::string text = locale != nullptr ? locale : "";
    const size_t end = text.find_first_of(".@");
    const std::string name = text.substr(0, end);
    const size_t underscore = name.find('_');
    language = name.substr(0, underscore);
    territory = underscore == std::string::npos ? std::string() : name.substr(underscore + 1);
}

bool HasWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

uint32_t AttributesOf(const std::string& path, const std::string& name) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return 0;
    uint32_t bits = S_ISDIR(st.st_mode) ? kFileDirectory : kFileArchive;
    if (!name.empty() && name[0] == '.') bits |= kFileHidden;
    if (access(path.c_str(), W_OK) != 0) bits |= kFileReadOnly;
    return bits;
}

// The folder and the last part of a search pattern; both separators count. "*.*" is every name,
// as it always was on the desktop.
void SplitPattern(const char* pattern, std::string& folder, std::string& mask) {
    std::string text = pattern;
    for (char& c : text)
        if (c == '\\') c = '/';
    const size_t slash = text.rfind('/');
    folder = slash == std::string::npos ? "." : text.substr(0, slash == 0 ? 1 : slash);
    mask = slash == std::string::npos ? text : text.substr(slash + 1);
    if (mask == "*.*") mask = "*";
}

// Calls visit (full path, name) for each entry of the pattern, in directory order; stops when it
// answers false.
template <typename Visit>
void ForEachMatch(const char* pattern, Visit visit) {
    std::string folder, mask;
    SplitPattern(pattern, folder, mask);
    if (!HasWildcard(mask)) {
        const std::string path = folder + "/" + mask;
        if (Posix_PathKind(path) != PosixPathKind::Missing) visit(path, mask);
        return;
    }
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (fnmatch(mask.c_str(), name, FNM_CASEFOLD) != 0) continue;
        if (!visit(folder + "/" + name, std::string(name))) break;
    }
    closedir(dir);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// System.

double OS_GetType() { return kOsTypeThisPlatform; }
double OS_GetDevice() { return -1.0; }

double OS_GetVersion() {
    utsname name{};
    if (uname(&name) != 0) return -1.0;
    int major = 0, minor = 0;
    if (std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return -1.0;
    return static_cast<double>(major) * kVersionShift + minor;
}

const char* OS_LanguageOfLocale(const char* locale) {
    std::string language, territory;
    SplitLocale(locale, language, territory);
    for (const char* code : kLanguageCodes)
        if (language == code) return code;
    return kUnknownLanguage;
}

const char* OS_GetLanguage() { return OS_LanguageOfLocale(UserLocale()); }

std::string OS_RegionOfLocale(const char* locale) {
    std::string language, territory;
    SplitLocale(locale, language, territory);
    for (char& c : territory) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return territory;
}

std::string OS_GetRegion() { return OS_RegionOfLocale(UserLocale()); }

bool OS_IsNetworkConnected() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    for (const ifaddrs* a = list; a != nullptr && !connected; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || (a->ifa_flags & IFF_LOOPBACK) != 0) continue;
        const bool up = (a->ifa_flags & IFF_UP) != 0 && (a->ifa_flags & IFF_RUNNING) != 0;
        const int family = a->ifa_addr->sa_family;
        connected = up && (family == AF_INET || family == AF_INET6);
    }
    freeifaddrs(list);
    return connected;
}

double OS_GetCPUDetails() { return 0.0; }

int32_t Program_NiceFor(int32_t priority) {
    for (const auto& row : kPriorities)
        if (row.priority == priority) return row.nice;
    return kNormalNice;
}

void Program_SetPriority(int32_t priority) {
    // Raising the priority needs a privilege most players lack; the game runs on as it was.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), Program_NiceFor(priority));
}

// ---------------------------------------------------------------------------------------------
// File search.

uint32_t File_GetAttributes(const char* path) {
    if (path == nullptr || path[0] == '\0') return 0;
    uint32_t bits = 0;
    ForEachMatch(path, [&bits](const std::string& full, const std::string& name) {
        bits = AttributesOf(full, name) & kFileAttributeMask;
        return false;
    });
    return bits;
}

bool File_MatchAttributes(uint32_t attributes, uint32_t mask) {
    if ((attributes & kFileDirectory) != 0) return (mask & kFileDirectory) != 0;
    if ((mask & ~kFileDirectory) == 0) return true;
    return (attributes & mask & kFileAttributeMask) != 0;
}

void File_FindAll(std::vector<std::string>& names, const char* first, const char* second, uint32_t mask) {
    for (const char* pattern : {first, second}) {
        if (pattern == nullptr || pattern[0] == '\0') continue;
        ForEachMatch(pattern, [&](const std::string& full, const std::string& name) {
            if (File_MatchAttributes(AttributesOf(full, name), mask)) names.push_back(name);
            return true;
        });
    }
}

const std::string& Win32_GetExePath() {
    static const std::string path = [] {
        std::error_code ec;
        auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::string() : p.string();
    }();
    return path;
}

// ---------------------------------------------------------------------------------------------
// Machine identity.

namespace {
constexpr char kDefaultMachineGuidPath[] = "/etc/machine-id";
constexpr char kNoMachineGuid[] = "NOT SUPPORTED";
std::mutex s_machineGuidLock;
std::string s_machineGuidPath = kDefaultMachineGuidPath;
}  // namespace

std::string Win32_GetMachineGuid() {
    std::string path;
    {
        std::lock_guard<std::mutex> hold(s_machineGuidLock);
        path = s_machineGuidPath;
    }
    std::ifstream file(path);
    std::string id;
    if (!file || !std::getline(file, id)) id.clear();
    while (!id.empty() && (id.back() == '\r' || id.back() == ' ' || id.back() == '\t')) id.pop_back();
    return id.empty() ? std::string(kNoMachineGuid) : id;
}

void Win32_SetMachineGuidPath(const char* path) {
    std::lock_guard<std::mutex> hold(s_machineGuidLock);
    s_machineGuidPath = path != nullptr ? path : kDefaultMachineGuidPath;
}
