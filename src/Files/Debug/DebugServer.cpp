#include "Files/Debug/DebugServer.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "Files/Buffer/Buffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Break.h"
#include "Files/Code/VM_Debug.h"
#include "Files/Context/Clock.h"
#include "Files/Context/Options.h"
#include "Files/Context/RunState.h"
#include "Files/Debug/DebugCommands.h"
#include "Files/Debug/DebugRecords.h"
#include "Files/Services/Profiler.h"
#include "Files/Graphics/ViewPorts.h"
#include "Files/IO/Input.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/zvServer.h"
#include "Files/Networking/zvSocket.h"
#include "Files/Room/Room.h"
#include "Files/Run/Dialogs.h"
#include "Files/Support/Common.h"
#include "Files/Variable/Instance.h"
#include "Platform/MemoryManager.h"
#include "SDL/Window.h"

namespace {

constexpr int64_t kPingIntervalMicros = 500000;
constexpr char kPingText[] = "CVN:Ping";  // sent without its NUL
constexpr int kServiceThreadSleepMs = 16;
constexpr int kPausedLoopSleepMs = 2;
constexpr int64_t kReplyWaitMicros = 5000000;
constexpr int kReplyWaitStepMs = 50;

struct DebuggerState {
    zvServer* server = nullptr;
    zvSocket* client = nullptr;
    int32_t port = 0;
    bool connected = false;
    int32_t selectedInstance = -1;
    bool lastMouseDown = false;
    int64_t lastServiceTime = 0;
    bool deferredRestart = false;
    // The ping: a UDP socket of the network table aimed at "debugIP". pingBetweenPasses: the
    // ping was on when its pass ended, so the next pass makes it anew.
    int32_t pingSocket = -1;
    bool pingBetweenPasses = false;
    std::string pingHost;
    int32_t pingPort = 0;
    int64_t lastPing = 0;
    double fpsSum = 0.0;
    int32_t fpsFrames = 0;
    bool forwarding = false;
    std::string output;
    std::string pendingError;
    DebugRunnerHooks hooks;
};

DebuggerState s_debug;

// The main loop and the service thread never service the server at the same time; the main
// thread's own nested services (the interpreter's poll while a watch runs) do nothing.
std::mutex s_serviceLock;
thread_local bool t_servicing = false;

// The service thread of a modal dialog.
struct ServiceThread {
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
};
ServiceThread* s_serviceThread = nullptr;

// The debugger's step request and the interpreter's stepping state are one state: a step asked
// for is the interpreter's step mode, and pausing, resuming and leaving clear all of it.
void ClearStep() {
    VM_Step.mode = -1;
    VM_Step.stopRequest = false;
    VM_Step.lastLine = -1;
    VM_Step.lastSource = nullptr;
    VM_Step.savedCallDepth = 0;
}

// Takes the breakpoint words out of the code, serves what the connection has, then puts them back.
void Service() {
    if (s_debug.server == nullptr || t_servicing) return;
    std::lock_guard<std::mutex> lock(s_serviceLock);
    t_servicing = true;
    VM_RestoreBreakpointWords();
    s_debug.server->Process();
    VM_InsertBreakpointWords();
    t_servicing = false;
}

void OnConnected(zvSocket* client) {
    s_debug.client = client;
    if (s_debug.pingSocket >= 0) {
        DebugConsole->Output("DebuggerDestroyIPSocket %d\n", s_debug.pingSocket);
        Network_DestroySlot(s_debug.pingSocket);
        s_debug.pingSocket = -1;
    }
    Debug_SetConnected(true);
}

void OnDisconnected(zvSocket* client) {
    if (client != s_debug.client) return;
    s_debug.client = nullptr;
    VM_ClearBreakpoints();
    Debug_SetPaused(false);
    Debug_SetConnected(false);
    DebugRef_Clear();
}

void OnPacket(zvSocket* client, const uint8_t* bytes, int32_t length) {
    ProcessDebugPacket(client, client->replyBuffer, bytes, length);
}

void CreatePingSocket() {
    if (g_Options.debugIP.empty() || g_Options.debugPort <= 0) return;
    DebugConsole->Output("DebuggerCreateIPSocket\n");
    const int32_t slot = Network_AllocSlot();
    if (slot < 0) return;
    zvSocket* socket = MM_New<zvSocket>(__FILE__, __LINE__, kNoSocket, kSocketUdp, false);
    if (socket == nullptr || !socket->CreateHandle()) {
        zvSocket_Delete(socket);
        g_SocketSlots[slot] = SocketSlot{};
        return;
    }
    socket->id = slot;
    g_SocketSlots[slot].socket = socket;
    s_debug.pingSocket = slot;
    s_debug.pingHost = g_Options.debugIP;
    s_debug.pingPort = g_Options.debugPort;
    s_debug.lastPing = 0;
}

void PingIP() {
    const int64_t now = Timer_Now();
    if (s_debug.lastPing != 0 && now - s_debug.lastPing <= kPingIntervalMicros) return;
    s_debug.lastPing = now;
    DebugConsole->Output("PingIP %s Port:%d\n", s_debug.pingHost.c_str(), s_debug.pingPort);
    zvSocket* socket = Network_SendingSocket(s_debug.pingSocket);
    if (socket == nullptr) return;
    const int32_t sent = socket->SendUDP(s_debug.pingHost.c_str(), s_debug.pingPort, kPingText,
                                         static_cast<int32_t>(sizeof kPingText - 1), true);
    DebugConsole->Output("---sent= %d\n", sent);
}

// While paused: a press of the left button picks the first live instance under the pointer.
void MousePick() {
    const bool down = IO_GetPendingLastButton() == kMouseLeft;
    if (down == s_debug.lastMouseDown) return;
    s_debug.lastMouseDown = down;
    if (!down) return;
    IO_ForgetLastButton();
    s_debug.lastMouseDown = false;
    s_debug.selectedInstance = -1;
    if (Run_CurrentRoom == nullptr) return;
    int32_t x = 0, y = 0;
    Window_ToRoomCoords(IO_GetDeviceX(0), IO_GetDeviceY(0), x, y);
    for (CInstance* instance = Run_CurrentRoom->active.first; instance != nullptr; instance = instance->i_depthnext) {
        if (!instance->IsLive()) continue;
        if (instance->CollisionPoint(static_cast<float>(x), static_cast<float>(y), true)) {
            s_debug.selectedInstance = instance->i_id;
            return;
        }
    }
}

// The server's address: loopback, unless "debugIP" names another host, which is then the only
// peer taken (the server listens on every interface for it).
void ChooseAddress(uint32_t* bind, uint32_t* onlyPeer) {
    *bind = kLoopbackAddress;
    *onlyPeer = kAnyAddress;
    SocketAddress host;
    if (g_Options.debugIP.empty() || !Net_ResolveAddress(g_Options.debugIP.c_str(), &host)) return;
    if ((host.ip >> 24) == 127) return;
    *bind = kAnyAddress;
    *onlyPeer = host.ip;
}

void ServiceThreadBody(ServiceThread* self) {
    std::unique_lock<std::mutex> lock(self->lock);
    while (!self->stop) {
        lock.unlock();
        Service();
        lock.lock();
        self->wake.wait_for(lock, std::chrono::milliseconds(kServiceThreadSleepMs), [self] { return self->stop; });
    }
}

// Around a modal dialog while connected: the service thread answers the link meanwhile.
bool ServeWhileModal() {
    if (!Debug_IsConnected()) return false;
    Debug_StartServiceThread();
    return true;
}

// What the engine below reaches of the debugger while the server runs, and only through these:
// the interpreter's paused loop and poll, the error path's hold, the modal dialogs' service.
void SetEngineHooks(bool on) {
    if (!on) {
        VM_PausedLoop = nullptr;
        VM_DebuggerPoll = nullptr;
        Error_HoldInDebugger = nullptr;
        Dialogs_SetModalHooks({});
        return;
    }
    VM_PausedLoop = [] { Debug_RunPausedLoop(); };
    VM_DebuggerPoll = Debug_Tick;
    Error_HoldInDebugger = [](const char* text) {
        if (!Debug_IsConnected()) return false;
        Debug_PauseOnError(text);
        return true;
    };
    Dialogs_SetModalHooks({ServeWhileModal, Debug_StopServiceThread});
}

}  // namespace

