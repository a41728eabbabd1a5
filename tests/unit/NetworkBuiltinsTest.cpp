// The network built-ins and the socket table as scripts see them: names, slot claims, argument
// checks and their reports, what the sending built-ins send and answer.
#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "NetworkFixture.h"

namespace {

using NetworkBuiltins = NetworkTest;

TEST_F(NetworkBuiltins, TheFamilyRegistersItsFifteenNamesInOrder) {
    // SetUp has already registered the family, so the table is emptied first. The comparison
    // covers the whole list, and entries left from the fixture would make it fail.
    Code_Function_Free();
    InitNetworkFunctions();
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"network_create_socket", 1},  {"network_create_socket_ext", 2}, {"network_create_server", 3},
        {"network_create_server_raw", 3}, {"network_connect", 3},        {"network_connect_raw", 3},
        {"network_send_packet", 3},    {"network_send_raw", 3},          {"network_send_broadcast", 3},
        {"network_send_udp", 5},       {"network_send_udp_raw", 5},      {"network_resolve", 1},
        {"network_destroy", 1},        {"network_set_timeout", 3},       {"network_set_config", 2},
    };
    // Order counts as well as content: the next test finds network_create_socket and walks the
    // fifteen entries from there, so a name registered out of place would put a foreign handler
    // into that walk.
    EXPECT_EQ(Builtin_Registered(), expected);
}

