#include "Files/Runner/RunState.h"

#include <cstdio>
#include <vector>

#include "Files/Code/Code_Code.h"
#include "Files/Context/FrameTimer.h"
#include "Files/Debug/DebugServer.h"
#include "Files/Services/Profiler.h"
#include "Files/Extension/Extension.h"
#include "Files/Font/Text.h"
#include "Files/Graphics/Camera.h"
#include "Files/Graphics/Graphics3D.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Graphics/View.h"
#include "Files/IO/Gamepad.h"
#include "Files/IO/Input.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/VirtualButtons.h"
#include "Files/Object/CollisionTree.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Particle/Effect.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Physics/Physics.h"
#include "Files/Room/ChangeLists.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Room/RunningRooms.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Console.h"
#include "Files/Runner/EntryPoint.h"
#include "Files/Runner/Exit.h"
#include "Files/Runner/FrameStep.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Startup.h"
#include "Files/Runner/Options.h"
#include "Files/Runner/Timing.h"
#include "Files/Graphics/WindowState.h"
#include "Files/Sound/Audio.h"
#include "Files/Support/CrtRandom.h"
#include "Files/Variable/GarbageCollector.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/SaveGame.h"
#include "Files/Variable/Variables.h"
#include "Platform/MemoryManager.h"
#include "SDL/Window.h"

