#include "Files/Runner/FrameStep.h"

#include <cmath>

#include "Files/Context/FrameTimer.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Services/Profiler.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Graphics/RoomDraw.h"
#include "Files/IO/Gamepad.h"
#include "Files/IO/Input.h"
#include "Files/Networking/Network.h"
#include "Files/Object/CollisionPass.h"
#include "Files/Object/Event.h"
#include "Files/Object/InputEvents.h"
#include "Files/Object/Object.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Physics/Physics.h"
#include "Files/Room/ChangeLists.h"
#include "Files/Room/Room.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Run/PlatformServices.h"
#include "Files/Runner/AsyncPass.h"
#include "Files/Runner/EventPasses.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Options.h"
#include "Files/Runner/RunState.h"
#include "Files/Runner/Timing.h"
#include "Files/Graphics/WindowState.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Steam/Steam.h"
#include "Files/Variable/GarbageCollector.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/InstanceVariables.h"
#include "Files/Variable/SaveGame.h"

namespace {

int64_t s_previousStepTime = 0;

// After every pass: the pass's list changes are applied; a pending room change ends the step.
bool Stopped() {
    UpdateActiveLists();
    return Run_NewRoom != kRoomNone;
}

struct InstanceScan {
    bool anyTimeLine = false;
    bool anyOnPath = false;
};

// Where every instance was before this step's motion, and its image moved on.
InstanceScan RememberPositionsAndAnimate() {
    InstanceScan scan;
    CInstance* next = nullptr;
    for (CInstance* instance = Instance_RoomList()->first; instance != nullptr; instance = next) {
        next = instance->i_depthnext;
        instance->i_xprevious = instance->i_x;
        instance->i_yprevious = instance->i_y;
        instance->i_pathpositionprevious = instance->i_pathposition;
        Run_AdvanceImage(instance);
        scan.anyTimeLine |= instance->i_timelinerunning;
        scan.anyOnPath |= instance->i_pathindex >= 0;
    }
    return scan;
}

// A game that freezes while its window is in the background reads input and collects garbage,
// and nothing else.
bool Frozen() { return g_Options.freezeOnLostFocus && !g_MainWindow.hasFocus; }

}  // namespace

void FrameStep_ResetClock() { s_previousStepTime = Timer_Now(); }

void Run_FrameStep() {
    const int64_t now = Timer_Now();
    g_DeltaTime = now - s_previousStepTime;
    s_previousStepTime = now;

    DebugOverlay_BeginMark(kGarbageCollectorMarkColour, "Garbage Collector");
    GC_Collect();
    DebugOverlay_EndMark();
    // Every render state goes to the back end again: whatever touched the device between frames
    // (dialogs, resets) is overwritten. A queued saved-game load lands before any event.
    g_RenderStateCache.ApplyAll();
    SaveGame_ApplyQueuedLoad();
    // Instances destroyed since the last step's removal (in its draw events, or between frames)
    // leave before this step's first walk: no event reaches an instance after its destroy event.
    if (Run_CurrentRoom != nullptr) Run_CurrentRoom->RemoveMarked();
    DebugOverlay_BeginMark(kIoMarkColour, "IO&Zarvo");
    IO_Update();
    PlatformServices_Step();
    DebugOverlay_EndMark();
    if (Frozen()) return;

    // The "Update" mark stays open when a pass stops the step: the overlay's draw closes it then.
    DebugOverlay_BeginMark(kUpdateMarkColour, "Update");
    const InstanceScan scan = RememberPositionsAndAnimate();
    if (Run_CurrentRoom != nullptr) Run_CurrentRoom->StepLayers();

    HandleStep(kStepBegin);
    if (Stopped()) return;
    Network_Poll();
    Steam_RunFrame();  // Steam's answers come right after the network poll
    if (Stopped()) return;
    if (scan.anyTimeLine) HandleTimeLines();
    if (Stopped()) return;
    HandleAlarm();
    if (Stopped()) return;
    HandleKeyboard();
    if (Stopped()) return;
    Input_UpdateJoysticks();
    if (Stopped()) return;
    HandleMouse();
    if (Stopped()) return;
    HandleStep(kStepNormal);
    if (Stopped()) return;
    const bool physicsStepped = HandleInstanceMovement(scan.anyOnPath);
    if (Stopped()) return;
    HandleOther();
    if (Stopped()) return;
    HandleAsync();
    if (Stopped()) return;
    // The collision pass runs here, unless a physics world stepped.
    if (!physicsStepped) HandleCollision();
    if (Stopped()) return;
    HandleStep(kStepEnd);
    if (Stopped()) return;
    ParticleSystem_UpdateAll();
    DebugOverlay_EndMark();

    DebugOverlay_BeginMark(kDrawMarkColour, "Draw");
    if (Run_CurrentRoom != nullptr) Run_CurrentRoom->RemoveMarked();
    if (g_RunScalars.drawingOn) {
        // The room is drawn (its views following their targets first); its draw events may
        // change the lists.
        DrawRoom();
        UpdateActiveLists();
    }
    DebugOverlay_EndMark();
    const DebugOverlayMark scroll(kScrollMarkColour, "Scroll");
    if (Run_CurrentRoom != nullptr) Run_CurrentRoom->ScrollBackgrounds();
    UpdateActiveLists();
    ++g_RunScalars.frameCounter;
}

