// Object mode's variables held by name: global reads that fall back on the global object's named
// properties and on built-in functions, the scope chain through named properties and accessors,
// objects without slots that keep their variables by index, and the member, local and lexical
// stores of compiled code that reach them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "Files/Code/CodeChunks.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Variable.h"
#include "Files/Context/Options.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableList.h"
#include "Files/Variable/Variables.h"
#include "ObjectModeFixture.h"

namespace {

void Quiet(const char*, bool) {}

// The built-in function the tests read as a value: twice its first argument.
void Twice(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, argc > 0 ? args[0].real * 2 : -1);
}

double s_setterValue = 0;
ZVObjectBase* s_setterThis = nullptr;
void AnswerNine(RValue* result, CInstance*, CInstance*, int32_t, RValue*, ZVObjectBase*) { RValue_SetReal(result, 9); }
void Remember(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args, ZVObjectBase* thisObject) {
    s_setterValue = argc > 0 ? args[0].real : -1;
    s_setterThis = thisObject;
    RValue_SetUndefined(result);
}

RValue Obj(ZVObjectBase* o) {
    RValue r = RValue_MakeUndefined();
    r.obj = o;
    r.kind = VALUE_OBJECT;
    return r;
}

// Global slots: held 0, twice 1, plain 2. Instance (scope and member) slots: acc 0, val 1, twice 2,
// none 3.
constexpr int32_t kHeld = 100000, kGlobalTwice = 100001, kPlain = 100002;
constexpr int32_t kAcc = 100000, kVal = 100001, kScopeTwice = 100002, kNone = 100003;
constexpr int32_t kNoIndex = static_cast<int32_t>(0x80000000u);

class VariableScopeTest : public ObjectModeFixture {
protected:
    void SetUp() override {
        m_header = g_GameHeader;
        g_GameHeader.newBytecode = true;
        Open(4, Quiet);
        Code_Variable_SetCounts(4, 4, 0);
        int32_t slot = 0;
        for (const char* name : {"held", "twice", "plain"}) Code_Variable_Register(name, kVariableKindGlobal, slot++);
        slot = 0;
        for (const char* name : {"acc", "val", "twice", "none"}) Code_Variable_Register(name, kVariableKindSelf, slot++);
        Code_Function_Free();
        Code_AddFunctions(std::array<BuiltinRow, 1>{{{"twice", "value F -> real", Twice, 1}}});
        g_VariableCounts.instances = 4;  // plain objects get a slot per instance variable
        GlobalObject_Create(4);
        m_outer = NewObject();
        g_GlobalObject->outerScope = m_outer;
    }
    void TearDown() override {
        g_GlobalObject->outerScope = nullptr;
        GlobalObject_Free();
        Code_Function_Free();
        ObjectModeFixture::TearDown();
        g_VariableCounts = CodeVariableCounts{};
        g_Options.missingVariableMarker = false;
        g_GameHeader = m_header;
    }
    static void Define(ZVObjectBase* object, const char* name, double value, uint32_t flags = 7) {
        const RValue v = RValue_MakeReal(value);
        object->AddRValue(name, &v, flags);
    }
    static bool IsTwice(const RValue& callable) {
        if (callable.Kind() != VALUE_OBJECT || !JS_IsCallable(&callable)) return false;
        RValue arg = RValue_MakeReal(21);
        RValue result = RValue_MakeUnset();
        JS_CallFunction(callable.obj, callable.obj, &result, 1, &arg);
        return result.Kind() == VALUE_REAL && result.real == 42;
    }
    ZVObjectBase* m_outer = nullptr;
    GameHeader m_header;
};