void Debug_SetRunnerHooks(const DebugRunnerHooks& hooks) { s_debug.hooks = hooks; }

bool Debug_StartServer(int port) {
    if (s_debug.server != nullptr) return true;
    uint32_t bind = kLoopbackAddress, onlyPeer = kAnyAddress;
    ChooseAddress(&bind, &onlyPeer);
    zvServer* server = MM_New<zvServer>(__FILE__, __LINE__, false);
    if (server == nullptr) return false;
    server->onlyPeer = onlyPeer;
    if (server->Open(kSocketTcp, bind, port, 1, true) != 0) {
        zvServer_Delete(server);
        return false;
    }
    s_debug.server = server;
    s_debug.port = server->port;
    zvServer_SetDebuggerHooks({OnConnected, OnDisconnected, OnPacket});
    SetEngineHooks(true);
    g_DebugServerRunning = true;
    VM_BreakPasses();
    s_debug.forwarding = true;
    CreatePingSocket();
    s_debug.deferredRestart = true;
    return true;
}

void Debug_StopServer() {
    Debug_StopServiceThread();
    if (s_debug.pingSocket >= 0) Network_DestroySlot(s_debug.pingSocket);
    if (s_debug.client != nullptr && s_debug.server != nullptr) {
        s_debug.server->RemoveClient(s_debug.client);
        zvSocket_Delete(s_debug.client);
    }
    zvServer_Delete(s_debug.server);
    zvServer_SetDebuggerHooks({});
    SetEngineHooks(false);
    DebugRef_Clear();
    const DebugRunnerHooks hooks = s_debug.hooks;
    s_debug = DebuggerState{};
    s_debug.hooks = hooks;
    g_DebugServerRunning = false;
}

