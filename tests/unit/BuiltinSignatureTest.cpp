// Every registered built-in carries its signature, written so that corvane-pack --builtins can show
// it to a game's author, and the arguments it names agree with the counts its handler takes.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Startup.h"

namespace {

// The arguments a signature names: those always given, those that may be left out ([...]) and
// whether any number more may follow (...).
struct SignatureShape {
    // The accepted number of arguments runs from required to required + optional, with no upper
    // end when more is set.
    int32_t required = 0, optional = 0;
    bool more = false;
    std::string problem;  // empty when the text keeps the notation
};

// Cuts the return type off at the first "->", then walks the rest in parts split at ", " and sorts
// each part into required, optional or more. Reading stops at the first problem, so the counts
// mean something only while problem is empty. "value V, ... -> value" gives required 1, optional 0
// and more set.
SignatureShape ShapeOf(const std::string& signature) {
    // A name without commas or brackets, then one space and a single type letter; "perform events
    // B" passes because the name itself may hold spaces.
    static const std::regex kArgument(R"(^[^,\[\]]*[^ ,\[\]] [IFBSAV]$)");
    static const std::regex kReturn(R"(^(real|bool|id|string|array|value)$)");
    SignatureShape shape;
    std::string args = signature;
    const size_t arrow = signature.find("->");
    if (arrow != std::string::npos) {
        // One space after the arrow is skipped if present; a text ending in "->" gives an empty
        // return, which kReturn refuses.
        const std::string ret = signature.substr(arrow + 2 + (signature.compare(arrow + 2, 1, " ") == 0 ? 1 : 0));
        if (!std::regex_match(ret, kReturn)) shape.problem = "return '" + ret + "'";
        args = signature.substr(0, arrow);
        while (!args.empty() && args.back() == ' ') args.pop_back();
    }
    size_t at = 0;
    while (at < args.size() && shape.problem.empty()) {
        size_t end = args.find(", ", at);
        if (end == std::string::npos) end = args.size();
        std::string arg = args.substr(at, end - at);
        at = end + 2;
        if (arg == "...") {
            shape.more = true;
            continue;
        }
        // The size check leaves a bare "[]" as it is, and kArgument then refuses its brackets.
        const bool optional = arg.size() > 2 && arg.front() == '[' && arg.back() == ']';
        if (optional) arg = arg.substr(1, arg.size() - 2);
        // Nothing may follow "...", so in "..., x F" the well-formed second part is still a
        // problem.
        if (!std::regex_match(arg, kArgument) || shape.more) shape.problem = "argument '" + arg + "'";
        else if (optional) ++shape.optional;
        else ++shape.required;
    }
    return shape;
}

TEST(BuiltinSignature, TheNotationIsReadAsWritten) {
    const struct {
        const char* signature;
        int32_t required, optional;
        bool more, kept;
    } cases[] = {
        {"", 0, 0, false, true},
        {"-> id", 0, 0, false, true},
        {"path I, speed F, end action I, absolute B", 4, 0, false, true},
        {"[instance I], [perform events B]", 0, 2, false, true},
        {"value V, ... -> value", 1, 0, true, true},
        {"x Q", 0, 0, false, false},
        {"x F -> number", 1, 0, false, false},
        {"..., x F", 0, 0, true, false},
    };
    for (const auto& c : cases) {
        const SignatureShape shape = ShapeOf(c.signature);
        EXPECT_EQ(shape.problem.empty(), c.kept) << c.signature << ": " << shape.problem;
        // A refused row's counts are not compared: "x F -> number" stops at its return, leaving
        // required at 0 where the row says 1.
        if (!c.kept) continue;
        EXPECT_EQ(shape.required, c.required) << c.signature;
        EXPECT_EQ(shape.optional, c.optional) << c.signature;
        EXPECT_EQ(shape.more, c.more) << c.signature;
    }
}

// Both formats, as the runner registers them for a header of each.
TEST(BuiltinSignature, EveryRegisteredBuiltinHasOneThatMatchesTheCountsItTakes) {
    const GameHeader saved = g_GameHeader;
    for (const bool newer : {false, true}) {
        g_GameHeader = GameHeader{};
        g_GameHeader.isVersion2 = newer;
        g_GameHeader.majorVersion = newer ? 2 : 1;
        Code_Function_Free();
        InitCameraFunctions();
        Runner_RegisterBuiltins();
        // Without this floor an empty table would pass, as the loop below would check nothing.
        ASSERT_GT(Code_FunctionCount(), 1000);
        for (int32_t i = 0; i < Code_FunctionCount(); ++i) {
            const char* name = "";
            TRoutine handler;
            int32_t argc;
            Code_GetFunctionEntry(i, name, handler, argc);
            const char* signature = Code_GetSignature(i);
            // ShapeOf takes a std::string, which must not be built from a null pointer.
            if (signature == nullptr) {
                ADD_FAILURE() << name << " has no signature";
                continue;
            }
            const SignatureShape shape = ShapeOf(signature);
            EXPECT_TRUE(shape.problem.empty()) << name << "(" << signature << "): " << shape.problem;
            if (!shape.problem.empty()) continue;
            // Each count the handler takes is one the signature allows.
            const BuiltinArgCounts takes = Code_GetArgCounts(i);
            for (int32_t n = 0; n <= BuiltinArgCounts::kTop; ++n) {
                if (!takes.Holds(n)) continue;
                // A signature "[instance I], [perform events B]" allows 0 to 2 arguments, while
                // "value V, ... -> value" allows 1 and up.
                const bool allowed = n >= shape.required && (shape.more || n <= shape.required + shape.optional);
                EXPECT_TRUE(allowed) << name << "(" << signature << ") is called with " << n << " arguments";
                if (!allowed) break;
            }
        }
    }
    Code_Function_Free();
    g_GameHeader = saved;
}

}  // namespace
