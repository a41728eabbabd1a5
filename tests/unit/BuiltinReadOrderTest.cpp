// Every built-in family, every built-in: of several bad arguments the first is the one a game is
// told about, whichever compiler built the runner. Each built-in is called with every argument
// undefined, which the number, string and pointer readers all refuse, with the reports caught so
// that the handler runs on; the argument numbers the reports name, each counted where it is first
// named, only go up. (A handler may stop early, and one may read an argument again.)
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "EveryBuiltinFixture.h"
#include "ReportedArguments.h"

namespace {

// Built-ins whose reads are made in another order on purpose: the sprite draws and texture
// queries settle the frame (argument 2) before they look the sprite up, and http_request builds
// its headers from the map (argument 3) before it checks the address.
const std::set<std::string> kOtherOrder = {
    "draw_sprite",           "draw_sprite_ext",   "draw_sprite_stretched", "draw_sprite_stretched_ext",
    "draw_sprite_part",      "draw_sprite_part_ext", "draw_sprite_general", "draw_sprite_tiled",
    "draw_sprite_tiled_ext", "sprite_get_texture", "sprite_get_uvs",      "http_request"};

class BuiltinReadOrder : public EveryBuiltinTest {};

TEST_F(BuiltinReadOrder, EveryBuiltinReadsItsArgumentsFirstToLast) {
    CInstance* self = Make(0, 1, 100, 100);
    std::vector<std::string> backwards;
    for (const BuiltinFamilyInit& family : kBuiltinFamilyInits) {
        Code_Function_Free();
        family.init();
        for (int32_t i = 0; i < Code_FunctionCount(); ++i) {
            BuiltinFunction* entry = Code_GetFunction(i);
            const int32_t count = entry->argc < 0 ? 8 : entry->argc;
            if (count < 2 || kOtherOrder.count(entry->name) != 0) continue;
            ScriptErrorCatcher catcher;
            std::vector<RValue> args(static_cast<size_t>(count), RValue_MakeUndefined());
            Builtin_CallEntry(entry, count, args.data(), self, self);
            std::vector<int> firsts;
            std::set<int> seen;
            for (int n : ReportedArguments(ScriptErrorCatcher::Reports()))
                if (seen.insert(n).second) firsts.push_back(n);
            if (!std::is_sorted(firsts.begin(), firsts.end())) {
                std::string order;
                for (int n : firsts) order += " " + std::to_string(n);
                backwards.push_back(std::string(family.name) + ": " + entry->name + " reads" + order);
            }
        }
    }
    std::string list;
    for (const std::string& line : backwards) list += line + "\n";
    EXPECT_TRUE(backwards.empty()) << list;
}

}  // namespace
