// Reliable UDP on loopback with the clock in the test's hands: checks on arrival, acknowledgements
// and their own acknowledgement, resends, and the caps that keep spoofed senders from piling up
// state.
#include <string>
#include <vector>

#include "DsTestSupport.h"
#include "Files/Runner/Console.h"
#include "Files/Runner/Timing.h"
#include "NetworkFixture.h"

namespace {

// Time in microseconds that moves only when a test or a sleep adds to it, so waits of seconds cost
// nothing. Socket waits still run in real time, so polling for arrivals does not make anything
// overdue.
struct FakeClock {
    static inline int64_t now = 0;
    static int64_t Now() { return now; }
    static void Sleep(int64_t micros) { now += micros; }
    static void Pump() {}
};

std::vector<uint8_t> Datagram(uint8_t kind, uint32_t sequence, const std::string& payload) {
    return Rely_BuildDatagram(kind, sequence, reinterpret_cast<const uint8_t*>(payload.data()),
                              static_cast<int32_t>(payload.size()));
}
uint32_t SequenceOf(const std::string& datagram) {
    return Wire_GetU32(reinterpret_cast<const uint8_t*>(datagram.data()) + 8);
}

class Rely : public NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        FakeClock::now = 1'000'000;
        // The clock goes in before Timer_Init, so that the timer starts from the fake time and not
        // from a reading of the real clock.
        Timer_SetClock({FakeClock::Now, FakeClock::Sleep, FakeClock::Pump});
        Timer_Init();
    }
    void TearDown() override {
        // The base class goes first, so the sockets shut down while the fake clock is still in
        // place. The timer is then started again on the system clock, otherwise later tests would
        // run on frozen time.
        NetworkTest::TearDown();
        Timer_SetClock(Timer_SystemClock());
        Timer_Init();
    }

    // Only moves the clock: acknowledgements, resends and expiry happen at the next Network_Poll
    // or Rely_Poll. Advance(1.1) adds 1,100,000 microseconds.
    static void Advance(double seconds) { FakeClock::now += static_cast<int64_t>(seconds * 1e6); }

    // A UDP socket of the table in reliable mode, on a port the system picks.
    int32_t ReliableSocket() {
        const int32_t id = Int("network_create_socket_ext", {1, 0});
        Int("network_set_config", {2, static_cast<double>(id)});
        return id;
    }
    int32_t PortOf(int32_t id) { return LocalPort(SocketOf(id)->handle); }
    // In reliable mode the answer is the payload's size alone, without the header that a plain
    // network_send_udp counts. Each call makes a new buffer, which the fixture frees with the
    // table.
    double Send(int32_t from, int32_t toPort, const std::string& payload) {
        return Call("network_send_udp",
                    {N(from), S("127.0.0.1"), N(toPort), N(BufferWith(payload)), N(static_cast<double>(payload.size()))})
            .Real();
    }
};

TEST_F(Rely, ArrivalsAreCheckedBeforeDelivery) {
    ConsoleCapture debug(DebugConsole);
    const int32_t socket = ReliableSocket();
    std::vector<uint8_t> damaged = Datagram(kRelyReliable, 7, "data");
    // Byte 13 is the second payload byte, behind the 12 header bytes. Flipping one bit after the
    // checksum was computed makes the two disagree.
    damaged[13] ^= 0x40;
    const struct {
        const char* label;
        std::vector<uint8_t> datagram;
        int32_t offset;  // of the payload delivered, -1 for none
        const char* line;
    } cases[] = {
        {"reliable", Datagram(kRelyReliable, 500, "abc"), 12, ""},
        {"the same again", Datagram(kRelyReliable, 500, "abc"), -1, "Already received packet 500 from 127.0.0.1:9\n"},
        {"damaged", damaged, -1, "RELY: crc on incoming packet from 127.0.0.1:9 does not match, discarding!\n"},
        {"too short for a checksum", {1, 2, 3}, -1, "RELY: crc on incoming packet from 127.0.0.1:9 does not match, discarding!\n"},
        {"plain", Datagram(kRelyPlain, 0x64636261, "e"), 8, ""},
        {"unknown kind", Datagram(7, 501, "abc"), -1, "RELY: malformed packet from 127.0.0.1:9 (unknown type).  discarding!\n"},
    };
    // The cases share one socket and one sender, and their order matters: the second is a repeat
    // only because the first was accepted. The plain datagram's payload starts at 8, where a
    // reliable one has its sequence, so the number given there counts as payload.
    for (const auto& c : cases) {
        debug.console.text.clear();
        EXPECT_EQ(Rely_CheckIncoming(socket, c.datagram.data(), static_cast<int32_t>(c.datagram.size()), "127.0.0.1", 9),
                  c.offset)
            << c.label;
        EXPECT_EQ(debug.console.text, c.line) << c.label;
    }
}

