// The socket table that scripts name sockets and servers by, the per-frame network poll and the
// networking event (asynchronous event 68, fired at once while the sockets are polled).
//
// NetProtocol.h: packet header, debugger header, the handshake's texts and identification words,
// the frame cap. zvSocket connects with or without the handshake, finishes non-blocking connects
// per frame, reassembles streams and steps the client's handshake over a StreamWire (its handle, or
// the fuzz targets' bytes) with a frame given memory as its bytes arrive, and delivers datagrams to
// scripts. zvServer keeps the client sets, with hooks for the debugger. Network: the socket table,
// the per-frame poll and event 68. Rely: reliable UDP. Script code run by an event may destroy the
// socket or server that fired it: holders (SocketUse, ServerUse) defer the delete. HTTP: HTTP_Get,
// HTTP_Post and HTTP_Request link a node into the pending asynchronous requests and run it on a
// worker thread (at most 8; the rest wait, oldest first); HTTP_ReapThreads joins ended workers at
// the top of the asynchronous pass; HTTP_Shutdown stops them before the list is emptied.
#pragma once
#include <cstdint>

class zvSocket;
class zvServer;

constexpr int32_t kSocketSlotCount = 1024;

// One entry of the table; the index is the socket id scripts hold.
struct SocketSlot {
    uint8_t inUse;
    uint8_t serverClient;  // accepted by a server of the table rather than made by a script
    zvSocket* socket;      // none for a server
    zvServer* server;      // none for a socket
};
extern SocketSlot g_SocketSlots[kSocketSlotCount];

// Networking event types ("type" in async_load).
enum NetworkEventType : int32_t {
    kNetworkConnect = 1,
    kNetworkDisconnect = 2,
    kNetworkData = 3,
    kNetworkNonBlockingConnect = 4,
};

// Claims the lowest free slot (in use, not a server's client, no socket, no server); -1 when all
// are taken.
int32_t Network_AllocSlot();
// The slot of an id when it is in use, else null.
SocketSlot* Network_Slot(int32_t id);
// What a slot sends through: its socket, or its server's listening socket. Null for ids outside
// the table and free slots.
zvSocket* Network_SendingSocket(int32_t id);

// Frees a slot and destroys what it holds. A server's clients stay in their slots as plain
// sockets. Ids outside the table and free slots do nothing.
void Network_DestroySlot(int32_t id);
// Frees the slot that holds this socket and destroys the socket (and a server the slot held).
// Answers the slot, or -1.
int32_t Network_FreeSocketSlot(zvSocket* socket);
// At shutdown: every slot in use is destroyed, and reliable-UDP state goes with them.
void Network_ShutdownAll();

// Once per frame after the begin-step events: every slot in slot order, then reliable UDP.
void Network_Poll();
// Services every server of the table once (a blocking handshake with a server of this game).
void Network_ProcessServers();

// What runs event 68 once async_load names the event's map. The networking events are performed
// at once, while the sockets are polled, through the world's own entry, which the runner installs
// (Event_PerformListed on every instance that has the event); tests look at the maps instead.
// Connection events pass the event gate (gated), data events are performed directly. Null: no
// event is performed. The previous runner is returned.
using NetworkEventRunner = void (*)(bool gated);
NetworkEventRunner Network_SetEventRunner(NetworkEventRunner runner);

void Network_FireConnectEvent(int32_t serverId, int32_t socketId, int32_t port, const char* address, bool connected);
// buffer -1 for an empty message.
void Network_FireDataEvent(int32_t socketId, int32_t buffer, int32_t size);
void Network_FireConnectResult(int32_t socketId, bool succeeded);
