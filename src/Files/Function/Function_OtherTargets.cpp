/*
 * Gives scripts the built-ins of targets this platform does not serve, so that the names still
 * exist here with their argument counts. The handlers ignore their arguments and either answer
 * with a fixed number or leave the result alone. Separate from those, a list of push events takes
 * a type and a text from callers in the program. One mutex covers each access to that list, while
 * the built-ins never touch it.
 */
#include "Files/Function/Function_OtherTargets.h"

#include <iterator>
#include <list>
#include <string>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Support/Common.h"
#include "Platform/Mutex.h"

namespace {

// A table row without a handler, because all rows of such a table share the one given to
// RegisterAll. BuiltinRow carries a handler per row instead.
struct FixedFunction {
    const char* name;
    const char* signature;  // as in BuiltinRow
    // Must be kept in step with the signature by hand, as nothing here compares them:
    // win8_share_image lists three ignored values and so has 3.
    int32_t argc;
};

// The handler is the same for each row; only name, count and signature vary. The signature goes
// last in the call, after an empty braced argument, so the order differs from that of the struct's
// fields.
void RegisterAll(const FixedFunction* rows, size_t count, TRoutine handler) {
    for (size_t i = 0; i < count; ++i) Code_AddFunction(rows[i].name, handler, rows[i].argc, {}, rows[i].signature);
}

// ---------------------------------------------------------------------------------------------
// Windows 8 store-app features.

const FixedFunction kWin8Functions[] = {
    {"win8_livetile_tile_notification", "ignored V, ignored V, ignored V, ignored V", 4},
    {"win8_livetile_tile_clear", "", 0},
    {"win8_livetile_badge_notification", "ignored V", 1},
    {"win8_livetile_badge_clear", "", 0},
    {"win8_livetile_queue_enable", "ignored V", 1},
    {"win8_appbar_enable", "ignored V", 1},
    {"win8_appbar_add_element", "ignored V, ignored V, ignored V, ignored V, ignored V, ignored V", 6},
    {"win8_appbar_remove_element", "ignored V", 1},
    {"win8_share_image", "ignored V, ignored V, ignored V", 3},
    {"win8_share_screenshot", "ignored V, ignored V", 2},
    {"win8_share_file", "ignored V, ignored V, ignored V", 3},
    {"win8_share_url", "ignored V, ignored V, ignored V", 3},
    {"win8_share_text", "ignored V, ignored V, ignored V", 3},
    {"win8_settingscharm_add_entry", "ignored V, ignored V", 2},
    {"win8_settingscharm_add_html_entry", "ignored V, ignored V, ignored V", 3},
    {"win8_settingscharm_add_xaml_entry", "ignored V, ignored V, ignored V, ignored V", 4},
    {"win8_settingscharm_set_xaml_property", "ignored V, ignored V, ignored V, ignored V", 4},
    {"win8_settingscharm_get_xaml_property", "ignored V, ignored V, ignored V -> real", 3},
    {"win8_settingscharm_remove_entry", "ignored V", 1},
    {"win8_search_enable", "ignored V", 1},
    {"win8_search_disable", "", 0},
    {"win8_search_add_suggestions", "ignored V", 1},
    {"win8_device_touchscreen_available", "-> bool", 0},
    {"win8_secondarytile_pin", "ignored V, ignored V, ignored V, ignored V, ignored V, ignored V, ignored V, ignored V", 8},
    {"win8_secondarytile_delete", "ignored V", 1},
    {"win8_secondarytile_badge_notification", "ignored V, ignored V", 2},
    {"win8_livetile_notification_begin", "ignored V", 1},
    {"win8_livetile_notification_secondary_begin", "ignored V, ignored V", 2},
    {"win8_livetile_notification_expiry", "ignored V", 1},
    {"win8_livetile_notification_tag", "ignored V", 1},
    {"win8_livetile_notification_text_add", "ignored V", 1},
    {"win8_livetile_notification_image_add", "ignored V", 1},
    {"win8_livetile_notification_end", "", 0},
};

// One handler serves rows with and without a declared result, so all of them give 0. For
// win8_device_touchscreen_available that 0 stands for false. The message is printed on each call,
// not just the first.
void F_Win8NotSupported(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(result, 0.0);
    RunnerConsole->Output("Windows8 functionality not supported\n");
}

// ---------------------------------------------------------------------------------------------
// Local push notifications.

constexpr double kNoNotification = -1.0;

// Answers 0 and prints a message, unlike the other push built-ins, which silently answer -1.
void F_PushLocalNotification(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RunnerConsole->Output("Push notification functionality not supported on this platform\n");
    RValue_SetReal(result, 0.0);
}

// Shared by the first, next and cancel built-ins. The map argument is not touched, so a script
// finds it as it was before the call and has to go by the -1.
void F_PushNoNotification(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(result, kNoNotification);
}

// Uses BuiltinRow because the rows need two different handlers.
const BuiltinRow kPushFunctions[] = {
    {"push_local_notification", "ignored V, ignored V, ignored V, ignored V", F_PushLocalNotification, 4},
    {"push_get_first_local_notification", "map V -> id", F_PushNoNotification, 1},
    {"push_get_next_local_notification", "map V -> id", F_PushNoNotification, 1},
    {"push_cancel_local_notification", "ignored V", F_PushNoNotification, 1},
};

// Holds its own copy of the text, so the caller's string need not outlive the call that queued it.
struct PushEvent {
    uint8_t flags;
    int32_t type;
    std::string text;
};

// Made on first use: the queue serves only platforms whose callbacks run on other threads.
Mutex& PushMutex() {
    // The language runs this initialisation once, even when two threads arrive here first at the
    // same moment.
    static Mutex mutex("PushQMutex");
    return mutex;
}
// Hold PushMutex for any access. New events go to the back, so the list keeps the order of
// arrival.
std::list<PushEvent> s_pushEvents;

// ---------------------------------------------------------------------------------------------
// General-purpose I/O pins: no pins here, and the result stays as the caller set it.

const FixedFunction kGpioFunctions[] = {
    {"gpio_set", "ignored V, ignored V", 2},
    {"gpio_clear", "ignored V", 1},
    {"gpio_get", "ignored V", 1},
    {"gpio_set_mode", "ignored V, ignored V", 2},
    {"F_GPIO_Set_Function", "ignored V, ignored V", 2},
};

void F_GpioNothing(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

}  // namespace

void InitWin8Functions() { RegisterAll(kWin8Functions, std::size(kWin8Functions), F_Win8NotSupported); }

void InitPushFunctions() {
    DebugConsole->Output("InitPushFunctions...");
    Code_AddFunctions(kPushFunctions);
}

void Interaction_RegisterGpio() { RegisterAll(kGpioFunctions, std::size(kGpioFunctions), F_GpioNothing); }

// The lock is taken before the message is printed, so the console shows events in the order they
// enter the list.
void Push_QueueEvent(int32_t type, const char* text) {
    MutexGuard guard(PushMutex());
    RunnerConsole->Output("Queue PushEvent: type=%d\n", type);
    // A null text is stored as an empty one, since building a std::string from a null pointer is
    // undefined.
    s_pushEvents.push_back(PushEvent{0, type, text != nullptr ? text : ""});
}

void Push_ProcessEvents() {}

// The count is exact only while the lock is held; another thread may queue or clear before the
// caller uses it.
int32_t Push_QueuedCount() {
    MutexGuard guard(PushMutex());
    return static_cast<int32_t>(s_pushEvents.size());
}

// Drops the waiting events together with their texts; an event queued afterwards starts a new
// list.
void Push_ClearQueue() {
    MutexGuard guard(PushMutex());
    s_pushEvents.clear();
}
