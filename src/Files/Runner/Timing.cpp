#include "Files/Runner/Timing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Context/FrameTimer.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Debug/DebugServer.h"
#include "Files/Debug/ProfilerReport.h"
#include "Files/Services/Profiler.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Graphics/Graphics.h"
#include "Files/IO/Input.h"
#include "Files/IO/VirtualButtons.h"
#include "Files/Room/Room.h"
#include "Files/Runner/FrameStep.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/RunState.h"
#include "Files/Graphics/WindowState.h"
#include "Files/Sound/Audio.h"
#include "SDL/Window.h"

void (*Run_FrameStepHook)() = nullptr;

namespace {

constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int kDefaultRate = 60;
constexpr float kLongestWait = static_cast<float>(kMicrosPerSecond);

// Pacing state of the main loop.
int64_t s_lastFrameEnd = 0;
int64_t s_secondStart = 0;
int32_t s_framesThisSecond = 0;

bool PacesByFrameTimer() { return g_GameHeader.isVersion2; }

// The rate this frame is paced at, or 0 when it is not paced: games of the newer format follow
// their frame timer and run free without a target; older ones follow the current room's speed.
int FrameRate() {
    if (PacesByFrameTimer()) {
        g_GameFrameTimer.Tick();
        // A rate beyond the int range (1e10, infinity, NaN) truncates as every number does: to the
        // smallest int, which paces the slowest.
        return g_GameFrameTimer.HasTarget() ? Number_Trunc32(g_GameFrameTimer.GetFPS()) : 0;
    }
    if (Run_CurrentRoom == nullptr) return kDefaultRate;
    if (Run_CurrentRoom->speed <= 0) Run_CurrentRoom->speed = 1;
    return Run_CurrentRoom->speed;
}

// One period less the time already spent, in single precision, kept within 0 .. 1 s before it
// becomes an integer (a rate below 1 waits the full second).
int64_t FrameWait(int rate, int64_t elapsed) {
    if (PacesByFrameTimer() && !g_GameFrameTimer.HasTarget()) return 0;
    const float period = rate >= 1 ? static_cast<float>(kMicrosPerSecond) / static_cast<float>(rate) : kLongestWait;
    const float wait = period - static_cast<float>(elapsed);
    if (!(wait > 0.0f)) return 0;
    return static_cast<int64_t>(std::min(wait, kLongestWait));
}

int LoopRate() {
    if (PacesByFrameTimer()) return Number_Trunc32(g_GameFrameTimer.GetFPS());
    return Run_CurrentRoom != nullptr ? std::max(1, Run_CurrentRoom->speed) : kDefaultRate;
}

// Frames whose end falls in one whole second of the clock make that second's count.
void CountFrame() {
    if (s_lastFrameEnd < s_secondStart) s_secondStart = s_lastFrameEnd;
    if (s_lastFrameEnd / kMicrosPerSecond > s_secondStart / kMicrosPerSecond) {
        Run_Fps = s_framesThisSecond;
        s_framesThisSecond = 0;
        s_secondStart = s_lastFrameEnd;
    }
    ++s_framesThisSecond;
}

// A size request waits some frames so that a drag does not rebuild the display every frame.
void DeferredDisplayReset() {
    const int32_t countdown = Window_GetResetCountdown();
    if (countdown > 1) {
        GR_D3D_ApplyPendingWindowSize();
        Window_SetResetCountdown(countdown - 1);
    } else if (countdown == 1) {
        GR_D3D_Reset();
        Window_SetResetCountdown(0);
    }
}

void RunFrame() {
    DeferredDisplayReset();
    Start_Frame();
    const bool profiled = g_ProfilerActive;
    if (profiled) CProfiler_BeginStep();
    if (Run_FrameStepHook != nullptr)
        Run_FrameStepHook();
    else
        Run_FrameStep();
    if (profiled) CProfiler_EndStep();
    IO_DrawVirtualButtons();
    // A frame that ends with a request pending (another room, the game's end, its restart) stopped
    // before its drawing: it is not shown, or the last frame would be shown again as a new one.
    End_Frame(Run_NewRoom == kRoomNone && g_RunScalars.drawingOn);
}

}  // namespace

void Timer_Init() {
    Timer_RestartClock();
    Timer_StartPacing();
}

void Timer_StartPacing() {
    s_lastFrameEnd = s_secondStart = Timer_Now();
    Run_Fps = 0;
    s_framesThisSecond = 0;
}

namespace {
// The profiler closes the frame; in dump mode the report is written again once its interval passed.
void EndProfiledFrame() {
    CProfiler_EndFrame();
    CProfiler_DumpIfDue();
}

// The wait of one frame, shown as the overlay's "TimingWait" mark and the profiler's zone.
void PaceFrame(int64_t wait) {
    const DebugOverlayMark mark(kTimingWaitMarkColour, "TimingWait");
    const CProfilerZone zone(kZoneRoomSpeedSync);
    Timer_Sleep(wait);
}
}  // namespace

int Run_MainLoop() {
    CProfiler_BeginFrame();
    const int64_t frameStart = Timer_Now();
    if (frameStart < s_lastFrameEnd) s_lastFrameEnd = frameStart;
    const int rate = FrameRate();
    // The profiler's own time in the last frame is no part of the game's.
    const int64_t overhead = g_ProfilerActive ? CProfiler_LastFrameOverhead() : 0;
    const int64_t wait = FrameWait(rate, frameStart - s_lastFrameEnd - overhead);
    if (Run_TimingEnabled) PaceFrame(wait);
    if (!Run_Running) {  // the wait pumped a quit
        EndProfiledFrame();
        return kDefaultRate;
    }

    s_lastFrameEnd = Timer_Now();
    CountFrame();
    SoundTick();
    if (!Run_Paused) {
        RunFrame();
        Run_ApplyRoomRequest();
        if (!Run_Running) return kDefaultRate;  // the game ended or stopped
    }
    EndProfiledFrame();
    // Paused or not: the debugger holds a paused game from here.
    Debug_Tick();
    return LoopRate();
}

void Input_CopyFrameState() { std::memcpy(g_FrameInputState, g_CurrentInputState, sizeof g_FrameInputState); }
