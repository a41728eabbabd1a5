// The wire protocol spoken by the network built-ins' sockets and servers and by the debugger's
// connection: the packet header that frames messages on a stream, the debugger's request header
// as far as the stream reassembly reads it, and the connection handshake. Every word on the wire
// is little-endian.
//
//   packet:        | u32 0xDEADC0DE | u32 12 | u32 payload length | payload ...
//   debugger:      | u32 0xBE11C0DE | u32 44 | u32 total length (header included) | ...
//
//   handshake (server greets each new client; raw servers and raw connects skip it):
//     server -> client  greeting      18 bytes  "CV:Vellum-Connect" and its NUL
//     client -> server  answer        16 bytes  | kAnswerWord1 | kAnswerWord2 | u32 16 | u32 0 |
//     server -> client  confirmation  12 bytes  | kConfirmWord1 | kConfirmWord2 | u32 12 |
//     server -> client  refusal        6 bytes  "CV:BYE" (no NUL), then the server closes
//
// The four identification words are this engine's own: every client and server (the runner, the
// debugger's tools, test peers) takes them from here. None begins with the byte 0xDE, so an
// answer or confirmation is never mistaken for the start of a packet header.
#pragma once
#include <cstdint>
#include <cstring>

constexpr uint32_t kPacketTag = 0xDEADC0DE;
constexpr uint32_t kPacketHeaderBytes = 12;
constexpr uint32_t kDebuggerTag = 0xBE11C0DE;
constexpr uint32_t kDebuggerHeaderSize = 44;

constexpr char kGreetingText[] = "CV:Vellum-Connect";
constexpr int32_t kGreetingBytes = sizeof kGreetingText;  // the NUL goes too
constexpr char kRefusalText[] = "CV:BYE";
constexpr int32_t kRefusalBytes = sizeof kRefusalText - 1;

constexpr uint32_t kAnswerWord1 = 0x5E17A9C3;
constexpr uint32_t kAnswerWord2 = 0x0B4D62F1;
constexpr uint32_t kConfirmWord1 = 0x7C2E95B4;
constexpr uint32_t kConfirmWord2 = 0x31F0D8A6;
constexpr int32_t kAnswerBytes = 16;
constexpr int32_t kConfirmationBytes = 12;

// The largest framed packet (or debugger frame) a receiver accepts: a header claiming more closes
// the connection before anything is allocated for it. A frame within the cap is given memory as
// its bytes arrive, not as its header claims.
constexpr int64_t kMaxFrameBytes = 64 * 1024 * 1024;

inline void Wire_PutU32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}
inline uint32_t Wire_GetU32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

inline void Wire_PutPacketHeader(uint8_t* at, uint32_t payloadLength) {
    Wire_PutU32(at, kPacketTag);
    Wire_PutU32(at + 4, kPacketHeaderBytes);
    Wire_PutU32(at + 8, payloadLength);
}
// True when the bytes begin with a whole packet header (tag and header size both match).
inline bool Wire_IsPacketHeader(const uint8_t* bytes, int64_t length) {
    return length >= kPacketHeaderBytes && Wire_GetU32(bytes) == kPacketTag && Wire_GetU32(bytes + 4) == kPacketHeaderBytes;
}
inline bool Wire_IsDebuggerHeader(const uint8_t* bytes, int64_t length) {
    return length >= 8 && Wire_GetU32(bytes) == kDebuggerTag && Wire_GetU32(bytes + 4) == kDebuggerHeaderSize;
}

inline void Wire_PutAnswer(uint8_t (&out)[kAnswerBytes]) {
    Wire_PutU32(out, kAnswerWord1);
    Wire_PutU32(out + 4, kAnswerWord2);
    Wire_PutU32(out + 8, kAnswerBytes);
    Wire_PutU32(out + 12, 0);
}
inline void Wire_PutConfirmation(uint8_t (&out)[kConfirmationBytes]) {
    Wire_PutU32(out, kConfirmWord1);
    Wire_PutU32(out + 4, kConfirmWord2);
    Wire_PutU32(out + 8, kConfirmationBytes);
}
// A client's first message must begin with the answer's three words.
inline bool Wire_IsAnswer(const uint8_t* bytes, int64_t length) {
    return length >= 12 && Wire_GetU32(bytes) == kAnswerWord1 && Wire_GetU32(bytes + 4) == kAnswerWord2 &&
           Wire_GetU32(bytes + 8) == static_cast<uint32_t>(kAnswerBytes);
}
inline bool Wire_IsConfirmation(const uint8_t* bytes, int64_t length) {
    return length >= kConfirmationBytes && Wire_GetU32(bytes) == kConfirmWord1 && Wire_GetU32(bytes + 4) == kConfirmWord2 &&
           Wire_GetU32(bytes + 8) == static_cast<uint32_t>(kConfirmationBytes);
}
// The greeting compared as text, up to its NUL.
inline bool Wire_IsGreeting(const uint8_t* bytes, int64_t length) {
    return length >= kGreetingBytes && std::memcmp(bytes, kGreetingText, kGreetingBytes) == 0;
}
