/*
 * Moves network traffic between system handles and script events. ReceiveTCP collects stream bytes
 * in receiveBuffer, while expected and received remember a half-arrived frame from one call to the
 * next; HandOver then passes the message to a server or to DeliverData, which copies it into a
 * script buffer and fires the data event. Datagrams skip reassembly and reach DeliverData through
 * TakeDatagram. A non-blocking connect is only begun by Connect, and PollConnect must be called
 * repeatedly to finish it, handshake included. Since an event can destroy the socket, callers hold
 * it with SocketUse and the receive loops test Gone() before going on.
 */
#include "Files/Networking/zvSocket.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "Files/Buffer/Buffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Context/Clock.h"
#include "Files/Context/CommandLine.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Rely.h"
#include "Files/Networking/zvServer.h"
#include "Files/Support/Common.h"
#include "Platform/MemoryManager.h"

// Read afresh at each use, so a changed time-out also applies to connects and handshakes already
// under way.
NetConfig g_NetConfig;

namespace {

// Starts at 1, so the default serial of 0 belongs to no constructed socket.
uint64_t s_nextSerial = 1;

constexpr int32_t kHexDumpBytesPerLine = 16;
// Slack the blocking handshake's reads leave in the receive buffer.
constexpr int32_t kWaitSlackBytes = 16384;
// How long one look of the blocking handshake waits before servicing the servers again.
constexpr int kWaitSliceMs = 1;
constexpr int64_t kMicrosPerMilli = 1000;

bool NetworkDebug() { return g_CommandLine.networkDebug; }

// Clock differences are in microseconds, the setting in milliseconds: the default 50000 ms becomes
// 50,000,000. The cast comes before the multiplication because a setting above about 2.1 million
// ms would overflow 32 bits.
bool Expired(int64_t start, int64_t now) {
    return now - start > static_cast<int64_t>(g_NetConfig.connectTimeoutMs) * kMicrosPerMilli;
}

// The first bytes of a header that has not all arrived: either tag, as far as it has come.
bool IsHeaderStart(const uint8_t* bytes, int32_t count) {
    uint8_t packet[4];
    uint8_t debugger[4];
    Wire_PutU32(packet, kPacketTag);
    Wire_PutU32(debugger, kDebuggerTag);
    // Two bytes are compared with the first two of each tag only. From four bytes on the tag alone
    // decides here; the size and length fields are judged by FrameSize once the whole header is
    // there.
    const size_t compared = static_cast<size_t>(std::min(count, 4));
    return std::memcmp(bytes, packet, compared) == 0 || std::memcmp(bytes, debugger, compared) == 0;
}

// The whole size of the frame a 12-byte header begins (-1: the data is unframed). 64-bit: a
// header may claim up to 4 GiB.
int64_t FrameSize(const uint8_t* header) {
    const uint32_t tag = Wire_GetU32(header);
    const uint32_t size = Wire_GetU32(header + 4);
    const uint32_t length = Wire_GetU32(header + 8);
    // A packet's length leaves its own header out, so a length of 100 means a frame of 112 bytes,
    // while 100 in a debugger header means 100 in all.
    if (tag == kPacketTag) return size == kPacketHeaderBytes ? static_cast<int64_t>(length) + kPacketHeaderBytes : -1;
    // A debugger frame's length counts its header; one shorter than the words read is not a frame.
    if (tag == kDebuggerTag && size == kDebuggerHeaderSize && length >= kPacketHeaderBytes) return length;
    return -1;
}

using SteadyClock = std::chrono::steady_clock;

}  // namespace

// Built on the stack for one call and holding only a reference, so it must not outlive the socket.
// It looks up the handle anew on each call: once the handle is closed, Pending answers -1 and
// PeerClosed answers false, which ends the loops that read through it.
class zvSocket::HandleWire final : public StreamWire {
public:
    explicit HandleWire(zvSocket& socket) : m_socket(socket) {}
    int32_t Pending() override { return m_socket.BytesPending(); }
    int32_t Receive(uint8_t* out, int32_t count) override { return Sock_Receive(m_socket.handle, out, count); }
    int32_t Send(const void* bytes, int32_t length) override { return m_socket.Send(bytes, length); }
    bool PeerClosed() override { return m_socket.PeerClosed(); }

private:
    zvSocket& m_socket;
};

// The socket owns the handle from here on and closes it in the destructor. A failed buffer
// allocation is not reported; receiveBuffer stays null, and the receiving methods test for that.
zvSocket::zvSocket(SocketHandle socketHandle, int32_t socketKind, bool withReceiveBuffer)
    : handle(socketHandle), kind(socketKind), serial(s_nextSerial++) {
    if (withReceiveBuffer) AllocReceiveBuffer(kClientReceiveBytes);
}

