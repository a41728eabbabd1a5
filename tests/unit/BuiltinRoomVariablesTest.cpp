// The global built-in variables of the running room, its backgrounds and views, the score family,
// and the argument variables' writes, read and written through the variable table.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "EventFixture.h"
#include "Files/Background/Background.h"
#include "Files/Code/VM.h"
#include "Files/Context/FrameTimer.h"
#include "Files/IO/Input.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/RValueString.h"
#include "RoomFixture.h"
#include "ScratchRun.h"
#include "ScriptErrorCatcher.h"

namespace fs = std::filesystem;

namespace {

// Drives the built-in variables by name through the variable table and checks both what reads back
// and what the engine's own state holds. IndexOf turns a name into a table index; Write,
// ReadNumber and ReadText pass that index on with no instance. The results are compared with the
// current room, g_RunScalars, g_ScoreCaptions, the input state or the VM's argument globals.
// Lookups in BuiltinRoomVariablesTest need the table that its SetUp fills, and TearDown puts the
// shared state back. ScoreEventsTest uses another fixture, which can record the events that a
// write performs.
constexpr int32_t kNone = kBuiltinNoArrayIndex;

RValue Real(double number) {
    RValue v{};
    RValue_SetReal(&v, number);
    return v;
}

// The check is not fatal: an unknown name fails the test, but its negative index still goes on to
// the caller.
int32_t IndexOf(const char* name) {
    const int32_t index = Variable_BuiltIn_Find(name);
    EXPECT_GE(index, 0) << name << " is not registered";
    return index;
}

// The value stays the caller's.
bool Write(const char* name, int32_t arrayIndex, RValue value) {
    return Variable_BuiltIn_Write(IndexOf(name), nullptr, arrayIndex, &value);
}

// The kind is checked before the number is used, and the number is copied out before the value is
// released. With no index given, the read is made as for a plain variable.
double ReadNumber(const char* name, int32_t arrayIndex = kNone) {
    RValue out{};
    EXPECT_TRUE(Variable_BuiltIn_Read(IndexOf(name), nullptr, arrayIndex, &out)) << name;
    EXPECT_EQ(out.Kind(), VALUE_REAL) << name;
    const double number = out.real;
    RValue_Release(&out);
    return number;
}

// A value without text gives an empty string, so a test that expects "" accepts either case. The
// text is copied before the release, which may free the record it points into.
std::string ReadText(const char* name) {
    RValue out{};
    EXPECT_TRUE(Variable_BuiltIn_Read(IndexOf(name), nullptr, kNone, &out)) << name;
    const char* text = RValue_GetStringText(&out);
    std::string result = text != nullptr ? text : "";
    RValue_Release(&out);
    return result;
}

class BuiltinRoomVariablesTest : public RoomFixture {
protected:
    // The base fixture goes first; then the scalars are saved before they are reset, so that
    // TearDown has the earlier values to restore.
    void SetUp() override {
        RoomFixture::SetUp();
        m_savedScalars = g_RunScalars;
        g_RunScalars = RunScalars{};
        Run_NewRoom = kRoomNone;
        Variable_BuiltIn_Init();
    }
    void TearDown() override {
        Variable_BuiltIn_Clear();
        // The room speed test leaves a rate in the global frame timer, which would carry over to
        // later tests.
        g_GameFrameTimer.SetFPS(0.0);
        g_RunScalars = m_savedScalars;
        Run_NewRoom = kRoomNone;
        RoomFixture::TearDown();
    }
    std::string RunnerLog() { return m_scratch.RunnerLog(); }

private:
    ScratchRun m_scratch{"roomvars"};
    RunScalars m_savedScalars;
};

TEST_F(BuiltinRoomVariablesTest, TheFamilyJoinsTheTableInItsTwoRuns) {
    const struct {
        const char* name;
        // The name that must stand directly before this one in the table.
        const char* after;
    } order[] = {{"room", "undefined"},           {"game_id", "health"},
                 {"instance_count", "program_directory"}, {"mouse_button", "mouse_y"}, {"cursor_sprite", "keyboard_string"},
                 {"fps", "caption_health"},       {"secure_mode", "event_action"}};
    for (const auto& o : order) EXPECT_EQ(IndexOf(o.name), IndexOf(o.after) + 1) << o.name;
    EXPECT_NE(IndexOf("background_color"), IndexOf("background_colour"));
    // The two spellings are separate entries with different indices, but they share a getter and
    // so cannot drift apart.
    EXPECT_EQ(Variable_BuiltIn_Get(IndexOf("background_color"))->getter,
              Variable_BuiltIn_Get(IndexOf("background_colour"))->getter);
    for (const char* readOnly : {"room_first", "room_last", "instance_count", "instance_id", "view_current", "mouse_x",
                                 "fps", "event_type"})
        EXPECT_EQ(Variable_BuiltIn_Get(IndexOf(readOnly))->settable, 0) << readOnly;
}

// Write through one index, read through another, and find the value stored in the record.
TEST_F(BuiltinRoomVariablesTest, RoomSlotAndScoreFieldsStoreByTheirConversion) {
    CRoom& room = Enter();
    using Stored = double (*)(const CRoom&);
    // Whole-number fields round a half to the even neighbour: 100.5 gives 100, 101.5 gives 102,
    // 4.5 gives 4 and 255.5 gives 256. Flags are set only above 0.5, so 0.6 gives 1 while 0.5 and
    // -1 give 0. A slot index outside the array, such as 9 for background_y or -1 for view_angle,
    // means slot 0, as does no index at all. view_wview is kept as a float, hence the expected
    // 320.7f.
    const struct Case {
        const char* name;
        int32_t writeIndex;
        int32_t readIndex;
        double written;
        double expected;
        Stored stored;
    } cases[] = {
        {"room_width", kNone, kNone, 100.5, 100, [](const CRoom& r) { return double(r.width); }},
        {"room_height", kNone, kNone, 101.5, 102, [](const CRoom& r) { return double(r.height); }},
        {"room_persistent", kNone, kNone, 0.6, 1, [](const CRoom& r) { return double(r.persistent); }},
        {"background_color", kNone, kNone, 255.4, 255, [](const CRoom& r) { return double(r.colour); }},
        {"background_showcolour", kNone, kNone, 0.5, 0, [](const CRoom& r) { return double(r.showColour); }},
        {"background_x", kNone, 0, 12.25, 12.25, [](const CRoom& r) { return double(r.backgrounds[0].x); }},
        {"background_y", 9, kNone, 7, 7, [](const CRoom& r) { return double(r.backgrounds[0].y); }},
        {"background_visible", 3, 3, 0.6, 1, [](const CRoom& r) { return double(r.backgrounds[3].visible); }},
        {"background_visible", 3, 3, 0.5, 0, [](const CRoom& r) { return double(r.backgrounds[3].visible); }},
        {"background_visible", 4, 4, -1, 0, [](const CRoom& r) { return double(r.backgrounds[4].visible); }},
        {"background_index", 2, 2, 4.5, 4, [](const CRoom& r) { return double(r.backgrounds[2].index); }},
        {"background_blend", 1, 1, 255.5, 256, [](const CRoom& r) { return double(r.backgrounds[1].blend); }},
        {"background_alpha", 7, 7, 0.25, 0.25, [](const CRoom& r) { return double(r.backgrounds[7].alpha); }},
        {"view_wview", 1, 1, 320.7, double(320.7f), [](const CRoom& r) { return double(r.views[1].wview); }},
        {"view_wport", 1, 1, 320.5, 320, [](const CRoom& r) { return double(r.views[1].wport); }},
        {"view_wport", 2, 2, 321.5, 322, [](const CRoom& r) { return double(r.views[2].wport); }},
        {"view_angle", -1, 0, 45, 45, [](const CRoom& r) { return double(r.views[0].angle); }},
        {"view_object", 7, 7, 3, 3, [](const CRoom& r) { return double(r.views[7].object); }},
        {"view_enabled", kNone, kNone, 1, 1, [](const CRoom& r) { return double(r.viewsEnabled); }},
        {"score", kNone, kNone, 2.5, 2, [](const CRoom&) { return double(g_RunScalars.score); }},
        {"cursor_sprite", kNone, kNone, 3, 3, [](const CRoom&) { return double(g_RunScalars.cursorSprite); }},
        {"show_health", kNone, kNone, 1, 1, [](const CRoom&) { return double(g_RunScalars.showHealth); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.written));
        ASSERT_TRUE(Write(c.name, c.writeIndex, Real(c.written)));
        EXPECT_EQ(ReadNumber(c.name, c.readIndex), c.expected);
        // Looking into the record as well catches a getter and setter that agree with each other
        // but use the wrong field or slot.
        EXPECT_EQ(c.stored(room), c.expected);
    }
    // Relies on the background_color row above, which stored 255.4 as 255 and which no later row
    // overwrites.
    EXPECT_EQ(ReadNumber("background_colour"), 255) << "both spellings are the room's one colour";
}

TEST_F(BuiltinRoomVariablesTest, WithoutARoomReadsAreZeroAndWritesChangeNothing) {
    Run_CurrentRoom = nullptr;
    for (const char* name : {"room_width", "background_x", "view_wport", "view_enabled"}) {
        // The write still answers true without a room; the value is simply dropped, as the zero
        // read next shows.
        EXPECT_TRUE(Write(name, 1, Real(5))) << name;
        EXPECT_EQ(ReadNumber(name, 1), 0) << name;
    }
    EXPECT_EQ(ReadText("room_caption"), "");
}

// Each slot answers the size of the background its index names; a slot naming none, an empty
// table slot or no background at all answers 0, and the sizes cannot be written.
TEST_F(BuiltinRoomVariablesTest, BackgroundSizesFollowTheSlotsIndex) {
    ASSERT_TRUE(Background_Define(0, 320, 240, "bgWide"));
    ASSERT_TRUE(Background_Define(2, 16, 8, "bgSmall"));
    CRoom& room = Enter();
    room.backgrounds[0].index = 2;
    room.backgrounds[3].index = 0;
    room.backgrounds[4].index = 1;  // an empty slot of the table
    room.backgrounds[5].index = 99;
    // Slot 0 names background 2, so it answers 16 by 8, and so do no index and the out-of-range 9.
    // Slot 3 names background 0 and answers 320 by 240. Slot 4 names the gap between the two
    // defined backgrounds, and slot 5 a number past them.
    const struct {
        int32_t slot;
        double width, height;
    } cases[] = {{kNone, 16, 8}, {3, 320, 240}, {9, 16, 8}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ReadNumber("background_width", c.slot), c.width) << c.slot;
        EXPECT_EQ(ReadNumber("background_height", c.slot), c.height) << c.slot;
    }
    EXPECT_EQ(IndexOf("background_width"), IndexOf("background_y") + 1);
    EXPECT_EQ(IndexOf("background_htiled"), IndexOf("background_height") + 1);
    for (const char* name : {"background_width", "background_height"}) {
        EXPECT_EQ(Variable_BuiltIn_Get(IndexOf(name))->settable, 0) << name;
        EXPECT_FALSE(Write(name, 3, Real(5))) << name;
    }
    // Slot 3 keeps its 320 after the refused write of 5.
    EXPECT_EQ(ReadNumber("background_width", 3), 320);
    Background_FreeAll();
}

