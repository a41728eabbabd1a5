/*
 * Turns command strings into work on one of two devices. Mci_SendString splits the text into words
 * and routes by the second one: "cdaudio" goes to a simulated drive held in s_disc, an open makes
 * a MusicPlayer under a new alias, and other commands look up their alias in s_aliases. Answers
 * travel back through Reply, failures as the error codes below. An alias must be opened before
 * other media commands reach it, and the drive's reading and transport commands need a disc.
 */
#include "Files/Sound/Mci/Mci.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "Files/Sound/Mci/MusicPlayer.h"

namespace {

// The error codes as the media interface numbers them.
enum : int32_t {
    kUnrecognisedCommand = 261,
    // Answers both an alias that is not open and an open under an alias already taken.
    kBadDevice = 263,
    kMissingParameter = 273,
    kFileNotFound = 275,
    // Given just by the CD device, when a command needs a disc and there is none.
    kNotReady = 276,
    kBadInteger = 278,
    kOutOfRange = 282,
};

constexpr int32_t kTrackMilliseconds = 180000;  // every track of the test disc lasts 3 minutes
// One frame is a little over 13 ms, so going through tmsf loses time: 500 ms become 37 frames,
// which read back as 493 ms.
constexpr int32_t kFramesPerSecond = 75;

// Owns the players. Keys are lower case, so every lookup has to lower its alias first; erasing an
// entry destroys its player and silences it.
std::map<std::string, std::unique_ptr<MusicPlayer>> s_aliases;
bool s_logging = false;
std::vector<std::string> s_log;

// The whole state of the simulated drive. No clock runs behind it: while the mode is "playing" the
// position stays where the last move or test call put it.
struct TestDisc {
    bool read = false;  // the environment was looked at
    int32_t tracks = 0;
    bool tmsf = false;  // time format; milliseconds otherwise
    // Points at string literals only, so it needs no freeing.
    const char* mode = "stopped";
    int32_t track = 1;
    int32_t inTrack = 0;  // milliseconds
} s_disc;

// The unsigned char parameter matters: std::tolower is undefined for negative values, which bytes
// above 127 in a file name could otherwise give.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Words split at blanks; a word in double quotes keeps its blanks. False for an unclosed quote.
bool Split(const char* command, std::vector<std::string>* words) {
    // A null command counts as empty text and yields no words.
    const std::string text = command != nullptr ? command : "";
    size_t i = 0;
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        if (text[i] == '"') {
            const size_t end = text.find('"', i + 1);
            if (end == std::string::npos) return false;
            // The quotes are dropped and the text between them is kept as it is, so "a b" in
            // quotes gives the one word a b.
            words->push_back(text.substr(i + 1, end - i - 1));
            i = end + 1;
            // A quote must end a word: a quoted name that runs into more text is not one word.
            if (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) return false;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        // A quote inside a bare word, as in ab"c", refuses the whole command.
        if (text.find('"', i) < end) return false;
        words->push_back(text.substr(i, end - i));
        i = end;
    }
    return true;
}

// Returns 0 so that a caller can answer and report success in one return. A null buffer or a size
// of 0 writes nothing and still succeeds.
int32_t Reply(const std::string& text, char* reply, int32_t size) {
    if (reply != nullptr && size > 0) {
        // One byte is kept for the terminator: a 20-byte buffer takes at most 19 characters.
        const size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
        text.copy(reply, count);
        reply[count] = '\0';
    }
    return 0;
}

// Words from index at equal the expected ones (case-insensitive), and nothing follows but "wait".
bool Rest(const std::vector<std::string>& words, size_t at, std::initializer_list<const char*> expected) {
    size_t i = at;
    for (const char* word : expected) {
        if (i >= words.size() || Lower(words[i]) != word) return false;
        ++i;
    }
    return i == words.size() || (i + 1 == words.size() && Lower(words[i]) == "wait");
}

// Takes a whole word of decimal digits up to 0x7FFFFFFF. An empty word, a negative number or
// trailing text fails and leaves out untouched.
bool Integer(const std::string& text, int32_t* out) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || value < 0 || value > 0x7FFFFFFF) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

// --- The media aliases --------------------------------------------------------------------------

int32_t OpenMedia(const std::vector<std::string>& words) {
    // open "path" type mpegvideo alias NAME
    if (words.size() != 6 || Lower(words[2]) != "type" || Lower(words[3]) != "mpegvideo" || Lower(words[4]) != "alias")
        return kUnrecognisedCommand;
    const std::string alias = Lower(words[5]);
    // Checked before the file is decoded, so a duplicate alias costs nothing and the player
    // already there goes on.
    if (s_aliases.count(alias) != 0) return kBadDevice;
    auto player = std::make_unique<MusicPlayer>();
    // The player joins the map only once its file is open; after a failure it is destroyed here,
    // and later commands to that alias get kBadDevice.
    if (!player->Open(words[1].c_str())) return kFileNotFound;
    s_aliases[alias] = std::move(player);
    return 0;
}

