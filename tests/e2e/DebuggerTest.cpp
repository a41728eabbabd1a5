// The remote debugger, end to end: the real game with its debug server on a free port, and the
// test's DebuggerClient on a thread speaking the protocol over 127.0.0.1. A debugger is another
// process by nature: the server's socket, the paused main loop and the first room entered on the
// first resume only exist in a running game. The client waits for what it needs (a reply, a line
// of the game's output, the connection closing), each wait bounded, and the game is quit as soon
// as the client is done.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "packwriter/Assembler.h"
#include "DebuggerClient.h"
#include "Harness.h"
#include "LoopbackPeer.h"
#include "packwriter/PackageText.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

enum : uint32_t {
    kStatus = 1,
    kStructure = 2,
    kPause = 3,
    kResume = 4,
    kStep = 6,
    kInstances = 7,
    kBreakpoints = 9,
    kWatches = 10,
    kState = 11,
    kDsPages = 13,
    kBuffers = 16,
    kDsEdit = 17,
    kImages = 18,
    kBatch = 19,
};

// A loop of count passes over body, counting in local.i.
std::string Loop(const std::string& label, int count, const std::string& body) {
    return "pushi.e 0\npop.v.i local.i\n" + label + ":\n" + body +
           "push.v local.i\npushi.e 1\nconv.i.v\nadd.v.v\npop.v.v local.i\n"
           "push.v local.i\npushi.e " +
           std::to_string(count) + "\nset.i.v lt\nbt " + label + "\n";
}

std::string Say(const std::string& text) {
    return "push.s \"" + text + "\"\nconv.s.v\ncall.i show_debug_message 1\npopz.v\n";
}

// The create event builds the structures the data requests read: list 0 holds 0 .. 119, queue 0
// two values, grids 0 (10 x 10) and 1 (30 x 30), buffer 0 of 3000 bytes, global.x = 42. The step
// event prints on two source lines.
std::string DebugGame(int port, int version = 15, const std::string& extraCode = "") {
    return "GEN8\n    name \"Dbg\"\n    version " + std::to_string(version) +
           "\n    debugger-disabled 0\n    debugger-port " + std::to_string(port) +
           "\n    rooms rMain\nend\nSTRG\nend\nVARI\nend\nSCPT\n    script ghost -1\nend\nFUNC\nend\nCODE\n"
           "    entry zv_step\n        .line 1\n" +
           Say("step") + "        .line 2\n" + Say("step two") + "        exit.i\n    end\n" + extraCode +
           "end\nOBJT\n    object oMain\n        event create\n" + Say("create") +
           "call.i ds_list_create 0\npop.v.v global.lst\n" +
           Loop("fill", 120, "push.v local.i\npushglb.v lst\ncall.i ds_list_add 2\npopz.v\n") +
           "call.i ds_queue_create 0\npop.v.v global.q\n"
           "pushi.e 1\nconv.i.v\npushglb.v q\ncall.i ds_queue_enqueue 2\npopz.v\n"
           "pushi.e 2\nconv.i.v\npushglb.v q\ncall.i ds_queue_enqueue 2\npopz.v\n"
           "pushi.e 10\nconv.i.v\npushi.e 10\nconv.i.v\ncall.i ds_grid_create 2\npopz.v\n"
           "pushi.e 30\nconv.i.v\npushi.e 30\nconv.i.v\ncall.i ds_grid_create 2\npopz.v\n"
           "pushi.e 1\nconv.i.v\npushi.e 1\nconv.i.v\npush.i 3000\nconv.i.v\ncall.i buffer_create 3\npopz.v\n"
           "pushi.e 42\nconv.i.v\npop.v.v global.x\n"
           "            exit.i\n        end\n        event step code zv_step\n    end\n    object oEmpty\n    end\nend\n"
           "ROOM\n    room rMain speed 30\n        instance 0 0 oMain\n        instance 0 0 oEmpty code\n"
           "            exit.i\n        end\n    end\nend\n";
}

const char kDebugSource[] = "DEBUG\n    source zv_step\nshow_debug_message(\"step\");\nshow_debug_message(\"step two\");\n"
                            "    end\nend\n";

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
size_t Count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// A reply's header: its length word must be the bytes received, its command the one asked.
void ExpectHeader(DebugReply& reply, uint32_t command) {
    ASSERT_FALSE(reply.empty()) << "no reply to command " << command;
    EXPECT_EQ(reply.U32(), 0xBE11C0DEu);
    EXPECT_EQ(reply.U32(), reply.size()) << "length word of command " << command;
    EXPECT_EQ(reply.U32(), command);
}

// The handlers of the structure reply: per object name, per event type, (subtype, address).
struct Structure {
    std::vector<std::string> tags;
    std::map<std::string, std::vector<std::vector<std::pair<uint32_t, uint64_t>>>> objects;
    std::vector<std::pair<int32_t, std::string>> scripts;  // code index, name
    std::map<std::string, uint64_t> scriptCode;            // name, code address
    std::vector<std::string> roomInstanceNames;
    bool parsed = false;
};

Structure ParseStructure(DebugReply& r) {
    Structure s;
    auto tag = [&] {
        const uint32_t word = r.U32();
        s.tags.push_back(std::string{char(word >> 24), char(word >> 16), char(word >> 8), char(word)});
    };
    tag();
    r.U32();
    EXPECT_EQ(r.U32(), 0u) << "os type";
    tag();
    for (uint32_t n = r.U32(), i = 0; i < n && !r.failed(); ++i) {
        r.U32();
        r.String();
        const uint32_t length = r.U32();
        r.Skip((length + 3) / 4 * 4);
    }
    tag();
    for (uint32_t n = r.U32(), i = 0; i < n && !r.failed(); ++i) {
        r.Skip(24);
        const std::string name = r.String();
        auto& types = s.objects[name];
        for (int type = 0; type < 14; ++type) {
            types.emplace_back();
            for (uint32_t k = r.U32(), e = 0; e < k && !r.failed(); ++e) {
                const uint32_t subtype = r.U32();
                r.U32();
                const uint64_t address = r.U64();
                r.String();
                types.back().emplace_back(subtype, address);
            }
        }
    }
    tag();
    for (uint32_t n = r.U32(), i = 0; i < n && !r.failed(); ++i) {
        const int32_t code = r.S32();
        const uint64_t address = code >= 0 ? r.U64() : 0;
        s.scripts.emplace_back(code, r.String());
        if (code >= 0) s.scriptCode[s.scripts.back().second] = address;
    }
    tag();
    for (uint32_t n = r.U32(), i = 0; i < n; ++i) r.String();
    for (uint32_t n = r.U32(), i = 0; i < n; ++i) r.String();
    for (int table = 0; table < 2; ++table)
        for (uint32_t n = r.U32(), i = 0; i < n; ++i) {
            r.S32();
            r.String();
        }
    for (uint32_t n = r.U32(), i = 0; i < n && !r.failed(); ++i) {
        r.String();
        for (uint32_t k = r.U32(), j = 0; j < k; ++j) {
            r.S32();
            r.String();
        }
    }
    r.U64();
    for (uint32_t n = r.U32(), i = 0; i < n; ++i) r.String();
    tag();
    for (uint32_t n = r.U32(), i = 0; i < n && !r.failed(); ++i) {
        r.String();
        if (r.U32() != 0xFFFFFFFF) r.U64();
        for (uint32_t k = r.U32(), j = 0; j < k; ++j) {
            r.U32();
            r.U64();
            s.roomInstanceNames.push_back(r.String());
            r.U32();
        }
    }
    tag();
    for (uint32_t n = r.U32(), i = 0; i < n; ++i) {
        r.String();
        for (uint32_t k = r.U32(), j = 0; j < k; ++j) r.Skip(16);
    }
    s.parsed = !r.failed() && r.position() == r.size();
    return s;
}