TEST_F(BuiltinRoomVariablesTest, RoomAndTransitionSettersConvertOtherKindsAsValues) {
    Enter();
    for (int i = 0; i < 3; ++i) Room_Add();
    ScriptErrorCatcher catcher;

    RValue text{};
    RValue_SetString(&text, "2");
    ASSERT_TRUE(Write("room", kNone, text));
    // Writing room does not switch rooms at once: the number waits in Run_NewRoom.
    EXPECT_EQ(Run_NewRoom, 2);
    RValue flag{};
    // A boolean carries its value in the real field, so the number is set first and the kind is
    // then marked by hand.
    flag.real = 1.0;
    flag.kind = VALUE_BOOL;
    ASSERT_TRUE(Write("room", kNone, flag));
    EXPECT_EQ(Run_NewRoom, 1);
    EXPECT_TRUE(catcher.Reports().empty());

    // A pointer is no number: the conversion reports it and gives 0, never the pointer's bits.
    RValue pointer{};
    pointer.ptr = &pointer;
    pointer.kind = VALUE_PTR;
    ASSERT_TRUE(Write("room", kNone, pointer));
    // The previous write left 1 here, so a 0 proves that the failed conversion was stored and not
    // skipped.
    EXPECT_EQ(Run_NewRoom, 0);
    EXPECT_EQ(catcher.Reports().size(), 1u);

    RValue_SetString(&text, "640");
    ASSERT_TRUE(Write("room_width", kNone, text));
    EXPECT_EQ(ReadNumber("room_width"), 640);
    RValue_Release(&text);
}

