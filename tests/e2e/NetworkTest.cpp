// Games on the network, end to end: a server game and a client game, each against a raw peer on a
// thread of the test speaking the wire protocol byte by byte over 127.0.0.1. The games print what
// their networking events carry and end themselves; every wait of the peer is bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Files/Networking/NetProtocol.h"
#include "GameText.h"
#include "Harness.h"
#include "LoopbackPeer.h"
#include "MiniPackage.h"
#include "PairTable.h"

namespace {

using namespace game_text;
using Clock = std::chrono::steady_clock;

// ---- the raw peer -------------------------------------------------------------------------------

// Connects once the game's server is up (it starts when the game's first room does).
int ConnectWhenListening(int port) {
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < deadline) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = Loopback(port);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// Up to count bytes, or what came before the peer closed or five seconds went.
std::string Read(int fd, size_t count) {
    std::string got;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (got.size() < count && Clock::now() < deadline) {
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, 50) <= 0) continue;
        char chunk[512];
        const ssize_t n = recv(fd, chunk, std::min(sizeof chunk, count - got.size()), 0);
        if (n <= 0) break;
        got.append(chunk, static_cast<size_t>(n));
    }
    return got;
}

bool ClosedByGame(int fd) {
    const std::string rest = Read(fd, 4096);
    char byte;
    return rest.empty() && recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

void Write(int fd, const std::string& bytes) { send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

std::string Framed(const std::string& payload) {
    uint8_t header[kPacketHeaderBytes];
    Wire_PutPacketHeader(header, static_cast<uint32_t>(payload.size()));
    return std::string(reinterpret_cast<char*>(header), sizeof header) + payload;
}
std::string Answer() {
    uint8_t bytes[kAnswerBytes];
    Wire_PutAnswer(bytes);
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}
std::string Confirmation() {
    uint8_t bytes[kConfirmationBytes];
    Wire_PutConfirmation(bytes);
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}
const std::string kGreeting(kGreetingText, kGreetingBytes);

// ---- the games ----------------------------------------------------------------------------------

std::string AsyncValue(const char* key) { return Call("ds_map_find_value", {"pushbltn.v async_load\n", Str(key)}); }
std::string BufferText() { return Call("buffer_read", {AsyncValue("buffer"), Int(11)}); }
std::string Elapsed() { return "pushbltn.v current_time\npush.v global.start\nsub.v.v\n"; }

std::string OneRoomGame(const std::string& name, const std::string& events) {
    return MiniPackage(name).Rooms("r0").Variables({"async_load", "current_time"}).Text() + "OBJT\n object oNet\n" +
           events + " end\nend\nROOM\n room r0 speed 60\n  instance 0 0 oNet\n end\nend\n";
}

class NetworkGames : public E2ETest {
protected:
    RunResult Run(const std::string& game) {
        RunResult r = RunUntilQuit(WritePackage(game), 30000);
        EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
        EXPECT_FALSE(r.timedOut);
        return r;
    }
};

// The server game prints each event's fields, answers each message with its first ten bytes as a
// packet (printing what the send answers) and ends when a client leaves.
TEST_F(NetworkGames, AServerGreetsChecksAnswersAndHearsItsClients) {
    const int port = FreePort();
    const std::string create = Show(Call("network_create_server", {Int(0), Int(port), Int(4)}));
    const std::string event =
        SetGlobal("t", AsyncValue("type")) + Show(Global("t")) +
        When("t", 1, "connected", Show(AsyncValue("id")) + Show(AsyncValue("socket")) + Show(AsyncValue("ip")) +
                                      Show(AsyncValue("port"))) +
        When("t", 3, "data",
             Show(AsyncValue("id")) + Show(AsyncValue("size")) + Show(BufferText()) +
                 Show(Call("network_send_packet", {AsyncValue("id"), AsyncValue("buffer"), Int(10)}))) +
        When("t", 2, "gone", Show(AsyncValue("socket")) + Drop(Call("game_end")));

    std::string wrongAnswerEcho, leaverGreeting, greeting, confirmation, replies;
    bool wrongClosed = false;
    std::thread peer([&] {
        // Answers 16 other bytes: dropped without an event.
        const int wrong = ConnectWhenListening(port);
        wrongAnswerEcho = Read(wrong, kGreetingBytes);
        Write(wrong, std::string(16, '\x01'));
        wrongClosed = ClosedByGame(wrong);
        close(wrong);
        // Leaves before answering: no disconnect event.
        const int leaver = ConnectWhenListening(port);
        leaverGreeting = Read(leaver, kGreetingBytes);
        close(leaver);
        // Answers right, sends two messages in one write and a third, then leaves.
        const int client = ConnectWhenListening(port);
        greeting = Read(client, kGreetingBytes);
        Write(client, Answer());
        confirmation = Read(client, kConfirmationBytes);
        Write(client, Framed(std::string("first\0", 6)) + Framed(std::string("second\0", 7)));
        Write(client, Framed(std::string("ninebytes\0", 10)));
        replies = Read(client, 18 + 19 + 22);
        close(client);
    });
    const RunResult r = Run(OneRoomGame("NetServer", Event("create", create) + Event("other 68", event)));
    peer.join();

    EXPECT_EQ(wrongAnswerEcho, kGreeting);
    EXPECT_TRUE(wrongClosed);
    EXPECT_EQ(leaverGreeting, kGreeting);
    // Anything sent behind the greeting would have been read in place of the confirmation.
    EXPECT_EQ(greeting, kGreeting);
    EXPECT_EQ(confirmation, Confirmation());
    EXPECT_EQ(replies, Framed(std::string("first\0", 6)) + Framed(std::string("second\0", 7)) +
                           Framed(std::string("ninebytes\0", 10)));
    // The client takes the lowest free slot: 1, or 2 when it was accepted before the server saw
    // the second peer leave.
    ASSERT_GE(r.outputLines.size(), 4u) << r.Describe();
    const std::string c = r.outputLines[3];
    EXPECT_TRUE(c == "1" || c == "2") << c;
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{
                                 "0",                                          // the server's id
                                 "1", "0", c, "127.0.0.1", std::to_string(port),  // connected: server, socket, ip, port
                                 "3", c, "6", "first", "18",                   // data: socket, size, text, reply
                                 "3", c, "7", "second", "19",
                                 "3", c, "10", "ninebytes", "22",              // 10 bytes go out as 22
                                 "2", c,                                       // the client left
                             }))
        << r.Describe();
    const std::string debug = Harness_ReadFile(dir() / "debug.txt");
    EXPECT_NE(debug.find("ERROR: login failed\n"), std::string::npos) << debug;
}