// The code address of oMain's one step event, from the structure reply; 0, with the failure said,
// when there is none.
uint64_t StepEventCode(DebuggerClient& client) {
    DebugReply structure = client.Request(kStructure);
    structure.Skip(12);
    const Structure s = ParseStructure(structure);
    if (s.objects.count("oMain") != 1 || s.objects.at("oMain")[3].size() != 1) {
        ADD_FAILURE() << "oMain with one step event";
        return 0;
    }
    return s.objects.at("oMain")[3][0].second;
}

// Waits until the output file holds the line count times (false when the time ran out).
bool WaitForLines(const fs::path& file, const std::string& line, size_t count = 1, double seconds = 30) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (Count(Harness_ReadOutputLines(file), line) < count) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Asks for the state until the game says it is paused (bounded); the reply is left after the
// paused word.
DebugReply WaitPaused(DebuggerClient& client, int32_t flags, double seconds = 20) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (Clock::now() < deadline) {
        DebugReply reply = client.Request(kState, DebugArgs().S32(flags));
        if (reply.empty()) return reply;
        reply.Skip(12);
        if (reply.U32() == 1) return reply;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return DebugReply();
}

class Debugger : public E2ETest {
protected:
    void SetUp() override {
        E2ETest::SetUp();
        port = FreePort();
    }
    fs::path WriteGame(const std::string& text) {
        const fs::path game = WritePackage(text);
        std::string error;
        std::vector<uint8_t> debug;
        EXPECT_TRUE(Pack_DebugFromText(text + kDebugSource, &debug, &error)) << error;
        EXPECT_TRUE(Pack_WriteFile((dir() / "game.zvdebug").string(), debug, &error)) << error;
        return game;
    }
    // Runs the game headless with the client on a thread; the game is quit as a closed window
    // quits it once the client is done, however the client ended.
    template <class Client>
    RunResult RunWithClient(const fs::path& game, Client&& client) {
        const fs::path done = dir() / "client-done.txt";
        std::thread peer([&client, done] {
            struct Done {
                fs::path file;
                ~Done() { std::ofstream(file) << "done\n"; }
            } mark{done};
            client();
        });
        RunOptions options;
        options.signalAfterMs = 0;
        options.signalAfterFile = done;
        options.signalAfterText = "done";
        options.timeoutSeconds = 90;  // only a hung run waits this long
        RunResult r = RunRaw({"-game", game.string(), "-headless", "-output", output().string(), "-debugoutput",
                              (dir() / "debug.txt").string()},
                             options);
        peer.join();
        return r;
    }
    fs::path output() const { return dir() / "out.txt"; }
    // Resumes a game waiting for its first resume and holds it again once its first room began;
    // false, with the failure said, when either did not happen.
    bool ResumeUntilTheRoomBegan(DebuggerClient& client) {
        if (!client.Send(kResume) || !WaitForLines(output(), "create")) {
            ADD_FAILURE() << "the first room was not entered on the resume";
            return false;
        }
        if (!client.Send(kPause) || WaitPaused(client, 0).empty()) {
            ADD_FAILURE() << "not paused again";
            return false;
        }
        return true;
    }
    int port = 0;
};

