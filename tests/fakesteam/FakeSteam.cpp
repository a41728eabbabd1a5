// A stand-in for the Steam client library, built for the tests as libsteam_api.so. It serves the
// runner's own interface classes (src/Steam/SteamApi.h) from a small script of answers and logs
// every call the runner makes, so end-to-end tests can check both sides.
//
// The script is the file named by CORVANE_FAKE_STEAM (no file: every default below); the call
// log is written beside it, with ".calls" appended to its name. One line per instruction, words
// separated by blanks; a word in double quotes may hold blanks and the escapes \" \\ \n \t.
//
//   init_fails                      SteamAPI_InitSafe answers false
//   missing_interface VERSION       the getter of that version answers null
//   app_id N / steam_id N / persona TEXT / logged_off / overlay_disabled
//   language TEXT / languages TEXT
//   user ID NAME [unknown]          another user's name; unknown: it must be fetched first
//   stat_int NAME N / stat_float NAME X / achievement NAME 0|1 / reject_store N
//   board NAME                      an existing leaderboard
//   entry BOARD STEAMID RANK SCORE [DETAIL...]
//   upload_changed 0|1
//   cloud NAME TEXT / cloud_hex NAME HEX / quota TOTAL FREE / cloud_disabled
//   item ID FOLDER [legacy] [later]  a subscribed item installed in FOLDER (later: not installed
//                                    until an item_installed callback names it)
//   query_results N                 the next query sent answers N items (one line per query;
//                                   queries beyond the lines answer none)
//   ugc_file HANDLE NAME            the shared file a download of HANDLE gets (written there)
//   update_status N
//   delay KIND N                    answers of KIND come N pumps after the call (default 1)
//   io_failure KIND [COUNT]         the next COUNT answers of KIND fail for input/output
//   refuse KIND [COUNT]             the next COUNT calls of KIND give the invalid handle 0 and
//                                   are never answered
//   result KIND CODE                the result code answers of KIND carry (default 1)
//   at PUMP CALLBACK ARGS...        a callback at the PUMPth SteamAPI_RunCallbacks:
//        stats_received GAME RESULT | stats_stored GAME RESULT | achievement_stored GAME |
//        overlay 0|1 | screenshot | item_installed APP ITEM | item_subscribed APP ITEM |
//        item_unsubscribed APP ITEM
//
// Kinds: find, download, upload, share, publish, subscribe, unsubscribe, ugc_download, query,
// details, create_item, submit.
//
// Everything the fake holds lives in objects with static storage: unloading the library frees it.
#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Steam/SteamApi.h"

// C linkage keeps the names unmangled, so they can be found in the library by their plain names,
// and default visibility keeps them exported even when the rest is built hidden.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One leaderboard row. ReadControl fills it with a braced list in exactly this order, so a field
// added or moved here must be matched there. The rank is whatever the script says; nothing sorts
// the rows or derives ranks from scores.
struct Entry {
    uint64_t user;
    int32_t rank;
    int32_t score;
    std::vector<int32_t> details;
};

// Braced initialization in ReadControl relies on the field order. The legacy flag stays as the
// script set it, while installed can turn true later, through a scheduled item_installed.
struct Item {
    std::string folder;
    bool legacy = false;
    bool installed = true;
};

// An answer waiting for its pump. The record is kept as raw bytes because answers of different
// struct types share one queue; the listener registered for the call has to know which struct the
// bytes are. due is an absolute pump number, not a countdown.
struct Pending {
    SteamAPICall_t call;
    std::string kind;
    int32_t due;
    bool ioFailure;
    std::vector<uint8_t> record;
};

// A callback for one exact pump. The words start with the callback's name, the pump number already
// taken off, so RunScheduled finds the arguments from index 1 on.
struct Scheduled {
    int32_t pump;
    std::vector<std::string> words;
};

// All that the fake knows: first the script's answers with their defaults, then the running state
// of the pumps. The interface methods both read and change it, so a value the runner sets is what
// it reads back afterwards.
struct State {
    // Both paths are empty until ReadControl has run, and an empty logPath is what keeps Log
    // silent before that.
    std::string controlPath;
    std::string logPath;
    bool initFails = false;
    std::set<std::string> missingInterfaces;
    uint32_t appId = 480;
    uint64_t steamId = 76561197960287930ull;
    std::string persona = "Player One";
    bool loggedOn = true;
    bool overlayEnabled = true;
    std::string language = "english";
    std::string languages = "english,german";
    // The flag only matters to RequestUserInformation; GetFriendPersonaName answers the name
    // whether it is set or not.
    std::map<uint64_t, std::pair<std::string, bool>> users;  // name, must be fetched
    std::map<std::string, int32_t> statInts;
    std::map<std::string, float> statFloats;
    std::map<std::string, bool> achievements;
    int32_t rejectStores = 0;
    std::vector<std::string> boards;
    std::map<std::string, std::vector<Entry>> entries;
    bool uploadChanged = true;
    std::map<std::string, std::string> cloud;
    int32_t quotaTotal = 1000000;
    int32_t quotaFree = 250000;
    bool cloudEnabled = true;
    std::map<uint64_t, Item> items;
    std::vector<uint64_t> subscribed;
    std::vector<uint32_t> queryResults;  // per query sent, in order
    // Item counts by query handle, noted when the query is sent. A handle that was created but not
    // sent has no entry and counts as 0 items.
    std::map<UGCQueryHandle_t, uint32_t> queryCounts;
    std::map<uint64_t, std::string> ugcFiles;
    int32_t updateStatus = 3;
    // The four maps by kind differ in what a missing kind means: a delay of 1 pump, no failures,
    // no refusals, and the OK result. The failure and refusal numbers are used up as calls come
    // in; delays and results hold for the whole run.
    std::map<std::string, int32_t> delays;
    std::map<std::string, int32_t> ioFailures;
    std::map<std::string, int32_t> refusals;
    std::map<std::string, int32_t> results;
    std::vector<Scheduled> scheduled;

    // Raised at the start of SteamAPI_RunCallbacks, so the first pump is number 1 and a script
    // line for pump 0 would not fire.
    int32_t pumps = 0;
    // Call numbers start at 1 because 0 is the invalid handle that a refused call gets.
    SteamAPICall_t nextCall = 1;
    // Query handles start just above the 32-bit range: a caller that kept only the low 32 bits
    // would turn the first handle into 0, and the wrong number would show in the call log.
    uint64_t nextQuery = 0x100000000ull;
    std::vector<Pending> pending;
    // Listeners by callback number, in order of registration. The pointers are borrowed: the
    // listener must unregister before it is destroyed, or Deliver would run a dead object.
    std::map<int32_t, std::vector<CCallbackBase*>> callbacks;
    // One listener per call number. An entry goes away when its answer is delivered or when the
    // listener unregisters, so what remains at shutdown are calls still being waited for.
    std::map<SteamAPICall_t, CCallbackBase*> callResults;
};

