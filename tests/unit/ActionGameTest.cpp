// The questions that need no instance, the score, game and system actions, the actions' own
// particle system with its numbered slots, and the CD actions.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BuiltinCall.h"
#include "Files/Code/Code_Function.h"
#include "Files/Context/Clock.h"
#include "Files/Context/RunState.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Splash.h"
#include "Files/Graphics/Display.h"
#include "Files/IO/Input.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Room/Room.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Timing.h"
#include "Files/Sound/Mci/Mci.h"
#include "Files/Support/Random.h"
#include "Files/Variable/BuiltinVariables.h"
#include "SDL/Dialog.h"
#include "ScriptErrorCatcher.h"

namespace {

// The fixture registers the action functions without loading a game, so these tests call the
// built-ins with no instance or package behind them. The score, lives and health values are put
// back afterwards.
class ActionGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_scalars = g_RunScalars;
        // The function table is emptied before the actions are registered, so each test starts
        // from the same set of names whatever ran before it.
        Code_Function_Free();
        InitActionFunctions();
        g_ArgumentRelative = false;
    }
    void TearDown() override {
        g_ArgumentRelative = false;
        g_RunScalars = m_scalars;
        Code_Function_Free();
    }
    // This takes and returns numbers; tests that pass or expect text go through Builtin_Call
    // instead.
    static double Call(const char* name, const std::vector<double>& numbers = {}) {
        return Builtin_Number(name, numbers);
    }

private:
    RunScalars m_scalars;
};

// Input as a run starts: the first merge takes the visible state over, later ones merge.
void ResetInput() {
    IO_Reset();
    IO_OnMouseMove(0, 0);
    IO_Update();
    // The second update is the first ordinary merge. From here on a test can treat each IO_Update
    // as one step.
    IO_Update();
}

TEST_F(ActionGameTest, IfDiceIsSureUpToOneSideAndOneInSidesAbove) {
    // The action draws at random, so a single success could be luck. Fifty in a row for each count
    // of sides show that one side or fewer is a sure hit, negative counts included.
    for (const double sides : {1.0, 0.5, 0.0, -3.0})
        for (int i = 0; i < 50; ++i) ASSERT_EQ(Call("action_if_dice", {sides}), 1.0) << sides;
    Random_SetSeed(12345);
    int hits = 0;
    for (int i = 0; i < 2000; ++i) hits += Call("action_if_dice", {2}) == 1.0;
    // Two sides are 2000 thousandths and a draw below 1001 hits, so 2000 rolls average 1001 hits.
    // 993 is the exact count for this seed; a different generator, or one more draw per call,
    // changes it.
    EXPECT_EQ(hits, 993) << "one in two, drawn as below 1001 of 2000";
}

// Sides whose thousandths leave the int32 range draw from the whole range instead of overflowing
// the conversion (the sanitizer stops the run on the overflow).
TEST_F(ActionGameTest, IfDiceWithHugeSidesStaysInRange) {
    Random_SetSeed(1);
    // 2147483 sides give 2147483000 thousandths, which still fits an int32 (at most 2147483647).
    // 2147484 sides give 2147484000, which does not, so the first two values sit on either side of
    // the limit.
    for (const double sides : {2147483.0, 2147484.0, 1e12, 1e300, std::numeric_limits<double>::infinity()}) {
        int hits = 0;
        for (int i = 0; i < 200; ++i) hits += Call("action_if_dice", {sides}) == 1.0;
        // With about two thousand million values to draw from, 200 rolls should hardly hit at all.
        // The bound fails if huge sides are ever taken for a sure hit.
        EXPECT_LE(hits, 2) << sides << " sides";
    }
}

