/*
 * Runs the buffer built-ins by name, as a script call would reach them, and checks their return
 * values, the errors they report and the buffers behind them. Each test starts with an empty
 * buffer table, so the first buffer created has index 0, and with a function table that the buffer
 * family was just registered in. One error catcher lives as long as the test and collects the
 * reports, so a test that makes several checks clears it in between. The file calls work in the
 * area the base fixture sets up.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "FileAreaFixture.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "MiscBuiltinFixture.h"
#include "ScriptErrorCatcher.h"

namespace {

class FunctionBuffer : public FileAreaTest {
protected:
    void SetUp() override {
        // The base goes first and, in TearDown, last. Freeing the table here makes indices start
        // at 0 whatever an earlier test left.
        FileAreaTest::SetUp();
        Buffer_FreeTable();
        Code_Function_Free();
        InitBufferFunctions();
    }
    void TearDown() override {
        Code_Function_Free();
        Buffer_FreeTable();
        FileAreaTest::TearDown();
    }

    static OwnedValue Call(const char* name, std::initializer_list<OwnedValue> arguments = {}) {
        return Builtin_Call(name, arguments);
    }
    static double Number(const char* name, std::initializer_list<double> numbers) { return Builtin_Number(name, numbers); }
    static OwnedValue N(double d) { return OwnedValue(d); }
    static OwnedValue S(const char* s) { return OwnedValue(s); }

    ScriptErrorCatcher errors;
};

TEST_F(FunctionBuffer, CreateChecksSizeAndAlignment) {
    const struct {
        double size, kind, alignment, result;
        const char* report;
    } cases[] = {
        {0, 1, 1, -1, "buffer_create: Illegal size"},
        {16, 1, 2000, -1, "buffer_create: Illegal alignment size"},
        {16, 1, 0, -1, "buffer_create: Illegal alignment size"},
        {16, 1, 1024, 0, nullptr},
        {2147483647, 1, 1, -1, nullptr},  // no memory for it: no buffer, not one of size 0
        {2147483647, 3, 1, -1, nullptr},
    };
    for (const auto& c : cases) {
        // The fourth row is the only one that succeeds and takes slot 0. Clearing here keeps a
        // report of one row from counting for the next.
        ScriptErrorCatcher::Clear();
        EXPECT_EQ(Number("buffer_create", {c.size, c.kind, c.alignment}), c.result);
        if (c.report) EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce(c.report)) << c.report;
        else EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
    }
    EXPECT_EQ(Number("buffer_get_alignment", {0}), 1);  // 1024 keeps no low bits
    EXPECT_EQ(Number("buffer_exists", {1}), 0);         // the failed creations took no slot
    EXPECT_EQ(Number("buffer_create", {4, 9, 1}), 1);   // fatal report, slot left empty
    EXPECT_TRUE(ScriptErrorCatcher::Reports().back().find("Unknown buffer type") != std::string::npos);
    // Index 1 was returned, yet it names no buffer, so the index alone does not show that creation
    // worked.
    EXPECT_EQ(Buffer_Get(1), nullptr);
}

TEST_F(FunctionBuffer, TableGrowsAndReusesTheLowestSlot) {
    for (int i = 0; i < 33; ++i) EXPECT_EQ(Number("buffer_create", {4, 0, 1}), i);
    EXPECT_EQ(Buffer_TableCapacity(), 64);
    Number("buffer_delete", {5});
    EXPECT_EQ(Number("buffer_exists", {5}), 0);
    // Slots from 33 on are free too, so getting 5 shows that the lowest free slot is taken. The
    // type read below is that of the new buffer.
    EXPECT_EQ(Number("buffer_create", {4, 3, 1}), 5);
    EXPECT_EQ(Number("buffer_get_type", {5}), buffer_fast);
    Number("buffer_delete", {500});  // silently nothing
    Buffer_Delete(-7);
    Buffer_Delete(9000);
    // A count above 0 blocks deletion: the buffer stays and the call reports. It goes back to 0
    // before TearDown frees the table.
    Buffer_Get(7)->inUseCount = 1;
    Number("buffer_delete", {7});
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("Cannot delete buffer, it's in use"));
    EXPECT_EQ(Number("buffer_exists", {7}), 1);
    Buffer_Get(7)->inUseCount = 0;
}

TEST_F(FunctionBuffer, WriteReadSeekAndTheReadMessage) {
    const double b = Number("buffer_create", {4, 0, 1});
    EXPECT_EQ(Number("buffer_write", {b, buffer_u16, 0x1234}), 0);
    // Two of the four bytes are used, and a u32 needs four. The refused write returns a code and
    // leaves the position at 2.
    EXPECT_EQ(Number("buffer_write", {b, buffer_u32, 1}), kBufferNoRoom);
    EXPECT_EQ(Number("buffer_tell", {b}), 2);
    EXPECT_EQ(Number("buffer_seek", {b, 0, 0}), 0);
    EXPECT_EQ(Number("buffer_read", {b, buffer_u16}), 0x1234);
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
    // The u16 read moved the position to 2 again, so only two bytes are left for a u32. Reads
    // report this, where the write above only returned a code.
    EXPECT_EQ(Number("buffer_read", {b, buffer_u32}), 0);
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("Attempting to read from outside the buffer, returning 0"));

    ScriptErrorCatcher::Clear();
    const double fast = Number("buffer_create", {1, 3, 1});
    // Offset 1 lies just past the single byte. The fast buffer gives 0 here with no report, unlike
    // the buffer above.
    Number("buffer_seek", {fast, 0, 1});
    EXPECT_EQ(Number("buffer_read", {fast, buffer_u8}), 0);
    EXPECT_EQ(Number("buffer_write", {fast, buffer_s16, 1}), kBufferFastTypeRefused);
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());

    Number("buffer_poke", {b, 3, buffer_u8, 200});
    EXPECT_EQ(Number("buffer_peek", {b, 3, buffer_u8}), 200);
    Number("buffer_fill", {b, 0, buffer_u8, 9, 2});
    EXPECT_EQ(Number("buffer_peek", {b, 1, buffer_u8}), 9);
    Number("buffer_resize", {b, 10});
    EXPECT_EQ(Number("buffer_get_size", {b}), 10);
    EXPECT_EQ(Number("buffer_sizeof", {buffer_f64}), 8);
}

TEST_F(FunctionBuffer, BadIndicesReportOrStayQuiet) {
    // No buffer exists in this test, so index 0 is as bad as -1. The first three queries answer
    // quietly; the others report. The copy has two bad indices and names the source, which is
    // therefore checked first.
    const struct {
        const char* name;
        std::vector<double> args;
        double result;
        const char* report;
    } cases[] = {
        {"buffer_get_type", {-1}, -1, nullptr},
        {"buffer_get_alignment", {3}, -1, nullptr},
        {"buffer_exists", {0}, 0, nullptr},
        {"buffer_get_size", {-1}, -1, "Illegal Buffer Index"},
        {"buffer_tell", {2}, -1, "Illegal Buffer Index"},
        {"buffer_write", {2, 1, 1}, -1, "Illegal Buffer Index"},
        {"buffer_seek", {2, 0, 1}, -1, "Illegal Buffer Index"},
        {"buffer_read", {2, 1}, 0, "Illegal Buffer Index"},
        {"buffer_md5", {2, 0, -1}, 0, "Illegal Buffer Index"},
        {"buffer_copy", {0, 0, 1, 1, 0}, 0, "Illegal Source Buffer Index"},
    };
    for (const auto& c : cases) {
        ScriptErrorCatcher::Clear();
        EXPECT_EQ(Builtin_Number(c.name, c.args), c.result) << c.name;
        if (c.report) EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce(c.report)) << c.name;
        else EXPECT_TRUE(ScriptErrorCatcher::Reports().empty()) << c.name;
    }
    ScriptErrorCatcher::Clear();
    const OwnedValue address = Call("buffer_get_address", {N(4)});
    // The failure result still has the pointer kind, with a null address.
    EXPECT_EQ(address.Kind(), static_cast<uint32_t>(VALUE_PTR));
    EXPECT_EQ(address.get()->ptr, nullptr);
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("buffer_get_address: Illegal Buffer Index"));
}

TEST_F(FunctionBuffer, ExistsTakesNumbersButNotArrays) {
    Number("buffer_create", {4, 1, 1});
    EXPECT_EQ(Call("buffer_exists", {S("0")}).Real(), 1);
    // An array whose element (0, 0) is the number 0, which would name buffer 0.
    OwnedValue holder;
    RValue* array = holder.get();
    array->flags = 0;
    array->kind = VALUE_ARRAY;
    array->arr = RValueArray_Create(array);
    ASSERT_NE(array->arr, nullptr);
    ASSERT_TRUE(RValueArray_GrowRows(array->arr, 1));
    ASSERT_TRUE(RValueArray_GrowRow(array->arr, 0, 1));
    EXPECT_EQ(Call("buffer_exists", {holder}).Real(), 0);
    EXPECT_EQ(Call("buffer_exists", {N(0)}).Kind(), static_cast<uint32_t>(VALUE_BOOL));
}

TEST_F(FunctionBuffer, CopyRefusesTheSameBuffer) {
    const double b = Number("buffer_create", {16, 0, 1});
    Number("buffer_copy", {b, 0, 4, b, 8});
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("Source and Destination buffers can't be the same"));
    const double d = Number("buffer_create", {4, 1, 1});
    Number("buffer_poke", {b, 1, buffer_u8, 5});
    Number("buffer_copy", {b, 0, 8, d, 0});
    // Eight bytes into a buffer of four: the destination grows to 0 + 8.
    EXPECT_EQ(Number("buffer_get_size", {d}), 8);
    EXPECT_EQ(Number("buffer_peek", {d, 1, buffer_u8}), 5);
}

TEST_F(FunctionBuffer, FilesBase64AndDigests) {
    EXPECT_EQ(Call("buffer_load", {S("missing.bin")}).Real(), -1);
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("Cannot load buffer file"));
    EXPECT_EQ(Buffer_Get(0), nullptr);

    const double b = Number("buffer_create", {3, 0, 1});
    // The three letters fill the buffer exactly, so buffer_text adds no terminator.
    Call("buffer_write", {N(b), N(buffer_text), S("abc")});
    Call("buffer_save", {N(b), S("abc.txt")});
    EXPECT_EQ(Read(save / "abc.txt"), "abc");
    // A size of -1 means up to the end, which from offset 1 is two bytes.
    Call("buffer_save_ext", {N(b), S("bc.txt"), N(1), N(-1)});
    EXPECT_EQ(Read(save / "bc.txt"), "bc");
    const double loaded = Call("buffer_load", {S("abc.txt")}).Real();
    EXPECT_EQ(Number("buffer_get_size", {loaded}), 3);
    Call("buffer_load_ext", {N(loaded), S("bc.txt"), N(2)});
    // Two bytes put at offset 2 end at 4, so the loaded buffer grew from 3.
    EXPECT_EQ(Number("buffer_get_size", {loaded}), 4);
    Call("buffer_load_partial", {N(loaded), S("abc.txt"), N(2), N(1), N(0)});
    EXPECT_EQ(Number("buffer_peek", {loaded, 0, buffer_u8}), 'c');

    EXPECT_EQ(Call("buffer_md5", {N(b), N(0), N(-1)}).Text(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Call("buffer_sha1", {N(b), N(0), N(-1)}).Text(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Call("buffer_base64_encode", {N(b), N(0), N(-1)}).Text(), "YWJj");
    const double decoded = Call("buffer_base64_decode", {S("YWJj")}).Real();
    EXPECT_EQ(Number("buffer_get_size", {decoded}), 7);
    EXPECT_EQ(Number("buffer_peek", {decoded, 2, buffer_u8}), 'c');
    Call("buffer_base64_decode_ext", {N(b), S("eA=="), N(1)});
    EXPECT_EQ(Number("buffer_peek", {b, 1, buffer_u8}), 'x');
    // Still the one report from missing.bin: the later file calls added none of this kind.
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("Cannot load buffer file"));
}

TEST_F(FunctionBuffer, AsyncCallsSayTheyAreMissingAndShortCallsDoNothing) {
    EXPECT_EQ(Call("buffer_save_async", {N(0), S("a"), N(0), N(1)}).Real(), -1);
    EXPECT_EQ(Call("buffer_load_async", {N(0), S("a"), N(0), N(1)}).Real(), -1);
    EXPECT_EQ(ScriptErrorCatcher::Reports().size(), 2u);
    ScriptErrorCatcher::Clear();
    // With one argument the call ends before the index is looked at: slot 0 is empty, and a full
    // call would return -1 with a report.
    EXPECT_EQ(Call("buffer_write", {N(0)}).Real(), 0);
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
}

}  // namespace
