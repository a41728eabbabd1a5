// Unpacking archives into the save area: entries are written below the destination only, and an
// entry that cannot be read whole leaves nothing behind. The result is the archive's entry count,
// whatever became of each entry.
#include <zip.h>

#include <string>
#include <utility>
#include <vector>

#include "FileAreaFixture.h"
#include "Files/Object/Commands/Command_Unzip.h"

namespace {

struct Entry {
    std::string name;
    std::string bytes;  // a name ending in '/' is a folder
};

class CommandUnzipTest : public FileAreaTest {
protected:
    // An archive in the save area; entries stored uncompressed, so their bytes can be found.
    std::string MakeArchive(const char* name, const std::vector<Entry>& entries) {
        fs::create_directories(save);
        const std::string path = (save / name).string();
        int error = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(archive, nullptr);
        if (archive == nullptr) return path;
        for (const Entry& e : entries) {
            if (!e.name.empty() && e.name.back() == '/') {
                zip_dir_add(archive, e.name.substr(0, e.name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
                continue;
            }
            zip_source_t* source = zip_source_buffer(archive, e.bytes.data(), e.bytes.size(), 0);
            const zip_int64_t index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
            EXPECT_GE(index, 0) << e.name;
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
        EXPECT_EQ(zip_close(archive), 0);
        return path;
    }
    std::string Destination(const char* name) { return LoadSave_ResolveSavePath(name); }

    // Every file below root whose name starts with "evil".
    std::vector<std::string> EvilFiles() const {
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.path().filename().string().rfind("evil", 0) == 0) found.push_back(e.path().string());
        return found;
    }
};

TEST_F(CommandUnzipTest, FoldersAndFilesCountAndTheFilesLandBelowTheDestination) {
    const std::string archive = MakeArchive("good.zip", {{"folder/", ""}, {"folder/a.txt", "A"}, {"b.txt", "BB"}});
    EXPECT_EQ(Command_Unzip(archive.c_str(), Destination("unz").c_str()), 3);
    EXPECT_EQ(Read(save / "unz" / "folder" / "a.txt"), "A");
    EXPECT_EQ(Read(save / "unz" / "b.txt"), "BB");
    EXPECT_EQ(Command_Unzip((save / "none.zip").c_str(), Destination("unz").c_str()), 0);
}

TEST_F(CommandUnzipTest, NamesThatLeadOutsideTheDestinationWriteNothing) {
    const std::string archive = MakeArchive(
        "bad.zip", {{"../evil1", "E"}, {"/abs/evil2", "E"}, {"a\\..\\..\\evil3", "E"}, {"C:evil4", "E"}, {"ok", "K"}});
    EXPECT_EQ(Command_Unzip(archive.c_str(), Destination("unz/in").c_str()), 5);
    EXPECT_EQ(Read(save / "unz" / "in" / "ok"), "K");
    EXPECT_EQ(EvilFiles(), std::vector<std::string>{});
}

TEST_F(CommandUnzipTest, AnEntryCutShortByDamageIsNotLeftBehind) {
    const std::string marker(5000, 'D');
    const std::string archive = MakeArchive("damaged.zip", {{"whole.txt", "fine"}, {"damaged.txt", marker}});
    // Spoil the stored bytes: the entry's checksum no longer matches when it has been read.
    std::string bytes = Read(archive);
    const size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 100] = 'x';
    Write(archive, bytes);
    EXPECT_EQ(Command_Unzip(archive.c_str(), Destination("unz").c_str()), 2);
    EXPECT_EQ(Read(save / "unz" / "whole.txt"), "fine");
    EXPECT_FALSE(fs::exists(save / "unz" / "damaged.txt"));
}

}  // namespace
