// Time lines: the moment searches, run-time moments and their removal, the table, the TMLN loader,
// the built-ins, and running one moment.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_TimeLine.h"
#include "Files/Runner/Package.h"
#include "Files/Runner/RunState.h"
#include "Files/TimeLine/TimeLine.h"
#include "MiscBuiltinFixture.h"
#include "ScriptErrorCatcher.h"
#include "VMHarness.h"

namespace {

// Tests time lines at three levels: calls on the table itself, a hand-built binary chunk with one
// word damaged at a time, and a small package run through the virtual machine. The time line table
// is global, so tests depend on starting with a fresh one, and indices count from 0 in each.
// Fixtures also save and restore the other globals they change, such as the loaded package and the
// current event. In the running tests, moments call a recording built-in, and its list of seen
// events is what gets compared.
class TimeLines : public ::testing::Test {
protected:
    void SetUp() override { TimeLine_InitTable(); }
    void TearDown() override { TimeLine_FreeAll(); }

    // A new time line with script moments at the steps (script index = step).
    static CTimeLine* Make(std::initializer_list<int32_t> steps) {
        // The table owns the new line, so callers use the pointer without freeing it. Each call
        // adds another line and leaves earlier ones in place.
        CTimeLine* line = TimeLine_Get(TimeLine_Add());
        for (int32_t step : steps) line->AddScriptMoment(step, step);
        return line;
    }
    static std::vector<int32_t> Steps(const CTimeLine* line) {
        std::vector<int32_t> steps;
        for (int32_t i = 0; i < line->GetCount(); ++i) steps.push_back(line->GetTime(i));
        return steps;
    }
};

TEST_F(TimeLines, SearchesFindTheMomentsAroundAPosition) {
    const CTimeLine* line = Make({0, 10, 20});
    struct Case {
        double position;
        int32_t firstAtOrAfter;
        int32_t lastAtOrBefore;
    };
    const Case cases[] = {
        {10.5, 2, 1}, {10, 1, 1}, {25, 3, 2}, {-1, 0, -1}, {0, 0, 0}, {20, 2, 2},
    };
    // Beyond the ends the searches give the count or -1: 25 finds nothing at or after it and
    // returns 3, and -1 finds nothing before it. Between moments they differ by one: 10.5 gives 2
    // (step 20) and 1 (step 10).
    for (const Case& c : cases) {
        EXPECT_EQ(line->FindFirstAtOrAfter(c.position), c.firstAtOrAfter) << c.position;
        EXPECT_EQ(line->FindLastAtOrBefore(c.position), c.lastAtOrBefore) << c.position;
    }
    // With no moments the same rule gives 0, the count, and -1.
    const CTimeLine* empty = Make({});
    EXPECT_EQ(empty->FindFirstAtOrAfter(5), 0);
    EXPECT_EQ(empty->FindLastAtOrBefore(5), -1);
    EXPECT_EQ(empty->GetTime(-1), 0);
    EXPECT_EQ(empty->GetMoment(0), nullptr);
}

TEST_F(TimeLines, ScriptMomentsGoInStepOrderAndOnlyAtNewSteps) {
    CTimeLine* line = Make({0, 10, 20});
    // Script 99 differs from its step, so finding it at index 2 shows that the new moment itself
    // went between 10 and 20.
    line->AddScriptMoment(15, 99);
    EXPECT_EQ(Steps(line), (std::vector<int32_t>{0, 10, 15, 20}));
    EXPECT_EQ(line->GetMoment(2)->script, 99);

    // Step 10 is taken, so adding to it and setting its script both leave script 10 in place.
    line->AddScriptMoment(10, 77);
    line->SetMomentScript(10, 77);
    EXPECT_EQ(Steps(line), (std::vector<int32_t>{0, 10, 15, 20}));
    EXPECT_EQ(line->GetMoment(1)->script, 10) << "an existing moment stays as it was";
    // FindMoment wants the exact step: 16 gives -1 although 15 and 20 lie around it.
    EXPECT_EQ(line->FindMoment(15), 2);
    EXPECT_EQ(line->FindMoment(16), -1);
}

TEST_F(TimeLines, ClearingAMomentLeavesNoHoleAndSearchesKeepWorking) {
    // Covers the first, a middle and the last moment, since closing the gap differs for each.
    for (int32_t removed : {0, 10, 20}) {
        CTimeLine* line = Make({0, 10, 20});
        line->ClearMoment(removed);
        std::vector<int32_t> expected{0, 10, 20};
        std::erase(expected, removed);
        EXPECT_EQ(Steps(line), expected) << removed;
        for (int32_t i = 0; i < line->GetCount(); ++i) EXPECT_TRUE(line->GetMoment(i)->HasWork()) << removed;
        EXPECT_EQ(line->FindMoment(removed), -1);
        // Removing 0 leaves {10, 20}, so index 0 is next; removing 10 leaves {0, 20}, so index 1.
        // Removing 20 leaves nothing at or after it, and the result is the count, 2.
        EXPECT_EQ(line->FindFirstAtOrAfter(removed), removed == 20 ? 2 : removed / 10);
        EXPECT_EQ(line->FindLastAtOrBefore(25), 1);
    }
    CTimeLine* line = Make({0, 10});
    line->ClearMoment(5);
    EXPECT_EQ(Steps(line), (std::vector<int32_t>{0, 10}));
    line->Clear();
    EXPECT_EQ(line->GetCount(), 0);
}

TEST_F(TimeLines, DeletingATimeLineKeepsTheOthersAtTheirIndices) {
    for (int i = 0; i < 3; ++i) TimeLine_Add();
    EXPECT_STREQ(TimeLine_GetName(1), "__newtimeline1");
    EXPECT_TRUE(TimeLine_Delete(1));
    // The second delete of a slot fails just like one for an index that was never there.
    EXPECT_FALSE(TimeLine_Delete(1));
    EXPECT_FALSE(TimeLine_Delete(7));
    EXPECT_FALSE(TimeLine_Exists(1));
    EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
    EXPECT_EQ(TimeLine_Find("__newtimeline1"), -1);
    EXPECT_EQ(TimeLine_Find("__newtimeline2"), 2);
    EXPECT_STREQ(TimeLine_GetName(2), "__newtimeline2");
    // The count includes the emptied slot, because it bounds the indices rather than counting live
    // lines.
    EXPECT_EQ(TimeLine_Count(), 3);
    // The new line goes to the end and not into free slot 1, so an old index 1 does not start to
    // mean another line.
    EXPECT_EQ(TimeLine_Add(), 3);
    // Four slots exist by now, which makes 4 the first index past the end.
    for (int32_t bad : {-1, 4}) {
        EXPECT_EQ(TimeLine_Get(bad), nullptr);
        EXPECT_STREQ(TimeLine_GetName(bad), "<undefined>");
    }
}

// --- The TMLN chunk ------------------------------------------------------------------------------

// A package of 32-bit words: the FORM head, the chunk body (words 2..5), two records (the second
// slot empty), one action list with its action, and the names. Whole, it loads.
struct TmlnPackage {
    // Positions in words, and times 4 they are byte offsets from the package start, the form the
    // offsets inside the data take. Inserting a word means moving every later position.
    enum Word : size_t {
        kCount = 2, kFirstRecord = 3, kThirdRecord = 5,
        kName1 = 6, kMoments1 = 7, kStep0 = 8, kActions0 = 9, kStep1 = 10, kActions1 = 11,
        kName2 = 12, kMoments2 = 13,
        kActionCount = 14, kFirstAction = 15, kAction = 16, kNames = 25,
    };
    // Both moments, at steps 0 and 5, point at the same action list, so damage to that list
    // reaches both.
    std::vector<uint32_t> words = {
        0x4D524F46, 0,
        3, kName1 * 4, 0, kName2 * 4,
        kNames * 4, 2, 0, kActionCount * 4, 5, kActionCount * 4,
        (kNames + 2) * 4, 0,
        1, kAction * 4, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // the action: its code index at byte 32
    };
    std::vector<uint8_t> bytes;
    // Byte 8 is word 2, the count; 16 bytes cover it and three record offsets. A count of 4 would
    // need 20.
    static constexpr uint32_t kBodyAt = 8;
    static constexpr uint32_t kBodyLength = 16;