// A function-local static is built at first use, so the order in which the file's globals are
// constructed does not matter to code that calls this.
State& S() {
    static State state;
    return state;
}

// The attribute lets the compiler check the arguments against the format. It needs a declaration
// of its own, since GCC does not accept it in this place on a definition.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The file is opened and closed for every line, so the lines already logged are on disk even if
// the runner crashes right after. It opens for appending: a log left by an earlier run with the
// same script path is continued, not replaced.
void Log(const char* format, ...) {
    if (S().logPath.empty()) return;
    FILE* file = std::fopen(S().logPath.c_str(), "a");
    if (file == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
    std::fputc('\n', file);
    std::fclose(file);
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string word;
        if (line[i] == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    const char c = line[++i];
                    // Only n and t stand for control characters; a backslash before anything else,
                    // such as a quote or a second backslash, gives that character itself.
                    word += c == 'n' ? '\n' : c == 't' ? '\t' : c;
                } else {
                    word += line[i];
                }
            }
            // Steps over the closing quote. If the quote was never closed, i is now past the end,
            // and the outer loop's bound ends the scan with the rest of the line as the word.
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

// Base 0 takes decimal and 0x numbers, and reads a leading 0 as octal. Text that is no number
// gives 0, as does an argument the script left out.
uint64_t U64(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 0); }
int32_t I32(const std::string& text) { return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 0)); }

// Loads the script into the state, called by SteamAPI_InitSafe. Nothing is reset first: map
// entries are overwritten, while boards, entries, subscriptions, query results and scheduled
// callbacks are appended to what is there. Instructions it does not know are passed over without a
// word, so a misspelt one just leaves the default in force.
void ReadControl() {
    State& s = S();
    const char* path = std::getenv("CORVANE_FAKE_STEAM");
    if (path == nullptr) return;
    // The log path is set before the file is read, so a variable naming a file that cannot be
    // opened still gives a call log, with every answer at its default.
    s.controlPath = path;
    s.logPath = s.controlPath + ".calls";
    std::ifstream in(s.controlPath);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = Words(line);
        if (w.empty()) continue;
        const std::string& op = w[0];
        // A missing word reads as an empty text, which the number readers turn into 0. That lets
        // the branches below take arguments without checking the line's length.
        const auto arg = [&w](size_t i) { return i < w.size() ? w[i] : std::string(); };
        if (op == "init_fails") s.initFails = true;
        else if (op == "missing_interface") s.missingInterfaces.insert(arg(1));
        else if (op == "app_id") s.appId = static_cast<uint32_t>(U64(arg(1)));
        else if (op == "steam_id") s.steamId = U64(arg(1));
        else if (op == "persona") s.persona = arg(1);
        else if (op == "logged_off") s.loggedOn = false;
        else if (op == "overlay_disabled") s.overlayEnabled = false;
        else if (op == "language") s.language = arg(1);
        else if (op == "languages") s.languages = arg(1);
        else if (op == "user") s.users[U64(arg(1))] = {arg(2), arg(3) == "unknown"};
        else if (op == "stat_int") s.statInts[arg(1)] = I32(arg(2));
        else if (op == "stat_float") s.statFloats[arg(1)] = std::strtof(arg(2).c_str(), nullptr);
        else if (op == "achievement") s.achievements[arg(1)] = arg(2) == "1";
        else if (op == "reject_store") s.rejectStores = I32(arg(1));
        else if (op == "board") s.boards.push_back(arg(1));
        else if (op == "entry") {
            Entry e{U64(arg(2)), I32(arg(3)), I32(arg(4)), {}};
            for (size_t i = 5; i < w.size(); ++i) e.details.push_back(I32(w[i]));
            s.entries[arg(1)].push_back(e);
        } else if (op == "upload_changed") s.uploadChanged = arg(1) == "1";
        else if (op == "cloud") s.cloud[arg(1)] = arg(2);
        else if (op == "cloud_hex") {
            // Two hex digits make a byte, so 00ff becomes a zero byte and 0xFF; the string keeps
            // its length, and zero bytes survive. An odd digit at the end is dropped.
            std::string bytes;
            const std::string hex = arg(2);
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
            s.cloud[arg(1)] = bytes;
        } else if (op == "quota") s.quotaTotal = I32(arg(1)), s.quotaFree = I32(arg(2));
        else if (op == "cloud_disabled") s.cloudEnabled = false;
        else if (op == "item") {
            // The words after the folder are flags, taken in any order. An item marked later has
            // no installed bit and no install info until a scheduled item_installed names it.
            Item item{arg(2), false, true};
            for (size_t i = 3; i < w.size(); ++i) {
                if (w[i] == "legacy") item.legacy = true;
                if (w[i] == "later") item.installed = false;
            }
            s.items[U64(arg(1))] = item;
            if (item.installed) s.subscribed.push_back(U64(arg(1)));
        } else if (op == "query_results") s.queryResults.push_back(static_cast<uint32_t>(U64(arg(1))));
        else if (op == "ugc_file") s.ugcFiles[U64(arg(1))] = arg(2);
        else if (op == "update_status") s.updateStatus = I32(arg(1));
        else if (op == "delay") s.delays[arg(1)] = I32(arg(2));
        else if (op == "io_failure") s.ioFailures[arg(1)] = w.size() > 2 ? I32(arg(2)) : 1;
        else if (op == "refuse")
            s.refusals[arg(1)] = w.size() > 2 ? I32(arg(2)) : 1;
        else if (op == "result") s.results[arg(1)] = I32(arg(2));
        else if (op == "at") s.scheduled.push_back({I32(arg(1)), std::vector<std::string>(w.begin() + 2, w.end())});
    }
}

// The code is looked up when the call is made, not when its answer is delivered. Answers of the
// kinds find, download and upload do not ask here, so a result line for them changes nothing.
int32_t ResultFor(const std::string& kind) {
    const auto it = S().results.find(kind);
    return it != S().results.end() ? it->second : k_EResultOK;
}