// An unset global reads the global object's property of its name, else a callable object of the
// built-in function of that name; outside object mode neither is looked at.
TEST_F(VariableScopeTest, UnsetGlobalsFallBackOnNamedPropertiesAndBuiltinFunctions) {
    g_GlobalObject->namedVars->Insert(VariableNode_NewByName("held"));  // the number 0
    g_GlobalObject->namedVars->FindByName("held")->value.real = 7;
    RValue r = RValue_MakeUnset();
    EXPECT_TRUE(Variable_GetGlobal(kHeld, kNoIndex, &r));
    EXPECT_EQ(r.Kind(), VALUE_REAL);
    EXPECT_EQ(r.real, 7);

    EXPECT_TRUE(Variable_GetGlobal(kGlobalTwice, kNoIndex, &r));
    EXPECT_TRUE(IsTwice(r)) << "a built-in function read as a value is called as a function";
    RValue_Release(&r);

    r = RValue_MakeUnset();
    Variable_GetGlobal(kPlain, kNoIndex, &r);
    EXPECT_EQ(r.Kind(), VALUE_UNSET) << "neither a property nor a built-in";

    // A set slot is the variable: the property of its name is not looked at.
    const RValue one = RValue_MakeReal(1);
    ASSERT_TRUE(Variable_SetGlobal(kHeld, kNoIndex, &one));
    EXPECT_TRUE(Variable_GetGlobal(kHeld, kNoIndex, &r));
    EXPECT_EQ(r.real, 1);

    g_GameHeader.objectMode = false;
    r = RValue_MakeUnset();
    Variable_GetGlobal(kGlobalTwice, kNoIndex, &r);
    EXPECT_EQ(r.Kind(), VALUE_UNSET);
    g_GameHeader.objectMode = true;
}

// The scope chain looks at each object's slot, then at its named property of the name; an
// accessor answers through its getter and takes writes through its setter, on the object that
// holds it; a name found nowhere that is a built-in function reads as a callable object.
TEST_F(VariableScopeTest, ScopeChainReachesNamedPropertiesAndAccessors) {
    RValue accessor = Obj(JS_NewCppAccessor(AnswerNine, Remember));
    m_outer->AddRValue("acc", &accessor, kRValueEnumerable);
    Define(m_outer, "val", 5);

    RValue r = RValue_MakeUnset();
    EXPECT_TRUE(Variable_GetInScopeChain(kAcc, kNoIndex, &r));
    EXPECT_EQ(r.real, 9);
    EXPECT_TRUE(Variable_GetInScopeChain(kVal, kNoIndex, &r));
    EXPECT_EQ(r.real, 5);
    EXPECT_TRUE(Variable_GetInScopeChain(kScopeTwice, kNoIndex, &r));
    EXPECT_TRUE(IsTwice(r));
    RValue_Release(&r);
    r = RValue_MakeUnset();
    EXPECT_FALSE(Variable_GetInScopeChain(kNone, kNoIndex, &r));
    EXPECT_EQ(r.Kind(), VALUE_UNSET);

    const RValue six = RValue_MakeReal(6);
    EXPECT_TRUE(Variable_SetInScopeChain(kAcc, kNoIndex, &six));
    EXPECT_EQ(s_setterValue, 6);
    EXPECT_EQ(s_setterThis, m_outer);
    EXPECT_TRUE(Variable_SetInScopeChain(kVal, kNoIndex, &six));
    EXPECT_EQ(m_outer->namedVars->FindByName("val")->value.real, 6);
    EXPECT_EQ(m_outer->namedVars->FindByName("val")->value.flags, 7u) << "flags kept";

    // Found nowhere: the head's slot takes it, and from then on is found first.
    EXPECT_TRUE(Variable_SetInScopeChain(kNone, kNoIndex, &six));
    EXPECT_EQ(Variable_UserRef(g_GlobalObject, kNone)->real, 6);
    EXPECT_EQ(Variable_UserRef(g_GlobalObject, kNone)->flags, 7u);
    const RValue two = RValue_MakeReal(2);
    Variable_SetGlobal(kVal, kNoIndex, &two);  // the head's slot 1 holds a value now
    EXPECT_TRUE(Variable_GetInScopeChain(kVal, kNoIndex, &r));
    EXPECT_EQ(r.real, 2);
}

