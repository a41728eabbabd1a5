// The Networking family: scripts name sockets and servers by their index in the socket table.
// Misuse gives a neutral result (mostly -1), reported only where the texts below say so. Every
// handler checks how many arguments it was given before reading one: the interpreter does not
// hold calls to the registered count.
#include <algorithm>
#include <cstdio>

#include "Files/Buffer/Buffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Arguments.h"
#include "Files/Function/Function_Families.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Rely.h"
#include "Files/Networking/zvServer.h"
#include "Files/Networking/zvSocket.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr char kNoMoreSockets[] = "Cannot allocate any more sockets";
constexpr char kNoMoreServerSockets[] = "Cannot allocate anymore sockets";
constexpr char kBluetooth[] = "Error: Bluetooth not yet implemented";
constexpr char kTooManyClients[] = "Maximum number of clients for server must be less than %d on this platform";
constexpr char kTooFewClients[] = "Maximum number of clients for server cannot be less than 1";
constexpr char kIllegalArgumentCount[] = "Illegal argument count";
constexpr char kIllegalArgumentType[] = "Illegal argument type";
constexpr char kIllegalSocketIndex[] = "Illegal socket index";
constexpr char kIllegalBufferId[] = "Illegal Buffer ID";
constexpr char kUnknownParameter[] = "network_set_config : unknown parameter";

enum NetworkConfigParameter : int32_t {
    kConfigConnectTimeout = 0,
    kConfigNonBlockingConnect = 1,
    kConfigReliableOn = 2,
    kConfigReliableOff = 3,
};

void SetResult(RValue* result, double number) { RValue_SetReal(result, number); }

// A socket slot (not a server) of an id, or null.
zvSocket* ScriptSocket(int32_t id) {
    const SocketSlot* slot = Network_Slot(id);
    return slot != nullptr && slot->server == nullptr ? slot->socket : nullptr;
}

// The bytes a sending built-in sends from a buffer's start: the size asked for (the whole buffer
// when no size is given), never more than the buffer holds. False for a missing buffer or a
// negative size.
struct SendBytes {
    const uint8_t* data = nullptr;
    int32_t size = 0;
};
bool BytesToSend(const RValue* args, int32_t bufferArg, int32_t sizeArg, int32_t argc, SendBytes* out) {
    IBuffer* buffer = Buffer_Get(ZVGetInt32(args, bufferArg));
    if (buffer == nullptr) return false;
    const int32_t size = sizeArg < argc ? ZVGetInt32(args, sizeArg) : buffer->size;
    if (size < 0) return false;
    out->data = buffer->data;
    out->size = std::min(size, buffer->size);
    return true;
}

// The address arguments of the datagram senders (host, port), between the socket and the buffer.
struct SendAddress {
    const char* host = nullptr;
    int32_t port = 0;
};

// What every sending built-in does first: at least needed arguments, the socket (a server sends
// through its listening socket), the address when the buffer argument comes after one (read in
// argument order), then the bytes of the buffer argument and the size after it. The result stays
// -1 when any is missing.
template <class Send>
void SendWith(RValue* result, int32_t argc, const RValue* args, int32_t needed, int32_t bufferArg, Send&& send) {
    SetResult(result, -1.0);
    if (argc < needed) return;
    zvSocket* socket = Network_SendingSocket(ZVGetInt32(args, 0));
    if (socket == nullptr) return;
    SendAddress to;
    if (bufferArg > 1) {
        to.host = ZVGetString(args, 1);
        to.port = ZVGetInt32(args, 2);
    }
    SendBytes bytes;
    if (!BytesToSend(args, bufferArg, bufferArg + 1, argc, &bytes)) return;
    SetResult(result, send(socket, to, bytes));
}

// A new socket of a type in a new slot; null (with the report made) when the table is full.
zvSocket* NewScriptSocket(int32_t type, int32_t* slotOut) {
    if (type == kSocketBluetooth) ErrorReport(kBluetooth, false);
    const int32_t slot = Network_AllocSlot();
    if (slot < 0) {
        ErrorReport(kNoMoreSockets, false);
        return nullptr;
    }
    zvSocket* socket = MM_New<zvSocket>(__FILE__, __LINE__, kNoSocket, type, false);
    if (socket == nullptr || !socket->AllocReceiveBuffer(kScriptReceiveBytes)) {
        zvSocket_Delete(socket);
        g_SocketSlots[slot] = SocketSlot{};
        return nullptr;
    }
    socket->id = slot;
    g_SocketSlots[slot].socket = socket;
    *slotOut = slot;
    return socket;
}

