// Reliable UDP: datagrams a script sends on a socket in reliable mode carry a checksum and a
// sequence number and are sent again until the receiver acknowledges them; the receiver drops
// damaged and duplicate datagrams and acknowledges the rest in batches. No handshake, no ordering.
//
//   | u32 CRC-32 of bytes 4.. | u8 kind | 3 zero bytes | u32 sequence | payload or u32 numbers |
//   kind 0 plain (payload from offset 8), 1 reliable, 2 acknowledgements
//
// Any sender can make the receiver keep state for it, spoofed ones included, so the state is
// capped: peers per socket, idle peers expire, pending datagrams per socket.
#pragma once
#include <cstdint>
#include <vector>

enum RelyKind : uint8_t {
    kRelyPlain = 0,
    kRelyReliable = 1,
    kRelyAcknowledge = 2,
};

constexpr int32_t kRelyHeaderBytes = 12;
constexpr int32_t kRelyRingSize = 255;
constexpr int64_t kRelyResendMicros = 3000000;
constexpr int64_t kRelyAckIntervalMicros = 1000000;
constexpr int32_t kRelyMaxPeersPerSocket = 64;
constexpr int64_t kRelyPeerIdleMicros = 60000000;
constexpr int32_t kRelyMaxPendingPerSocket = 1024;

// Sends one reliable datagram and queues it for resending: the payload bytes sent, -4 when no
// more than the header went, or the send's negative result.
int32_t Rely_SendReliable(int32_t socketId, const char* host, int32_t port, const uint8_t* bytes, int32_t size);
// Checks a datagram that arrived on a socket in reliable mode: the offset of the payload to
// deliver, or -1 when nothing is to be delivered.
int32_t Rely_CheckIncoming(int32_t socketId, const uint8_t* bytes, int32_t length, const char* address, int32_t port);
// Once per frame: flushes overdue acknowledgements, expires idle peers, resends at most one
// overdue datagram.
void Rely_Poll();
// Drops the peers and pending datagrams of a destroyed socket.
void Rely_ForgetSocket(int32_t socketId);
// Drops everything (shutdown).
void Rely_Reset();

// For tests and diagnostics.
int32_t Rely_PeerCount();
std::vector<uint32_t> Rely_PendingSequences();
// Builds a datagram as Rely_SendReliable does (checksum included).
std::vector<uint8_t> Rely_BuildDatagram(uint8_t kind, uint32_t sequence, const uint8_t* bytes, int32_t size);
