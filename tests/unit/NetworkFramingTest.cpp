// Stream reassembly: what a socket delivers for what its peer wrote, fed all at once and one byte
// per read. Framed messages arrive whole and without their header, however the stream is cut.
#include <string>
#include <vector>

#include "DsTestSupport.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Console.h"
#include "NetworkFixture.h"

namespace {

// A loopback stream: a socket of the layer on one end, a raw handle to write from on the other.
class Framing : public NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        Connect();
    }
    void TearDown() override {
        Disconnect();
        NetworkTest::TearDown();
    }

    void Connect() {
        const SocketHandle listener = Sock_Create(SocketType::Stream);
        ASSERT_EQ(Sock_Bind(listener, {kLoopbackAddress, 0}), 0);
        ASSERT_EQ(Sock_Listen(listener, 1), 0);
        m_writer = Sock_Create(SocketType::Stream);
        ASSERT_EQ(Sock_Connect(m_writer, {kLoopbackAddress, static_cast<uint16_t>(LocalPort(listener))}), 0);
        const SocketHandle accepted = Sock_Accept(listener, nullptr);
        Sock_Close(listener);
        ASSERT_NE(accepted, kNoSocket);
        Sock_SetNonBlocking(accepted, true);
        m_socket = MM_New<zvSocket>(__FILE__, __LINE__, accepted, kSocketTcp, true);
    }
    void Disconnect() {
        zvSocket_Delete(m_socket);
        m_socket = nullptr;
        Sock_Close(m_writer);
        m_writer = kNoSocket;
    }
    // A fresh stream for the next case.
    void Reconnect() {
        Disconnect();
        Connect();
    }

    // Writes, waits until the bytes can be read, and lets the socket read them.
    bool Feed(const std::string& bytes) {
        EXPECT_EQ(Sock_Send(m_writer, bytes.data(), static_cast<int32_t>(bytes.size())), static_cast<int>(bytes.size()));
        Sock_WaitOne(m_socket->handle, kSockReadable, 2000);
        return m_socket->ReceiveTCP(nullptr);
    }
    void CloseWriter() {
        Sock_Close(m_writer);
        m_writer = kNoSocket;
        if (m_socket->handle != kNoSocket) Sock_WaitOne(m_socket->handle, kSockReadable, 2000);
        m_socket->ReceiveTCP(nullptr);
    }
    static std::vector<std::string> Delivered() {
        std::vector<std::string> messages;
        for (const NetEvent& e : s_events) messages.push_back(e.bytes);
        return messages;
    }

    zvSocket* m_socket = nullptr;
    SocketHandle m_writer = kNoSocket;
};

struct FramingCase {
    const char* label;
    std::string stream;
    bool closeAfter;                    // the peer closes once everything is written
    std::vector<std::string> messages;  // delivered, in order
    bool unframed;                      // one byte per read cuts it: only the joined bytes are fixed
};

std::vector<FramingCase> Cases() {
    const std::string big(5000, 'x');
    return {
        {"one framed message", Framed("hello world"), false, {"hello world"}, false},
        {"two messages in one read", Framed("one") + Framed("two"), false, {"one", "two"}, false},
        {"a message larger than the receive buffer", Framed(big), false, {big}, false},
        {"an unframed message", "plain text, no header", false, {"plain text, no header"}, true},
        // The close cuts the frame short: none of it is handed over.
        {"a header claiming more than arrives", Framed("abcd", 100), true, {}, false},
        // Header bytes alone are no header: they go on as they came.
        {"a header cut short by the close", Framed("abcd").substr(0, 8), true, {Framed("abcd").substr(0, 8)}, false},
        {"an empty message", Framed(""), false, {""}, false},
    };
}

TEST_F(Framing, FedAllAtOnce) {
    for (const FramingCase& c : Cases()) {
        s_events.clear();
        Feed(c.stream);
        if (c.closeAfter) CloseWriter();
        EXPECT_EQ(Delivered(), c.messages) << c.label;
        if (c.closeAfter) Reconnect();
    }
}

