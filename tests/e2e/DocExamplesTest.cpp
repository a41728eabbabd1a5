// The games of the pages under docs/, taken from the pages themselves so that the two cannot drift
// apart: every example a page names ("Save this as `NAME.cvp`:") is packed by corvane-pack as a
// reader would pack it, and each page's game runs and does what its page says.
#include <fstream>
#include <regex>

#include "Harness.h"

namespace fs = std::filesystem;

namespace {

struct Example {
    std::string name;  // "cube" for `cube.cvp`
    std::string text;
};

const fs::path kDocs = fs::path(CORVANE_SOURCE_DIR) / "docs";

// The indented block after each line that ends by naming a package text ("... `NAME.cvp`:" or
// "... `NAME.cvp`, in the same folder:"), without its indentation; the block ends at the first
// line that is neither empty nor indented.
std::vector<Example> ExamplesOf(const fs::path& page) {
    static const std::regex kNamed(R"(`([\w-]+)\.cvp`[^`]*:\s*$)");
    std::ifstream in(page);
    std::vector<Example> examples;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        std::smatch named;
        if (inside && !line.empty() && line.rfind("    ", 0) != 0) inside = false;
        if (inside) {
            examples.back().text += (line.empty() ? "" : line.substr(4)) + "\n";
        } else if (std::regex_search(line, named, kNamed)) {
            examples.push_back({named[1], ""});
            inside = true;
        }
    }
    return examples;
}

// What running a page's game shows.
struct PageGame {
    const char* page;
    const char* game;                  // the example run; the others are packed beside it
    std::vector<std::string> printed;  // patterns of the lines it prints, in order, among the runner's
    std::function<void(const RunResult&)> more;
};

class DocExamples : public E2ETest {
protected:
    // Packs every example of the page into the test's folder and runs the page's game.
    RunResult PackAndRun(const PageGame& g) {
        const std::vector<Example> examples = ExamplesOf(kDocs / g.page);
        EXPECT_FALSE(examples.empty()) << g.page << " names no example";
        RunOptions options;
        options.workDir = dir();
        for (const Example& e : examples) {
            std::ofstream(dir() / (e.name + ".cvp"), std::ios::binary) << e.text;
            const RunResult packed = Harness_Run(
                CORVANE_PACK_BINARY, {(dir() / (e.name + ".cvp")).string(), (dir() / (e.name + ".win")).string()}, options);
            EXPECT_TRUE(packed.ExitedWith(0)) << g.page << ": " << e.name << ".cvp: " << packed.Describe();
            EXPECT_EQ(packed.stderrText, "") << g.page << ": " << e.name << ".cvp";
        }
        return RunWindowed(dir() / (std::string(g.game) + ".win"), {}, {"CORVANE_TEST_CAPTURE=10:" + (dir() / "frame.pam").string()});
    }

    void Check(const PageGame& g) {
        SCOPED_TRACE(g.page);
        const RunResult r = PackAndRun(g);
        EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
        size_t next = 0;
        for (const std::string& line : r.outputLines) {
            EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
            if (next < g.printed.size() && std::regex_match(line, std::regex(g.printed[next]))) ++next;
        }
        EXPECT_EQ(next, g.printed.size()) << "the line not printed in its place: "
                                          << (next < g.printed.size() ? g.printed[next] : "") << "\n" << r.Describe();
        if (g.more) g.more(r);
    }
};

// Each page with examples has its game here.
const char* const kPagesWithGames[] = {"3d.md", "physics.md", "async-events.md", "chained-games.md", "object-mode.md"};

TEST_F(DocExamples, EveryPageWithExamplesHasItsGameChecked) {
    for (const auto& entry : fs::directory_iterator(kDocs)) {
        if (entry.path().extension() != ".md" || ExamplesOf(entry.path()).empty()) continue;
        const std::string page = entry.path().filename().string();
        EXPECT_NE(std::find(std::begin(kPagesWithGames), std::end(kPagesWithGames), page), std::end(kPagesWithGames))
            << page << " has examples that no test packs and runs";
    }
}