TEST_F(BuiltinRoomVariablesTest, TransitionKindIsAnnouncedAndDropped) {
    RValue text{};
    RValue_SetString(&text, "3");
    // The loop covers a number and a string, and each is announced and dropped alike. The copies
    // in the list take no reference of their own, so text is released once, after the loop.
    for (RValue value : {Real(3), text}) {
        ASSERT_TRUE(Write("transition_kind", kNone, value));
        EXPECT_EQ(ReadNumber("transition_kind"), 0);
    }
    const std::string line =
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n";
    RValue_Release(&text);
    // One line for each of the two writes.
    EXPECT_EQ(RunnerLog(), line + line);
    EXPECT_TRUE(Write("transition_steps", kNone, Real(9)));
    EXPECT_EQ(ReadNumber("transition_steps"), 0);
}

TEST_F(BuiltinRoomVariablesTest, RoomSpeedRefusesBelowOneAndStoresByThePacing) {
    CRoom& room = Enter();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Without the frame timer the room stores a whole number with the fraction cut off: 30.7 reads
    // as 30, and 0.6 is accepted but reads as 0. 0.4 and NaN are refused and leave 30. With the
    // timer 30.7 is kept whole. The order of the rows matters: the last one expects 30.7 because
    // the timer still holds the rate from the row before.
    const struct Case {
        bool frameTimer;
        double written;
        bool accepted;
        double read;  // the room's speed, or the frame timer's rate
    } cases[] = {
        {false, 0.4, false, 30}, {false, nan, false, 30}, {false, 0.6, true, 0},
        {false, 30.7, true, 30}, {true, 30.7, true, 30.7}, {true, 0.4, false, 30.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.written) + (c.frameTimer ? " with the frame timer" : ""));
        g_GameHeader.isVersion2 = c.frameTimer;
        // The room's speed starts at 30 in every row, so a refused write can be told from a stored
        // one; the timer's rate is not reset.
        room.speed = 30;
        ScriptErrorCatcher catcher;
        EXPECT_EQ(Write("room_speed", kNone, Real(c.written)), c.accepted);
        EXPECT_EQ(catcher.Only(), c.accepted ? "" : "Trying to set the room speed to a value <= 0.");
        EXPECT_EQ(ReadNumber("room_speed"), c.read);
        if (c.frameTimer) {
            // With the frame timer in charge, the room's own speed must stay as it was.
            EXPECT_EQ(room.speed, 30);
        }
    }
}