TEST_F(ActionGameTest, IfVariableComparesTextsAsTextsAndNumbersWithinEpsilon) {
    const auto compare = [](const OwnedValue& a, const OwnedValue& b, int operation) {
        return Builtin_Call("action_if_variable", {a, b, OwnedValue(double(operation))}).Real();
    };
    // The rows use operation 1 as less, 2 as greater, 3 as less or equal, 4 as greater or equal,
    // and 0 and 5 as equal. "10" is below "9" here because texts compare character by character;
    // the same pair as numbers, in the table below, gives 0.
    const struct {
        const char *a, *b;
        int operation;
        double expected;
    } texts[] = {
        {"apple", "banana", 1, 1}, {"apple", "banana", 2, 0}, {"b", "a", 2, 1}, {"b", "b", 3, 1},
        {"b", "b", 4, 1},          {"b", "b", 5, 1},          {"b", "c", 0, 0}, {"10", "9", 1, 1},
    };
    for (const auto& c : texts)
        EXPECT_EQ(compare(OwnedValue(c.a), OwnedValue(c.b), c.operation), c.expected)
            << '"' << c.a << "\" op " << c.operation << " \"" << c.b << '"';
    // For numbers, equal means close enough: 1.0 and 1.000001 differ by a millionth and match,
    // while 1.0 and 1.1 do not.
    const struct {
        double a, b;
        int operation;
        double expected;
    } numbers[] = {
        {1.0, 1.000001, 5, 1}, {1.0, 1.1, 5, 0}, {3.0, 2.0, 4, 1}, {2.0, 3.0, 3, 1}, {10, 9, 1, 0},
    };
    for (const auto& c : numbers)
        EXPECT_EQ(compare(OwnedValue(c.a), OwnedValue(c.b), c.operation), c.expected)
            << c.a << " op " << c.operation << " " << c.b;
}

TEST_F(ActionGameTest, IfYieldsItsArgumentAsItIs) {
    // The argument comes back with its type kept: a text stays a text and is not reduced to true
    // or false.
    EXPECT_EQ(Builtin_Call("action_if", {OwnedValue("go")}).Text(), "go");
    EXPECT_EQ(Builtin_Call("action_if", {OwnedValue(0.0)}).Real(), 0.0);
}