int32_t MediaCommand(const std::string& verb, MusicPlayer& player, const std::string& alias,
                     const std::vector<std::string>& words, char* reply, int32_t replySize) {
    // Both settings are accepted without any effect on the player.
    if (verb == "set" && (Rest(words, 2, {"time", "format", "milliseconds"}) || Rest(words, 2, {"seek", "exactly", "on"})))
        return 0;
    if (verb == "play" && (words.size() == 2 || Rest(words, 2, {"repeat"}))) {
        // Past the test above, a third word can only be "repeat", so the word count alone tells
        // whether to loop.
        player.Play(words.size() > 2);
        return 0;
    }
    if (verb == "status" && Rest(words, 2, {"mode"})) return Reply(player.Mode(), reply, replySize);
    if (verb == "seek" && Rest(words, 2, {"to", "start"})) {
        player.Rewind();
        return 0;
    }
    if (verb == "setaudio" && words.size() == 5 && Lower(words[2]) == "volume" && Lower(words[3]) == "to") {
        int32_t volume = 0;
        // A negative volume fails as an integer and gives kBadInteger, while 1001 parses and gives
        // kOutOfRange.
        if (!Integer(words[4], &volume)) return kBadInteger;
        if (volume > 1000) return kOutOfRange;
        player.SetVolume(volume);
        return 0;
    }
    // The verbs below take no further words, not even "wait".
    if (words.size() != 2) return kUnrecognisedCommand;
    // Closing destroys the object that player refers to, so nothing may use player after this
    // chain.
    if (verb == "stop") player.Stop();
    else if (verb == "pause") player.Pause();
    else if (verb == "resume") player.Resume();
    else if (verb == "close") s_aliases.erase(alias);
    else return kUnrecognisedCommand;
    return 0;
}

// --- The CD drive -------------------------------------------------------------------------------

void ReadTestDisc() {
    if (s_disc.read) return;
    // Set before the lookup, so the environment is consulted once. Text that is not a number, or a
    // negative one, leaves the drive without a disc.
    s_disc.read = true;
    if (const char* tracks = std::getenv("CORVANE_TEST_CD")) s_disc.tracks = std::max(std::atoi(tracks), 0);
}

// Tracks count from 1: track 2 at 61500 ms is 180000 + 61500 = 241500 ms from the start of the
// disc.
int32_t DiscMilliseconds() { return (s_disc.track - 1) * kTrackMilliseconds + s_disc.inTrack; }

std::string Position() {
    char text[32];
    if (!s_disc.tmsf) {
        std::snprintf(text, sizeof text, "%d", DiscMilliseconds());
        return text;
    }
    const int32_t seconds = s_disc.inTrack / 1000;
    // Track 2 at 61500 ms gives 02:01:01:37, the last 500 ms being 37 whole frames.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", s_disc.track, seconds / 60, seconds % 60,
                  (s_disc.inTrack % 1000) * kFramesPerSecond / 1000);
    return text;
}

// A place on the disc in the current time format: "t[:m[:s[:f]]]" in tmsf, milliseconds otherwise.
bool MoveTo(const std::string& place) {
    if (!s_disc.tmsf) {
        int32_t ms = 0;
        // The end of the disc is already outside. With three tracks, 400000 passes and becomes
        // track 3 at 40000 ms.
        if (!Integer(place, &ms) || ms >= s_disc.tracks * kTrackMilliseconds) return false;
        s_disc.track = ms / kTrackMilliseconds + 1;
        s_disc.inTrack = ms % kTrackMilliseconds;
        return true;
    }
    int32_t parts[4] = {0, 0, 0, 0};
    size_t at = 0;
    for (int32_t& part : parts) {
        // A missing colon makes the end of the text the end of the field. Fields left out stay 0,
        // so "2:1" means track 2 at 60000 ms; an empty field is refused by Integer.
        const size_t end = std::min(place.find(':', at), place.size());
        if (!Integer(place.substr(at, end - at), &part)) return false;
        at = end + 1;
        if (end == place.size()) break;
    }
    if (parts[0] < 1 || parts[0] > s_disc.tracks) return false;
    s_disc.track = parts[0];
    // A time past the end stays inside the named track: "2:3" asks for 180000 ms and lands on
    // 179999. The disc is written only after the checks, so a refused place leaves the position
    // alone.
    s_disc.inTrack = std::min(parts[1] * 60000 + parts[2] * 1000 + parts[3] * 1000 / kFramesPerSecond, kTrackMilliseconds - 1);
    return true;
}