// A host whose own client connected closes the server's end, the client and the server, then hosts
// again on the same port at once (the closed end waits out its TIME-WAIT on that port); a second
// server on the port while the first lives is refused.
TEST_F(NetworkGames, AHostClosesAndHostsAgainAtOnceOnItsPort) {
    const int port = FreePort();
    const std::string create = SetGlobal("ready", Int(0)) +
                               SetGlobal("s", Call("network_create_server", {Int(0), Int(port), Int(4)})) +
                               Show(Global("s")) + SetGlobal("c", Call("network_create_socket", {Int(0)})) +
                               Show(Call("network_connect", {Global("c"), Str("127.0.0.1"), Int(port)}));
    const std::string event = SetGlobal("t", AsyncValue("type")) +
                              When("t", 1, "connected", SetGlobal("accepted", AsyncValue("socket")) + SetGlobal("ready", Int(1)));
    const std::string step =
        When("ready", 1, "rehost",
             Drop(Call("network_destroy", {Global("accepted")})) + Drop(Call("network_destroy", {Global("c")})) +
                 Drop(Call("network_destroy", {Global("s")})) +
                 Show(Call("network_create_server", {Int(0), Int(port), Int(4)})) +
                 Show(Call("network_create_server", {Int(0), Int(port), Int(4)})) + Drop(Call("game_end")));
    const RunResult r = Run(OneRoomGame("NetRehost", Event("create", create) + Event("other 68", event) +
                                                         Event("step", step)));
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"0", "0", "0", "-1"})) << r.Describe();
}

