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

struct FixedFunction {
    const char* name;
    const char* signature;  // as in BuiltinRow
    int32_t argc;
};

void RegisterAll(const FixedFunction* rows, size_t count, TRoutine handler) {
    for (size_t i = 0; i < count; ++i) Code_AddFunction(rows[i].name, handler, rows[i].argc, {}, rows[i].signature);
}

// ---------------------------------------------------------------------------------------------
// Windows 8 store-app features.

const FixedFunction kWin8Functions[] = {
    {"win8_livetile_tile_notification", "arg1 V, arg2 V, arg3 V, arg4 V", 4},
    {"win8_livetile_tile_clear", "", 0},
    {"win8_livetile_badge_notification", "arg1 V", 1},
    {"win8_livetile_badge_clear", "", 0},
    {"win8_livetile_queue_enable", "arg1 V", 1},
    {"win8_appbar_enable", "arg1 V", 1},
    {"win8_appbar_add_element", "arg1 V, arg2 V, arg3 V, arg4 V, arg5 V, arg6 V", 6},
    {"win8_appbar_remove_element", "arg1 V", 1},
    {"win8_share_image", "arg1 V, arg2 V, arg3 V", 3},
    {"win8_share_screenshot", "arg1 V, arg2 V", 2},
    {"win8_share_file", "arg1 V, arg2 V, arg3 V", 3},
    {"win8_share_url", "arg1 V, arg2 V, arg3 V", 3},
    {"win8_share_text", "arg1 V, arg2 V, arg3 V", 3},
    {"win8_settingscharm_add_entry", "arg1 V, arg2 V", 2},
    {"win8_settingscharm_add_html_entry", "arg1 V, arg2 V, arg3 V", 3},
    {"win8_settingscharm_add_xaml_entry", "arg1 V, arg2 V, arg3 V, arg4 V", 4},
    {"win8_settingscharm_set_xaml_property", "arg1 V, arg2 V, arg3 V, arg4 V", 4},
    {"win8_settingscharm_get_xaml_property", "arg1 V, arg2 V, arg3 V", 3},
    {"win8_settingscharm_remove_entry", "arg1 V", 1},
    {"win8_search_enable", "arg1 V", 1},
    {"win8_search_disable", "", 0},
    {"win8_search_add_suggestions", "arg1 V", 1},
    {"win8_device_touchscreen_available", "", 0},
    {"win8_secondarytile_pin", "arg1 V, arg2 V, arg3 V, arg4 V, arg5 V, arg6 V, arg7 V, arg8 V", 8},
    {"win8_secondarytile_delete", "arg1 V", 1},
    {"win8_secondarytile_badge_notification", "arg1 V, arg2 V", 2},
    {"win8_livetile_notification_begin", "arg1 V", 1},
    {"win8_livetile_notification_secondary_begin", "arg1 V, arg2 V", 2},
    {"win8_livetile_notification_expiry", "arg1 V", 1},
    {"win8_livetile_notification_tag", "arg1 V", 1},
    {"win8_livetile_notification_text_add", "arg1 V", 1},
    {"win8_livetile_notification_image_add", "arg1 V", 1},
    {"win8_livetile_notification_end", "", 0},
};

void F_Win8NotSupported(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(result, 0.0);
    RunnerConsole->Output("Windows8 functionality not supported\n");
}

// ---------------------------------------------------------------------------------------------
// Local push notifications.

constexpr double kNoNotification = -1.0;

void F_PushLocalNotification(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RunnerConsole->Output("Push notification functionality not supported on this platform\n");
    RValue_SetReal(result, 0.0);
}

void F_PushNoNotification(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(result, kNoNotification);
}

const BuiltinRow kPushFunctions[] = {
    {"push_local_notification", "arg1 V, arg2 V, arg3 V, arg4 V", F_PushLocalNotification, 4},
    {"push_get_first_local_notification", "arg1 V -> real", F_PushNoNotification, 1},
    {"push_get_next_local_notification", "arg1 V -> real", F_PushNoNotification, 1},
    {"push_cancel_local_notification", "arg1 V -> real", F_PushNoNotification, 1},
};

struct PushEvent {
    uint8_t flags;
    int32_t type;
    std::string text;
};

// Made on first use: the queue serves only platforms whose callbacks run on other threads.
Mutex& PushMutex() {
    static Mutex mutex("PushQMutex");
    return mutex;
}
std::list<PushEvent> s_pushEvents;

// ---------------------------------------------------------------------------------------------
// General-purpose I/O pins: no pins here, and the result stays as the caller set it.

const FixedFunction kGpioFunctions[] = {
    {"gpio_set", "arg1 V, arg2 V", 2},
    {"gpio_clear", "arg1 V", 1},
    {"gpio_get", "arg1 V", 1},
    {"gpio_set_mode", "arg1 V, arg2 V", 2},
    {"F_GPIO_Set_Function", "arg1 V, arg2 V", 2},
};

void F_GpioNothing(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

}  // namespace

void InitWin8Functions() { RegisterAll(kWin8Functions, std::size(kWin8Functions), F_Win8NotSupported); }

void InitPushFunctions() {
    DebugConsole->Output("InitPushFunctions...");
    Code_AddFunctions(kPushFunctions);
}

void Interaction_RegisterGpio() { RegisterAll(kGpioFunctions, std::size(kGpioFunctions), F_GpioNothing); }

void Push_QueueEvent(int32_t type, const char* text) {
    MutexGuard guard(PushMutex());
    RunnerConsole->Output("Queue PushEvent: type=%d\n", type);
    s_pushEvents.push_back(PushEvent{0, type, text != nullptr ? text : ""});
}

void Push_ProcessEvents() {}

int32_t Push_QueuedCount() {
    MutexGuard guard(PushMutex());
    return static_cast<int32_t>(s_pushEvents.size());
}

void Push_ClearQueue() {
    MutexGuard guard(PushMutex());
    s_pushEvents.clear();
}