namespace {

// Set once the extensions' initialization functions ran: only a started game runs their
// finalization functions.
bool s_gameStarted = false;
// A headless run ended after its first room's creation code: the game's code runs no more (no
// room end or game end events, no extension finalization), but the runner shuts down as after any end, so that files the
// game left open are written and the open INI document is saved; no other game follows.
bool s_headlessEnded = false;
// Persistent instances carried from the room being left to the next one: the instances
// themselves, in no room, object list or id table until the next room takes them in.
std::vector<CInstance*> s_carried;
constexpr size_t kCarriedReserve = 10;

// Carried instances that no room takes in (the game ends with them) end as a room's instances do.
void EndCarriedInstances() {
    for (CInstance* instance : s_carried) Instance_Delete(instance);
    s_carried.clear();
}

// The collector sees the current room by itself; what waits outside it (persistent rooms left
// behind, the instances being carried, the instance camera scripts run on) is reachable too.
bool MarkKeptInstances() {
    const auto markList = [](const CInstanceList& list) {
        for (CInstance* instance = list.first; instance != nullptr; instance = instance->i_depthnext)
            GC_MarkRoot(instance);
    };
    for (CRoom* room : Run_RunningRoomSlots()) {
        if (room == nullptr || room == Run_CurrentRoom) continue;
        markList(room->active);
        markList(room->deactivated);
    }
    for (CInstance* carried : s_carried) GC_MarkRoot(carried);
    if (Run_CurrentRoom != nullptr && Run_CurrentRoom->layerScriptInstance != nullptr)
        GC_MarkRoot(Run_CurrentRoom->layerScriptInstance);
    if (CInstance* cameraScripts = g_CameraManager.GetScriptInstance()) GC_MarkRoot(cameraScripts);
    return Run_CurrentRoom != nullptr;
}

void RunCode(ZVObjectBase* self, CCode* code) {
    RValue result;
    RValue_InitUnset(&result);
    Code_ExecuteChecked(self, self, code, &result);
    RValue_Release(&result);
}

// The persistent instances leave the room whole: the values that name one go on naming it in the
// next room.
void SetPersistentInstancesAside(CRoom& room) {
    EndCarriedInstances();
    s_carried.reserve(kCarriedReserve);
    for (CInstance* instance = room.active.first; instance != nullptr;) {
        CInstance* const next = instance->i_depthnext;
        if (instance->IsLive() && instance->i_persistent) {
            Layer_DetachInstance(&room, instance);
            instance->LeaveForAnotherRoom();
            s_carried.push_back(instance);
        }
        instance = next;
    }
    room.RemoveMarked();
}

// A persistent room keeps its instances in its own lists while it is not current, but they leave
// the object lists and the id table so that nothing outside the room finds them: its deactivated
// instances too, or an activation by id from another room would reach into the waiting room.
void PutRoomAside(CRoom& room) {
    for (CInstance* instance = room.active.first; instance != nullptr; instance = instance->i_depthnext) {
        if (!instance->IsLive() || instance->i_persistent) continue;
        CObjectType::RemoveInstance(instance->i_object, instance);
        Layer_DetachInstance(&room, instance);
        Instance_IdTableRemove(instance);
        // Nor does the collision tree hold them while the room waits.
        Collision_RemoveInstance(instance);
    }
    for (CInstance* instance = room.deactivated.first; instance != nullptr; instance = instance->i_depthnext) {
        Instance_IdTableRemove(instance);
        Collision_RemoveInstance(instance);
    }
}

// A sprite an instance shows may have changed while the room waited: its box is made again (a
// deactivated one's when it is activated). Deactivated instances are found by id again, so that
// an activation by id takes them back.
void TakeRoomBack(CRoom& room) {
    for (CInstance* instance = room.active.first; instance != nullptr; instance = instance->i_depthnext) {
        CObjectType::AddInstance(instance->i_object, instance);
        Instance_IdTableInsert(instance);
        instance->i_bboxdirty = true;
        Collision_AddInstance(instance);
    }
    for (CInstance* instance = room.deactivated.first; instance != nullptr; instance = instance->i_depthnext) {
        Instance_IdTableInsert(instance);
        instance->i_bboxdirty = true;
    }
}

// A room of the order without a definition (a package that names a room it does not hold) is
// entered as an empty room.
CRoom* MakeRunningRoom(int32_t index) {
    auto* room = new CRoom();
    if (const CRoom* definition = Room_Get(index)) room->CopyFrom(*definition, true);
    if (room->physicsEnabled) {
        CPhysicsWorld* world = Physics_CreateRoomWorld(room, room->pixelsToMetres, Physics_RoomUpdateSpeed(*room));
        world->SetGravity(static_cast<float>(room->gravityX), static_cast<float>(room->gravityY));
        for (CInstance* instance = room->active.first; instance != nullptr; instance = instance->i_depthnext)
            instance->RecreatePhysicsObject(room);
    }
    return room;
}

// The instances carried from the last room. One whose id the room's own instances already hold
// takes that instance's place (where it stands in the room's order and on its layer; no code has
// run on it yet), and the room's own goes; any other arrives by its depth.
void TakeInCarriedInstances(CRoom& room) {
    for (CInstance* carried : s_carried) {
        CInstance* same = nullptr;
        for (CInstance* i = room.active.first; i != nullptr && same == nullptr; i = i->i_depthnext)
            if (i->i_id == carried->i_id) same = i;
        if (same != nullptr) {
            InstanceList_Replace(&room.active, same, carried);
            Layer_HandOverInstance(&room, same, carried);
            room.DeleteInstance(same);
        } else {
            InstanceList_InsertByDepth(&room.active, carried);
            carried->i_layerid = -1;
            Layer_AttachInstance(&room, carried);
        }
        Instance_IdTableInsert(carried);
        CObjectType::AddInstance(carried->i_object, carried);
        carried->RecreatePhysicsObject(&room);
        carried->i_carriedover = true;
        Collision_AddInstance(carried);
    }
    std::vector<CInstance*>().swap(s_carried);
}

// Create events and creation code of the room's instances in definition order; a carried
// instance that took the place of one of them gets neither.
void CreateRoomInstances(CRoom& room) {
    for (size_t k = 0; k < room.createdIds.size(); ++k) {
        CInstance* instance = Instance_FindById(room.createdIds[k]);
        if (instance == nullptr) continue;
        if (instance->i_carriedover) {
            instance->i_carriedover = false;
            continue;
        }
        if (instance->i_marked) continue;
        Event_PerformObject(instance, instance, instance->i_objindex, kEventCreate, 0);
        // One that its create event destroyed runs no more code.
        if (instance->i_creationcode != nullptr && !instance->i_marked) RunCode(instance, instance->i_creationcode);
        instance->i_created = true;
    }
    std::vector<int32_t>().swap(room.createdIds);
}

// Object mode runs room creation code on the global object; otherwise a stand-in instance is
// made for it.
void RunRoomCreationCode(CRoom& room) {
    if (g_GameHeader.objectMode && g_GlobalObject != nullptr) {
        RunCode(g_GlobalObject, room.creationCode);
        return;
    }
    auto* standIn = new CInstance(0.0f, 0.0f, 0, -1, false);
    RunCode(standIn, room.creationCode);
    delete standIn;
}

// An end or a stop asked for before the first room (by the global initialisation code, or an
// error there) ends the game before any room is entered, as the main loop ends it after a frame.
bool EndAskedBeforeTheFirstRoom() { return Run_NewRoom == kRoomEndGame || Run_NewRoom == kRoomStop; }

}  // namespace