// The game waits, paused, without its first room: no create event runs before the debugger
// completes the handshake and resumes the game, and then the first room is entered once.
TEST_F(Debugger, ConnectsWaitsPausedAndEntersTheFirstRoomOnTheFirstResume) {
    const fs::path game = WriteGame(DebugGame(port));
    RunResult r = RunWithClient(game, [&] {
        DebuggerClient client;
        ASSERT_TRUE(client.Connect(port)) << "handshake";
        DebuggerClient second;
        ASSERT_TRUE(second.ConnectRaw(port));
        EXPECT_EQ(second.ReadRaw(6), "CV:BYE") << "one client at a time";

        DebugReply status = client.Request(kStatus, DebugArgs().U32(0xABCD).S32(0));
        ExpectHeader(status, kStatus);
        EXPECT_EQ(status.U32(), 1u) << "waiting paused";
        EXPECT_EQ(status.U32(), 0xABCDu) << "the echoed word";
        status.S32();
        status.U32();  // memory in use: its value is the allocator's (0 under the sanitizers)
        EXPECT_EQ(status.U64(), 0u);
        const std::string captured = status.String();
        EXPECT_NE(captured.find("...Waiting for debugger to connect...\n"), std::string::npos)
            << "the console text captured: " << captured;
        EXPECT_EQ(captured.find("create\n"), std::string::npos) << "no create event before the resume: " << captured;
        EXPECT_EQ(status.S32(), 0) << "no frame profiled yet";
        EXPECT_EQ(status.position(), status.size());
        DebugReply again = client.Request(kStatus, DebugArgs().U32(1).S32(0));
        again.Skip(12 + 4 * 4 + 8);
        EXPECT_EQ(again.String(), "") << "emptied by the reply that sent it";

        DebugReply batch = client.Request(kBatch, DebugArgs().S32(2).S32(kStatus).U32(7).S32(0).S32(kState).S32(0));
        ExpectHeader(batch, kBatch);
        EXPECT_EQ(batch.U32(), 2u);
        EXPECT_EQ(batch.U32(), kStatus);
        EXPECT_EQ(batch.U32(), 1u);
        EXPECT_EQ(batch.U32(), 7u);
        batch.Skip(4 + 4 + 8);
        batch.String();
        batch.S32();
        EXPECT_EQ(batch.U32(), kState) << "the second command follows the first's payload";
        EXPECT_EQ(batch.U32(), 1u) << "paused";
        EXPECT_FALSE(Contains(Harness_ReadOutputLines(output()), "create")) << "still no create event";

        ASSERT_TRUE(client.Send(kResume));
        ASSERT_TRUE(WaitForLines(output(), "step")) << "the first room runs once resumed";
        DebugReply running = client.Request(kStatus, DebugArgs().U32(0).S32(0));
        running.Skip(12);
        EXPECT_EQ(running.U32(), 0u) << "running after command 4";
    });
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    const auto at = [&r](const std::string& line) {
        return std::find(r.outputLines.begin(), r.outputLines.end(), line) - r.outputLines.begin();
    };
    const std::vector<std::string> order = {"Start debug server", "...Waiting for debugger to connect...",
                                            "Debugger connected", "create", "step"};
    for (size_t i = 0; i + 1 < order.size(); ++i)
        EXPECT_LT(at(order[i]), at(order[i + 1])) << order[i] << " before " << order[i + 1] << "\n" << r.Describe();
    EXPECT_EQ(Count(r.outputLines, "create"), 1u) << "the first room entered once\n" << r.Describe();
    EXPECT_NE(r.stderrText.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << r.stderrText;
}

TEST_F(Debugger, AnswersStructureAndDataRequestsWhilePaused) {
    const fs::path game = WriteGame(DebugGame(port));
    RunResult r = RunWithClient(game, [&] {
        DebuggerClient client;
        ASSERT_TRUE(client.Connect(port));

        DebugReply structure = client.Request(kStructure);
        ExpectHeader(structure, kStructure);
        const Structure s = ParseStructure(structure);
        EXPECT_TRUE(s.parsed) << "the reply reads to its end";
        EXPECT_EQ(s.tags, (std::vector<std::string>{"VER_", "CODE", "OBJ_", "SCRT", "FUNC", "CCOD", "TMLN"}));
        ASSERT_EQ(s.scripts.size(), 1u);
        EXPECT_LT(s.scripts[0].first, 0) << "a script without code";
        EXPECT_EQ(s.scripts[0].second, "ghost");
        ASSERT_EQ(s.objects.count("oEmpty"), 1u);
        for (const auto& type : s.objects.at("oEmpty")) EXPECT_TRUE(type.empty()) << "fourteen zero counts";
        EXPECT_EQ(s.roomInstanceNames, std::vector<std::string>{"<null>"}) << "no name in the debug symbols";

        // The structures are made by the first room's create event.
        ASSERT_TRUE(ResumeUntilTheRoomBegan(client));
        // Pages: list 0 holds 0 .. 119; grid 0 is 10 x 10, grid 1 30 x 30.
        DebugReply pages = client.Request(
            kDsPages, DebugArgs().U32(4).U32(0).U32(0).S32(-1).U32(0).U32(0).S32(100).U32(5).U32(0).S32(-1).U32(5).U32(1).S32(-1));
        ExpectHeader(pages, kDsPages);
        EXPECT_EQ(pages.U32(), 4u);
        pages.Skip(12);
        EXPECT_EQ(pages.U32(), 120u);
        EXPECT_EQ(pages.U32(), 0u) << "from -1 past 50 entries: none";
        pages.Skip(8);
        EXPECT_EQ(pages.U32(), 100u) << "the start";
        EXPECT_EQ(pages.U32(), 120u);
        ASSERT_EQ(pages.U32(), 20u);
        for (int v = 100; v < 120; ++v) EXPECT_EQ(pages.Number(), v);
        pages.Skip(12);
        EXPECT_EQ(pages.U32(), 10u);
        EXPECT_EQ(pages.U32(), 10u);
        ASSERT_EQ(pages.U32(), 10u) << "a grid of 100 cells: every column";
        for (int cell = 0; cell < 100; ++cell) pages.SkipValue();
        pages.Skip(12);
        EXPECT_EQ(pages.U32(), 30u);
        EXPECT_EQ(pages.U32(), 30u);
        EXPECT_EQ(pages.U32(), 0u) << "900 cells: no column";
        EXPECT_EQ(pages.position(), pages.size());

        DebugReply buffer = client.Request(kBuffers, DebugArgs().S32(2).S32(0).U32(5).S32(7).U32(0));
        ExpectHeader(buffer, kBuffers);
        EXPECT_EQ(buffer.U32(), 2u);
        EXPECT_EQ(buffer.U32(), 0u);
        EXPECT_EQ(buffer.U32(), 3000u);
        buffer.Skip(12);
        EXPECT_EQ(buffer.U32(), 2048u) << "page 5 of 3000 bytes: the last page";
        EXPECT_EQ(buffer.U32(), 952u);
        buffer.Skip(952);
        EXPECT_EQ(buffer.U32(), 7u);
        EXPECT_EQ(buffer.U32(), 0xFFFFFFFFu) << "no buffer 7";

        DebugReply edit = client.Request(kDsEdit, DebugArgs().U32(0).U32(0).U32(5).U32(0).U32(0).F64(-3.5));
        ExpectHeader(edit, kDsEdit);
        EXPECT_EQ(edit.U32(), 1u) << "a list element";
        DebugReply queue = client.Request(kDsEdit, DebugArgs().U32(3).U32(0).U32(2).U32(0).U32(0).F64(1));
        queue.Skip(12);
        EXPECT_EQ(queue.U32(), 0u) << "a queue at its count";
        DebugReply edited = client.Request(kDsPages, DebugArgs().U32(1).U32(0).U32(0).S32(5));
        edited.Skip(12 + 4 * 4 + 8);
        EXPECT_EQ(edited.Number(), -3.5);

        DebugReply unknown = client.Request(kInstances, DebugArgs().U32(1).U32(12345));
        ExpectHeader(unknown, kInstances);
        EXPECT_EQ(unknown.U32(), 1u);
        EXPECT_EQ(unknown.U32(), 12345u);
        EXPECT_EQ(unknown.U32(), 0u);
        EXPECT_EQ(unknown.position(), unknown.size());

        // Watches: global.x, and a name the game does not know.
        packwriter::AssembledCode code;
        packwriter::AsmError error;
        ASSERT_TRUE(packwriter::Assemble("pushglb.v x\nret.v\n", {}, &code, &error)) << error.message;
        DebugArgs watches;
        watches.U32(2);
        watches.U32(11).String("global.x").U32(static_cast<uint32_t>(code.bytes.size())).Bytes(code.bytes);
        watches.U32(1).String("x").U32(1).U32(0).U32(0).U32(0).U32(0);
        watches.U32(12).String("nosuch").U32(static_cast<uint32_t>(code.bytes.size())).Bytes(code.bytes);
        watches.U32(1).String("nosuch").U32(1).U32(0).U32(0).U32(0).U32(0);
        DebugReply values = client.Request(kWatches, watches);
        ExpectHeader(values, kWatches);
        EXPECT_EQ(values.U32(), 2u);
        EXPECT_EQ(values.U32(), 11u);
        EXPECT_EQ(values.Number(), 42.0);
        EXPECT_EQ(values.U32(), 12u);
        EXPECT_EQ(values.U32() & 0xFFFFFF, 1u);
        EXPECT_EQ(values.String(), "Unable to evaluate");
    });
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
}

TEST_F(Debugger, StopsAtABreakpointStepsALineAndRunsOnWhenTheDebuggerLeaves) {
    const fs::path game = WriteGame(DebugGame(port));
    RunResult r = RunWithClient(game, [&] {
        DebuggerClient client;
        ASSERT_TRUE(client.Connect(port));
        const uint64_t step = StepEventCode(client);
        ASSERT_NE(step, 0u);

        ASSERT_TRUE(client.Send(kBreakpoints, DebugArgs().U32(0).U32(1).U64(step).U32(1)));
        ASSERT_TRUE(client.Send(kResume));
        DebugReply held = WaitPaused(client, 0);
        ASSERT_FALSE(held.empty()) << "the game stops at the breakpoint";
        held.U32();
        held.U64();
        EXPECT_EQ(held.U64(), step) << "the step event's code";
        EXPECT_EQ(held.U32(), 0u) << "at its first instruction";

        ASSERT_TRUE(client.Send(kStep, DebugArgs().U32(0)));
        DebugReply next = WaitPaused(client, 0);
        ASSERT_FALSE(next.empty()) << "stepping stops again";
        next.U32();
        next.U64();
        EXPECT_EQ(next.U64(), step);
        EXPECT_GT(next.U32(), 0u) << "at the next line";
        client.Close();  // while paused
        EXPECT_TRUE(WaitForLines(output(), "step two", 4)) << "the game runs on without its breakpoint";
    });
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_TRUE(Contains(r.outputLines, "Debugger disconnected")) << r.Describe();
    EXPECT_GT(Count(r.outputLines, "step two"), 3u) << "the game runs on without its breakpoint\n" << r.Describe();
}

// The step event of the breakpoint table: one or more instructions of each kind, each labelled,
// on numbered source lines; it prints what it works out and ends the game in frame 60.
const char kProbeCode[] = R"(
    .line 1
a_push_s:
    push.s "A"
a_conv_s:
    conv.s.v
    call.i show_debug_message 1
    popz.v
    .line 2
a_pushi:
    pushi.e 7
a_conv_i:
    conv.i.v
a_call_string:
    call.i string 1
    call.i show_debug_message 1
a_popz:
    popz.v
    .line 3
a_push_v:
    push.v global.t
    call.i show_debug_message 1
    popz.v
    .line 4
a_push_d:
    push.d 2.5
    conv.d.v
a_pop_global:
    pop.v.v global.d
    .line 5
a_pushglb:
    pushglb.v d
a_push_i:
    push.i 3
    conv.i.v
a_add:
    add.v.v
a_pop_local:
    pop.v.v local.s
    .line 6
a_pushloc:
    pushloc.v s
    call.i string 1
    call.i show_debug_message 1
    popz.v
    .line 7
    pushi.e 4
a_pop_int:
    pop.v.i global.k
    .line 8
a_pushglb_k:
    pushglb.v k
    pushi.e 4
a_set:
    set.i.v eq
a_bf:
    bf a_skip
    .line 9
a_eq:
    push.s "eq"
    conv.s.v
    call.i show_debug_message 1
    popz.v
a_skip:
    .line 10
a_with_target:
    push.i 0
a_pushenv:
    pushenv a_wend
a_wbody:
    .line 11
    push.s "W"
    conv.s.v
    call.i show_debug_message 1
    popz.v
a_wend:
a_popenv:
    popenv a_wbody
    .line 12
a_call_script:
    call.i scr_answer 0
    call.i string 1
    call.i show_debug_message 1
    popz.v
    .line 13
a_b:
    b a_after
    push.s "dead"
    conv.s.v
    call.i show_debug_message 1
    popz.v
a_after:
    .line 14
    push.v global.t
a_dup:
    dup.v 0
    add.v.v
    call.i show_debug_message 1
    popz.v
    .line 15
    pushi.e 1
a_bt:
    bt a_yes
    push.s "no"
    conv.s.v
    call.i show_debug_message 1
    popz.v
a_yes:
    .line 16
    push.i 9
    conv.i.v
a_pop_self:
    pop.v.v self.hp
a_push_self:
    push.v self.hp
    call.i string 1
    call.i show_debug_message 1
    popz.v
    .line 17
    pushglb.v nframe
    pushi.e 1
    conv.i.v
    add.v.v
    pop.v.v global.nframe
    pushglb.v nframe
    call.i string 1
    call.i show_debug_message 1
    popz.v
    .line 18
    pushglb.v nframe
    push.i 60
    set.i.v ge
    bf a_done
    call.i game_end 0
    popz.v
a_done:
    exit.i
)";

