// Secure map files are tied to the machine that wrote them: another machine identifier reads
// them as -1, and the header is the only part that depends on it.
#include <gtest/gtest.h>

#include <string>

#include "FileAreaFixture.h"
#include "Files/IO/Posix/PosixSystem.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/Json.h"
#include "Files/Support/SecureMap.h"
#include "Platform/MemoryManager.h"

namespace {

class SecureMapTest : public FileAreaTest {
protected:
    void SetUp() override {
        FileAreaTest::SetUp();
        m_idFile = root / "machine-id";
    }
    void TearDown() override {
        Win32_SetMachineGuidPath(nullptr);
        FileAreaTest::TearDown();
    }
    // Stands in a machine of that identifier.
    void OnMachine(const std::string& id) {
        Write(m_idFile, id + "\n");
        Win32_SetMachineGuidPath(m_idFile.c_str());
    }
    static std::string Header() {
        char* header = SecureMap_MachineHeader();
        std::string text = header != nullptr ? header : "";
        MemoryManager::Free(header);
        return text;
    }
    static std::string JsonOf(int32_t map) {
        char* text = nullptr;
        Json_EncodeDsMap(map, &text);
        std::string json = text != nullptr ? text : "";
        MemoryManager::Free(text);
        return json;
    }

private:
    fs::path m_idFile;
};

TEST_F(SecureMapTest, AFileLoadsOnlyOnTheMachineThatWroteIt) {
    OnMachine("0123456789abcdef0123456789abcdef");
    const std::string first = Header();
    ASSERT_EQ(first.size(), 80u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);

    const int32_t map = DsMap_Create();
    DsMap_AddReal(map, "a", 1);
    DsMap_AddString(map, "b", "text");
    SecureMap_Save(map, "secure.dat");
    const std::string written = Read(save / "secure.dat");
    ASSERT_GT(written.size(), 80u);
    EXPECT_EQ(written.substr(0, 80), first);

    const int32_t loaded = SecureMap_Load("secure.dat");
    ASSERT_GE(loaded, 0);
    EXPECT_NE(loaded, map);
    EXPECT_EQ(JsonOf(loaded), JsonOf(map));

    OnMachine("fedcba9876543210fedcba9876543210");
    EXPECT_NE(Header(), first);
    EXPECT_EQ(SecureMap_Load("secure.dat"), -1);

    // Without a readable identifier the fallback text still gives a fixed header of its own.
    Write(root / "machine-id", "");
    const std::string unsupported = Header();
    EXPECT_EQ(unsupported.size(), 80u);
    EXPECT_NE(unsupported, first);
    EXPECT_EQ(SecureMap_Load("secure.dat"), -1);

    DsMap_Destroy(map);
    DsMap_Destroy(loaded);
}

}  // namespace
