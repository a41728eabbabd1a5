// The room and game built-ins. The room ones only set the room-change request (Files/Room/
// RoomRequests.h); the main loop applies it after the frame.
#include "Files/Room/RoomRequests.h"

#include <string>

#include "Files/Code/Code_Function.h"
#include "Files/Context/Clock.h"
#include "Files/Function/Function_Collision.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Instance.h"
#include "Files/Function/Function_Motion.h"
#include "Files/Room/Room.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/SaveGame.h"

namespace {

constexpr int64_t kMicrosPerMilli = 1000;

// ---------------------------------------------------------------------------------------------
// Built-ins.

void F_RoomGoto(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { Command_RoomGoto(ZVGetInt32(args, 0)); }
void F_RoomGotoNext(RValue*, CInstance*, CInstance*, int32_t, RValue*) { Command_RoomGotoNext(); }
void F_RoomGotoPrevious(RValue*, CInstance*, CInstance*, int32_t, RValue*) { Command_RoomGotoPrevious(); }
void F_RoomRestart(RValue*, CInstance*, CInstance*, int32_t, RValue*) { Command_RoomRestart(); }
void F_GameEnd(RValue*, CInstance*, CInstance*, int32_t, RValue*) { Command_GameEnd(); }
void F_GameRestart(RValue*, CInstance*, CInstance*, int32_t, RValue*) { Command_GameRestart(); }

// The order's neighbour query has no "none" of its own for the ends, so they are tested first.
void F_RoomNext(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t room = ZVGetInt32(args, 0);
    const bool hasNext = Room_Exists(room) && room != Room_Last();
    RValue_SetReal(result, hasNext ? Room_Next(room) : -1);
}

void F_RoomPrevious(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t room = ZVGetInt32(args, 0);
    const bool hasPrevious = Room_Exists(room) && room != Room_First();
    RValue_SetReal(result, hasPrevious ? Room_Previous(room) : -1);
}

// Saving writes at once; loading is queued for the start of the next step. All four answer
// nothing; their messages are the saved-game code's.
BUILTIN(F_GameSave) { SaveGame_Save(ZVGetString(args, 0)); }
BUILTIN(F_GameLoad) { SaveGame_Load(ZVGetString(args, 0)); }
BUILTIN(F_GameSaveBuffer) { SaveGame_SaveBuffer(ZVGetInt32(args, 0)); }
BUILTIN(F_GameLoadBuffer) { SaveGame_QueueLoad(ZVGetInt32(args, 0)); }

// Room transitions are not supported: both only answer.
void F_TransitionDefine(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, -1); }
void F_TransitionExists(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, -1); }

// The product is formed in 64 bits: in 32 a long sleep would wrap round to a negative time and
// not sleep at all. The clock caps the wait at 3 seconds and skips 0 and less.
void F_Sleep(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    Timer_Sleep(static_cast<int64_t>(ZVGetInt32(args, 0)) * kMicrosPerMilli);
}

// In registration order.
const BuiltinRow kRoomFunctions[] = {
    {"room_goto", "room I", F_RoomGoto, 1},
    {"room_goto_next", "", F_RoomGotoNext, 0},
    {"room_goto_previous", "", F_RoomGotoPrevious, 0},
    {"room_restart", "", F_RoomRestart, 0},
    {"room_next", "room I -> id", F_RoomNext, 1},
    {"room_previous", "room I -> id", F_RoomPrevious, 1},
    {"game_end", "", F_GameEnd, 0},
    {"game_restart", "", F_GameRestart, 0},
    {"game_save", "file name S", F_GameSave, 1},
    {"game_load", "file name S", F_GameLoad, 1},
    {"game_save_buffer", "buffer I", F_GameSaveBuffer, 1},
    {"game_load_buffer", "buffer I", F_GameLoadBuffer, 1},
    {"transition_define", "kind V, script V -> real", F_TransitionDefine, 2},
    {"transition_exists", "kind V -> real", F_TransitionExists, 1},
    {"sleep", "milliseconds I", F_Sleep, 1},
};

}  // namespace

// The game family: the instance built-ins first, then the motion built-ins, then the collision
// built-ins, then the room built-ins.
void InitGameFunctions() {
    InitInstanceFunctions();
    InitMotionFunctions();
    InitCollisionFunctions();
    Code_AddFunctions(kRoomFunctions);
}
