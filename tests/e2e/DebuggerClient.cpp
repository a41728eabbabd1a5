/*
 * Speaks the client side of the debug server's protocol over loopback TCP and collects datagrams
 * on a loopback UDP socket. Requests are gathered field by field in a DebugArgs, framed by Send
 * and written out whole; Receive cuts the incoming stream back into replies, which a DebugReply
 * reads through a moving cursor. Received bytes that no call has consumed yet wait in m_pending,
 * shared by Receive and ReadRaw. Socket reads poll in 50 ms slices, so a deadline is noticed soon
 * after it passes.
 */
#include "DebuggerClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "Files/Networking/NetProtocol.h"
#include "LoopbackPeer.h"

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point After(double seconds) {
    return Clock::now() + std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
}

// The kernel may take only part of the buffer, so this repeats from the first unsent byte.
// MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end the test
// process.
bool SendAll(int fd, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        const ssize_t n = send(fd, bytes, count, MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

DebugArgs& DebugArgs::U32(uint32_t value) {
    uint8_t at[4];
    Wire_PutU32(at, value);
    m_bytes.insert(m_bytes.end(), at, at + 4);
    return *this;
}
DebugArgs& DebugArgs::U64(uint64_t value) {
    // Low word first: 0x0000000100000002 goes out as 2, then 1.
    U32(static_cast<uint32_t>(value));
    return U32(static_cast<uint32_t>(value >> 32));
}
DebugArgs& DebugArgs::F64(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return U64(bits);
}
DebugArgs& DebugArgs::String(const std::string& text) {
    // The count includes the closing zero, so "abc" is sent as 4 followed by four bytes.
    U32(static_cast<uint32_t>(text.size() + 1));
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    m_bytes.push_back(0);
    return *this;
}
DebugArgs& DebugArgs::Bytes(const std::vector<uint8_t>& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

uint32_t DebugReply::U32() {
    // A short read moves the cursor to the end, so later fields fail too instead of being read
    // from a wrong offset. Nothing clears m_failed, so one check after a series of reads is
    // enough.
    if (m_at + 4 > m_bytes.size()) {
        m_failed = true;
        m_at = m_bytes.size();
        return 0;
    }
    const uint32_t value = Wire_GetU32(m_bytes.data() + m_at);
    m_at += 4;
    return value;
}
uint64_t DebugReply::U64() {
    // Read in its own statement because the operands of | have no fixed evaluation order; two
    // calls in one expression could swap the words.
    const uint64_t low = U32();
    return low | uint64_t{U32()} << 32;
}
double DebugReply::F64() {
    const uint64_t bits = U64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
float DebugReply::F32() {
    const uint32_t bits = U32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
std::string DebugReply::String() {
    const uint32_t count = U32();
    // Even an empty string has count 1 for its zero, so 0 is malformed, and count - 1 below would
    // wrap.
    if (count == 0 || m_at + count > m_bytes.size()) {
        m_failed = true;
        m_at = m_bytes.size();
        return {};
    }
    std::string text(reinterpret_cast<const char*>(m_bytes.data() + m_at), count - 1);
    m_at += count;
    return text;
}
std::vector<uint8_t> DebugReply::Bytes(size_t count) {
    if (m_at + count > m_bytes.size()) {
        m_failed = true;
        m_at = m_bytes.size();
        return {};
    }
    std::vector<uint8_t> out(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at),
                             m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at + count));
    m_at += count;
    return out;
}
void DebugReply::Skip(size_t count) { Bytes(count); }
uint32_t DebugReply::SkipValue() {
    const uint32_t kind = U32();
    // The low 24 bits choose how much payload to pass over; the caller still gets the whole word.
    // Kinds not listed are taken to have no payload.
    switch (kind & 0xFFFFFF) {
        case 0:
        case 13:
        case 2:
        case 3:
        case 6:
        case 10: Skip(8); break;
        case 1: String(); break;
        case 7: Skip(4); break;
        default: break;
    }
    return kind;
}
double DebugReply::Number() {
    const uint32_t kind = U32() & 0xFFFFFF;
    if (kind == 0 || kind == 13) return F64();
    if (kind == 7) return S32();
    // The payload of a non-number is still consumed, so the next read starts at the following
    // field.
    if (kind == 1) String();
    else if (kind == 2 || kind == 3 || kind == 6 || kind == 10) Skip(8);
    return 0.0;
}

DebuggerClient::~DebuggerClient() { Close(); }

void DebuggerClient::Close() {
    if (m_fd >= 0) close(m_fd);
    // Resetting the descriptor makes a repeated Close harmless, and dropping m_pending keeps old
    // bytes out of the next connection.
    m_fd = -1;
    m_pending.clear();
}

bool DebuggerClient::ConnectRaw(int port, double seconds) {
    Close();
    const auto deadline = After(seconds);
    while (Clock::now() < deadline) {
        // Each attempt needs a new socket, since the state of one whose connect failed is
        // unspecified.
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = Loopback(port);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            m_fd = fd;
            return true;
        }
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool DebuggerClient::Connect(int port, double seconds) {
    if (!ConnectRaw(port, seconds)) return false;
    const std::string greeting = ReadRaw(kGreetingBytes, 10);
    if (greeting.size() != static_cast<size_t>(kGreetingBytes) ||
        !Wire_IsGreeting(reinterpret_cast<const uint8_t*>(greeting.data()), kGreetingBytes))
        return false;
    uint8_t answer[kAnswerBytes];
    Wire_PutAnswer(answer);
    if (!SendAll(m_fd, answer, sizeof answer)) return false;
    const std::string confirmation = ReadRaw(kConfirmationBytes, 10);
    return Wire_IsConfirmation(reinterpret_cast<const uint8_t*>(confirmation.data()),
                               static_cast<int64_t>(confirmation.size()));
}

bool DebuggerClient::Send(uint32_t command, const DebugArgs& args) {
    DebugArgs request;
    // The length word counts the four header words as well: 16 with no arguments, 20 with one U32.
    request.U32(kDebuggerTag).U32(kDebuggerHeaderSize).U32(static_cast<uint32_t>(16 + args.bytes().size())).U32(command);
    request.Bytes(args.bytes());
    return SendRaw(request.bytes());
}

bool DebuggerClient::SendRaw(const std::vector<uint8_t>& bytes) { return m_fd >= 0 && SendAll(m_fd, bytes.data(), bytes.size()); }

DebugReply DebuggerClient::Receive(double seconds) {
    const auto deadline = After(seconds);
    for (;;) {
        // The second word is the reply's full length, header included. With 30 bytes pending and a
        // length of 20, the first 20 are returned and 10 stay for the next call. This comes before
        // the deadline check, so a reply already buffered is returned even when no time is left.
        if (m_pending.size() >= 12) {
            const uint32_t length = Wire_GetU32(m_pending.data() + 4);
            if (length >= 12 && m_pending.size() >= length) {
                std::vector<uint8_t> reply(m_pending.begin(), m_pending.begin() + length);
                m_pending.erase(m_pending.begin(), m_pending.begin() + length);
                return DebugReply(std::move(reply));
            }
        }
        if (m_fd < 0 || Clock::now() >= deadline) return DebugReply();
        pollfd wait{m_fd, POLLIN, 0};
        if (poll(&wait, 1, 50) <= 0) continue;
        uint8_t chunk[65536];
        const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0) return DebugReply();
        m_pending.insert(m_pending.end(), chunk, chunk + n);
    }
}

DebugReply DebuggerClient::Request(uint32_t command, const DebugArgs& args, double seconds) {
    if (!Send(command, args)) return DebugReply();
    // Replies are matched by order alone: an unread earlier reply would be returned here instead.
    return Receive(seconds);
}

std::string DebuggerClient::ReadRaw(size_t count, double seconds) {
    std::string got(m_pending.begin(), m_pending.end());
    m_pending.clear();
    const auto deadline = After(seconds);
    while (got.size() < count && m_fd >= 0 && Clock::now() < deadline) {
        pollfd wait{m_fd, POLLIN, 0};
        if (poll(&wait, 1, 50) <= 0) continue;
        char chunk[512];
        // Never takes more than is still missing, so bytes after a handshake message stay in the
        // socket for Receive.
        const ssize_t n = recv(m_fd, chunk, std::min(sizeof chunk, count - got.size()), 0);
        if (n <= 0) break;
        got.append(chunk, static_cast<size_t>(n));
    }
    // Only bytes left over in m_pending can exceed count: 20 pending with count 8 returns 8 and
    // puts 12 back.
    if (got.size() > count) {
        m_pending.assign(got.begin() + static_cast<std::ptrdiff_t>(count), got.end());
        got.resize(count);
    }
    return got;
}

bool DebuggerClient::WaitClosed(double seconds) {
    m_pending.clear();
    const auto deadline = After(seconds);
    while (m_fd >= 0 && Clock::now() < deadline) {
        pollfd wait{m_fd, POLLIN, 0};
        if (poll(&wait, 1, 50) <= 0) continue;
        char chunk[4096];
        // A reset connection counts as closed, just like an orderly end. The descriptor stays open
        // until Close.
        if (recv(m_fd, chunk, sizeof chunk, 0) <= 0) return true;
    }
    return false;
}

UdpListener::UdpListener() {
    m_fd = socket(AF_INET, SOCK_DGRAM, 0);
    // Port 0 lets the system pick a free port, which is read back after bind.
    const sockaddr_in any = Loopback(0);
    bind(m_fd, reinterpret_cast<const sockaddr*>(&any), sizeof any);
    m_port = BoundPort(m_fd);
}

UdpListener::~UdpListener() {
    if (m_fd >= 0) close(m_fd);
}

std::vector<uint8_t> UdpListener::Receive(double seconds) {
    const auto deadline = After(seconds);
    while (Clock::now() < deadline) {
        pollfd wait{m_fd, POLLIN, 0};
        if (poll(&wait, 1, 50) <= 0) continue;
        uint8_t datagram[2048];
        const ssize_t n = recv(m_fd, datagram, sizeof datagram, 0);
        // One recv takes one datagram, cut at 2048 bytes. An empty datagram looks the same as a
        // timeout.
        if (n >= 0) return std::vector<uint8_t>(datagram, datagram + n);
    }
    return {};
}

