// One TCP or UDP endpoint of the network built-ins and of the debugger: the handle, the buffers of
// one connection, connecting with or without the handshake, reassembly of framed stream data and
// delivery of every received message to scripts. Everything runs on the main thread; handles are
// non-blocking and polled once per frame (NetProtocol.h has the wire formats).
#pragma once
#include <cstdint>

#include "Files/IO/Posix/PosixSockets.h"

class zvServer;
class IBuffer;
struct tagIConsole;

enum zvSocketKind : int32_t {
    kSocketTcp = 0,
    kSocketUdp = 1,
    kSocketBluetooth = 2,  // refused by the built-ins
};

enum zvSocketState : int32_t {
    kSocketNew = 0,
    kSocketGreeted = 1,  // a server's client that has been greeted and must answer
    kSocketConnected = 2,
    kSocketClosed = 3,
};

enum class HandshakeResult { Failed, Waiting, Connected };

// What the stream reassembly and the client's side of the handshake read from and answer
// through: the socket's own handle when the network poll runs them, bytes in memory when the
// fuzz target does. Either way the same reassembly and handshake code runs over it.
class StreamWire {
public:
    virtual ~StreamWire() = default;
    // Bytes that can be read now without waiting; 0 or less when none.
    virtual int32_t Pending() = 0;
    // Reads up to count bytes: how many came, 0 or less when none did.
    virtual int32_t Receive(uint8_t* out, int32_t count) = 0;
    // What the send answers: the bytes sent, or a negative error.
    virtual int32_t Send(const void* bytes, int32_t length) = 0;
    // The peer has closed the stream: readable, with nothing to read.
    virtual bool PeerClosed() = 0;
};

constexpr int32_t kScriptReceiveBytes = 65536;
constexpr int32_t kClientReceiveBytes = 4096;
constexpr int32_t kDefaultSocketTimeoutMs = 120;
constexpr int32_t kHandshakeWaitMs = 5000;
constexpr int32_t kDatagramGrowthBytes = 32768;

// Settings of the whole layer (network_set_config).
struct NetConfig {
    int32_t connectTimeoutMs = 50000;
    bool nonBlockingConnect = false;
};
extern NetConfig g_NetConfig;

class zvSocket {
public:
    // With withReceiveBuffer a 4096-byte receive buffer is made at once.
    zvSocket(SocketHandle handle, int32_t kind, bool withReceiveBuffer);
    ~zvSocket();
    zvSocket(const zvSocket&) = delete;
    zvSocket& operator=(const zvSocket&) = delete;

    bool AllocReceiveBuffer(int32_t size);
    // A datagram handle for kind 1 (non-blocking), a stream handle otherwise.
    bool CreateHandle();
    // Readies a server's listening handle: 0, or -1 (the failure printed).
    int32_t Open();
    // To a local address (kAnyAddress: every interface); one retry with address reuse.
    int32_t Bind(uint32_t address, int32_t port);
    int32_t Listen(int32_t backlog);
    SocketHandle Accept(SocketAddress* peer);

    // 0 when connected, or when a non-blocking connect has begun; -1 otherwise.
    int32_t Connect(const char* host, int32_t port);
    // Connect, then the client side of the handshake (blocking unless connects are non-blocking).
    int32_t ConnectWithHandshake(const char* host, int32_t port);
    // Per frame: finishes a non-blocking connect and runs the handshake step by step.
    void PollConnect();
    // One step of the client's side of the handshake, reading the greeting and the confirmation
    // from the wire and sending the answer through it.
    HandshakeResult HandshakeStep(StreamWire& wire);

    int32_t SetTimeouts(int32_t receiveMs, int32_t sendMs);
    int32_t BytesPending() const;

    int32_t Send(const void* bytes, int32_t length);
    // The bytes behind the packet header in one send; what the send answers (header included).
    int32_t SendPacket(const void* bytes, int32_t length);
    // One datagram, with or without the packet header: the send's error (negative) or the bytes
    // asked for (header included).
    int32_t SendUDP(const char* host, int32_t port, const void* bytes, int32_t length, bool withHeader);
    // 0 when all went, -1 when the host is unknown (nothing sent), -2 when sending failed, -3 when
    // fewer bytes went.
    int32_t SendTo(const char* host, int32_t port, const void* bytes, int32_t length);
    int32_t SendBroadcast(int32_t port, const void* bytes, int32_t length);

