/*
 * Answers what the built-ins ask about the machine by reading the environment, the kernel, the
 * interface list, /proc and the file system at the time of the call. Language and region both
 * begin with the locale string from UserLocale and cut it with SplitLocale; the language then goes
 * through two tables joined by a number. Attribute queries and file searches share one pattern
 * walk, ForEachMatch, and differ in what their visitor does with an entry. Two things outlive a
 * call: the executable's path, computed once, and the machine identifier's file path, which a
 * mutex guards.
 */
#include "Files/IO/Posix/PosixSystem.h"

#include <dirent.h>
#include <fnmatch.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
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

// The language a game is told is the one the desktop's system names for the user's locale: its
// primary language number, then the first code listed for that number (numbers 3 and 46 appear
// twice; Serbian, Bosnian and Croatian share 26, the Sami languages 59, the two Sorbian ones 46).
struct LanguageCode {
    int32_t number;
    const char* code;
};
constexpr LanguageCode kLanguageCodes[] = {
    {54, "af"},   {28, "sq"},   {132, "gsw"}, {94, "am"},   {1, "ar"},    {43, "hy"},   {77, "as"},   {44, "az"},
    {109, "ba"},  {45, "eu"},   {35, "be"},   {69, "bn"},   {126, "br"},  {2, "bg"},    {146, "ku"},  {92, "chr"},
    {3, "ca"},    {4, "zh"},    {131, "co"},  {26, "hr"},   {5, "cs"},    {6, "da"},    {140, "prs"}, {101, "dv"},
    {19, "nl"},   {9, "en"},    {37, "et"},   {56, "fo"},   {100, "fil"}, {11, "fi"},   {12, "fr"},   {98, "fy"},
    {86, "gl"},   {55, "ka"},   {7, "de"},    {8, "el"},    {111, "kl"},  {71, "gu"},   {104, "ha"},  {117, "haw"},
    {13, "he"},   {57, "hi"},   {14, "hu"},   {15, "is"},   {112, "ig"},  {33, "id"},   {93, "iu"},   {60, "ga"},
    {52, "xh"},   {53, "zu"},   {16, "it"},   {17, "ja"},   {75, "kn"},   {63, "kk"},   {83, "kh"},   {134, "qut"},
    {135, "rw"},  {87, "kok"},  {18, "ko"},   {64, "ky"},   {84, "lo"},   {38, "lv"},   {39, "lt"},   {46, "dsb"},
    {110, "lb"},  {47, "mk"},   {62, "ms"},   {76, "ml"},   {58, "mt"},   {129, "mi"},  {122, "arn"}, {78, "mr"},
    {124, "moh"}, {80, "mn"},   {97, "ne"},   {20, "no"},   {130, "oc"},  {72, "or"},   {99, "ps"},   {21, "pl"},
    {22, "pt"},   {103, "ff"},  {70, "pa"},   {107, "quz"}, {24, "ro"},   {23, "rm"},   {25, "ru"},   {133, "sah"},
    {59, "smn"},  {79, "sa"},   {108, "nso"}, {50, "tn"},   {91, "si"},   {27, "sk"},   {36, "sl"},   {10, "es"},
    {65, "sw"},   {29, "sv"},   {90, "syr"},  {40, "tg"},   {95, "tzm"},  {73, "ta"},   {68, "tt"},   {74, "te"},
    {30, "th"},   {81, "bo"},   {115, "ti"},  {31, "tr"},   {66, "tk"},   {34, "uk"},   {46, "hsb"},  {32, "ur"},
    {128, "ug"},  {67, "uz"},   {3, "ca"},    {42, "vi"},   {82, "cy"},   {136, "wo"},  {120, "ii"},  {106, "yo"},
};

