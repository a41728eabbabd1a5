// Networking in process: the socket table and its built-ins, the per-frame poll, and raw peers made
// straight on the socket layer, all on loopback with ports the system picks. Networking events are
// captured (their map's keys and the payload bytes) instead of running on instances.
//
//   const int32_t server = Int("network_create_server", {0, 0, 4});
//   RawPeer peer(ServerPort(server));
//   EXPECT_EQ(peer.Read(18), Greeting());   // the peer's reads poll the network meanwhile
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer.h"
#include "Files/IO/Posix/PosixSockets.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Rely.h"
#include "Files/Networking/zvServer.h"
#include "Files/Networking/zvSocket.h"
#include "Files/Support/DsMap.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Variable/InstanceVariables.h"
#include "MiscBuiltinFixture.h"
#include "ScriptErrorCatcher.h"

// One networking event as a script would read it from async_load.
struct NetEvent {
    int32_t type = 0;
    int32_t id = -1;
    int32_t socket = -1;
    int32_t buffer = -1;
    int32_t size = -1;
    int32_t port = -1;
    int32_t succeeded = -1;
    std::string ip;
    std::string bytes;  // the event's buffer, read while the event runs
    std::vector<std::string> keys;  // in the order a script's walk of async_load meets them
    bool gated = false;
};

inline std::ostream& operator<<(std::ostream& out, const NetEvent& e) {
    return out << "{type " << e.type << " id " << e.id << " socket " << e.socket << " size " << e.size << " ip "
               << e.ip << " port " << e.port << " succeeded " << e.succeeded << " bytes \"" << e.bytes << "\"}";
}

inline std::string Greeting() { return std::string(kGreetingText, kGreetingBytes); }
inline std::string Answer() {
    uint8_t bytes[kAnswerBytes];
    Wire_PutAnswer(bytes);
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}
inline std::string Confirmation() {
    uint8_t bytes[kConfirmationBytes];
    Wire_PutConfirmation(bytes);
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}
// A payload behind its packet header (the length given, or the payload's own).
inline std::string Framed(const std::string& payload, int64_t claimed = -1) {
    uint8_t header[kPacketHeaderBytes];
    Wire_PutPacketHeader(header, static_cast<uint32_t>(claimed < 0 ? static_cast<int64_t>(payload.size()) : claimed));
    return std::string(reinterpret_cast<char*>(header), sizeof header) + payload;
}

class NetworkTest : public MiscBuiltinTest {
public:
    static inline std::vector<NetEvent> s_events;
    // Runs inside each captured event (what a script's handler would do).
    static inline std::function<void(const NetEvent&)> s_onEvent;

protected:
    void SetUp() override {
        MiscBuiltinTest::SetUp();
        InitNetworkFunctions();
        m_previousRunner = Network_SetEventRunner(Capture);
        s_events.clear();
        s_onEvent = nullptr;
        g_NetConfig = NetConfig{};
    }
    void TearDown() override {
        s_onEvent = nullptr;
        Network_ShutdownAll();
        Network_SetEventRunner(m_previousRunner);
        g_NetConfig = NetConfig{};
        Buffer_FreeTable();
        MiscBuiltinTest::TearDown();
    }

    // A built-in's number as an int: numbers and strings as arguments.
    static int32_t Int(const char* name, std::initializer_list<double> numbers) {
        return static_cast<int32_t>(Number(name, numbers));
    }
    static OwnedValue N(double number) { return OwnedValue(number); }
    static OwnedValue S(const char* text) { return OwnedValue(text); }

    static zvServer* ServerOf(int32_t id) {
        const SocketSlot* slot = Network_Slot(id);
        return slot != nullptr ? slot->server : nullptr;
    }
    static zvSocket* SocketOf(int32_t id) {
        const SocketSlot* slot = Network_Slot(id);
        return slot != nullptr ? slot->socket : nullptr;
    }
    static int32_t ServerPort(int32_t id) { return ServerOf(id) != nullptr ? ServerOf(id)->port : -1; }
    static int32_t LocalPort(SocketHandle handle) {
        SocketAddress local;
        return Sock_LocalAddress(handle, &local) ? local.port : -1;
    }

    // A fixed buffer holding the bytes.
    static int32_t BufferWith(const std::string& bytes) {
        const int32_t index = Buffer_Create(static_cast<int32_t>(bytes.size()), buffer_fixed, 1);
        std::copy(bytes.begin(), bytes.end(), Buffer_Get(index)->data);
        return index;
    }