// Does not look at useCount: zvSocket_Delete and SocketUse decide when a socket may die. The
// broadcast handle is closed here because Close deals only with the main one.
zvSocket::~zvSocket() {
    MemoryManager::Free(receiveBuffer);
    MemoryManager::Free(sendBuffer);
    delete replyBuffer;
    Close();
    Sock_Close(broadcastHandle);
}

// Frees the old block first, so its contents are lost even if the new allocation fails; capacity
// then becomes 0 to match the null pointer. It leaves expected and received alone, so call it only
// when no partial message is in the buffer.
bool zvSocket::AllocReceiveBuffer(int32_t size) {
    MemoryManager::Free(receiveBuffer);
    receiveBuffer = static_cast<uint8_t*>(MM_ALLOC(static_cast<uint32_t>(size), true));
    receiveCapacity = receiveBuffer != nullptr ? size : 0;
    return receiveBuffer != nullptr;
}

// Overwrites handle without closing what was there, so callers first check that it is kNoSocket.
bool zvSocket::CreateHandle() {
    handle = Sock_Create(kind == kSocketUdp ? SocketType::Datagram : SocketType::Stream);
    if (handle == kNoSocket) return false;
    // A datagram the system drops after saying it is there would leave a blocking read waiting.
    if (kind == kSocketUdp) Sock_SetNonBlocking(handle, true);
    return true;
}

// A stream option that cannot be set ends the call with -1 but leaves the handle in the socket, to
// be released by Close or the destructor. Failing to become non-blocking is only printed, and the
// final answer is that of setting the time-outs.
int32_t zvSocket::Open() {
    if (kind != kSocketTcp && kind != kSocketUdp) return -1;
    if (handle == kNoSocket && !CreateHandle()) {
        DebugConsole->Output("Error: Can't create socket\n");
        return -1;
    }
    if (kind == kSocketTcp) {
        if (Sock_SetNoDelay(handle, true) < 0) {
            DebugConsole->Output("Error (0x%8x): Could not set socket option\n", Sock_LastError());
            return -1;
        }
        if (Sock_SetLingerOff(handle) < 0) {
            DebugConsole->Output("Error (0x%08x): Could not set socket option\n", Sock_LastError());
            return -1;
        }
    }
    if (Sock_SetNonBlocking(handle, true) < 0) DebugConsole->Output("Error: Can't put socket into ASYNC mode\n");
    return SetTimeouts(receiveTimeout, sendTimeout);
}

int32_t zvSocket::Bind(uint32_t address, int32_t port) {
    const SocketAddress local{address, static_cast<uint16_t>(port)};
    int32_t result = Sock_Bind(handle, local);
    if (result < 0) {
        DebugConsole->Output("Error (0x%8x): Can't bind port\n", Sock_LastError());
        DebugConsole->Output("Setting SO_REUSEADDR and retrying...");
        // Reuse is switched on only after a plain bind has failed, so a socket that binds at the
        // first try keeps the system's normal address rules. The caller gets the result of the
        // second try.
        Sock_SetReuseAddress(handle, true);
        result = Sock_Bind(handle, local);
        if (result < 0) DebugConsole->Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", Sock_LastError());
    }
    return result;
}

int32_t zvSocket::Listen(int32_t backlog) {
    const int32_t result = Sock_Listen(handle, backlog);
    if (result < 0) DebugConsole->Output("Error: Can't listen to socket\n");
    return result;
}

// The accepted handle belongs to the caller; this socket keeps no record of it.
SocketHandle zvSocket::Accept(SocketAddress* peer) {
    const SocketHandle accepted = Sock_Accept(handle, peer);
    if (accepted == kNoSocket) Net_LogWinsockError();
    return accepted;
}

// Setting kNoSocket makes Gone() true, which stops loops working on this socket. One failure may
// pass here twice, since HandshakeStep closes the handle and PollConnect closes it again, so
// Sock_Close is also handed kNoSocket.
void zvSocket::CloseHandle() {
    Sock_Close(handle);
    handle = kNoSocket;
}

// Forgetting the handle matters as much as closing it: the system may give the same number to
// another socket, which a second close would then hit. The state field is left as it was.
int32_t zvSocket::Close() {
    if (handle == kNoSocket) return -1;
    const int32_t result = Sock_Close(handle);
    handle = kNoSocket;
    return result;
}

