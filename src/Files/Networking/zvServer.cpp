#include "Files/Networking/zvServer.h"

#include <cstring>
#include <vector>

#include "Files/Buffer/Buffer.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/Network.h"
#include "Files/Support/Common.h"
#include "Platform/MemoryManager.h"

namespace {

DebuggerHooks s_debuggerHooks;

// A socket of the set as it was when the set was polled. Script code run by an event may remove
// any socket meanwhile (and a new one may take its place): the entry, the pointer and the serial
// must all still match before the socket is touched.
struct PolledEntry {
    int32_t entry;
    zvSocket* socket;
    uint64_t serial;
};

IBuffer* NewReplyBuffer() { return new Buffer_Standard(kDebuggerReplyBytes, buffer_grow, 1); }

}  // namespace

void zvServer_SetDebuggerHooks(const DebuggerHooks& hooks) { s_debuggerHooks = hooks; }

int32_t ClientSet::Add(zvSocket* socket) {
    for (zvSocket*& entry : m_entries) {
        if (entry == nullptr) {
            entry = socket;
            return 0;
        }
    }
    return -1;
}

bool ClientSet::Remove(zvSocket* socket) {
    for (zvSocket*& entry : m_entries) {
        if (entry == socket) {
            entry = nullptr;
            return true;
        }
    }
    return false;
}

bool ClientSet::Contains(const zvSocket* socket) const {
    if (socket == nullptr) return false;
    for (const zvSocket* entry : m_entries)
        if (entry == socket) return true;
    return false;
}

zvServer::zvServer(bool isRaw) : raw(isRaw) {
    receiveBuffer = static_cast<uint8_t*>(MM_ALLOC(kServerReceiveBytes, true));
    receiveCapacity = receiveBuffer != nullptr ? kServerReceiveBytes : 0;
}

zvServer::~zvServer() {
    zvSocket_Delete(listener);
    MemoryManager::Free(receiveBuffer);
}

int32_t zvServer::Open(int32_t serverKind, uint32_t address, int32_t serverPort, int32_t maximum, bool forDebugger) {
    maxClients = maximum;
    kind = serverKind;
    if (kind != kSocketTcp && kind != kSocketUdp) return -1;

    listener = MM_New<zvSocket>(__FILE__, __LINE__, kNoSocket, kind, false);
    if (listener == nullptr) return -1;
    listener->debuggerSocket = forDebugger;
    debugger = forDebugger;
    listener->Open();
    if (listener->handle == kNoSocket) {
        DebugConsole->Output("Error: Can't open main server socket\n");
        return -1;
    }
    // Connections this listener accepts take its address reuse with them. Without it, those that
    // close wait out their TIME-WAIT holding the port, and a host that closes and hosts again
    // cannot bind for about a minute (the retry's reuse comes too late: both sides need it).
    // Two listening TCP sockets still never share a port; a datagram socket would, so it is left.
    if (kind == kSocketTcp) Sock_SetReuseAddress(listener->handle, true);
    const int32_t bound = listener->Bind(address, serverPort);
    if (bound < 0) {
        DebugConsole->Output("cannot bind port ");
        return bound;
    }
    if (kind == kSocketUdp) {
        // Debugger requests may arrive as datagrams: they are answered from this buffer.
        if (debugger) listener->replyBuffer = NewReplyBuffer();
    } else {
        const int32_t listening = listener->Listen(kServerListenBacklog);
        if (listening < 0) {
            DebugConsole->Output("cannot listen on selected port");
            return listening;
        }
    }
    SocketAddress local;
    port = Sock_LocalAddress(listener->handle, &local) ? local.port : serverPort;
    listener->peerPort = port;
    clients.Add(listener);
    opened = true;
    return 0;
}

void zvServer::SetSocketId(int32_t socketId) {
    id = socketId;
    if (listener != nullptr) listener->id = socketId;
}

bool zvServer::RemoveClient(zvSocket* client) {
    if (client == nullptr || client == listener || !clients.Remove(client)) return false;
    --clientCount;
    return true;
}

void zvServer::Process() {
    if (!opened || deletePending) return;
    ServerUse use(this);
    if (kind == kSocketUdp)
        ProcessDatagrams();
    else
        ProcessStream();
}

void zvServer::ProcessStream() {
    // Polled from a copy: events fired below change the set.
    std::vector<PolledEntry> polled;
    std::vector<SocketWait> waits;
    for (int32_t entry = 0; entry < ClientSet::kCapacity; ++entry) {
        zvSocket* socket = clients.At(entry);
        if (socket == nullptr || socket->handle == kNoSocket) continue;
        polled.push_back({entry, socket, socket->serial});
        SocketWait wait;
        wait.handle = socket->handle;
        waits.push_back(wait);
    }
    const int ready = Sock_Wait(waits.data(), waits.size(), 0);
    if (ready < 0) Net_LogWinsockError();
    if (ready <= 0) return;

    for (size_t i = 0; i < polled.size() && !deletePending; ++i) {
        if (waits[i].ready == 0) continue;
        zvSocket* socket = clients.At(polled[i].entry);
        if (socket != polled[i].socket || socket->serial != polled[i].serial) continue;
        if (socket == listener)
            AcceptClient();
        else
            ServiceClient(socket);
    }
}

void zvServer::ProcessDatagrams() {
    zvSocket* socket = listener;
    SocketUse use(socket);
    while (!deletePending && !socket->Gone()) {
        const int32_t n = Net_ReadDatagram(socket->handle, receiveBuffer, receiveCapacity, socket->peerAddress, &socket->peerPort);
        if (n <= 0) break;
        OnData(socket, receiveBuffer, n);
    }
}