TEST_F(ActionGameTest, IfScoreLifeAndHealthCompareTheGameValues) {
    g_RunScalars.score = 40;
    g_RunScalars.lives = 2;
    g_RunScalars.health = 12.5;
    // The game's value stands on the left of the comparison: with a score of 40, value 50 and
    // operation 1 ask whether 40 is below 50. Operation 9, outside the usual numbers, compares for
    // equality, so 2 lives against 2 give 1.
    const struct {
        const char* name;
        double value, operation, expected;
    } cases[] = {
        {"action_if_score", 50, 1, 1}, {"action_if_score", 40, 0, 1},  {"action_if_score", 40, 2, 0},
        {"action_if_life", 3, 1, 1},   {"action_if_life", 2, 9, 1},    {"action_if_life", 1, 2, 1},
        {"action_if_health", 12.5, 0, 1}, {"action_if_health", 12, 1, 0}, {"action_if_health", 12, 2, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call(c.name, {c.value, c.operation}), c.expected) << c.name << "(" << c.value << ", " << c.operation << ")";
}

TEST_F(ActionGameTest, IfMouseIsNoButtonForZeroAndHeldOrReleasedForOneToThree) {
    ResetInput();
    EXPECT_EQ(Call("action_if_mouse", {0}), 1.0);
    EXPECT_EQ(Call("action_if_mouse", {kMouseLeft}), 0.0);
    IO_OnMouseDown(kMouseLeft, 5, 5);
    // The press reported above becomes visible to the action with this update, which stands for
    // one step of the game.
    IO_Update();
    EXPECT_EQ(Call("action_if_mouse", {0}), 0.0);
    EXPECT_EQ(Call("action_if_mouse", {7}), 0.0);
    EXPECT_EQ(Call("action_if_mouse", {kMouseLeft}), 1.0);
    EXPECT_EQ(Call("action_if_mouse", {kMouseRight}), 0.0);
    IO_OnMouseUp(kMouseLeft, 5, 5);
    IO_Update();
    EXPECT_EQ(Call("action_if_mouse", {kMouseLeft}), 1.0) << "released in this step";
    // Zero asks about held buttons alone, so in the step of the release both this question and the
    // one for the left button are answered with 1. The next update ends that overlap.
    EXPECT_EQ(Call("action_if_mouse", {0}), 1.0);
    IO_Update();
    EXPECT_EQ(Call("action_if_mouse", {kMouseLeft}), 0.0);
    ResetInput();
}

TEST_F(ActionGameTest, IfPreviousAndNextRoomAreFalseAtTheEndsOfTheOrder) {
    Room_InitTable();
    for (int i = 0; i < 3; ++i) Room_Add();
    // Room numbers are not positions. In this order room 2 is first and room 1 last, while room 0
    // stands in the middle and has a neighbour on both sides despite the lowest number.
    Room_LoadOrder({2, 0, 1});
    const int32_t saved = Run_CurrentRoomIndex;
    const struct {
        int32_t room;
        double previous, next;
    } cases[] = {{2, 0, 1}, {0, 1, 1}, {1, 1, 0}};
    for (const auto& c : cases) {
        Run_CurrentRoomIndex = c.room;
        EXPECT_EQ(Call("action_if_previous_room"), c.previous) << "room " << c.room;
        EXPECT_EQ(Call("action_if_next_room"), c.next) << "room " << c.room;
    }
    Run_CurrentRoomIndex = saved;
    Room_FreeAll();
}

TEST_F(ActionGameTest, IfQuestionAnswersYesThenNoAndClearsTheInput) {
    // The answers as CORVANE_DIALOG_SCRIPT names them: one press a line.
    const std::filesystem::path answers = std::filesystem::temp_directory_path() / "corvane-action-answers.txt";
    std::ofstream(answers) << "yes\nno\n";
    ScriptedDialogs player;
    ASSERT_TRUE(player.LoadFile(answers.string()));
    // The answers have already been read into the player, so the file can go before the first
    // question is asked.
    std::filesystem::remove(answers);
    // The backend is swapped after the answers have loaded, so a failed load ends the test with
    // the previous backend still in place.
    DialogBackend* previous = Dialog_SetBackend(&player);
    ResetInput();
    IO_OnKeyDown(65, false);
    IO_Update();
    ASSERT_TRUE(IO_KeyDown(65));
    EXPECT_EQ(Builtin_Call("action_if_question", {OwnedValue("Quit?#Really")}).Real(), 1.0);
    // Key 65 was down before the question and no release was reported, yet it now reads as up: the
    // action cleared the input. Otherwise a key let go while the dialog was open could stay down.
    EXPECT_FALSE(IO_KeyDown(65));
    // A number is accepted as the question and shown as its text, "3". The second line of the
    // answers, "no", gives 0.
    EXPECT_EQ(Builtin_Call("action_if_question", {OwnedValue(3.0)}).Real(), 0.0);
    ASSERT_EQ(player.Shown().size(), 2u);
    EXPECT_EQ(player.Shown()[0].text, "Quit?\nReally");
    EXPECT_EQ(player.Shown()[1].text, "3");
    Dialog_SetBackend(previous);
    ResetInput();
}

// Simulated time: the coarse sleep jumps ahead exactly, each spin costs 1 us.
struct FakeClock {
    // The time is static because the timer is handed bare functions, with no object that could
    // carry it.
    static inline int64_t now = 0;
    static int64_t Now() { return now; }
    static void Sleep(int64_t micros) { now += micros; }
    // Pumping has to move the time. With a clock that stood still here, a wait that spins until
    // its end time would not finish.
    static void Pump() { now += 1; }
};

TEST_F(ActionGameTest, SleepWaitsItsMillisecondsUpToThreeSeconds) {
    const RunnerCommandLine savedCommandLine = g_CommandLine;
    g_CommandLine.sleepMargin = 10;
    Timer_SetClock({FakeClock::Now, FakeClock::Sleep, FakeClock::Pump});
    // The timer is started again after the clock is changed, so its readings begin on the
    // simulated time and not on the system's.
    Timer_Init();
    // Times are given in milliseconds and measured in microseconds: 1.5 becomes 1500, and 5000 is
    // cut to 3'000'000. Negative times wait for nothing. 1e300 fits no integer, so the limit has
    // to apply before the conversion.
    const struct {
        double milliseconds;
        int64_t slept;
    } cases[] = {{1.5, 1500}, {5000, 3'000'000}, {0, 0}, {-2, 0}, {1e300, 3'000'000}};
    for (const auto& c : cases) {
        const int64_t start = Timer_Now();
        Call("action_sleep", {c.milliseconds, 0});
        EXPECT_EQ(Timer_Now() - start, c.slept) << c.milliseconds << " ms";
    }
    // The system clock returns together with a fresh start of the timer; later tests would
    // otherwise measure against a time that stands still.
    Timer_SetClock(Timer_SystemClock());
    Timer_Init();
    g_CommandLine = savedCommandLine;
}

TEST_F(ActionGameTest, FullscreenSetsOneOrTwoAndTogglesOtherwise) {
    const bool saved = Window_GetFullscreen();
    // Toggling depends on the state before it, so the steps need a known start: windowed.
    Window_NoteFullscreen(false);
    // The steps build on one another. Mode 0 toggles on and then off, mode 2 turns fullscreen on
    // and leaves it on when repeated, mode 1 turns it off, and -5 toggles like any other number.
    const struct {
        double mode;
        bool fullscreen;
    } steps[] = {{0, true}, {0, false}, {2, true}, {2, true}, {1, false}, {-5, true}, {1, false}};
    for (const auto& s : steps) {
        Call("action_fullscreen", {s.mode});
        EXPECT_EQ(Window_GetFullscreen(), s.fullscreen) << "mode " << s.mode;
    }
    Window_NoteFullscreen(saved);
}

TEST_F(ActionGameTest, SetScoreLivesAndCaptionsStoreThroughTheVariables) {
    g_RunScalars.score = 10;
    Call("action_set_score", {5});
    EXPECT_EQ(g_RunScalars.score, 5);
    g_ArgumentRelative = true;
    // The same argument now adds to the stored score: 5 + 5 gives 10, where the absolute call
    // before it replaced 10 with 5.
    Call("action_set_score", {5});
    EXPECT_EQ(g_RunScalars.score, 10);
    g_RunScalars.health = 100;
    Call("action_set_health", {50});
    // Health is not held to 100: the relative 50 on top of 100 gives 150.
    EXPECT_EQ(g_RunScalars.health, 150.0);
    g_ArgumentRelative = false;

    g_ScoreCaptions.showScoreSet = false;
    // The arguments come in pairs of a show flag and a caption, for score, lives and health in
    // that order. The relative flag is off again by now.
    Builtin_Call("action_set_caption", {OwnedValue(0.0), OwnedValue("Points: "), OwnedValue(1.0), OwnedValue("Ships: "),
                                        OwnedValue(1.0), OwnedValue("Shield: ")});
    EXPECT_FALSE(g_RunScalars.showScore);
    EXPECT_TRUE(g_ScoreCaptions.showScoreSet) << "as the show_score setter marks it";
    EXPECT_TRUE(g_RunScalars.showLives);
    EXPECT_TRUE(g_RunScalars.showHealth);
    // A caption without a record reads as "", so one that was not stored fails its comparison
    // instead of reading through a null pointer.
    const auto text = [](RValueString* record) { return std::string(record != nullptr ? record->text : ""); };
    EXPECT_EQ(text(g_ScoreCaptions.score), "Points: ");
    EXPECT_EQ(text(g_ScoreCaptions.lives), "Ships: ");
    EXPECT_EQ(text(g_ScoreCaptions.health), "Shield: ");
    // The captions belong to the whole process, not to g_RunScalars, so TearDown would not put
    // them back.
    Variable_BuiltIn_ResetScoreCaptions();
}

// What the high-score table would put on screen, call by call.
std::vector<std::string> s_drawn;
void RecordText(float x, float y, const char* text) {
    std::ostringstream line;
    // A line has the form "220,140 text", which the check on the first drawn line relies on.
    line << x << "," << y << " " << text;
    s_drawn.push_back(line.str());
}
// A fixed eight units per character keeps the layout independent of any font or graphics device.
float TextWidth(const char* text) { return 8.0f * static_cast<float>(std::strlen(text)); }

TEST_F(ActionGameTest, HighScoreShowDrawsTheTableInTheMiddleOfTheRoom) {
    const HighScoreTextDrawer recorder{RecordText, TextWidth};
    const HighScoreTextDrawer* previous = HighScore_SetTextDrawer(&recorder);
    CRoom room;
    room.width = 640;
    room.height = 480;
    CRoom* savedRoom = Run_CurrentRoom;
    Run_CurrentRoom = &room;

    s_drawn.clear();
    // The 77s are decoys. The action takes its box from the room, and a 77 used as a coordinate
    // would make the two recordings differ.
    std::vector<RValue> eleven(11, RValue_MakeReal(77));
    OwnedValue result(0.0);
    Builtin_CallByName("action_highscore_show", result.get(), eleven);
    const std::vector<std::string> byAction = s_drawn;

    s_drawn.clear();
    // The room is 640 x 480, so its middle is (320, 240). The box reaches 100 from there on every
    // side: 220 to 420 across and 140 to 340 down.
    std::vector<RValue> box = {RValue_MakeReal(220), RValue_MakeReal(140), RValue_MakeReal(420), RValue_MakeReal(340)};
    F_DrawHighScore(result.get(), nullptr, nullptr, 4, box.data());
    EXPECT_EQ(byAction, s_drawn);
    // Two empty recordings would also compare equal, so the table must have drawn something. It
    // also makes front() valid below.
    ASSERT_FALSE(byAction.empty());
    // rfind from position 0 can match at the start alone, which makes this a prefix test. The
    // space after 140 keeps a coordinate such as 1405 from passing.
    EXPECT_EQ(byAction.front().rfind("220,140 ", 0), 0u) << byAction.front();

    Run_CurrentRoom = savedRoom;
    HighScore_SetTextDrawer(previous);
}

TEST_F(ActionGameTest, SnapshotOfAnEmptyNameIsReported) {
    ScriptErrorCatcher catcher;
    Builtin_Call("action_snapshot", {OwnedValue("")});
    EXPECT_EQ(ScriptErrorCatcher::Only(), "Trying to save screen to empty image file name.");
}

// A stand-in xdg-open first on PATH: each run leaves its argument count and arguments, one a line.
class FakeXdgOpen {
public:
    FakeXdgOpen() {
        // mkdtemp replaces the six X characters in place, so the same string holds the folder's
        // real name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-xdg-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
        m_dir = pattern;
        // The script writes to args.tmp and then renames it to args.txt in the same folder. A
        // reader that waits for args.txt to exist therefore does not find it half written.
        const std::string partial = (m_dir / "args.tmp").string();
        std::ofstream(m_dir / "xdg-open") << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } >> \""
                                          << partial << "\"\nmv \"" << partial << "\" \"" << Record().string()
                                          << "\"\n";
        std::filesystem::permissions(m_dir / "xdg-open", std::filesystem::perms::owner_all);
        const char* path = getenv("PATH");
        m_path = path != nullptr ? path : "/usr/bin:/bin";
        // The folder goes in front, so this xdg-open is found before an installed one. The old
        // path stays behind it because the script itself needs mv.
        setenv("PATH", (m_dir.string() + ":" + m_path).c_str(), 1);
    }
    ~FakeXdgOpen() {
        setenv("PATH", m_path.c_str(), 1);
        std::filesystem::remove_all(m_dir);
    }
    // The record of the runs so far, waiting up to five seconds for the first.
    std::string Arguments() const {
        // The launcher runs on its own, so its record may come later than the action's return. 500
        // waits of 10 ms make the five seconds; if no record appears, the result is "".
        for (int i = 0; i < 500 && !std::filesystem::exists(Record()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(Record());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path Record() const { return m_dir / "args.txt"; }
    std::filesystem::path m_dir;
    std::string m_path;
};

TEST_F(ActionGameTest, WebpageStartsTheLauncherOnceWithTheAddress) {
    FakeXdgOpen launcher;
    ScriptErrorCatcher catcher;
    // A shell would split this address at the space and the semicolon and expand $(x). One
    // argument with the text unchanged shows that the address reaches the launcher as it is.
    Builtin_Call("action_webpage", {OwnedValue("http://example.com/a b;$(x)")});
    EXPECT_EQ(launcher.Arguments(), "1\nhttp://example.com/a b;$(x)\n");
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
    Builtin_Call("action_webpage", {OwnedValue("")});
    EXPECT_EQ(ScriptErrorCatcher::Only(), "Failed to open the webpage.");
    // The record already exists, so Arguments would return at once. The pause gives a launcher
    // started for the empty address time to replace the record and be noticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(launcher.Arguments(), "1\nhttp://example.com/a b;$(x)\n") << "started once";
}

// --- Particles and CD audio ------------------------------------------------------------------

class ActionParticleTest : public ActionGameTest {
protected:
    void SetUp() override {
        ActionGameTest::SetUp();
        // Systems and types are cleared so that numbering starts at 0: the tests address the first
        // system and the first type by that number.
        ParticleSystem_FreeAll();
        ParticleType_FreeAll();
    }
    void TearDown() override {
        ParticleSystem_FreeAll();
        ParticleType_FreeAll();
        ActionGameTest::TearDown();
    }
};

TEST_F(ActionParticleTest, FirstTypeActionMakesTheSystemAndTheSlotsType) {
    // The 3 is the action's slot, not the type's number. The type made for it is number 0, which
    // is why the checks below read type 0 while the actions keep naming slot 3.
    Call("action_parttype_life", {3, 10, 20});
    ASSERT_EQ(ParticleSystem_Count(), 1);
    EXPECT_TRUE(ParticleSystem_Exists(0));
    ASSERT_EQ(ParticleType_Count(), 1);
    EXPECT_EQ(ParticleType_Get(0)->lifeMin, 10);
    EXPECT_EQ(ParticleType_Get(0)->lifeMax, 20);
    Call("action_parttype_gravity", {3, 0.5, 270});
    Call("action_parttype_speed", {3, 1, 2, 0, 90, 0.25});
    EXPECT_EQ(ParticleType_Count(), 1) << "the slot's type is reused";
    EXPECT_EQ(ParticleType_Get(0)->gravity, 0.5f);
    // The last argument is a friction, stored with its sign turned as a speed change: 0.25 becomes
    // -0.25.
    EXPECT_EQ(ParticleType_Get(0)->speedIncrement, -0.25f) << "friction slows";
    EXPECT_EQ(ParticleType_Get(0)->directionMax, 90.0f);
    Call("action_parttype_color", {3, 0, 0xFF, 0xFF00, 1, 0});
    EXPECT_EQ(ParticleType_Get(0)->colourMode, kParticleColourMix);
    Call("action_parttype_color", {3, 1, 0xFF, 0xFF00, 1, 0});
    EXPECT_EQ(ParticleType_Get(0)->colourMode, kParticleColourTwo);
    Call("action_parttype_life", {4, 1, 1});
    // Slot 3 gets slot 4's type with number 2 for its steps and slot 9's with number 1 for its
    // death. Slot 4 was filled second, so it holds type 1; slot 9 was not filled.
    Call("action_parttype_secondary", {3, 4, 2, 9, 1});
    EXPECT_EQ(ParticleType_Get(0)->stepType, 1);
    EXPECT_EQ(ParticleType_Get(0)->stepNumber, 2);
    EXPECT_EQ(ParticleType_Get(0)->deathType, -1) << "an empty slot passes -1";
    EXPECT_EQ(ParticleSystem_Count(), 1);
}

TEST_F(ActionParticleTest, EmittersMustBeCreatedBeforeTheyBurst) {
    Call("action_parttype_life", {0, 50, 50});
    {
        ScriptErrorCatcher catcher;
        Call("action_partemit_burst", {1, 0, 5});
        EXPECT_EQ(ScriptErrorCatcher::Only(), "The particle emitter must first be created.");
    }
    // The refused burst left no particles behind, and the system itself exists already because the
    // type action above made it.
    EXPECT_EQ(ParticleSystem_GetParticleCount(0), 0);
    Call("action_partemit_create", {1, 0, 10, 20, 10, 20});
    Call("action_partemit_burst", {1, 0, 5});
    EXPECT_EQ(ParticleSystem_GetParticleCount(0), 5);
    Call("action_partemit_stream", {1, 0, 3});
    // The emitter in slot 1 was the first one made, so the system keeps it at index 0.
    EXPECT_EQ(ParticleSystem_Get(0)->emitters[0].streamNumber, 3);
    Call("action_partsyst_clear");
    EXPECT_EQ(ParticleSystem_GetParticleCount(0), 0);
}

TEST_F(ActionParticleTest, SystemCreateEmptiesTheSlotsWithoutDestroyingTypes) {
    Call("action_parttype_create", {0, 3, -1, 1, 2, 0});
    Call("action_partemit_create", {0, 0, 0, 1, 0, 1});
    ASSERT_EQ(ParticleType_Count(), 1);
    // System 0 exists by now, and creating it again sets the depth and empties the type and
    // emitter slots. The old type lives on without a slot, so the next action on slot 0 makes type
    // 1 beside it.
    Call("action_partsyst_create", {-5});
    EXPECT_EQ(ParticleSystem_Get(0)->depth, -5.0f);
    EXPECT_TRUE(ParticleType_Exists(0));
    Call("action_parttype_create", {0, 3, -1, 1, 2, 0});
    EXPECT_EQ(ParticleType_Count(), 2) << "slot 0 was emptied";
    EXPECT_EQ(ParticleType_Get(1)->shape, 3);
    {
        ScriptErrorCatcher catcher;
        Call("action_partemit_burst", {0, 0, 1});
        EXPECT_EQ(ScriptErrorCatcher::Only(), "The particle emitter must first be created.");
    }
    Call("action_partsyst_destroy");
    EXPECT_FALSE(ParticleSystem_Exists(0));
    // After the system is destroyed, a type action is enough to make one again, and it takes
    // number 0.
    Call("action_parttype_life", {5, 1, 2});
    EXPECT_EQ(ParticleSystem_Count(), 1) << "a new system in the freed slot";
    EXPECT_TRUE(ParticleSystem_Exists(0));
}

// The slot keeps the destroyed emitter's number: creating again reuses it and makes no emitter.
TEST_F(ActionParticleTest, EmitterDestroyThenCreateMakesNoNewEmitter) {
    Call("action_partemit_create", {0, 0, 0, 1, 0, 1});
    Call("action_partemit_create", {2, 0, 0, 1, 0, 1});
    // Emitters are numbered in the order they are made, so slot 2 holds emitter 1. That is the
    // index checked at the end.
    ASSERT_EQ(ParticleSystem_Get(0)->emitters.size(), 2u);
    Call("action_partemit_destroy", {2});
    Call("action_partemit_create", {2, 0, 5, 6, 5, 6});
    EXPECT_EQ(ParticleSystem_Get(0)->emitters.size(), 2u);
    EXPECT_FALSE(ParticleSystem_Get(0)->emitters[1].inUse);
}

// Slot numbers outside 0..15 are ignored before anything is made, read or written.
TEST_F(ActionParticleTest, SlotsOutsideTheSixteenAreIgnored) {
    ScriptErrorCatcher catcher;
    // -1 and 16 lie just outside the range on either side; the largest int32 would overflow if a
    // slot were increased before it is checked.
    for (const double slot : {-1.0, 16.0, 2147483647.0}) {
        // Each row puts the bad number in one slot position and leaves the other slots at a valid
        // 0. A call that checked its slots one by one, making things in between, would leave a
        // system or type behind and fail the counts.
        const struct {
            const char* name;
            std::vector<double> args;
        } calls[] = {
            {"action_parttype_life", {slot, 1, 2}},
            {"action_parttype_create", {slot, 0, -1, 1, 1, 0}},
            {"action_parttype_secondary", {0, slot, 1, 0, 1}},
            {"action_parttype_secondary", {0, 0, 1, slot, 1}},
            {"action_parttype_secondary", {slot, 0, 1, 0, 1}},
            {"action_partemit_create", {slot, 0, 0, 1, 0, 1}},
            {"action_partemit_destroy", {slot}},
            {"action_partemit_burst", {slot, 0, 1}},
            {"action_partemit_stream", {0, slot, 1}},
        };
        for (const auto& c : calls) {
            Call(c.name, c.args);
            EXPECT_EQ(ParticleSystem_Count(), 0) << c.name << " with slot " << slot;
            EXPECT_EQ(ParticleType_Count(), 0) << c.name << " with slot " << slot;
        }
    }
    // Bad slots are ignored silently, unlike a burst from an emitter that was not created, which
    // is reported.
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
}

TEST_F(ActionParticleTest, CdActionsFollowTheDrive) {
    Mci_SetTestDisc(0);
    EXPECT_EQ(Call("action_cd_present"), 0.0);
    EXPECT_EQ(Call("action_cd_playing"), 0.0);
    Mci_SetTestDisc(3);
    EXPECT_EQ(Call("action_cd_present"), 1.0);
    Call("action_cd_play", {1, 2});
    EXPECT_EQ(Call("action_cd_playing"), 1.0);
    Call("action_cd_pause");
    // A paused disc counts as not playing, and resuming makes the answer 1 again without another
    // play call.
    EXPECT_EQ(Call("action_cd_playing"), 0.0);
    Call("action_cd_resume");
    EXPECT_EQ(Call("action_cd_playing"), 1.0);
    Call("action_cd_stop");
    EXPECT_EQ(Call("action_cd_playing"), 0.0);
    // The disc is shared by the whole process, so the drive is left empty for the tests that
    // follow.
    Mci_SetTestDisc(0);
}

}  // namespace