TEST_F(DocExamples, TheThreeDGameDrawsItsBlockOnTheFloorUnderItsHud) {
    Check({"3d.md", "cube", {}, [&](const RunResult&) {
               const PamImage frame = Harness_ReadPam(dir() / "frame.pam");
               ASSERT_TRUE(frame.ok);
               // Within a step of each channel: the block's faces are drawn from its corners.
               const auto near = [&](int x, int y, uint32_t rgb) {
                   const uint32_t at = frame.At(x, y);
                   for (int shift : {0, 8, 16})
                       if (std::abs(int((at >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > 2) return false;
                   return true;
               };
               EXPECT_TRUE(near(20, 20, 0xFFFFFF)) << std::hex << frame.At(20, 20) << ": the HUD's white bar";
               EXPECT_TRUE(near(320, 200, 0x0000FF)) << std::hex << frame.At(320, 200) << ": the red block";
               EXPECT_TRUE(near(100, 400, 0x808080)) << std::hex << frame.At(100, 400)
                                                     << ": the grey floor, seen from above with its front up";
           }});
}

TEST_F(DocExamples, ThePhysicsCrateKeepsItsHeightOverTheRestartAndLands) {
    Check({"physics.md", "crates", {R"(saved \d+\.\d+)", R"(restored \d+\.\d+)", "landed"}, [&](const RunResult& r) {
               std::string saved, restored;
               for (const std::string& line : r.outputLines) {
                   if (line.rfind("saved ", 0) == 0) saved = line.substr(6);
                   if (line.rfind("restored ", 0) == 0) restored = line.substr(9);
               }
               EXPECT_EQ(restored, saved);
               EXPECT_FALSE(fs::exists(saveRoot() / "Crates" / "crates.ini")) << "the restarted game deletes it";
           }});
}

TEST_F(DocExamples, TheNetworkedPairTalksOverTcpAndHttp) {
    Check({"async-events.md", "pair", {"connected", "hello", "welcome", "200", "42"}, nullptr});
}

TEST_F(DocExamples, TheLauncherStartsItsGameAndReadsWhatItSaved) {
    Check({"chained-games.md", "launcher",
           {"launcher: starting second.win", "second: running", "launcher: the second game saved level 2"},
           [&](const RunResult& r) {
               const std::string chain = "-game \"" + (dir() / "second.win").string() + "\" -exit \"" +
                                         (dir() / "launcher.win").string() + "\"\n";
               EXPECT_NE(r.stdoutText.find(chain), std::string::npos) << r.stdoutText;
               EXPECT_EQ(Harness_ReadFile(saveRoot() / "Launcher" / "second" / "progress.txt"), "level 2");
           }});
}

// Every line in its place: the top-level code at load, the method's result, the array, the throw
// reaching the catch through the finally, and the instance value reached by member and with.
TEST_F(DocExamples, TheObjectModeGameUsesStructsMethodsExceptionsAndInstanceValues) {
    Check({"object-mode.md", "arena",
           {"arena loaded", "Ada", "2", "20", "3", "finally", "caught down", "object", "1", "100002", "40", "5"},
           nullptr});
}

// A search's miss tested as noone, as false and as null, and a hit; the array grown and shrunk; a
// method on an instance whose shared code keeps a local (its entry gives no count of locals); JSON
// with a nested array, in the property table's order, and nested through maps.
TEST_F(DocExamples, TheObjectModeValuesGameTestsAMissGrowsAnArrayAndWritesNestedJson) {
    std::vector<std::string> printed = {"object", "1", "0", "1", "1", "moved 4", "2", "10", "1", "20", "56"};
    for (const char* json :
         {R"(\{ "list": \[ 1\.000000, 2\.000000 \] \})", R"(\{ "hp": 5\.000000, "describe": null, "name": "Bo" \})",
          R"(\{ "hero": \{ "hp": 3\.000000 \} \})"})
        printed.push_back(json);
    Check({"object-mode.md", "values", printed, nullptr});
}

}  // namespace
