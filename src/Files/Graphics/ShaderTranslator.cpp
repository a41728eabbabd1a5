/*
 * Gets shader bytecode translated to GLSL by a child process, started on first use and kept for
 * later shaders. Each call sends one request, then reads an eight-byte header and the text whose
 * length it gives. The calls share one child, so they must not overlap.
 */
#include "Files/Graphics/ShaderTranslator.h"

#include <cstdlib>
#include <vector>

#include "Files/IO/Posix/PosixChild.h"
#include "Files/Support/Common.h"
#include "ShaderTranslate/ShaderTranslateWire.h"

namespace {

constexpr int32_t kDefaultLimitMs = 2000;

struct Translator {
    PosixChild child;
    bool missingReported = false;
    int32_t limitMs = kDefaultLimitMs;
};
Translator s_translator;

std::string ProgramPath() {
    // An empty variable counts as unset.
    if (const char* given = std::getenv("CORVANE_SHADER_TRANSLATOR"); given != nullptr && *given != '\0') return given;
    return Posix_ExecutableFolder() + "corvane-shaders";
}

bool Start() {
    if (s_translator.child.pid > 0) return true;
    const std::string path = ProgramPath();
    if (Posix_StartChild(path, {"corvane-shaders"}, &s_translator.child)) return true;
    if (!s_translator.missingReported)
        DebugConsole->Output("No shader translator (%s): game shaders are not available\n", path.c_str());
    // Every later shader tries the start again, but the message appears once.
    s_translator.missingReported = true;
    return false;
}

ShaderTranslatorResult Refuse(const std::string& cause) {
    ShaderTranslatorResult r;
    r.cause = cause;
    return r;
}

}  // namespace

ShaderTranslatorResult ShaderTranslator_Translate(DxbcStage stage, const uint8_t* bytes, uint32_t size, int glslVersion) {
    if (size > kShaderWireMaxBytecode) return Refuse("bytecode too large");
    if (!Start()) return Refuse("no shader translator");
    PosixChild& child = s_translator.child;
    const std::vector<uint8_t> request =
        ShaderWire_Request(static_cast<uint32_t>(stage), static_cast<uint32_t>(glslVersion), bytes, size);
    // One deadline covers both reads: a header arriving after 1500 of 2000 ms leaves 500 for the
    // text.
    const int64_t deadline = Posix_Milliseconds() + s_translator.limitMs;
    uint8_t header[8];
    if (!Posix_ChildWrite(child, request.data(), request.size()) ||
        !Posix_ChildRead(child, header, sizeof header, deadline)) {
        // Dead or stuck: this shader is refused, the next one gets a new translator.
        Posix_StopChild(child);
        return Refuse("the shader translator stopped or did not answer in time");
    }
    const uint32_t ok = ShaderWire_Get32(header);
    const uint32_t length = ShaderWire_Get32(header + 4);
    // Checked before the text is allocated. The child is stopped because its unread text would be
    // taken for the next reply's header.
    if (length > kShaderWireMaxReply) {
        Posix_StopChild(child);
        return Refuse("the shader translator's reply is too long");
    }
    std::string text(length, '\0');
    if (length > 0 && !Posix_ChildRead(child, text.data(), length, deadline)) {
        Posix_StopChild(child);
        return Refuse("the shader translator stopped or did not answer in time");
    }
    ShaderTranslatorResult r;
    // Any value but 1 is a refusal, and the text is then the cause instead of GLSL.
    r.ok = ok == 1;
    (r.ok ? r.glsl : r.cause) = std::move(text);
    return r;
}

void ShaderTranslator_Stop() { Posix_StopChild(s_translator.child); }

void ShaderTranslator_SetTimeLimit(int32_t milliseconds) {
    s_translator.limitMs = milliseconds > 0 ? milliseconds : kDefaultLimitMs;
}