zvServer* Debug_Server() { return s_debug.server; }

void Debug_OnGameStart() {
    if (!s_debug.deferredRestart) return;
    Run_Paused = true;
    CProfiler_Init(nullptr, 0);
    OutputConsole->Output("...Waiting for debugger to connect...\n");
    // Said on standard error too, so a game waiting for its debugger is not taken for a hung one.
    std::fprintf(stderr, "corvane: waiting for a debugger on %s:%d\n",
                 s_debug.server != nullptr && s_debug.server->onlyPeer != kAnyAddress ? "0.0.0.0" : "127.0.0.1",
                 s_debug.port);
}

bool Debug_AwaitsFirstResume() { return s_debug.deferredRestart; }

void Debug_ReleasePingSocket() {
    // Kept through a pass that made no ping (one whose package has the debugger switched off).
    s_debug.pingBetweenPasses = s_debug.pingBetweenPasses || s_debug.pingSocket >= 0;
    if (s_debug.pingSocket < 0) return;
    Network_DestroySlot(s_debug.pingSocket);
    s_debug.pingSocket = -1;
}

void Debug_RemakePingSocket() {
    if (s_debug.server == nullptr || !s_debug.pingBetweenPasses) return;
    s_debug.pingBetweenPasses = false;
    if (s_debug.pingSocket < 0 && !s_debug.connected) CreatePingSocket();
}

int32_t Debug_PingSocket() { return s_debug.pingSocket; }

bool Debug_IsConnected() { return s_debug.connected; }

void Debug_SetConnected(bool connected) {
    s_debug.connected = connected;
    OutputConsole->Output(connected ? "Debugger connected\n" : "Debugger disconnected\n");
    if (!connected) {
        Run_TimingEnabled = true;
        CProfiler_Enable(false);
    }
}

bool Debug_IsPaused() { return Run_Paused; }

void Debug_SetPaused(bool paused) {
    CProfiler_SetPaused(paused);
    Run_Paused = paused;
    ClearStep();
    if (!paused) {
        s_debug.pendingError.clear();
        MainWindow_BringToFront();
    }
}

void Debug_Step(int32_t kind) {
    const VMExecFrame* frame = VM_CurrentFrame;
    ClearStep();
    if (frame != nullptr && frame->code != nullptr) {
        VM_Step.lastSource = VM_FrameSource(frame);
        // The line of the instruction the game stands on, measured as the interpreter measures
        // the one it is about to run.
        VM_Step.lastLine =
            VM_GetLineNumber(VM_FindLineEntry(VM_FrameLineTable(frame), frame->currentOffset), VM_Step.lastSource);
        VM_Step.savedCallDepth = frame->callDepth;
    }
    VM_Step.mode = kind;
    s_debug.pendingError.clear();
    Run_Paused = false;
}

void Debug_Tick() {
    if (s_debug.server == nullptr || t_servicing) return;
    s_debug.lastServiceTime = VM_Step.lastPollTime = Timer_Now();
    Service();
    if (s_debug.deferredRestart && !Run_Paused) {
        s_debug.deferredRestart = false;
        if (s_debug.hooks.enterFirstRoom != nullptr) s_debug.hooks.enterFirstRoom();
        Run_Paused = false;
    }
    if (s_debug.pingSocket >= 0) PingIP();
    if (Run_Paused) {
        MousePick();
        return;
    }
    s_debug.fpsSum += Run_FpsReal;
    ++s_debug.fpsFrames;
}

