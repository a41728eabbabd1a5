/*
 * Wraps Linux's IPv4 socket calls for TCP and UDP. SocketAddress holds ip and port in host byte
 * order, and the bytes are swapped where a system structure is filled or read. A failing system
 * call leaves its errno in a per-thread value that Sock_LastError hands out; success does not
 * clear it, so it means something only right after a failure. On a non-blocking handle a call that
 * cannot finish fails with a code Sock_WouldBlock recognises, and Sock_Wait or Sock_WaitOne then
 * tells when to try again.
 */
#include "Files/IO/Posix/PosixSockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

thread_local int t_lastError = 0;

// Keeps errno of a failed call and passes the result on.
int Checked(int result) {
    // Saved at once, because a later library call may overwrite errno.
    if (result < 0) t_lastError = errno;
    return result;
}

// The ip 0x7F000001 goes out as the bytes 127, 0, 0, 1 on any machine.
sockaddr_in ToSockaddr(SocketAddress address) {
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_addr.s_addr = htonl(address.ip);
    out.sin_port = htons(address.port);
    return out;
}

SocketAddress FromSockaddr(const sockaddr_in& in) {
    return SocketAddress{ntohl(in.sin_addr.s_addr), ntohs(in.sin_port)};
}

int SetIntOption(SocketHandle socket, int level, int name, int value) {
    return Checked(setsockopt(socket, level, name, &value, sizeof value));
}

// Linux takes time-outs as a timeval (milliseconds in an int fail with EINVAL).
int SetTimeout(SocketHandle socket, int name, int32_t milliseconds) {
    // A zero timeval means no time-out to the kernel, so 0 and negative values both wait without
    // limit.
    if (milliseconds < 0) milliseconds = 0;
    timeval time{};
    // 1500 ms becomes 1 second and 500000 microseconds; tv_usec must stay below one million.
    time.tv_sec = milliseconds / 1000;
    time.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
    return Checked(setsockopt(socket, SOL_SOCKET, name, &time, sizeof time));
}

// A hang-up counts as readable as well as failed, so that a reader still fetches the bytes that
// arrived before it and then sees the end.
uint8_t ReadyBits(short revents) {
    uint8_t bits = 0;
    if ((revents & (POLLIN | POLLHUP)) != 0) bits |= kSockReadable;
    if ((revents & POLLOUT) != 0) bits |= kSockWritable;
    if ((revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) bits |= kSockFailed;
    return bits;
}

// Errors and hang-ups need no request: poll reports them even when wanted is 0.
short WantedEvents(uint8_t wanted) {
    short events = 0;
    if ((wanted & kSockReadable) != 0) events |= POLLIN;
    if ((wanted & kSockWritable) != 0) events |= POLLOUT;
    return events;
}

struct ErrorText {
    int error;
    const char* text;
};

// The runner's texts for socket errors, keyed by the errno that means the same.
const ErrorText kErrorTexts[] = {
    {EINTR, "Error (WSAEINTR): interrupted system call\n"},
    {EBADF, "Error (WSAEBADF): bad file number\n"},
    {EACCES, "Error (WSAEACCES): permission denied\n"},
    {EFAULT, "Error (WSAEFAULT): bad address\n"},
    {EINVAL, "Error (WSAEINVAL): invalid argument\n"},
    {EMFILE, "Error (WSAEMFILE): too many open files\n"},
    {EWOULDBLOCK, "Error (WSAEWOULDBLOCK): operation would block\n"},
    {EINPROGRESS, "Error (WSAEINPROGRESS): operation now in progress\n"},
    {EALREADY, "Error (WSAEALREADY): operation already in progress\n"},
    {ENOTSOCK, "Error (WSAENOTSOCK): socket operation on non-socket\n"},
    {EDESTADDRREQ, "Error (WSAEDESTADDRREQ): destination address required\n"},
    {EPROTOTYPE, "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"},
    {EPROTONOSUPPORT, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
    {EOPNOTSUPP, "Error (WSAEOPNOTSUPP): operation not supported on socket\n"},
    {ETIMEDOUT, "Error (WSAETIMEDOUT): Connection timed out.\n"},
    {ECONNREFUSED, "Error (WSAECONNREFUSED): Connection refused.\n"},
    // A look-up for a service the resolver does not know (getaddrinfo codes are negative).
    {EAI_SERVICE, "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n"},
};

}  // namespace

SocketHandle Sock_Create(SocketType type) {
    const int kind = type == SocketType::Datagram ? SOCK_DGRAM : SOCK_STREAM;
    const int protocol = type == SocketType::Datagram ? IPPROTO_UDP : IPPROTO_TCP;
    // Close-on-exec: programs the game starts must not inherit its connections.
    return Checked(socket(AF_INET, kind | SOCK_CLOEXEC, protocol));
}

int Sock_Close(SocketHandle socket) {
    if (socket == kNoSocket) return -1;
    // Left outside Checked so that this expected failure does not replace the last error.
    shutdown(socket, SHUT_RDWR);  // fails harmlessly on unconnected and datagram sockets
    return Checked(close(socket));
}

int Sock_SetNonBlocking(SocketHandle socket, bool on) {
    // The current flags are read first, so that only O_NONBLOCK changes and the others survive.
    const int flags = Checked(fcntl(socket, F_GETFL, 0));
    if (flags < 0) return flags;
    return Checked(fcntl(socket, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)));
}

