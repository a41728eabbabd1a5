// Stream reassembly: a peer's bytes, cut into writes of any size, read by a socket of the table, a
// raw server's client, or a debugger's client. Framed messages (packet and debugger headers) are
// put back together and handed on; unframed bytes go on as they come; a header claiming more than
// the frame cap closes the connection.
#include "FuzzSupport.h"
#include "NetWire.h"

namespace {

enum Setup : uint8_t { kTableSocket, kServerClient, kDebuggerClient, kSetups };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(false);
    NetFuzz_RunStream(data, size, kSetups, [](uint8_t setup, MemoryWire& wire) {
        zvSocket* socket = NetFuzz_NewSocket(kSocketConnected);
        if (setup == kTableSocket) {
            NetFuzz_TableSocket(socket);
            NetFuzz_Stream(socket, nullptr, wire);
            return;
        }
        zvServer* server = NetFuzz_ServerWithClient(socket, true, setup == kDebuggerClient);
        NetFuzz_Stream(socket, server, wire);
        // A debugger's client is no slot's: one its server still has goes here.
        if (setup == kDebuggerClient && server->RemoveClient(socket)) zvSocket_Delete(socket);
    });
    return 0;
}