// Handlers read arguments by position: each is called with none, and with exactly its registered
// count (the sanitizer sees a read past them). network_send_broadcast, registered with three,
// reads a fourth (the size) only when it is given.
TEST_F(NetworkBuiltins, NoHandlerReadsAnArgumentItWasNotGiven) {
    ScriptErrorCatcher catcher;
    // A live UDP socket and a ten-byte buffer for the broadcast call below. The zero arguments of
    // the other calls name slot 0, which is this socket, so network_destroy closes it. That does
    // no harm because it is registered after network_send_broadcast.
    const int32_t udp = Int("network_create_socket", {1});
    const int32_t buffer = BufferWith("0123456789");
    int32_t index = -1;
    ASSERT_TRUE(Code_FindFunction("network_create_socket", index));
    // Reports gather in registration order across both calls of each handler. Each server built-in
    // adds one, from its zero-filled call. Each connect adds two: the count from the empty call,
    // then the type, because a number stands where the host belongs. That makes 2 + 4 = 6.
    for (int32_t i = index; i < index + 15; ++i) {
        BuiltinFunction* entry = Code_GetFunction(i);
        OwnedValue empty(0.0);
        // The argument pointer is null as well as the count being 0, so a handler that goes on
        // without looking at its count dereferences null at once.
        entry->handler(empty.get(), nullptr, nullptr, 0, nullptr);

        const std::string name = entry->name;
        // Sized to exactly the registered count, so the heap block ends behind the last argument
        // and a read one past it leaves the allocation.
        std::vector<RValue> args(static_cast<size_t>(entry->argc));
        for (RValue& a : args) a = RValue_MakeReal(0);
        if (name == "network_send_udp" || name == "network_send_udp_raw") args[1] = RValue_MakeString("127.0.0.1");
        if (name == "network_resolve") args[0] = RValue_MakeString("");
        // Port 0 is refused by the system: nothing leaves the machine.
        if (name == "network_send_broadcast") args = {RValue_MakeReal(udp), RValue_MakeReal(0), RValue_MakeReal(buffer)};
        OwnedValue result(0.0);
        entry->handler(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        // The argument values belong to the test, including the strings made above. They are plain
        // RValues without an owner, so each is released by hand, unlike the result.
        for (RValue& a : args) RValue_Release(&a);
    }
    // The servers refuse 0 clients; the connects check count and kinds before anything else.
    EXPECT_EQ(ScriptErrorCatcher::Reports(),
              (std::vector<std::string>{"Maximum number of clients for server cannot be less than 1",
                                        "Maximum number of clients for server cannot be less than 1",
                                        "Illegal argument count", "Illegal argument type", "Illegal argument count",
                                        "Illegal argument type"}));
}

TEST_F(NetworkBuiltins, SlotsAreClaimedLowestFirstAndStartClean) {
    ASSERT_EQ(Network_AllocSlot(), 0);
    ASSERT_EQ(Network_AllocSlot(), 1);
    ASSERT_EQ(Network_AllocSlot(), 2);
    // Slot 1 is freed but keeps stale contents.
    zvSocket* stale = reinterpret_cast<zvSocket*>(0x1000);
    // The slot is marked free, yet its client flag and both pointers are set. The addresses are
    // made up and must not be followed: claiming a slot has to overwrite them, not clean up what
    // they point to.
    g_SocketSlots[1] = SocketSlot{0, 1, stale, reinterpret_cast<zvServer*>(0x2000)};
    // Slots 0 and 2 are still claimed, so the gap at 1 has to be found before the untouched slot
    // 3.
    EXPECT_EQ(Network_AllocSlot(), 1);
    EXPECT_EQ(g_SocketSlots[1].inUse, 1);
    EXPECT_EQ(g_SocketSlots[1].serverClient, 0);
    EXPECT_EQ(g_SocketSlots[1].socket, nullptr);
    EXPECT_EQ(g_SocketSlots[1].server, nullptr);
    // These slots were claimed straight from the table and hold no sockets. Clearing them by hand
    // lets the loop below count from 0 again.
    for (int32_t i = 0; i < 3; ++i) g_SocketSlots[i] = SocketSlot{};

    ScriptErrorCatcher catcher;
    // Kind 0 is a TCP socket, which has no system handle until it connects, so the table can be
    // filled to its last slot without using up the process's handles.
    for (int32_t i = 0; i < kSocketSlotCount; ++i) ASSERT_EQ(Int("network_create_socket", {0}), i);
    EXPECT_EQ(Int("network_create_socket", {0}), -1);
    EXPECT_EQ(ScriptErrorCatcher::Only(), "Cannot allocate any more sockets");
    EXPECT_EQ(Network_AllocSlot(), -1);
    // With the table full, a server fails for want of a slot even though its port and client count
    // are fine. Its report is worded differently from the socket's, and both texts are compared
    // exactly.
    EXPECT_EQ(Int("network_create_server", {0, 0, 4}), -1);
    EXPECT_EQ(ScriptErrorCatcher::Reports().back(), "Cannot allocate anymore sockets");
}

TEST_F(NetworkBuiltins, ServerClientLimits) {
    ScriptErrorCatcher catcher;
    // Port 0 lets the system choose, so tests do not collide. 1014 is the largest client count
    // accepted, and 1015 below is the first one refused.
    const int32_t server = Int("network_create_server", {0, 0, 1014});
    EXPECT_GE(server, 0);
    EXPECT_EQ(ServerOf(server)->maxClients, 1014);
    EXPECT_EQ(Int("network_create_server", {0, 0, 1015}), -1);
    EXPECT_EQ(Int("network_create_server_raw", {0, 0, 0}), -1);
    EXPECT_EQ(ScriptErrorCatcher::Reports(),
              (std::vector<std::string>{"Maximum number of clients for server must be less than 1014 on this platform",
                                        "Maximum number of clients for server cannot be less than 1"}));
    // A server on a port that is taken fails and gives its slot back.
    EXPECT_EQ(Int("network_create_server", {0, static_cast<double>(ServerPort(server)), 4}), -1);
    // The next free slot is the one right after the only server that lives. Had any of the three
    // failed creations kept its slot, this would give server + 2 or more.
    EXPECT_EQ(Network_AllocSlot(), server + 1);
}

TEST_F(NetworkBuiltins, ConnectRefusesIdsThatNameNoSocket) {
    ScriptErrorCatcher catcher;
    // A server claims a slot but has no socket of its own in it, so its id is in use and still
    // cannot be connected.
    const int32_t server = Int("network_create_server", {0, 0, 4});
    const struct {
        const char* label;
        double id;
    } cases[] = {{"negative", -1}, {"past the table", 1024}, {"free slot", 700}, {"server slot", static_cast<double>(server)}};
    for (const auto& c : cases) {
        for (const char* name : {"network_connect", "network_connect_raw"}) {
            // Cleared before each call, so that Only() below sees the report of this one connect.
            ScriptErrorCatcher::Clear();
            const OwnedValue result = Call(name, {N(c.id), S("127.0.0.1"), N(1)});
            // The answer alone does not tell failure from success: the connect that works in
            // SendsNeverReachPastTheirBuffer answers 0 too. The report is what shows the refusal.
            EXPECT_EQ(result.Real(), 0.0) << c.label << " " << name;
            EXPECT_EQ(ScriptErrorCatcher::Only(), "Illegal socket index") << c.label << " " << name;
        }
    }
    ScriptErrorCatcher::Clear();
    // Id 0 is the server's slot here, which would be refused as an illegal index. The reports name
    // the count and the type instead, so both are checked before the id is looked up.
    EXPECT_EQ(Call("network_connect", {N(0), S("127.0.0.1")}).Real(), 0.0);
    EXPECT_EQ(Call("network_connect", {N(0), N(1), N(1)}).Real(), 0.0);
    EXPECT_EQ(ScriptErrorCatcher::Reports(), (std::vector<std::string>{"Illegal argument count", "Illegal argument type"}));
}

TEST_F(NetworkBuiltins, ConfigParameters) {
    ScriptErrorCatcher catcher;
    const int32_t socket = Int("network_create_socket", {1});
    const int32_t server = Int("network_create_server", {1, 0, 4});
    // g_NetConfig is global to the process. The fixture resets it before and after each test, so
    // this short timeout does not reach the connects of other tests.
    EXPECT_EQ(Int("network_set_config", {0, 250}), 0);
    EXPECT_EQ(g_NetConfig.connectTimeoutMs, 250);
    EXPECT_EQ(Int("network_set_config", {1, 1}), 0);
    EXPECT_TRUE(g_NetConfig.nonBlockingConnect);
    // Parameters 2 and 3 take a socket id as their value, where 0 and 1 take a setting: 2 turns
    // reliable mode on for that socket and 3 turns it off.
    EXPECT_EQ(Int("network_set_config", {2, static_cast<double>(socket)}), 0);
    EXPECT_TRUE(SocketOf(socket)->reliable);
    EXPECT_EQ(Int("network_set_config", {2, static_cast<double>(server)}), 0);  // ignored
    EXPECT_FALSE(ServerOf(server)->listener->reliable);
    EXPECT_EQ(Int("network_set_config", {3, static_cast<double>(socket)}), 0);
    EXPECT_FALSE(SocketOf(socket)->reliable);
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
    EXPECT_EQ(Int("network_set_config", {99, 0}), -1);
    EXPECT_EQ(ScriptErrorCatcher::Only(), "network_set_config : unknown parameter");
}

// Sizes are held to the buffer: only its bytes go, and a negative size sends nothing.
TEST_F(NetworkBuiltins, SendsNeverReachPastTheirBuffer) {
    const SocketHandle listener = Sock_Create(SocketType::Stream);
    ASSERT_EQ(Sock_Bind(listener, {kLoopbackAddress, 0}), 0);
    ASSERT_EQ(Sock_Listen(listener, 1), 0);
    const int32_t tcp = Int("network_create_socket", {0});
    // The raw connect exchanges no greeting, so the peer's stream begins with the first send
    // below. It can finish before Sock_Accept runs because the system completes the handshake for
    // a listening socket.
    ASSERT_EQ(Call("network_connect_raw", {N(tcp), S("localhost"), N(LocalPort(listener))}).Real(), 0.0);
    const SocketHandle peer = Sock_Accept(listener, nullptr);
    ASSERT_NE(peer, kNoSocket);

    const int32_t buffer = BufferWith("0123456789");
    // The answer counts the 12-byte packet header: 12 + 10 = 22. Asking for 5000 gives 22 again,
    // as the size is cut to the buffer's ten bytes, and the raw send answers 10 because it adds no
    // header.
    EXPECT_EQ(Int("network_send_packet", {static_cast<double>(tcp), static_cast<double>(buffer), 10}), 22);
    EXPECT_EQ(Int("network_send_packet", {static_cast<double>(tcp), static_cast<double>(buffer), 5000}), 22);
    EXPECT_EQ(Int("network_send_raw", {static_cast<double>(tcp), static_cast<double>(buffer), 5000}), 10);
    for (const char* name : {"network_send_packet", "network_send_raw"})
        EXPECT_EQ(Int(name, {static_cast<double>(tcp), static_cast<double>(buffer), -1}), -1) << name;
    EXPECT_EQ(Int("network_send_raw", {static_cast<double>(tcp), 99, 4}), -1) << "no such buffer";
    EXPECT_EQ(Int("network_send_raw", {5, static_cast<double>(buffer), 4}), -1) << "no such socket";

    std::string arrived;
    // 22 + 22 + 10 = 54 bytes are due. TCP may hand them over in any pieces, so they are joined
    // until all are there or 2000 looks have passed.
    for (int look = 0; look < 2000 && arrived.size() < 54; ++look) {
        char chunk[256];
        Sock_WaitOne(peer, kSockReadable, 1);
        const int n = Sock_Receive(peer, chunk, sizeof chunk);
        if (n > 0) arrived.append(chunk, static_cast<size_t>(n));
    }
    EXPECT_EQ(arrived, Framed("0123456789") + Framed("0123456789") + "0123456789");
    // Both handles were made on the socket layer and are not in the socket table, so the fixture's
    // shutdown does not close them.
    Sock_Close(peer);
    Sock_Close(listener);
}

TEST_F(NetworkBuiltins, DatagramSendsAnswerHeaderPlusSizeOrTheFailure) {
    const SocketHandle receiver = Sock_Create(SocketType::Datagram);
    ASSERT_EQ(Sock_Bind(receiver, {kLoopbackAddress, 0}), 0);
    const double port = LocalPort(receiver);
    const double udp = Int("network_create_socket", {1});
    const double buffer = BufferWith("abcdef");
    // 12 header bytes and 6 of payload make 18. The raw send after it asks for 99, is held to the
    // buffer's 6 and adds no header.
    EXPECT_EQ(Call("network_send_udp", {N(udp), S("127.0.0.1"), N(port), N(buffer), N(6)}).Real(), 18.0);
    EXPECT_EQ(Call("network_send_udp_raw", {N(udp), S("localhost"), N(port), N(buffer), N(99)}).Real(), 6.0);
    // A host that cannot be resolved sends nothing.
    EXPECT_EQ(Call("network_send_udp", {N(udp), S(""), N(port), N(buffer), N(6)}).Real(), -1.0);
    EXPECT_EQ(Call("network_send_udp_raw", {N(udp), S("127.0.0.1"), N(port), N(buffer), N(-6)}).Real(), -1.0);

    std::vector<std::string> datagrams;
    for (int look = 0; look < 2000 && datagrams.size() < 2; ++look) {
        char chunk[256];
        Sock_WaitOne(receiver, kSockReadable, 1);
        const int n = Sock_ReceiveFrom(receiver, chunk, sizeof chunk, nullptr);
        // Zero is a valid length for a datagram, so only negative results are skipped. Each
        // receive takes one whole datagram, which keeps the two sends apart without any framing.
        if (n >= 0) datagrams.emplace_back(chunk, static_cast<size_t>(n));
    }
    EXPECT_EQ(datagrams, (std::vector<std::string>{Framed("abcdef"), "abcdef"}));
    Sock_Close(receiver);
}

TEST_F(NetworkBuiltins, ResolveGivesDottedTextOrAStringWithoutText) {
    const OwnedValue local = Call("network_resolve", {S("localhost")});
    EXPECT_EQ(local.Text(), "127.0.0.1");
    const OwnedValue none = Call("network_resolve", {S("")});
    // A failed lookup still has the string kind, but its text pointer is null. Code that tests
    // only the kind must not go on to use the text.
    EXPECT_EQ(none.Kind(), VALUE_STRING);
    EXPECT_EQ(RValue_GetStringText(none.get()), nullptr);
}

TEST_F(NetworkBuiltins, TimeoutsNeedASocketWithAHandle) {
    const int32_t udp = Int("network_create_socket", {1});
    const int32_t tcp = Int("network_create_socket", {0});
    // The receive timeout comes first, then the send timeout. The two differ so that a swap would
    // show in the fields below.
    EXPECT_EQ(Int("network_set_timeout", {static_cast<double>(udp), 300, 400}), 0);
    EXPECT_EQ(SocketOf(udp)->receiveTimeout, 300);
    EXPECT_EQ(SocketOf(udp)->sendTimeout, 400);
    EXPECT_LT(Int("network_set_timeout", {static_cast<double>(tcp), 300, 400}), 0) << "not connected: no handle";
    // A free slot answers 0 as if the timeouts had been set, while a socket without a handle gives
    // a negative number.
    EXPECT_EQ(Int("network_set_timeout", {1000, 300, 400}), 0) << "free slot";
}

}  // namespace
