// A package from the writer loaded as the runner holds it, for the tests of the code, function,
// variable, texture and script loaders: the package is the loaded block, the header's pre-pass has
// run and the code list is remembered as the pre-pass does. Console lines go to files the test
// can read, and error reports are caught.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Code/CodeChunks.h"
#include "Files/Code/Code_Error.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Console.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Package.h"
#include "Files/Script/Script.h"
#include "Files/Variable/BuiltinVariables.h"
#include "ScratchRun.h"
#include "packwriter/PackageReader.h"
#include "packwriter/PackageText.h"

class CodeLinkFixture : public ::testing::Test {
public:
    using Loader = bool (*)(const uint8_t* body, uint32_t length, const uint8_t* base);

    void SetUp() override {
        Console_EnableDebugConsole();
        s_reports.clear();
        m_savedCatcher = Error_SetCatcher(CatchReport);
        g_GameHeader = GameHeader{};
        g_StartedByAnotherGame = false;
        GR_Texture_FreeAll();  // the texture chunk's ids count from the table's first slot
        Variable_BuiltIn_Init();
    }

    void TearDown() override {
        Script_FreeAll();
        Code_FreeAll();
        GR_Texture_FreeAll();
        Variable_BuiltIn_Clear();
        g_Package = LoadedPackage{};
        g_PackageLists = PackageLists{};
        g_GameHeader = GameHeader{};
        g_StartedByAnotherGame = false;
        Error_SetCatcher(m_savedCatcher);
        Console_ResetDebugConsole();
    }

    // Builds the package and makes it the loaded one: header pre-pass, code list remembered.
    void Load(const std::string& text) {
        g_PackageLists = PackageLists{};
        g_GameHeader = GameHeader{};
        std::string error;
        m_bytes = Pack_FromText(text, &error);
        ASSERT_FALSE(m_bytes.empty()) << error;
        g_Package.data = m_bytes.data();
        g_Package.size = static_cast<uint32_t>(m_bytes.size());
        packwriter::ChunkInfo header;
        if (Reader().Find("GEN8", &header)) {
            ASSERT_TRUE(Header_PrePass(m_bytes.data() + header.offset, header.length, m_bytes.data(), g_Package.size));
        }
        packwriter::ChunkInfo code;
        if (Reader().Find("CODE", &code)) {
            g_PackageLists.compiledCode = true;
            std::memcpy(&g_PackageLists.codeCount, m_bytes.data() + code.offset, 4);
            g_PackageLists.codeOffsets = m_bytes.data() + code.offset + 4;
        }
        packwriter::ChunkInfo pages;
        if (Reader().Find("TPAG", &pages)) {
            g_PackageLists.texturePages = m_bytes.data() + pages.offset;
            g_PackageLists.texturePagesLength = pages.length;
        }
    }

    packwriter::PackageReader Reader() const { return packwriter::PackageReader(m_bytes); }

    packwriter::ChunkInfo Chunk(const char* tag) const {
        packwriter::ChunkInfo info;
        EXPECT_TRUE(Reader().Find(tag, &info)) << "no chunk " << tag;
        return info;
    }

    // Hands a chunk to its loader as the walks do.
    bool Run(const char* tag, Loader loader) {
        const packwriter::ChunkInfo c = Chunk(tag);
        return loader(m_bytes.data() + c.offset, c.length, m_bytes.data());
    }
    bool RunTextures() {
        const packwriter::ChunkInfo c = Chunk("TXTR");
        return TXTR_Load(m_bytes.data() + c.offset, c.length);
    }

    uint32_t Word(uint64_t offset) const {
        uint32_t v = 0;
        EXPECT_TRUE(Reader().U32(offset, &v)) << "word outside the package at " << offset;
        return v;
    }

    // The absolute offset of code entry i's bytecode (new layout: through its position field).
    uint32_t Bytecode(uint32_t entry, bool newLayout) const {
        const uint32_t at = Word(Chunk("CODE").offset + 4 + 4 * entry);
        return newLayout ? uint32_t(at + 12 + int32_t(Word(at + 12))) : at + 8;
    }

    std::string RunnerLog() const { return m_scratch.RunnerLog(); }

    static void CatchReport(const char* text, bool fatal) { s_reports.push_back({text, fatal}); }
    struct Report {
        std::string text;
        bool fatal;
    };
    static inline std::vector<Report> s_reports;

    std::vector<uint8_t> m_bytes;

private:
    ScratchRun m_scratch{"codelink"};
    ErrorCatcher m_savedCatcher = nullptr;
};