TEST_F(VariableScopeTest, ScopeDeletesRemoveConfigurableVariablesOnly) {
    Define(m_outer, "val", 5, kRValueEnumerable | kRValueWritable);
    EXPECT_FALSE(Variable_DeleteInScopeChain(kVal, kNoIndex));
    ASSERT_NE(m_outer->namedVars->FindByName("val"), nullptr);

    Define(m_outer, "val", 5);
    const int32_t before = m_outer->namedVars->count;
    EXPECT_TRUE(Variable_DeleteInScopeChain(kVal, kNoIndex));
    EXPECT_EQ(m_outer->namedVars->FindByName("val"), nullptr);
    EXPECT_EQ(m_outer->namedVars->count, before - 1);
    EXPECT_TRUE(Variable_DeleteInScopeChain(kNone, kNoIndex)) << "nothing to delete";

    const RValue one = RValue_MakeReal(1);
    Variable_SetGlobal(kVal, kNoIndex, &one);
    Variable_UserRef(g_GlobalObject, kVal)->flags = kRValueEnumerable;
    EXPECT_FALSE(Variable_DeleteInScopeChain(kVal, kNoIndex));
    EXPECT_EQ(Variable_UserRef(g_GlobalObject, kVal)->real, 1);
}

// An object without slots keeps its variables in its named list by index: a missing one reads as
// 0, or as the marker 12345678.9 (and a failed read) under the game's missing-variable option.
TEST_F(VariableScopeTest, ObjectsWithoutSlotsKeepVariablesByIndex) {
    ZVObjectBase* object = ZVObjectBase::Alloc(0, VALUE_UNSET, false);
    ASSERT_NE(object->namedVars, nullptr);
    RValue r = RValue_MakeUnset();
    EXPECT_TRUE(Variable_GetValue(object, kVal, kNoIndex, &r));
    EXPECT_EQ(r.real, 0);
    g_Options.missingVariableMarker = true;
    EXPECT_FALSE(Variable_GetValue(object, kVal, kNoIndex, &r));
    EXPECT_EQ(r.real, 12345678.9);

    const RValue four = RValue_MakeReal(4);
    EXPECT_TRUE(Variable_SetValue(object, kVal, ArrayIndex_Pack(0, 2), &four));
    EXPECT_TRUE(object->namedVars->ContainsId(kVal));
    EXPECT_EQ(object->varMap, nullptr) << "no numbered variable was made";
    EXPECT_TRUE(Variable_GetValue(object, kVal, ArrayIndex_Pack(0, 2), &r));
    EXPECT_EQ(r.real, 4);
    ZVObjectBase::Free(object);

    // The global object without slots: globals by index too.
    GlobalObject_Create(0);
    ASSERT_TRUE(Variable_SetGlobal(kHeld, kNoIndex, &four));
    EXPECT_TRUE(g_GlobalObject->namedVars->ContainsId(kHeld));
    EXPECT_TRUE(Variable_GetGlobal(kHeld, kNoIndex, &r));
    EXPECT_EQ(r.real, 4);
}

// --- Compiled stores ------------------------------------------------------------------------------

uint32_t PopWord(int32_t target, uint32_t type2 = VM_TYPE_VARIABLE) {
    return uint32_t{OP_POP} << 24 | type2 << 20 | uint32_t{VM_TYPE_VARIABLE} << 16 | (static_cast<uint32_t>(target) & 0xFFFF);
}
// A reference word with the target in the instruction and no array index.
uint32_t Ref(int32_t index) { return static_cast<uint32_t>(index) | 0x80000000u | 0x20000000u; }

class CompiledStoreTest : public VariableScopeTest {
protected:
    // Pops value into the variable index through the target; the delete form (type 2 of 8) pushes
    // its answer, which comes back.
    RValue Pop(int32_t target, int32_t index, const RValue* value, uint32_t type2 = VM_TYPE_VARIABLE) {
        uint8_t* sp = m_stack + sizeof m_stack;
        if (value != nullptr) {
            sp -= 16;
            const RValue held = RValue_Retained(value);
            std::memcpy(sp, &held, 16);
        }
        uint8_t operand[8] = {};
        const uint32_t ref = Ref(index);
        std::memcpy(operand, &ref, 4);
        sp = ::Pop(PopWord(target, type2), sp, operand, &m_frame);
        if (sp == m_stack + sizeof m_stack) return RValue_MakeUnset();
        return VM_Load<RValue>(sp);
    }
    alignas(16) uint8_t m_stack[256] = {};
    VMExecFrame m_frame;
};

