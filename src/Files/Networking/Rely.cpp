/*
 * Reliable datagrams over UDP for the socket table. An outgoing datagram takes the next sequence
 * number, is sent at once and waits in s_pending until an acknowledgement names its number, its
 * socket or destination is dropped, or the socket's cap pushes it out. An incoming one passes the
 * checksum, then its number goes into the ring of its sender in s_peers, which both detects
 * duplicates and collects the numbers to acknowledge. Acknowledgements travel through the same
 * queue as reliable data, so a lost one is resent too. Rely_Poll drives all the timing and has to
 * run regularly for batches, expiry and resends to happen.
 */
#include "Files/Networking/Rely.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

#include "Files/Context/Clock.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/zvSocket.h"
#include "Files/Support/Common.h"
#include "Platform/Crc32.h"

namespace {

// A sender seen on a socket in reliable mode: the ring of sequence numbers received from it, up
// to the acknowledged index sent back already.
struct RelyPeer {
    std::string address;
    int32_t port = 0;
    int32_t socketId = -1;
    // Zero-filled, so number 0 always counts as already received until the ring has been
    // overwritten; s_nextSequence starts at 1 for that reason to hold no conflict.
    uint32_t received[kRelyRingSize] = {};
    uint8_t acknowledged = 0;
    uint8_t next = 0;
    int64_t lastAcknowledged = 0;
    int64_t lastHeard = 0;

