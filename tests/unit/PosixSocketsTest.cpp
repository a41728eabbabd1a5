// The socket layer on Linux: names resolved to IPv4 only, the options whose Linux forms differ,
// datagrams sized before they are read, and the error texts keyed by errno.
#include <gtest/gtest.h>

#include <cerrno>
#include <netdb.h>
#include <string>
#include <vector>

#include "Files/IO/Posix/PosixSockets.h"

namespace {

std::string Text(uint32_t ip) {
    char text[kAddressTextBytes];
    Sock_FormatAddress(ip, text);
    return text;
}

TEST(PosixSockets, NamesResolveToIPv4Addresses) {
    struct Case {
        const char* host;
        bool found;
        const char* address;
    };
    // "" fails without asking a name server (a lookup of an unknown name may wait on one).
    const Case cases[] = {
        {"localhost", true, "127.0.0.1"},
        {"127.0.0.1", true, "127.0.0.1"},
        {"10.20.30.40", true, "10.20.30.40"},
        {"255.255.255.255", true, "255.255.255.255"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SocketAddress address;
        EXPECT_EQ(Sock_Resolve(c.host, &address), c.found) << c.host;
        if (c.found) {
            EXPECT_EQ(Text(address.ip), c.address) << c.host;
        }
    }
    EXPECT_FALSE(Sock_Resolve(nullptr, nullptr));
}

// Linux wants a timeval for time-outs and a whole struct linger: the forms of the other system
// fail with EINVAL.
TEST(PosixSockets, OptionsTakeTheirLinuxForms) {
    const SocketHandle stream = Sock_Create(SocketType::Stream);
    ASSERT_NE(stream, kNoSocket);
    EXPECT_EQ(Sock_SetTimeouts(stream, 120, 1500), 0);
    EXPECT_EQ(Sock_SetLingerOff(stream), 0);
    EXPECT_EQ(Sock_SetNoDelay(stream, true), 0);
    EXPECT_EQ(Sock_SetNonBlocking(stream, true), 0);
    EXPECT_EQ(Sock_Close(stream), 0);
    EXPECT_EQ(Sock_Close(kNoSocket), -1);
    EXPECT_LT(Sock_SetTimeouts(kNoSocket, 1, 1), 0);
    EXPECT_EQ(Sock_LastError(), EBADF);
}

TEST(PosixSockets, DatagramsAreSizedBeforeTheyAreRead) {
    const SocketHandle receiver = Sock_Create(SocketType::Datagram);
    const SocketHandle sender = Sock_Create(SocketType::Datagram);
    ASSERT_EQ(Sock_Bind(receiver, {kLoopbackAddress, 0}), 0);
    SocketAddress local;
    ASSERT_TRUE(Sock_LocalAddress(receiver, &local));
    const std::vector<uint8_t> datagram(40000, 0x5A);
    ASSERT_EQ(Sock_SendTo(sender, local, datagram.data(), static_cast<int32_t>(datagram.size())), 40000);
    ASSERT_EQ(Sock_WaitOne(receiver, kSockReadable, 2000) & kSockReadable, kSockReadable);
    EXPECT_EQ(Sock_BytesPending(receiver), 40000);
    std::vector<uint8_t> buffer(40000);
    SocketAddress from;
    EXPECT_EQ(Sock_ReceiveFrom(receiver, buffer.data(), 40000, &from), 40000);
    EXPECT_EQ(Text(from.ip), "127.0.0.1");
    EXPECT_EQ(buffer, datagram);
    Sock_Close(receiver);
    Sock_Close(sender);
}

TEST(PosixSockets, ErrorTextsAreKeyedByErrno) {
    EXPECT_STREQ(Sock_ErrorText(ECONNREFUSED), "Error (WSAECONNREFUSED): Connection refused.\n");
    EXPECT_STREQ(Sock_ErrorText(EWOULDBLOCK), "Error (WSAEWOULDBLOCK): operation would block\n");
    EXPECT_STREQ(Sock_ErrorText(EPROTONOSUPPORT), "Error (WSAEPROTONOSUPPORT): protocol not suppported\n");
    EXPECT_STREQ(Sock_ErrorText(EAI_SERVICE), "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n");
    EXPECT_EQ(Sock_ErrorText(ENOMEM), nullptr);
    EXPECT_EQ(Sock_ErrorText(0), nullptr);
    EXPECT_TRUE(Sock_WouldBlock(EINPROGRESS));
    EXPECT_TRUE(Sock_WouldBlock(EAGAIN));
    EXPECT_FALSE(Sock_WouldBlock(ECONNREFUSED));
}

}  // namespace
