// The connection handshake from both sides. A client reads the server's greeting, answers and
// waits for the confirmation, step by step as the network poll runs it; a server's freshly greeted
// client must answer first. Either way the stream then goes on as data, or the connection ends.
#include "FuzzSupport.h"
#include "NetWire.h"

namespace {

enum Side : uint8_t { kClient, kServer, kSides };

// The client's steps until the handshake ends or the peer has written all and nothing moves.
HandshakeResult ClientHandshake(zvSocket* socket, MemoryWire& wire) {
    HandshakeResult result = HandshakeResult::Waiting;
    for (int idle = 0; idle < 3;) {
        result = socket->HandshakeStep(wire);
        if (result != HandshakeResult::Waiting) break;
        if (!wire.Write()) ++idle;
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(false);
    NetFuzz_RunStream(data, size, kSides, [](uint8_t side, MemoryWire& wire) {
        if (side == kServer) {
            zvSocket* client = NetFuzz_NewSocket(kSocketGreeted);
            NetFuzz_Stream(client, NetFuzz_ServerWithClient(client, false, false), wire);
            return;
        }
        zvSocket* socket = NetFuzz_NewSocket(kSocketNew);
        NetFuzz_TableSocket(socket);
        socket->handshaking = true;
        if (ClientHandshake(socket, wire) != HandshakeResult::Connected) return;
        socket->handshaking = false;
        socket->state = kSocketConnected;
        NetFuzz_Stream(socket, nullptr, wire);
    });
    return 0;
}
