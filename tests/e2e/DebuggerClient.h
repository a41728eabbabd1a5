// A debugger client for tests: connects to a game's debug server over 127.0.0.1, answers its
// greeting with the handshake words of NetProtocol.h, sends framed requests and reads whole
// replies. Every wait is bounded; a wait that runs out gives an empty result.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A request's arguments, little-endian.
class DebugArgs {
public:
    DebugArgs& U32(uint32_t value);
    DebugArgs& S32(int32_t value) { return U32(static_cast<uint32_t>(value)); }
    DebugArgs& U64(uint64_t value);
    DebugArgs& F64(double value);
    DebugArgs& String(const std::string& text);  // counted, with its closing zero
    DebugArgs& Bytes(const std::vector<uint8_t>& bytes);
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Reads a reply's fields in order; a read past the end sets failed and gives zeros.
class DebugReply {
public:
    DebugReply() = default;
    explicit DebugReply(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    bool empty() const { return m_bytes.empty(); }
    size_t size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    size_t position() const { return m_at; }
    bool failed() const { return m_failed; }

    uint32_t U32();
    int32_t S32() { return static_cast<int32_t>(U32()); }
    uint64_t U64();
    double F64();
    float F32();
    std::string String();
    std::vector<uint8_t> Bytes(size_t count);
    void Skip(size_t count);
    // Skips one DebugValue and gives its kind word.
    uint32_t SkipValue();
    // A DebugValue that holds a number (0 for other kinds).
    double Number();

private:
    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
    bool m_failed = false;
};

class DebuggerClient {
public:
    DebuggerClient() = default;
    ~DebuggerClient();
    DebuggerClient(const DebuggerClient&) = delete;
    DebuggerClient& operator=(const DebuggerClient&) = delete;

    // Connects (trying again until the server listens or seconds pass) without the handshake.
    bool ConnectRaw(int port, double seconds = 30);
    // Connects and completes the handshake: the greeting, the answer, the confirmation.
    bool Connect(int port, double seconds = 30);
    void Close();
    bool connected() const { return m_fd >= 0; }

    bool Send(uint32_t command, const DebugArgs& args = DebugArgs());
    // Sends bytes as they are (malformed requests).
    bool SendRaw(const std::vector<uint8_t>& bytes);
    // The next whole reply, header included; empty when none came in time.
    DebugReply Receive(double seconds = 15);
    // Send, then Receive.
    DebugReply Request(uint32_t command, const DebugArgs& args = DebugArgs(), double seconds = 15);
    // Up to count raw bytes (what came before the peer closed or the time ran out).
    std::string ReadRaw(size_t count, double seconds = 5);
    // Reads and drops what comes until the peer closes the connection (true) or the time runs out.
    bool WaitClosed(double seconds = 30);

private:
    int m_fd = -1;
    std::vector<uint8_t> m_pending;
};

// A UDP socket on 127.0.0.1 and a free port, for the game's ping.
class UdpListener {
public:
    UdpListener();
    ~UdpListener();
    int port() const { return m_port; }
    // The next datagram, or empty when none came in time.
    std::vector<uint8_t> Receive(double seconds);

private:
    int m_fd = -1;
    int m_port = 0;
};
