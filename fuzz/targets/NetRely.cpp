// Datagrams arriving on a UDP socket of the table, plain or in reliable mode: reliable UDP checks
// each one's checksum and kind, records sequence numbers per sender (at most 64 senders a socket),
// takes acknowledgements off the resend queue, and delivers the rest.
// Input: a byte whose lowest bit puts the socket in reliable mode, then datagrams, each a byte
// naming its sender (one of 256 addresses and ports), a 16-bit little-endian length and its bytes.
#include <cstdio>
#include <vector>

#include "FuzzSupport.h"
#include "NetWire.h"
#include "Files/Networking/Rely.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(false);
    if (size < 1) return 0;
    NetFuzz_Run([&] {
        // No handle: the acknowledgements and resends reliable UDP sends go nowhere.
        auto* socket = MM_New<zvSocket>(__FILE__, __LINE__, kNoSocket, kSocketUdp, true);
        NetFuzz_TableSocket(socket);
        socket->reliable = (data[0] & 1) != 0;
        size_t arrived = 0;
        int count = 0;
        for (size_t at = 1; at + 3 <= size;) {
            const uint8_t sender = data[at];
            const size_t length = std::min<size_t>(data[at + 1] | data[at + 2] << 8, size - at - 3);
            std::snprintf(socket->peerAddress, sizeof socket->peerAddress, "10.0.0.%d", sender % 8);
            socket->peerPort = 6000 + sender;
            // The datagram as the socket read it: a block of exactly its size. Reads of empty
            // datagrams give nothing to take.
            const std::vector<uint8_t> datagram(data + at + 3, data + at + 3 + length);
            if (length > 0) socket->TakeDatagram(datagram.data(), static_cast<int32_t>(datagram.size()));
            arrived += length;
            at += 3 + length;
            if (++count % 16 == 0) Rely_Poll();
        }
        return arrived;
    });
    return 0;
}