TEST_F(Framing, FedOneByteAtATime) {
    for (const FramingCase& c : Cases()) {
        s_events.clear();
        for (char byte : c.stream) Feed(std::string(1, byte));
        if (c.closeAfter) CloseWriter();
        if (c.unframed) {
            std::string joined;
            for (const std::string& piece : Delivered()) joined += piece;
            EXPECT_EQ(joined, c.messages[0]) << c.label;
        } else {
            EXPECT_EQ(Delivered(), c.messages) << c.label;
        }
        if (c.closeAfter) Reconnect();
    }
}

// The header cut in two at every offset, then the rest: one message, whole.
TEST_F(Framing, HeaderSplitAtEveryOffset) {
    const std::string message = Framed("split");
    for (size_t cut = 1; cut < kPacketHeaderBytes; ++cut) {
        s_events.clear();
        Feed(message.substr(0, cut));
        EXPECT_TRUE(s_events.empty()) << cut;
        Feed(message.substr(cut));
        EXPECT_EQ(Delivered(), std::vector<std::string>{"split"}) << "cut at " << cut;
    }
}

// The event's buffer lives for the event only; an empty message has none.
TEST_F(Framing, TheEventBufferIsGoneAfterTheEvent) {
    Feed(Framed("payload") + Framed(""));
    ASSERT_EQ(s_events.size(), 2u);
    EXPECT_EQ(s_events[0].size, 7);
    EXPECT_GE(s_events[0].buffer, 0);
    EXPECT_EQ(Buffer_Get(s_events[0].buffer), nullptr);
    EXPECT_EQ(s_events[1].size, 0);
    EXPECT_EQ(s_events[1].buffer, -1);
    EXPECT_FALSE(s_events[0].gated) << "data events are performed without the gate";
}

// A header claiming more than the frame cap closes the connection before anything is allocated.
TEST_F(Framing, AFrameAboveTheCapClosesTheConnection) {
    const int64_t blocksBefore = LiveMemoryBlocks();
    EXPECT_FALSE(Feed(Framed("abc", kMaxFrameBytes)));
    EXPECT_EQ(m_socket->handle, kNoSocket);
    EXPECT_EQ(m_socket->state, kSocketClosed);
    EXPECT_TRUE(s_events.empty());
    EXPECT_EQ(LiveMemoryBlocks(), blocksBefore);
}

// A frame within the cap is given memory as its bytes arrive, never on its header's word alone:
// twelve bytes claiming 60 MB once had 60 MB allocated at once. The peer's close drops the part
// that came.
TEST_F(Framing, AFrameGetsMemoryOnlyAsItsBytesArrive) {
    const int32_t capacity = m_socket->receiveCapacity;
    Feed(Framed("start", 60 * 1024 * 1024));
    EXPECT_EQ(m_socket->receiveCapacity, capacity);
    const std::string more(10000, 'm');
    Feed(more);
    EXPECT_GE(m_socket->receiveCapacity, int32_t(kPacketHeaderBytes + 5 + more.size()));
    EXPECT_LT(m_socket->receiveCapacity, 64 * 1024);
    EXPECT_TRUE(s_events.empty());
    CloseWriter();
    EXPECT_TRUE(s_events.empty());
    EXPECT_EQ(m_socket->received, 0);
    EXPECT_EQ(m_socket->expected, 0);
}

// "-networkdebug": every message is dumped as it arrives, 16 bytes a line, peer bytes shown as
// letters and digits only.
TEST_F(Framing, NetworkDebugDumpsEachMessage) {
    ConsoleCapture debug(DebugConsole);
    const bool saved = g_CommandLine.networkDebug;
    g_CommandLine.networkDebug = true;
    Feed(Framed("Hello, world! 123"));
    g_CommandLine.networkDebug = saved;
    EXPECT_EQ(debug.console.text,
              "RCV : \n"
              "00000000 ::  de c0 ad de 0c 00 00 00 11 00 00 00 48 65 6c 6c\t............Hell\n"
              "00000010 ::  6f 2c 20 77 6f 72 6c 64 21 20 31 32 33         \to..world..123\n");
}

}  // namespace
