// The maths family as a game sees it: the global initialisation code calls the built-ins by name
// and prints their results; the output is compared line by line.
#include <cctype>
#include <utility>

#include "GameText.h"
#include "Harness.h"

namespace fs = std::filesystem;

namespace {

// Assembles one expression: numbers (nan and 1e10 forms included), "texts" and calls
// name(arg, ...). A call pushes its arguments last first, so argument 0 ends on top.
class ExpressionAssembler {
public:
    explicit ExpressionAssembler(const std::string& text) : m_text(text) {}

    // Parses exactly one expression and returns its code. The cursor is never reset, so an
    // assembler serves for one call only. Text left after the expression, as in "sin(1) 2", fails
    // the test but the code is still returned.
    std::string Assemble() {
        std::string code = Expression();
        Skip();
        EXPECT_EQ(m_pos, m_text.size()) << "trailing text in " << m_text;
        return code;
    }

private:
    void Skip() {
        while (m_pos < m_text.size() && m_text[m_pos] == ' ') ++m_pos;
    }
    bool At(char c) {
        Skip();
        return m_pos < m_text.size() && m_text[m_pos] == c;
    }

    // The first character picks the form. A minus sign always starts a number, since there are no
    // operators, and any name beginning with "nan" would be read as a number too. Everything else,
    // empty text included, is taken for a call. Each branch leaves the cursor just past what it
    // read and returns code that leaves one value on the stack, which is what lets calls nest.
    std::string Expression() {
        Skip();
        const char c = m_pos < m_text.size() ? m_text[m_pos] : '\0';
        if (c == '"') return Text();
        if (c == '-' || c == '.' || std::isdigit(static_cast<unsigned char>(c)) || m_text.compare(m_pos, 3, "nan") == 0)
            return Number();
        return Call();
    }
    // The quotes stay in the slice, as the assembler text needs them. A backslash skips the
    // character after it, so an escaped quote does not end the text.
    std::string Text() {
        const size_t start = m_pos++;
        while (m_pos < m_text.size() && m_text[m_pos] != '"') m_pos += m_text[m_pos] == '\\' ? 2 : 1;
        ++m_pos;
        return "        push.s " + m_text.substr(start, m_pos - start) + "\n        conv.s.v\n";
    }
    std::string Number() {
        // The first character is taken unchecked, which is how a leading minus gets in. Later a
        // minus belongs to the number only right after an "e", so 1e-5 is read whole. Letters are
        // accepted for the sake of "nan" and the exponent.
        const size_t start = m_pos++;
        while (m_pos < m_text.size() &&
               (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '.' ||
                (m_text[m_pos] == '-' && m_text[m_pos - 1] == 'e')))
            ++m_pos;
        return "        push.d " + m_text.substr(start, m_pos - start) + "\n        conv.d.v\n";
    }
    std::string Call() {
        const size_t start = m_pos;
        while (m_pos < m_text.size() &&
               (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_'))
            ++m_pos;
        const std::string name = m_text.substr(start, m_pos - start);
        EXPECT_TRUE(At('(')) << m_text;
        ++m_pos;
        // Each argument's code is kept apart until the closing bracket, because the order of
        // pushing is the reverse of the order of reading.
        std::vector<std::string> args;
        while (!At(')')) {
            args.push_back(Expression());
            if (At(',')) ++m_pos;
        }
        ++m_pos;
        std::string code;
        // For clamp(5, 10, 1) this emits the pushes of 1, 10 and 5, then "call.i clamp 3". An
        // argument that is itself a call puts its whole code in its place and leaves its result
        // there.
        for (auto it = args.rbegin(); it != args.rend(); ++it) code += *it;
        return code + "        call.i " + name + " " + std::to_string(args.size()) + "\n";
    }

    std::string m_text;
    // The cursor shared by all the parsing methods; it only moves forward.
    size_t m_pos = 0;
};

// The global initialisation code: each expression's value printed by show_debug_message.
std::string PrintingGame(const std::vector<std::string>& expressions) {
    // Every expression gives one printed line, in order, so the tests can match lines to
    // expressions by index. The popz.v drops what show_debug_message returns, keeping the stack
    // level between expressions.
    std::string code = "    entry zv_GlobalInit_init\n";
    for (const std::string& e : expressions)
        code += ExpressionAssembler(e).Assemble() + "        call.i show_debug_message 1\n        popz.v\n";
    code += "        exit.i\n    end\n";
    return game_text::Package("MathTest", "", code, game_text::kGlobalInitEntry);
}

class MathBuiltins : public E2ETest {
protected:
    // The game runs on after its start-up code: quit it like a closed window. The output file is
    // appended to, so each run names its own.
    RunResult RunUntilQuit(const fs::path& game, const std::string& output = "out.txt") {
        RunOptions options;
        options.signalAfterMs = 1000;
        // Named after the run's output, so that a second run in the same directory does not find
        // the main loop line left by the first.
        options.signalAfterFile = dir() / ("debug-" + output);
        options.signalAfterText = "Entering main loop.";
        return RunRaw({"-game", game.string(), "-headless", "-output", (dir() / output).string(), "-debugoutput",
                       options.signalAfterFile.string()},
                      options);
    }
};

TEST_F(MathBuiltins, ResultsPrintLineByLine) {
    // Several rows pin down choices that are easy to get wrong: halves round to the even neighbour
    // (2.5 to 2, 3.5 to 4), the median of four values is the upper middle one, overlapping matches
    // count ("aa" is found at 1, 2 and 3 in "aaaa"), and y grows downwards, so the direction to
    // (10, 10) is 315.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"string(1.5)", "1.50"},
        {"string(3)", "3"},
        {"round(2.5)", "2"},
        {"round(3.5)", "4"},
        {"sin(3.1415927)", "0"},
        {"dsin(180)", "0"},
        {"arcsin(1)", "1.57"},
        {"max(3, 7, 7)", "7"},
        {"median(1, 2, 3, 4)", "3"},
        {"clamp(5, 10, 1)", "1"},
        {"string_count(\"aa\", \"aaaa\")", "3"},
        {"string_replace_all(\"aaa\", \"a\", \"aa\")", "aaaaaa"},
        {"string_pos(\"b\", \"abcb\")", "2"},
        {"string_copy(\"hello\", 2, 3)", "ell"},
        {"string_format(3.14159, 4, 2)", "  3.14"},
        {"chr(233)", "\xC3\xA9"},
        // Codes above 65535 keep their low sixteen bits: 65536 + 66 is "B".
        {"chr(65602)", "B"},
        {"ord(chr(65602))", "66"},
        {"string_byte_length(chr(65602))", "1"},
        {"string_upper(\"abc\")", "ABC"},
        {"typeof(array_create(2, 5))", "array"},
        {"string(array_create(3))", "{ { 0,0,0 },  }"},
        // Indices that truncate to the packed "no index" read the whole array.
        {"string(array_get(array_create(2, 5), nan))", "{ { 5,5 },  }"},
        {"string(array_get(array_create(2, 5), 1e10))", "{ { 5,5 },  }"},
        {"string(array_get(array_create(2, 5), -1e10))", "{ { 5,5 },  }"},
        {"string(array_get(array_create(2, 5), -2147483648))", "{ { 5,5 },  }"},
        {"point_direction(0, 0, 10, 10)", "315"},
        {"point_direction(0, 0, 0, -10)", "90"},
        {"lengthdir_x(10, 90)", "0"},
        {"lengthdir_y(10, 90)", "-10"},
        {"angle_difference(10, 350)", "20"},
        {"angle_difference(180, 0)", "-180"},
        {"point_distance(1, 1, 4, 5)", "5"},
        {"min3(4, 2, 9)", "2"},
        {"math_get_epsilon()", "0.00"},
        {"random_get_seed()", "0"},
    };
    std::vector<std::string> expressions, expected;
    for (const auto& [e, line] : cases) {
        expressions.push_back(e);
        expected.push_back(line);
    }
    RunResult r = RunUntilQuit(WritePackage(PrintingGame(expressions)));
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, expected) << r.Describe();
}

// A fixed seed gives the same draws in every run, and they lie in their ranges.
TEST_F(MathBuiltins, ASeededGameDrawsTheSameSequenceEveryRun) {
    std::vector<std::string> expressions = {"random_set_seed(12345)", "random_get_seed()"};
    for (int i = 0; i < 8; ++i) {
        expressions.push_back("irandom(1000)");
        expressions.push_back("choose(\"a\", \"b\", \"c\", 7)");
        // The bounds are given in reverse on purpose; the result must still lie from 3 to 5.
        expressions.push_back("irandom_range(5, 3)");
    }
    const fs::path game = WritePackage(PrintingGame(expressions));
    RunResult first = RunUntilQuit(game);
    RunResult second = RunUntilQuit(game, "second.txt");
    ASSERT_TRUE(first.ExitedWith(0)) << first.Describe();
    // Must stop the test on failure, since the lines are indexed below: 2 + 8 * 3 = 26 of them.
    ASSERT_EQ(first.outputLines.size(), expressions.size()) << first.Describe();
    EXPECT_EQ(second.outputLines, first.outputLines);
    EXPECT_EQ(first.outputLines[1], "12345");
    // Each round is three lines: at i the irandom, at i + 1 the choose, at i + 2 the
    // irandom_range.
    for (size_t i = 2; i < expressions.size(); i += 3) {
        const int draw = std::stoi(first.outputLines[i]);
        EXPECT_TRUE(draw >= 0 && draw <= 1000) << draw;
        const std::string& chosen = first.outputLines[i + 1];
        EXPECT_TRUE(chosen == "a" || chosen == "b" || chosen == "c" || chosen == "7") << chosen;
        const int ranged = std::stoi(first.outputLines[i + 2]);
        EXPECT_TRUE(ranged >= 3 && ranged <= 5) << ranged;
    }
}

TEST_F(MathBuiltins, OutOfRangeArrayGetEndsTheGameNonFatalReportsGoOn) {
    const fs::path game = WritePackage(PrintingGame({
        "sqrt(-1)",
        "\"after sqrt\"",
        "array_get(array_create(3), 5)",
        "\"not reached\"",
    }));
    // No quit signal here: the game has to end by itself, through the array report, with exit code
    // 1.
    RunResult r = RunGame(game, {}, 20);
    EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();
    const std::string out = Harness_ReadOutputFile(dir() / "out.txt");
    const size_t sqrtReport = out.find("Cannot apply sqrt to negative number.");
    // The 0 is the printed result of sqrt(-1); the line breaks around it make sure that it is a
    // whole line, directly followed by the next expression's.
    const size_t after = out.find("\n0\nafter sqrt\n");
    const size_t arrayReport = out.find("array_get :: Index [0,5] out of range [1,3]");
    EXPECT_NE(sqrtReport, std::string::npos) << out;
    EXPECT_NE(after, std::string::npos) << out;
    EXPECT_NE(arrayReport, std::string::npos) << out;
    // The order checks rely on the npos checks above: npos is the largest size_t, so a missing
    // later text would pass as "less than".
    EXPECT_LT(sqrtReport, after);
    EXPECT_LT(after, arrayReport);
    EXPECT_EQ(out.find("not reached"), std::string::npos);
}

}  // namespace