// Both modes begin with a non-blocking handle, because that lets connectTimeoutMs bound the wait
// instead of the system's own limit. In blocking mode the wait happens here; otherwise only the
// start time is noted. An unresolved host returns before any field changes.
int32_t zvSocket::Connect(const char* host, int32_t port) {
    SocketAddress address;
    if (!Net_ResolveAddress(host, &address)) return -1;
    Sock_FormatAddress(address.ip, peerAddress);
    peerPort = port;
    address.port = static_cast<uint16_t>(port);

    if (handle == kNoSocket && !CreateHandle()) return -1;
    Sock_SetNoDelay(handle, true);
    if (Sock_SetNonBlocking(handle, true) < 0)
        DebugConsole->Output("ioctlsocket failed with error: %ld\n", static_cast<long>(Sock_LastError()));

    // The same socket can be connected again. Without these resets an earlier refusal, or half a
    // frame from the earlier connection, would carry over into the new one.
    connectFailed = false;
    expected = 0;
    received = 0;
    if (Sock_Connect(handle, address) < 0) {
        const int error = Sock_LastError();
        // A refusal may come at once (loopback) or later; a non-blocking connect ends the same
        // way for both: at the time-out.
        const bool refusedNow = g_NetConfig.nonBlockingConnect && Sock_IsUnreachable(error);
        if (!Sock_WouldBlock(error) && !refusedNow) {
            DebugConsole->Output("Error (0x%8x): Could not set socket option\n", error);
            CloseHandle();
            return -1;
        }
        connectFailed = refusedNow;
    }

    if (g_NetConfig.nonBlockingConnect) {
        connecting = true;
        connectStart = Timer_Now();
        return 0;
    }

    const int ready = Sock_WaitOne(handle, kSockWritable, g_NetConfig.connectTimeoutMs);
    if (ready <= 0) {
        DebugConsole->Output("Socket timeout connecting\n");
        CloseHandle();
        return -1;
    }
    // Being writable does not prove a connection, as a failed connect can make the handle writable
    // too; the pending error tells the two apart.
    const int error = Sock_PendingError(handle);
    if (error != 0) {
        DebugConsole->Output("Error (0x%8x): Could not set socket option\n", error);
        CloseHandle();
        return -1;
    }
    // After a blocking connect the handle stays blocking. That is why the reading code asks for
    // readiness or pending bytes before each receive: a bare read could stall the main thread.
    Sock_SetNonBlocking(handle, false);
    state = kSocketConnected;
    return 0;
}

// The server speaks first: greeting in, answer out, confirmation in. In non-blocking mode this
// only sets a flag, and PollConnect starts the exchange once the connect is through. Blocking mode
// needs a receive buffer, since WaitForData answers 0 without one and the handshake then fails.
int32_t zvSocket::ConnectWithHandshake(const char* host, int32_t port) {
    const int32_t result = Connect(host, port);
    if (result != 0) return result;
    if (g_NetConfig.nonBlockingConnect) {
        handshakeAfterConnect = true;
        return 0;
    }
    // Connect has already marked the socket connected; that is taken back until the confirmation
    // has been checked.
    state = kSocketNew;
    // Both waits write from the start of receiveBuffer, so the greeting must be checked before the
    // second wait overwrites it. Each wait has its own 5000 ms, about ten seconds together at
    // worst. Neither takes more bytes than it asks for, so data behind the confirmation stays for
    // ReceiveTCP.
    if (WaitForData(kHandshakeWaitMs, kGreetingBytes) == kGreetingBytes && Wire_IsGreeting(receiveBuffer, kGreetingBytes)) {
        uint8_t answer[kAnswerBytes];
        Wire_PutAnswer(answer);
        if (Send(answer, kAnswerBytes) == kAnswerBytes && WaitForData(kHandshakeWaitMs, kConfirmationBytes) == kConfirmationBytes &&
            Wire_IsConfirmation(receiveBuffer, kConfirmationBytes)) {
            DebugConsole->Output("Socket Connected.\n");
            state = kSocketConnected;
            return 0;
        }
    }
    CloseHandle();
    return -1;
}

// One call can finish the connect and also run the first handshake step, because the second block
// tests the flag the first has just set. The caller must hold the socket: the connect event may
// destroy it, and Gone() still reads its fields afterwards.
void zvSocket::PollConnect() {
    if (connecting) {
        if (!connectFailed && handle != kNoSocket) {
            const int ready = Sock_WaitOne(handle, kSockWritable, 0);
            if (ready > 0 && (ready & kSockWritable) != 0) {
                // Reading the pending error clears it: a refusal is remembered, not read twice.
                if (Sock_PendingError(handle) == 0) {
                    connecting = false;
                    connectStart = 0;
                    if (handshakeAfterConnect) {
                        handshakeStep = 0;
                        handshaking = true;
                    } else {
                        state = kSocketConnected;
                        Network_FireConnectResult(id, true);
                        if (Gone()) return;
                    }
                } else {
                    connectFailed = true;
                }
            }
        }
        // Tested again because the block above may just have succeeded, and a connect found
        // complete in the same poll as the time-out counts as a success. The flag and the handle
        // are cleared before the event, so the script finds a finished failure and a connect it
        // starts there is not undone.
        if (connecting && Expired(connectStart, Timer_Now())) {
            connecting = false;
            CloseHandle();
            Network_FireConnectResult(id, false);
            return;
        }
    }
    if (handshaking) {
        HandleWire wire(*this);
        const HandshakeResult result = HandshakeStep(wire);
        if (result == HandshakeResult::Failed) {
            CloseHandle();
            handshaking = false;
            Network_FireConnectResult(id, false);
        } else if (result == HandshakeResult::Connected) {
            handshaking = false;
            state = kSocketConnected;
            Network_FireConnectResult(id, true);
        }
    }
}

