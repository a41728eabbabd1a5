// The SHDR chunk: records read with every count, offset and size checked (a damaged one refuses
// the package with one message), the shaders that cannot be prepared and the reasons they keep,
// all without a translator process or a device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DsTestSupport.h"
#include "Files/Graphics/Shader.h"
#include "Files/Runner/Package.h"
#include "Files/Support/Common.h"
#include "packwriter/PackageReader.h"
#include "packwriter/PackageText.h"

namespace {

// A pixel stage of a valid container, then any damage lines.
std::string Stage(const char* which, const std::string& head, const std::string& more = "") {
    // The damage lines go after the stage's own records and before its bytecode. The head becomes
    // the first line of the bytecode, and it may carry a second line with it, as the checksum case
    // does.
    return std::string("  ") + which + "\n   cbuffer $Globals 0 16\n   uniform u_col 0 0 16 3 4 1 0\n   input POSITION 0\n" +
           more + "   dxbc\n    " + head + "\n    isgn POSITION 0 0 7\n    osgn SV_Target 0 0 15\n"
           "    dcl_output o0.xyzw\n    mov o0.xyzw l(1.0,0,0,1.0)\n    ret\n" + "   end\n  end\n";
}

class ShaderRecords : public ::testing::Test {
protected:
    // The path names no program, so preparing a shader stops at the translator at the latest, on
    // every machine. The last argument replaces a value already set in the environment.
    void SetUp() override { setenv("CORVANE_SHADER_TRANSLATOR", "/nonexistent/corvane-shaders", 1); }
    void TearDown() override {
        // The shaders go first, while the package they were loaded from is still in place.
        // g_Package is emptied after that, because it points into m_bytes, which ends with the
        // fixture.
        Shader_FreeAll();
        g_Package = LoadedPackage{};
        unsetenv("CORVANE_SHADER_TRANSLATOR");
    }
    // Builds a package from text, makes it the loaded one and passes its SHDR chunk to Shader_Load
    // along with the start of the package. The result is also false when no such chunk turns up,
    // so a test that expects a refusal has to look at the message too.
    bool Load(const std::string& shaders) {
        std::string error;
        m_bytes = Pack_FromText("STRG\nend\nSHDR\n" + shaders + "end\n", &error);
        EXPECT_FALSE(m_bytes.empty()) << error;
        g_Package.data = m_bytes.data();
        g_Package.size = static_cast<uint32_t>(m_bytes.size());
        std::vector<packwriter::ChunkInfo> found;
        EXPECT_TRUE(packwriter::PackageReader(m_bytes).Walk(&found, &error)) << error;
        for (const packwriter::ChunkInfo& c : found)
            if (c.tag == "SHDR") return Shader_Load(m_bytes.data() + c.offset, c.length, m_bytes.data());
        return false;
    }
    // Held by the fixture and not by Load, since g_Package keeps a bare pointer to these bytes
    // after Load returns.
    std::vector<uint8_t> m_bytes;
};

TEST_F(ShaderRecords, DamagedDescriptionsRefuseThePackageWithOneMessage) {
    const struct {
        const char* what;
        std::string damage;  // lines in the pixel stage
    } cases[] = {
        {"a constant-buffer count past the package", "   word 1 0x10000000\n"},
        {"uniform records outside the package", "   word 8 0x7FFFFFF0\n"},
        {"an input count that wraps", "   word 5 0x40000000\n"},
        {"a bytecode size past the package", "   word 6 0x7FFFFFFF\n"},
        {"a bytecode offset past the package", "   word 12 0xFFFFFFF0\n"},
    };
    // The third row is about 32-bit arithmetic: 0x40000000 entries whose size is a multiple of 4
    // bytes come to a multiple of 2 to the power 32, which wraps to 0 and would look as if it
    // fitted.
    for (const auto& c : cases) {
        ConsoleCapture runner{RunnerConsole};
        // The vertex stage is intact, so the reader must accept it and then find the damage in the
        // second stage.
        const std::string shaders = " shader shOne\n" + Stage("vertex", "vs_4_0") + Stage("pixel", "ps_4_0", c.damage) + " end\n";
        EXPECT_FALSE(Load(shaders)) << c.what;
        const std::string& text = runner.console.text;
        EXPECT_NE(text.find("The SHDR chunk is damaged: shader 0: "), std::string::npos) << c.what << ": " << text;
        // The first and last place of the word are the same, so it was said only once.
        EXPECT_EQ(text.find("damaged"), text.rfind("damaged")) << c.what << ": " << text;
        // A refused chunk leaves no shaders behind, not even the one that was partly read.
        EXPECT_EQ(Shader_Count(), 0) << c.what;
    }
}

TEST_F(ShaderRecords, ShadersThatCannotBePreparedKeepTheirReason) {
    // Two consoles are watched because the short notice for the game and the detailed causes go to
    // different ones.
    ConsoleCapture output{OutputConsole};
    ConsoleCapture debug{DebugConsole};
    ASSERT_TRUE(Load(" none\n"
                     " shader shText extension 2\n  attribute in_Position in_Colour\n  vertex\n   text \"vertex text\"\n  end\n end\n"
                     " shader shNeither\n end\n"
                     " shader shChecksum\n" + Stage("vertex", "vs_4_0") + Stage("pixel", "ps_4_0\n    checksum-bad") + " end\n"
                     " shader shSlot\n" + Stage("vertex", "vs_4_0") + Stage("pixel", "vs_4_0") + " end\n"
                     " shader shNoTranslator\n" + Stage("vertex", "vs_4_0") + Stage("pixel", "ps_4_0") + " end\n"));
    // The empty record takes no index: shaders count the records that are there.
    EXPECT_EQ(Shader_Count(), 5);
    EXPECT_TRUE(Shader_Exists(0));
    EXPECT_FALSE(Shader_Exists(5));
    EXPECT_EQ(Shader_Find("shText"), 0);
    EXPECT_EQ(Shader_Find("shSlot"), 3);
    const struct {
        int32_t index;
        const char* error;
        int stage;
    } expected[] = {
        {0, "vertex text", 0},
        {1, "Invalid shader", 0},
        {2, "Pixel shader not compatible with this device", 1},
        {3, "Pixel shader not compatible with this device", 1},
        {4, "Vertex shader not compatible with this device", 0},
    };
    // Stage 0 is the vertex stage and 1 the pixel stage. Shaders 2 and 3 blame the pixel stage
    // although their vertex stage could not be translated either, so both containers are checked
    // before the translator is looked for. Shader 4 passes those checks and fails at its vertex
    // stage.
    for (const auto& e : expected) {
        const CShader* shader = Shader_Get(e.index);
        ASSERT_NE(shader, nullptr) << e.index;
        EXPECT_TRUE(shader->hasError) << shader->name;
        EXPECT_EQ(shader->errorText, e.error) << shader->name;
        EXPECT_EQ(shader->errorStage, e.stage) << shader->name;
        EXPECT_EQ(shader->program, -1) << shader->name;
    }
    // The stored index has to match the place in the list, even though the empty record came first
    // in the chunk.
    for (const auto& e : expected) EXPECT_EQ(Shader_Get(e.index)->index, e.index);
    EXPECT_EQ(Shader_Get(0)->attributes, (std::vector<std::string>{"in_Position", "in_Colour"}));
    EXPECT_EQ(Shader_Get(0)->type, 4) << "bit 31 marks the extension only";
    // The comparison is exact, so the other four shaders may write nothing to this console.
    EXPECT_EQ(output.console.text, "Invalid shader (is it marked as incompatible type for this target?) \"shNeither\":\n");
    const std::string& causes = debug.console.text;
    EXPECT_NE(causes.find("\"shChecksum\": Pixel shader not compatible with this device: invalid container checksum"),
              std::string::npos) << causes;
    EXPECT_NE(causes.find("\"shSlot\": Pixel shader not compatible with this device: not a pixel program"),
              std::string::npos) << causes;
    EXPECT_NE(causes.find("\"shNoTranslator\": Vertex shader not compatible with this device: no shader translator"),
              std::string::npos) << causes;
    // The search respects case: the capital N picks out the general notice and passes over the
    // lower-case cause listed for shNoTranslator.
    EXPECT_EQ(causes.find("No shader translator"), causes.rfind("No shader translator")) << "said once: " << causes;
}

}  // namespace
