// A TCP or UDP server of the network built-ins and of the debugger: one listening socket and the
// set of its clients, serviced once per frame without threads (a poll with no wait says which
// sockets have something to read).
#pragma once
#include <cstdint>

#include "Files/Networking/zvSocket.h"

// Room for 1024 sockets. Entries stay where they were put; a free entry is null.
class ClientSet {
public:
    static constexpr int32_t kCapacity = 1024;

    // Into the first free entry; -1 when the set is full.
    int32_t Add(zvSocket* socket);
    // False when the socket was not in the set.
    bool Remove(zvSocket* socket);
    bool Contains(const zvSocket* socket) const;
    zvSocket* At(int32_t entry) const { return m_entries[entry]; }

private:
    zvSocket* m_entries[kCapacity] = {};
};

constexpr int32_t kServerMaxClients = 1014;
constexpr int32_t kServerListenBacklog = 5;
constexpr int32_t kServerReceiveBytes = 65536;
constexpr int32_t kDebuggerReplyBytes = 131072;

// What the debugger installs to hear of its clients and their requests; until it does, debugger
// requests are ignored.
struct DebuggerHooks {
    void (*connected)(zvSocket* client) = nullptr;
    void (*disconnected)(zvSocket* client) = nullptr;
    void (*packet)(zvSocket* client, const uint8_t* bytes, int32_t length) = nullptr;
};
void zvServer_SetDebuggerHooks(const DebuggerHooks& hooks);

class zvServer {
public:
    explicit zvServer(bool raw);
    ~zvServer();
    zvServer(const zvServer&) = delete;
    zvServer& operator=(const zvServer&) = delete;

    // Listens on the local address (kAnyAddress: every interface) and port. 0 on success; the
    // failing result (printed) otherwise.
    int32_t Open(int32_t kind, uint32_t address, int32_t port, int32_t maxClients, bool debugger);
    void SetSocketId(int32_t socketId);
    // Accepts, greets, reads and drops clients; does nothing before Open succeeded.
    void Process();
    // One message from a client (or, on a UDP server, from any sender).
    void OnData(zvSocket* client, const uint8_t* bytes, int32_t length);
    // Takes the client out of the set; the count drops when it was there.
    bool RemoveClient(zvSocket* client);
    bool HasClient(const zvSocket* client) const { return clients.Contains(client); }

    zvSocket* listener = nullptr;
    ClientSet clients;
    uint8_t* receiveBuffer = nullptr;  // datagrams of a UDP server
    int32_t receiveCapacity = 0;
    int32_t id = -1;
    bool raw = false;
    bool debugger = false;
    bool opened = false;
    int32_t kind = kSocketTcp;
    int32_t maxClients = kServerMaxClients;
    int32_t clientCount = 0;
    int32_t port = 0;  // the port actually listened on
    // When not kAnyAddress, a client from any other address is refused as soon as it connects.
    uint32_t onlyPeer = kAnyAddress;

    // Lifetime, as for sockets: a server destroyed by a script during its own Process is deleted
    // when Process ends; its listening socket is closed at once.
    int32_t useCount = 0;
    bool deletePending = false;

private:
    void ProcessStream();
    void ProcessDatagrams();
    void AcceptClient();
    void ServiceClient(zvSocket* client);
    // Sends the refusal and closes the connection (the caller deletes the client).
    void Refuse(zvSocket* client);
};

void zvServer_Delete(zvServer* server);

class ServerUse {
public:
    explicit ServerUse(zvServer* server) : m_server(server) { ++m_server->useCount; }
    ~ServerUse();
    ServerUse(const ServerUse&) = delete;
    ServerUse& operator=(const ServerUse&) = delete;

private:
    zvServer* m_server;
};
