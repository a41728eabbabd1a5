// The INI built-ins' global document.
#include <gtest/gtest.h>

#include "DsTestSupport.h"
#include "FileAreaFixture.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Ini.h"
#include "ScriptErrorCatcher.h"

namespace {

// Calls the handler directly with null for both instance pointers. The raw array holds plain
// copies of each argument's RValue, while args keeps the originals alive until the handler has
// returned. The result starts as real 0, so a handler that sets nothing reads as 0.
TestValue Invoke(TRoutine handler, std::vector<TestValue> args = {}) {
    std::vector<RValue> raw;
    for (TestValue& arg : args) raw.push_back(arg.v);
    TestValue result = TestValue::Real(0);
    handler(&result.v, nullptr, nullptr, static_cast<int32_t>(raw.size()), raw.data());
    return result;
}

std::string Text(const TestValue& value) {
    const char* text = RValue_GetStringText(&value.v);
    return text != nullptr ? text : "<none>";
}

TEST(FunctionIni, WithoutADocumentEveryAccessReportsAndCloseIsEmpty) {
    ScriptErrorCatcher errors;
    EXPECT_EQ(Text(Invoke(F_IniClose)), "");
    // The read still returns the caller's default, 4, besides reporting.
    EXPECT_EQ(Invoke(F_IniReadReal, {TestValue::Str("s"), TestValue::Str("k"), TestValue::Real(4)}).v.real, 4);
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("Trying to read from undefined INI file"));
    // Drops the read's report so that the next check sees only what the section delete reports.
    ScriptErrorCatcher::Clear();
    Invoke(F_IniSectionDelete, {TestValue::Str("s")});
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("Trying to change undefined INI file"));
}

TEST(FunctionIni, ReadsWritesAndDefaultsOfAStringDocument) {
    ScriptErrorCatcher errors;
    Invoke(F_IniOpenFromString, {TestValue::Str("[S]\nk=\"word\"\n")});
    EXPECT_EQ(Text(Invoke(F_IniReadString, {TestValue::Str("S"), TestValue::Str("k"), TestValue::Real(0)})), "word");
    // Section names are case-sensitive: "s" misses "[S]", so the numeric default 3 comes back as
    // text. A fractional default gets two decimals, 0.5 giving "0.50".
    EXPECT_EQ(Text(Invoke(F_IniReadString, {TestValue::Str("s"), TestValue::Str("k"), TestValue::Real(3)})), "3");
    EXPECT_EQ(Text(Invoke(F_IniReadString, {TestValue::Str("S"), TestValue::Str("x"), TestValue::Real(0.5)})), "0.50");
    // The key exists but holds "word", so the answer is 0 and not the default 9.
    EXPECT_EQ(Invoke(F_IniReadReal, {TestValue::Str("S"), TestValue::Str("k"), TestValue::Real(9)}).v.real, 0);
    Invoke(F_IniWriteReal, {TestValue::Str("S"), TestValue::Str("r"), TestValue::Real(1.5)});
    EXPECT_EQ(Invoke(F_IniKeyExists, {TestValue::Str("S"), TestValue::Str("r")}).v.real, 1);
    // This section and key pair acts as a flush command and is not stored as data, as the next
    // check shows.
    Invoke(F_IniWriteString, {TestValue::Str("SYSTEM_COMMAND"), TestValue::Str("INI_FILE_FLUSH"), TestValue::Str("NOW")});
    EXPECT_EQ(Invoke(F_IniSectionExists, {TestValue::Str("SYSTEM_COMMAND")}).v.real, 0);
    // In the order read, new keys after.
    EXPECT_EQ(Text(Invoke(F_IniClose)), "[S]\r\nk=\"word\"\r\nr=\"1.500000\"\r\n");
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
}

using FunctionIniFiles = FileAreaTest;

TEST_F(FunctionIniFiles, ADocumentThatCannotBeWrittenSaysSo) {
    fs::create_directories(save / "taken.ini");  // a folder where the file should go
    Invoke(F_IniOpen, {TestValue::Str("taken.ini")});
    Invoke(F_IniWriteString, {TestValue::Str("s"), TestValue::Str("k"), TestValue::Str("v")});
    // The first write changes only the document in memory; the failure appears once the flush
    // tries to save it.
    EXPECT_EQ(Log().find("Failed to write file"), std::string::npos);
    Invoke(F_IniWriteString, {TestValue::Str("SYSTEM_COMMAND"), TestValue::Str("INI_FILE_FLUSH"), TestValue::Str("NOW")});
    // The log's length here is where the last search starts, so the flush's failure cannot satisfy
    // the check on the close.
    const std::string log = Log();
    EXPECT_NE(log.find("Failed to write file taken.ini"), std::string::npos) << log;
    // Gives the close a new value to save after the failed flush.
    Invoke(F_IniWriteString, {TestValue::Str("s"), TestValue::Str("k"), TestValue::Str("w")});
    Invoke(F_IniClose);
    EXPECT_NE(Log().find("Failed to write file taken.ini", log.size()), std::string::npos) << Log();
}

}  // namespace