// Does at most one step a call: 0 starts the clock, 1 takes the greeting and answers it, 3 takes
// the confirmation. handshakeStep must be 0 at the start. All traffic goes through the wire, but a
// failure closes the socket's own handle.
HandshakeResult zvSocket::HandshakeStep(StreamWire& wire) {
    const int64_t now = Timer_Now();
    switch (handshakeStep) {
        case 0:
            handshakeStart = now;
            DebugConsole->Output("handshake start %lld\n", static_cast<long long>(handshakeStart));
            handshakeStep = 1;
            return HandshakeResult::Waiting;
        case 1: {
            // A negative count, as from a closed handle, is treated as nothing arrived, so that
            // case ends at the time-out.
            const int32_t pending = std::max(wire.Pending(), 0);
            DebugConsole->Output("handshake wait1 peek %d\n", pending);
            const bool expired = Expired(handshakeStart, now);
            if (expired && pending == 0) {
                DebugConsole->Output("handshake wait1 time_expired %lld %lld\n", static_cast<long long>(handshakeStart),
                                     static_cast<long long>(now));
                CloseHandle();
                return HandshakeResult::Failed;
            }
            if (!expired && pending < kGreetingBytes) {
                DebugConsole->Output("handshake wait1 %d < %d\n", pending, kGreetingBytes);
                return HandshakeResult::Waiting;
            }
            // Too few bytes get here only once the time is up, too many at any moment, and both
            // fail. A complete greeting is still accepted after the time-out. A server must
            // therefore send nothing behind the greeting until it has the answer.
            if (pending != kGreetingBytes) {
                CloseHandle();
                return HandshakeResult::Failed;
            }
            uint8_t greeting[kGreetingBytes];
            const int32_t read = wire.Receive(greeting, kGreetingBytes);
            DebugConsole->Output("handshake wait1 read %d\n", read);
            uint8_t answer[kAnswerBytes];
            Wire_PutAnswer(answer);
            // The order of the tests matters: the answer goes out only after the greeting has been
            // read whole and recognised. An answer sent in part is a failure.
            if (read != kGreetingBytes || !Wire_IsGreeting(greeting, read) || wire.Send(answer, kAnswerBytes) != kAnswerBytes) {
                CloseHandle();
                return HandshakeResult::Failed;
            }
            // Restarting the clock gives the confirmation a full time-out of its own.
            handshakeStart = now;
            handshakeStep = 3;
            return HandshakeResult::Waiting;
        }
        case 3: {
            const int32_t pending = std::max(wire.Pending(), 0);
            DebugConsole->Output("handshake wait2 peek %d\n", pending);
            // A confirmation that stops short ends at the time-out too, not only one that never
            // began.
            if (Expired(handshakeStart, now) && pending < kConfirmationBytes) {
                CloseHandle();
                return HandshakeResult::Failed;
            }
            if (pending < kConfirmationBytes) return HandshakeResult::Waiting;
            // Exactly the confirmation: a first message right behind it stays for the receive path.
            uint8_t confirmation[kConfirmationBytes];
            const int32_t read = wire.Receive(confirmation, kConfirmationBytes);
            if (read == kConfirmationBytes && Wire_IsConfirmation(confirmation, read)) {
                DebugConsole->Output("Socket Connected.\n");
                return HandshakeResult::Connected;
            }
            CloseHandle();
            return HandshakeResult::Failed;
        }
        default: return HandshakeResult::Waiting;
    }
}

// The values are stored even if the system call fails, and Open applies the stored ones, so
// time-outs chosen before a handle exists still reach it.
int32_t zvSocket::SetTimeouts(int32_t receiveMs, int32_t sendMs) {
    receiveTimeout = receiveMs;
    sendTimeout = sendMs;
    return Sock_SetTimeouts(handle, receiveMs, sendMs);
}

int32_t zvSocket::BytesPending() const { return handle == kNoSocket ? -1 : Sock_BytesPending(handle); }

int32_t zvSocket::Send(const void* bytes, int32_t length) { return Sock_Send(handle, bytes, length); }