    std::vector<uint8_t>& Build() {
        bytes.resize(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        // Each literal is 5 letters, two written zeros and the terminator, 8 bytes in all. That
        // puts the second name two words after the first, as its record says.
        for (const char* name : {"intro\0\0", "outro\0\0"}) bytes.insert(bytes.end(), name, name + 8);
        return bytes;
    }
};

class TimeLineChunk : public TimeLines {
protected:
    void SetUp() override {
        TimeLines::SetUp();
        m_saved = g_Package;
    }
    void TearDown() override {
        g_Package = m_saved;
        TimeLines::TearDown();
    }
    // g_Package points into the vector inside the argument, so the caller's package must stay
    // alive while the loaded data is in use.
    bool Load(TmlnPackage& package) {
        std::vector<uint8_t>& bytes = package.Build();
        g_Package.data = bytes.data();
        g_Package.size = static_cast<uint32_t>(bytes.size());
        return TimeLine_Load(bytes.data() + TmlnPackage::kBodyAt, TmlnPackage::kBodyLength, bytes.data());
    }

private:
    LoadedPackage m_saved;
};

TEST_F(TimeLineChunk, DamagedChunksAreRefused) {
    TmlnPackage whole;
    // Shows first that the undamaged package loads; otherwise the refusals below could come from a
    // mistake in the layout.
    ASSERT_TRUE(Load(whole));
    EXPECT_EQ(TimeLine_Count(), 3);

    using W = TmlnPackage;
    struct Case {
        const char* name;
        size_t word;
        uint32_t value;
    };
    // Several values sit on a limit. 0x20000000 moments of 8 bytes, or 0x40000000 offsets of 4,
    // make a size that wraps to 0 in 32 bits. The package ends at byte 116, so a record at 112 has
    // only half of its 8 bytes. Eight moments from byte 56 would run to 120.
    const Case cases[] = {
        {"count past the chunk", W::kCount, 4},
        {"record outside the package", W::kFirstRecord, 0xFFFFFFF0},
        {"record cut short by the package end", W::kThirdRecord, (W::kNames + 3) * 4},
        {"name outside the package", W::kName1, 0xFFFFFF00},
        {"moment count past the package", W::kMoments1, 0x20000000},
        {"second record's moments past the package", W::kMoments2, 8},
        {"action list outside the package", W::kActions1, 0xFFFFFFF0},
        {"no action list", W::kActions0, 0},
        {"empty action list", W::kActionCount, 0},
        {"action count past the package", W::kActionCount, 0x40000000},
        {"action outside the package", W::kFirstAction, 0xFFFFFFF0},
        {"steps out of order", W::kStep0, 7},
    };
    for (const Case& c : cases) {
        // A fresh package for each case keeps the damage from adding up.
        TmlnPackage package;
        package.words[c.word] = c.value;
        EXPECT_FALSE(Load(package)) << c.name;
        // A refused load leaves no lines behind, neither half of the new ones nor the three loaded
        // before the loop.
        EXPECT_EQ(TimeLine_Count(), 0) << c.name;
    }
    // Two bytes cannot hold the 32-bit count, so the refusal must come before the null base is
    // used.
    const uint8_t shortBody[2] = {1, 0};
    EXPECT_FALSE(TimeLine_Load(shortBody, sizeof shortBody, nullptr));
}

// --- Built-ins -----------------------------------------------------------------------------------

class TimeLineBuiltins : public MiscBuiltinTest {
protected:
    void SetUp() override {
        Code_Function_Free();
        TimeLine_RegisterFunctions();
        TimeLine_InitTable();
    }
    void TearDown() override {
        TimeLine_FreeAll();
        MiscBuiltinTest::TearDown();
    }
};

TEST_F(TimeLineBuiltins, BuildQueryAndDeleteTimeLines) {
    ScriptErrorCatcher errors;
    EXPECT_EQ(Number("timeline_add"), 0);
    EXPECT_EQ(Call("timeline_get_name", {OwnedValue(0.0)}).Text(), "__newtimeline0");
    // An empty line answers 0 and a missing one -1, so a script can tell them apart.
    EXPECT_EQ(Number("timeline_max_moment", {0}), 0) << "an empty time line";
    EXPECT_EQ(Number("timeline_size", {5}), -1);
    EXPECT_EQ(Number("timeline_max_moment", {5}), -1);

    Number("timeline_moment_add_script", {0, 20, 3});
    // Step 10 is added after 20 but ends up at index 0. The next call finds the step taken, so
    // script 4 stays.
    Number("timeline_moment_add_script", {0, 10, 4});
    Number("timeline_moment_add_script", {0, 10, 5});
    EXPECT_EQ(Number("timeline_size", {0}), 2);
    EXPECT_EQ(Number("timeline_max_moment", {0}), 20);
    EXPECT_EQ(TimeLine_Get(0)->GetMoment(0)->script, 4);
    Number("timeline_moment_clear", {0, 20});
    EXPECT_EQ(Number("timeline_max_moment", {0}), 10);
    Number("timeline_clear", {0});
    EXPECT_EQ(Number("timeline_size", {0}), 0);

    EXPECT_TRUE(errors.Reports().empty());
    EXPECT_EQ(Number("timeline_delete", {3}), 0);
    EXPECT_TRUE(errors.ReportedOnce("Trying to delete non-existing timeline."));
    EXPECT_EQ(Number("timeline_delete", {0}), 1);
    EXPECT_EQ(Number("timeline_exists", {0}), 0);
}

// --- Running a moment ----------------------------------------------------------------------------

struct SeenEvent {
    int32_t type, number, object;
    bool operator==(const SeenEvent&) const = default;
};
// Kept outside the fixture because built-ins are plain functions with no access to it; SetUp
// empties it for each test.
std::vector<SeenEvent> s_seen;

// Reads CurrentEvent while the moment's code is running, so it records what a script would see at
// that point.
void RecordEvent(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    s_seen.push_back({CurrentEvent.type, CurrentEvent.number, CurrentEvent.object});
}
// Index 1 is intro, since the empty entry in the package takes slot 0.
void DeleteIntro(RValue*, CInstance*, CInstance*, int32_t, RValue*) { TimeLine_Delete(1); }

class TimeLineMoments : public VMHarness {
protected:
    void SetUp() override {
        VMHarness::SetUp();
        s_seen.clear();
        m_savedEvent = CurrentEvent;
        // The package text calls both built-ins by name, so they are added before it is loaded.
        AddBuiltin("record_event", RecordEvent, 0);
        AddBuiltin("delete_intro", DeleteIntro, 0);
        ASSERT_TRUE(Load(R"(GEN8
end
STRG
end
VARI
end
CODE
    entry record
        call.i record_event 0
        popz.v
        exit.i
    end
end
SCPT
    script record
end
FUNC
end
TMLN
    none
    timeline intro
        moment 30
            call.i record_event 0
            popz.v
            exit.i
        end
        moment 45 code record
        moment 50
            call.i delete_intro 0
            popz.v
            call.i record_event 0
            popz.v
            exit.i
        end
    end
end
)"));
    }
    void TearDown() override {
        // A test may stop with a room change still pending, which would keep moments in later
        // tests from running.
        Run_NewRoom = kRoomNone;
        CurrentEvent = m_savedEvent;
        VMHarness::TearDown();
    }

private:
    CurrentEventState m_savedEvent;
};

TEST_F(TimeLineMoments, PackageTimeLinesLoadWithTheirNamesAndSteps) {
    // Two slots, one of them empty, which is why the line added below gets index 2 and a name
    // ending in 2.
    ASSERT_EQ(TimeLine_Count(), 2);
    EXPECT_FALSE(TimeLine_Exists(0));
    EXPECT_STREQ(TimeLine_GetName(0), "<undefined>");
    EXPECT_STREQ(TimeLine_GetName(1), "intro");
    EXPECT_EQ(TimeLine_Find("intro"), 1);
    const CTimeLine* line = TimeLine_Get(1);
    ASSERT_EQ(line->GetCount(), 3);
    EXPECT_EQ(line->GetTime(0), 30);
    EXPECT_EQ(line->GetTime(1), 45);
    EXPECT_EQ(TimeLine_Add(), 2);
    EXPECT_STREQ(TimeLine_GetName(2), "__newtimeline2");
}

TEST_F(TimeLineMoments, AMomentRunsAsATimeLineEventAndRestoresTheEventBeforeIt) {
    const int32_t added = TimeLine_Add();
    TimeLine_Get(added)->AddScriptMoment(60, 0);
    TimeLine_Get(added)->AddScriptMoment(70, 5);  // no such script: runs nothing
    // Values unlike those a moment sets, so the checks after the runs notice any field that is not
    // put back.
    CurrentEvent.type = 3;
    CurrentEvent.number = 7;
    CurrentEvent.object = 12;
    EXPECT_TRUE(TimeLine_Prepare());

    TimeLine_RunMoment(nullptr, nullptr, 1, 0);  // inline moment code
    TimeLine_RunMoment(nullptr, nullptr, 1, 1);  // a moment running a code entry
    TimeLine_RunMoment(nullptr, nullptr, added, 0);  // a script moment
    // Inline code, a code entry and a script all see the same event type, with the moment's step
    // as number and the time line's index as object.
    EXPECT_EQ(s_seen, (std::vector<SeenEvent>{{100000, 30, 1}, {100000, 45, 1}, {100000, 60, added}}));
    EXPECT_EQ(CurrentEvent.type, 3);
    EXPECT_EQ(CurrentEvent.number, 7);
    EXPECT_EQ(CurrentEvent.object, 12);

    // A moment with nothing to run, moments outside the range, an empty slot, no time line.
    s_seen.clear();
    for (auto [timeLine, moment] : {std::pair{added, 1}, {added, 2}, {1, -1}, {0, 0}, {9, 0}})
        TimeLine_RunMoment(nullptr, nullptr, timeLine, moment);
    EXPECT_TRUE(s_seen.empty());
    // Having nothing to run is not an error: these calls return without a report.
    EXPECT_TRUE(VMHarness::s_errors.empty());
}

TEST_F(TimeLineMoments, AMomentMayDeleteItsOwnTimeLine) {
    // The code deletes its line first and records afterwards. The step and index therefore have to
    // be in CurrentEvent before the code starts, and the code itself must outlive the line.
    TimeLine_RunMoment(nullptr, nullptr, 1, 2);
    EXPECT_FALSE(TimeLine_Exists(1));
    EXPECT_EQ(s_seen, (std::vector<SeenEvent>{{100000, 50, 1}})) << "the moment's code ran to its end";
    EXPECT_TRUE(VMHarness::s_errors.empty());
}

TEST_F(TimeLineMoments, NothingRunsWhileARoomChangeIsPending) {
    const int32_t index = 1;  // intro: its first moment records
    // Room 0 is a real pending target, so the check has to compare with kRoomNone and not treat 0
    // as no change.
    for (int32_t pending : {0, 3, int32_t(kRoomEndGame), int32_t(kRoomRestartGame)}) {
        Run_NewRoom = pending;
        TimeLine_RunMoment(nullptr, nullptr, index, 0);
    }
    EXPECT_TRUE(s_seen.empty());
    Run_NewRoom = kRoomNone;
    // The same moment records once the change is gone, so the silence above came from the pending
    // room.
    TimeLine_RunMoment(nullptr, nullptr, index, 0);
    EXPECT_EQ(s_seen.size(), 1u);
}

}  // namespace