std::string ProbeGame(int port, bool debugger) {
    return "GEN8\n    name \"Dbg\"\n    version 15\n    debugger-disabled " + std::string(debugger ? "0" : "1") +
           "\n    debugger-port " + std::to_string(port) +
           "\n    rooms rMain\nend\nSTRG\nend\nVARI\nend\nSCPT\n    script scr_answer zv_scr_answer\nend\nFUNC\nend\nCODE\n"
           "    entry zv_scr_answer\n        .line 1\n" +
           Say("S") + "        .line 2\n        pushi.e 42\n        conv.i.v\n        ret.v\n    end\n"
           "    entry zv_probe\n" + kProbeCode + "    end\nend\nOBJT\n    object oMain\n        event create\n"
           "push.s \"T\"\nconv.s.v\npop.v.v global.t\npushi.e 0\npop.v.i global.nframe\n" + Say("create") +
           "            exit.i\n        end\n        event step code zv_probe\n    end\nend\n"
           "ROOM\n    room rMain speed 60\n        instance 0 0 oMain\n    end\nend\n";
}

std::string ProbeSource() {
    std::string text = "DEBUG\n    source zv_scr_answer\nshow_debug_message(\"S\");\nreturn 42;\n    end\n    source zv_probe\n";
    for (int line = 1; line <= 18; ++line) text += "statement" + std::to_string(line) + ";\n";
    return text + "    end\nend\n";
}

// The game's own lines from its create event on, without the runner's word on the debugger.
std::vector<std::string> GameLines(const std::vector<std::string>& lines) {
    std::vector<std::string> game;
    bool started = false;
    for (const std::string& line : lines) {
        started = started || line == "create";
        if (started && line.rfind("Debugger ", 0) != 0) game.push_back(line);
    }
    return game;
}