// Header and payload are joined in sendBuffer, which is kept and reused between sends. A length of
// 0 sends the bare header, and bytes may then be null. bytes must not point into sendBuffer,
// because growing may move that block and the header overwrites its start.
int32_t zvSocket::SendPacket(const void* bytes, int32_t length) {
    if (length < 0) return -1;
    if (NetworkDebug()) {
        DebugConsole->Output("WRI : \n");
        Net_HexDump(DebugConsole, static_cast<const uint8_t*>(bytes), length);
    }
    // The sum is made in 64 bits so that a length near the 32-bit maximum meets the size cap in
    // Net_GrowBlock instead of wrapping to a negative number.
    if (!Net_GrowBlock(sendBuffer, sendCapacity, static_cast<int64_t>(length) + kPacketHeaderBytes)) return -1;
    Wire_PutPacketHeader(sendBuffer, static_cast<uint32_t>(length));
    if (length > 0) std::memcpy(sendBuffer + kPacketHeaderBytes, bytes, static_cast<size_t>(length));
    return Send(sendBuffer, length + static_cast<int32_t>(kPacketHeaderBytes));
}

int32_t zvSocket::SendUDP(const char* host, int32_t port, const void* bytes, int32_t length, bool withHeader) {
    if (length < 0) return -1;
    int32_t result;
    if (withHeader) {
        if (!Net_GrowBlock(sendBuffer, sendCapacity, static_cast<int64_t>(length) + kPacketHeaderBytes)) return -1;
        Wire_PutPacketHeader(sendBuffer, static_cast<uint32_t>(length));
        if (length > 0) std::memcpy(sendBuffer + kPacketHeaderBytes, bytes, static_cast<size_t>(length));
        result = SendTo(host, port, sendBuffer, length + static_cast<int32_t>(kPacketHeaderBytes));
    } else {
        result = SendTo(host, port, bytes, length);
    }
    // SendTo answers 0 for success rather than a count, so the count is worked out here: 100 bytes
    // with a header give 112.
    if (result < 0) return result;
    return length + (withHeader ? static_cast<int32_t>(kPacketHeaderBytes) : 0);
}

int32_t zvSocket::SendTo(const char* host, int32_t port, const void* bytes, int32_t length) {
    SocketAddress to;
    if (!Net_ResolveAddress(host, &to)) return -1;
    to.port = static_cast<uint16_t>(port);
    const int sent = Sock_SendTo(handle, to, bytes, length);
    if (sent < 0) return -2;
    return sent < length ? -3 : 0;
}

// Uses a handle of its own, so a TCP socket can broadcast too and the main handle never gets the
// broadcast option. It is made on first use and survives Close; only the destructor releases it.
// Here -1 means that no handle could be made.
int32_t zvSocket::SendBroadcast(int32_t port, const void* bytes, int32_t length) {
    if (broadcastHandle == kNoSocket) {
        broadcastHandle = Sock_Create(SocketType::Datagram);
        if (broadcastHandle == kNoSocket) return -1;
        Sock_SetBroadcast(broadcastHandle, true);
    }
    const int sent = Sock_SendTo(broadcastHandle, SocketAddress{kBroadcastAddress, static_cast<uint16_t>(port)}, bytes, length);
    if (sent < 0) return -2;
    return sent < length ? -3 : 0;
}

// Peeks one byte, which stays in the stream for the next real read. A read error answers false, as
// does a missing handle, which ConnectionEnded counts as ended. Meant for streams: on a datagram
// handle an empty datagram also reads as 0.
bool zvSocket::PeerClosed() {
    if (handle == kNoSocket) return false;
    const int ready = Sock_WaitOne(handle, kSockReadable, 0);
    if (ready <= 0 || (ready & kSockReadable) == 0) return false;
    uint8_t probe;
    return Sock_Receive(handle, &probe, 1, true) == 0;
}

bool zvSocket::ConnectionEnded() {
    if (handle == kNoSocket) return true;
    // Looked at first: a peek on a blocking handle with nothing there would wait.
    if (Sock_WaitOne(handle, kSockReadable, 0) <= 0) return false;
    uint8_t probe;
    const int n = Sock_Receive(handle, &probe, 1, true);
    // One byte peeked means data is still waiting, so the connection has not ended even if the
    // peer has already closed behind that data.
    if (n >= 0) return n == 0;
    const int error = Sock_LastError();
    return !Sock_WouldBlock(error) && !Sock_Interrupted(error);
}

void zvSocket::RefuseFrame(const zvServer* server) {
    expected = 0;
    received = 0;
    CloseHandle();
    // A server's client is taken down by its server on the false answer, with its disconnect
    // event (which needs the state it had).
    if (server == nullptr) state = kSocketClosed;
}