TEST_F(Rely, AcknowledgementsEmptyThePendingQueueAndAreAcknowledgedInTurn) {
    const int32_t a = ReliableSocket();
    const int32_t b = ReliableSocket();
    const std::string hundred(100, 'h');
    EXPECT_EQ(Send(a, PortOf(b), hundred), 100.0);
    EXPECT_EQ(Send(a, PortOf(b), "two"), 3.0);
    EXPECT_EQ(Send(a, PortOf(b), "three"), 5.0);
    const std::vector<uint32_t> sent = Rely_PendingSequences();
    ASSERT_EQ(sent.size(), 3u);

    ASSERT_TRUE(PollForEvents(3));
    EXPECT_EQ(s_events[0].bytes, hundred);
    EXPECT_EQ(s_events[0].id, b);
    EXPECT_EQ(s_events[2].bytes, "three");

    // B acknowledges all three in one datagram, itself queued until A acknowledges it.
    Advance(1.1);
    Network_Poll();
    const std::vector<uint32_t> withAck = Rely_PendingSequences();
    ASSERT_EQ(withAck.size(), 4u);
    const uint32_t ack = withAck.back();
    // Once A has read the acknowledgement its three datagrams leave the queue, and only B's own
    // remains. The clock stands still meanwhile, and 1.1 s is short of the 3 s after which
    // datagrams are resent.
    ASSERT_TRUE(PollUntil([&] { return Rely_PendingSequences() == std::vector<uint32_t>{ack}; }));

    Advance(1.1);
    Network_Poll();  // A acknowledges B's acknowledgement
    // The one entry left has a new sequence: it is A's acknowledgement, queued in its turn. The
    // queue therefore does not run empty here, and the test waits for the exchange of entries
    // instead.
    ASSERT_TRUE(PollUntil([&] {
        const std::vector<uint32_t> left = Rely_PendingSequences();
        return left.size() == 1 && left[0] != ack;
    }));
    EXPECT_EQ(s_events.size(), 3u) << "acknowledgements reach no script";
}

TEST_F(Rely, OverdueDatagramsAreResentOnePerFrameOldestFirst) {
    const int32_t a = ReliableSocket();
    // A bare datagram socket that never acknowledges, so everything sent to it stays pending and
    // becomes due for a resend.
    const SocketHandle receiver = Sock_Create(SocketType::Datagram);
    ASSERT_EQ(Sock_Bind(receiver, {kLoopbackAddress, 0}), 0);
    const int32_t port = LocalPort(receiver);
    for (const char* payload : {"first", "second", "third"}) Send(a, port, payload);
    const auto take = [receiver] {
        std::vector<uint32_t> sequences;
        char datagram[256];
        // Reads until nothing has come for 50 ms of real time. Datagrams under 12 bytes are left
        // out, since SequenceOf reads bytes 8 to 11.
        while (Sock_WaitOne(receiver, kSockReadable, 50) > 0) {
            const int n = Sock_ReceiveFrom(receiver, datagram, sizeof datagram, nullptr);
            if (n >= 12) sequences.push_back(SequenceOf(std::string(datagram, static_cast<size_t>(n))));
        }
        return sequences;
    };
    const std::vector<uint32_t> sent = take();
    ASSERT_EQ(sent.size(), 3u);

    Advance(3.0);
    Network_Poll();
    EXPECT_TRUE(take().empty()) << "not overdue at exactly 3 s";
    Advance(0.001);
    // All three are overdue at 3.001 s, but each poll resends one. The clock does not move between
    // polls, so a datagram just resent has age 0 and the next oldest gets its turn.
    for (uint32_t expected : sent) {
        Network_Poll();
        EXPECT_EQ(take(), std::vector<uint32_t>{expected});
    }
    Network_Poll();
    EXPECT_TRUE(take().empty()) << "each was resent just now";
    // Resending keeps both the sequence numbers and the order of the queue.
    EXPECT_EQ(Rely_PendingSequences(), sent);

    // A destroyed socket's datagrams are dropped.
    Call("network_destroy", {N(a)});
    EXPECT_TRUE(Rely_PendingSequences().empty());
    Sock_Close(receiver);
}

TEST_F(Rely, SpoofedSendersLeaveBoundedStateThatExpires) {
    const int32_t socket = ReliableSocket();
    // A thousand senders, told apart by port from 40000 to 40999, each with a new sequence. Every
    // payload is accepted (offset 12) even after the peer cap is reached: the cap limits what is
    // remembered, not what is delivered.
    for (int32_t i = 0; i < 1000; ++i) {
        const std::vector<uint8_t> datagram = Datagram(kRelyReliable, 1000 + i, "x");
        EXPECT_EQ(Rely_CheckIncoming(socket, datagram.data(), static_cast<int32_t>(datagram.size()), "127.0.0.1",
                                     40000 + i),
                  12);
    }
    EXPECT_EQ(Rely_PeerCount(), kRelyMaxPeersPerSocket);
    Advance(1.1);
    Rely_Poll();  // one acknowledgement per peer that is left
    EXPECT_EQ(Rely_PendingSequences().size(), static_cast<size_t>(kRelyMaxPeersPerSocket));
    Advance(60.0);
    Rely_Poll();
    EXPECT_EQ(Rely_PeerCount(), 0);
    EXPECT_TRUE(Rely_PendingSequences().empty()) << "what was queued for expired peers goes with them";

    // A socket's queue never holds more than its cap.
    for (int32_t i = 0; i < kRelyMaxPendingPerSocket + 50; ++i) Send(socket, 9, "q");
    EXPECT_EQ(Rely_PendingSequences().size(), static_cast<size_t>(kRelyMaxPendingPerSocket));
}

}  // namespace
