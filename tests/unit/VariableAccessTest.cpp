// Variable access through instance targets: -3 all, object indices (with descendants) and
// instance ids, on the instances of a small world.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Code/VM.h"
#include "Files/Code/VM_Variable.h"
#include "Files/Room/ChangeLists.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/Variables.h"
#include "InstanceFixture.h"
#include "ScriptErrorCatcher.h"

namespace {

// Writes and reads instance variables by target number and checks which instances are reached,
// what is reported and what is left untouched. The fixture sets up two variables and a four-object
// family tree; each test then creates its own instances, puts some to sleep or marks them
// destroyed, and goes through Variable_SetByTarget and Variable_GetByTarget. Results are checked
// directly on the instances, so a wrong target lookup cannot hide itself. One test enters through
// the Push instruction instead, with a hand-made frame and operand.
constexpr int32_t kHp = 100000;  // instance slot 0
constexpr int32_t kMp = 100001;  // instance slot 1
// As a signed number this is -2147483648, which is why that value appears in the expected messages
// of the unset-variable test.
constexpr int32_t kNoIndex = static_cast<int32_t>(0x80000000u);

RValue Number(double d) {
    RValue v;
    v.real = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
    return v;
}

// Gives every test a fresh object tree and variable table on top of the instance fixture, and
// collects reported errors in m_errors. No instances exist at the start, so tests can rely on ids
// counting up from 100000 in creation order.
class VariableAccessTest : public InstanceFixture {
protected:
    void SetUp() override {
        InstanceFixture::SetUp();
        // The header is a global shared with other tests, so it is saved here and put back in
        // TearDown.
        m_savedHeader = g_GameHeader;
        g_GameHeader = GameHeader{};
        g_GameHeader.newBytecode = true;
        // The slots registered here must agree with kHp and kMp: a variable's number is 100000
        // plus its slot.
        Code_Variable_Register("hp", kVariableKindSelf, 0);
        Code_Variable_Register("mp", kVariableKindSelf, 1);
        Variable_BuiltIn_Init();
        GlobalObject_Create(4);
        // enemy (0) <- boss (1) <- final_boss (2); npc (3) stands apart.
        Define(0, "obj_enemy");
        Define(1, "obj_boss", 0);
        Define(2, "obj_final_boss", 1);
        Define(3, "obj_npc");
    }
    // Undoes SetUp in reverse order, with the instance fixture last because the rest was built on
    // it.
    void TearDown() override {
        GlobalObject_Free();
        Variable_BuiltIn_Clear();
        g_GameHeader = m_savedHeader;
        InstanceFixture::TearDown();
    }

    // Looks at the instance itself rather than through a target, so it also works for deactivated
    // and destroyed ones. It answers -1 while hp holds no number; tests must therefore never write
    // -1.
    static double Hp(CInstance* instance) {
        RValue* v = Variable_UserRef(instance, kHp);
        return v->Kind() == VALUE_REAL ? v->real : -1.0;
    }

