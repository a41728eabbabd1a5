// The maths family's text built-ins.
#include <cmath>
#include <limits>

#include "FunctionMathFixture.h"
#include "ScriptErrorCatcher.h"

using namespace mathtest;

namespace {

// Arguments of a case: texts and numbers in order.
struct Arg {
    // Selects which of the other two fields counts: T leaves number at 0 and N leaves text null,
    // so reading the wrong one gives filler.
    bool isText;
    const char* text;
    double number;
};
Arg T(const char* text) { return {true, text, 0}; }
Arg N(double number) { return {false, nullptr, number}; }

// The values made from texts have to be released by whoever receives the vector; Call does that
// once the handler has returned.
std::vector<RValue> Make(const std::vector<Arg>& args) {
    std::vector<RValue> values;
    for (const Arg& a : args) values.push_back(a.isText ? Text(a.text) : Real(a.number));
    return values;
}

// Runs a handler directly, without the builtin table. The arguments are released before the caller
// looks at the result, so a handler that hands back text from an argument must leave the result
// with its own hold on it.
void Call(TRoutine handler, Value& result, const std::vector<Arg>& args) {
    std::vector<RValue> values = Make(args);
    handler(result.get(), nullptr, nullptr, static_cast<int32_t>(values.size()), values.data());
    for (RValue& v : values) RValue_Release(&v);
}

struct TextCase {
    const char* name;
    TRoutine handler;
    std::vector<Arg> args;
    std::string expected;
};

TEST(MathStrings, TextResults) {
    // Texts are UTF-8 bytes and positions count characters from 1. Some literals are split in two
    // because a hex escape takes every hex digit after it, so "\xA9" followed directly by b would
    // be read as one escape. For string_format the whole field is width plus decimals: 4 and 2
    // give the six characters of "  3.14", and -8 and 2 give -6, which pads on the right. Negative
    // decimals still shorten the field, 3 and -1 giving 2, but print none. For chr, -191 gives A,
    // as -191 + 256 is 65.
    const TextCase cases[] = {
        {"string of 3", F_String, {N(3)}, "3"},
        {"string of 1.5", F_String, {N(1.5)}, "1.50"},
        {"string of -0.5", F_String, {N(-0.5)}, "-0.50"},
        {"string of -0", F_String, {N(-0.0)}, "0"},
        {"string of 1e20", F_String, {N(1e20)}, "100000000000000000000.00"},
        {"string of -infinity", F_String, {N(-std::numeric_limits<double>::infinity())}, "-inf"},
        {"string of NaN", F_String, {N(std::nan(""))}, "NaN"},
        {"string of text", F_String, {T("abc")}, "abc"},
        {"format", F_StringFormat, {N(3.14159), N(4), N(2)}, "  3.14"},
        {"format width 4", F_StringFormat, {N(1.5), N(3), N(1)}, " 1.5"},
        {"format of text", F_StringFormat, {T("x"), N(9), N(9)}, "x"},
        {"format negative width", F_StringFormat, {N(1.5), N(-8), N(2)}, "1.50  "},
        {"format negative decimals", F_StringFormat, {N(2.5), N(3), N(-1)}, " 2"},
        {"chr A", F_Chr, {N(65)}, "A"},
        {"chr e-acute", F_Chr, {N(233)}, "\xC3\xA9"},
        {"chr euro", F_Chr, {N(0x20AC)}, "\xE2\x82\xAC"},
        {"chr above 65535", F_Chr, {N(65536 + 66)}, "B"},  // the low 16 bits, in their own form
        {"chr above 65535, two bytes", F_Chr, {N(0x30000 + 233)}, "\xC3\xA9"},
        {"chr 65536", F_Chr, {N(65536)}, ""},
        {"chr negative", F_Chr, {N(-191)}, "A"},
        {"chr 0", F_Chr, {N(0)}, ""},
        {"ansi_char", F_AnsiChar, {N(0x1E9)}, "\xE9"},
        {"ansi_char 0", F_AnsiChar, {N(256)}, ""},
        {"char_at",
         F_StringCharAt,
         {T("a\xC3\xA9"
            "b"),
          N(2)},
         "\xC3\xA9"},
        {"char_at 0", F_StringCharAt, {T("abc"), N(0)}, "a"},
        {"char_at past", F_StringCharAt, {T("abc"), N(4)}, ""},
        {"char_at cut form", F_StringCharAt, {T("a\xE0"), N(2)}, "\xE0"},
        {"set_byte_at", F_StringSetByteAt, {T("abc"), N(2), N(88)}, "aXc"},
        {"set_byte_at zero cuts", F_StringSetByteAt, {T("abc"), N(2), N(256)}, "a"},
        {"copy", F_StringCopy, {T("hello"), N(2), N(3)}, "ell"},
        {"copy from 0", F_StringCopy, {T("hello"), N(0), N(2)}, "he"},
        {"copy past end", F_StringCopy, {T("hello"), N(4), N(10)}, "lo"},
        {"copy beyond text", F_StringCopy, {T("hello"), N(9), N(2)}, ""},
        {"copy negative count", F_StringCopy, {T("hello"), N(1), N(-2)}, ""},
        {"copy characters", F_StringCopy, {T("\xC3\xA9t\xC3\xA9"), N(2), N(2)}, "t\xC3\xA9"},
        {"delete", F_StringDelete, {T("abcdef"), N(3), N(2)}, "abef"},
        {"delete count 0", F_StringDelete, {T("abcdef"), N(3), N(0)}, "abcdef"},
        {"delete past end", F_StringDelete, {T("abcdef"), N(7), N(1)}, "abcdef"},
        {"delete cut to end", F_StringDelete, {T("abcdef"), N(5), N(99)}, "abcd"},
        {"delete characters",
         F_StringDelete,
         {T("\xC3\xA9"
            "a\xC3\xA9"),
          N(2), N(1)},
         "\xC3\xA9\xC3\xA9"},
        {"insert", F_StringInsert, {T("X"), T("abc"), N(1)}, "Xabc"},
        {"insert past end", F_StringInsert, {T("X"), T("abc"), N(10)}, "abcX"},
        {"insert before start", F_StringInsert, {T("X"), T("abc"), N(-5)}, "Xabc"},
        {"insert middle", F_StringInsert, {T("X"), T("\xC3\xA9\xC3\xA9"), N(2)}, "\xC3\xA9X\xC3\xA9"},
        {"replace", F_StringReplace, {T("abab"), T("ab"), T("x")}, "xab"},
        {"replace absent", F_StringReplace, {T("abab"), T("q"), T("x")}, "abab"},
        {"replace_all", F_StringReplaceAll, {T("aaa"), T("a"), T("aa")}, "aaaaaa"},
        {"replace_all no overlap", F_StringReplaceAll, {T("aaaa"), T("aa"), T("b")}, "bb"},
        {"replace_all empty sub", F_StringReplaceAll, {T("abc"), T(""), T("x")}, "abc"},
        {"replace_all to nothing", F_StringReplaceAll, {T("a-b-c"), T("-"), T("")}, "abc"},
        {"lower", F_StringLower, {T("AbC1\xC3\xA9")}, "abc1\xC3\xA9"},
        {"upper", F_StringUpper, {T("aBc1")}, "ABC1"},
        {"repeat", F_StringRepeat, {T("ab"), N(3)}, "ababab"},
        {"repeat 0", F_StringRepeat, {T("ab"), N(0)}, ""},
        {"repeat negative", F_StringRepeat, {T("ab"), N(-2)}, ""},
        {"letters", F_StringLetters, {T("a1-B\xC3\xA9z9")}, "aBz"},
        {"digits", F_StringDigits, {T("a1-B\xC3\xA9z9")}, "19"},
        {"lettersdigits", F_StringLettersDigits, {T("a1-B\xC3\xA9z9")}, "a1Bz9"},
        {"hash", F_StringHashToNewline, {T("a#b")}, "a\r\nb"},
        {"hash escaped", F_StringHashToNewline, {T("a\\#b")}, "a\\#b"},
        {"hash after escaped", F_StringHashToNewline, {T("\\##")}, "\\#\r\n"},
        {"hash of a number", F_StringHashToNewline, {N(2.5)}, "2.50"},
    };
    // A fresh result for each case keeps one handler's output from passing as the next one's. A
    // wrong kind ends the whole test, since the text could not be compared, while a wrong text
    // lets the remaining cases run.
    for (const TextCase& c : cases) {
        Value result;
        Call(c.handler, result, c.args);
        ASSERT_EQ(result.Kind(), VALUE_STRING) << c.name;
        EXPECT_EQ(result.Text(), c.expected) << c.name;
    }
}

struct NumberCase {
    const char* name;
    TRoutine handler;
    std::vector<Arg> args;
    // Compared exactly, with no tolerance, so NaN could not be used here: it is unequal to itself.
    double expected;
};

TEST(MathStrings, NumberResults) {
    // The out-of-range rules differ by builtin: past the end, ord_at gives -1 while byte_at falls
    // back to the last byte. Bytes come back signed, so 0xC3 is 195 - 256 = -61. The three bytes
    // E0 81 82 decode as 0, 1 and 2 in their payload bits, which is 1 * 64 + 2 = 66. Counting
    // moves on one character after a match, so "aa" is found at 1, 2 and 3 in "aaaa", whereas
    // replace_all skips past what it matched.
    const NumberCase cases[] = {
        {"real", F_Real, {T("12.5")}, 12.5},
        {"real of empty", F_Real, {T("")}, 0},
        {"ord", F_Ord, {T("\xC3\xA9x")}, 233},
        {"ord of empty", F_Ord, {T("")}, 0},
        {"ord of chr above 65535", F_Ord, {T("\xE0\x81\x82")}, 66},
        {"length", F_StringLength, {T("\xC3\xA9")}, 1},
        {"byte length", F_StringByteLength, {T("\xC3\xA9")}, 2},
        {"length of a cut form", F_StringLength, {T("ab\xE0")}, 3},
        {"pos", F_StringPos, {T("b"), T("abcb")}, 2},
        {"pos of empty", F_StringPos, {T(""), T("abc")}, 0},
        {"pos in empty", F_StringPos, {T("a"), T("")}, 0},
        {"pos absent", F_StringPos, {T("z"), T("abc")}, 0},
        {"pos by characters",
         F_StringPos,
         {T("b"), T("\xC3\xA9\xC3\xA9"
                    "b")},
         3},
        {"count overlapping", F_StringCount, {T("aa"), T("aaaa")}, 3},
        {"count empty sub", F_StringCount, {T(""), T("abc")}, 3},
        {"count in empty", F_StringCount, {T("a"), T("")}, 0},
        {"count none", F_StringCount, {T("x"), T("abc")}, 0},
        {"ord_at",
         F_StringOrdAt,
         {T("a\xC3\xA9"
            "b"),
          N(2)},
         233},
        {"ord_at past", F_StringOrdAt, {T("abc"), N(4)}, -1},
        {"ord_at 0", F_StringOrdAt, {T("abc"), N(-3)}, 'a'},
        {"byte_at", F_StringByteAt, {T("\xC3\xA9"), N(1)}, -61},
        {"byte_at past", F_StringByteAt, {T("abc"), N(99)}, 'c'},
        {"byte_at 0", F_StringByteAt, {T("abc"), N(0)}, 'a'},
        {"byte_at empty", F_StringByteAt, {T(""), N(1)}, 0},
    };
    for (const NumberCase& c : cases) {
        Value result;
        Call(c.handler, result, c.args);
        ASSERT_EQ(result.Kind(), VALUE_REAL) << c.name;
        EXPECT_EQ(result.Real(), c.expected) << c.name;
    }
}

TEST(MathStrings, TextFormOfOtherKinds) {
    EXPECT_EQ(String(F_String, {Bool(true)}), "1");
    EXPECT_EQ(String(F_String, {OfKind(VALUE_UNDEFINED)}), "undefined");
    EXPECT_EQ(String(F_String, {Real(std::numeric_limits<double>::quiet_NaN())}), "NaN");
    Value a;
    Value::FillRow(a, {1, 2, 3});
    // Each row is closed with its own comma and space, even the last one, which is why a one-row
    // array ends in two spaces before the outer brace. The next check expects the same text from a
    // builtin that only rewrites hash signs.
    EXPECT_EQ(String(F_String, {Share(a)}), "{ { 1,2,3 },  }");
    EXPECT_EQ(String(F_StringHashToNewline, {Share(a)}), "{ { 1,2,3 },  }");
}

TEST(MathStrings, ConversionsToInt64AndPointer) {
    Value result;
    Invoke(F_Int64, result, {Text("42")});
    EXPECT_EQ(result.Kind(), VALUE_INT64);
    EXPECT_EQ(result.get()->v64, 42);
    // The same result value is used again while it still holds the int64, so the handler has to
    // replace both kind and payload.
    Invoke(F_Ptr, result, {OfKind(VALUE_INT64, 0x1234)});
    EXPECT_EQ(result.Kind(), VALUE_PTR);
    EXPECT_EQ(reinterpret_cast<intptr_t>(result.get()->ptr), 0x1234);
}

TEST(MathStrings, SetByteAtOutsideTheTextReportsAndKeepsTheCopy) {
    // One position before the first character and one after the last of a three-character text.
    // Position 0 is an error here, although string_char_at treats it as 1.
    for (double position : {0.0, 4.0}) {
        // Made inside the loop so that the check for exactly one report covers this position
        // alone.
        Reports reports;
        // The report does not stop the call: the result is still the unchanged text.
        EXPECT_EQ(String(F_StringSetByteAt, {Text("abc"), Real(position), Real(88)}), "abc");
        EXPECT_TRUE(Reports::Once("string_set_byte_at : index beyond end of string", false)) << position;
    }
}

TEST(MathStrings, ObjectsCountAsEmptyTextOtherKindsAreFatal) {
    Reports reports;
    EXPECT_EQ(Number(F_StringLength, {OfKind(VALUE_OBJECT)}), 0);
    EXPECT_TRUE(Reports::None());
    // The reader's message begins with this global. The handler is called directly here, so the
    // test has to set the name itself.
    g_CurrentBuiltinName = "string_length";
    EXPECT_EQ(Number(F_StringLength, {Real(5)}), 0);
    // Stops the test if nothing was caught, because the next line reads the first entry.
    ASSERT_EQ(Reports::Caught().size(), 1u);
    EXPECT_EQ(Reports::Caught()[0].first, "string_length argument 1 incorrect type (number) expecting a String (ZVGS)");
}

// The block counts of the memory manager come back to where they were.
TEST(MathStrings, BuiltTextsAreFreed) {
    // Only the difference matters, so blocks that were already live before the test do no harm.
    const int64_t before = LiveMemoryBlocks();
    {
        // Declared in an inner block so that its text is released before the blocks are counted
        // again.
        Value long_text;
        std::string big(3000, 'a');
        Invoke(F_StringRepeat, long_text, {Text(big.c_str()), Real(3)});
        EXPECT_EQ(long_text.Text().size(), 9000u);
        EXPECT_EQ(String(F_StringReplaceAll, {Text(big.c_str()), Text("a"), Text("bc")}).size(), 6000u);
        // 1e300 has 301 digits before the point, and the point and two decimals bring it to 304.
        // The requested field of 0 + 2 is far shorter and must not cut the text.
        EXPECT_EQ(String(F_StringFormat, {Real(1e300), Real(0), Real(2)}).size(), 304u);
        EXPECT_EQ(String(F_String, {Real(1e300)}).size(), 304u);
    }
    EXPECT_EQ(LiveMemoryBlocks(), before);
}

}  // namespace