// A locale's language (ISO 639) and that system's primary language number for it. Languages the
// system numbers but lists no code for, and those it does not number, give "--".
struct LocaleLanguage {
    const char* language;
    int32_t number;
};
// The language column must be lower case, since OS_LanguageOfLocale lowers the locale's part
// before comparing. Several spellings may share a number, as "no", "nb" and "nn" do.
constexpr LocaleLanguage kLocaleLanguages[] = {
    {"ar", 1},    {"bg", 2},    {"ca", 3},    {"zh", 4},    {"cs", 5},    {"da", 6},    {"de", 7},    {"el", 8},
    {"en", 9},    {"es", 10},   {"fi", 11},   {"fr", 12},   {"he", 13},   {"iw", 13},   {"hu", 14},   {"is", 15},
    {"it", 16},   {"ja", 17},   {"ko", 18},   {"nl", 19},   {"no", 20},   {"nb", 20},   {"nn", 20},   {"pl", 21},
    {"pt", 22},   {"rm", 23},   {"ro", 24},   {"ru", 25},   {"hr", 26},   {"sr", 26},   {"bs", 26},   {"sk", 27},
    {"sq", 28},   {"sv", 29},   {"th", 30},   {"tr", 31},   {"ur", 32},   {"id", 33},   {"uk", 34},   {"be", 35},
    {"sl", 36},   {"et", 37},   {"lv", 38},   {"lt", 39},   {"tg", 40},   {"fa", 41},   {"vi", 42},   {"hy", 43},
    {"az", 44},   {"eu", 45},   {"hsb", 46},  {"dsb", 46},  {"mk", 47},   {"st", 48},   {"ts", 49},   {"tn", 50},
    {"ve", 51},   {"xh", 52},   {"zu", 53},   {"af", 54},   {"ka", 55},   {"fo", 56},   {"hi", 57},   {"mt", 58},
    {"se", 59},   {"smn", 59},  {"sma", 59},  {"smj", 59},  {"sms", 59},  {"ga", 60},   {"yi", 61},   {"ms", 62},
    {"kk", 63},   {"ky", 64},   {"sw", 65},   {"tk", 66},   {"uz", 67},   {"tt", 68},   {"bn", 69},   {"pa", 70},
    {"gu", 71},   {"or", 72},   {"ta", 73},   {"te", 74},   {"kn", 75},   {"ml", 76},   {"as", 77},   {"mr", 78},
    {"sa", 79},   {"mn", 80},   {"bo", 81},   {"cy", 82},   {"km", 83},   {"lo", 84},   {"my", 85},   {"gl", 86},
    {"kok", 87},  {"mni", 88},  {"sd", 89},   {"syr", 90},  {"si", 91},   {"chr", 92},  {"iu", 93},   {"am", 94},
    {"tzm", 95},  {"ks", 96},   {"ne", 97},   {"fy", 98},   {"ps", 99},   {"fil", 100}, {"dv", 101},  {"bin", 102},
    {"ff", 103},  {"ha", 104},  {"ibb", 105}, {"yo", 106},  {"quz", 107}, {"qu", 107},  {"nso", 108}, {"ba", 109},
    {"lb", 110},  {"kl", 111},  {"ig", 112},  {"kr", 113},  {"om", 114},  {"ti", 115},  {"gn", 116},  {"haw", 117},
    {"la", 118},  {"so", 119},  {"ii", 120},  {"pap", 121}, {"arn", 122}, {"moh", 124}, {"br", 126},  {"ug", 128},
    {"mi", 129},  {"oc", 130},  {"co", 131},  {"gsw", 132}, {"sah", 133}, {"quc", 134}, {"qut", 134}, {"rw", 135},
    {"wo", 136},  {"prs", 140}, {"gd", 145},  {"ckb", 146}, {"ku", 146},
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
// The level for 0, which has no row above, and for every unlisted value.
constexpr int32_t kNormalNice = 0;

// The locale that names the user's language, as the C library picks it.
const char* UserLocale() {
    // The order is the precedence: LC_ALL beats LC_MESSAGES, which beats LANG. A variable set to
    // nothing counts as unset, so an empty LC_ALL with LANG=da_DK.UTF-8 gives the latter.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return value;
    }
    // An empty locale splits into two empty parts, which end as "--" for the language and an empty
    // region.
    return "";
}

// "ll_TT.codeset@modifier": the language and the territory parts.
void SplitLocale(const char* locale, std::string& language, std::string& territory) {
    const std::string text = locale != nullptr ? locale : "";
    // Whichever of '.' and '@' comes first ends the name; with neither, npos makes substr take the
    // whole text. "da_DK.UTF-8" gives "da" and "DK", "sr_RS@latin" gives "sr" and "RS", and "C"
    // gives "C" with no territory.
    const size_t end = text.find_first_of(".@");
    const std::string name = text.substr(0, end);
    const size_t underscore = name.find('_');
    language = name.substr(0, underscore);
    territory = underscore == std::string::npos ? std::string() : name.substr(underscore + 1);
}

