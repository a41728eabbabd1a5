// corvane-shaders: the runner's shader translator, a process of its own so that bytecode the
// translation library aborts or loops on takes only this process down. It answers the requests on
// its standard input in order (ShaderTranslate/ShaderTranslateWire.h) and ends with its input.
#include <vector>

#include "Files/IO/Posix/PosixChild.h"
#include "Platform/Sanitizers.h"
#include "ShaderTranslate/ShaderTranslate.h"
#include "ShaderTranslate/ShaderTranslateWire.h"

int main() {
    // AddressSanitizer reserves far more address space than this at start.
#ifndef CORVANE_ASAN
    Posix_LimitAddressSpace(uint64_t(1) << 30);
#endif
    for (;;) {
        uint8_t header[16];
        if (!Posix_ReadStandardInput(header, sizeof header)) return 0;
        const uint32_t stage = ShaderWire_Get32(header + 4);
        const uint32_t version = ShaderWire_Get32(header + 8);
        const uint32_t size = ShaderWire_Get32(header + 12);
        if (ShaderWire_Get32(header) != kShaderWireMagic || size > kShaderWireMaxBytecode || stage > 1) return 1;
        std::vector<uint8_t> bytes(size);
        if (!Posix_ReadStandardInput(bytes.data(), size)) return 1;
        const ShaderTranslation t = ShaderTranslate_ToGlsl(stage == 0 ? DxbcStage::Vertex : DxbcStage::Pixel,
                                                           bytes.data(), size, static_cast<int>(version));
        const std::vector<uint8_t> reply = ShaderWire_Reply(t.ok, t.ok ? t.glsl : t.error);
        if (!Posix_WriteStandardOutput(reply.data(), reply.size())) return 1;
    }
}