// Two changes to a server and a socket in the same step, and inside the server's own networking
// event: every ordered pair of create (a server on the row's port), connect (a new socket, with
// the handshake, to that port), send (a packet "hello" on the row's socket) and destroy (the
// server) is made once in one step (or one event) and once a step apart, each row on a port of its
// own, side by side. Ten steps on the game prints what each call answered (create 1 or 0, connect
// 0 or -1, send 1 or -1; 9 when not made) and the connect, disconnect and "hello" data events heard
// on the port. Inside the event: the row's server and a connected client are made first, and the
// client's "go" packet raises the server's data event in which the pair is made.
TEST_F(NetworkGames, TwoChangesToAServerAndASocketEndAsAStepApart) {
    using namespace pair_table;
    const std::vector<std::string> changes = {"create", "connect", "send", "destroy"};
    const std::string typeKey = AsyncValue("type"), portKey = AsyncValue("port");
    struct Row {
        std::string label;
        int port;
        std::string a, b;
        bool inEvent, apart;
    };
    std::vector<Row> rows;
    std::vector<std::string> pairs;
    std::set<int> ports;
    for (const bool inEvent : {false, true})
        for (const std::string& a : changes)
            for (const std::string& b : changes) {
                if (a == b) continue;
                const std::string pair = std::string("net ") + (inEvent ? "event " : "step ") + a + " " + b;
                pairs.push_back(pair);
                for (int pass = 0; pass < 2; ++pass) {
                    int port = FreePort();
                    while (!ports.insert(port).second) port = FreePort();
                    rows.push_back({pair + " " + kPasses[pass], port, a, b, inEvent, pass == 1});
                }
            }
    const auto change = [](const std::string& what, const std::string& id, int port) {
        const std::string server = "s" + id, socket = "c" + id;
        if (what == "create")
            return SetGlobal(server, Call("network_create_server", {Int(0), Int(port), Int(4)})) +
                   SetGlobal("rc" + id, Call("sign", {Global(server) + Int(1) + "add.v.v\n"}));
        if (what == "connect")
            return SetGlobal(socket, Call("network_create_socket", {Int(0)})) +
                   SetGlobal("rn" + id,
                             Call("sign", {Call("network_connect", {Global(socket), Str("127.0.0.1"), Int(port)})}));
        if (what == "send")
            return SetGlobal("rs" + id,
                             Call("sign", {Call("network_send_packet", {Global(socket), Global("hello"), Int(6)})}));
        return Drop(Call("network_destroy", {Global(server)}));
    };
    const auto ifEqual = [](const std::string& left, const std::string& right, const std::string& label,
                            const std::string& body) {
        return left + right + "set.v.v eq\nbf " + label + "\n" + body + label + ":\n";
    };
    std::string create = SetGlobal("t", Int(0)) + SetGlobal("hello", Call("buffer_create", {Int(16), Int(0), Int(1)})) +
                         Drop(Call("buffer_write", {Global("hello"), Int(11), Str("hello")})) +
                         SetGlobal("go", Call("buffer_create", {Int(16), Int(0), Int(1)})) +
                         Drop(Call("buffer_write", {Global("go"), Int(11), Str("go")}));
    Timeline timeline;
    std::string event =
        SetGlobal("type", typeKey) + SetGlobal("port", portKey) +
        When("type", 3, "text", SetGlobal("text", Call("buffer_read", {AsyncValue("buffer"), Int(11)})));
    std::string pending;
    constexpr int kStart = 3;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const std::string id = std::to_string(i);
        for (const char* name : {"rc", "rn", "rs"}) create += SetGlobal(name + id, Int(9));
        for (const char* name : {"conn", "disc", "data"}) create += SetGlobal(name + id, Int(0));
        create += SetGlobal("s" + id, Int(-1)) + SetGlobal("c" + id, Int(-1)) + SetGlobal("pend" + id, Int(-1));
        // The row's events: counted by the port they came on; its trigger runs its pair.
        std::string counts = When("type", 1, "conn" + id, Increment("conn" + id)) +
                             When("type", 2, "disc" + id, Increment("disc" + id)) +
                             ifEqual(Global("text"), Str("hello"), "data" + id, Increment("data" + id));
        if (row.inEvent) {
            const std::string then =
                row.apart ? SetGlobal("pend" + id, Global("t") + Int(2) + "add.v.v\n") : change(row.b, id, row.port);
            counts += ifEqual(Global("text"), Str("go"), "go" + id,
                              When("type", 3, "trigger" + id, change(row.a, id, row.port) + then));
            if (row.apart)
                pending += ifEqual(Global("pend" + id), Global("t"), "pend" + id, change(row.b, id, row.port));
            // The row's server and a client connected to it, then the client's "go".
            timeline.At(kStart, SetGlobal("s" + id, Call("network_create_server", {Int(0), Int(row.port), Int(4)})) +
                                    SetGlobal("c" + id, Call("network_create_socket", {Int(0)})) +
                                    Drop(Call("network_connect", {Global("c" + id), Str("127.0.0.1"), Int(row.port)})) +
                                    Drop(Call("network_send_packet", {Global("c" + id), Global("go"), Int(3)})));
            timeline.At(kStart + 12,
                        ShowRow(row.label + " :", {Global("rc" + id), Global("rn" + id), Global("rs" + id),
                                                   Global("conn" + id), Global("disc" + id), Global("data" + id)}));
        } else {
            timeline.At(kStart, change(row.a, id, row.port));
            timeline.At(kStart + (row.apart ? 1 : 0), change(row.b, id, row.port));
            timeline.At(kStart + 12,
                        ShowRow(row.label + " :", {Global("rc" + id), Global("rn" + id), Global("rs" + id),
                                                   Global("conn" + id), Global("disc" + id), Global("data" + id)}));
        }
        event += ifEqual(Global("port"), Int(row.port), "port" + id, counts);
    }
    event += SetGlobal("text", Str(""));
    timeline.At(kStart + 14, Drop(Call("game_end")));
    create += SetGlobal("text", Str(""));
    const RunResult r = Run(OneRoomGame(
        "NetPairs", Event("create", create) + Event("other 68", event) + Event("step", timeline.StepCode() + pending)));
    ExpectPairsEndAlike(RowsOf(r.outputLines, "net "), pairs);
}

