// The POSIX layer beneath the network: IPv4 TCP and UDP sockets for the network built-ins and the
// debugger. Nothing above this folder includes the C library's socket headers: the engine holds
// plain handles and addresses and calls these functions.
//
// Every call that fails answers a negative number (or kNoSocket) and keeps errno as the layer's
// last error (Sock_LastError); nothing is printed here. Sends never raise SIGPIPE. Addresses are
// IPv4 only, in host byte order.
#pragma once
#include <cstddef>
#include <cstdint>

using SocketHandle = int;
constexpr SocketHandle kNoSocket = -1;

enum class SocketType { Stream, Datagram };

struct SocketAddress {
    uint32_t ip = 0;  // 127.0.0.1 is 0x7F000001
    uint16_t port = 0;
};

constexpr uint32_t kAnyAddress = 0;
constexpr uint32_t kLoopbackAddress = 0x7F000001;
constexpr uint32_t kBroadcastAddress = 0xFFFFFFFF;
// "255.255.255.255" and its NUL.
constexpr size_t kAddressTextBytes = 16;

// A new blocking socket, or kNoSocket.
SocketHandle Sock_Create(SocketType type);
// Shuts both directions down, then closes. -1 for kNoSocket.
int Sock_Close(SocketHandle socket);

int Sock_SetNonBlocking(SocketHandle socket, bool on);
int Sock_SetNoDelay(SocketHandle socket, bool on);
// Lingering off ({0, 0}): close returns at once and the system sends what is still queued.
int Sock_SetLingerOff(SocketHandle socket);
int Sock_SetReuseAddress(SocketHandle socket, bool on);
int Sock_SetBroadcast(SocketHandle socket, bool on);
// Receive, then send time-outs in milliseconds (0: none); the first failure is answered.
int Sock_SetTimeouts(SocketHandle socket, int32_t receiveMs, int32_t sendMs);

int Sock_Bind(SocketHandle socket, SocketAddress address);
int Sock_Listen(SocketHandle socket, int backlog);
// The accepted connection (the peer's address in *peer when given), or kNoSocket.
SocketHandle Sock_Accept(SocketHandle socket, SocketAddress* peer);
// 0 when connected; -1 otherwise, with Sock_WouldBlock(Sock_LastError()) while a non-blocking
// connect goes on.
int Sock_Connect(SocketHandle socket, SocketAddress address);
// The socket's pending error (SO_ERROR), which reading clears; the failure's errno when it cannot
// be read.
int Sock_PendingError(SocketHandle socket);
// Bytes waiting to be read: on a datagram socket the size of the next datagram. -1 on failure.
int Sock_BytesPending(SocketHandle socket);

// Sends never raise SIGPIPE: a closed peer is an error result (EPIPE).
int Sock_Send(SocketHandle socket, const void* bytes, int32_t length);
int Sock_SendTo(SocketHandle socket, SocketAddress to, const void* bytes, int32_t length);
// 0 when the peer has closed a stream; -1 on failure (Sock_WouldBlock when nothing is there).
// With peek the bytes stay queued.
int Sock_Receive(SocketHandle socket, void* buffer, int32_t capacity, bool peek = false);
// One datagram; a datagram larger than capacity is cut (size the buffer with Sock_BytesPending).
int Sock_ReceiveFrom(SocketHandle socket, void* buffer, int32_t capacity, SocketAddress* from);

bool Sock_PeerAddress(SocketHandle socket, SocketAddress* address);
bool Sock_LocalAddress(SocketHandle socket, SocketAddress* address);

// Readiness of several sockets at once, as poll reports it.
enum : uint8_t {
    kSockReadable = 1,  // data, a connection to accept, or the peer's end of stream
    kSockWritable = 2,
    kSockFailed = 4,  // an error or hang-up is pending
};
struct SocketWait {
    SocketHandle handle = kNoSocket;
    uint8_t wanted = kSockReadable;
    uint8_t ready = 0;  // filled in
};
// Waits up to timeoutMs (0: just looks; -1: for ever) and fills each entry's ready bits.
// Answers how many entries are ready, or -1.
int Sock_Wait(SocketWait* entries, size_t count, int timeoutMs);
// One socket: its ready bits, 0 when none within the time, or -1.
int Sock_WaitOne(SocketHandle socket, uint8_t wanted, int timeoutMs);

// "localhost" is 127.0.0.1, a dotted address stands for itself, any other name is looked up for
// an IPv4 address (the first one found). False when none is found; the look-up's error code
// (negative, not an errno) is then the last error.
bool Sock_Resolve(const char* host, SocketAddress* address);
// "%d.%d.%d.%d".
void Sock_FormatAddress(uint32_t ip, char (&text)[kAddressTextBytes]);

// The error of this thread's last failed call in this layer.
int Sock_LastError();
// "Operation would block" and "connect in progress".
bool Sock_WouldBlock(int error);
// A call interrupted by a signal: it may be made again.
bool Sock_Interrupted(int error);
// Errors a connect reports when the peer cannot be reached: whether they come at once or later
// through Sock_PendingError, a caller treats them alike.
bool Sock_IsUnreachable(int error);
// The error text the runner prints for an error, or null when the error has none: the messages
// of the system the runner first ran on, keyed by the matching errno values.
const char* Sock_ErrorText(int error);