bool HandleInstanceMovement(bool anyOnPath) {
    const CProfilerZone zone(kZoneHandleInstanceMovement);
    // The room's world moves its bodies in place of plain motion, at the frame timer's whole rate
    // or the room's speed, moving path bodies when any instance follows a path.
    if (CPhysicsWorld* world = Physics_RoomWorld(Run_CurrentRoom)) {
        const float rate = g_GameHeader.isVersion2 ? static_cast<float>(std::trunc(g_GameFrameTimer.GetFPS()))
                                                   : static_cast<float>(Run_CurrentRoom->speed);
        world->Update(rate, anyOnPath);
        return true;
    }
    const uint64_t pass = EventPassCounter++;
    // A room whose instances are all still is passed over whole; a still instance in a room
    // that moves, with one test. A path-end event that sets an instance moving marks the room
    // again through its writer.
    if (!g_InstanceMotionPending) return false;
    g_InstanceMotionPending = false;
    bool moving = false;
    CInstance* next = nullptr;
    for (CInstance* instance = Instance_RoomList()->first; instance != nullptr; instance = next) {
        next = instance->i_depthnext;
        if (instance->IsStill()) continue;
        instance->ApplyFrictionGravity();
        // One destroyed earlier in the step still moves until it is removed, but gets no event.
        if (instance->AdvancePath() && Event_PassTakes(instance, pass))
            Event_Perform(instance, instance, kEventOther, kOtherEndOfPath);
        instance->SetPosition(instance->i_x + instance->i_hspeed, instance->i_y + instance->i_vspeed);
        moving |= !instance->IsStill();
    }
    g_InstanceMotionPending |= moving;
    return false;
}

// In newer-format games a sprite plays at its own speed, in frames per game frame or per second of
// the game's frame timer, scaled by the instance's image speed; older games (and instances without
// a sprite) move on by the image speed alone.
void Run_AdvanceImage(CInstance* instance) {
    // One lookup serves the speed and, for an ordinary sprite, the frame count; most instances without
    // a sprite have index -1, which finds none without the call.
    const CSprite* const image = instance->i_spriteindex >= 0 ? Sprite_Get(instance->i_spriteindex) : nullptr;
    const CSprite* const sprite = g_GameHeader.isVersion2 ? image : nullptr;
    const float before = instance->i_imageindex;
    if (sprite == nullptr) {
        instance->i_imageindex += instance->i_imagespeed;
    } else if (sprite->playbackSpeedType == kSpriteSpeedPerFrame) {
        instance->i_imageindex += sprite->playbackSpeed * instance->i_imagespeed;
    } else {
        const double fps = g_GameFrameTimer.GetFPS();
        if (fps != 0.0)
            instance->i_imageindex += static_cast<float>(sprite->playbackSpeed / fps) * instance->i_imagespeed;
    }
    // A skeleton sprite's frames are its animation track's, which only the instance knows.
    int32_t frames = 0;
    if (image != nullptr) frames = image->kind != kSpriteKindSkeleton ? image->frameCount : instance->GetImageNumber();
    const auto count = static_cast<float>(frames);
    bool wrapped = false;
    // trunc(index) >= count without the library call: for a count of 1 or more (a whole number)
    // the same as index >= count; for 0, true from above -1 on (-0.5 truncates to -0); NaN never.
    const float index = instance->i_imageindex;
    if (count >= 1.0f ? index >= count : index > -1.0f) {
        instance->i_imageindex -= count;
        wrapped = true;
    } else if (instance->i_imageindex < 0.0f) {
        instance->i_imageindex += count;
        wrapped = true;
    }
    // A skeleton's box follows its pose, which the frame sets.
    if (image != nullptr && image->kind == kSpriteKindSkeleton && instance->i_imageindex != before)
        instance->MarkBoxStale();
    // Most games have no animation-end handler at all: then no lookup is made per instance. One
    // destroyed or deactivated earlier in this walk (by another's animation-end event) still moves
    // on, but gets no event after its destroy event.
    if (wrapped && ObjectEventLists[kEventOther][kOtherAnimationEnd].count > 0 && instance->IsLive())
        Event_Perform(instance, instance, kEventOther, kOtherAnimationEnd);
}