int32_t Debug_RunPausedLoop() {
    Run_Paused = true;
    // A step that led here is done; one that a breakpoint overtook (a step over a call whose
    // callee has a breakpoint) is over too: a resume from here must not stop at the caller's next
    // line, and a debugger that leaves here must not leave a step behind.
    ClearStep();
    for (;;) {
        MousePick();
        s_debug.lastServiceTime = VM_Step.lastPollTime = Timer_Now();
        Win32_ProcessMessages();
        Service();
        if (VM_Step.mode != -1) return 1;
        if (!Run_Paused) return 0;
        // A closed window, a signal, a lost server or no debugger left to resume it: the game
        // goes on to its end.
        if (!Run_Running || Run_QuitRequested || s_debug.server == nullptr || !s_debug.connected) {
            Run_Paused = false;
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPausedLoopSleepMs));
    }
}

void Debug_PauseOnError(const char* text) {
    s_debug.pendingError = text != nullptr ? text : "";
    CProfiler_SetPaused(true);
    Debug_RunPausedLoop();
}

void Debug_StartServiceThread() {
    CProfiler_SetPaused(true);
    if (s_serviceThread != nullptr || s_debug.server == nullptr) return;
    s_serviceThread = new ServiceThread;
    s_serviceThread->thread = std::thread(ServiceThreadBody, s_serviceThread);
}

void Debug_StopServiceThread() {
    CProfiler_SetPaused(false);
    if (s_serviceThread == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(s_serviceThread->lock);
        s_serviceThread->stop = true;
    }
    s_serviceThread->wake.notify_all();
    s_serviceThread->thread.join();
    delete s_serviceThread;
    s_serviceThread = nullptr;
}

DebugDialogScope::DebugDialogScope() : m_started(ServeWhileModal()) {}

DebugDialogScope::~DebugDialogScope() {
    if (m_started) Debug_StopServiceThread();
}

void Debug_AppendOutput(const char* text) {
    if (!s_debug.forwarding || text == nullptr) return;
    const size_t length = std::strlen(text);
    if (s_debug.output.size() + length > static_cast<size_t>(kDebugOutputLimit)) return;
    s_debug.output.append(text, length);
}

std::string Debug_TakeOutput() {
    std::string text;
    text.swap(s_debug.output);
    return text;
}

std::string Debug_TakePendingError() {
    std::string text;
    text.swap(s_debug.pendingError);
    return text;
}

int32_t Debug_SelectedInstance() { return s_debug.selectedInstance; }

int32_t Debug_TakeAverageFps() {
    const int32_t average = s_debug.fpsFrames > 0 ? static_cast<int32_t>(s_debug.fpsSum / s_debug.fpsFrames) : 0;
    s_debug.fpsSum = 0.0;
    s_debug.fpsFrames = 0;
    return average;
}

uint32_t Debug_MemoryInUse() {
    const struct mallinfo2 info = mallinfo2();
    int64_t used = static_cast<int64_t>(info.uordblks) + static_cast<int64_t>(info.hblkhd);
    if (s_debug.server != nullptr) used -= s_debug.server->receiveCapacity;
    if (s_debug.client != nullptr && s_debug.client->replyBuffer != nullptr) used -= s_debug.client->replyBuffer->size;
    used -= static_cast<int64_t>(s_debug.output.capacity());
    return static_cast<uint32_t>(std::clamp<int64_t>(used, 0, UINT32_MAX));
}

void Debug_SendReply(zvSocket* connection, const uint8_t* bytes, int32_t length) {
    if (connection == nullptr || connection->handle == kNoSocket) return;
    // The connection does not block: a reply larger than the socket takes at once goes in parts,
    // waiting (bounded) for room between them.
    const int64_t deadline = Timer_Now() + kReplyWaitMicros;
    int32_t sent = 0;
    while (sent < length) {
        const int32_t n = connection->Send(bytes + sent, length - sent);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && !Sock_WouldBlock(Sock_LastError())) return;
        if (Timer_Now() > deadline) return;
        Sock_WaitOne(connection->handle, kSockWritable, kReplyWaitStepMs);
    }
}
