// Direct3D shader bytecode containers, read and checked without the translation library: the
// runner checks every blob here before a translator process sees it, and the test tools write
// containers with the same checksum.
//
//   offset 0   "DXBC"
//          4   checksum, 16 bytes: MD5's compression over bytes 20.. with its own padding
//         20   u32 1
//         24   u32 total size
//         28   u32 chunk count, then one u32 offset per chunk
//   chunk      4-byte tag, u32 size, size bytes
//
// Signatures (ISGN inputs, OSGN outputs): u32 count, u32 8, then per element 24 bytes {name offset
// from the chunk's data, semantic index, system value, component type, register, mask byte,
// read-write mask byte, two unused}. The program (SHDR for shader model 4, SHEX for 5) starts with
// a version token (bits 16..31 the program type: 0 pixel, 1 vertex; bits 4..7 the major version)
// and its length in tokens.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class DxbcStage : int32_t { Vertex = 0, Pixel = 1 };

struct DxbcSignatureElement {
    std::string name;
    uint32_t semanticIndex = 0;
    uint32_t systemValue = 0;
    uint32_t componentType = 0;
    uint32_t reg = 0;
    uint8_t mask = 0;
};

struct DxbcShader {
    DxbcStage stage = DxbcStage::Vertex;
    uint32_t major = 0;
    std::vector<DxbcSignatureElement> inputs, outputs;
};

// The container's checksum as its four words.
void Dxbc_Checksum(const uint8_t* bytes, size_t size, uint32_t out[4]);
// Writes the checksum of a whole container into its bytes 4..19.
void Dxbc_Seal(std::vector<uint8_t>& container);

// Checks a container as the runner hands it on: magic, checksum, size, chunk table and chunks
// within the blob, exactly one program chunk of shader model 4 or 5 whose type is the stage, its
// token count within the chunk, signatures within their chunks with names inside them. False with
// the cause in *error.
bool Dxbc_Check(const uint8_t* bytes, size_t size, DxbcStage stage, DxbcShader* out, std::string* error);