// Queues an answer record of one kind; it is delivered by a later SteamAPI_RunCallbacks.
template <class Record>
SteamAPICall_t Answer(const std::string& kind, const Record& record) {
    // Refusal is checked first: a refused call takes no call number, uses up no scripted
    // io_failure and queues nothing. Looking a kind up with [] adds it with 0, which counts as
    // none left.
    State& s = S();
    if (int32_t& refusals = s.refusals[kind]; refusals > 0) {
        --refusals;
        return 0;
    }
    const SteamAPICall_t call = s.nextCall++;
    const auto delay = s.delays.find(kind);
    bool ioFailure = false;
    if (int32_t& failures = s.ioFailures[kind]; failures > 0) {
        --failures;
        ioFailure = true;
    }
    // The answer is due a number of pumps after the current one: a call made after pump 4 with a
    // delay of 3 is delivered at pump 7, and without a delay line at pump 5.
    Pending p{call, kind, s.pumps + (delay != s.delays.end() ? delay->second : 1), ioFailure, {}};
    // The bytes are copied out, since the caller's record is a local that is gone by delivery. A
    // plain memcpy is only right for trivially copyable structs, so Record must not own anything.
    p.record.resize(sizeof(Record));
    std::memcpy(p.record.data(), &record, sizeof(Record));
    s.pending.push_back(std::move(p));
    return call;
}

// Runs the listeners of the record's callback number at once, within the current pump. They all
// get a pointer to the same copy, so a change made by one would be seen by the next.
template <class Record>
void Deliver(Record record) {
    const auto it = S().callbacks.find(Record::k_iCallback);
    if (it == S().callbacks.end()) return;
    // A listener may go while another runs: each is looked up again before it runs.
    const std::vector<CCallbackBase*> listeners = it->second;
    // The loop walks a copy because a listener may register or unregister others, which would
    // invalidate iterators of the live list. One registered during the loop does not get this
    // record; one removed before its turn is skipped.
    for (CCallbackBase* listener : listeners) {
        const std::vector<CCallbackBase*>& now = S().callbacks[Record::k_iCallback];
        bool registered = false;
        for (CCallbackBase* l : now) registered |= l == listener;
        if (registered) listener->Run(&record);
    }
}

// Turns one scheduled line into its callback struct. From "at 3 stats_received 480 1" the words
// here are stats_received, 480 and 1, so arg(1) is the game and arg(2) the result. Fields the
// script does not give stay zero, and an unknown name delivers nothing.
void RunScheduled(const std::vector<std::string>& w) {
    State& s = S();
    const auto arg = [&w](size_t i) { return i < w.size() ? w[i] : std::string(); };
    const std::string& what = w.empty() ? std::string() : w[0];
    if (what == "stats_received") {
        UserStatsReceived_t r{};
        r.m_nGameID = U64(arg(1));
        r.m_eResult = I32(arg(2));
        Deliver(r);
    } else if (what == "stats_stored") {
        UserStatsStored_t r{};
        r.m_nGameID = U64(arg(1));
        r.m_eResult = I32(arg(2));
        Deliver(r);
    } else if (what == "achievement_stored") {
        UserAchievementStored_t r{};
        r.m_nGameID = U64(arg(1));
        Deliver(r);
    } else if (what == "overlay") {
        GameOverlayActivated_t r{};
        r.m_bActive = static_cast<uint8_t>(I32(arg(1)));
        Deliver(r);
    } else if (what == "screenshot") {
        Deliver(ScreenshotRequested_t{});
    } else if (what == "item_installed") {
        // The item is marked installed before the callback goes out, so a listener that asks for
        // its state or folder from within the callback already gets the new answer. An item the
        // script did not define is still announced, but stays unknown to the other calls.
        const uint64_t item = U64(arg(2));
        if (auto it = s.items.find(item); it != s.items.end()) it->second.installed = true;
        ItemInstalled_t r{};
        r.m_unAppID = static_cast<uint32_t>(U64(arg(1)));
        r.m_nPublishedFileId = item;
        Deliver(r);
    } else if (what == "item_subscribed") {
        RemoteStoragePublishedFileSubscribed_t r{};
        r.m_nAppID = static_cast<uint32_t>(U64(arg(1)));
        r.m_nPublishedFileId = U64(arg(2));
        Deliver(r);
    } else if (what == "item_unsubscribed") {
        RemoteStoragePublishedFileUnsubscribed_t r{};
        r.m_nAppID = static_cast<uint32_t>(U64(arg(1)));
        r.m_nPublishedFileId = U64(arg(2));
        Deliver(r);
    }
}

// Makes a C string fit for the log and for map keys: a null pointer becomes the text "(null)",
// where building a std::string from it would be undefined. In the Log calls the temporary lives
// until the call has returned, so its c_str() holds long enough.
std::string Text(const char* text) { return text != nullptr ? text : "(null)"; }

// ---------------------------------------------------------------------------------------------
// The interfaces.

class FakeUser final : public ISteamUser {
public:
    bool BLoggedOn() override { return S().loggedOn; }
    uint64_t GetSteamID() override { return S().steamId; }
};

class FakeFriends final : public ISteamFriends {
public:
    const char* GetPersonaName() override { return S().persona.c_str(); }
    // The player's own id answers the persona even if the script also lists that id as a user. The
    // pointers lead into the state's strings and stay valid as long as those are not changed.
    const char* GetFriendPersonaName(uint64_t id) override {
        if (id == S().steamId) return S().persona.c_str();
        const auto it = S().users.find(id);
        return it != S().users.end() ? it->second.first.c_str() : "[unknown]";
    }
    // True means the name has to be fetched first: for ids not in the script and for users marked
    // unknown. The mark is not cleared by asking, so repeated calls give the same answer, and the
    // fake sends no callback of its own for it.
    bool RequestUserInformation(uint64_t id, bool nameOnly) override {
        Log("RequestUserInformation %" PRIu64 " %d", id, nameOnly ? 1 : 0);
        if (id == S().steamId) return false;
        const auto it = S().users.find(id);
        return it == S().users.end() || it->second.second;
    }
    void ActivateGameOverlay(const char* dialog) override { Log("ActivateGameOverlay %s", Text(dialog).c_str()); }
    void ActivateGameOverlayToWebPage(const char* url) override {
        Log("ActivateGameOverlayToWebPage %s", Text(url).c_str());
    }
    void ActivateGameOverlayToStore(AppId_t app, int32_t flag) override {
        Log("ActivateGameOverlayToStore %u %d", app, flag);
    }
    void ActivateGameOverlayToUser(const char* dialog, uint64_t id) override {
        Log("ActivateGameOverlayToUser %s %" PRIu64, Text(dialog).c_str(), id);
    }
};

class FakeUtils final : public ISteamUtils {
public:
    AppId_t GetAppID() override { return S().appId; }
    bool IsOverlayEnabled() override { return S().overlayEnabled; }
};

class FakeApps final : public ISteamApps {
public:
    const char* GetCurrentGameLanguage() override { return S().language.c_str(); }
    const char* GetAvailableGameLanguages() override { return S().languages.c_str(); }
};

