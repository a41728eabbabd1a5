// The debugger's requests (ProcessDebugPacket) on arbitrary bytes, over a small fixed game state:
// an instance with variables, globals, one structure of each kind, a buffer. Nothing may read past
// a request, write into code or follow a reference that names no live record. Input byte 0 chooses
// whether the rest is sent as it is or behind a well-formed header (command word, then arguments).
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "FuzzSupport.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Break.h"
#include "Files/Context/RunState.h"
#include "Files/Debug/DebugCommands.h"
#include "Files/Debug/DebugRecords.h"
#include "Files/Debug/DebugServer.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/zvSocket.h"
#include "Files/Support/DsGrid.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsQueue.h"
#include "Files/Support/DsTable.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

namespace {

int s_peer = -1;
zvSocket* s_connection = nullptr;
Buffer_Standard* s_reply = nullptr;
uint32_t s_pumps = 0;

void MakeState() {
    Fuzz_DefineWorld();
    auto* instance = new CInstance(8.0f, 16.0f, 100001, 0, false);
    Instance_IdTableInsert(instance);
    *instance->VariableRef(0) = RValue_MakeReal(3.0);
    RValue_CreateString(instance->VariableRef(1), "ammo");
    RValue number = RValue_MakeReal(7.0), text = RValue_MakeString("seven");
    CDS_List* list = MM_New<CDS_List>(__FILE__, __LINE__);
    for (int i = 0; i < 60; ++i) list->Add(i % 2 != 0 ? &number : &text);
    g_DsLists.Add(list);
    const int32_t map = DsMap_Create();
    g_DsMaps.Get(map)->Add(&text, &number);
    g_DsMaps.Get(map)->Add(&number, &text);
    CDS_Stack* stack = MM_New<CDS_Stack>(__FILE__, __LINE__);
    stack->Push(&number);
    g_DsStacks.Add(stack);
    const int32_t queue = DsQueue_Create();
    g_DsQueues.Get(queue)->Enqueue(&text);
    CDS_Priority* priority = MM_New<CDS_Priority>(__FILE__, __LINE__);
    priority->Add(&text, &number);
    g_DsPriorities.Add(priority);
    DsGrid_Create(6, 5);
    Buffer_Create(3000, 1, 1);
    RValue_Release(&text);

    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
    s_connection = new zvSocket(pair[0], kSocketTcp, false);
    Sock_SetNonBlocking(pair[0], true);
    s_peer = pair[1];
    s_reply = new Buffer_Standard(64, buffer_grow, 1);
    // Requests arrive only while the debug server runs, and then every run takes the debug loop.
    g_DebugServerRunning = true;
    // Watch code may loop: a run past a bounded number of branches is ended.
    VM_MessagePump = [] {
        if (++s_pumps > 64) VM_AbandonRuns();
    };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(false);  // no built-ins: watch code cannot call out
    if (s_connection == nullptr) MakeState();
    if (size < 1) return 0;
    std::vector<uint8_t> request;
    if ((data[0] & 1) != 0) {
        request.assign(data + 1, data + size);
    } else {
        request.resize(12);
        Wire_PutU32(request.data(), kDebuggerTag);
        Wire_PutU32(request.data() + 4, kDebuggerHeaderSize);
        Wire_PutU32(request.data() + 8, static_cast<uint32_t>(12 + size - 1));
        request.insert(request.end(), data + 1, data + size);
    }
    request.shrink_to_fit();  // sized exactly: overreads show
    s_pumps = 0;
    ProcessDebugPacket(s_connection, s_reply, request.data(), static_cast<int32_t>(request.size()));
    uint8_t drain[65536];
    while (recv(s_peer, drain, sizeof drain, MSG_DONTWAIT) > 0) {
    }
    // What a request may change for the next one goes back.
    VM_ClearBreakpoints();
    VM_Step = VMStepState{};
    Run_Paused = false;
    Run_NewRoom = kRoomNone;
    return 0;
}