    ScriptErrorCatcher m_errors;
    GameHeader m_savedHeader;
};

TEST_F(VariableAccessTest, ObjectTargetWritesEveryLiveInstanceOfItAndItsDescendants) {
    CInstance* enemy = Instance_Create(0, 0, 0);
    CInstance* boss = Instance_Create(0, 0, 1);
    CInstance* finalBoss = Instance_Create(0, 0, 2);
    CInstance* npc = Instance_Create(0, 0, 3);
    CInstance* asleep = Instance_Create(0, 0, 2);
    CInstance* dead = Instance_Create(0, 0, 1);
    // Both excluded instances belong to objects under target 1, so only their state can be what
    // keeps the write from them.
    asleep->SetDeactivated(true);
    dead->Mark();

    const RValue ten = Number(10);
    // Target 1 covers boss and its child final_boss but not the parent, so enemy stays unset.
    EXPECT_TRUE(Variable_SetByTarget(1, kHp, kNoIndex, &ten));
    EXPECT_EQ(Hp(enemy), -1.0);
    EXPECT_EQ(Hp(boss), 10.0);
    EXPECT_EQ(Hp(finalBoss), 10.0);
    EXPECT_EQ(Hp(asleep), -1.0);
    EXPECT_EQ(Hp(dead), -1.0);

    const RValue five = Number(5);
    // Target 0 reaches final_boss two levels down and replaces the 10 written before.
    EXPECT_TRUE(Variable_SetByTarget(0, kHp, kNoIndex, &five));
    EXPECT_EQ(Hp(enemy), 5.0);
    EXPECT_EQ(Hp(finalBoss), 5.0);
    EXPECT_EQ(Hp(npc), -1.0);
    EXPECT_TRUE(m_errors.Reports().empty());

    // Reading takes the first live instance only.
    RValue* first = Variable_UserRef(boss, kHp);
    // Makes boss differ from finalBoss, which still holds 5, so the read can only give 7 if it
    // took boss. The kind is already real from the writes above.
    first->real = 7;
    RValue result = Number(0);
    EXPECT_TRUE(Variable_GetByTarget(1, kHp, kNoIndex, &result));
    EXPECT_EQ(result.real, 7.0);
    EXPECT_FALSE(Variable_NoInstance);
}

TEST_F(VariableAccessTest, AllTargetWritesTheRoomInOrderAndReadsItsFirstLiveInstance) {
    // Depth -10 puts this object ahead of obj_enemy although its instances are created later, so
    // depth and creation order disagree on purpose.
    Define(4, "obj_front", -1, -10.0f);
    CInstance* back = Instance_Create(0, 0, 0);
    CInstance* front = Instance_Create(0, 0, 4);
    CInstance* asleep = Instance_Create(0, 0, 4);
    asleep->SetDeactivated(true);
    const RValue three = Number(3);
    EXPECT_TRUE(Variable_SetByTarget(kTargetAll, kHp, kNoIndex, &three));
    EXPECT_EQ(Hp(back), 3.0);
    EXPECT_EQ(Hp(front), 3.0);
    EXPECT_EQ(Hp(asleep), -1.0);

    // Only front gets an mp. Reading 9 thus shows that neither back nor the sleeping instance of
    // the same object was taken.
    Variable_UserRef(front, kMp)->kind = VALUE_REAL;
    Variable_UserRef(front, kMp)->real = 9;
    RValue result = Number(0);
    EXPECT_TRUE(Variable_GetByTarget(kTargetAll, kMp, kNoIndex, &result));
    EXPECT_EQ(result.real, 9.0);  // the front instance comes first in depth order
    EXPECT_STREQ(Variable_TargetName(kTargetAll), "obj_front");
}

TEST_F(VariableAccessTest, InstanceIdTargetSeesDeactivatedButNotDestroyedInstances) {
    CInstance* asleep = Instance_Create(0, 0, 3);
    CInstance* dead = Instance_Create(0, 0, 3);
    asleep->SetDeactivated(true);
    dead->Mark();
    const RValue one = Number(1);
    // An id names one instance directly, so a deactivated one is still reached, unlike with object
    // targets and -3.
    EXPECT_TRUE(Variable_SetByTarget(asleep->i_id, kHp, kNoIndex, &one));
    EXPECT_EQ(Hp(asleep), 1.0);
    RValue result = Number(0);
    EXPECT_TRUE(Variable_GetByTarget(asleep->i_id, kHp, kNoIndex, &result));
    EXPECT_EQ(result.real, 1.0);
    EXPECT_STREQ(Variable_TargetName(asleep->i_id), "obj_npc");

    // A failed read sets the Variable_NoInstance flag and keeps the old result; the failed write
    // further down reports an error instead. The dead instance was created second, hence the id
    // 100001 in that message.
    EXPECT_FALSE(Variable_GetByTarget(dead->i_id, kHp, kNoIndex, &result));
    EXPECT_TRUE(Variable_NoInstance);
    EXPECT_EQ(result.real, 1.0);  // untouched
    EXPECT_STREQ(Variable_TargetName(dead->i_id), "<unknown_object>");
    EXPECT_FALSE(Variable_SetByTarget(dead->i_id, kHp, kNoIndex, &one));
    EXPECT_TRUE(m_errors.ReportedOnce("Unable to find any instance for object index '100001'"));
    EXPECT_EQ(Hp(dead), -1.0);
}

// An instance changed to an object (or re-activated) during the step joins the object's lists only
// at the step's end; until then object targets of the object or an ancestor still reach it.
TEST_F(VariableAccessTest, ObjectTargetsReachInstancesWaitingInTheChangeLists) {
    CInstance* changed = Instance_Create(0, 0, 3);
    // Sets by hand the state in the middle of a step: the instance already carries its new object,
    // while the lists that hold it are still those of npc.
    changed->i_objectbeforechange = changed->i_object;  // still listed under npc
    changed->i_objindex = 2;
    changed->i_object = Object_Get(2);  // final boss, not yet in its lists
    ObjectChangeList.AddUnique(changed);
    CInstance* waking = Instance_Create(0, 0, 3);
    // waking is an npc, outside the enemy family. It must stay unset below, which shows that
    // waiting instances are matched by object and not simply all included.
    ActivationChangeList.AddUnique(waking);

    const RValue four = Number(4);
    // No instance is listed under enemy, boss or final_boss, so the write succeeds only through
    // the change list, following final_boss to boss to enemy.
    EXPECT_TRUE(Variable_SetByTarget(0, kHp, kNoIndex, &four));  // an ancestor of final boss
    EXPECT_EQ(Hp(changed), 4.0);
    EXPECT_EQ(Hp(waking), -1.0);
    RValue result = Number(0);
    EXPECT_TRUE(Variable_GetByTarget(1, kHp, kNoIndex, &result));
    EXPECT_EQ(result.real, 4.0);
    EXPECT_TRUE(m_errors.Reports().empty());
    // The lists are global and would carry this test's instances into the next one. The checks
    // above are all EXPECT, because a failing ASSERT would return before this clearing.
    ObjectChangeList.Clear();
    ActivationChangeList.Clear();
}

TEST_F(VariableAccessTest, TargetsWithoutInstancesReportOnWriteAndFlagOnRead) {
    // The sole instance is asleep, so obj_npc and -3 fail for lack of a live instance, not for
    // lack of any.
    Instance_Create(0, 0, 3)->SetDeactivated(true);
    struct Case {
        int32_t target;
        const char* message;
    };
    // Object targets add a name to the message, "(null)" for the undefined object 50; -3 and
    // instance ids give the number alone.
    const Case cases[] = {
        {0, "Unable to find any instance for object index '0' name 'obj_enemy'"},
        {3, "Unable to find any instance for object index '3' name 'obj_npc'"},
        {kTargetAll, "Unable to find any instance for object index '-3'"},
        {50, "Unable to find any instance for object index '50' name '(null)'"},
        {100050, "Unable to find any instance for object index '100050'"},
    };
    const RValue one = Number(1);
    for (const Case& c : cases) {
        m_errors.Clear();
        EXPECT_FALSE(Variable_SetByTarget(c.target, kHp, kNoIndex, &one)) << c.target;
        EXPECT_TRUE(m_errors.ReportedOnce(c.message)) << c.target << ": " << ::testing::PrintToString(m_errors.Reports());
        RValue result = Number(0);
        EXPECT_FALSE(Variable_GetByTarget(c.target, kHp, kNoIndex, &result)) << c.target;
        EXPECT_TRUE(Variable_NoInstance) << c.target;
    }
    m_errors.Clear();
    // The noone target also fails, but silently, unlike every row of the table.
    EXPECT_FALSE(Variable_SetByTarget(kTargetNoone, kHp, kNoIndex, &one));
    EXPECT_TRUE(m_errors.Reports().empty());
}

TEST_F(VariableAccessTest, PushOfAnUnsetInstanceVariableNamesTheObject) {
    CInstance* enemy = Instance_Create(0, 0, 0);
    alignas(16) uint8_t stack[256] = {};
    VMExecFrame frame;
    frame.stackBase = stack;
    frame.stackSize = sizeof stack;
    frame.self = enemy;
    struct Case {
        // Used only to label failures; the instruction gets its target from field and refExtra. An
        // id such as 100000 does not fit in 16 bits, so for the first instance the field holds 0
        // and bit 30 marks it as an instance number.
        int32_t target;
        uint32_t refExtra;  // bit 30: the field holds an instance number
        int32_t field;
        const char* message;
    };
    const Case cases[] = {
        {0, 0, 0, "Variable obj_enemy.hp(100000, -2147483648) not set before reading it."},
        {enemy->i_id, 0x40000000u, 0, "Variable obj_enemy.hp(100000, -2147483648) not set before reading it."},
        {kTargetAll, 0, kTargetAll, "Variable obj_enemy.hp(100000, -2147483648) not set before reading it."},
    };
    for (const Case& c : cases) {
        m_errors.Clear();
        // Opcode in the top byte, type in the next, target in the low 16 bits. The mask matters
        // for -3, which becomes 0xFFFD; unmasked, its sign bits would overwrite opcode and type.
        const uint32_t word = OP_PUSH << 24 | VM_TYPE_VARIABLE << 16 | (static_cast<uint32_t>(c.field) & 0xFFFF);
        const uint32_t ref = static_cast<uint32_t>(kHp) | 0x80000000u | 0x20000000u | c.refExtra;
        uint8_t operand[8] = {};
        std::memcpy(operand, &ref, 4);
        // The stack grows downwards, so the end of the buffer is the empty stack. Push leaves an
        // entry even when it reports the unset variable, and that entry is released before the
        // next case starts from the top again.
        uint8_t* sp = Push(word, stack + sizeof stack, operand, &frame);
        EXPECT_TRUE(m_errors.ReportedOnce(c.message)) << c.target << ": " << ::testing::PrintToString(m_errors.Reports());
        VM_ReleaseEntry(VM_TYPE_VARIABLE, sp);
    }
}

TEST_F(VariableAccessTest, RepeatedReadsAndWritesAllocateNothing) {
    for (int32_t i = 0; i < 3; ++i) Instance_Create(0, 0, 1);
    const RValue two = Number(2);
    RValue result = Number(0);
    // This first write must come before the counts are taken, or creating hp on the three
    // instances would look like growth in the loop.
    Variable_SetByTarget(0, kHp, kNoIndex, &two);  // variables are made on first use
    const int64_t blocks = LiveMemoryBlocks();
    const int32_t pooled = RValuePool_InUse();
    for (int32_t n = 0; n < 100; ++n) {
        Variable_SetByTarget(0, kHp, kNoIndex, &two);
        Variable_SetByTarget(kTargetAll, kHp, kNoIndex, &two);
        Variable_GetByTarget(1, kHp, kNoIndex, &result);
        // Ids start at 100000, so this is the last of the three instances; the loop thus covers
        // object, all and id targets.
        Variable_GetByTarget(100002, kHp, kNoIndex, &result);
    }
    EXPECT_EQ(LiveMemoryBlocks(), blocks);
    EXPECT_EQ(RValuePool_InUse(), pooled);
    // Shows that the reads really delivered the value, so the unchanged counts do not come from
    // calls that did nothing.
    EXPECT_EQ(result.real, 2.0);
}

}  // namespace