// Passes receiveBuffer itself, not a copy. Setting received to 0 loses nothing, because ReceiveTCP
// does not read past the end of the frame being collected, so no byte of a following message is in
// the buffer.
void zvSocket::HandOver(zvServer* server, int32_t count) {
    // Counters first: the message's event may read this socket again.
    expected = 0;
    received = 0;
    if (server != nullptr)
        server->OnData(this, receiveBuffer, count);
    else
        DeliverData(count, receiveBuffer);
}

bool zvSocket::ReceiveTCP(zvServer* server) {
    HandleWire wire(*this);
    return ReceiveTCP(server, wire);
}

// expected steers the loop: 0 while a header is collected, above 0 for a frame of that size, -1
// for unframed data. A frame may need several calls, its bytes staying in receiveBuffer between
// them. Events run inside, and both socket and server are read after them, so the caller must keep
// both alive.
bool zvSocket::ReceiveTCP(zvServer* server, StreamWire& wire) {
    if (receiveBuffer == nullptr || handle == kNoSocket) return false;
    const auto stopped = [this, server] { return Gone() || (server != nullptr && server->deletePending); };
    bool readAny = false;
    while (!stopped()) {
        if (expected == 0) {
            // The header, however it is cut into reads.
            if (wire.Pending() <= 0) break;
            // Asks only for the rest of the header, so with 5 bytes there it asks for 7. Reading
            // more could swallow the start of the next frame after a short one.
            const int32_t n = wire.Receive(receiveBuffer + received, static_cast<int32_t>(kPacketHeaderBytes) - received);
            if (n <= 0) break;
            readAny = true;
            received += n;
            if (received < static_cast<int32_t>(kPacketHeaderBytes)) {
                // Bytes that still match a tag wait for the rest of the header. At the first
                // mismatch the data is taken as unframed, and the bytes already read stay at the
                // front of the message.
                if (IsHeaderStart(receiveBuffer, received)) continue;
                expected = -1;
            } else {
                const int64_t size = FrameSize(receiveBuffer);
                // The size is compared with the cap while still 64-bit; cast first, a huge claim
                // could turn negative and pass for unframed data.
                if (size > kMaxFrameBytes) {
                    RefuseFrame(server);
                    return false;
                }
                expected = static_cast<int32_t>(size);
            }
        }
        // A packet with length 0 is whole as soon as its header is: expected and received are both
        // 12. Without this test the read below would ask for 0 bytes and the message would never
        // be handed over.
        if (expected > 0 && received >= expected) {
            HandOver(server, expected);
            continue;
        }
        const int32_t pending = wire.Pending();
        if (pending <= 0) break;
        // A frame's block grows as its bytes arrive (at least doubling, at most to the frame), never
        // on the header's word alone: twelve bytes claiming megabytes are given no megabytes.
        const int64_t arrived = int64_t(received) + pending;
        if (expected > receiveCapacity && arrived > receiveCapacity) {
            // With 4096 bytes of room, a frame of 100012, 12 bytes received and 5000 pending, 5012
            // have arrived. Doubling gives 8192, which is more than 5012 and less than the frame,
            // so the block becomes 8192.
            const int64_t wanted = std::min<int64_t>(expected, std::max<int64_t>(arrived, int64_t(receiveCapacity) * 2));
            if (!Net_GrowBlock(receiveBuffer, receiveCapacity, wanted)) {
                RefuseFrame(server);
                return false;
            }
        }
        const int32_t limit = expected > 0 ? std::min(expected, receiveCapacity) : receiveCapacity;
        const int32_t n = wire.Receive(receiveBuffer + received, limit - received);
        if (n <= 0) break;
        readAny = true;
        received += n;
        if (expected > 0 && received >= expected) {
            HandOver(server, expected);
        } else if (received >= receiveCapacity) {
            // Unframed data fills the buffer: it grows up to the frame cap, then what has come
            // goes on as one message.
            if (static_cast<int64_t>(receiveCapacity) * 2 > kMaxFrameBytes ||
                !Net_GrowBlock(receiveBuffer, receiveCapacity, static_cast<int64_t>(receiveCapacity) * 2))
                HandOver(server, received);
        }
    }
    // An event has ended the socket or its server, so whatever is left in the buffer is not
    // delivered and the wire is not touched again.
    if (stopped()) return readAny;
    // Nothing in unframed data marks its end, so what has arrived when the wire runs dry becomes
    // one message. HandOver sets expected back to 0, and the next bytes are tested for a header
    // again. An incomplete frame on an open connection simply waits for the next call.
    if (expected < 0 && received > 0) {
        HandOver(server, received);
    } else if (received > 0 && wire.PeerClosed()) {
        if (expected == 0) {
            // Header bytes that the close cut short are no header: they go on as unframed data.
            HandOver(server, received);
        } else {
            // A frame cut short by the close will never be whole: it is dropped, never handed over
            // in part.
            expected = 0;
            received = 0;
        }
    }
    return readAny;
}