    // Both indexes run 0 to 254, so a negative difference means next has wrapped: acknowledged 250
    // and next 3 give -247 + 255 = 8. Equal indexes mean nothing is pending.
    int32_t Pending() const {
        const int32_t count = next - acknowledged;
        return count < 0 ? count + kRelyRingSize : count;
    }
};

// A reliable or acknowledgement datagram sent and not yet acknowledged. The bytes are the
// layer's own (scripts cannot reach them).
struct RelyPending {
    uint32_t sequence = 0;
    std::vector<uint8_t> packet;
    std::string host;
    int32_t port = 0;
    int32_t socketId = -1;
    int64_t lastSent = 0;
};

// One counter for the whole program, whatever the socket or peer.
uint32_t s_nextSequence = 1;
std::vector<RelyPeer> s_peers;       // creation order
// Entries join at the back with a fresh lastSent, and a resend moves its entry there, so the front
// is the one sent longest ago.
std::deque<RelyPending> s_pending;   // oldest first

void PutHeader(uint8_t* packet, uint32_t crc, uint8_t kind, uint32_t sequence) {
    Wire_PutU32(packet, crc);
    packet[4] = kind;
    packet[5] = packet[6] = packet[7] = 0;
    Wire_PutU32(packet + 8, sequence);
}

// The socket is looked up again for each send, since a queued datagram holds only the id and the
// slot may have been freed meanwhile. The result counts the header bytes too.
int32_t SendThrough(int32_t socketId, const std::string& host, int32_t port, const std::vector<uint8_t>& packet) {
    zvSocket* socket = Network_SendingSocket(socketId);
    if (socket == nullptr) return -1;
    return socket->SendUDP(host.c_str(), port, packet.data(), static_cast<int32_t>(packet.size()), false);
}

// Keeps at most the cap of pending datagrams per socket: the oldest of the socket makes room.
void MakeRoomFor(int32_t socketId) {
    const auto count = std::count_if(s_pending.begin(), s_pending.end(),
                                     [socketId](const RelyPending& p) { return p.socketId == socketId; });
    // Runs before the new entry is added: at 1024 one goes, and the push brings the socket back to
    // 1024.
    if (count < kRelyMaxPendingPerSocket) return;
    const auto oldest = std::find_if(s_pending.begin(), s_pending.end(),
                                     [socketId](const RelyPending& p) { return p.socketId == socketId; });
    if (oldest != s_pending.end()) s_pending.erase(oldest);
}

// Sends a datagram of a kind that is resent until acknowledged; answers what the send answered.
int32_t SendQueued(uint8_t kind, int32_t socketId, const std::string& host, int32_t port, const uint8_t* bytes,
                   int32_t size) {
    const uint32_t sequence = s_nextSequence++;
    RelyPending pending;
    pending.sequence = sequence;
    pending.packet = Rely_BuildDatagram(kind, sequence, bytes, size);
    pending.host = host;
    pending.port = port;
    pending.socketId = socketId;
    pending.lastSent = Timer_Now();
    // The datagram is queued whatever this answers, so a failed first send is tried again by
    // Rely_Poll.
    const int32_t result = SendThrough(socketId, host, port, pending.packet);
    MakeRoomFor(socketId);
    s_pending.push_back(std::move(pending));
    return result;
}

void Flush(RelyPeer& peer) {
    const int32_t count = peer.Pending();
    if (count == 0) return;
    std::vector<uint8_t> list(static_cast<size_t>(count) * 4);
    for (int32_t i = 0; i < count; ++i)
        Wire_PutU32(&list[static_cast<size_t>(i) * 4], peer.received[(peer.acknowledged + i) % kRelyRingSize]);
    SendQueued(kRelyAcknowledge, peer.socketId, peer.address, peer.port, list.data(), static_cast<int32_t>(list.size()));
    // The numbers now live in the queued datagram, which is resent if lost, so the ring can let go
    // of them at once.
    peer.acknowledged = peer.next;
    peer.lastAcknowledged = Timer_Now();
}

// Drops the datagrams still waiting to reach one destination of one socket.
void DropPendingTo(int32_t socketId, const std::string& host, int32_t port) {
    std::erase_if(s_pending, [&](const RelyPending& p) { return p.socketId == socketId && p.port == port && p.host == host; });
}

// The reference holds only until s_peers next grows or shrinks.
RelyPeer& FindOrAddPeer(int32_t socketId, const char* address, int32_t port, int64_t now) {
    for (RelyPeer& peer : s_peers)
        if (peer.socketId == socketId && peer.port == port && peer.address == address) return peer;
    // At the cap the peer heard from longest ago makes room, with what is still queued for it.
    int32_t onSocket = 0;
    auto quietest = s_peers.end();
    for (auto it = s_peers.begin(); it != s_peers.end(); ++it) {
        if (it->socketId != socketId) continue;
        ++onSocket;
        if (quietest == s_peers.end() || it->lastHeard < quietest->lastHeard) quietest = it;
    }
    if (onSocket >= kRelyMaxPeersPerSocket && quietest != s_peers.end()) {
        DropPendingTo(quietest->socketId, quietest->address, quietest->port);
        s_peers.erase(quietest);
    }
    RelyPeer peer;
    peer.address = address;
    peer.port = port;
    peer.socketId = socketId;
    // Starting from now rather than 0 gives the first batch a full interval to fill.
    peer.lastAcknowledged = now;
    peer.lastHeard = now;
    s_peers.push_back(peer);
    return s_peers.back();
}

// True when the number is new from this sender (it is then recorded).
bool Record(int32_t socketId, const char* address, int32_t port, uint32_t sequence) {
    const int64_t now = Timer_Now();
    RelyPeer& peer = FindOrAddPeer(socketId, address, port, now);
    peer.lastHeard = now;
    // The whole ring is searched, not just the pending part, so a number already acknowledged is
    // still recognised until 255 newer ones have overwritten it.
    if (std::find(std::begin(peer.received), std::end(peer.received), sequence) != std::end(peer.received)) {
        DebugConsole->Output("Already received packet %d from %s:%d\n", static_cast<int32_t>(sequence), address, port);
        return false;
    }
    peer.received[peer.next] = sequence;
    peer.next = static_cast<uint8_t>((peer.next + 1) % kRelyRingSize);
    // Flushes at 254 pending numbers. One more would bring next level with acknowledged, which
    // Pending reads as empty, and the whole batch would be lost.
    if ((peer.next + 1) % kRelyRingSize == peer.acknowledged) Flush(peer);
    return true;
}

void RemovePending(uint32_t sequence) {
    const auto found = std::find_if(s_pending.begin(), s_pending.end(),
                                    [sequence](const RelyPending& p) { return p.sequence == sequence; });
    if (found != s_pending.end()) s_pending.erase(found);
}

}  // namespace