void Run_ClearDeferredLists() {
    DepthChangeList.Clear();
    ObjectChangeList.Clear();
    ActivationChangeList.Clear();
}

namespace {

// The run's profiler: the debugger's (sampling) when its server runs, else the report that
// "-profiledump" asks for, its count the seconds between two reports.
void StartProfiler() {
    if (Debug_ServerRunning())
        CProfiler_Init(nullptr, 0);
    else if (!g_CommandLine.profileDumpFile.empty())
        CProfiler_Init(g_CommandLine.profileDumpFile.c_str(), g_CommandLine.profileDumpFrames);
}

}  // namespace

void Run_Start() {
    Event_InstallErrorNames();
    StartProfiler();
    // A quit asked for before the game started (a signal or the close button during the splash or
    // the load) ends it here, through the runner's ordinary end: none of its code runs.
    if (Run_QuitRequested) {
        Run_Running = false;
        Run_QuitRequested = false;
        return;
    }
    if (!Run_Running) {
        Run_Running = true;
        if (!Run_StartGame()) {
            Run_Running = false;
            Runner_SetExitCode(kExitFailure);
            return;
        }
    }
    Run_Running = !Run_QuitRequested && !EndAskedBeforeTheFirstRoom();
    Run_QuitRequested = false;
    Run_Paused = false;
    // A game started with the debug server waits, paused, for the debugger's first resume.
    if (Debug_ServerRunning()) Debug_OnGameStart();
    Run_EnterMainLoop();
}

bool Run_StartGame() {
    if (g_GameHeader.isVersion2) GR_Draw_SetColour(g_Options.drawColour);
    Object_BuildEventLists();
    g_RunScalars.score = 0;
    g_RunScalars.lives = -1;
    g_RunScalars.cursorSprite = -1;
    g_RunScalars.frameCounter = 0;
    g_RunScalars.transitionKind = 0;
    // Every game start draws, a restart's too, whatever the game it restarts had switched off.
    g_RunScalars.drawingOn = true;
    GC_SetRoomRoots(MarkKeptInstances);

    Run_FreeRunningRooms();
    Run_RunningRoomSlots().assign(static_cast<size_t>(Room_Count()), nullptr);
    EndCarriedInstances();

    if (!Extension_RunInitFunctions()) return false;
    s_gameStarted = true;
    Window_SetCursor(g_Options.showCursor ? kCursorDefault : kCursorNone);
    GR_D3D_SetTextureInterpolation(g_GraphicsSettings.gameInterpolation);

    // A game waiting for its debugger enters its first room when the debugger first resumes it:
    // no create event runs before then.
    if (!Debug_AwaitsFirstResume() && !EndAskedBeforeTheFirstRoom()) Run_EnterFirstRoom();
    MemoryManager::DumpMemory();
    return true;
}

void Run_EnterMainLoop() {
    Timer_StartPacing();
    Win32_ProcessMessages();
    DebugConsole->Output("**********************************.\n");
    DebugConsole->Output("Entering main loop.\n");
    DebugConsole->Output("**********************************.\n");
    FrameStep_ResetClock();
}

void SwitchRoom(int32_t room) {
    MemoryManager::LogEvent("SwitchRoom to %s", Room_GetName(room));
    Run_EndRoom(false);
    Run_StartRoom(room, false);
}

void Run_EnterFirstRoom() {
    const int32_t first = Room_First();
    if (first < 0) {
        Run_NewRoom = kRoomNone;
        return;
    }
    Run_NewRoom = first;
    Run_StartRoom(first, true);
    // The first room may ask for another while it starts: that one is entered before the first
    // frame. A request it makes in turn waits for the main loop.
    if (Run_NewRoom >= 0) SwitchRoom(Run_NewRoom);
}