class FakeUserStats final : public ISteamUserStats {
public:
    // Only logs and agrees. The stats_received callback that the runner waits for comes from an
    // "at" line of the script, so a test without one sees stats that never arrive.
    bool RequestCurrentStats() override {
        Log("RequestCurrentStats");
        return true;
    }
    // Integer and float stats live in separate maps: after stat_int kills 3, this overload answers
    // 3 while the float one answers false. On false, the caller's variable is left untouched.
    bool GetStat(const char* name, int32_t* data) override {
        const auto it = S().statInts.find(Text(name));
        if (it == S().statInts.end()) return false;
        *data = it->second;
        return true;
    }
    bool GetStat(const char* name, float* data) override {
        const auto it = S().statFloats.find(Text(name));
        if (it == S().statFloats.end()) return false;
        *data = it->second;
        return true;
    }
    // Unlike reading, writing accepts names the script did not define and creates them, so a later
    // GetStat of the same type finds the value.
    bool SetStat(const char* name, int32_t data) override {
        Log("SetStat int %s %d", Text(name).c_str(), data);
        S().statInts[Text(name)] = data;
        return true;
    }
    bool SetStat(const char* name, float data) override {
        // Nine significant digits are enough to tell any two floats apart, so a test can compare
        // the logged value exactly; the double in UpdateAvgRateStat needs seventeen for the same
        // reason.
        Log("SetStat float %s %.9g", Text(name).c_str(), static_cast<double>(data));
        S().statFloats[Text(name)] = data;
        return true;
    }
    // Leaves the stat maps alone: the averaged value is not computed, and only the logged
    // arguments show the call.
    bool UpdateAvgRateStat(const char* name, float count, double length) override {
        Log("UpdateAvgRateStat %s %.9g %.17g", Text(name).c_str(), static_cast<double>(count), length);
        return true;
    }
    bool GetAchievement(const char* name, bool* achieved) override {
        const auto it = S().achievements.find(Text(name));
        if (it == S().achievements.end()) return false;
        *achieved = it->second;
        return true;
    }
    bool SetAchievement(const char* name) override {
        Log("SetAchievement %s", Text(name).c_str());
        S().achievements[Text(name)] = true;
        return true;
    }
    bool ClearAchievement(const char* name) override {
        Log("ClearAchievement %s", Text(name).c_str());
        S().achievements[Text(name)] = false;
        return true;
    }
    // With reject_store 2 the first two calls answer false and the third true. Accepting a store
    // does not send stats_stored; that too has to be scheduled.
    bool StoreStats() override {
        Log("StoreStats");
        if (S().rejectStores > 0) {
            --S().rejectStores;
            return false;
        }
        return true;
    }
    // Stats and achievements keep their values; the call is visible in the log alone.
    bool ResetAllStats(bool achievementsToo) override {
        Log("ResetAllStats %d", achievementsToo ? 1 : 0);
        return true;
    }

    // A board's handle is 1000 plus its index, so the second board is 1001, and 0 means no such
    // board. Boards are only ever appended, which keeps handles valid for the whole run.
    static SteamLeaderboard_t HandleOf(const std::string& name) {
        for (size_t i = 0; i < S().boards.size(); ++i)
            if (S().boards[i] == name) return 1000 + i;
        return 0;
    }
    // Shared by both lookups. With create, a missing board is added at the time of the call,
    // before the answer is delivered. Without it, a missing board still gets a normal answer, with
    // handle 0 and found 0, rather than a refused call.
    SteamAPICall_t Find(const std::string& name, bool create) {
        if (create && HandleOf(name) == 0) S().boards.push_back(name);
        LeaderboardFindResult_t r{};
        r.m_hSteamLeaderboard = HandleOf(name);
        r.m_bLeaderboardFound = r.m_hSteamLeaderboard != 0;
        return Answer("find", r);
    }
    SteamAPICall_t FindOrCreateLeaderboard(const char* name, int32_t sort, int32_t display) override {
        Log("FindOrCreateLeaderboard %s %d %d", Text(name).c_str(), sort, display);
        return Find(Text(name), true);
    }
    SteamAPICall_t FindLeaderboard(const char* name) override {
        Log("FindLeaderboard %s", Text(name).c_str());
        return Find(Text(name), false);
    }
    // The reverse of HandleOf: with two boards, 1001 gives the second name and 1002 an empty text.
    // Testing for below 1000 first keeps the unsigned subtraction from wrapping around.
    const char* GetLeaderboardName(SteamLeaderboard_t board) override {
        if (board < 1000 || board - 1000 >= S().boards.size()) return "";
        return S().boards[board - 1000].c_str();
    }
    SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, int32_t type, int32_t start,
                                              int32_t end) override {
        const std::string name = GetLeaderboardName(board);
        Log("DownloadLeaderboardEntries %s %d %d %d", name.c_str(), type, start, end);
        LeaderboardScoresDownloaded_t r{};
        r.m_hSteamLeaderboard = board;
        // The board's handle doubles as the handle of the downloaded entries, which is how
        // GetDownloadedLeaderboardEntry finds the rows again. The requested type and range are
        // only logged; the count is that of all the board's scripted entries.
        r.m_hSteamLeaderboardEntries = board;
        r.m_cEntryCount = static_cast<int32_t>(S().entries[name].size());
        return Answer("download", r);
    }
    bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index, LeaderboardEntry_t* entry,
                                       int32_t* details, int32_t detailsMax) override {
        const std::vector<Entry>& list = S().entries[GetLeaderboardName(entries)];
        if (index < 0 || static_cast<size_t>(index) >= list.size()) return false;
        const Entry& e = list[static_cast<size_t>(index)];
        entry->m_steamIDUser = e.user;
        entry->m_nGlobalRank = e.rank;
        entry->m_nScore = e.score;
        // The full number of details is reported even if fewer are copied: a row with three
        // details read into room for two fills two and still reports 3. The caller has to bound
        // its own reading by the room it gave.
        entry->m_cDetails = static_cast<int32_t>(e.details.size());
        entry->m_hUGC = 0;
        for (size_t i = 0; i < e.details.size() && static_cast<int32_t>(i) < detailsMax; ++i) details[i] = e.details[i];
        return true;
    }
    // The score is not added to the board's entries, so a later download shows the scripted rows
    // alone. Success is fixed at 1; whether the score counts as changed comes from upload_changed.
    SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, int32_t method, int32_t score,
                                          const int32_t* details, int32_t count) override {
        std::string values;
        // With null details the loop adds nothing, while the log still shows the count that was
        // passed, so a mismatch between the two can be seen.
        for (int32_t i = 0; i < count && details != nullptr; ++i) values += " " + std::to_string(details[i]);
        Log("UploadLeaderboardScore %s %d %d %d%s", GetLeaderboardName(board), method, score, count, values.c_str());
        LeaderboardScoreUploaded_t r{};
        r.m_bSuccess = 1;
        r.m_hSteamLeaderboard = board;
        r.m_nScore = score;
        r.m_bScoreChanged = S().uploadChanged ? 1 : 0;
        return Answer("upload", r);
    }
};

