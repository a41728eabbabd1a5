// Servers and clients of the table against raw peers on loopback: the greeting, answer and
// confirmation, refusals, departures and the events each produces.
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "DsTestSupport.h"
#include "Files/Runner/Console.h"
#include "NetworkFixture.h"

namespace {

using NetworkServer = NetworkTest;

// The peer's socket id on the server: the first connect event names it.
int32_t HandshakeAs(RawPeer& peer) {
    EXPECT_EQ(peer.Read(kGreetingBytes), Greeting());
    peer.Write(Answer());
    EXPECT_EQ(peer.Read(kConfirmationBytes), Confirmation());
    return NetworkTest::s_events.empty() ? -1 : NetworkTest::s_events.back().socket;
}

TEST_F(NetworkServer, HandshakeThenConnectDataAndDisconnectEvents) {
    const int32_t server = Int("network_create_server", {0, 0, 4});
    ASSERT_GE(server, 0);
    const int32_t port = ServerPort(server);
    RawPeer peer(port);
    // Exactly the greeting: its 18 bytes and nothing behind them.
    EXPECT_EQ(peer.Read(kGreetingBytes), Greeting());
    EXPECT_EQ(peer.ReadFor(20), "");
    EXPECT_TRUE(s_events.empty()) << "a non-raw server's connect event waits for the answer";
    peer.Write(Answer());
    EXPECT_EQ(peer.Read(kConfirmationBytes), Confirmation());
    ASSERT_EQ(s_events.size(), 1u);
    const NetEvent connected = s_events[0];
    EXPECT_EQ(connected.type, kNetworkConnect);
    EXPECT_EQ(connected.id, server);
    EXPECT_NE(connected.socket, server);
    EXPECT_EQ(connected.ip, "127.0.0.1");
    EXPECT_EQ(connected.port, port);
    EXPECT_TRUE(connected.gated);
    EXPECT_EQ(ServerOf(server)->clientCount, 1);
    EXPECT_EQ(g_AsyncLoadMap, -1) << "an event fired by the poll leaves async_load at -1";

    peer.Write(Framed("first") + Framed("second"));
    ASSERT_TRUE(PollForEvents(3));
    EXPECT_EQ(s_events[1].type, kNetworkData);
    EXPECT_EQ(s_events[1].id, connected.socket);
    EXPECT_EQ(s_events[1].bytes, "first");
    EXPECT_EQ(s_events[2].bytes, "second");
    EXPECT_EQ(s_events[2].ip, "127.0.0.1");

    // A reply to the client is framed; 10 bytes go out as 22.
    const double buffer = BufferWith("0123456789");
    EXPECT_EQ(Int("network_send_packet", {static_cast<double>(connected.socket), buffer, 10}), 22);
    EXPECT_EQ(peer.Read(22), Framed("0123456789"));

    // A frame the client's close cuts short is never handed over: the departure is all that comes.
    peer.Write(Framed("cut short", 100));
    peer.Close();
    ASSERT_TRUE(PollForEvents(4));
    EXPECT_EQ(s_events.size(), 4u);
    EXPECT_EQ(s_events[3].type, kNetworkDisconnect);
    EXPECT_TRUE(s_events[3].gated) << "connection events pass the event gate";
    EXPECT_EQ(s_events[3].id, server);
    EXPECT_EQ(s_events[3].socket, connected.socket);
    EXPECT_EQ(s_events[3].ip, "127.0.0.1");
    EXPECT_EQ(ServerOf(server)->clientCount, 0);
    EXPECT_EQ(Network_Slot(connected.socket), nullptr) << "the client's slot is freed";

    // The event map has eight buckets (ds_map_create (8)): the order a walk of async_load meets.
    const std::vector<std::string> connectKeys = {"ip", "port", "socket", "type", "id"};
    EXPECT_EQ(connected.keys, connectKeys);
    EXPECT_EQ(s_events[1].keys, (std::vector<std::string>{"ip", "port", "buffer", "size", "type", "id"}));
    EXPECT_EQ(s_events[3].keys, connectKeys);
}

TEST_F(NetworkServer, ClientsThatNeverAnswerRightLeaveWithoutEvents) {
    ConsoleCapture debug(DebugConsole);
    const int32_t server = Int("network_create_server", {0, 0, 4});
    {
        RawPeer wrong(ServerPort(server));
        EXPECT_EQ(wrong.Read(kGreetingBytes), Greeting());
        wrong.Write(std::string(16, '\x01'));
        EXPECT_TRUE(wrong.Closed());
    }
    EXPECT_NE(debug.console.text.find("ERROR: login failed\n"), std::string::npos) << debug.console.text;
    {
        RawPeer early(ServerPort(server));
        EXPECT_EQ(early.Read(kGreetingBytes), Greeting());
        early.Close();
        PollUntil([] { return false; }, 50);
    }
    EXPECT_TRUE(s_events.empty());
    EXPECT_EQ(ServerOf(server)->clientCount, 0);
    for (int32_t id = server + 1; id < kSocketSlotCount; ++id) EXPECT_EQ(Network_Slot(id), nullptr) << id;
}

// A peer that resets its connection before it is accepted: the greeting cannot be sent, and the
// client goes at once with its slot, without an event.
TEST_F(NetworkServer, AClientThatCannotBeGreetedGoesAtOnce) {
    ConsoleCapture debug(DebugConsole);
    const int32_t server = Int("network_create_server", {0, 0, 4});
    {
        RawPeer peer(ServerPort(server));
        const linger reset{1, 0};
        setsockopt(peer.handle(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    ASSERT_TRUE(PollUntil([&] { return debug.console.text.find("Client(") != std::string::npos; }));
    PollUntil([] { return false; }, 20);
    EXPECT_NE(debug.console.text.find("send error"), std::string::npos) << debug.console.text;
    EXPECT_EQ(ServerOf(server)->clientCount, 0);
    EXPECT_EQ(Network_Slot(server + 1), nullptr);
    EXPECT_TRUE(s_events.empty());
}

TEST_F(NetworkServer, AFullServerRefusesAndKeepsItsCount) {
    const int32_t server = Int("network_create_server", {0, 0, 1});
    RawPeer first(ServerPort(server));
    HandshakeAs(first);
    RawPeer second(ServerPort(server));
    EXPECT_EQ(second.Read(kRefusalBytes), std::string(kRefusalText, kRefusalBytes));
    EXPECT_TRUE(second.Closed());
    EXPECT_EQ(ServerOf(server)->clientCount, 1);
    EXPECT_EQ(s_events.size(), 1u);

    // With every slot taken a client is refused the same way.
    const int32_t open = Int("network_create_server", {0, 0, 4});
    while (Network_AllocSlot() >= 0) {
    }
    RawPeer third(ServerPort(open));
    EXPECT_EQ(third.Read(kRefusalBytes), std::string(kRefusalText, kRefusalBytes));
    EXPECT_EQ(ServerOf(open)->clientCount, 0);
}

TEST_F(NetworkServer, ARawServerConnectsAtAccept) {
    const int32_t server = Int("network_create_server_raw", {0, 0, 4});
    RawPeer peer(ServerPort(server));
    ASSERT_TRUE(PollForEvents(1));
    EXPECT_EQ(s_events[0].type, kNetworkConnect);
    EXPECT_EQ(SocketOf(s_events[0].socket)->state, kSocketConnected);
    peer.Write("no greeting, no answer");
    ASSERT_TRUE(PollForEvents(2));
    EXPECT_EQ(s_events[1].bytes, "no greeting, no answer");
}

TEST_F(NetworkServer, AFrameAboveTheCapDisconnectsTheClient) {
    const int32_t server = Int("network_create_server", {0, 0, 4});
    RawPeer peer(ServerPort(server));
    const int32_t client = HandshakeAs(peer);
    peer.Write(Framed("x", kMaxFrameBytes));
    ASSERT_TRUE(PollForEvents(2));
    EXPECT_EQ(s_events[1].type, kNetworkDisconnect);
    EXPECT_EQ(s_events[1].socket, client);
    EXPECT_TRUE(peer.Closed());
}

TEST_F(NetworkServer, UdpServerDeliversEachDatagramWithTheSender) {
    const int32_t server = Int("network_create_server", {1, 0, 4});
    ASSERT_GE(server, 0);
    const SocketHandle sender = Sock_Create(SocketType::Datagram);
    ASSERT_EQ(Sock_Bind(sender, {kLoopbackAddress, 0}), 0);
    const SocketAddress to{kLoopbackAddress, static_cast<uint16_t>(ServerPort(server))};
    for (const std::string& datagram : {std::string("ping"), Framed("framed")})
        Sock_SendTo(sender, to, datagram.data(), static_cast<int32_t>(datagram.size()));
    ASSERT_TRUE(PollForEvents(2));
    for (const NetEvent& e : s_events) {
        EXPECT_EQ(e.type, kNetworkData);
        EXPECT_EQ(e.id, server);
        EXPECT_EQ(e.ip, "127.0.0.1");
        EXPECT_EQ(e.port, LocalPort(sender));
    }
    EXPECT_EQ(s_events[0].bytes, "ping");
    EXPECT_EQ(s_events[1].bytes, "framed");
    Sock_Close(sender);
}

TEST_F(NetworkServer, DestroyingAServerLeavesItsClientsAsPlainSockets) {
    const int32_t server = Int("network_create_server", {0, 0, 4});
    RawPeer peer(ServerPort(server));
    const int32_t client = HandshakeAs(peer);
    ASSERT_GE(client, 0);
    Call("network_destroy", {N(server)});
    EXPECT_EQ(Network_Slot(server), nullptr);
    ASSERT_NE(Network_Slot(client), nullptr);
    EXPECT_EQ(Network_Slot(client)->serverClient, 0);

    peer.Write(Framed("still here"));
    ASSERT_TRUE(PollForEvents(2));
    EXPECT_EQ(s_events[1].id, client);
    EXPECT_EQ(s_events[1].bytes, "still here");
    EXPECT_EQ(Int("network_send_raw", {static_cast<double>(client), static_cast<double>(BufferWith("back")), 4}), 4);
    EXPECT_EQ(peer.Read(4), "back");
}

// The server's end of a connection closes first, so it holds the port in TIME-WAIT; a host that
// closes and hosts again on that port gets a server at once, while two live servers never share it.
TEST_F(NetworkServer, AHostHostsAgainAtOnceOnItsPortButNeverTwiceAtOnce) {
    const int32_t server = Int("network_create_server", {0, 0, 4});
    ASSERT_GE(server, 0);
    const int32_t port = ServerPort(server);
    ConsoleCapture debug(DebugConsole);
    EXPECT_EQ(Int("network_create_server", {0, static_cast<double>(port), 4}), -1) << "the port is listened on";
    EXPECT_NE(debug.console.text.find("Can't bind port even with SO_REUSEADDR"), std::string::npos) << debug.console.text;
    {
        RawPeer peer(port);
        const int32_t client = HandshakeAs(peer);
        ASSERT_GE(client, 0);
        Call("network_destroy", {N(client)});
        Call("network_destroy", {N(server)});
        EXPECT_EQ(peer.Read(1), "") << "the server closed its end";
    }
    const int32_t again = Int("network_create_server", {0, static_cast<double>(port), 4});
    EXPECT_GE(again, 0) << debug.console.text;
    EXPECT_EQ(ServerPort(again), port);
    RawPeer next(port);
    EXPECT_EQ(next.Read(kGreetingBytes), Greeting()) << "the new server greets";
}

// A script that destroys the socket or the server from inside their own events.
TEST_F(NetworkServer, EventsMayDestroyWhatFiredThem) {
    const int32_t server = Int("network_create_server", {0, 0, 4});
    s_onEvent = [server](const NetEvent& e) {
        if (e.type == kNetworkData && e.bytes == "drop me") Call("network_destroy", {N(e.id)});
        if (e.type == kNetworkData && e.bytes == "drop server") Call("network_destroy", {N(server)});
    };
    RawPeer first(ServerPort(server));
    const int32_t client = HandshakeAs(first);
    first.Write(Framed("drop me") + Framed("never seen"));
    EXPECT_TRUE(first.Closed());
    EXPECT_EQ(Network_Slot(client), nullptr);

    RawPeer second(ServerPort(server));
    HandshakeAs(second);
    second.Write(Framed("drop server") + Framed("after"));
    PollUntil([] { return s_events.size() >= 5; });
    EXPECT_EQ(Network_Slot(server), nullptr);
    std::vector<std::string> data;
    for (const NetEvent& e : s_events)
        if (e.type == kNetworkData) data.push_back(e.bytes);
    // The second client becomes a plain socket and reads on.
    EXPECT_EQ(data, (std::vector<std::string>{"drop me", "drop server", "after"}));
}

// A lobby that hosts again when a client comes, speaks or leaves: the server destroyed inside that
// client's event frees its port at once, and a new server made in the same event listens on it.
TEST_F(NetworkServer, AServerDestroyedInsideItsClientsEventHostsAgainOnItsPortThere) {
    const struct {
        const char* label;
        int32_t type;       // the server's: 0 TCP, 1 UDP
        int32_t eventType;  // the event that hosts again
        bool raw;
    } cases[] = {
        {"connect event", 0, kNetworkConnect, false},
        {"data event", 0, kNetworkData, false},
        {"disconnect event", 0, kNetworkDisconnect, false},
        {"a raw server's connect event, at accept", 0, kNetworkConnect, true},
        {"a datagram server's data event", 1, kNetworkData, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        s_events.clear();
        const int32_t server =
            Int(c.raw ? "network_create_server_raw" : "network_create_server", {double(c.type), 0, 4});
        ASSERT_GE(server, 0);
        const int32_t port = ServerPort(server);
        int32_t again = -2;
        s_onEvent = [&](const NetEvent& e) {
            if (e.type != c.eventType || again != -2) return;
            Call("network_destroy", {N(server)});
            again = Int("network_create_server", {double(c.type), double(port), 4});
        };
        if (c.type == 1) {
            const SocketHandle sender = Sock_Create(SocketType::Datagram);
            Sock_SendTo(sender, {kLoopbackAddress, static_cast<uint16_t>(port)}, "hi", 2);
            PollUntil([&] { return again != -2; });
            Sock_Close(sender);
        } else {
            auto peer = std::make_unique<RawPeer>(port);
            if (!c.raw) HandshakeAs(*peer);
            PollUntil([&] { return !s_events.empty(); });
            if (c.eventType == kNetworkData) peer->Write(Framed("hello"));
            if (c.eventType == kNetworkDisconnect) peer.reset();
            PollUntil([&] { return again != -2; });
        }
        ASSERT_GE(again, 0) << "a server on the same port";
        EXPECT_EQ(ServerPort(again), port);
        s_onEvent = nullptr;
        if (c.type == 0) {
            RawPeer next(port);
            if (!c.raw) EXPECT_EQ(next.Read(kGreetingBytes), Greeting()) << "the new server greets";
        }
        Network_ShutdownAll();
    }
}

// One map serves every networking event. An event that destroys it and makes a map of its own,
// which takes the freed slot, keeps that map: the next event makes a new one rather than clear
// the script's and hand it out as async_load.
TEST_F(NetworkServer, AMapAnEventMadeInTheEventMapsSlotIsNotTakenByTheNext) {
    const int32_t server = Int("network_create_server", {0, 0, 4});
    int32_t freed = -1, made = -1;
    s_onEvent = [&](const NetEvent&) {
        if (made >= 0) return;
        freed = g_AsyncLoadMap;
        DsMap_Destroy(freed);
        made = DsMap_Create();
        DsMap_AddReal(made, "mine", 1);
    };
    RawPeer peer(ServerPort(server));
    HandshakeAs(peer);
    peer.Write(Framed("next"));
    ASSERT_TRUE(PollForEvents(2));
    ASSERT_EQ(made, freed) << "the freed slot is handed out again";
    EXPECT_EQ(s_events[1].bytes, "next");
    const CDS_Map* mine = DsMap_Get(made);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->Size(), 1);
    EXPECT_NE(mine->Find("mine"), nullptr);
    DsMap_Destroy(made);
}

// Made from inside another asynchronous event, the connect fires the server's event within it;
// the outer event reads its own map again afterwards.
TEST_F(NetworkServer, BlockingConnectToAServerOfThisGame) {
    const int32_t server = Int("network_create_server", {0, 0, 4});
    const int32_t socket = Int("network_create_socket", {0});
    const int32_t outer = DsMap_Create();
    int32_t inner = -1;
    s_onEvent = [&inner](const NetEvent&) { inner = g_AsyncLoadMap; };
    g_AsyncLoadMap = outer;
    ConsoleCapture debug(DebugConsole);
    EXPECT_EQ(Call("network_connect", {N(socket), S("localhost"), N(ServerPort(server))}).Real(), 0.0);
    EXPECT_EQ(g_AsyncLoadMap, outer);
    g_AsyncLoadMap = -1;
    DsMap_Destroy(outer);
    EXPECT_GE(inner, 0);
    EXPECT_NE(inner, outer);
    EXPECT_NE(debug.console.text.find("Socket Connected.\n"), std::string::npos) << debug.console.text;
    ASSERT_EQ(s_events.size(), 1u) << "the server's connect event fires within the connect";
    EXPECT_EQ(SocketOf(socket)->state, kSocketConnected);
    EXPECT_STREQ(SocketOf(socket)->peerAddress, "127.0.0.1");

    EXPECT_EQ(Int("network_send_packet", {static_cast<double>(socket), static_cast<double>(BufferWith("hi")), 2}), 14);
    ASSERT_TRUE(PollForEvents(2));
    EXPECT_EQ(s_events[1].id, s_events[0].socket);
    EXPECT_EQ(s_events[1].bytes, "hi");
}

TEST_F(NetworkServer, NonBlockingConnectRunsTheHandshakeFrameByFrame) {
    const int32_t server = Int("network_create_server", {0, 0, 4});
    const int32_t socket = Int("network_create_socket", {0});
    Int("network_set_config", {1, 1});
    EXPECT_EQ(Call("network_connect", {N(socket), S("127.0.0.1"), N(ServerPort(server))}).Real(), 0.0);
    EXPECT_TRUE(SocketOf(socket)->connecting);
    ASSERT_TRUE(PollUntil([] { return s_events.size() >= 2; }));
    // The server's connect event, then the client's non-blocking connect result.
    EXPECT_EQ(s_events[0].type, kNetworkConnect);
    EXPECT_EQ(s_events[1].type, kNetworkNonBlockingConnect);
    EXPECT_EQ(s_events[1].id, socket);
    EXPECT_EQ(s_events[1].socket, socket);
    EXPECT_EQ(s_events[1].succeeded, 1);
    EXPECT_TRUE(s_events[1].gated);
    EXPECT_EQ(s_events[1].keys, (std::vector<std::string>{"succeeded", "ip", "port", "socket", "type", "id"}));
    EXPECT_EQ(SocketOf(socket)->state, kSocketConnected);
}

// A refusal may come at once or later; either way a non-blocking connect ends at the time-out.
TEST_F(NetworkServer, ARefusedNonBlockingConnectEndsAtTheTimeout) {
    const SocketHandle closed = Sock_Create(SocketType::Stream);
    ASSERT_EQ(Sock_Bind(closed, {kLoopbackAddress, 0}), 0);
    const int32_t port = LocalPort(closed);
    Sock_Close(closed);  // nothing listens there now

    const int32_t socket = Int("network_create_socket", {0});
    Int("network_set_config", {0, 300});
    Int("network_set_config", {1, 1});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Call("network_connect_raw", {N(socket), S("127.0.0.1"), N(port)}).Real(), 0.0);
    ASSERT_TRUE(PollUntil([] { return !s_events.empty(); }, 3000));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_EQ(s_events[0].type, kNetworkNonBlockingConnect);
    EXPECT_EQ(s_events[0].succeeded, 0);
    EXPECT_EQ(s_events.size(), 1u);

    // Blocking, the refusal is the connect's result at once.
    Int("network_set_config", {1, 0});
    EXPECT_EQ(Call("network_connect_raw", {N(socket), S("127.0.0.1"), N(port)}).Real(), -1.0);
}

// A confirmation that stops short fails the handshake at the time-out, as one that never began
// does; it is not waited for without end.
TEST_F(NetworkServer, AHandshakeWhoseConfirmationStopsShortFailsAtTheTimeout) {
    const SocketHandle listener = Sock_Create(SocketType::Stream);
    ASSERT_EQ(Sock_Bind(listener, {kLoopbackAddress, 0}), 0);
    ASSERT_EQ(Sock_Listen(listener, 1), 0);
    const int32_t socket = Int("network_create_socket", {0});
    Int("network_set_config", {0, 300});
    Int("network_set_config", {1, 1});
    EXPECT_EQ(Call("network_connect", {N(socket), S("127.0.0.1"), N(LocalPort(listener))}).Real(), 0.0);
    const SocketHandle peer = Sock_Accept(listener, nullptr);
    ASSERT_NE(peer, kNoSocket);
    Sock_SetNonBlocking(peer, true);
    Sock_Send(peer, kGreetingText, kGreetingBytes);
    std::string answer;
    ASSERT_TRUE(PollUntil([&] {
        char chunk[kAnswerBytes];
        const int n = Sock_Receive(peer, chunk, static_cast<int32_t>(kAnswerBytes - answer.size()));
        if (n > 0) answer.append(chunk, static_cast<size_t>(n));
        return answer.size() == kAnswerBytes;
    }));
    EXPECT_EQ(answer, Answer());
    const auto start = std::chrono::steady_clock::now();
    Sock_Send(peer, Confirmation().data(), 5);
    ASSERT_TRUE(PollUntil([] { return !s_events.empty(); }, 3000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_EQ(s_events[0].type, kNetworkNonBlockingConnect);
    EXPECT_EQ(s_events[0].succeeded, 0);
    EXPECT_EQ(SocketOf(socket)->handle, kNoSocket);
    Sock_Close(peer);
    Sock_Close(listener);
}

TEST_F(NetworkServer, ADatagramLargerThanTheReceiveBufferArrivesWhole) {
    const int32_t udp = Int("network_create_socket_ext", {1, 0});
    ASSERT_GE(udp, 0);
    zvSocket* socket = SocketOf(udp);
    socket->AllocReceiveBuffer(4096);
    const std::string datagram(10000, 'd');
    const SocketHandle sender = Sock_Create(SocketType::Datagram);
    Sock_SendTo(sender, {kLoopbackAddress, static_cast<uint16_t>(LocalPort(socket->handle))}, datagram.data(), 10000);
    ASSERT_TRUE(PollForEvents(1));
    EXPECT_EQ(s_events[0].bytes, datagram);
    EXPECT_EQ(s_events[0].id, udp);
    EXPECT_EQ(socket->receiveCapacity, 4096 + 32768);
    Sock_Close(sender);
}

}  // namespace