void Run_EndRoom(bool endingGame) {
    // The layers let go of their instances before any leaving event runs: in those events an
    // instance is on no layer any more.
    Layer_EndRoom(Run_CurrentRoom);
    if (g_GameHeader.isVersion2) g_CameraManager.FreeScriptInstance();
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) return;

    room->RemoveMarked();
    // The leaving events run for every instance whatever was asked for.
    const int32_t request = Run_NewRoom;
    Run_NewRoom = kRoomNone;
    // What these events change reaches the room's lists as at the end of any pass, before the
    // room is set aside: an instance deactivated, activated, changed into another object or given
    // another depth here waits as if the room's last step had done it.
    if (!s_headlessEnded) {
        Event_PerformAll(kEventOther, kOtherRoomEnd);
        UpdateActiveLists();
        room->RemoveMarked();
    }
    if (endingGame) {
        if (!s_headlessEnded) {
            room->PerformPersistentCleanUp();
            Event_PerformAll(kEventOther, kOtherGameEnd);
            UpdateActiveLists();
        }
        room->RemoveMarked();
    }
    Run_NewRoom = request;
    ParticleSystem_RoomEnd();
    IO_ClearVirtualButtons();  // buttons made by scripts last one room

    SetPersistentInstancesAside(*room);

    const int32_t index = Run_CurrentRoomIndex;
    if (!room->persistent) {
        // Only running copies made here are deleted here.
        if (Run_RunningRoom(index) == room) {
            Run_RunningRoomSlots()[static_cast<size_t>(index)] = nullptr;
            Run_DeleteRunningRoom(room);
        }
        Run_SetCurrentRoom(nullptr);
    } else {
        PutRoomAside(*room);
    }
    ActivationChangeList.Clear();
}

void Run_StartRoom(int32_t index, bool clearInput) {
    Effect_Clear();  // effects never outlive their room
    Run_NewRoom = kRoomNone;
    if (clearInput) IO_Clear();
    if (index < 0) return;

    std::vector<CRoom*>& rooms = Run_RunningRoomSlots();
    if (static_cast<size_t>(index) >= rooms.size()) rooms.resize(static_cast<size_t>(index) + 1);
    Run_CurrentRoomIndex = index;
    CRoom*& slot = rooms[static_cast<size_t>(index)];
    const bool reentered = slot != nullptr;
    if (reentered)
        TakeRoomBack(*slot);
    else
        slot = MakeRunningRoom(index);
    CRoom& room = *slot;
    Run_SetCurrentRoom(&room);
    Layer_StartRoom(&room);
    ParticleSystem_BindToLayers();
    if (g_GameHeader.isVersion2) g_CameraManager.CreateScriptInstance();
    Room_UpdateRenderSize();

    TakeInCarriedInstances(room);
    if (!reentered) CreateRoomInstances(room);
    room.RemoveMarked();

    if (clearInput) {
        Event_PerformAll(kEventOther, kOtherGameStart);
        room.RemoveMarked();
    }
    if (!reentered && room.creationCode != nullptr) {
        RunRoomCreationCode(room);
        // A headless run is a check that the game starts: it ends here, with exit code 0.
        if (g_CommandLine.headless) {
            s_headlessEnded = true;
            Run_NewRoom = kRoomNone;
            Run_Running = false;
            Run_QuitRequested = true;  // a game still starting does not take the loop up again
            Runner_SetExitCode(kExitNormal);
            return;
        }
    }
    Event_PerformAll(kEventOther, kOtherRoomStart);
    room.RemoveMarked();
}

