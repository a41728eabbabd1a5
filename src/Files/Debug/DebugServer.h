// The game's end of the remote debugger's link: the debug server (a zvServer of one client, with
// the engine's handshake), the UDP ping that announces the game, the per-frame service, the paused
// loop the game is held in, the console text captured for the debugger and the service thread
// that keeps the link answered while a modal dialog blocks the main thread.
//
// DebugCommands.h answers the requests (DebugWire.h frames them), DebugGameData.h describes the
// game, DebugRecords.h writes its state.
//
// Safety: the server listens on 127.0.0.1 unless options.ini names another host in "debugIP";
// then it listens on every interface and takes a client only from that host's address. One client
// at a time; every address, offset, count and reference a request carries is checked.
#pragma once
#include <cstdint>
#include <string>

#include "Files/Code/VM_Break.h"

class zvServer;
class zvSocket;

// The interpreter's flag (VM_Break.h), which the server raises while it runs.
inline bool Debug_ServerRunning() { return g_DebugServerRunning; }

// What the runner does for the debugger: enter the game's first room (the first resume of a game
// that started paused, which entered no room yet).
struct DebugRunnerHooks {
    void (*enterFirstRoom)() = nullptr;
};
void Debug_SetRunnerHooks(const DebugRunnerHooks& hooks);

// Opens the debug server on the port; false when it cannot be created. On success console lines
// are captured, the ping starts when "debugIP" gave a port, and the game is to start paused.
bool Debug_StartServer(int port);
// Closes the server, the client and the ping, and forgets every reference (shutdown, tests).
void Debug_StopServer();
// The server (tests); null while none runs.
zvServer* Debug_Server();

// The server lives for the whole process, the socket table for one pass of the restart loop: the
// ping's socket is let go before the table is emptied (Debug_ReleasePingSocket), and the next pass
// makes it anew (Debug_RemakePingSocket) while no debugger has connected, so no game is handed the
// id the debugger still pings through or destroys when one connects.
void Debug_ReleasePingSocket();
void Debug_RemakePingSocket();
// The ping's socket id, -1 while there is none (tests).
int32_t Debug_PingSocket();

// The start of the game run: a game started with the debug server begins paused, waiting.
void Debug_OnGameStart();
// True from the server's start until the tick that follows the debugger's first resume: meanwhile
// the game has not entered its first room.
bool Debug_AwaitsFirstResume();

bool Debug_IsConnected();
void Debug_SetConnected(bool connected);
// The game held by the debugger (the run state's paused flag).
bool Debug_IsPaused();
// Pausing and resuming (commands 3 and 4, and a debugger leaving) end any step asked for.
void Debug_SetPaused(bool paused);
// Command 6: step of the given kind from where the interpreter stands (-1 when it stands nowhere).
// The request is the interpreter's step mode (VM_Step): one state, which the next stop ends.
void Debug_Step(int32_t kind);

// The per-frame service: at the end of every main-loop pass, and from the interpreter's poll.
void Debug_Tick();
// Holds the game until the debugger resumes (0) or steps (1); the interpreter's break and the
// error path run it. With no debugger connected (it left, or never came) nothing holds the game:
// 0 at once.
int32_t Debug_RunPausedLoop();
// The error path while connected: text is pending (command 11 carries it) until the debugger
// resumes or steps.
void Debug_PauseOnError(const char* text);

// Around a modal dialog while connected: the link is serviced from a thread meanwhile.
void Debug_StartServiceThread();
void Debug_StopServiceThread();
class DebugDialogScope {
public:
    DebugDialogScope();
    ~DebugDialogScope();
    DebugDialogScope(const DebugDialogScope&) = delete;
    DebugDialogScope& operator=(const DebugDialogScope&) = delete;

private:
    bool m_started;
};

// A console line for the debugger: at most kDebugOutputLimit characters wait between two
// replies that send them; a line that would pass the bound is dropped.
constexpr int32_t kDebugOutputLimit = 32766;
void Debug_AppendOutput(const char* text);
// The captured text, emptied.
std::string Debug_TakeOutput();
// The pending error text ("" when none); a state reply sends it once.
std::string Debug_TakePendingError();

// The instance picked with the mouse while paused (-1 none).
int32_t Debug_SelectedInstance();
// The average fps_real since the last status reply; the sum and count restart.
int32_t Debug_TakeAverageFps();
// Heap in use less the debugger's own buffers, clamped at 0.
uint32_t Debug_MemoryInUse();
// Sends a finished reply on the connection.
void Debug_SendReply(zvSocket* connection, const uint8_t* bytes, int32_t length);