TEST_F(BuiltinRoomVariablesTest, RoomCaptionTakesOnlyTheTextOfAString) {
    CRoom& room = Enter();
    RValue text{};
    RValue_SetString(&text, "Level 1");
    ASSERT_TRUE(Write("room_caption", kNone, text));
    // The string is released before the caption is checked, so the room must hold its own copy of
    // the text.
    RValue_Release(&text);
    EXPECT_EQ(room.caption, "Level 1");
    EXPECT_EQ(ReadText("room_caption"), "Level 1");
    // A number is not turned into text: the write succeeds and empties the caption instead of
    // storing "4".
    ASSERT_TRUE(Write("room_caption", kNone, Real(4)));
    EXPECT_EQ(room.caption, "");
}

TEST_F(BuiltinRoomVariablesTest, InstanceIdWalksTheActiveListAndAnswersNooneOutsideIt) {
    Define(0, "obj");
    CRoom& room = Enter();
    std::vector<int32_t> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(room.CreateInstance(0, 0, 0)->i_id);
    EXPECT_EQ(ReadNumber("instance_count"), 3);
    EXPECT_EQ(ReadNumber("instance_id", 0), ids[0]);
    EXPECT_EQ(ReadNumber("instance_id", 2), ids[2]);
    // With three instances the valid positions are 0 to 2, so 3 is the first one past the end. No
    // index also answers -4 here, unlike the background and view arrays, where it means slot 0.
    for (int32_t outside : {3, -1, kNone}) EXPECT_EQ(ReadNumber("instance_id", outside), -4) << outside;
}

