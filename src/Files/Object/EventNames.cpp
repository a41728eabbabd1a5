// The texts that name an event in error reports and in the debugger.
#include <cstdint>
#include <cstdio>

#include "Files/Object/Event.h"
#include "Files/Object/Object.h"

namespace {

// A miss is recognised by the address of this array, not by its text: NameFrom returns it and
// Event_GetStepPrefix compares pointers with it, so another array with the same letters would not
// count as a miss.
constexpr char kUnknown[] = "<unknown>";
constexpr char kUnknownEvent[] = "<Unknown Event>";
// snprintf cuts a longer text to 511 characters and the terminator, so a very long object name
// comes out shortened.
constexpr int kEventNameBytes = 512;
constexpr int kKeyNameBytes = 64;
constexpr int kFamilyNameBytes = 64;
// Marks a row without a number. It cannot be 0, since the keypad digits and the user defined
// events count from 0.
constexpr int32_t kNoNumber = INT32_MIN;

// Compose and ComposeNumber both write here, so a composed name lasts until the next one is
// composed; a caller that needs two at once must copy the first.
char s_eventName[kEventNameBytes];
// Kept apart from s_eventName because a key name is an argument while the event text is being
// written: snprintf must not read from the buffer it fills.
char s_keyName[kKeyNameBytes];

// A run of subtypes named alike: the prefix, then either a word of the list (by the subtype's
// place in the run) or the place counted from numberBase; a run of one with neither is the prefix.
struct NameRange {
    // Both ends belong to the range, so a single subtype has first equal to last.
    int32_t first;
    int32_t last;
    const char* prefix;
    // Needs at least last - first + 1 entries, as the lookup indexes it by place with no further
    // check. When set, it takes precedence over numberBase.
    const char* const* words = nullptr;
    int32_t numberBase = kNoNumber;
};

// Takes the first range that holds the subtype and returns buffer, the row's own prefix or
// kUnknown. The buffer is written in the first case alone, so callers must use the returned
// pointer. Key 100 is place 4 of 96 to 105 and gives Keypad-4; key 115 is place 3 of 112 to 123,
// plus base 1, and gives F4.
const char* NameFrom(const NameRange* ranges, size_t count, int32_t subtype, char* buffer, size_t bytes) {
    for (size_t i = 0; i < count; ++i) {
        const NameRange& r = ranges[i];
        if (subtype < r.first || subtype > r.last) continue;
        const int32_t place = subtype - r.first;
        if (r.words != nullptr) std::snprintf(buffer, bytes, "%s%s", r.prefix, r.words[place]);
        else if (r.numberBase != kNoNumber) std::snprintf(buffer, bytes, "%s%d", r.prefix, place + r.numberBase);
        else return r.prefix;
        return buffer;
    }
    return kUnknown;
}

// Takes the row count from the array's type, so a table can gain rows with no count to keep in
// step.
template <size_t N>
const char* NameFrom(const NameRange (&ranges)[N], int32_t subtype, char* buffer, size_t bytes) {
    return NameFrom(ranges, N, subtype, buffer, bytes);
}

// --- Keys -----------------------------------------------------------------------------------------

struct KeyName {
    int32_t code;
    const char* name;
};
constexpr KeyName kKeyNames[] = {
    {0, "<no key>"},    {1, "<any key>"},    {8, "<Backspace>"},  {9, "<Tab>"},      {13, "<Enter>"},
    {16, "<Shift>"},    {17, "<Ctrl>"},      {18, "<Alt>"},       {27, "<Escape>"},  {32, "<Space>"},
    {33, "<Page Up>"},  {34, "<Page Down>"}, {35, "<End>"},       {36, "<Home>"},    {37, "<Left>"},
    {38, "<Up>"},       {39, "<Right>"},     {40, "<Down>"},      {45, "<Insert>"},  {46, "<Delete>"},
    {106, "Keypad *"},  {107, "Keypad +"},   {109, "Keypad -"},   {110, "Keypad ."}, {111, "Keypad /"},
};
constexpr NameRange kKeyRanges[] = {
    {96, 105, "Keypad-", nullptr, 0},
    {112, 123, "F", nullptr, 1},
};

// Capitals alone count as letters: the codes of the small ones, 97 to 122, overlap the keypad and
// function keys, so 97 has to come out as Keypad-1.
bool IsDigitOrLetter(int32_t code) { return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z'); }

// --- Mouse ----------------------------------------------------------------------------------------

constexpr const char* kButtonWords[] = {
    "Left Button",   "Right Button",   "Middle Button",   "No Button",   "Left Pressed", "Right Pressed",
    "Middle Pressed", "Left Released", "Right Released", "Middle Released", "Mouse Enter", "Mouse Leave",
};
// Has no entry for the no-button event, so it cannot share kButtonWords: place 3 is Left Pressed
// here, for subtype 53, but No Button there, for subtype 3.
constexpr const char* kGlobalWords[] = {
    "Left Button",  "Right Button",  "Middle Button",  "Left Pressed",    "Right Pressed",
    "Middle Pressed", "Left Released", "Right Released", "Middle Released",
};
constexpr const char* kDirectionWords[] = {"Left", "Right", "Up", "Down"};
constexpr const char* kWheelWords[] = {"Mouse Wheel Up", "Mouse Wheel Down"};

// Subtypes between the rows, such as 20 or 59, give kUnknown. Subtype 23 is place 2 of its row
// and, with base 1, reads Joystick 1 Button 3.
constexpr NameRange kMouseNames[] = {
    {0, 11, "", kButtonWords},
    {16, 19, "Joystick 1 ", kDirectionWords},
    {21, 28, "Joystick 1 Button ", nullptr, 1},
    {31, 34, "Joystick 2 ", kDirectionWords},
    {36, 43, "Joystick 2 Button ", nullptr, 1},
    {50, 58, "Glob ", kGlobalWords},
    {60, 61, "", kWheelWords},
};

// --- Other and asynchronous -----------------------------------------------------------------------

constexpr const char* kOtherWords[] = {
    "Outside Room", "Intersect Boundary", "Game Start",  "Game End",    "Room Start",
    "Room End",     "No More Lives",      "Animation End", "End Of Path", "No More Health",
};
constexpr NameRange kOtherNames[] = {
    {0, 9, "", kOtherWords},
    {10, 25, "User Defined ", nullptr, 0},
    {30, 30, "Close Button"},
    {40, 47, "Outside View ", nullptr, 0},
    {50, 57, "Boundary View ", nullptr, 0},
    {58, 58, "Animation Update"},
};

// Other and asynchronous events share the type kEventOther and are told apart by this limit. A row
// of kOtherNames at 60 or above would not be reached through OtherOrAsyncName.
constexpr int32_t kFirstAsyncSubtype = 60;
constexpr NameRange kAsyncNames[] = {
    {60, 60, "Image Loaded"}, {61, 61, "Sound Loaded"}, {62, 62, "HTTP"},          {63, 63, "Dialog"},
    {66, 66, "IAP"},          {67, 67, "Cloud"},        {68, 68, "Networking"},    {69, 69, "Steam"},
    {70, 70, "Social"},       {71, 71, "Push"},         {72, 72, "Save-Load"},     {73, 73, "Audio Recording"},
    {74, 74, "Audio Playback"}, {75, 75, "System Event"},
};

// Subtype 0 has no row: it takes the miss path, which Event_GetStepPrefix turns into an empty
// prefix.
constexpr NameRange kStepPrefixes[] = {{1, 1, "Begin"}, {2, 2, "End"}};

const char* OtherOrAsyncName(int32_t subtype) {
    return subtype >= kFirstAsyncSubtype ? Event_GetAsyncName(subtype) : Event_GetOtherName(subtype);
}

// The format must hold exactly one %s, and part must not point into s_eventName, which is being
// overwritten.
const char* Compose(const char* format, const char* part) {
    std::snprintf(s_eventName, sizeof s_eventName, format, part);
    return s_eventName;
}
const char* ComposeNumber(const char* format, int32_t number) {
    std::snprintf(s_eventName, sizeof s_eventName, format, number);
    return s_eventName;
}

}  // namespace

// A code matches at most one of the three lookups, so their order does not affect the result. Code
// 65 gives A-key, while 108 is in none of them and gives kUnknown. Texts built in s_keyName last
// until the next key that needs building.
const char* Event_GetKeyName(int32_t key) {
    for (const KeyName& k : kKeyNames)
        if (k.code == key) return k.name;
    if (IsDigitOrLetter(key)) {
        std::snprintf(s_keyName, sizeof s_keyName, "%c-key", static_cast<char>(key));
        return s_keyName;
    }
    return NameFrom(kKeyRanges, key, s_keyName, sizeof s_keyName);
}

// The name has a buffer of its own, so it stays whole while Compose copies it into s_eventName.
const char* Event_GetMouseName(int32_t subtype) {
    static char name[kFamilyNameBytes];
    return NameFrom(kMouseNames, subtype, name, sizeof name);
}

const char* Event_GetOtherName(int32_t subtype) {
    static char name[kFamilyNameBytes];
    return NameFrom(kOtherNames, subtype, name, sizeof name);
}

const char* Event_GetAsyncName(int32_t subtype) {
    static char name[kFamilyNameBytes];
    return NameFrom(kAsyncNames, subtype, name, sizeof name);
}

const char* Event_GetStepPrefix(int32_t subtype) {
    // No buffer is passed because the rows of kStepPrefixes have neither words nor a number; a row
    // with either would need real storage here.
    const char* prefix = NameFrom(kStepPrefixes, subtype, nullptr, 0);
    return prefix == kUnknown ? "" : prefix;
}

// Returns a literal or s_eventName, so the caller must not free it and must copy it to keep it
// past the next composed name.
const char* Event_GetName(int32_t type, int32_t subtype) {
    switch (type) {
        case kEventCreate: return "Create Event";
        case kEventDestroy: return "Destroy Event";
        case kEventAlarm: return ComposeNumber("Alarm Event for alarm %d", subtype);
        case kEventStep: return ComposeNumber(" Step Event%d", subtype);
        case kEventCollision: return Compose(" Step Event%s", Object_GetName(subtype));
        case kEventKeyboard: return Compose("Keyboard Event for %s Key", Event_GetKeyName(subtype));
        case kEventMouse: return Compose("Mouse Event for %s", Event_GetMouseName(subtype));
        case kEventOther:
            // The heading and the name are chosen by the same limit and must stay so: 62 reads
            // Async Event: HTTP, and 4 reads Other Event: Room Start.
            return Compose(subtype >= kFirstAsyncSubtype ? "Async Event: %s" : "Other Event: %s",
                           OtherOrAsyncName(subtype));
        case kEventDraw: return "Draw Event";
        case kEventKeyPress: return Compose("Key Press Event for %s Key", Event_GetKeyName(subtype));
        case kEventKeyRelease: return Compose("Key Release Event for %s Key", Event_GetKeyName(subtype));
        default: return kUnknownEvent;
    }
}

// Several cases hand on the lookup's own pointer instead of composing, so how long the text lasts
// depends on the type: a built key name until the next one is built, an object's name while the
// object keeps it.
const char* Event_GetShortName(int32_t type, int32_t subtype) {
    switch (type) {
        case kEventCreate: return "Create";
        case kEventDestroy: return "Destroy";
        case kEventAlarm: return ComposeNumber("Alarm %d", subtype);
        // Subtype 1 gives BeginStep, 2 gives EndStep and 0 gives Step.
        case kEventStep: return Compose("%sStep", Event_GetStepPrefix(subtype));
        case kEventCollision: return Object_GetName(subtype);
        case kEventKeyboard: return Event_GetKeyName(subtype);
        case kEventMouse: return Event_GetMouseName(subtype);
        case kEventOther: return OtherOrAsyncName(subtype);
        case kEventDraw: return "Draw";
        case kEventKeyPress: return Compose("press %s", Event_GetKeyName(subtype));
        case kEventKeyRelease: return Compose("release %s", Event_GetKeyName(subtype));
        default: return kUnknownEvent;
    }
}