class FakeRemoteStorage final : public ISteamRemoteStorage {
public:
    bool FileWrite(const char* name, const void* data, int32_t length) override {
        Log("FileWrite %s %d", Text(name).c_str(), length);
        if (length < 0) return false;  // as the client refuses a negative size
        S().cloud[Text(name)] = std::string(static_cast<const char*>(data), static_cast<size_t>(length));
        return true;
    }
    // Copies the smaller of the buffer's and the file's size and returns it: 10 stored bytes read
    // into room for 4 give 4. A missing file gives 0, the same as an empty one, so FileExists is
    // needed to tell them apart.
    int32_t FileRead(const char* name, void* data, int32_t length) override {
        const auto it = S().cloud.find(Text(name));
        if (it == S().cloud.end()) return 0;
        const int32_t n = std::min(length, static_cast<int32_t>(it->second.size()));
        std::memcpy(data, it->second.data(), static_cast<size_t>(n));
        return n;
    }
    // The file stays in the cloud map, so FileExists and FilePersisted still answer true for it
    // afterwards.
    bool FileForget(const char* name) override {
        Log("FileForget %s", Text(name).c_str());
        return true;
    }
    bool FileDelete(const char* name) override {
        Log("FileDelete %s", Text(name).c_str());
        return S().cloud.erase(Text(name)) > 0;
    }
    // The name is not looked up, so sharing a file that does not exist is answered like any other.
    // The handle is the same for every file.
    SteamAPICall_t FileShare(const char* name) override {
        Log("FileShare %s", Text(name).c_str());
        RemoteStorageFileShareResult_t r{};
        r.m_eResult = ResultFor("share");
        r.m_hFile = 77;
        return Answer("share", r);
    }
    bool SetSyncPlatforms(const char* name, uint32_t platforms) override {
        Log("SetSyncPlatforms %s %08X", Text(name).c_str(), platforms);
        return true;
    }
    bool FileExists(const char* name) override { return S().cloud.count(Text(name)) > 0; }
    bool FilePersisted(const char* name) override { return S().cloud.count(Text(name)) > 0; }
    int32_t GetFileSize(const char* name) override {
        const auto it = S().cloud.find(Text(name));
        return it != S().cloud.end() ? static_cast<int32_t>(it->second.size()) : 0;
    }
    // The figures are the script's and do not move when files are written or deleted.
    bool GetQuota(int32_t* total, int32_t* available) override {
        *total = S().quotaTotal;
        *available = S().quotaFree;
        return true;
    }
    // The account's and the app's switch are one flag here; cloud_disabled turns off both. The
    // file calls do not look at it and go on working.
    bool IsCloudEnabledForAccount() override { return S().cloudEnabled; }
    bool IsCloudEnabledForApp() override { return S().cloudEnabled; }
    // The shared file is written where the runner asked, so tests see where it went.
    SteamAPICall_t UGCDownloadToLocation(UGCHandle_t content, const char* location, uint32_t priority) override {
        Log("UGCDownloadToLocation %" PRIu64 " %s %u", content, Text(location).c_str(), priority);
        // The file is written during the call, pumps before the answer may arrive, and also when a
        // failing result is scripted. Its text is "ugc " and the handle, so a test can tell which
        // download made it.
        if (FILE* file = std::fopen(Text(location).c_str(), "wb")) {
            std::fprintf(file, "ugc %" PRIu64, content);
            std::fclose(file);
        }
        RemoteStorageDownloadUGCResult_t r{};
        r.m_eResult = ResultFor("ugc_download");
        r.m_hFile = content;
        r.m_nAppID = S().appId;
        const auto it = S().ugcFiles.find(content);
        // Bounded by the size of the field: a longer name is cut and still ends in a zero byte.
        std::snprintf(r.m_pchFileName, sizeof r.m_pchFileName, "%s",
                      it != S().ugcFiles.end() ? it->second.c_str() : "shared.dat");
        return Answer("ugc_download", r);
    }
    SteamAPICall_t PublishWorkshopFile(const char* file, const char* preview, AppId_t app, const char* title,
                                       const char* description, int32_t visibility, const SteamParamStringArray_t* tags,
                                       int32_t fileType) override {
        // Of the tags only their presence is logged, "tags" for a non-null pointer and "none"
        // otherwise; SetItemTags is the call that logs the tags themselves.
        Log("PublishWorkshopFile %s [%s] %u %s %s %d %s %d", Text(file).c_str(), Text(preview).c_str(), app,
            Text(title).c_str(), Text(description).c_str(), visibility, tags == nullptr ? "none" : "tags", fileType);
        RemoteStoragePublishFileResult_t r{};
        r.m_eResult = ResultFor("publish");
        r.m_nPublishedFileId = 5555;
        return Answer("publish", r);
    }
};

class FakeScreenshots final : public ISteamScreenshots {
public:
    ScreenshotHandle AddScreenshotToLibrary(const char* file, const char* thumbnail, int32_t width,
                                            int32_t height) override {
        Log("AddScreenshotToLibrary %s %s %d %d", Text(file).c_str(), Text(thumbnail).c_str(), width, height);
        // The handle has its top bit set: kept in a signed 32-bit integer it would turn into
        // -2147483647, so a caller that mixes up the types shows it.
        return 0x80000001u;
    }
    void HookScreenshots(bool hook) override { Log("HookScreenshots %d", hook ? 1 : 0); }
};

class FakeUGC final : public ISteamUGC {
public:
    // Shared by GetQueryUGCResult and RequestUGCDetails. The struct is cleared first, so fields
    // not set below are zero whatever the caller's memory held. Title and description carry the
    // item's id, which lets a test match details to items.
    static void FillDetails(SteamUGCDetails_t* d, uint64_t item, int32_t result) {
        *d = SteamUGCDetails_t{};
        d->m_nPublishedFileId = item;
        d->m_eResult = result;
        d->m_nCreatorAppID = S().appId;
        d->m_nConsumerAppID = S().appId;
        std::snprintf(d->m_rgchTitle, sizeof d->m_rgchTitle, "Item %" PRIu64, item);
        std::snprintf(d->m_rgchDescription, sizeof d->m_rgchDescription, "About %" PRIu64, item);
        d->m_ulSteamIDOwner = S().steamId;
        std::snprintf(d->m_rgchTags, sizeof d->m_rgchTags, "maps,hard");
        d->m_flScore = 0.75f;
        d->m_unVotesUp = 10;
    }