std::vector<uint8_t> Rely_BuildDatagram(uint8_t kind, uint32_t sequence, const uint8_t* bytes, int32_t size) {
    std::vector<uint8_t> packet(static_cast<size_t>(kRelyHeaderBytes) + static_cast<size_t>(std::max(size, 0)));
    // The checksum covers kind, padding and sequence, so these must be in place before it is
    // computed; the second call then fills in the first four bytes.
    PutHeader(packet.data(), 0, kind, sequence);
    if (size > 0) std::memcpy(packet.data() + kRelyHeaderBytes, bytes, static_cast<size_t>(size));
    const uint32_t crc = Crc32_Buffer(packet.data() + 4, static_cast<int32_t>(packet.size()) - 4);
    PutHeader(packet.data(), crc, kind, sequence);
    return packet;
}

int32_t Rely_SendReliable(int32_t socketId, const char* host, int32_t port, const uint8_t* bytes, int32_t size) {
    if (size < 0) return -1;
    const int32_t sent = SendQueued(kRelyReliable, socketId, host != nullptr ? host : "", port, bytes, size);
    if (sent < 0) return sent;
    // The payload count leaves out the header: 112 bytes sent answer 100, while an empty payload
    // sends 12 and answers -4.
    if (sent <= kRelyHeaderBytes) return -4;
    return sent - kRelyHeaderBytes;
}

int32_t Rely_CheckIncoming(int32_t socketId, const uint8_t* bytes, int32_t length, const char* address, int32_t port) {
    // The length test comes first: it keeps the checksum's length from going negative and the
    // four-byte read inside the datagram.
    if (length < 4 || Crc32_Buffer(bytes + 4, length - 4) != Wire_GetU32(bytes)) {
        DebugConsole->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", address, port);
        return -1;
    }
    const uint8_t kind = length > 4 ? bytes[4] : 0xFF;
    // Plain datagrams carry no number that is looked at, so they are neither recorded nor
    // acknowledged, and duplicates are delivered.
    if (kind == kRelyPlain && length >= 8) return 8;
    if ((kind == kRelyReliable || kind == kRelyAcknowledge) && length >= kRelyHeaderBytes) {
        // Acknowledgements are recorded like data, so they are acknowledged in turn and a repeated
        // one is dropped here.
        if (!Record(socketId, address, port, Wire_GetU32(bytes + 8))) return -1;
        if (kind == kRelyReliable) return kRelyHeaderBytes;
        // A trailing piece shorter than four bytes is ignored.
        for (int32_t at = kRelyHeaderBytes; at + 4 <= length; at += 4) RemovePending(Wire_GetU32(bytes + at));
        return -1;
    }
    DebugConsole->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
    return -1;
}

void Rely_Poll() {
    const int64_t now = Timer_Now();
    for (RelyPeer& peer : s_peers)
        if (now - peer.lastAcknowledged > kRelyAckIntervalMicros && peer.Pending() > 0) Flush(peer);
    // Idle peers go, and with them what was still being resent to them.
    for (auto it = s_peers.begin(); it != s_peers.end();) {
        if (now - it->lastHeard > kRelyPeerIdleMicros) {
            DropPendingTo(it->socketId, it->address, it->port);
            it = s_peers.erase(it);
        } else {
            ++it;
        }
    }
    if (s_pending.empty()) return;
    // Checking the front is enough: if it is not overdue, no entry behind it is.
    if (static_cast<double>(now - s_pending.front().lastSent) / 1000000.0 <=
        static_cast<double>(kRelyResendMicros) / 1000000.0)
        return;
    RelyPending oldest = std::move(s_pending.front());
    s_pending.pop_front();
    SendThrough(oldest.socketId, oldest.host, oldest.port, oldest.packet);
    oldest.lastSent = Timer_Now();
    s_pending.push_back(std::move(oldest));
}

void Rely_ForgetSocket(int32_t socketId) {
    std::erase_if(s_pending, [socketId](const RelyPending& p) { return p.socketId == socketId; });
    std::erase_if(s_peers, [socketId](const RelyPeer& p) { return p.socketId == socketId; });
}

// The sequence counter runs on, since receivers may still hold the earlier numbers and would drop
// reused ones as duplicates.
void Rely_Reset() {
    s_pending.clear();
    s_peers.clear();
}

int32_t Rely_PeerCount() { return static_cast<int32_t>(s_peers.size()); }

std::vector<uint32_t> Rely_PendingSequences() {
    std::vector<uint32_t> sequences;
    for (const RelyPending& p : s_pending) sequences.push_back(p.sequence);
    return sequences;
}
