// The room-change requests behind the room and game built-ins and the runner's own ends.
#include "Files/Room/RoomRequests.h"

#include <string>

#include "Files/Code/Code_Error.h"
#include "Files/Context/RunState.h"
#include "Files/Room/Room.h"

namespace {

constexpr char kUnexistingRoom[] = "Unexisting room number: ";
constexpr char kNextAfterLast[] = "Moving to next room after the last room.";
constexpr char kPreviousBeforeFirst[] = "Moving to previous room before the first room.";

// Stops the game: the request the fatal report leaves must be a stop even when the report did not
// stop anything itself (errors caught, or already shown once).
void StopWith(const std::string& text) {
    ErrorReport(text.c_str(), true);
    Run_NewRoom = kRoomStop;
}

// The request is stored before the check, so a refused room still replaces an earlier request.
bool RequestRoom(int32_t room) {
    Run_NewRoom = room;
    g_RunScalars.transitionKind = 0;
    if (Room_Exists(room)) return true;
    StopWith(kUnexistingRoom + std::to_string(room));
    return false;
}

}  // namespace

bool Command_RoomGoto(int32_t room) { return RequestRoom(room); }

void Command_RoomGotoNext() {
    if (Run_CurrentRoomIndex == Room_Last()) {
        StopWith(kNextAfterLast);
        return;
    }
    RequestRoom(Room_Next(Run_CurrentRoomIndex));
}

void Command_RoomGotoPrevious() {
    if (Run_CurrentRoomIndex == Room_First()) {
        StopWith(kPreviousBeforeFirst);
        return;
    }
    RequestRoom(Room_Previous(Run_CurrentRoomIndex));
}

void Command_RoomRestart() { RequestRoom(Run_CurrentRoomIndex); }

void Command_GameEnd() { Run_NewRoom = kRoomEndGame; }
void Command_GameRestart() { Run_NewRoom = kRoomRestartGame; }

void Game_End() { Command_GameEnd(); }