    UGCQueryHandle_t CreateQueryUserUGCRequest(uint32_t account, int32_t list, int32_t matching, int32_t sort,
                                               AppId_t creator, AppId_t consumer, uint32_t page) override {
        Log("CreateQueryUserUGCRequest %u %d %d %d %u %u %u", account, list, matching, sort, creator, consumer, page);
        return S().nextQuery++;
    }
    UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t type, int32_t matching, AppId_t creator, AppId_t consumer,
                                              uint32_t page) override {
        Log("CreateQueryAllUGCRequest %d %d %u %u %u", type, matching, creator, consumer, page);
        return S().nextQuery++;
    }
    SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t query) override {
        Log("SendQueryUGCRequest %" PRIu64, query);
        uint32_t count = 0;
        // Script lines are used up in the order queries are sent, not created. After query_results
        // 3 and query_results 0, the first query sent has 3 items and a total of 13, the second
        // none and a total of 10, as has every one after it. The line is spent even if the call is
        // then refused.
        if (!S().queryResults.empty()) {
            count = S().queryResults.front();
            S().queryResults.erase(S().queryResults.begin());
        }
        S().queryCounts[query] = count;
        SteamUGCQueryCompleted_t r{};
        r.m_handle = query;
        r.m_eResult = ResultFor("query");
        r.m_unNumResultsReturned = count;
        r.m_unTotalMatchingResults = count + 10;
        return Answer("query", r);
    }
    // Items are numbered from 9000, so index 2 of any query is item 9002. An index at or past the
    // count fails and leaves the details untouched; a handle that was never sent has a count of 0
    // and always fails.
    bool GetQueryUGCResult(UGCQueryHandle_t query, uint32_t index, SteamUGCDetails_t* details) override {
        Log("GetQueryUGCResult %" PRIu64 " %u", query, index);
        if (index >= S().queryCounts[query]) return false;
        FillDetails(details, 9000 + index, k_EResultOK);
        return true;
    }
    // The count is kept, so results can still be read after the release; a test checks the release
    // itself, and its order, in the log.
    bool ReleaseQueryUGCRequest(UGCQueryHandle_t query) override {
        Log("ReleaseQueryUGCRequest %" PRIu64, query);
        return true;
    }
    // The tag and the settings that follow are recorded in the log and do not filter: the number
    // of results comes from the script alone.
    bool AddRequiredTag(UGCQueryHandle_t q, const char* tag) override {
        Log("AddRequiredTag %" PRIu64 " %s", q, Text(tag).c_str());
        return true;
    }
    bool AddExcludedTag(UGCQueryHandle_t q, const char* tag) override {
        Log("AddExcludedTag %" PRIu64 " %s", q, Text(tag).c_str());
        return true;
    }
    bool SetReturnLongDescription(UGCQueryHandle_t q, bool v) override {
        Log("SetReturnLongDescription %" PRIu64 " %d", q, v ? 1 : 0);
        return true;
    }
    bool SetReturnTotalOnly(UGCQueryHandle_t q, bool v) override {
        Log("SetReturnTotalOnly %" PRIu64 " %d", q, v ? 1 : 0);
        return true;
    }
    bool SetAllowCachedResponse(UGCQueryHandle_t q, uint32_t age) override {
        Log("SetAllowCachedResponse %" PRIu64 " %u", q, age);
        return true;
    }
    bool SetCloudFileNameFilter(UGCQueryHandle_t q, const char* name) override {
        Log("SetCloudFileNameFilter %" PRIu64 " %s", q, Text(name).c_str());
        return true;
    }
    bool SetMatchAnyTag(UGCQueryHandle_t q, bool v) override {
        Log("SetMatchAnyTag %" PRIu64 " %d", q, v ? 1 : 0);
        return true;
    }
    bool SetSearchText(UGCQueryHandle_t q, const char* text) override {
        Log("SetSearchText %" PRIu64 " %s", q, Text(text).c_str());
        return true;
    }
    bool SetRankedByTrendDays(UGCQueryHandle_t q, uint32_t days) override {
        Log("SetRankedByTrendDays %" PRIu64 " %u", q, days);
        return true;
    }
    // Answers for any id, whether or not the script has such an item. The scripted result code
    // goes inside the details struct, where this record carries it.
    SteamAPICall_t RequestUGCDetails(PublishedFileId_t item, uint32_t age) override {
        Log("RequestUGCDetails %" PRIu64 " %u", item, age);
        SteamUGCRequestUGCDetailsResult_t r{};
        FillDetails(&r.m_details, item, ResultFor("details"));
        r.m_bCachedData = 1;
        return Answer("details", r);
    }
    SteamAPICall_t CreateItem(AppId_t app, int32_t type) override {
        Log("CreateItem %u %d", app, type);
        CreateItemResult_t r{};
        r.m_eResult = ResultFor("create_item");
        // An id wider than 32 bits: cut down it would become 0x23456789, which a test would notice
        // in the next call that names the item.
        r.m_nPublishedFileId = 0x123456789ull;
        r.m_bUserNeedsToAcceptWorkshopLegalAgreement = 1;
        return Answer("create_item", r);
    }
    UGCUpdateHandle_t StartItemUpdate(AppId_t app, PublishedFileId_t item) override {
        Log("StartItemUpdate %u %" PRIu64, app, item);
        // The handle is derived from the item, so the log shows which item an update belongs to:
        // the one from CreateItem gives 0x623456789. Nothing is stored, and two updates of one
        // item share a handle.
        return 0x500000000ull + item;
    }
    bool SetItemTitle(UGCUpdateHandle_t u, const char* text) override {
        Log("SetItemTitle %" PRIu64 " %s", u, Text(text).c_str());
        return true;
    }
    bool SetItemDescription(UGCUpdateHandle_t u, const char* text) override {
        Log("SetItemDescription %" PRIu64 " %s", u, Text(text).c_str());
        return true;
    }
    bool SetItemVisibility(UGCUpdateHandle_t u, int32_t v) override {
        Log("SetItemVisibility %" PRIu64 " %d", u, v);
        return true;
    }
    // The array must not be null, unlike the one for PublishWorkshopFile. Two tags maps and hard
    // are logged as their count and then the words: 2 maps hard.
    bool SetItemTags(UGCUpdateHandle_t u, const SteamParamStringArray_t* tags) override {
        std::string list;
        for (int32_t i = 0; i < tags->m_nNumStrings; ++i) list += " " + Text(tags->m_ppStrings[i]);
        Log("SetItemTags %" PRIu64 " %d%s", u, tags->m_nNumStrings, list.c_str());
        return true;
    }
    bool SetItemContent(UGCUpdateHandle_t u, const char* folder) override {
        Log("SetItemContent %" PRIu64 " %s", u, Text(folder).c_str());
        return true;
    }
    bool SetItemPreview(UGCUpdateHandle_t u, const char* file) override {
        Log("SetItemPreview %" PRIu64 " %s", u, Text(file).c_str());
        return true;
    }
    SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t u, const char* note) override {
        Log("SubmitItemUpdate %" PRIu64 " %s", u, Text(note).c_str());
        SubmitItemUpdateResult_t r{};
        r.m_eResult = ResultFor("submit");
        return Answer("submit", r);
    }
    // Progress stands at 300 of 1200, a quarter, at every call; only the status comes from the
    // script. It does not depend on whether the update was submitted.
    int32_t GetItemUpdateProgress(UGCUpdateHandle_t u, uint64_t* processed, uint64_t* total) override {
        Log("GetItemUpdateProgress %" PRIu64, u);
        *processed = 300;
        *total = 1200;
        return S().updateStatus;
    }
    // The list of subscribed items does not change and no item_subscribed callback follows; a test
    // that wants the callback schedules it. UnsubscribeItem works the same way.
    SteamAPICall_t SubscribeItem(PublishedFileId_t item) override {
        Log("SubscribeItem %" PRIu64, item);
        RemoteStorageSubscribePublishedFileResult_t r{};
        r.m_eResult = ResultFor("subscribe");
        r.m_nPublishedFileId = item;
        return Answer("subscribe", r);
    }
    SteamAPICall_t UnsubscribeItem(PublishedFileId_t item) override {
        Log("UnsubscribeItem %" PRIu64, item);
        RemoteStorageUnsubscribePublishedFileResult_t r{};
        r.m_eResult = ResultFor("unsubscribe");
        r.m_nPublishedFileId = item;
        return Answer("unsubscribe", r);
    }
    uint32_t GetNumSubscribedItems() override { return static_cast<uint32_t>(S().subscribed.size()); }
    // Fills at most max items, in the script's order, and returns how many were written; with
    // three subscribed and room for two that is 2. GetNumSubscribedItems gives the room needed for
    // all.
    uint32_t GetSubscribedItems(PublishedFileId_t* items, uint32_t max) override {
        uint32_t n = 0;
        for (; n < max && n < S().subscribed.size(); ++n) items[n] = S().subscribed[n];
        return n;
    }
    // The two bits are independent, so an item marked both legacy and later first shows the legacy
    // bit alone. An id the script does not know gives 0.
    uint32_t GetItemState(PublishedFileId_t item) override {
        const auto it = S().items.find(item);
        if (it == S().items.end()) return 0;
        const uint32_t installed = it->second.installed ? k_EItemStateInstalled : 0u;
        return installed | (it->second.legacy ? k_EItemStateLegacyItem : 0u);
    }
    // On false none of the outputs is written. A folder too long for the buffer is cut to fit and
    // still zero-terminated, and the call succeeds all the same.
    bool GetItemInstallInfo(PublishedFileId_t item, uint64_t* size, char* folder, uint32_t folderSize,
                            uint32_t* stamp) override {
        const auto it = S().items.find(item);
        if (it == S().items.end() || !it->second.installed || folderSize == 0) return false;
        *size = 4096;
        *stamp = 1;
        std::snprintf(folder, folderSize, "%s", it->second.folder.c_str());
        return true;
    }
    // The same half-way figures for every scripted item, installed or not; only an unknown id
    // fails.
    bool GetItemDownloadInfo(PublishedFileId_t item, uint64_t* done, uint64_t* total) override {
        if (S().items.count(item) == 0) return false;
        *done = 512;
        *total = 2048;
        return true;
    }
};

