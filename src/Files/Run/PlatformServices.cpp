/*
 * Turns platform pause events into a per-step flag, and holds script calls queued from other
 * threads until RunQueuedScriptCallbacks runs them in order. The two halves share no state. The
 * call queue is touched only under CallbackMutex, and it owns references to the arguments until a
 * call has run or is discarded.
 */
#include "Files/Run/PlatformServices.h"

#include <deque>
#include <utility>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Run/Achievements.h"
#include "Files/Run/ServiceBackends.h"
#include "Files/Script/Script.h"
#include "Files/Support/Common.h"
#include "Platform/Mutex.h"

namespace {

bool s_paused = false;

struct QueuedCall {
    int32_t script;
    std::vector<RValue> args;  // owned copies
};

// Made once for the process, like every lock other threads may take.
Mutex& CallbackMutex() {
    static Mutex mutex("comscvrcallbacks");
    return mutex;
}

std::deque<QueuedCall>& Calls() {
    static std::deque<QueuedCall> calls;
    return calls;
}

void ReleaseAll(std::vector<RValue>& values) {
    for (RValue& value : values) RValue_Release(&value);
}

}  // namespace

void PlatformServices_Step() {
    Platform_PauseHook();
    AchievementPostStep();
    if (Platform_TakePauseEvent()) {
        OutputConsole->Output("Pause event has been registered for this frame\n");
        // The flag lasts only while each step takes an event; the first step without one clears
        // it.
        s_paused = true;
    } else if (s_paused) {
        OutputConsole->Output("Pause event has been unregistered\n");
        s_paused = false;
    }
}

bool PlatformServices_IsPaused() { return s_paused; }

void PlatformServices_Reset() {
    s_paused = false;
    Platform_TakePauseEvent();
}

void ScriptCallback_Queue(int32_t script, int32_t argc, const RValue* args) {
    QueuedCall call{script, {}};
    // The arguments are retained before the lock is taken, which keeps the locked part to a single
    // push. A null args queues the call with no arguments, whatever argc says.
    for (int32_t i = 0; i < argc && args != nullptr; ++i) call.args.push_back(RValue_Retained(&args[i]));
    MutexGuard guard(CallbackMutex());
    Calls().push_back(std::move(call));
}

void RunQueuedScriptCallbacks() {
    // Held until the queue is empty, so another thread queuing a call waits for the running
    // scripts.
    MutexGuard guard(CallbackMutex());
    std::deque<QueuedCall>& calls = Calls();
    while (!calls.empty()) {
        // Moved out and popped before it runs, so no reference into the deque is held during the
        // script.
        QueuedCall call = std::move(calls.front());
        calls.pop_front();
        if (call.script >= 0) {
            RValue result = RValue_MakeReal(0.0);
            // The script consumes its arguments. An error it leaves behind is reported, not
            // fatally: the thread that queued the call is not there to handle it.
            Script_Execute(call.script, nullptr, nullptr, static_cast<int32_t>(call.args.size()), &result,
                           call.args.data());
            RValue_Release(&result);
            if (g_ErrorFlag && g_LastErrorText != nullptr) ErrorReport(g_LastErrorText->text, false);
        }
        ReleaseAll(call.args);
    }
}

void ScriptCallback_DiscardAll() {
    MutexGuard guard(CallbackMutex());
    // Released first, because after the clear the values can no longer be reached.
    for (QueuedCall& call : Calls()) ReleaseAll(call.args);
    Calls().clear();
}
