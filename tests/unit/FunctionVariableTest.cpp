/*
 * Tests the built-ins that let scripts reach variables by name: on the global object, on instances
 * found by id, and on script objects. Each test calls a built-in through the function table, then
 * checks the result against the underlying storage, such as the name lists, the global slots or an
 * object's variable map. A small made-up table of built-in variables stands behind them, with
 * getters and setters that record what reached them. The name lists, that table, the global object
 * and the header switches are shared state, so the fixture rebuilds them for each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Code_Variable.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Function/Function_Variable.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableList.h"
#include "Files/Variable/Variables.h"
#include "MiscBuiltinFixture.h"

namespace {

// What the "settable" global reads and writes, kept here so a test can see a write arrive without
// going through the getter.
double s_settable = 0.0;
int s_instanceWrites = 0;

// Ignores the instance and the index. The constant 7 shows that an answer came from the getter and
// not from a stored variable.
bool GetSeven(CInstance*, int32_t, RValue* out) {
    RValue_SetReal(out, 7.0);
    return true;
}
// Counts the write and drops the value, so "x" still reads 7 after being set.
bool SetCounted(CInstance*, int32_t, RValue*) {
    ++s_instanceWrites;
    return true;
}
bool GetSettable(CInstance*, int32_t, RValue* out) {
    RValue_SetReal(out, s_settable);
    return true;
}
// Takes the number straight from the value without looking at its kind, so tests may only set this
// one to a number.
bool SetSettable(CInstance*, int32_t, RValue* value) {
    s_settable = value->real;
    return true;
}

OwnedValue Text(const char* text) { return OwnedValue(text); }
OwnedValue Num(double n) { return OwnedValue(n); }

// A built-in table with one instance variable (x) and two globals (fixed, settable), and an
// empty global object.
class VariableTest : public MiscBuiltinTest {
protected:
    void SetUp() override {
        MiscBuiltinTest::SetUp();
        m_header = g_GameHeader;
        // The new layout keeps global and instance names in separate lists; the old one has a
        // single list and is tested on its own below.
        g_GameHeader.newBytecode = true;
        Code_Variable_Free();
        Variable_BuiltIn_Clear();
        Variable_BuiltIn_Add("x", GetSeven, SetCounted);
        // Built-ins from this index on count as globals. "x" is at 0, and "fixed" and "settable"
        // follow at 1 and 2, so an instance built-in added after this line would be taken for a
        // global.
        Variable_BuiltIn_FirstGlobal = Variable_BuiltIn_Count();
        // A null setter makes the variable read-only.
        Variable_BuiltIn_Add("fixed", GetSeven, nullptr);
        Variable_BuiltIn_Add("settable", GetSettable, SetSettable);
        GlobalObject_Create(0);
        s_settable = 0.0;
        s_instanceWrites = 0;
    }
    void TearDown() override {
        GlobalObject_Free();
        Code_Variable_Free();
        Variable_BuiltIn_Clear();
        g_GameHeader = m_header;
        MiscBuiltinTest::TearDown();
    }

    // Checks on each call that the answer is a boolean and not a plain number, since comparing its
    // value alone would not show the difference.
    static bool Exists(const char* name) {
        OwnedValue r = Call("variable_global_exists", {Text(name)});
        EXPECT_EQ(r.Kind(), VALUE_BOOL);
        return r.Real() != 0.0;
    }

private:
    GameHeader m_header;
};

TEST_F(VariableTest, GlobalsSetByNameAreReadByNameAndByTheInterpreter) {
    EXPECT_FALSE(Exists("score"));
    // Reading a name that was never set gives undefined, and the name still has to be created by
    // the write below.
    EXPECT_EQ(Call("variable_global_get", {Text("score")}).Kind(), VALUE_UNDEFINED);

    Call("variable_global_set", {Text("score"), Num(42)});
    EXPECT_TRUE(Exists("score"));
    EXPECT_EQ(Call("variable_global_get", {Text("score")}).Real(), 42.0);

    // The name took a global slot, where compiled code finds it.
    const int32_t slot = Code_Variable_FindGlobal("score");
    ASSERT_GE(slot, 0);
    RValue direct;
    RValue_InitUnset(&direct);
    // The interpreter's numbers for user variables start at kVariableUserBase, so slot 0 is read
    // as kVariableUserBase + 0. kArrayNoIndex asks for the variable itself and not an array
    // element.
    ASSERT_TRUE(Variable_GetGlobal(slot + kVariableUserBase, kArrayNoIndex, &direct));
    EXPECT_EQ(direct.real, 42.0);
    // This is a bare RValue, not an OwnedValue, so nothing releases it on its own.
    RValue_Release(&direct);
    // Setting a global must not also enter the name in the instance list.
    EXPECT_EQ(Code_Variable_FindInstance("score"), -1);

    Call("variable_global_set", {Text("name"), Text("Ada")});
    EXPECT_EQ(Call("variable_global_get", {Text("name")}).Text(), "Ada");
}

// "x" lies below the first global built-in, so the global get answers undefined and the global set
// never reaches its setter. "settable" does reach its setter, which stores 3 in s_settable.
TEST_F(VariableTest, BuiltinNamesReachOnlyTheGlobalBuiltins) {
    EXPECT_EQ(Call("variable_global_get", {Text("fixed")}).Real(), 7.0);
    EXPECT_EQ(Call("variable_global_get", {Text("x")}).Kind(), VALUE_UNDEFINED);
    EXPECT_TRUE(Exists("fixed"));
    EXPECT_TRUE(Exists("x"));  // read on the global object, which answers it

    Call("variable_global_set", {Text("settable"), Num(3)});
    EXPECT_EQ(s_settable, 3.0);
    Call("variable_global_set", {Text("x"), Num(3)});
    EXPECT_EQ(s_instanceWrites, 0);
    Call("variable_global_set", {Text("fixed"), Num(3)});  // read-only: no effect, no slot
    EXPECT_EQ(Call("variable_global_get", {Text("fixed")}).Real(), 7.0);
    // A refused write must not fall through and create a user global of the same name, which would
    // take a slot.
    EXPECT_EQ(Code_Variable_FindGlobal("fixed"), -1);
}

TEST_F(VariableTest, TheOldBytecodeLayoutUsesItsOneNameList) {
    g_GameHeader.newBytecode = false;
    Call("variable_global_set", {Text("lives"), Num(3)});
    // The first user name gets kVariableUserBase itself: this lookup returns the number with the
    // base already added, unlike Code_Variable_FindGlobal, which gives the bare slot.
    EXPECT_EQ(Code_Variable_FindUser("lives"), kVariableUserBase);
    EXPECT_EQ(Call("variable_global_get", {Text("lives")}).Real(), 3.0);
    EXPECT_TRUE(Exists("lives"));
}

TEST_F(VariableTest, ArraysAreSharedAndCopiedOnWrite) {
    OwnedValue array;
    RValue element;
    RValue_InitUnset(&element);
    RValue_SetReal(&element, 1.0);
    RValue_SetIndexed(array.get(), &element, 0);
    Call("variable_global_set", {Text("list"), array});
    // The value read back shares its elements with the global until one of them is written.
    OwnedValue read = Call("variable_global_get", {Text("list")});
    ASSERT_EQ(read.Kind(), VALUE_ARRAY);
    RValue_SetReal(&element, 9.0);
    // The write makes a separate copy for this value: its element becomes 9, while a fresh read of
    // the global still gives 1.
    RValue_SetIndexed(read.get(), &element, 0);  // the script's copy, not the global
    OwnedValue again = Call("variable_global_get", {Text("list")});
    EXPECT_EQ(RValue_ArrayElement(again.get(), 0)->real, 1.0);
    EXPECT_EQ(RValue_ArrayElement(read.get(), 0)->real, 9.0);
}

// Creates two instances, one that stays alive and one that is destroyed later, so a failed lookup
// can be put down to the destruction.
TEST_F(VariableTest, LiveInstancesAreFoundByTheirIds) {
    CInstance* hero = Instance_Create(0, 0, -1);
    CInstance* gone = Instance_Create(0, 0, -1);
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(gone, nullptr);
    const double id = hero->i_id;

    // The same name is asked for before and after the set, which shows that the set is what
    // creates the variable.
    EXPECT_EQ(Call("variable_instance_exists", {Num(id), Text("hp")}).Real(), 0.0);
    Call("variable_instance_set", {Num(id), Text("hp"), Num(5)});
    EXPECT_EQ(Call("variable_instance_get", {Num(id), Text("hp")}).Real(), 5.0);
    EXPECT_EQ(Call("variable_instance_exists", {Num(id), Text("hp")}).Real(), 1.0);
    EXPECT_EQ(Call("variable_instance_exists", {Num(-3), Text("hp")}).Real(), 1.0) << "all instances";
    OwnedValue names = Call("variable_instance_get_names", {Num(id)});
    ASSERT_EQ(names.get()->arr->rowCount, 1);
    EXPECT_STREQ(RValue_GetStringText(&names.get()->arr->rows[0].items[0]), "hp");

    // Built-in names go through the instance's getter and setter.
    EXPECT_EQ(Call("variable_instance_get", {Num(id), Text("x")}).Real(), 7.0);
    EXPECT_EQ(Call("variable_instance_exists", {Num(id), Text("x")}).Real(), 1.0);
    Call("variable_instance_set", {Num(id), Text("x"), Num(3)});
    // The setter counted one write, so the value went to the built-in and not into a user variable
    // named "x".
    EXPECT_EQ(s_instanceWrites, 1);

    // A destroyed instance, an object index and a negative id name no instance.
    Call("variable_instance_set", {Num(gone->i_id), Text("hp"), Num(1)});
    // Marking does not free the instance. Its id can still be read here, and Instance_DeleteAll
    // removes it at the end.
    gone->Mark();
    EXPECT_EQ(Call("variable_instance_get", {Num(gone->i_id), Text("hp")}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("variable_instance_exists", {Num(gone->i_id), Text("hp")}).Real(), 0.0);
    for (double none : {-1.0, 0.0}) EXPECT_EQ(Call("variable_instance_get", {Num(none), Text("hp")}).Kind(), VALUE_UNDEFINED);
    Instance_DeleteAll();
}

// No instance exists in this test, so ordinary ids and the special negative ones must all find
// nothing. Asking for names still gives an array, with no rows, so a script can go through the
// result without testing for undefined.
TEST_F(VariableTest, MissingInstancesAnswerAsNone) {
    for (double id : {100000.0, -1.0, -2.0, -3.0, 0.0}) {
        EXPECT_EQ(Call("variable_instance_exists", {Num(id), Text("hp")}).Real(), 0.0) << id;
        EXPECT_EQ(Call("variable_instance_get", {Num(id), Text("hp")}).Kind(), VALUE_UNDEFINED) << id;
        Call("variable_instance_set", {Num(id), Text("hp"), Num(1)});
        OwnedValue names = Call("variable_instance_get_names", {Num(id)});
        ASSERT_EQ(names.Kind(), VALUE_ARRAY);
        EXPECT_EQ(names.get()->arr->rowCount, 0);
    }
    // The failed sets above must not have entered "hp" in the instance name list.
    EXPECT_EQ(Code_Variable_FindInstance("hp"), -1);
    // With no instance to work on, reading an alarm answers -1, and setting one or raising an
    // event answers 0.
    EXPECT_EQ(Number("alarm_get", {0}), -1);
    EXPECT_EQ(Number("alarm_get", {12}), -1);
    EXPECT_EQ(Number("alarm_set", {0, 5}), 0);
    EXPECT_EQ(Number("event_user", {0}), 0);
    EXPECT_EQ(Number("event_perform", {3, 0}), 0);
    EXPECT_EQ(Number("event_perform_object", {0, 3, 0}), 0);
    EXPECT_EQ(Number("event_inherited"), 0);
}

TEST_F(VariableTest, AlarmsOfSelfAreSetAndReadInsideTheirRange) {
    CInstance* self = Instance_Create(0, 0, -1);
    ASSERT_NE(self, nullptr);
    // Calls the handlers directly because they need an instance as self, which the call by name
    // has no place for. It sets the alarm and reads the same number back; both write to the same
    // result, so the return value is the getter's answer.
    const auto alarm = [&](double number, double value) {
        RValue args[2]{};
        RValue_SetReal(&args[0], number);
        RValue_SetReal(&args[1], value);
        RValue result{};
        F_AlarmSet(&result, self, self, 2, args);
        F_AlarmGet(&result, self, self, 1, args);
        return result.real;
    };
    EXPECT_EQ(alarm(3, 5), 5);
    EXPECT_EQ(self->GetAlarm(3), 5);
    // 12 is the first number past the end, so the set is ignored and the read gives -1.
    EXPECT_EQ(alarm(12, 5), -1) << "outside 0..11 nothing is set";
    Instance_DeleteAll();
}

TEST_F(VariableTest, ScriptObjectsHoldVariablesByName) {
    OwnedValue object;
    // The object is allocated by hand and put into the value together with its kind, so the test
    // has to free it again at the end.
    object.get()->obj = ZVObjectBase::Alloc(0, VALUE_UNSET, false);
    object.get()->kind = VALUE_OBJECT;

    EXPECT_EQ(Call("variable_instance_exists", {object, Text("b")}).Real(), 0.0);
    Call("variable_instance_set", {object, Text("b"), Num(2)});
    Call("variable_instance_set", {object, Text("a"), Text("one")});
    EXPECT_EQ(Call("variable_instance_exists", {object, Text("b")}).Real(), 1.0);
    EXPECT_EQ(Call("variable_instance_get", {object, Text("b")}).Real(), 2.0);
    EXPECT_EQ(Call("variable_instance_get", {object, Text("a")}).Text(), "one");
    // Reading an unknown name must not create it; the count of 2 checked below depends on that.
    EXPECT_EQ(Call("variable_instance_get", {object, Text("zzz")}).Kind(), VALUE_UNDEFINED);
    // Instance names, not globals.
    EXPECT_GE(Code_Variable_FindInstance("b"), 0);
    EXPECT_FALSE(Exists("b"));

    // Names in slot order, only of variables that hold values; asking made no variable.
    OwnedValue names = Call("variable_instance_get_names", {object});
    ASSERT_EQ(names.Kind(), VALUE_ARRAY);
    // All names sit in row 0. "b" was set first and took the lower slot, so it comes before "a":
    // the order is not alphabetical.
    ASSERT_EQ(names.get()->arr->rowCount, 1);
    ASSERT_EQ(names.get()->arr->rows[0].length, 2);
    EXPECT_STREQ(RValue_GetStringText(&names.get()->arr->rows[0].items[0]), "b");
    EXPECT_STREQ(RValue_GetStringText(&names.get()->arr->rows[0].items[1]), "a");
    EXPECT_EQ(object.get()->obj->varMap->count, 2);

    ZVObjectBase::Free(object.get()->obj);
    // The object is already freed, so the value is turned into a plain number before its
    // destructor can release it a second time.
    object.get()->kind = VALUE_REAL;
}

// Object mode: a global held by name (a member store into the global object makes one where the
// slot is unset) is found by both global built-ins, whether or not the name has a slot; a slotted
// name of a built-in function reads as a callable object. Names list the named variables first.
TEST_F(VariableTest, ObjectModeFindsGlobalsAndVariablesHeldByName) {
    g_GameHeader.objectMode = true;
    GlobalObject_Create(4);
    // Puts the value straight into the map of named variables, past the built-ins, so the name
    // gets no slot by being held.
    const auto hold = [](ZVObjectBase* object, const char* name, double value) {
        VariableNode* node = VariableNode_NewByName(name);
        node->value.real = value;
        object->namedVars->Insert(node);
    };
    hold(g_GlobalObject, "held", 7);
    // Reserves a slot but leaves it unset, so the lookup has to go on from the empty slot to the
    // variable held by name and find 3.
    ASSERT_GE(Code_Variable_GetSlot(true, "slotted"), 0);
    hold(g_GlobalObject, "slotted", 3);
    EXPECT_TRUE(Exists("held"));
    EXPECT_EQ(Call("variable_global_get", {Text("held")}).Real(), 7.0);
    EXPECT_TRUE(Exists("slotted"));
    EXPECT_EQ(Call("variable_global_get", {Text("slotted")}).Real(), 3.0);
    EXPECT_FALSE(Exists("nothing"));

    // Only the slot is made here. Since nothing holds a value under this name, the lookup goes on
    // to the built-in function table; "event_user" is a function too but has no slot, so it stays
    // undefined.
    ASSERT_GE(Code_Variable_GetSlot(true, "alarm_get"), 0);
    OwnedValue function = Call("variable_global_get", {Text("alarm_get")});
    EXPECT_TRUE(JS_IsCallable(function.get())) << "a built-in function's name with an unset slot";
    EXPECT_EQ(Call("variable_global_get", {Text("event_user")}).Kind(), VALUE_UNDEFINED) << "no slot, no property";
    // Switched off for two checks only: without object mode neither the function nor the variable
    // held by name is found.
    g_GameHeader.objectMode = false;
    EXPECT_EQ(Call("variable_global_get", {Text("alarm_get")}).Kind(), VALUE_UNDEFINED) << "outside object mode";
    EXPECT_FALSE(Exists("held"));
    g_GameHeader.objectMode = true;

    OwnedValue object;
    object.get()->obj = ZVObjectBase::Alloc(2, VALUE_UNSET, false);
    object.get()->kind = VALUE_OBJECT;
    Call("variable_instance_set", {object, Text("b"), Num(2)});
    // Added after "b" but expected before it, because named variables are listed ahead of those in
    // slots.
    hold(object.get()->obj, "zeta", 1);
    OwnedValue names = Call("variable_instance_get_names", {object});
    ASSERT_EQ(names.get()->arr->rowCount, 1);
    ASSERT_EQ(names.get()->arr->rows[0].length, 2);
    EXPECT_STREQ(RValue_GetStringText(&names.get()->arr->rows[0].items[0]), "zeta");
    EXPECT_STREQ(RValue_GetStringText(&names.get()->arr->rows[0].items[1]), "b");
    EXPECT_EQ(Call("variable_instance_get", {object, Text("zeta")}).Real(), 1.0);

    ZVObjectBase::Free(object.get()->obj);
    object.get()->kind = VALUE_REAL;
    function.get()->kind = VALUE_REAL;  // the collector frees the object with the global object's run
    // Freed while object mode is still set, the mode it was created in, and only after the local
    // values have let go of their objects.
    GlobalObject_Free();
    g_GameHeader.objectMode = false;
}

}  // namespace