TEST_F(BuiltinRoomVariablesTest, CaptionsShareTheRecordOfTheStringThatSetThem) {
    RValue text{};
    RValue_SetString(&text, "Points: ");
    RValueString* record = text.str;
    ASSERT_TRUE(Write("caption_score", kNone, text));
    EXPECT_EQ(g_ScoreCaptions.score, record);
    // One reference belongs to text and one to the caption: the write shares the record and does
    // not copy its characters.
    EXPECT_EQ(record->refCount, 2);

    RValue out{};
    ASSERT_TRUE(Variable_BuiltIn_Read(IndexOf("caption_score"), nullptr, kNone, &out));
    EXPECT_EQ(out.str, record);
    // The read took a reference of its own, and it has to be given back here for the count to come
    // down to 1 after the reset below.
    RValue_Release(&out);

    ASSERT_TRUE(Write("caption_score", kNone, Real(5)));
    EXPECT_EQ(g_ScoreCaptions.score, record) << "a number leaves the caption a string";
    EXPECT_EQ(ReadText("caption_lives"), "");

    Variable_BuiltIn_ResetScoreCaptions();
    EXPECT_EQ(g_ScoreCaptions.score, nullptr);
    // The reset gives up only the caption's reference, so the record lives on for text.
    EXPECT_EQ(record->refCount, 1);
    RValue_Release(&text);

    EXPECT_FALSE(g_ScoreCaptions.showScoreSet);
    ASSERT_TRUE(Write("show_score", kNone, Real(0)));
    // The flag notes that the variable was written, whatever the value: writing 0 sets it while
    // showScore itself stays false.
    EXPECT_TRUE(g_ScoreCaptions.showScoreSet);
    EXPECT_FALSE(g_RunScalars.showScore);
}

// The arguments live in the caller's storage: exactly as many as it passed.
TEST_F(BuiltinRoomVariablesTest, ArgumentWritesStayInsideThePassedArguments) {
    // The vector has exactly two elements, so a write that got through to argument2 or beyond
    // would land outside its storage.
    std::vector<RValue> passed = {Real(10), Real(11)};
    const int32_t savedCount = VM_ArgCount;
    RValue* savedArgs = VM_Args;
    // The count and the pointer are VM globals that must change together. They are put back at the
    // end, because the pointer would otherwise outlive the vector.
    VM_ArgCount = 2;
    VM_Args = passed.data();

    // Writes past the passed count are dropped but still answer true, so the script carries on.
    for (const char* beyond : {"argument2", "argument15"}) EXPECT_TRUE(Write(beyond, kNone, Real(99))) << beyond;
    EXPECT_TRUE(Write("argument", 5, Real(99)));
    EXPECT_EQ(passed[0].real, 10);
    EXPECT_EQ(passed[1].real, 11);
    EXPECT_EQ(ReadNumber("argument_count"), 2);

    RValue out{};
    Variable_BuiltIn_Read(IndexOf("argument2"), nullptr, kNone, &out);
    EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);

    EXPECT_TRUE(Write("argument1", kNone, Real(21)));
    // Index 20 becomes 0, so 20 replaces the 10 in the first argument. Index 5 above was inside
    // 0..15 but not passed, and so changed nothing.
    EXPECT_TRUE(Write("argument", 20, Real(20)));  // outside 0..15 means argument 0
    EXPECT_EQ(passed[0].real, 20);
    EXPECT_EQ(passed[1].real, 21);

    // Reading an argument the caller did not pass is a script error, and gives undefined.
    {
        ScriptErrorCatcher errors;
        // The value is made a number first, so the undefined found afterwards must come from the
        // failed read.
        RValue_SetReal(&out, 1);
        Variable_BuiltIn_Read(IndexOf("argument"), nullptr, 2, &out);
        EXPECT_TRUE(errors.ReportedOnce("illegal access of argument, argument is not provided to script"));
        EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);
        // Clears the report of the failed read, so that the valid read of argument 1 can be seen
        // to add none.
        errors.Clear();
        Variable_BuiltIn_Read(IndexOf("argument"), nullptr, 1, &out);
        EXPECT_TRUE(errors.Reports().empty());
        EXPECT_EQ(out.real, 21);
    }

    VM_ArgCount = savedCount;
    VM_Args = savedArgs;
}