void zvServer::Refuse(zvSocket* client) {
    DebugConsole->Output("Client Refused: %s\n", client->peerAddress);
    if (client->Send(kRefusalText, kRefusalBytes) < kRefusalBytes) DebugConsole->Output("send error");
    client->Close();
}

void zvServer::AcceptClient() {
    SocketAddress peer;
    const SocketHandle accepted = listener->Accept(&peer);
    if (accepted == kNoSocket) return;
    // Accepted handles do not take the listening handle's modes here: set them.
    Sock_SetNonBlocking(accepted, true);
    Sock_SetNoDelay(accepted, true);
    zvSocket* client = MM_New<zvSocket>(__FILE__, __LINE__, accepted, kind, true);
    if (client == nullptr) {
        Sock_Close(accepted);
        return;
    }
    SocketAddress address = peer;
    Sock_PeerAddress(accepted, &address);
    Sock_FormatAddress(address.ip, client->peerAddress);
    client->peerPort = port;

    if (clientCount >= maxClients || (onlyPeer != kAnyAddress && address.ip != onlyPeer)) {
        Refuse(client);
        zvSocket_Delete(client);
        return;
    }
    int32_t slot = -1;
    if (debugger) {
        client->debuggerSocket = true;
    } else {
        slot = Network_AllocSlot();
        if (slot < 0) {
            Refuse(client);
            zvSocket_Delete(client);
            return;
        }
        g_SocketSlots[slot].serverClient = 1;
        g_SocketSlots[slot].socket = client;
    }
    ++clientCount;
    clients.Add(client);
    DebugConsole->Output("Client(%d) Connected: %s\n", slot, client->peerAddress);
    client->id = slot;
    if (debugger) client->replyBuffer = NewReplyBuffer();

    if (!raw) {
        client->state = kSocketGreeted;
        if (client->Send(kGreetingText, kGreetingBytes) < kGreetingBytes) {
            // Never serviced again: it goes at once, without an event.
            RemoveClient(client);
            DebugConsole->Output("send error");
            if (debugger)
                zvSocket_Delete(client);
            else
                Network_FreeSocketSlot(client);
        }
        return;
    }
    client->state = kSocketConnected;
    if (debugger) {
        if (s_debuggerHooks.connected != nullptr) s_debuggerHooks.connected(client);
        return;
    }
    Network_FireConnectEvent(id, slot, client->peerPort, client->peerAddress, true);
}

void zvServer::ServiceClient(zvSocket* client) {
    SocketUse use(client);
    if (client->ReceiveTCP(this) || client->deletePending || deletePending) return;
    // Nothing read. A nested pass (a blocking connect made in an event services every server)
    // may have read what made the client readable; only an ended connection is a departure.
    if (!client->ConnectionEnded()) return;

    DebugConsole->Output("Client(%d) Disconnected: %s\n", client->id, client->peerAddress);
    char address[kAddressTextBytes];
    std::memcpy(address, client->peerAddress, sizeof address);
    const int32_t clientPort = client->peerPort;
    const bool answered = client->state == kSocketConnected;
    if (client->debuggerSocket && s_debuggerHooks.disconnected != nullptr) s_debuggerHooks.disconnected(client);
    RemoveClient(client);
    client->Close();
    client->state = kSocketClosed;
    if (client->debuggerSocket) {
        zvSocket_Delete(client);
        return;
    }
    const int32_t slot = Network_FreeSocketSlot(client);
    if (answered) Network_FireConnectEvent(id, slot, clientPort, address, false);
}

void zvServer::OnData(zvSocket* client, const uint8_t* bytes, int32_t length) {
    if (client->state == kSocketGreeted) {
        if (Wire_IsAnswer(bytes, length)) {
            uint8_t confirmation[kConfirmationBytes];
            Wire_PutConfirmation(confirmation);
            client->Send(confirmation, kConfirmationBytes);
            client->state = kSocketConnected;
            if (client->debuggerSocket) {
                if (s_debuggerHooks.connected != nullptr) s_debuggerHooks.connected(client);
            } else {
                Network_FireConnectEvent(id, client->id, client->peerPort, client->peerAddress, true);
            }
            return;
        }
        DebugConsole->Output("ERROR: login failed\n");
        RemoveClient(client);
        if (client->debuggerSocket)
            zvSocket_Delete(client);
        else
            Network_FreeSocketSlot(client);
        return;
    }
    if (client->state != kSocketConnected && kind != kSocketUdp) return;
    if (client->debuggerSocket && Wire_IsDebuggerHeader(bytes, length)) {
        if (client->replyBuffer != nullptr) client->replyBuffer->Seek(0, 0);
        if (s_debuggerHooks.packet != nullptr) s_debuggerHooks.packet(client, bytes, length);
        return;
    }
    client->DeliverData(length, bytes);
}

void zvServer_Delete(zvServer* server) {
    if (server == nullptr) return;
    if (server->useCount > 0) {
        // Destroyed inside its own events: the rest waits for Process to end, but the port is free
        // at once, so the same event can host again on it.
        server->deletePending = true;
        if (server->listener != nullptr) server->listener->Close();
        return;
    }
    MM_Delete(server);
}

ServerUse::~ServerUse() {
    if (--m_server->useCount == 0 && m_server->deletePending) MM_Delete(m_server);
}