    // Polls the network until done() or about two seconds have gone (a millisecond a look).
    static bool PollUntil(const std::function<bool()>& done, int looks = 2000) {
        for (int i = 0; i < looks; ++i) {
            Network_Poll();
            if (done()) return true;
            Sock_WaitOne(kNoSocket, 0, 1);
        }
        return done();
    }
    static bool PollForEvents(size_t count) {
        return PollUntil([count] { return s_events.size() >= count; });
    }

private:
    static double Real(CDS_Map* map, const char* key) {
        const DsMapEntry* entry = map->Find(key);
        return entry != nullptr && entry->value.Kind() == VALUE_REAL ? entry->value.real : -1.0;
    }
    static std::string Text(CDS_Map* map, const char* key) {
        const DsMapEntry* entry = map->Find(key);
        const char* text = entry != nullptr ? RValue_GetStringText(&entry->value) : nullptr;
        return text != nullptr ? text : "";
    }
    static void Capture(bool gated) {
        CDS_Map* map = DsMap_Get(g_AsyncLoadMap);
        ASSERT_NE(map, nullptr);
        NetEvent e;
        e.type = static_cast<int32_t>(Real(map, "type"));
        e.id = static_cast<int32_t>(Real(map, "id"));
        e.socket = static_cast<int32_t>(Real(map, "socket"));
        e.buffer = static_cast<int32_t>(Real(map, "buffer"));
        e.size = static_cast<int32_t>(Real(map, "size"));
        e.port = static_cast<int32_t>(Real(map, "port"));
        e.succeeded = static_cast<int32_t>(Real(map, "succeeded"));
        e.ip = Text(map, "ip");
        for (const DsMapEntry* entry = map->FindFirst(); entry != nullptr; entry = map->FindNext(&entry->key)) {
            const char* key = RValue_GetStringText(&entry->key);
            e.keys.push_back(key != nullptr ? key : "<not a string>");
        }
        e.gated = gated;
        if (const IBuffer* buffer = Buffer_Get(e.buffer))
            e.bytes.assign(reinterpret_cast<const char*>(buffer->data), static_cast<size_t>(e.size));
        s_events.push_back(e);
        if (s_onEvent) s_onEvent(e);
    }

    NetworkEventRunner m_previousRunner = nullptr;
};

// A peer on the socket layer: a stream connected to 127.0.0.1:port. Its reads poll the network
// while they wait, so servers of the test answer it.
class RawPeer {
public:
    explicit RawPeer(int32_t port) {
        m_handle = Sock_Create(SocketType::Stream);
        EXPECT_EQ(Sock_Connect(m_handle, {kLoopbackAddress, static_cast<uint16_t>(port)}), 0) << "connect to " << port;
        Sock_SetNonBlocking(m_handle, true);
    }
    ~RawPeer() { Sock_Close(m_handle); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    void Write(const std::string& bytes) {
        EXPECT_EQ(Sock_Send(m_handle, bytes.data(), static_cast<int32_t>(bytes.size())), static_cast<int>(bytes.size()));
    }
    // Up to count bytes: what came within about two seconds (looks of a millisecond or more).
    std::string Read(size_t count, int looks = 2000) {
        std::string got;
        for (int look = 0; look < looks && got.size() < count; ++look) {
            Network_Poll();
            char chunk[4096];
            const int n = Sock_Receive(m_handle, chunk, static_cast<int32_t>(std::min(sizeof chunk, count - got.size())));
            if (n > 0) {
                got.append(chunk, static_cast<size_t>(n));
                continue;
            }
            if (n == 0) break;  // closed
            Sock_WaitOne(m_handle, kSockReadable, 1);
        }
        return got;
    }
    // Whatever comes within a few looks (to see that nothing more comes).
    std::string ReadFor(int looks) { return Read(65536, looks); }
    // True when the other side closed the stream (polling the network while it waits).
    bool Closed() {
        for (int look = 0; look < 2000; ++look) {
            Network_Poll();
            char byte;
            const int n = Sock_Receive(m_handle, &byte, 1);
            if (n == 0 || (n < 0 && !Sock_WouldBlock(Sock_LastError()))) return true;
            Sock_WaitOne(m_handle, kSockReadable, 1);
        }
        return false;
    }
    void Close() {
        Sock_Close(m_handle);
        m_handle = kNoSocket;
    }
    SocketHandle handle() const { return m_handle; }

private:
    SocketHandle m_handle = kNoSocket;
};