// --- Lives and health perform their events -----------------------------------------------------

class ScoreEventsTest : public EventFixture {
protected:
    void SetUp() override {
        EventFixture::SetUp();
        m_saved = g_RunScalars;
    }
    void TearDown() override {
        g_RunScalars = m_saved;
        EventFixture::TearDown();
    }

private:
    RunScalars m_saved;
};

TEST_F(ScoreEventsTest, LosingTheLastLifeOrHealthPerformsItsEventOnce) {
    // The world supplies the two probe handlers, so it is loaded before SetHandler ties their
    // names to the object's events.
    LoadWorld(ProbeEntry("h_lives", kOtherNoMoreLives) + ProbeEntry("h_health", kOtherNoMoreHealth));
    Define(0, "obj");
    SetHandler(0, kEventOther, kOtherNoMoreLives, "h_lives");
    SetHandler(0, kEventOther, kOtherNoMoreHealth, "h_health");
    ASSERT_NE(Instance_Create(0, 0, 0), nullptr);

    // An event is performed only when the value goes from above 0 to 0 or below, so 0 to -1
    // performs none. Lives are rounded before the test and 0.4 counts as 0, while health keeps its
    // fraction and 0.5 is still above 0.
    const struct Case {
        const char* name;
        double from;
        double to;
        std::vector<int32_t> events;
    } cases[] = {
        {"lives", 3, 0, {kOtherNoMoreLives}}, {"lives", 0, -1, {}}, {"lives", 2, 1, {}},
        {"lives", 1, 0.4, {kOtherNoMoreLives}},  // rounds to 0
        {"health", 10, 0, {kOtherNoMoreHealth}}, {"health", 0, -5, {}}, {"health", 10, 0.5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.from) + " -> " + std::to_string(c.to));
        // The starting values go straight into the record, past the setters, so that setting up a
        // row performs no event.
        g_RunScalars.lives = static_cast<int32_t>(c.from);
        g_RunScalars.health = c.from;
        s_probes.clear();
        ASSERT_TRUE(Write(c.name, kNone, Real(c.to)));
        EXPECT_EQ(Tags(), c.events);
    }
    // The last row's 0.5 is stored without rounding.
    EXPECT_EQ(ReadNumber("health"), 0.5);
}

}  // namespace

namespace {

TEST_F(BuiltinRoomVariablesTest, KeyboardTextVariablesTakeOnlyStrings) {
    // The input state is global, so it is emptied before the test and again at the end.
    IO_Clear();
    RValue text{};
    RValue_SetString(&text, "ab");
    ASSERT_TRUE(Write("keyboard_lastchar", kNone, text));
    ASSERT_TRUE(Write("keyboard_string", kNone, text));
    RValue_Release(&text);
    // Of the text "ab" only the first character is kept as the last key typed, while
    // keyboard_string takes the whole.
    EXPECT_EQ(ReadText("keyboard_lastchar"), "a");
    EXPECT_EQ(ReadText("keyboard_string"), "ab");
    // Other kinds leave the character alone and empty the typed text.
    ASSERT_TRUE(Write("keyboard_lastchar", kNone, Real(65)));
    ASSERT_TRUE(Write("keyboard_string", kNone, Real(65)));
    EXPECT_EQ(ReadText("keyboard_lastchar"), "a");
    EXPECT_EQ(ReadText("keyboard_string"), "");
    // Keys and buttons keep only their ranges.
    ASSERT_TRUE(Write("keyboard_key", kNone, Real(65.4)));
    EXPECT_EQ(ReadNumber("keyboard_key"), 65);
    ASSERT_TRUE(Write("mouse_button", kNone, Real(2)));
    EXPECT_EQ(ReadNumber("mouse_button"), 2);
    IO_Clear();
}

}  // namespace