// The sender fields are overwritten for each datagram before it is delivered, so an event sees the
// sender of its own datagram. An empty datagram reads as 0 and ends this pass; those behind it
// wait for the next call.
void zvSocket::ReceiveUDP() {
    if (receiveBuffer == nullptr) return;
    while (!Gone()) {
        const int32_t n = Net_ReadDatagram(handle, receiveBuffer, receiveCapacity, peerAddress, &peerPort);
        if (n <= 0) break;
        TakeDatagram(receiveBuffer, n);
    }
}

void zvSocket::TakeDatagram(const uint8_t* bytes, int32_t length) {
    if (!reliable) {
        DeliverData(length, bytes);
        return;
    }
    // A negative offset means there is nothing for scripts in this datagram; otherwise delivery
    // starts that many bytes in, past what the reliable layer uses itself.
    const int32_t offset = Rely_CheckIncoming(id, bytes, length, peerAddress, peerPort);
    if (offset >= 0) DeliverData(length - offset, bytes + offset);
}

void zvSocket::DeliverData(int32_t length, const uint8_t* bytes) {
    if (bytes == nullptr) bytes = receiveBuffer;
    if (length < 0 || (length > 0 && bytes == nullptr)) return;
    if (NetworkDebug()) {
        DebugConsole->Output("RCV : \n");
        Net_HexDump(DebugConsole, bytes, length);
    }
    const uint8_t* payload = bytes;
    int32_t size = length;
    // The smaller of the claim and what is there wins: 20 bytes whose header claims 100 give 8 of
    // payload, and if it claims 5, the 3 bytes after those are left out.
    if (Wire_IsPacketHeader(bytes, length)) {
        // Never more than arrived, whatever the header claims.
        size = static_cast<int32_t>(std::min<int64_t>(Wire_GetU32(bytes + 8), length - static_cast<int64_t>(kPacketHeaderBytes)));
        payload = bytes + kPacketHeaderBytes;
    }
    // An empty message still fires the event, with -1 in place of a buffer index.
    if (size == 0) {
        Network_FireDataEvent(id, -1, 0);
        return;
    }
    const int32_t index = Buffer_Create(size, buffer_fixed, 1);
    IBuffer* buffer = Buffer_Get(index);
    // Without memory for the buffer the message is dropped and no event is fired.
    if (buffer == nullptr || buffer->data == nullptr) {
        Buffer_Delete(index);
        return;
    }
    std::memcpy(buffer->data, payload, static_cast<size_t>(size));
    // Noted before the event because the script may delete the buffer and leave this pointer
    // dangling. From the event on, nothing here reads the socket's fields either, so it may be
    // destroyed there.
    const uint64_t bufferSerial = buffer->serial;
    Network_FireDataEvent(id, index, size);
    // The event's buffer goes with it, unless the script still uses it; a buffer the script
    // deleted and another made in its slot is not ours.
    IBuffer* after = Buffer_Get(index);
    if (after == nullptr || after->serial != bufferSerial) return;
    if (after->inUseCount > 0) {
        ErrorReport("Cannot delete buffer, it's in use", false);
        return;
    }
    Buffer_Delete(index);
}

// Fills receiveBuffer from its start and ignores expected and received, so it must not run while
// ReceiveTCP has a partial frame in the buffer. An answer below wanted means the time ran out, the
// peer closed, the handle was closed or there was no buffer.
int32_t zvSocket::WaitForData(int32_t timeoutMs, int32_t wanted) {
    if (receiveBuffer == nullptr || wanted <= 0) return 0;
    // Real time, not the game clock: this waits on the wire.
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    int32_t total = 0;
    while (total < wanted && handle != kNoSocket) {
        int32_t pending = BytesPending();
        while (pending > 0 && total < wanted) {
            if (!Net_GrowBlock(receiveBuffer, receiveCapacity, static_cast<int64_t>(total) + pending + kWaitSlackBytes)) break;
            // Never takes more than wanted, even if more is pending; the remainder stays in the
            // system for the next reader.
            const int32_t n = Sock_Receive(handle, receiveBuffer + total, std::min(wanted - total, pending));
            if (n <= 0) break;
            total += n;
            pending = BytesPending();
        }
        if (total >= wanted || SteadyClock::now() >= deadline || PeerClosed()) break;
        // Nothing (more) yet: a server of this game may be the peer.
        if (total == 0) Network_ProcessServers();
        Sock_WaitOne(handle, kSockReadable, kWaitSliceMs);
    }
    return total;
}