// A blocking connect made in a server's message event services every server while it waits, and
// so reads a message that another client sent in the same frame. That client is still there
// afterwards: the pass that found it readable finds nothing left, which is no departure. Clients
// A and B of a framed and of a raw server each send a message in one frame (the game holds the
// frame while the peer writes, after a "go"); A's message event connects to the framed server
// (the same server, then a second server of the game); B's later messages still arrive.
TEST_F(NetworkGames, ABlockingConnectInAServersEventLeavesTheOtherClientsConnected) {
    const int framedPort = FreePort();
    int rawPort = FreePort();
    while (rawPort == framedPort) rawPort = FreePort();
    const auto ifText = [](const std::string& text, const std::string& label, const std::string& body) {
        return Global("text") + Str(text) + "set.v.v eq\nbf " + label + "\n" + body + label + ":\n";
    };
    const std::string connect = SetGlobal("c", Call("network_create_socket", {Int(0)})) +
                                Show(Call("network_connect", {Global("c"), Str("127.0.0.1"), Int(framedPort)}));
    const std::string create = SetGlobal("conn", Int(0)) + SetGlobal("m", Int(0)) + SetGlobal("ready", Int(0)) +
                               SetGlobal("go", Call("buffer_create", {Int(16), Int(0), Int(1)})) +
                               Drop(Call("buffer_write", {Global("go"), Int(11), Str("go")})) +
                               Drop(Call("network_create_server", {Int(0), Int(framedPort), Int(8)})) +
                               Drop(Call("network_create_server_raw", {Int(0), Int(rawPort), Int(8)}));
    const std::string event =
        SetGlobal("t", AsyncValue("type")) +
        When("t", 1, "connected",
             Increment("conn") +
                 When("conn", 4, "all", SetGlobal("peer", AsyncValue("socket")) + SetGlobal("ready", Int(1)))) +
        When("t", 2, "gone", Show(Str("gone")) + Show(AsyncValue("socket"))) +
        When("t", 3, "data",
             SetGlobal("text", BufferText()) + Show(Global("text")) + Increment("m") + ifText("a1", "a1", connect) +
                 ifText("a2", "a2", connect) + When("m", 2, "next2", SetGlobal("ready", Int(1))) +
                 When("m", 4, "next4", SetGlobal("ready", Int(1))) + When("m", 6, "end", Drop(Call("game_end"))));
    // The "go", then the frame held for 400 ms while the peer writes (a loaded machine may be slow to run it).
    const std::string step =
        When("ready", 1, "go",
             SetGlobal("ready", Int(0)) + Drop(Call("network_send_raw", {Global("peer"), Global("go"), Int(3)})) +
                 SetGlobal("until", "pushbltn.v current_time\n" + Int(400) + "add.v.v\n") +
                 "hold:\npushbltn.v current_time\npush.v global.until\nset.v.v lt\nbt hold\n");

    bool handshakes = true, heardGo = true;
    std::thread peer([&] {
        const int framedA = ConnectWhenListening(framedPort), framedB = ConnectWhenListening(framedPort);
        const int rawA = ConnectWhenListening(rawPort), rawB = ConnectWhenListening(rawPort);
        for (const int fd : {framedA, framedB}) {
            handshakes = handshakes && Read(fd, kGreetingBytes) == kGreeting;
            Write(fd, Answer());
            handshakes = handshakes && Read(fd, kConfirmationBytes) == Confirmation();
        }
        const std::vector<int> all = {framedA, framedB, rawA, rawB};
        const auto awaitGo = [&] {
            std::vector<pollfd> waits;
            for (const int fd : all) waits.push_back({fd, POLLIN, 0});
            if (poll(waits.data(), waits.size(), 10000) <= 0) return false;
            for (const pollfd& wait : waits)
                if (wait.revents & POLLIN) return Read(wait.fd, 3) == std::string("go\0", 3);
            return false;
        };
        // B first, so that its message is there when A's event connects.
        heardGo = awaitGo();
        Write(framedB, Framed(std::string("b1\0", 3)));
        Write(framedA, Framed(std::string("a1\0", 3)));
        heardGo = heardGo && awaitGo();
        Write(rawB, std::string("b2\0", 3));
        Write(rawA, std::string("a2\0", 3));
        heardGo = heardGo && awaitGo();
        Write(framedB, Framed(std::string("b3\0", 3)));
        Write(rawB, std::string("b4\0", 3));
        // Open until the game has ended and closed them.
        for (const int fd : all) {
            Read(fd, 4096);
            close(fd);
        }
    });
    const RunResult r =
        Run(OneRoomGame("NetNested", Event("create", create) + Event("other 68", event) + Event("step", step)));
    peer.join();
    EXPECT_TRUE(handshakes);
    EXPECT_TRUE(heardGo);
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{
                                 "a1", "b1", "0",  // framed: B's message read while A's connect waits
                                 "a2", "b2", "0",  // raw: the same through a second server
                                 "b3", "b4",       // both B clients are still there
                             }))
        << r.Describe();
}