// The interfaces the runner obtains but never calls.
#define FAKE_UNUSED(name) \
    class Fake##name final : public name { \
    public:                                \
        void Unused() override {}          \
    };
// Each line defines a class named Fake plus the interface's name, overriding its one method. They
// exist so that the client can hand out a real, non-null object for these interfaces.
FAKE_UNUSED(ISteamMatchmaking)
FAKE_UNUSED(ISteamMatchmakingServers)
FAKE_UNUSED(ISteamNetworking)
FAKE_UNUSED(ISteamHTTP)
FAKE_UNUSED(ISteamUnifiedMessages)
FAKE_UNUSED(ISteamController)
FAKE_UNUSED(ISteamAppList)
FAKE_UNUSED(ISteamMusic)
FAKE_UNUSED(ISteamMusicRemote)
FAKE_UNUSED(ISteamHTMLSurface)
FAKE_UNUSED(ISteamInventory)
FAKE_UNUSED(ISteamVideo)
#undef FAKE_UNUSED

FakeUser g_user;
FakeFriends g_friends;
FakeUtils g_utils;
FakeApps g_apps;
FakeUserStats g_userStats;
FakeRemoteStorage g_remoteStorage;
FakeScreenshots g_screenshots;
FakeUGC g_ugc;
FakeISteamMatchmaking g_matchmaking;
FakeISteamMatchmakingServers g_matchmakingServers;
FakeISteamNetworking g_networking;
FakeISteamHTTP g_http;
FakeISteamUnifiedMessages g_unifiedMessages;
FakeISteamController g_controller;
FakeISteamAppList g_appList;
FakeISteamMusic g_music;
FakeISteamMusicRemote g_musicRemote;
FakeISteamHTMLSurface g_htmlSurface;
FakeISteamInventory g_inventory;
FakeISteamVideo g_video;

// The request is logged before the answer is decided, so one refused through missing_interface
// appears in the log too. The version is not compared with anything else: any other string gets
// the same object. It must not be null, since it is turned into a std::string for the lookup.
template <class T>
T* Serve(const char* version, T* object) {
    Log("Get %s", version);
    return S().missingInterfaces.count(version) > 0 ? nullptr : object;
}

