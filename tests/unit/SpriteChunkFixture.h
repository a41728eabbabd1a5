// A package from the writer's text made the loaded one, with its SPRT chunk handed to the sprite
// loader as the package walk hands it; words of the package can be read and changed in between.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Package.h"
#include "Files/Sprite/Sprite.h"
#include "packwriter/PackageReader.h"
#include "packwriter/PackageText.h"

class SpriteChunkPackage {
protected:
    // Builds the package, makes it the loaded one and hands its SPRT chunk to the loader.
    bool Load(const std::string& text, bool newerFormat) {
        std::string error;
        m_bytes = Pack_FromText(text, &error);
        EXPECT_FALSE(m_bytes.empty()) << error;
        EXPECT_TRUE(packwriter::PackageReader(m_bytes).Find("SPRT", &m_chunk));
        return Reload(newerFormat);
    }
    bool Reload(bool newerFormat) {
        g_GameHeader.isVersion2 = newerFormat;
        g_Package.data = m_bytes.data();
        g_Package.size = static_cast<uint32_t>(m_bytes.size());
        return Sprite_Load(m_bytes.data() + m_chunk.offset, m_chunk.length, m_bytes.data());
    }
    // The sprites, then the package, forgotten.
    static void Unload() {
        Sprite_FreeAll();
        g_Package = LoadedPackage{};
        g_GameHeader = GameHeader{};
    }
    uint32_t Word(size_t fileOffset) const {
        uint32_t word;
        std::memcpy(&word, m_bytes.data() + fileOffset, 4);
        return word;
    }
    void PutWord(size_t fileOffset, uint32_t word) { std::memcpy(m_bytes.data() + fileOffset, &word, 4); }
    // The file offset of slot i's record.
    size_t Record(size_t slot) const { return Word(m_chunk.offset + 4 + 4 * slot); }

    std::vector<uint8_t> m_bytes;
    packwriter::ChunkInfo m_chunk;
};
