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
    int32_t argc;
};

void RegisterAll(const FixedFunction* rows, size_t count, TRoutine handler) {
    for (size_t i = 0; i < count; ++i) Code_AddFunction(rows[i].name, handler, rows[i].argc);
}

// ---------------------------------------------------------------------------------------------
// Windows 8 store-app features.

const FixedFunction kWin8Functions[] = {
    {"win8_livetile_tile_notification", 4},
    {"win8_livetile_tile_clear", 0},
    {"win8_livetile_badge_notification", 1},
    {"win8_livetile_badge_clear", 0},
    {"win8_livetile_queue_enable", 1},
    {"win8_appbar_enable", 1},
    {"win8_appbar_add_element", 6},
    {"win8_appbar_remove_element", 1},
    {"win8_share_image", 3},
    {"win8_share_screenshot", 2},
    {"win8_share_file", 3},
    {"win8_share_url", 3},
    {"win8_share_text", 3},
    {"win8_settingscharm_add_entry", 2},
    {"win8_settingscharm_add_html_entry", 3},
    {"win8_settingscharm_add_xaml_entry", 4},
    {"win8_settingscharm_set_xaml_property", 4},
    {"win8_settingscharm_get_xaml_property", 3},
    {"win8_settingscharm_remove_entry", 1},
    {"win8_search_enable", 1},
    {"win8_search_disable", 0},
    {"win8_search_add_suggestions", 1},
    {"win8_device_touchscreen_available", 0},
    {"win8_secondarytile_pin", 8},
    {"win8_secondarytile_delete", 1},
    {"win8_secondarytile_badge_notification", 2},
    {"win8_livetile_notification_begin", 1},
    {"win8_livetile_notification_secondary_begin", 2},
    {"win8_livetile_notification_expiry", 1},
    {"win8_livetile_notification_tag", 1},
    {"win8_livetile_notification_text_add", 1},
    {"win8_livetile_notification_image_add", 1},
    {"win8_livetile_notification_end", 0},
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
    {"push_local_notification", F_PushLocalNotification, 4},
    {"push_get_first_local_notification", F_PushNoNotification, 1},
    {"push_get_next_local_notification", F_PushNoNotification, 1},
    {"push_cancel_local_notification", F_PushNoNotification, 1},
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
    {"gpio_set", 2},
    {"gpio_clear", 1},
    {"gpio_get", 1},
    {"gpio_set_mode", 2},
    {"F_GPIO_Set_Function", 2},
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