enum class BreakAction { Continue, Step, StepOver, Remove, Close };

// A breakpoint on each instruction kind, then what the debugger does there: the game prints what
// a run without a debugger prints, and a step stops at the first instruction of the line it
// reaches (a step into a script call at the script's start).
TEST_F(Debugger, BreakpointsOnEveryInstructionKindLeaveTheGameAsItRunsWithout) {
    packwriter::AssembledCode probe;
    packwriter::AsmError asmError;
    ASSERT_TRUE(packwriter::Assemble(kProbeCode, {}, &probe, &asmError)) << asmError.message;
    const auto at = [&probe](const std::string& label) { return probe.labels.at(label); };
    const fs::path game = WritePackage(ProbeGame(port, true));
    std::string error;
    std::vector<uint8_t> debug;
    ASSERT_TRUE(Pack_DebugFromText(ProbeGame(port, true) + ProbeSource(), &debug, &error)) << error;
    ASSERT_TRUE(Pack_WriteFile((dir() / "game.zvdebug").string(), debug, &error)) << error;

    const fs::path alone = WritePackage(ProbeGame(port, false), "alone.win");
    const RunResult without = RunGame(alone, {}, 60);
    ASSERT_TRUE(without.ExitedWith(0)) << without.Describe();
    const std::vector<std::string> expected = GameLines(without.outputLines);
    ASSERT_TRUE(Contains(expected, "60")) << without.Describe();
    fs::remove(output());

    constexpr uint32_t kInScript = 0xFFFFFFFF;  // a stop at the called script's start
    const struct Row {
        const char* label;
        BreakAction action;
        const char* stop;  // where a step stops: a label of the step event, or "" for the script
    } rows[] = {
        {"a_push_s", BreakAction::Continue, nullptr},     {"a_conv_s", BreakAction::Step, "a_pushi"},
        {"a_pushi", BreakAction::Continue, nullptr},      {"a_conv_i", BreakAction::Remove, nullptr},
        {"a_call_string", BreakAction::StepOver, "a_push_v"}, {"a_popz", BreakAction::Step, "a_push_v"},
        {"a_push_v", BreakAction::Continue, nullptr},     {"a_push_d", BreakAction::Remove, nullptr},
        {"a_pop_global", BreakAction::Step, "a_pushglb"}, {"a_pushglb", BreakAction::Continue, nullptr},
        {"a_push_i", BreakAction::Remove, nullptr},       {"a_add", BreakAction::Continue, nullptr},
        {"a_pop_local", BreakAction::Step, "a_pushloc"},  {"a_pushloc", BreakAction::Remove, nullptr},
        {"a_pop_int", BreakAction::StepOver, "a_pushglb_k"}, {"a_set", BreakAction::Continue, nullptr},
        {"a_bf", BreakAction::Step, "a_eq"},              {"a_with_target", BreakAction::Remove, nullptr},
        {"a_pushenv", BreakAction::Step, "a_wbody"},      {"a_wbody", BreakAction::Continue, nullptr},
        {"a_popenv", BreakAction::Remove, nullptr},       {"a_call_script", BreakAction::Step, ""},
        {"a_call_script", BreakAction::StepOver, "a_b"},  {"a_b", BreakAction::Step, "a_after"},
        {"a_dup", BreakAction::Continue, nullptr},        {"a_bt", BreakAction::Step, "a_yes"},
        {"a_pop_self", BreakAction::Remove, nullptr},     {"a_push_self", BreakAction::Close, nullptr},
    };
    RunResult r = RunWithClient(game, [&] {
        DebuggerClient client;
        ASSERT_TRUE(client.Connect(port));
        const uint64_t code = StepEventCode(client);
        ASSERT_NE(code, 0u);
        // Waits for the game to stop; true when it stopped at offset of the step event (or at the
        // start of other code, for kInScript).
        const auto stoppedAt = [&](uint32_t offset, const std::string& what) {
            DebugReply held = WaitPaused(client, 0);
            if (held.empty()) {
                ADD_FAILURE() << what << ": the game does not stop";
                return false;
            }
            held.U32();
            held.U64();
            const uint64_t stoppedCode = held.U64();
            const uint32_t stoppedOffset = held.U32();
            if (offset == kInScript) {
                EXPECT_NE(stoppedCode, code) << what << ": in the called script";
                EXPECT_EQ(stoppedOffset, 0u) << what << ": at the script's start";
            } else {
                EXPECT_EQ(stoppedCode, code) << what;
                EXPECT_EQ(stoppedOffset, offset) << what;
            }
            return !::testing::Test::HasFailure();
        };
        const char* previous = nullptr;
        for (const Row& row : rows) {
            const std::string what = std::string(row.label) + " (row " + std::to_string(&row - rows) + ")";
            DebugArgs change;
            change.U32(0).U32(previous != nullptr ? 2 : 1);
            if (previous != nullptr) change.U64(code + at(previous)).U32(0);
            change.U64(code + at(row.label)).U32(1);
            ASSERT_TRUE(client.Send(kBreakpoints, change));
            ASSERT_TRUE(client.Send(kResume));
            if (!stoppedAt(at(row.label), what + " at its breakpoint")) return;
            previous = row.label;
            switch (row.action) {
                case BreakAction::Continue:
                    ASSERT_TRUE(client.Send(kResume));
                    if (!stoppedAt(at(row.label), what + " again, the next frame")) return;
                    break;
                case BreakAction::Step:
                case BreakAction::StepOver:
                    ASSERT_TRUE(client.Send(kStep, DebugArgs().U32(row.action == BreakAction::Step ? 0 : 1)));
                    if (!stoppedAt(*row.stop != '\0' ? at(row.stop) : kInScript, what + " stepped")) return;
                    break;
                case BreakAction::Remove:
                    ASSERT_TRUE(client.Send(kBreakpoints, DebugArgs().U32(0).U32(1).U64(code + at(row.label)).U32(0)));
                    previous = nullptr;
                    break;
                case BreakAction::Close:
                    client.Close();
                    EXPECT_TRUE(WaitForLines(output(), "60")) << "the game runs on to its end";
                    return;
            }
        }
    });
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), expected) << r.Describe();
}

