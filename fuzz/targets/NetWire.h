// What the network targets share: a wire that serves the input as a peer writes it, a piece at a
// time, sockets and servers set up as the socket table holds them, and a count of what reached
// scripts. A stream target's input: a byte choosing the set-up, a byte giving the size of the
// peer's writes (0: all at once), then the peer's bytes.
#pragma once
#include <algorithm>
#include <cstring>

#include "FuzzSupport.h"
#include "Files/Buffer/Buffer.h"
#include "Files/IO/Posix/PosixSockets.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/zvServer.h"
#include "Files/Networking/zvSocket.h"
#include "Platform/MemoryManager.h"
#include "Files/Support/DsMap.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Variable/InstanceVariables.h"
#include "Files/Variable/RValueString.h"

// The peer's bytes, written `step` at a time (0: all at once) each time Write is called. What was
// written and not read stays pending, as on a real stream; sends are taken whole and dropped.
class MemoryWire final : public StreamWire {
public:
    MemoryWire(const uint8_t* data, size_t size, size_t step) : m_data(data), m_size(size), m_step(step) {}

    // The peer writes its next piece; false when it had written everything.
    bool Write() {
        if (m_written == m_size) return false;
        m_written = m_step == 0 ? m_size : std::min(m_size, m_written + m_step);
        return true;
    }
    // The peer closes, everything written.
    void Close() {
        m_written = m_size;
        m_closed = true;
    }

    int32_t Pending() override { return static_cast<int32_t>(m_written - m_read); }
    int32_t Receive(uint8_t* out, int32_t count) override {
        const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), m_written - m_read);
        if (n > 0) std::memcpy(out, m_data + m_read, n);
        m_read += n;
        return static_cast<int32_t>(n);
    }
    int32_t Send(const void*, int32_t length) override { return length; }
    bool PeerClosed() override { return m_closed && m_read == m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_step;
    size_t m_written = 0;
    size_t m_read = 0;
    bool m_closed = false;
};

// Networking events as a script sees them: every data event's buffer holds its size, and the
// bytes delivered over an input add up to no more than the input.
class DeliveryCount {
public:
    DeliveryCount() {
        s_bytes = 0;
        m_previous = Network_SetEventRunner(Take);
    }
    ~DeliveryCount() { Network_SetEventRunner(m_previous); }
    DeliveryCount(const DeliveryCount&) = delete;
    DeliveryCount& operator=(const DeliveryCount&) = delete;

    static size_t Bytes() { return s_bytes; }

private:
    static double Real(const CDS_Map* map, const char* key) {
        const DsMapEntry* entry = map->Find(key);
        return entry != nullptr && entry->value.Kind() == VALUE_REAL ? entry->value.real : -1.0;
    }
    static void Take(bool) {
        const CDS_Map* map = DsMap_Get(g_AsyncLoadMap);
        Fuzz_Expect(map != nullptr, "an event names its map");
        if (Real(map, "type") != static_cast<double>(kNetworkData)) return;
        const double size = Real(map, "size");
        const double buffer = Real(map, "buffer");
        if (buffer >= 0) {
            const IBuffer* held = Buffer_Get(static_cast<int32_t>(buffer));
            Fuzz_Expect(held != nullptr && held->size == size, "a data event's buffer holds its size");
            s_bytes += static_cast<size_t>(size);
        }
    }

    static inline size_t s_bytes = 0;
    NetworkEventRunner m_previous;
};

// One input of a target, the table emptied after it (and with it every socket and server in it):
// run() sets up, feeds and answers how many bytes arrived; no more may reach scripts.
template <typename Run>
void NetFuzz_Run(Run run) {
    DeliveryCount delivered;
    const size_t arrived = run();
    Fuzz_Expect(DeliveryCount::Bytes() <= arrived, "no more is delivered than arrived");
    Network_ShutdownAll();
}

// The stream targets' input: run(choice, wire) with the choice of set-up (the first byte, one of
// choices) and the peer's writes over the rest.
template <typename Run>
void NetFuzz_RunStream(const uint8_t* data, size_t size, uint8_t choices, Run run) {
    if (size < 2) return;
    NetFuzz_Run([&] {
        MemoryWire wire(data + 2, size - 2, data[1]);
        run(static_cast<uint8_t>(data[0] % choices), wire);
        return size - 2;
    });
}

// A TCP socket with its receive buffer. Its handle is real but never connected: closing it is
// what a refused frame does, and the sends of a server's client fail at once.
inline zvSocket* NetFuzz_NewSocket(int32_t state) {
    auto* socket = MM_New<zvSocket>(__FILE__, __LINE__, Sock_Create(SocketType::Stream), kSocketTcp, true);
    socket->state = state;
    return socket;
}

// A socket of the table, as network_create_socket leaves it.
inline void NetFuzz_TableSocket(zvSocket* socket) {
    const int32_t slot = Network_AllocSlot();
    g_SocketSlots[slot].socket = socket;
    socket->id = slot;
}

// A TCP server of the table with the socket as a client it accepted, as AcceptClient leaves them
// (a debugger's client stays out of the table).
inline zvServer* NetFuzz_ServerWithClient(zvSocket* client, bool raw, bool debugger) {
    auto* server = MM_New<zvServer>(__FILE__, __LINE__, raw);
    const int32_t slot = Network_AllocSlot();
    g_SocketSlots[slot].server = server;
    server->SetSocketId(slot);
    server->debugger = debugger;
    client->debuggerSocket = debugger;
    if (!debugger) {
        const int32_t clientSlot = Network_AllocSlot();
        g_SocketSlots[clientSlot].serverClient = 1;
        g_SocketSlots[clientSlot].socket = client;
        client->id = clientSlot;
    }
    server->clients.Add(client);
    ++server->clientCount;
    return server;
}

// The peer writes piece after piece, the socket reading after each as the network poll does, then
// closes. A script, or the socket itself, may take the socket down on the way: it is held, as the
// poll holds it, and the delete waits for the hold's end.
inline void NetFuzz_Stream(zvSocket* socket, zvServer* server, MemoryWire& wire) {
    SocketUse use(socket);
    while (!socket->Gone() && wire.Write()) socket->ReceiveTCP(server, wire);
    wire.Close();
    if (!socket->Gone()) socket->ReceiveTCP(server, wire);
}