// Closing a held socket at once makes Gone() true, so the loops of its holders stop while the
// memory stays valid for them. A caller without a hold of its own must not use the pointer
// afterwards.
void zvSocket_Delete(zvSocket* socket) {
    if (socket == nullptr) return;
    if (socket->useCount > 0) {
        socket->Close();
        socket->deletePending = true;
        return;
    }
    MM_Delete(socket);
}

SocketUse::~SocketUse() {
    // Holds may be nested; only the release that brings the count to 0 can delete, and only if
    // zvSocket_Delete was called in the meantime. The pointer is dead after that last release.
    if (m_socket != nullptr && --m_socket->useCount == 0 && m_socket->deletePending) MM_Delete(m_socket);
}

bool Net_ResolveAddress(const char* host, SocketAddress* address) { return Sock_Resolve(host, address); }

bool Net_ResolveToText(const char* host, char (&text)[kAddressTextBytes]) {
    SocketAddress address;
    if (!Net_ResolveAddress(host, &address)) return false;
    Sock_FormatAddress(address.ip, text);
    return true;
}

// Call it straight after the failure, as another socket call may replace the last error.
void Net_LogWinsockError() {
    if (const char* text = Sock_ErrorText(Sock_LastError())) DebugConsole->Output("%s", text);
}

void Net_HexDump(tagIConsole* console, const uint8_t* bytes, int32_t length) {
    if (console == nullptr || bytes == nullptr) return;
    for (int32_t offset = 0; offset < length; offset += kHexDumpBytesPerLine) {
        const int32_t count = std::min(kHexDumpBytesPerLine, length - offset);
        // Room for the 8-digit offset, the 4-character separator, 3 characters for each of 16
        // bytes, a tab and 16 text characters: 77, plus the terminator. The array has 79, so the
        // unchecked writes after the tab stay inside it.
        char line[8 + 4 + kHexDumpBytesPerLine * 3 + 1 + kHexDumpBytesPerLine + 2];
        int used = std::snprintf(line, sizeof line, "%08x :: ", static_cast<unsigned>(offset));
        for (int32_t i = 0; i < kHexDumpBytesPerLine; ++i) {
            // A short last line keeps the text column where the others have it.
            if (i < count)
                used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used), " %02x", bytes[offset + i]);
            else
                used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used), "   ");
        }
        line[used++] = '\t';
        for (int32_t i = 0; i < count; ++i) {
            // Unsigned because isalnum is undefined for the negative values a plain char can hold.
            const unsigned char c = bytes[offset + i];
            line[used++] = std::isalnum(c) != 0 ? static_cast<char>(c) : '.';
        }
        line[used] = '\0';
        console->Output("%s\n", line);
    }
}

int32_t Net_ReadDatagram(SocketHandle handle, uint8_t*& buffer, int32_t& capacity, char (&sender)[kAddressTextBytes],
                         int32_t* senderPort) {
    // Readiness, not the pending count, says whether a datagram waits: an empty one counts 0.
    const int ready = Sock_WaitOne(handle, kSockReadable, 0);
    if (ready <= 0 || (ready & kSockReadable) == 0) return 0;
    // The pending count is the next datagram's size: a smaller buffer would cut it.
    const int32_t pending = Sock_BytesPending(handle);
    if (pending > capacity) {
        // Rounds up to whole steps: with a capacity of 65536 and 70000 pending, 4464 are lacking,
        // which makes one step and a capacity of 98304. If the block cannot grow, the datagram is
        // left unread.
        const int64_t steps = (pending - capacity + kDatagramGrowthBytes - 1) / kDatagramGrowthBytes;
        if (!Net_GrowBlock(buffer, capacity, capacity + steps * kDatagramGrowthBytes)) return 0;
    }
    SocketAddress from;
    const int32_t n = Sock_ReceiveFrom(handle, buffer, capacity, &from);
    // The sender is written only for a datagram that brought data; otherwise the caller's earlier
    // address and port stay.
    if (n <= 0) return n;
    Sock_FormatAddress(from.ip, sender);
    *senderPort = from.port;
    return n;
}

// Never shrinks. The size is checked in 64 bits before it is narrowed, and block and capacity
// change only after success, so a failure leaves a usable pair. Growing may move the block, so
// pointers into it must be taken again. A first call may come with a null block and a capacity of
// 0.
bool Net_GrowBlock(uint8_t*& block, int32_t& capacity, int64_t wanted) {
    if (wanted <= capacity) return true;
    if (wanted > IBuffer::kLargestSize) return false;
    void* grown = MemoryManager::ReAlloc(block, static_cast<uint32_t>(wanted), __FILE__, __LINE__);
    if (grown == nullptr) return false;
    block = static_cast<uint8_t*>(grown);
    capacity = static_cast<int32_t>(wanted);
    return true;
}