// A step over a call whose callee has a breakpoint ends at that breakpoint: resumed there, the
// game stops next at a breakpoint, not at the caller's next line; left there, or left right after
// a step asked while no code ran, the game runs on with no debugger holding it.
TEST_F(Debugger, AStepOvertakenByABreakpointEndsThereAndALeavingDebuggerTakesItsStepAlong) {
    packwriter::AssembledCode probe;
    packwriter::AsmError asmError;
    ASSERT_TRUE(packwriter::Assemble(kProbeCode, {}, &probe, &asmError)) << asmError.message;
    const uint32_t call = probe.labels.at("a_call_script");
    const fs::path game = WritePackage(ProbeGame(port, true));
    std::string error;
    std::vector<uint8_t> debug;
    ASSERT_TRUE(Pack_DebugFromText(ProbeGame(port, true) + ProbeSource(), &debug, &error)) << error;
    ASSERT_TRUE(Pack_WriteFile((dir() / "game.zvdebug").string(), debug, &error)) << error;
    const RunResult without = RunGame(WritePackage(ProbeGame(port, false), "alone.win"), {}, 60);
    ASSERT_TRUE(without.ExitedWith(0)) << without.Describe();
    fs::remove(output());

    RunResult r = RunWithClient(game, [&] {
        {
            // The game waits for its first resume: no code runs. A step, then the debugger leaves.
            DebuggerClient first;
            ASSERT_TRUE(first.Connect(port));
            ASSERT_TRUE(first.Send(kStep, DebugArgs().U32(1)));
            first.Close();
        }
        ASSERT_TRUE(WaitForLines(output(), "3")) << "the game runs on, held by no step";
        DebuggerClient client;
        ASSERT_TRUE(client.Connect(port));
        DebugReply structure = client.Request(kStructure);
        structure.Skip(12);
        const Structure s = ParseStructure(structure);
        ASSERT_TRUE(s.objects.count("oMain") == 1 && s.objects.at("oMain")[3].size() == 1);
        const uint64_t code = s.objects.at("oMain")[3][0].second;
        ASSERT_EQ(s.scriptCode.count("scr_answer"), 1u);
        const uint64_t callee = s.scriptCode.at("scr_answer");
        // Where the game is held: the code and the offset.
        const auto held = [&client] {
            DebugReply state = WaitPaused(client, 0);
            if (state.empty()) return std::pair<uint64_t, uint32_t>{0, 0};
            state.U32();
            state.U64();
            const uint64_t at = state.U64();
            return std::pair<uint64_t, uint32_t>{at, state.U32()};
        };
        ASSERT_TRUE(client.Send(kBreakpoints, DebugArgs().U32(0).U32(2).U64(code + call).U32(1).U64(callee).U32(1)));
        EXPECT_EQ(held(), std::make_pair(code, call)) << "at the call";
        ASSERT_TRUE(client.Send(kStep, DebugArgs().U32(1)));
        EXPECT_EQ(held(), std::make_pair(callee, 0u)) << "the step over ends at the callee's breakpoint";
        ASSERT_TRUE(client.Send(kResume));
        EXPECT_EQ(held(), std::make_pair(code, call)) << "resumed: the next stop is the call's breakpoint, a frame on";
        ASSERT_TRUE(client.Send(kStep, DebugArgs().U32(1)));
        EXPECT_EQ(held(), std::make_pair(callee, 0u));
        client.Close();
        EXPECT_TRUE(WaitForLines(output(), "60")) << "left at the callee's breakpoint, the game runs on to its end";
    });
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), GameLines(without.outputLines)) << r.Describe();
}

// The sweep's game: a step event of four lines, the last printing "f" once a frame.
const char kSweepCode[] = R"(
    .line 1
l1:
    pushi.e 1
    pop.v.i global.a
    .line 2
l2:
    pushi.e 2
    pop.v.i global.b
    .line 3
l3:
    pushi.e 3
    pop.v.i global.c
    .line 4
l4:
    push.s "f"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    exit.i
)";

std::string SweepGame(int port) {
    return "GEN8\n    name \"Dbg\"\n    version 15\n    debugger-disabled 0\n    debugger-port " +
           std::to_string(port) +
           "\n    rooms rMain\nend\nSTRG\nend\nVARI\nend\nSCPT\nend\nFUNC\nend\nCODE\n    entry zv_sweep\n" +
           kSweepCode +
           "    end\nend\nOBJT\n    object oMain\n        event step code zv_sweep\n    end\nend\n"
           "ROOM\n    room rMain speed 120\n        instance 0 0 oMain\n    end\nend\n";
}

// A request's bytes, framed as the client frames them: two of them sent at once arrive together.
std::vector<uint8_t> Framed(uint32_t command, const DebugArgs& args = DebugArgs()) {
    DebugArgs framed;
    framed.U32(0xBE11C0DE)
        .U32(44)
        .U32(static_cast<uint32_t>(16 + args.bytes().size()))
        .U32(command)
        .Bytes(args.bytes());
    return framed.bytes();
}

enum class DebugChange { Step, Breakpoint, Resume, Pause, Disconnect };
const char* Name(DebugChange change) {
    static const char* const kNames[] = {"step", "breakpoint", "resume", "pause", "disconnect"};
    return kNames[static_cast<int>(change)];
}