// The client game connects twice, without blocking: to the peer (by name) with the handshake, and
// to a port where nothing listens with a connect time-out of one second. It ends after four events.
TEST_F(NetworkGames, AClientConnectsWithoutBlockingAndReceivesFramedAndRawData) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in any = Loopback(0);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    const int port = BoundPort(listener);
    const int closedPort = FreePort();

    const std::string create =
        SetGlobal("n", Int(0)) + SetGlobal("start", "pushbltn.v current_time\n") +
        Drop(Call("network_set_config", {Int(0), Int(1000)})) + Drop(Call("network_set_config", {Int(1), Int(1)})) +
        SetGlobal("s", Call("network_create_socket", {Int(0)})) +
        Show(Call("network_connect", {Global("s"), Str("localhost"), Int(port)})) +
        SetGlobal("r", Call("network_create_socket", {Int(0)})) +
        Show(Call("network_connect_raw", {Global("r"), Str("127.0.0.1"), Int(closedPort)}));
    const std::string event =
        SetGlobal("t", AsyncValue("type")) + Show(Global("t")) +
        When("t", 4, "ended", Show(AsyncValue("socket")) + Show(AsyncValue("succeeded")) + Show(AsyncValue("ip")) +
                                  Show(Elapsed())) +
        When("t", 3, "data", Show(AsyncValue("id")) + Show(AsyncValue("size")) + Show(BufferText())) +
        Increment("n") + When("n", 4, "done", Drop(Call("game_end")));

    std::string answer, closing;
    std::thread peer([&] {
        pollfd wait{listener, POLLIN, 0};
        if (poll(&wait, 1, 15000) <= 0) return;
        const int game = accept(listener, nullptr, nullptr);
        Write(game, kGreeting);
        answer = Read(game, kAnswerBytes);
        // The confirmation with a first message right behind it, in one write.
        Write(game, Confirmation() + Framed(std::string("hello\0", 6)));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Unframed bytes arrive as they came.
        Write(game, std::string("raw bytes\0", 10));
        closing = Read(game, 4096);
        close(game);
    });
    const RunResult r = Run(OneRoomGame("NetClient", Event("create", create) + Event("other 68", event)));
    peer.join();
    close(listener);

    EXPECT_EQ(answer, Answer());
    const std::vector<std::string>& out = r.outputLines;
    ASSERT_EQ(out.size(), 2u + 5 + 4 + 4 + 5) << r.Describe();
    EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + 2), (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(std::vector<std::string>(out.begin() + 2, out.begin() + 6),
              (std::vector<std::string>{"4", "0", "1", "127.0.0.1"}))
        << "localhost is 127.0.0.1";
    EXPECT_EQ(std::vector<std::string>(out.begin() + 7, out.begin() + 15),
              (std::vector<std::string>{"3", "0", "6", "hello", "3", "0", "10", "raw bytes"}));
    EXPECT_EQ(std::vector<std::string>(out.begin() + 15, out.begin() + 19),
              (std::vector<std::string>{"4", "1", "0", "127.0.0.1"}));
    const double refusedAfter = std::stod(out[19]);
    EXPECT_GE(refusedAfter, 1000.0) << "not before the connect time-out";
    EXPECT_LT(refusedAfter, 5000.0);
}

}  // namespace
