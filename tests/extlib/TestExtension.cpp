// A library that test games call through extension packages and external_define. It keeps the
// four callbacks the runner hands to "RegisterCallbacks", posts asynchronous events from a thread
// of its own, and appends one line per entry point that runs to the file named by ZVEXT_LOG (when
// set), so tests can tell what was called and in which order. It frees everything it allocated
// in its finalization function: a leak of a library that was unloaded cannot be told apart from
// the runner's own.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using PostEventFn = void (*)(int map, int eventNumber);
using CreateFromPairsFn = int (*)(int count, ...);
using AddRealFn = int (*)(int map, const char* key, double value);
using AddStringFn = int (*)(int map, const char* key, const char* value);

PostEventFn s_postEvent = nullptr;
CreateFromPairsFn s_createFromPairs = nullptr;
AddRealFn s_addReal = nullptr;
AddStringFn s_addString = nullptr;

double s_mark = 0.0;
int s_lastMap = -1;  // the map the posting thread used
char s_text[512];
std::thread* s_poster = nullptr;

void Log(const char* format, ...) {
    const char* path = std::getenv("ZVEXT_LOG");
    if (path == nullptr) return;
    FILE* file = std::fopen(path, "a");
    if (file == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
    std::fputc('\n', file);
    std::fclose(file);
}

void JoinPoster() {
    if (s_poster == nullptr) return;
    s_poster->join();
    delete s_poster;
    s_poster = nullptr;
}

// Texts come back in one buffer that the next call overwrites: the runner must copy at once.
const char* Answer(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(s_text, sizeof s_text, format, args);
    va_end(args);
    return s_text;
}

const char* Shown(const char* text) { return text != nullptr ? text : "(null)"; }

}  // namespace

extern "C" {

void RegisterCallbacks(PostEventFn postEvent, CreateFromPairsFn createFromPairs, AddRealFn addReal,
                       AddStringFn addString) {
    s_postEvent = postEvent;
    s_createFromPairs = createFromPairs;
    s_addReal = addReal;
    s_addString = addString;
    Log("register %d", postEvent && createFromPairs && addReal && addString ? 4 : 0);
}

double zvext_init() {
    s_mark = 42.0;
    Log("init");
    return 1.0;
}

double zvext_final() {
    JoinPoster();
    Log("final");
    return 1.0;
}

double zvext_mark() {
    Log("mark");
    return s_mark;
}

double zvext_add(double a, double b) {
    Log("add %g %g", a, b);
    return a + b;
}

// Each argument weighted by its place, so that an argument in the wrong place shows.
double zvext_weigh16(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8,
                     double a9, double a10, double a11, double a12, double a13, double a14, double a15,
                     double a16) {
    const double args[] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16};
    double sum = 0.0;
    for (int i = 0; i < 16; ++i) sum += args[i] * (i + 1);
    Log("weigh16");
    return sum;
}

double zvext_weigh5(double a1, double a2, double a3, double a4, double a5) {
    Log("weigh5");
    return a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5;
}

const char* zvext_repeat(const char* text, double times) {
    Log("repeat %s %g", Shown(text), times);
    char buffer[sizeof s_text] = "";
    for (int i = 0; i < static_cast<int>(times) && text != nullptr; ++i)
        std::strncat(buffer, text, sizeof buffer - std::strlen(buffer) - 1);
    return Answer("%s", buffer);
}

const char* zvext_join4(const char* a, const char* b, const char* c, const char* d) {
    Log("join4");
    return Answer("%s|%s|%s|%s", Shown(a), Shown(b), Shown(c), Shown(d));
}

// Real and text arguments interleaved, answering a text.
const char* zvext_mixed(double a, const char* b, double c, const char* d) {
    Log("mixed");
    return Answer("%g|%s|%g|%s", a, Shown(b), c, Shown(d));
}

double zvext_length(const char* text) {
    Log("length %s", Shown(text));
    return text != nullptr ? static_cast<double>(std::strlen(text)) : -1.0;
}

const char* zvext_null_text() {
    Log("null_text");
    return nullptr;
}

// Posts event number with a map from a thread of its own: the map given, or (for -1) one made
// through the pairs callback; the thread adds a text and a real to it first.
double zvext_post(double map, double eventNumber) {
    Log("post");
    JoinPoster();
    const int index = static_cast<int>(map);
    const int number = static_cast<int>(eventNumber);
    s_poster = new std::thread([index, number] {
        int target = index;
        if (target < 0 && s_createFromPairs != nullptr) target = s_createFromPairs(1, "origin", 0.0, "thread");
        s_lastMap = target;
        if (s_addString != nullptr) s_addString(target, "status", "posted");
        if (s_addReal != nullptr) s_addReal(target, "value", 42.0);
        if (s_postEvent != nullptr) s_postEvent(target, number);
    });
    return 1.0;
}

// The map the last posting thread filled (after zvext_final, which waits for it).
double zvext_last_map() {
    Log("last_map");
    return s_lastMap;
}

// Posts at once, on the caller's thread, whatever the map index.
double zvext_post_now(double map, double eventNumber) {
    Log("post_now");
    if (s_postEvent != nullptr) s_postEvent(static_cast<int>(map), static_cast<int>(eventNumber));
    return 1.0;
}

// The adders' answers for a map index: 1 added, 0 refused; as tens (text) and units (real).
double zvext_add_to(double map) {
    Log("add_to");
    if (s_addString == nullptr || s_addReal == nullptr) return -1.0;
    return 10.0 * s_addString(static_cast<int>(map), "text", "value") + s_addReal(static_cast<int>(map), "real", 1.5);
}

}  // extern "C"