    // Reads and reassembles stream data; each message goes to the server's OnData (when given)
    // or to DeliverData. A frame that the peer's close cuts short is dropped. False when nothing
    // was read (a server's client has gone) or when a frame was refused.
    bool ReceiveTCP(zvServer* server);
    // The same over any wire (the handle's is the one above).
    bool ReceiveTCP(zvServer* server, StreamWire& wire);
    // Reads every pending datagram.
    void ReceiveUDP();
    // One datagram that arrived from peerAddress:peerPort: checked by reliable UDP on a socket in
    // reliable mode, then delivered.
    void TakeDatagram(const uint8_t* bytes, int32_t length);
    // Hands one message to scripts as a data event; a message that begins with the packet header
    // is delivered without it (at most the bytes that arrived).
    void DeliverData(int32_t length, const uint8_t* bytes);
    // Reads until wanted bytes are in the receive buffer, the peer closes or timeoutMs passes
    // (servers of the table are serviced while nothing comes). Answers the bytes read.
    int32_t WaitForData(int32_t timeoutMs, int32_t wanted);

    // The connection has ended for good: the peer closed it (a read answers 0), it failed (a read
    // fails other than "would block" or "interrupted"), or its handle was closed. A socket that is
    // merely readable with nothing left (another pass read it first) has not ended.
    bool ConnectionEnded();

    // Shuts down and closes the handle: -1 when there was none.
    int32_t Close();

    SocketHandle handle = kNoSocket;
    SocketHandle broadcastHandle = kNoSocket;
    int32_t kind = kSocketTcp;
    int32_t state = kSocketNew;
    bool debuggerSocket = false;
    bool connecting = false;
    bool connectFailed = false;  // the connect under way was refused: it ends at the time-out
    bool handshakeAfterConnect = false;
    bool handshaking = false;
    bool reliable = false;
    int32_t handshakeStep = 0;
    int64_t handshakeStart = 0;
    int64_t connectStart = 0;
    IBuffer* replyBuffer = nullptr;  // debugger sockets only
    uint8_t* receiveBuffer = nullptr;
    int32_t receiveCapacity = 0;
    uint8_t* sendBuffer = nullptr;
    int32_t sendCapacity = 0;
    int32_t id = -1;  // the slot in the socket table
    char peerAddress[kAddressTextBytes] = {};
    int32_t peerPort = 0;
    int32_t receiveTimeout = kDefaultSocketTimeoutMs;
    int32_t sendTimeout = kDefaultSocketTimeoutMs;
    int32_t expected = 0;  // size of the frame being reassembled: 0 none begun, -1 unframed data
    int32_t received = 0;

    // Lifetime. Events run script code in the middle of a receive; a script may destroy the
    // socket there. Callers that keep using a socket across an event hold it (SocketUse), and a
    // destroyed socket that is held is only closed; the last holder deletes it.
    uint64_t serial = 0;  // unique over the run: tells a new socket at a reused address apart
    int32_t useCount = 0;
    bool deletePending = false;
    // Destroyed while held, or its handle closed: loops over it stop.
    bool Gone() const { return deletePending || handle == kNoSocket; }

private:
    // The socket's handle as a wire.
    class HandleWire;
    // The end of a framed message, or unframed data: hand it over and start afresh.
    void HandOver(zvServer* server, int32_t count);
    // A header claiming more than the frame cap: the connection is closed.
    void RefuseFrame(const zvServer* server);
    // True when the peer has closed the stream (readable with nothing to read).
    bool PeerClosed();
    void CloseHandle();
};

// Deletes a socket now, or (while it is held) closes it and leaves the delete to its last holder.
void zvSocket_Delete(zvSocket* socket);

class SocketUse {
public:
    explicit SocketUse(zvSocket* socket) : m_socket(socket) {
        if (m_socket != nullptr) ++m_socket->useCount;
    }
    ~SocketUse();
    SocketUse(const SocketUse&) = delete;
    SocketUse& operator=(const SocketUse&) = delete;

private:
    zvSocket* m_socket;
};

// The host's IPv4 address ("localhost" is 127.0.0.1); false when it has none.
bool Net_ResolveAddress(const char* host, SocketAddress* address);
// The host's dotted address; false when it has none.
bool Net_ResolveToText(const char* host, char (&text)[kAddressTextBytes]);
// Prints the text of the layer's last error on the debug console (errors without one print
// nothing).
void Net_LogWinsockError();
// 16 bytes a line: "%08x :: ", " %02x" per byte, a tab, then letters and digits as they are and
// every other byte as '.'. Peer bytes reach the console only through "%s".
void Net_HexDump(tagIConsole* console, const uint8_t* bytes, int32_t length);
// Reads the next datagram waiting on a handle into a memory-manager buffer, grown first (in
// kDatagramGrowthBytes steps) when the datagram is larger; the sender is written out. Answers the
// datagram's size, or 0 or less when none was read (nothing waits, an error, an empty datagram).
int32_t Net_ReadDatagram(SocketHandle handle, uint8_t*& buffer, int32_t& capacity, char (&sender)[kAddressTextBytes],
                         int32_t* senderPort);
// Grows a memory-manager block to at least wanted bytes; false (block kept) when it cannot.
bool Net_GrowBlock(uint8_t*& block, int32_t& capacity, int64_t wanted);