int32_t CdCommand(const std::string& verb, const std::vector<std::string>& words, char* reply, int32_t replySize) {
    ReadTestDisc();
    const bool disc = s_disc.tracks > 0;
    // The commands from here to the disc check are answered by an empty drive too.
    if ((verb == "open" || verb == "close") && (words.size() == 2 || Rest(words, 2, {}))) return 0;
    if (verb == "status" && Rest(words, 2, {"media", "present"})) return Reply(disc ? "true" : "false", reply, replySize);
    if (verb == "set" && words.size() >= 4 && Lower(words[2]) == "door") return 0;
    if (verb == "set" && words.size() >= 5 && Lower(words[2]) == "time" && Lower(words[3]) == "format") {
        const std::string format = Lower(words[4]);
        if (format != "tmsf" && format != "ms" && format != "milliseconds") return kUnrecognisedCommand;
        // The format lasts until the next set or a new test disc; opening and closing the device
        // do not reset it.
        s_disc.tmsf = format == "tmsf";
        return 0;
    }
    if (!disc) return kNotReady;
    if (verb == "status") {
        if (Rest(words, 2, {"number", "of", "tracks"})) return Reply(std::to_string(s_disc.tracks), reply, replySize);
        if (Rest(words, 2, {"mode"})) return Reply(s_disc.mode, reply, replySize);
        if (Rest(words, 2, {"position"})) return Reply(Position(), reply, replySize);
        // Lengths are in milliseconds whatever the time format: three tracks give 540000.
        if (Rest(words, 2, {"length"})) return Reply(std::to_string(s_disc.tracks * kTrackMilliseconds), reply, replySize);
        int32_t track = 0;
        if (words.size() >= 5 && Lower(words[2]) == "length" && Lower(words[3]) == "track" && Integer(words[4], &track)) {
            if (track < 1 || track > s_disc.tracks) return kOutOfRange;
            return Reply(std::to_string(kTrackMilliseconds), reply, replySize);
        }
        return kUnrecognisedCommand;
    }
    if (verb == "play") {
        // Without "from", play keeps the current position. Words after the starting place are not
        // read.
        if (words.size() >= 4 && Lower(words[2]) == "from" && !MoveTo(words[3])) return kOutOfRange;
        s_disc.mode = "playing";
        return 0;
    }
    if (verb == "seek" && words.size() >= 4 && Lower(words[2]) == "to") {
        if (!MoveTo(words[3])) return kOutOfRange;
        s_disc.mode = "stopped";
        return 0;
    }
    if (verb == "pause") s_disc.mode = "paused";
    else if (verb == "stop") s_disc.mode = "stopped";
    else return kUnrecognisedCommand;
    return 0;
}

}  // namespace

int32_t Mci_SendString(const char* command, char* reply, int32_t replySize) {
    // Done before anything can fail, so a refused command does not leave an earlier answer in the
    // caller's buffer.
    Reply("", reply, replySize);
    // Logged before parsing, so commands that are then refused are recorded as well.
    if (s_logging) s_log.emplace_back(command != nullptr ? command : "");
    std::vector<std::string> words;
    if (!Split(command, &words)) return kUnrecognisedCommand;
    if (words.size() < 2) return words.empty() ? kUnrecognisedCommand : kMissingParameter;
    const std::string verb = Lower(words[0]);
    const std::string device = Lower(words[1]);
    // Tested before "open", because opening the CD device must not be taken for opening a media
    // file.
    if (device == "cdaudio") return CdCommand(verb, words, reply, replySize);
    if (verb == "open") return OpenMedia(words);
    const auto found = s_aliases.find(device);
    if (found == s_aliases.end()) return kBadDevice;
    return MediaCommand(verb, *found->second, device, words, reply, replySize);
}

// The texts are literals: they stay valid for the whole run and are not to be freed.
const char* Mci_ErrorText(int32_t error) {
    switch (error) {
    case 0: return "The specified command was carried out.";
    case kUnrecognisedCommand: return "The specified command is not recognized.";
    case kBadDevice: return "The specified device is not open or is not recognized.";
    case kMissingParameter: return "The specified command requires a parameter.";
    case kFileNotFound: return "Cannot find the specified file.";
    case kNotReady: return "The device is not ready.";
    case kBadInteger: return "The specified integer is invalid for this command.";
    case kOutOfRange: return "The specified parameter is out of range for the specified command.";
    default: return "Unknown error.";
    }
}

// Each player's destructor calls the audio device, so this belongs before the device is closed.
void Mci_CloseAll() { s_aliases.clear(); }

void Mci_SetTestDisc(int32_t tracks) {
    // Resets mode, format and position too, so a test position has to be set after this call.
    s_disc = TestDisc{};
    // Keeps ReadTestDisc from replacing this disc with the one from the environment.
    s_disc.read = true;
    s_disc.tracks = std::max(tracks, 0);
}

void Mci_SetTestDiscPosition(int32_t track, int32_t millisecondsInTrack) {
    // Stored unchecked: tracks count from 1, and the offset is expected to lie below the track
    // length.
    s_disc.track = track;
    s_disc.inTrack = millisecondsInTrack;
}

void Mci_SetLogging(bool on) {
    s_logging = on;
    // Clears the log when switching off as well, so it has to be taken before that.
    s_log.clear();
}

std::vector<std::string> Mci_TakeLog() {
    std::vector<std::string> log;
    // The swap leaves the log empty, and recording goes on if it was on.
    log.swap(s_log);
    return log;
}