int Sock_SetNoDelay(SocketHandle socket, bool on) { return SetIntOption(socket, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }

int Sock_SetLingerOff(SocketHandle socket) {
    // With l_onoff zero, close returns without waiting and the kernel goes on sending what is
    // queued.
    linger off{};  // Linux wants the whole struct: a 4-byte value fails with EINVAL
    return Checked(setsockopt(socket, SOL_SOCKET, SO_LINGER, &off, sizeof off));
}

int Sock_SetReuseAddress(SocketHandle socket, bool on) { return SetIntOption(socket, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }

int Sock_SetBroadcast(SocketHandle socket, bool on) { return SetIntOption(socket, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0); }

int Sock_SetTimeouts(SocketHandle socket, int32_t receiveMs, int32_t sendMs) {
    // Both time-outs are tried even when the first fails; the result is then the first failure.
    const int received = SetTimeout(socket, SO_RCVTIMEO, receiveMs);
    const int sent = SetTimeout(socket, SO_SNDTIMEO, sendMs);
    return received != 0 ? received : sent;
}

int Sock_Bind(SocketHandle socket, SocketAddress address) {
    const sockaddr_in in = ToSockaddr(address);
    return Checked(bind(socket, reinterpret_cast<const sockaddr*>(&in), sizeof in));
}

int Sock_Listen(SocketHandle socket, int backlog) { return Checked(listen(socket, backlog)); }

SocketHandle Sock_Accept(SocketHandle socket, SocketAddress* peer) {
    sockaddr_in in{};
    socklen_t length = sizeof in;
    // Linux hands over neither close-on-exec nor non-blocking mode from the listening socket: the
    // first is asked for here, the second needs Sock_SetNonBlocking on the new handle.
    const int accepted = Checked(accept4(socket, reinterpret_cast<sockaddr*>(&in), &length, SOCK_CLOEXEC));
    if (accepted >= 0 && peer != nullptr) *peer = FromSockaddr(in);
    return accepted;
}

// On a non-blocking stream socket this normally gives -1 with EINPROGRESS. Once the socket turns
// writable, Sock_PendingError says whether the connection was made.
int Sock_Connect(SocketHandle socket, SocketAddress address) {
    const sockaddr_in in = ToSockaddr(address);
    return Checked(connect(socket, reinterpret_cast<const sockaddr*>(&in), sizeof in));
}

int Sock_PendingError(SocketHandle socket) {
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears it, so a second call gives 0 unless something new failed. When
    // the query itself fails, its errno is returned in place of the socket's error.
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) < 0) return t_lastError = errno;
    return error;
}

int Sock_BytesPending(SocketHandle socket) {
    int count = 0;
    // For a stream this counts the unread bytes; for a UDP socket it is the size of the next
    // datagram, not of the whole queue.
    if (Checked(ioctl(socket, FIONREAD, &count)) < 0) return -1;
    return count;
}

int Sock_Send(SocketHandle socket, const void* bytes, int32_t length) {
    // Refused before the cast to size_t, which would turn -1 into an enormous length.
    if (length < 0) return -1;
    // With MSG_NOSIGNAL a closed peer gives EPIPE instead of a SIGPIPE that would end the process.
    // A stream may take fewer bytes than length, and the result says how many.
    return Checked(static_cast<int>(send(socket, bytes, static_cast<size_t>(length), MSG_NOSIGNAL)));
}

int Sock_SendTo(SocketHandle socket, SocketAddress to, const void* bytes, int32_t length) {
    if (length < 0) return -1;
    const sockaddr_in in = ToSockaddr(to);
    return Checked(static_cast<int>(sendto(socket, bytes, static_cast<size_t>(length), MSG_NOSIGNAL,
                                           reinterpret_cast<const sockaddr*>(&in), sizeof in)));
}

int Sock_Receive(SocketHandle socket, void* buffer, int32_t capacity, bool peek) {
    if (capacity < 0) return -1;
    // A peek leaves the bytes queued for the next call. On a stream, 0 for a non-zero capacity
    // means the peer has finished sending.
    return Checked(static_cast<int>(recv(socket, buffer, static_cast<size_t>(capacity), peek ? MSG_PEEK : 0)));
}