// Brackets do not count, so a last part such as "a[1].txt" is taken as a literal name.
bool HasWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// Uses stat, so a symbolic link is described by what it points to, and a dangling one gives 0
// although the folder lists it. The hidden bit comes from the name alone, not from the folders in
// the path. A writable folder named ".cache" gives 0x10 | 0x2 = 0x12.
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
    // The pattern must not be null; both callers of ForEachMatch have skipped null and empty ones.
    std::string text = pattern;
    for (char& c : text)
        if (c == '\\') c = '/';
    const size_t slash = text.rfind('/');
    // A slash at position 0 is kept, or "/x" would lose its root and give an empty folder.
    // "saves\*.sav" gives "saves" and "*.sav"; "a.txt" gives "." and "a.txt".
    folder = slash == std::string::npos ? "." : text.substr(0, slash == 0 ? 1 : slash);
    mask = slash == std::string::npos ? text : text.substr(slash + 1);
    // fnmatch would demand a real dot for "*.*" and pass over a name such as "save".
    if (mask == "*.*") mask = "*";
}

// Calls visit (full path, name) for each entry of the pattern, in directory order; stops when it
// answers false.
template <typename Visit>
void ForEachMatch(const char* pattern, Visit visit) {
    std::string folder, mask;
    SplitPattern(pattern, folder, mask);
    // A literal last part is looked up directly, without reading the folder, so the file system
    // decides whether case matters; wildcard masks ignore case. A pattern ending in a separator
    // leaves the mask empty, and visit then gets an empty name. Its answer is ignored, as there is
    // no further entry to stop before.
    if (!HasWildcard(mask)) {
        const std::string path = folder + "/" + mask;
        if (Posix_PathKind(path) != PosixPathKind::Missing) visit(path, mask);
        return;
    }
    DIR* dir = opendir(folder.c_str());
    // A folder that is missing or cannot be read counts as one without matches; the caller gets no
    // error.
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (fnmatch(mask.c_str(), name, FNM_CASEFOLD) != 0) continue;
        // Leaves the loop rather than the function, so that the directory is still closed.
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
    // A release such as "6.8.0-41-generic" gives its first two numbers and the rest is ignored; a
    // text without both gives -1.
    if (std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return -1.0;
    // 6.8 becomes 6 * 65536 + 8 = 393224, so versions compare in order as long as minor stays
    // below 65536.
    return static_cast<double>(major) * kVersionShift + minor;
}

// The result points at a string literal, so the caller neither frees nor copies it to keep it.
const char* OS_LanguageOfLocale(const char* locale) {
    std::string language, territory;
    SplitLocale(locale, language, territory);
    // tolower is undefined for negative values other than EOF, which a plain char above 0x7F can
    // be; hence the cast to unsigned char.
    for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const LocaleLanguage& row : kLocaleLanguages) {
        // Language to number to code, the first row winning in each table: "nb" gives 20 and then
        // "no", "hsb" gives 46 and then "dsb", which stands earlier than its own code. "fa" gives
        // 41, for which no code is listed, so the inner loop runs out and the break leads to "--".
        if (language != row.language) continue;
        for (const LanguageCode& code : kLanguageCodes)
            if (code.number == row.number) return code.code;
        break;
    }
    return kUnknownLanguage;
}

const char* OS_GetLanguage() { return OS_LanguageOfLocale(UserLocale()); }

// The territory is capitalised but not checked against a list of countries: "da_dk" gives "DK",
// and "da" gives an empty string.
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
        // The list has an entry for each address of an interface, and ifa_addr may be null where
        // there is none, so it is tested before the family is read.
        if (a->ifa_addr == nullptr || (a->ifa_flags & IFF_LOOPBACK) != 0) continue;
        const bool up = (a->ifa_flags & IFF_UP) != 0 && (a->ifa_flags & IFF_RUNNING) != 0;
        const int family = a->ifa_addr->sa_family;
        // Link-layer entries have another family and do not count. True means an interface is
        // running with an IP address, not that any host can be reached.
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