void Run_ApplyRoomRequest() {
    // Another game asked for by this one ends this run first.
    if (!g_RequestedGame.game.empty()) Run_NewRoom = kRoomStop;
    const int32_t request = Run_NewRoom;
    if (request == kRoomNone) return;
    if (request == kRoomEndGame || request == kRoomStop) {
        Run_Running = false;
    } else if (request == kRoomRestartGame) {
        Run_EndGame();
        Gamepad_PostConnected();  // the restarted game learns of the pads already present
        if (!Run_StartGame()) {
            Run_Running = false;
            Runner_SetExitCode(kExitFailure);
            return;
        }
        // Only now: the first room's create events continue the sequence from before the restart.
        CRT_Srand(kCrtRandomGameSeed);
    } else if (request == kRoomLoadGame) {
        Run_NewRoom = kRoomNone;
        IO_Clear();  // keys held into a loaded game would never see their release
        SaveGame_Load(g_SaveGameLoadName.c_str());
    } else if (request >= 0) {
        SwitchRoom(request);
    } else {
        // No operation asks for any other value; left standing it would hold back every event.
        Run_NewRoom = kRoomNone;
    }
}

// Shutdown: the instances are all deleted by now (Instance_DeleteAll), so what is still carried
// is deleted rather than retired.
void Run_FreePersistentCopies() {
    for (CInstance* instance : s_carried) delete instance;
    std::vector<CInstance*>().swap(s_carried);
}

void Run_FreeRunningRooms() {
    for (CRoom* room : Run_RunningRoomSlots())
        if (room != nullptr) Run_DeleteRunningRoom(room);
    std::vector<CRoom*>().swap(Run_RunningRoomSlots());
    g_CameraManager.FreeScriptInstance();  // it lives only while a room runs
    Run_SetCurrentRoom(nullptr);
    Run_CurrentRoomIndex = -1;
}

// The extensions' finalization runs once the rooms are gone; a failed one ends the sequence
// there. What follows puts back the state a restarted game starts from.
void Run_EndGame() {
    Run_EndRoom(true);
    EndCarriedInstances();  // persistent instances end with the game
    Run_FreeRunningRooms();
    if (s_gameStarted) {
        s_gameStarted = false;
        if (!s_headlessEnded && !Extension_RunFinalFunctions()) {
            Runner_SetExitCode(kExitFailure);
            return;
        }
    }
    Window_SetCursor(kCursorDefault);
    Audio_EndGame();
    Text_ResetState();  // a restarted game starts with the default font, alignment and colour
    g_RenderStateCache.SetDefaults();
    GR_3D_ReapplyKeptState();
    GC_Collect();
}

// Picks the next pass of the restart loop: another game that the running one asked for, or the
// game this one was started from ("-exit").
void Runner_Restart() {
    if (s_headlessEnded) return;
    // The next pass reads these as it reads the process's arguments, one token each, so a path
    // that holds a double quote reaches it whole.
    if (!g_RequestedGame.game.empty()) {
        if (!g_RequestedGame.exitGame.empty()) {
            char line[4096];
            std::snprintf(line, sizeof line, "-game \"%s\" -exit \"%s\"", g_RequestedGame.game.c_str(),
                          g_RequestedGame.exitGame.c_str());
            std::printf("%s\n", line);
            Runner_Arguments = {"-game", g_RequestedGame.game, "-exit", g_RequestedGame.exitGame};
            g_StartedByAnotherGame = true;
        } else {
            Runner_Arguments = {"-game", g_RequestedGame.game};
        }
        Runner_RestartRequested = true;
        // The started game saves where this one asked it to.
        if (!g_RequestedGame.saveFolder.empty()) LoadSave_SetSaveFolder(g_RequestedGame.saveFolder.c_str());
        g_RequestedGame = RequestedGame{};
    } else if (!g_CommandLine.exitFile.empty()) {
        Runner_Arguments = {"-game", g_CommandLine.exitFile};
        g_StartedByAnotherGame = false;
        Runner_RestartRequested = true;
        g_CommandLine.exitFile.clear();
        // The game returned to takes its save area from its own name again.
        LoadSave_SetSaveFolder(nullptr);
        g_GameHeader.gameName.clear();
    }
}

void Run_FreeState() {
    s_headlessEnded = false;
    // A load queued before a restart is the restarted game's; one queued before the pass ended is
    // not the next package's.
    SaveGame_ClearQueue();
    LoadSave_SetGameFile(nullptr);
    LoadSave_ResetRunState();
    Variable_BuiltIn_ResetWorkingDirectory();
    // The next package's header starts from the values the first one did: a field its format
    // version lacks (display name, window size and flags, debugger port) is the default, never
    // this game's.
    g_GameHeader = GameHeader{};
    GlobalObject_Free();
}