int Sock_ReceiveFrom(SocketHandle socket, void* buffer, int32_t capacity, SocketAddress* from) {
    if (capacity < 0) return -1;
    sockaddr_in in{};
    socklen_t length = sizeof in;
    // A datagram longer than capacity is cut and its remainder lost. TCP fills in no sender, so
    // from then becomes the zeroed address.
    const int received = Checked(static_cast<int>(
        recvfrom(socket, buffer, static_cast<size_t>(capacity), 0, reinterpret_cast<sockaddr*>(&in), &length)));
    if (received >= 0 && from != nullptr) *from = FromSockaddr(in);
    return received;
}

bool Sock_PeerAddress(SocketHandle socket, SocketAddress* address) {
    sockaddr_in in{};
    socklen_t length = sizeof in;
    // Fails with ENOTCONN on a socket without a peer, and address keeps its old value.
    if (Checked(getpeername(socket, reinterpret_cast<sockaddr*>(&in), &length)) < 0) return false;
    *address = FromSockaddr(in);
    return true;
}

bool Sock_LocalAddress(SocketHandle socket, SocketAddress* address) {
    sockaddr_in in{};
    socklen_t length = sizeof in;
    // After a bind to port 0 this is how the port the kernel picked is found.
    if (Checked(getsockname(socket, reinterpret_cast<sockaddr*>(&in), &length)) < 0) return false;
    *address = FromSockaddr(in);
    return true;
}

// Entry i and polled[i] belong together throughout. A negative timeoutMs waits without limit and 0
// only looks. The result is the number of entries with something to report, 0 on a time-out, -1 on
// failure.
int Sock_Wait(SocketWait* entries, size_t count, int timeoutMs) {
    std::vector<pollfd> polled(count);
    for (size_t i = 0; i < count; ++i) {
        polled[i].fd = entries[i].handle;  // a negative handle is skipped by poll
        polled[i].events = WantedEvents(entries[i].wanted);
        // Cleared before the poll, so a time-out or failure leaves no bits from an earlier wait.
        entries[i].ready = 0;
    }
    const int ready = Checked(poll(polled.data(), polled.size(), timeoutMs));
    if (ready <= 0) return ready;
    for (size_t i = 0; i < count; ++i) entries[i].ready = ReadyBits(polled[i].revents);
    return ready;
}

int Sock_WaitOne(SocketHandle socket, uint8_t wanted, int timeoutMs) {
    SocketWait entry;
    entry.handle = socket;
    entry.wanted = wanted;
    const int ready = Sock_Wait(&entry, 1, timeoutMs);
    // The answer is a set of ready bits, not a count: 0 means the time ran out, and kSockFailed
    // can be set without having been wanted.
    return ready < 0 ? -1 : entry.ready;
}

// Only the ip is written; the port stays as the caller set it. A name that is not a dotted address
// goes to the system resolver, which may block for a while.
bool Sock_Resolve(const char* host, SocketAddress* address) {
    if (host == nullptr) return false;
    if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
    in_addr dotted{};
    if (inet_pton(AF_INET, host, &dotted) == 1) {
        address->ip = ntohl(dotted.s_addr);
        return true;
    }
    // IPv4 only: asked for any family, "localhost" and friends may answer ::1 first.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    const int error = getaddrinfo(host, nullptr, &hints, &found);
    if (error != 0 || found == nullptr) {
        // EAI_SYSTEM means the cause is in errno. Other resolver codes are negative and errno
        // values positive, so both kinds share one variable without clashing.
        t_lastError = error == EAI_SYSTEM ? errno : error;
        return false;
    }
    // Only the first address found is used, copied out before the list is freed.
    address->ip = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
}

void Sock_FormatAddress(uint32_t ip, char (&text)[kAddressTextBytes]) {
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (ip >> 24) & 0xFFu, (ip >> 16) & 0xFFu, (ip >> 8) & 0xFFu,
                  ip & 0xFFu);
}

int Sock_LastError() { return t_lastError; }

// EINPROGRESS belongs here because a non-blocking connect reports it where other calls give
// EAGAIN.
bool Sock_WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS; }

bool Sock_Interrupted(int error) { return error == EINTR; }

bool Sock_IsUnreachable(int error) {
    return error == ECONNREFUSED || error == ETIMEDOUT || error == ENETUNREACH || error == EHOSTUNREACH;
}

const char* Sock_ErrorText(int error) {
    for (const ErrorText& entry : kErrorTexts)
        if (entry.error == error) return entry.text;
    // A code without a row, such as ECONNRESET, gives null, so callers need a text of their own
    // for it.
    return nullptr;
}