void CreateServer(RValue* result, int32_t argc, RValue* args, bool raw) {
    SetResult(result, -1.0);
    if (argc < 3) return;
    const int32_t type = ZVGetInt32(args, 0);
    const int32_t port = ZVGetInt32(args, 1);
    const int32_t maximum = ZVGetInt32(args, 2);
    if (maximum > kServerMaxClients) {
        char text[kErrorMessageBytes];
        std::snprintf(text, sizeof text, kTooManyClients, kServerMaxClients);
        ErrorReport(text, false);
        return;
    }
    if (maximum < 1) {
        ErrorReport(kTooFewClients, false);
        return;
    }
    if (type == kSocketBluetooth) ErrorReport(kBluetooth, false);
    const int32_t slot = Network_AllocSlot();
    if (slot < 0) {
        ErrorReport(kNoMoreServerSockets, false);
        return;
    }
    zvServer* server = MM_New<zvServer>(__FILE__, __LINE__, raw);
    if (server == nullptr || server->Open(type, kAnyAddress, port, maximum, false) != 0) {
        zvServer_Delete(server);
        g_SocketSlots[slot] = SocketSlot{};
        return;
    }
    server->SetSocketId(slot);
    g_SocketSlots[slot].server = server;
    SetResult(result, slot);
}

// The checks both connects make; the socket to connect, or null after the report.
zvSocket* ConnectingSocket(int32_t argc, const RValue* args) {
    if (argc != 3) {
        ErrorReport(kIllegalArgumentCount, false);
        return nullptr;
    }
    if (!Function_IsNumber(args[0]) || args[1].Kind() != VALUE_STRING || !Function_IsNumber(args[2])) {
        ErrorReport(kIllegalArgumentType, false);
        return nullptr;
    }
    // Ids past the table, free slots and servers are refused like negative ones.
    zvSocket* socket = ScriptSocket(ZVGetInt32(args, 0));
    if (socket == nullptr) ErrorReport(kIllegalSocketIndex, false);
    return socket;
}

void Connect(RValue* result, int32_t argc, RValue* args, bool handshake) {
    zvSocket* socket = ConnectingSocket(argc, args);
    if (socket == nullptr) return;
    const char* host = ZVGetString(args, 1);
    const int32_t port = ZVGetInt32(args, 2);
    // Connecting services this game's servers, whose events may destroy the socket.
    SocketUse use(socket);
    SetResult(result, handshake ? socket->ConnectWithHandshake(host, port) : socket->Connect(host, port));
}

}  // namespace

void F_NetworkCreateSocket(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, -1.0);
    if (argc < 1) return;
    const int32_t type = ZVGetInt32(args, 0);
    int32_t slot = -1;
    zvSocket* socket = NewScriptSocket(type, &slot);
    if (socket == nullptr) return;
    if (type == kSocketUdp) socket->CreateHandle();
    SetResult(result, slot);
}

void F_NetworkCreateSocketExt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, -1.0);
    if (argc < 2) return;
    const int32_t type = ZVGetInt32(args, 0);
    const int32_t port = ZVGetInt32(args, 1);
    int32_t slot = -1;
    zvSocket* socket = NewScriptSocket(type, &slot);
    if (socket == nullptr) return;
    if (!socket->CreateHandle() || socket->Bind(kAnyAddress, port) < 0) {
        Network_DestroySlot(slot);
        return;
    }
    SetResult(result, slot);
}

void F_NetworkCreateServer(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) { CreateServer(result, argc, args, false); }
void F_NetworkCreateServerRaw(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) { CreateServer(result, argc, args, true); }
void F_NetworkConnect(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) { Connect(result, argc, args, true); }
void F_NetworkConnectRaw(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) { Connect(result, argc, args, false); }

void F_NetworkSendPacket(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SendWith(result, argc, args, 3, 1, [](zvSocket* socket, const SendAddress&, const SendBytes& bytes) {
        return socket->SendPacket(bytes.data, bytes.size);
    });
}

void F_NetworkSendRaw(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SendWith(result, argc, args, 3, 1, [](zvSocket* socket, const SendAddress&, const SendBytes& bytes) {
        return socket->Send(bytes.data, bytes.size);
    });
}

// Registered with three arguments, it takes a fourth, the size; without it the whole buffer goes.
void F_NetworkSendBroadcast(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, -1.0);
    if (argc < 3) return;
    zvSocket* socket = Network_SendingSocket(ZVGetInt32(args, 0));
    if (socket == nullptr) return;
    const int32_t port = ZVGetInt32(args, 1);
    if (Buffer_Get(ZVGetInt32(args, 2)) == nullptr) {
        ErrorReport(kIllegalBufferId, false);
        return;
    }
    SendBytes bytes;
    if (!BytesToSend(args, 2, 3, argc, &bytes)) return;
    const int32_t sent = socket->SendBroadcast(port, bytes.data, bytes.size);
    SetResult(result, sent < 0 ? sent : bytes.size);
}