// A member store takes a slot of the object only when it holds a value; otherwise the member is a
// named property, made for the store. A refused store makes none.
TEST_F(CompiledStoreTest, MemberStoresGoToTheSlotOnlyWhenItIsSet) {
    ZVObjectBase* object = NewObject();  // one slot per instance variable, none set
    VMVariableAccess a;
    a.target = kTargetMember;
    a.object = Obj(object);
    const RValue five = RValue_MakeReal(5);

    a.index = kVal;
    VM_StoreObjectMember(nullptr, a, &five);
    const VariableNode* node = object->namedVars->FindByName("val");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value.real, 5);
    EXPECT_EQ(node->value.flags, 7u);
    const RValue* slot = object->varMap != nullptr && object->varMap->Find(1) >= 0
                             ? object->varMap->entries[object->varMap->Find(1)].value
                             : nullptr;
    EXPECT_TRUE(slot == nullptr || slot->Kind() == VALUE_UNSET) << "the unset slot took nothing";

    a.index = kNone;
    RValue* set = object->VariableRef(kNone - kVariableUserBase);
    *set = RValue_MakeReal(1);
    set->flags = 7;
    VM_StoreObjectMember(nullptr, a, &five);
    EXPECT_EQ(set->real, 5);
    EXPECT_EQ(object->namedVars->FindByName("none"), nullptr);

    // Not extensible: the new name stays absent, nothing raised.
    object->AddReal(kJSExtensible, 0, 0);
    a.index = kAcc;
    const int32_t before = object->namedVars->count;
    VM_StoreObjectMember(nullptr, a, &five);
    EXPECT_EQ(object->namedVars->FindByName("acc"), nullptr);
    EXPECT_EQ(object->namedVars->count, before);
}

// Locals without slots keep their variables by index; the lexical chain finds a named variable of
// the index where no scope has a set slot, stores there, and a delete of one answers whether it
// holds undefined without removing it.
TEST_F(CompiledStoreTest, LocalsAndLexicalScopesReachNamedVariablesByIndex) {
    ZVObjectBase* locals = ZVObjectBase::Alloc(0, VALUE_UNSET, true);
    ZVObjectBase* outer = ZVObjectBase::Alloc(1, VALUE_UNSET, true);
    locals->outerScope = outer;
    m_frame.locals = locals;
    const RValue three = RValue_MakeReal(3);

    Pop(kTargetLocal, kVal, &three);
    ASSERT_TRUE(locals->namedVars->ContainsId(kVal));
    EXPECT_EQ(locals->namedVars->FindById(kVal)->value.real, 3);

    // kVal (slot 1) lies past outer's one slot: the named variable of locals is the one found.
    const RValue four = RValue_MakeReal(4);
    Pop(kTargetLexical, kVal, &four);
    EXPECT_EQ(locals->namedVars->FindById(kVal)->value.real, 4);
    RValue deleted = Pop(kTargetLexical, kVal, nullptr, 8);
    EXPECT_EQ(deleted.Kind(), VALUE_BOOL);
    EXPECT_EQ(deleted.real, 0) << "holds 4, not undefined";
    EXPECT_TRUE(locals->namedVars->ContainsId(kVal));

    // A set slot further out comes before a named variable nearer in.
    outer->slots[0] = RValue_MakeReal(1);
    locals->namedVars->SetById(kAcc, kNoIndex, &three);
    Pop(kTargetLexical, kAcc, &four);
    EXPECT_EQ(outer->slots[0].real, 4);
    EXPECT_EQ(locals->namedVars->FindById(kAcc)->value.real, 3);

    // The undefined form writes the locals' named variable where it has no slot.
    Pop(kTargetLexical, kNone, nullptr, 9);
    ASSERT_TRUE(locals->namedVars->ContainsId(kNone));
    EXPECT_EQ(locals->namedVars->FindById(kNone)->value.Kind(), VALUE_UNDEFINED);
    deleted = Pop(kTargetLexical, kNone, nullptr, 8);
    EXPECT_EQ(deleted.real, 1);

    m_frame.locals = nullptr;
    ZVObjectBase::Free(locals);
    ZVObjectBase::Free(outer);
}

}  // namespace
