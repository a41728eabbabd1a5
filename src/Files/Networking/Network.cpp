#include "Files/Networking/Network.h"

#include "Files/Networking/Rely.h"
#include "Files/Networking/zvServer.h"
#include "Files/Networking/zvSocket.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Support/DsMap.h"

SocketSlot g_SocketSlots[kSocketSlotCount];

namespace {

// One map serves every networking event: made on the first event, as ds_map_create (8) makes a
// map, and cleared before each. Its eight buckets give the order a script's walk of async_load
// meets the keys in.
constexpr int32_t kEventMapBuckets = 8;
int32_t s_eventMap = -1;
uint64_t s_eventMapStamp = 0;

int32_t EventMap() {
    if (s_eventMap < 0 || DsMap_Stamp(s_eventMap) != s_eventMapStamp) {
        // Made anew when a script destroyed it, even one that made a map of its own in its slot.
        s_eventMap = DsMap_Create(kEventMapBuckets);
        s_eventMapStamp = DsMap_Stamp(s_eventMap);
    } else {
        DsMap_Clear(s_eventMap);
    }
    return s_eventMap;
}

NetworkEventRunner s_eventRunner = nullptr;

// Fills the event map through keys and runs the event with async_load naming it.
template <class Keys>
void FireEvent(bool gated, Keys&& keys) {
    const int32_t map = EventMap();
    if (map < 0) return;
    keys(map);
    // A blocking connect made by an event's code can fire events of its own: the outer event's
    // async_load comes back afterwards (outside any event that is -1), so an asynchronous event
    // that connects still reads its own map after the connect.
    const int32_t outer = g_AsyncLoadMap;
    g_AsyncLoadMap = map;
    if (s_eventRunner != nullptr) s_eventRunner(gated);
    g_AsyncLoadMap = outer;
}

// Services one slot; the slot is read afresh after every step, since events may change it.
void PollSlot(int32_t index) {
    SocketSlot& slot = g_SocketSlots[index];
    if (zvSocket* socket = slot.socket) {
        SocketUse use(socket);
        socket->PollConnect();
        if (!slot.inUse || slot.socket != socket) return;
    }
    if (zvServer* server = slot.server) {
        server->Process();
        return;
    }
    zvSocket* socket = slot.socket;
    if (socket == nullptr || socket->receiveBuffer == nullptr || slot.serverClient != 0 || socket->connecting ||
        socket->handshaking || socket->handle == kNoSocket)
        return;
    SocketUse use(socket);
    if (socket->kind == kSocketTcp)
        socket->ReceiveTCP(nullptr);
    else if (socket->kind == kSocketUdp)
        socket->ReceiveUDP();
}

}  // namespace

int32_t Network_AllocSlot() {
    for (int32_t i = 0; i < kSocketSlotCount; ++i) {
        SocketSlot& slot = g_SocketSlots[i];
        if (slot.inUse != 0) continue;
        slot = SocketSlot{1, 0, nullptr, nullptr};
        return i;
    }
    return -1;
}

SocketSlot* Network_Slot(int32_t id) {
    if (id < 0 || id >= kSocketSlotCount || g_SocketSlots[id].inUse == 0) return nullptr;
    return &g_SocketSlots[id];
}

zvSocket* Network_SendingSocket(int32_t id) {
    const SocketSlot* slot = Network_Slot(id);
    if (slot == nullptr) return nullptr;
    if (slot->server != nullptr) return slot->server->listener;
    return slot->socket;
}

void Network_DestroySlot(int32_t id) {
    SocketSlot* slot = Network_Slot(id);
    if (slot == nullptr) return;
    zvSocket* socket = slot->socket;
    zvServer* server = slot->server;
    *slot = SocketSlot{};
    if (server != nullptr) {
        // Its clients stay in their slots as plain sockets.
        for (SocketSlot& other : g_SocketSlots) {
            if (other.inUse == 0 || other.serverClient == 0 || !server->HasClient(other.socket)) continue;
            server->RemoveClient(other.socket);
            other.serverClient = 0;
        }
        zvServer_Delete(server);
    }
    if (socket != nullptr) {
        for (SocketSlot& other : g_SocketSlots)
            if (other.inUse != 0 && other.server != nullptr) other.server->RemoveClient(socket);
        socket->Close();
        socket->state = kSocketClosed;
        zvSocket_Delete(socket);
    }
    Rely_ForgetSocket(id);
}

int32_t Network_FreeSocketSlot(zvSocket* socket) {
    if (socket == nullptr) return -1;
    for (int32_t i = 0; i < kSocketSlotCount; ++i) {
        SocketSlot& slot = g_SocketSlots[i];
        if (slot.inUse == 0 || slot.socket != socket) continue;
        zvServer* server = slot.server;
        slot = SocketSlot{};
        zvSocket_Delete(socket);
        zvServer_Delete(server);
        Rely_ForgetSocket(i);
        return i;
    }
    return -1;
}

void Network_ShutdownAll() {
    for (int32_t i = 0; i < kSocketSlotCount; ++i) Network_DestroySlot(i);
    Rely_Reset();
}

void Network_Poll() {
    for (int32_t i = 0; i < kSocketSlotCount; ++i)
        if (g_SocketSlots[i].inUse != 0) PollSlot(i);
    Rely_Poll();
}

void Network_ProcessServers() {
    for (SocketSlot& slot : g_SocketSlots)
        if (slot.inUse != 0 && slot.server != nullptr) slot.server->Process();
}

NetworkEventRunner Network_SetEventRunner(NetworkEventRunner runner) {
    const NetworkEventRunner previous = s_eventRunner;
    s_eventRunner = runner;
    return previous;
}

void Network_FireConnectEvent(int32_t serverId, int32_t socketId, int32_t port, const char* address, bool connected) {
    FireEvent(true, [&](int32_t map) {
        DsMap_AddReal(map, "type", connected ? kNetworkConnect : kNetworkDisconnect);
        DsMap_AddReal(map, "id", serverId);
        DsMap_AddReal(map, "socket", socketId);
        DsMap_AddReal(map, "port", port);
        DsMap_AddString(map, "ip", address);
    });
}

void Network_FireDataEvent(int32_t socketId, int32_t buffer, int32_t size) {
    // The peer of the receiving socket; for a server, its listening socket's last sender.
    const zvSocket* socket = Network_SendingSocket(socketId);
    FireEvent(false, [&](int32_t map) {
        DsMap_AddReal(map, "type", kNetworkData);
        DsMap_AddReal(map, "id", socketId);
        DsMap_AddReal(map, "buffer", buffer);
        DsMap_AddReal(map, "size", size);
        DsMap_AddString(map, "ip", socket != nullptr ? socket->peerAddress : "");
        DsMap_AddReal(map, "port", socket != nullptr ? socket->peerPort : 0);
    });
}

void Network_FireConnectResult(int32_t socketId, bool succeeded) {
    const zvSocket* socket = Network_SendingSocket(socketId);
    FireEvent(true, [&](int32_t map) {
        DsMap_AddReal(map, "type", kNetworkNonBlockingConnect);
        DsMap_AddReal(map, "socket", socketId);
        DsMap_AddReal(map, "id", socketId);
        DsMap_AddReal(map, "succeeded", succeeded ? 1.0 : 0.0);
        DsMap_AddString(map, "ip", socket != nullptr ? socket->peerAddress : "");
        DsMap_AddReal(map, "port", socket != nullptr ? socket->peerPort : 0);
    });
}