void F_NetworkSendUdp(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SendWith(result, argc, args, 5, 3, [args](zvSocket* socket, const SendAddress& to, const SendBytes& bytes) {
        const int32_t id = ZVGetInt32(args, 0);
        const zvSocket* own = ScriptSocket(id);
        if (own != nullptr && own->reliable) return Rely_SendReliable(id, to.host, to.port, bytes.data, bytes.size);
        return socket->SendUDP(to.host, to.port, bytes.data, bytes.size, true);
    });
}

void F_NetworkSendUdpRaw(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SendWith(result, argc, args, 5, 3, [](zvSocket* socket, const SendAddress& to, const SendBytes& bytes) {
        return socket->SendUDP(to.host, to.port, bytes.data, bytes.size, false);
    });
}

// A name that cannot be resolved gives a string without text.
void F_NetworkResolve(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    char text[kAddressTextBytes];
    RValue_SetString(result, Net_ResolveToText(ZVGetString(args, 0), text) ? text : nullptr);
}

// The result is left as it came.
void F_NetworkDestroy(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    Network_DestroySlot(ZVGetInt32(args, 0));
}

void F_NetworkSetTimeout(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, 0.0);
    if (argc < 3) return;
    zvSocket* socket = Network_SendingSocket(ZVGetInt32(args, 0));
    if (socket == nullptr) return;
    const int32_t receiveMs = ZVGetInt32(args, 1), sendMs = ZVGetInt32(args, 2);
    SetResult(result, socket->SetTimeouts(receiveMs, sendMs));
}

void F_NetworkSetConfig(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetResult(result, -1.0);
    if (argc < 2) return;
    switch (ZVGetInt32(args, 0)) {
        case kConfigConnectTimeout: g_NetConfig.connectTimeoutMs = ZVGetInt32(args, 1); break;
        case kConfigNonBlockingConnect: g_NetConfig.nonBlockingConnect = ZVGetBool(args, 1); break;
        case kConfigReliableOn:
        case kConfigReliableOff:
            // Ids of free slots and of servers are ignored.
            if (zvSocket* socket = ScriptSocket(ZVGetInt32(args, 1)))
                socket->reliable = ZVGetInt32(args, 0) == kConfigReliableOn;
            break;
        default: ErrorReport(kUnknownParameter, false); return;
    }
    SetResult(result, 0.0);
}

namespace {

const BuiltinRow kNetworkFunctions[] = {
    {"network_create_socket", "type I -> id", F_NetworkCreateSocket, 1},
    {"network_create_socket_ext", "type I, port I -> id", F_NetworkCreateSocketExt, 2},
    {"network_create_server", "type I, port I, maximum clients I -> id", F_NetworkCreateServer, 3},
    {"network_create_server_raw", "type I, port I, maximum clients I -> id", F_NetworkCreateServerRaw, 3},
    {"network_connect", "socket id I, host S, port I -> real", F_NetworkConnect, 3},
    {"network_connect_raw", "socket id I, host S, port I -> real", F_NetworkConnectRaw, 3},
    {"network_send_packet", "socket id I, buffer I, size I -> real", F_NetworkSendPacket, 3},
    {"network_send_raw", "socket id I, buffer I, size I -> real", F_NetworkSendRaw, 3},
    {"network_send_broadcast", "socket id I, port I, buffer I, [size I] -> real", F_NetworkSendBroadcast, 3, ArgCounts({3, 4})},
    {"network_send_udp", "socket id I, host S, port I, buffer I, size I -> real", F_NetworkSendUdp, 5},
    {"network_send_udp_raw", "socket id I, host S, port I, buffer I, size I -> real", F_NetworkSendUdpRaw, 5},
    {"network_resolve", "host S -> string", F_NetworkResolve, 1},
    {"network_destroy", "socket id I", F_NetworkDestroy, 1},
    {"network_set_timeout", "socket id I, read ms I, write ms I -> real", F_NetworkSetTimeout, 3},
    {"network_set_config", "parameter I, value V -> real", F_NetworkSetConfig, 2},
};

}  // namespace

// Starts from an empty socket table: anything a previous run left is destroyed first.
void InitNetworkFunctions() {
    Network_ShutdownAll();
    Code_AddFunctions(kNetworkFunctions);
}
