// What the runner and the translator program say to each other through a pipe; the pure framing,
// shared by both ends.
//
//   request   u32 'CVSH', u32 stage (0 vertex, 1 pixel), u32 GLSL version, u32 n, n bytecode bytes
//   reply     u32 1 (GLSL follows) or 0 (an error text follows), u32 n, n bytes of text
//
// The translator answers every request in order and ends at the end of its input.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kShaderWireMagic = 0x48535643;  // "CVSH"
constexpr uint32_t kShaderWireMaxBytecode = 16u << 20;
constexpr uint32_t kShaderWireMaxReply = 1u << 20;

inline void ShaderWire_Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
inline uint32_t ShaderWire_Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline std::vector<uint8_t> ShaderWire_Request(uint32_t stage, uint32_t glslVersion, const uint8_t* bytes, uint32_t n) {
    std::vector<uint8_t> out;
    ShaderWire_Put32(out, kShaderWireMagic);
    ShaderWire_Put32(out, stage);
    ShaderWire_Put32(out, glslVersion);
    ShaderWire_Put32(out, n);
    out.insert(out.end(), bytes, bytes + n);
    return out;
}

inline std::vector<uint8_t> ShaderWire_Reply(bool ok, const std::string& text) {
    std::vector<uint8_t> out;
    const std::string shown = text.size() > kShaderWireMaxReply ? text.substr(0, kShaderWireMaxReply) : text;
    ShaderWire_Put32(out, ok ? 1 : 0);
    ShaderWire_Put32(out, static_cast<uint32_t>(shown.size()));
    out.insert(out.end(), shown.begin(), shown.end());
    return out;
}