bool Program_SetPriority(int32_t priority) {
    // On Linux, PRIO_PROCESS given a thread id changes that one thread, so the program's other
    // threads keep their level.
    const id_t thread = static_cast<id_t>(gettid());
    const int nice = Program_NiceFor(priority);
    if (setpriority(PRIO_PROCESS, thread, nice) == 0) return true;
    // Lowering the nice level (back to normal after idle, or above it) is allowed up to the
    // ceiling of the process's nice limit; its soft limit may be raised to the hard one first.
    rlimit limit{};
    // The limit L allows nice levels down to 20 - L: returning to 0 needs 20, and -2 needs 22.
    // Raising the soft limit to the hard one takes no privilege; when they are already equal
    // nothing more can be gained. The raised limit stays in place afterwards.
    if (getrlimit(RLIMIT_NICE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return false;
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_NICE, &limit) == 0 && setpriority(PRIO_PROCESS, thread, nice) == 0;
}

// ---------------------------------------------------------------------------------------------
// File search.

uint32_t File_GetAttributes(const char* path) {
    if (path == nullptr || path[0] == '\0') return 0;
    uint32_t bits = 0;
    ForEachMatch(path, [&bits](const std::string& full, const std::string& name) {
        // Runs for the first match and answers false to end the walk. With wildcards that is
        // whichever entry the directory gives first, not the first by name; without a match bits
        // stays 0.
        bits = AttributesOf(full, name) & kFileAttributeMask;
        return false;
    });
    return bits;
}

// Mask 0 passes files but no folders, and 0x10 passes both. Mask 0x2 passes a hidden file (0x22)
// and refuses a plain one (0x20). The folder test comes first, so a hidden folder needs 0x10 in
// the mask whatever else it holds.
bool File_MatchAttributes(uint32_t attributes, uint32_t mask) {
    if ((attributes & kFileDirectory) != 0) return (mask & kFileDirectory) != 0;
    if ((mask & ~kFileDirectory) == 0) return true;
    return (attributes & mask & kFileAttributeMask) != 0;
}

namespace {
// ASCII letters fold to capitals, as a folder listing's order compares them; other bytes stand
// for themselves.
unsigned char FoldedByte(char c) {
    // Unsigned, so that bytes above 0x7F, as in UTF-8 names, sort after ASCII on every platform.
    const auto u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}
}  // namespace

bool File_NameOrder(const std::string& a, const std::string& b) {
    // Giving both ends lets the strings differ in length; x and y stop at the first differing byte
    // or at the shorter one's end.
    const auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char p, char q) { return FoldedByte(p) == FoldedByte(q); });
    // Folding to capitals puts letters before '_' (0x5F): "savea" comes before "save_1".
    if (x != a.end() && y != b.end()) return FoldedByte(*x) < FoldedByte(*y);
    if (a.size() != b.size()) return a.size() < b.size();
    // Names equal but for case are settled by their raw bytes, "SAVE" before "save". Only
    // identical names then tie, so the result does not depend on the directory's order.
    return a < b;
}

void File_FindAll(std::vector<std::string>& names, const char* first, const char* second, uint32_t mask) {
    for (const char* pattern : {first, second}) {
        if (pattern == nullptr || pattern[0] == '\0') continue;
        // The directory gives its entries in no useful order; a game lists its save slots by
        // name, as a folder listing shows them.
        const size_t begin = names.size();
        ForEachMatch(pattern, [&](const std::string& full, const std::string& name) {
            if (File_MatchAttributes(AttributesOf(full, name), mask)) names.push_back(name);
            return true;
        });
        std::sort(names.begin() + static_cast<std::ptrdiff_t>(begin), names.end(), File_NameOrder);
    }
}

const std::string& Win32_GetExePath() {
    static const std::string path = [] {
        std::error_code ec;
        // The error_code form reports failure without throwing. The static is set once, even with
        // several threads calling, so an empty result from a failure is kept as well.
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
// Guards s_machineGuidPath, which one thread may replace while another reads it.
std::mutex s_machineGuidLock;
std::string s_machineGuidPath = kDefaultMachineGuidPath;
}  // namespace

std::string Win32_GetMachineGuid() {
    std::string path;
    {
        // The path is copied under the lock and the file is read after its release, so a slow read
        // does not hold up Win32_SetMachineGuidPath.
        std::lock_guard<std::mutex> hold(s_machineGuidLock);
        path = s_machineGuidPath;
    }
    std::ifstream file(path);
    std::string id;
    // getline drops the newline but leaves the '\r' of a CRLF file, which the trimming below
    // removes. A missing file, an empty one and a blank first line all end as an empty id and so
    // as kNoMachineGuid.
    if (!file || !std::getline(file, id)) id.clear();
    while (!id.empty() && (id.back() == '\r' || id.back() == ' ' || id.back() == '\t')) id.pop_back();
    return id.empty() ? std::string(kNoMachineGuid) : id;
}

void Win32_SetMachineGuidPath(const char* path) {
    std::lock_guard<std::mutex> hold(s_machineGuidLock);
    s_machineGuidPath = path != nullptr ? path : kDefaultMachineGuidPath;
}
