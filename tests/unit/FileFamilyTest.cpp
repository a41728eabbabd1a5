// The File family's registration: its 73 names in order, and handlers that never read arguments
// a call did not give.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "BuiltinCall.h"
#include "FileAreaFixture.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_File.h"
#include "ScriptErrorCatcher.h"

namespace {

class FileFamilyTest : public FileAreaTest {
protected:
    void SetUp() override {
        FileAreaTest::SetUp();
        Code_Function_Free();
        InitFileFunctions();
    }
    void TearDown() override {
        FileFunctions_Shutdown();
        Code_Function_Free();
        FileAreaTest::TearDown();
    }
};

// Handles, the legacy file and files, INI, JSON, then HTTP, programs and the environment.
TEST_F(FileFamilyTest, TheFamilyRegistersInItsOrder) {
    // clang-format off
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"file_bin_open", 2}, {"file_bin_rewrite", 1}, {"file_bin_close", 1}, {"file_bin_position", 1},
        {"file_bin_size", 1}, {"file_bin_seek", 2}, {"file_bin_read_byte", 1}, {"file_bin_write_byte", 2},
        {"file_text_open_from_string", 1}, {"file_text_open_read", 1}, {"file_text_open_write", 1},
        {"file_text_open_append", 1}, {"file_text_close", 1}, {"file_text_read_string", 1},
        {"file_text_read_real", 1}, {"file_text_readln", 1}, {"file_text_eof", 1}, {"file_text_eoln", 1},
        {"file_text_write_string", 2}, {"file_text_write_real", 2}, {"file_text_writeln", 1},

        {"file_open_read", 1}, {"file_open_write", 1}, {"file_open_append", 1}, {"file_close", 0},
        {"file_read_string", 0}, {"file_read_real", 0}, {"file_readln", 0}, {"file_eof", 0},
        {"file_write_string", 1}, {"file_write_real", 1}, {"file_writeln", 0}, {"file_exists", 1},
        {"file_delete", 1}, {"file_rename", 2}, {"file_copy", 2}, {"directory_exists", 1},
        {"directory_create", 1}, {"directory_destroy", 1}, {"file_find_first", 2}, {"file_find_next", 0},
        {"file_find_close", 0}, {"file_attributes", 2}, {"filename_name", 1}, {"filename_path", 1},
        {"filename_dir", 1}, {"filename_drive", 1}, {"filename_ext", 1}, {"filename_change_ext", 2},
        {"zip_unzip", 2}, {"load_csv", 1},

        {"ini_open", 1}, {"ini_open_from_string", 1}, {"ini_close", 0}, {"ini_read_string", 3},
        {"ini_read_real", 3}, {"ini_write_string", 3}, {"ini_write_real", 3}, {"ini_key_exists", 2},
        {"ini_section_exists", 1}, {"ini_key_delete", 2}, {"ini_section_delete", 1},

        {"json_encode", 1}, {"json_decode", 1},

        {"http_get", 1}, {"http_get_file", 2}, {"http_post_string", 2}, {"http_request", 4},
        {"execute_program", 3}, {"execute_shell", 2}, {"parameter_count", 0}, {"parameter_string", 1},
        {"environment_get_variable", 1}};
    // clang-format on
    EXPECT_EQ(Builtin_Registered(), expected);
}

// A damaged package may call a built-in with fewer arguments than it reads; past them lie the
// caller's values or the end of the interpreter's stack. Such a call does nothing and reports
// nothing, though an INI document is open for the INI built-ins to change.
TEST_F(FileFamilyTest, ACallWithFewerArgumentsDoesNothing) {
    ScriptErrorCatcher errors;
    Builtin_Call("ini_open_from_string", {OwnedValue("[s]\nk=v\n")});
    Builtin_CallEveryWithFewerArguments(1.0);
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
    EXPECT_EQ(Builtin_Call("ini_read_string", {OwnedValue("s"), OwnedValue("k"), OwnedValue("")}).Text(), "v");
    EXPECT_EQ(Builtin_Call("ini_section_exists", {OwnedValue("1")}).Real(), 0.0);
    // Nothing was written anywhere below the test's folder but the runner's log.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            EXPECT_TRUE(entry.path() == game / "data.win" || entry.path() == root / "log.txt") << entry.path();
        }
    }
}

TEST_F(FileFamilyTest, LoadCsvWantsAFileName) {
    ScriptErrorCatcher errors;
    EXPECT_EQ(Builtin_Call("load_csv", {OwnedValue(3.0)}).Real(), -1.0);
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("load_csv - parameter should be a filename"));
    ScriptErrorCatcher::Clear();
    EXPECT_EQ(Builtin_Call("load_csv", {OwnedValue("missing.csv")}).Real(), -1.0);
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
}

}  // namespace