// Hands out the global fakes by way of Serve. The user and pipe handles are ignored, so a wrong
// one passed by the runner goes unnoticed here.
class FakeClient final : public ISteamClient {
public:
    ISteamUser* GetISteamUser(HSteamUser, HSteamPipe, const char* v) override { return Serve(v, &g_user); }
    ISteamFriends* GetISteamFriends(HSteamUser, HSteamPipe, const char* v) override { return Serve(v, &g_friends); }
    ISteamUtils* GetISteamUtils(HSteamPipe, const char* v) override { return Serve(v, &g_utils); }
    ISteamMatchmaking* GetISteamMatchmaking(HSteamUser, HSteamPipe, const char* v) override {
        return Serve(v, &g_matchmaking);
    }
    ISteamUserStats* GetISteamUserStats(HSteamUser, HSteamPipe, const char* v) override {
        return Serve(v, &g_userStats);
    }
    ISteamApps* GetISteamApps(HSteamUser, HSteamPipe, const char* v) override { return Serve(v, &g_apps); }
    ISteamMatchmakingServers* GetISteamMatchmakingServers(HSteamUser, HSteamPipe, const char* v) override {
        return Serve(v, &g_matchmakingServers);
    }
    ISteamNetworking* GetISteamNetworking(HSteamUser, HSteamPipe, const char* v) override {
        return Serve(v, &g_networking);
    }
    ISteamRemoteStorage* GetISteamRemoteStorage(HSteamUser, HSteamPipe, const char* v) override {
        return Serve(v, &g_remoteStorage);
    }
    ISteamScreenshots* GetISteamScreenshots(HSteamUser, HSteamPipe, const char* v) override {
        return Serve(v, &g_screenshots);
    }
    ISteamHTTP* GetISteamHTTP(HSteamUser, HSteamPipe, const char* v) override { return Serve(v, &g_http); }
    ISteamUnifiedMessages* GetISteamUnifiedMessages(HSteamUser, HSteamPipe, const char* v) override {
        return Serve(v, &g_unifiedMessages);
    }
    ISteamController* GetISteamController(HSteamUser, HSteamPipe, const char* v) override {
        return Serve(v, &g_controller);
    }
    ISteamUGC* GetISteamUGC(HSteamUser, HSteamPipe, const char* v) override { return Serve(v, &g_ugc); }
    ISteamAppList* GetISteamAppList(HSteamUser, HSteamPipe, const char* v) override { return Serve(v, &g_appList); }
    ISteamMusic* GetISteamMusic(HSteamUser, HSteamPipe, const char* v) override { return Serve(v, &g_music); }
    ISteamMusicRemote* GetISteamMusicRemote(HSteamUser, HSteamPipe, const char* v) override {
        return Serve(v, &g_musicRemote);
    }
    ISteamHTMLSurface* GetISteamHTMLSurface(HSteamUser, HSteamPipe, const char* v) override {
        return Serve(v, &g_htmlSurface);
    }
    ISteamInventory* GetISteamInventory(HSteamUser, HSteamPipe, const char* v) override {
        return Serve(v, &g_inventory);
    }
    ISteamVideo* GetISteamVideo(HSteamUser, HSteamPipe, const char* v) override { return Serve(v, &g_video); }
    // The hook is called once and not kept, so no further warnings reach the runner.
    void SetWarningMessageHook(SteamAPIWarningMessageHook_t hook) override {
        Log("SetWarningMessageHook");
        // The hook is tried at once with a text that would be a format if it were used as one.
        if (hook != nullptr) hook(0, "fake steam warning %s %n\n");
    }
};

// SteamClient gives out this object's address, so the runner's pointer holds until the library is
// unloaded; the runner must not delete it.
FakeClient g_client;

}  // namespace

// ---------------------------------------------------------------------------------------------
// The flat entry points. A variant built with FAKE_STEAM_PARTIAL lacks two of them.

FAKE_EXPORT bool SteamAPI_Init() { return true; }

// The script has to be read before the first Log, which is silent without a path. This is also the
// only entry point that reads it: after SteamAPI_Init alone, the defaults hold and nothing is
// logged.
FAKE_EXPORT bool SteamAPI_InitSafe() {
    ReadControl();
    Log("SteamAPI_InitSafe");
    return !S().initFails;
}

FAKE_EXPORT ISteamClient* SteamClient() { return &g_client; }

// One pump: scheduled callbacks first, then the answers that have come due. Callbacks and answers
// run only from here, on the caller's thread, so the runner sees none until it pumps.
FAKE_EXPORT void SteamAPI_RunCallbacks() {
    State& s = S();
    ++s.pumps;
    // Walks a copy, because a listener run from here could bring about another ReadControl, which
    // appends to the list. The pump must match exactly.
    for (const Scheduled& scheduled : std::vector<Scheduled>(s.scheduled))
        if (scheduled.pump == s.pumps) RunScheduled(scheduled.words);
    // Due answers are moved out before any listener runs, since a listener may make new calls and
    // so grow s.pending. An answer queued by one of those listeners waits for the next pump even
    // with a delay of 0.
    std::vector<Pending> due;
    for (auto it = s.pending.begin(); it != s.pending.end();) {
        if (it->due <= s.pumps) {
            due.push_back(std::move(*it));
            it = s.pending.erase(it);
        } else {
            ++it;
        }
    }
    for (Pending& p : due) {
        // Looked up only now, so a listener that an earlier answer in this pump unregistered is
        // not run. An answer without a listener is dropped for good; registering for its call
        // afterwards brings nothing.
        const auto listener = s.callResults.find(p.call);
        if (listener == s.callResults.end()) continue;
        CCallbackBase* target = listener->second;
        // Removed before it runs: a call result is delivered once, and the listener is free to
        // register for a new call or to destroy itself from within Run.
        s.callResults.erase(listener);
        target->Run(p.record.data(), p.ioFailure, p.call);
    }
}

#ifndef FAKE_STEAM_PARTIAL
// Logs how many registrations are left, so a test can check that the runner took all of its
// listeners back: a tidy end shows callbacks=0 callResults=0. The state itself is not cleared.
FAKE_EXPORT void SteamAPI_Shutdown() {
    State& s = S();
    size_t callbacks = 0;
    for (const auto& [id, listeners] : s.callbacks) callbacks += listeners.size();
    Log("SteamAPI_Shutdown callbacks=%zu callResults=%zu", callbacks, s.callResults.size());
}

FAKE_EXPORT HSteamUser SteamAPI_GetHSteamUser() { return 1; }
#endif

FAKE_EXPORT HSteamPipe SteamAPI_GetHSteamPipe() { return 2; }

// Duplicates are kept: a listener registered twice for one number runs twice per callback. It may
// also stand under several numbers.
FAKE_EXPORT void SteamAPI_RegisterCallback(CCallbackBase* listener, int32_t callback) {
    S().callbacks[callback].push_back(listener);
}

// Takes the listener out from under every number. The emptied lists stay in the map, so the entry
// that Deliver is working with remains valid when a listener unregisters itself while running.
FAKE_EXPORT void SteamAPI_UnregisterCallback(CCallbackBase* listener) {
    for (auto& [id, listeners] : S().callbacks)
        for (auto it = listeners.begin(); it != listeners.end();)
            it = *it == listener ? listeners.erase(it) : it + 1;
}

// A second listener for the same call replaces the first.
FAKE_EXPORT void SteamAPI_RegisterCallResult(CCallbackBase* listener, SteamAPICall_t call) {
    S().callResults[call] = listener;
}

// Does nothing if the answer was already delivered or if another listener has taken over the call,
// so a late unregister cannot remove someone else's entry.
FAKE_EXPORT void SteamAPI_UnregisterCallResult(CCallbackBase* listener, SteamAPICall_t call) {
    const auto it = S().callResults.find(call);
    if (it != S().callResults.end() && it->second == listener) S().callResults.erase(it);
}