// Every ordered pair of the debugger's changes, made by one client in one burst (both requests in
// one send: the game serves them in one pass) and made one after the other, each let take effect
// (the game held again, or three frames run). Two places: held at a breakpoint (in the paused loop,
// inside the game's code) and paused between frames (no code running, no breakpoint). What follows
// each pair is read as the places the game stops at next, resumed after each: each pair must end
// as it ends made one after the other, except where a pause overtakes a step (below).
TEST_F(Debugger, EveryPairOfChangesInOneBurstEndsAsTheSamePairOneAfterTheOther) {
    packwriter::AssembledCode sweep;
    packwriter::AsmError asmError;
    ASSERT_TRUE(packwriter::Assemble(kSweepCode, {}, &sweep, &asmError)) << asmError.message;
    const fs::path game = WritePackage(SweepGame(port));
    std::string error;
    std::vector<uint8_t> debug;
    const std::string source =
        "DEBUG\n    source zv_sweep\na = 1;\nb = 2;\nc = 3;\nshow_debug_message(\"f\");\n    end\nend\n";
    ASSERT_TRUE(Pack_DebugFromText(SweepGame(port) + source, &debug, &error)) << error;
    ASSERT_TRUE(Pack_WriteFile((dir() / "game.zvdebug").string(), debug, &error)) << error;

    std::vector<std::string> failures;
    RunResult r = RunWithClient(game, [&] {
        auto client = std::make_unique<DebuggerClient>();
        ASSERT_TRUE(client->Connect(port));
        const uint64_t code = StepEventCode(*client);
        ASSERT_NE(code, 0u);
        const uint64_t bp1 = code + sweep.labels.at("l1"), bp2 = code + sweep.labels.at("l3");
        const auto frames = [&] { return Count(Harness_ReadOutputLines(output()), "f"); };
        const auto name = [&](uint64_t at, uint32_t offset) -> std::string {
            if (at == ~uint64_t{0}) return "main";
            for (const char* label : {"l1", "l2", "l3", "l4"})
                if (at == code && offset == sweep.labels.at(label)) return label;
            return "code " + std::to_string(at) + " at " + std::to_string(offset);
        };
        // Where the game is held next, or "runs" once it has run three frames without stopping.
        const auto nextStop = [&]() -> std::string {
            const size_t from = frames();
            const auto deadline = Clock::now() + std::chrono::seconds(20);
            while (Clock::now() < deadline) {
                DebugReply state = client->Request(kState, DebugArgs().S32(0));
                if (state.empty()) return "no reply";
                state.Skip(12);
                if (state.U32() == 1) {
                    state.U32();
                    state.U64();
                    const uint64_t at = state.U64();
                    return name(at, at == ~uint64_t{0} ? 0 : state.U32());
                }
                if (frames() >= from + 3) return "runs";
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
            return "no answer";
        };
        // The places of up to two stops, each resumed; sorted, as a stop a frame later is the same
        // place reached after another run.
        const auto observe = [&] {
            std::set<std::string> places;
            for (int i = 0; i < 2; ++i) {
                const std::string at = nextStop();
                places.insert(at);
                if (at == "runs" || at.rfind("no ", 0) == 0) break;
                client->Send(kResume);
            }
            std::string text;
            for (const std::string& place : places) text += (text.empty() ? "" : " ") + place;
            return text;
        };
        const auto breakpoints = [&](bool first, bool second) {
            client->Send(kBreakpoints, DebugArgs().U32(0).U32(2).U64(bp1).U32(first).U64(bp2).U32(second));
        };
        // Until the game has seen the last client go, a new one is refused (one client at a time).
        const auto reconnect = [&] {
            const auto deadline = Clock::now() + std::chrono::seconds(20);
            while (Clock::now() < deadline) {
                client = std::make_unique<DebuggerClient>();
                if (client->Connect(port, 5)) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return false;
        };
        // Held at the first line's breakpoint, or paused between frames with none.
        const auto setUp = [&](bool held) {
            breakpoints(held, false);
            client->Send(kResume);
            if (held) return nextStop() == "l1";
            if (nextStop() != "runs") return false;
            client->Send(kPause);
            return nextStop() == "main";
        };
        const auto request = [&](DebugChange change) {
            switch (change) {
                case DebugChange::Step: return Framed(kStep, DebugArgs().U32(0));
                case DebugChange::Breakpoint: return Framed(kBreakpoints, DebugArgs().U32(0).U32(1).U64(bp2).U32(1));
                case DebugChange::Resume: return Framed(kResume);
                case DebugChange::Pause: return Framed(kPause);
                case DebugChange::Disconnect: return std::vector<uint8_t>{};
            }
            return std::vector<uint8_t>{};
        };
        // A pause clears the step request: one that comes before the step was taken ends it, and
        // the game stays where it is held (or between frames) instead of a line further on.
        const struct {
            bool held;
            DebugChange a, b;
            const char* burst;
        } exceptions[] = {
            {true, DebugChange::Step, DebugChange::Pause, "l1"},
            {false, DebugChange::Step, DebugChange::Pause, "main runs"},
        };
        const DebugChange changes[] = {DebugChange::Step, DebugChange::Breakpoint, DebugChange::Resume,
                                       DebugChange::Pause, DebugChange::Disconnect};
        for (const bool held : {true, false}) {
            for (const DebugChange a : changes) {
                // A client that has left sends nothing more: a disconnect is only ever the second change.
                if (a == DebugChange::Disconnect) continue;
                for (const DebugChange b : changes) {
                    if (a == b) continue;
                    const std::string row = std::string(held ? "held at a breakpoint: " : "paused between frames: ") +
                                            Name(a) + ", " + Name(b);
                    std::string ends[2];
                    for (const bool burst : {false, true}) {
                        if (!setUp(held)) {
                            failures.push_back(row + ": not set up");
                            return;
                        }
                        if (burst) {
                            std::vector<uint8_t> both = request(a);
                            const std::vector<uint8_t> second = request(b);
                            both.insert(both.end(), second.begin(), second.end());
                            client->SendRaw(both);
                        } else {
                            client->SendRaw(request(a));
                            const std::string settled = nextStop();
                            if (settled.rfind("no ", 0) == 0)
                                failures.push_back(row + ": " + settled + " after " + Name(a));
                            client->SendRaw(request(b));
                        }
                        if (b == DebugChange::Disconnect) {
                            client->Close();
                            if (!reconnect()) {
                                failures.push_back(row + ": no reconnect");
                                return;
                            }
                        }
                        ends[burst] = observe();
                    }
                    std::string expected = ends[0];
                    for (const auto& e : exceptions)
                        if (e.held == held && e.a == a && e.b == b) expected = e.burst;
                    if (ends[1] != expected)
                        failures.push_back(row + ": in one burst \"" + ends[1] + "\", expected \"" + expected +
                                           "\" (one after the other: \"" + ends[0] + "\")");
                }
            }
        }
    });
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

TEST_F(Debugger, PingsTheDebugIpAddressUntilADebuggerConnects) {
    UdpListener listener;
    WriteText(dir() / "options.ini", "[DEFAULT]\ndebugIP=127.0.0.1:" + std::to_string(listener.port()) + "\n");
    const fs::path game = WriteGame(DebugGame(port));
    RunResult r = RunWithClient(game, [&] {
        std::vector<std::vector<uint8_t>> pings;
        const auto start = Clock::now();
        for (int i = 0; i < 3; ++i) pings.push_back(listener.Receive(10));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        for (const auto& ping : pings) {
            ASSERT_EQ(ping.size(), 20u);
            EXPECT_EQ(std::string(ping.begin() + 12, ping.end()), "CVN:Ping");
        }
        EXPECT_GT(seconds, 0.6) << "about every half second";
        DebuggerClient client;
        ASSERT_TRUE(client.Connect(port));
        // A reply: the game has served the connection since the handshake, and closed the ping.
        ASSERT_FALSE(client.Request(kStatus, DebugArgs().U32(0).S32(0)).empty());
        while (!listener.Receive(0.05).empty()) {
        }
        // No ping for longer than the pings' interval.
        EXPECT_TRUE(listener.Receive(0.75).empty()) << "no ping once connected";
    });
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
}

TEST_F(Debugger, AnOlderPackageUsesTheDefaultPort) {
    const fs::path game = WritePackage(
        "GEN8\n    version 13\n    debugger-disabled 0\n    debugger-port " + std::to_string(port) +
        "\n    rooms rMain\nend\nSTRG\nend\nVARI\nend\nSCPT\nend\nFUNC\nend\nCODE\nend\nOBJT\nend\n"
        "ROOM\n    room rMain\n    end\nend\n");
    RunResult r = RunUntilQuit(game, 0);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_TRUE(Contains(r.debugLines, "Creating Debugger server port:6502")) << r.Describe();
}

// Without a server waiting for its debugger the game enters its first room at once: a headless run
// ends after that room's creation code, its create event run once.
TEST_F(Debugger, WithoutAWaitingServerTheFirstRoomIsEnteredAtOnce) {
    std::string text = DebugGame(port);
    // Room creation code: the headless run ends after it.
    text.replace(text.find("room rMain speed 30\n"), 20, "room rMain speed 30\n        code\n            exit.i\n        end\n");
    const fs::path open = WriteGame(text);
    text.replace(text.find("debugger-disabled 0"), 19, "debugger-disabled 1");
    const fs::path disabled = WritePackage(text, "disabled.win");
    struct Case {
        const char* what;
        fs::path game;
        std::vector<std::string> args;
        std::string ini;
    };
    const Case cases[] = {
        {"header byte 1, no options", disabled, {}, ""},
        {"header byte 1, -debug", disabled, {"-debug"}, ""},
        {"header byte 1, NewDebugger and debugIP", disabled, {}, "[DEFAULT]\nNewDebugger=1\ndebugIP=127.0.0.1:1\n"},
        {"header byte 0, the debug option without NewDebugger or debugIP", open, {}, "[DEFAULT]\nDebug=1\n"},
    };
    for (const Case& c : cases) {
        fs::remove(dir() / "options.ini");
        if (!c.ini.empty()) WriteText(dir() / "options.ini", c.ini);
        fs::remove(dir() / "out.txt");
        fs::remove(dir() / "debug.txt");
        RunResult r = RunGame(c.game, c.args, 60);
        EXPECT_TRUE(r.ExitedWith(0)) << c.what << "\n" << r.Describe();
        EXPECT_FALSE(Contains(r.outputLines, "Start debug server")) << c.what;
        EXPECT_FALSE(Contains(r.outputLines, "...Waiting for debugger to connect...")) << c.what;
        EXPECT_FALSE(Contains(r.debugLines, "Creating Debugger server port:" + std::to_string(port))) << c.what;
        EXPECT_EQ(Count(r.outputLines, "create"), 1u) << c.what << "\n" << r.Describe();
    }
}

TEST_F(Debugger, HoldsTheGameOnARunTimeErrorAndReadsASurfaceBack) {
    const std::string failing =
        "    entry zv_fail\n" + Say("before") +
        "        call.i 100099 0\n        popz.v\n" + Say("after") + "        exit.i\n    end\n";
    std::string text = DebugGame(port, 15, failing);
    // The second room instance's creation code makes a 4 x 2 surface (id 0); an alarm 20 frames
    // into the room calls a missing script.
    text.replace(text.find("instance 0 0 oEmpty code\n"), 26,
                 "instance 0 0 oEmpty code\npushi.e 2\nconv.i.v\npushi.e 4\nconv.i.v\ncall.i surface_create 2\n"
                 "popz.v\n");
    text.replace(text.find("event step code zv_step"), 23, "event step code zv_step\n        event alarm 0 code zv_fail");
    text.replace(text.find("pushi.e 42\nconv.i.v\npop.v.v global.x\n"), 0, "pushi.e 0\npush.i 20\npop.i.i self.alarm[]\n");
    text.replace(text.find("VARI\nend"), 8, "VARI\n    var alarm builtin\nend");
    const fs::path game = WriteGame(text);
    std::string errorText;
    RunResult r;
    std::thread peer([&] {
        DebuggerClient client;
        ASSERT_TRUE(client.Connect(port));
        ASSERT_TRUE(ResumeUntilTheRoomBegan(client));
        // The surfaces (state bit 2): the one the game made is the one that is not the
        // application surface.
        DebugReply surfaces = WaitPaused(client, 4);
        ASSERT_FALSE(surfaces.empty());
        surfaces.Skip(4 + 8 + 8 + 4);  // memory, 0, no frame, globals
        surfaces.String();
        surfaces.Skip(24 + 4 + 4);  // structure counts, instances, graphics
        ASSERT_GT(surfaces.S32(), 0) << "texture slots";
        const int32_t application = surfaces.S32();
        int32_t made = -1;
        for (uint32_t n = surfaces.U32(), i = 0; i < n; ++i) {
            const int32_t id = surfaces.S32();
            if (id != application) made = id;
        }
        ASSERT_GE(made, 0) << "the game's surface is listed";
        DebugReply images = client.Request(kImages, DebugArgs().S32(2).U32(static_cast<uint32_t>(made)).U32(0).U32(99).U32(0));
        ExpectHeader(images, kImages);
        EXPECT_EQ(images.U32(), 2u);
        EXPECT_GE(images.S32(), 0) << "the surface's texture";
        EXPECT_EQ(images.S32(), made);
        const uint32_t width = images.U32(), height = images.U32();
        EXPECT_GE(width, 4u);
        EXPECT_GE(height, 2u);
        const uint32_t bytes = images.U32();
        EXPECT_EQ(bytes, width * height * 4);
        images.Skip(bytes);
        EXPECT_EQ(images.S32(), -1) << "no surface 99";
        EXPECT_EQ(images.position(), images.size());

        ASSERT_TRUE(client.Send(kResume));
        // A state reply with flags 0 while held in code: its last field is the pending error.
        const auto pendingError = [](DebugReply& held) {
            held.U32();
            held.U64();
            held.U64();
            held.Skip(12);  // pc, self, other
            held.U32();     // locals
            held.U32();     // self
            held.U32();     // call stack
            held.U32();     // globals
            held.String();  // console text
            held.Skip(24);  // structure counts
            held.Skip(12);  // instances, graphics, surfaces: not asked for
            return held.String();
        };
        DebugReply held = WaitPaused(client, 0, 30);
        ASSERT_FALSE(held.empty()) << "held on the error";
        errorText = pendingError(held);
        // The error text goes out once: the next reply, the game still held, has none.
        DebugReply again = WaitPaused(client, 0);
        ASSERT_FALSE(again.empty()) << "still held on the error";
        EXPECT_EQ(pendingError(again), "");
        EXPECT_EQ(again.position(), again.size());
        ASSERT_TRUE(client.Send(kResume));
        EXPECT_TRUE(client.WaitClosed()) << "resumed past the error, the game ends";
    });
    r = RunWindowed(game);
    peer.join();
    EXPECT_NE(errorText.find("call to non-existent script"), std::string::npos) << errorText;
    EXPECT_TRUE(Contains(r.outputLines, "before")) << r.Describe();
    EXPECT_FALSE(Contains(r.outputLines, "after")) << "the error stays fatal once resumed\n" << r.Describe();
}

}  // namespace
