#include <gtest/gtest.h>

#include <cmath>

#include "Files/Buffer/Buffer.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Javascript/JSBuiltins.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/GarbageCollector.h"
#include "Files/Variable/SaveGameRecords.h"
#include "Files/Variable/VariableList.h"
#include "InstanceFixture.h"

namespace {

RValue Number(double v) {
    RValue r{};
    r.real = v;
    r.kind = VALUE_REAL;
    return r;
}

RValue ObjectValue(ZVObjectBase* object) {
    RValue r{};
    r.obj = object;
    r.kind = VALUE_OBJECT;
    return r;
}

double Get(ZVObjectBase* object, const char* name) {
    RValue result;
    RValue_InitUnset(&result);
    JS_Get(object, &result, name);
    EXPECT_EQ(result.Kind(), VALUE_REAL) << name;
    return result.Kind() == VALUE_REAL ? result.real : NAN;
}

void Put(ZVObjectBase* object, const char* name, double value) {
    const RValue v = Number(value);
    JS_Put(object, &v, name, 0);
}

const VariableNode* Own(const ZVObjectBase* object, const char* name) {
    return object->namedVars != nullptr ? object->namedVars->FindByName(name) : nullptr;
}

JSAccessorPair* AccessorOn(const ZVObjectBase* object, const char* name) {
    const VariableNode* node = Own(object, name);
    return node != nullptr ? JS_AccessorOf(&node->value) : nullptr;
}

// A getter that answers 42 and remembers the object it was called on.
ZVObjectBase* s_lastThis = nullptr;
void AnswerGetter(RValue* result, CInstance*, CInstance*, int32_t, RValue*, ZVObjectBase* thisObject) {
    s_lastThis = thisObject;
    RValue_SetReal(result, 42.0);
}

class JSAccessorTest : public InstanceFixture {
protected:
    void SetUp() override {
        InstanceFixture::SetUp();
        g_GameHeader.objectMode = true;
        Variable_BuiltIn_Init();
        Define(0, "obj_thing");
    }
    void TearDown() override {
        // Instances first: their accessors point at the shared function objects.
        Instance_DeleteAll();
        GC_Collect();
        JS_FreeBuiltinAccessors();
        JS_FreeBuiltinObjects();
        Variable_BuiltIn_Clear();
        g_GameHeader.objectMode = false;
        InstanceFixture::TearDown();
    }
    static CInstance* Make(float x = 32.0f, float y = 48.0f) {
        CInstance* instance = Instance_Create(x, y, 0);
        EXPECT_NE(instance, nullptr);
        return instance;
    }
};

// Every built-in variable but those of the cv object's list, in table order, becomes an enumerable
// accessor property with a setter exactly when the variable is writable; the cv object's get none.
TEST_F(JSAccessorTest, InstanceGetsOneAccessorPerBuiltinOutsideTheCvList) {
    CInstance* inst = Make();
    ASSERT_NE(inst->namedVars, nullptr);
    int32_t accessors = 0;
    for (int32_t i = 0; i < Variable_BuiltIn_Count(); ++i) {
        const BuiltinVariable* variable = Variable_BuiltIn_Get(i);
        const VariableNode* node = Own(inst, variable->name);
        if (JS_IsCvVariableName(variable->name)) {
            EXPECT_EQ(node, nullptr) << variable->name;
            continue;
        }
        ++accessors;
        ASSERT_NE(node, nullptr) << variable->name;
        EXPECT_EQ(node->value.flags, 1u) << variable->name;
        const JSAccessorPair* pair = JS_AccessorOf(&node->value);
        ASSERT_NE(pair, nullptr) << variable->name;
        EXPECT_EQ(pair->objectKind, kObjectKindAccessor);
        EXPECT_NE(pair->Getter(), nullptr);
        EXPECT_EQ(pair->Setter() != nullptr, variable->setter != nullptr) << variable->name;
    }
    EXPECT_EQ(inst->namedVars->count, accessors);
    for (const char* served : {"room", "score", "argument", "fps", "mouse_x", "argument_relative"})
        EXPECT_EQ(Own(inst, served), nullptr) << served;
    // A global built-in the cv object does not serve is an instance's accessor too.
    ASSERT_GE(Variable_BuiltIn_Find("working_directory"), Variable_BuiltIn_FirstGlobal);
    EXPECT_NE(AccessorOn(inst, "working_directory"), nullptr);
    EXPECT_TRUE(JS_IsGlobalBuiltinName("room"));
    EXPECT_FALSE(JS_IsGlobalBuiltinName("x"));
}

TEST_F(JSAccessorTest, AccessorsReadAndWriteTheBuiltinVariables) {
    CInstance* inst = Make(32.0f, 48.0f);
    EXPECT_EQ(Get(inst, "x"), 32.0);
    EXPECT_EQ(Get(inst, "y"), 48.0);

    Put(inst, "speed", 3.0);
    EXPECT_FLOAT_EQ(inst->i_hspeed, 3.0f);
    EXPECT_NEAR(inst->i_vspeed, 0.0f, 1e-5);
    Put(inst, "direction", 90.0);
    EXPECT_NEAR(inst->i_hspeed, 0.0f, 1e-5);
    EXPECT_FLOAT_EQ(inst->i_vspeed, -3.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(Get(inst, "speed")), 3.0f);
    Put(inst, "x", 10.0);
    EXPECT_EQ(inst->i_x, 10.0f);
    EXPECT_NE(AccessorOn(inst, "x"), nullptr) << "a write through the setter keeps the accessor";

    // A read-only variable's accessor has no setter: the write changes nothing.
    const int32_t id = inst->i_id;
    Put(inst, "id", 5.0);
    EXPECT_EQ(inst->i_id, id);
    EXPECT_EQ(Get(inst, "id"), id);
    EXPECT_NE(AccessorOn(inst, "id"), nullptr);
}

// Plain objects: a put makes an own property, a second put keeps its attributes; a missing name
// reads unset. Through a prototype a built-in variable answers for the instance that holds it.
TEST_F(JSAccessorTest, PlainObjectsAndPrototypes) {
    ZVObjectBase* object = ZVObjectBase::Alloc(0, VALUE_UNSET, false);
    Put(object, "a", 7.0);
    ASSERT_NE(Own(object, "a"), nullptr);
    EXPECT_EQ(Own(object, "a")->value.flags, 7u);
    object->namedVars->FindByName("a")->value.flags = kRValueEnumerable | kRValueWritable;
    Put(object, "a", 8.0);
    EXPECT_EQ(Get(object, "a"), 8.0);
    EXPECT_EQ(Own(object, "a")->value.flags, kRValueEnumerable | kRValueWritable);

    RValue result;
    RValue_InitUnset(&result);
    JS_GetProperty(object, &result, "missing");
    EXPECT_EQ(result.Kind(), VALUE_UNSET);
    JS_Get(object, &result, "missing");
    EXPECT_EQ(result.Kind(), VALUE_UNSET);

    CInstance* inst = Make(5.0f, 6.0f);
    const RValue prototype = ObjectValue(inst);
    object->AddRValue("[[Prototype]]", &prototype, 0);
    inst->AddReal("shared", 1.0, 7);
    EXPECT_EQ(Get(object, "x"), 5.0);
    Put(object, "x", 99.0);
    EXPECT_EQ(inst->i_x, 99.0f);
    EXPECT_EQ(Own(object, "x"), nullptr);
    // An inherited data property is shadowed, not written.
    Put(object, "shared", 2.0);
    EXPECT_EQ(Get(object, "shared"), 2.0);
    EXPECT_EQ(Get(inst, "shared"), 1.0);
    // The lookup answers with the getter's value, read from the instance that holds the accessor.
    JS_GetProperty(object, &result, "x");
    EXPECT_EQ(JS_AccessorOf(&result), nullptr);
    EXPECT_EQ(result.real, 99.0);
}

TEST_F(JSAccessorTest, GetterOnlyAccessorIgnoresPutAndIsCollected) {
    ZVObjectBase* object = ZVObjectBase::Alloc(0, VALUE_UNSET, false);
    ZVObjectBase* getter = JS_NewNativeFunction(AnswerGetter);
    ZVObjectBase* pair = JS_MakeAccessor(getter, nullptr);
    EXPECT_GE(pair->gcIndex, 0) << "a pair without an owner is the collector's";
    object->AddObject("answer", pair, 1);

    s_lastThis = nullptr;
    EXPECT_EQ(Get(object, "answer"), 42.0);
    EXPECT_EQ(s_lastThis, object);
    Put(object, "answer", 5.0);
    EXPECT_EQ(AccessorOn(object, "answer"), pair);
    EXPECT_EQ(Get(object, "answer"), 42.0);

    const RValue function = ObjectValue(getter);
    const RValue plain = ObjectValue(object);
    const RValue number = Number(1.0);
    EXPECT_TRUE(JS_IsCallable(&function));
    EXPECT_FALSE(JS_IsCallable(&plain));
    EXPECT_FALSE(JS_IsCallable(&number));

    // Nothing holds the object: the sweep frees it, its pair (deleted) and the function.
    ASSERT_TRUE(GC_Collect());
    EXPECT_GE(GC_LastFreedCount(), 3);
}

// Instance accessors live outside the collector's table: a collection marks them through the
// instance and leaves them working; deleting the instance (by the room or by the sweep) deletes
// them with it, which LeakSanitizer checks.
TEST_F(JSAccessorTest, AccessorsLiveAndDieWithTheirInstance) {
    const int32_t tracked = g_GCObjectTable.count;
    CInstance* inst = Make(1.0f, 2.0f);
    EXPECT_EQ(g_GCObjectTable.count, tracked + 1);

    ASSERT_TRUE(GC_Collect());
    EXPECT_EQ(AccessorOn(inst, "x")->gcStamp, GC_CollectionCount);
    EXPECT_EQ(Get(inst, "x"), 1.0);
    Put(inst, "y", 7.0);
    EXPECT_EQ(inst->i_y, 7.0f);
    Instance_Destroy(inst);

    // An instance no room holds is unreachable: the sweep deletes it and its accessors.
    auto* loose = new CInstance(3.0f, 4.0f, 0, 0, false);
    EXPECT_EQ(Get(loose, "x"), 3.0);
    ASSERT_TRUE(GC_Collect());
    EXPECT_GE(GC_LastFreedCount(), 1);
}

// A copied instance gets accessors of its own, so it outlives the source.
TEST_F(JSAccessorTest, CopiedInstanceOwnsItsAccessors) {
    CInstance* source = Make(11.0f, 12.0f);
    CInstance* copy = Make(0.0f, 0.0f);
    copy->CopyFrom(source, false);
    ASSERT_NE(AccessorOn(copy, "x"), nullptr);
    EXPECT_EQ(AccessorOn(copy, "x")->owner, copy);
    EXPECT_EQ(copy->namedVars->count, source->namedVars->count);
    Instance_Destroy(source);
    EXPECT_EQ(Get(copy, "x"), 11.0);
    Put(copy, "x", 20.0);
    EXPECT_EQ(copy->i_x, 20.0f);
}

// An instance read back from a saved game has accessors of its own beside the properties it was
// saved with: the pairs are not saved (they would come back as null objects) and the fresh
// instance's own are neither lost nor leaked. A property named as an instance variable of the game
// comes back under its name, where o.shield finds it, not under the variable's index.
TEST_F(JSAccessorTest, InstanceReadFromASavedGameOwnsItsAccessors) {
    const bool newBytecode = g_GameHeader.newBytecode;
    g_GameHeader.newBytecode = true;
    Code_Variable_Register("shield", kVariableKindSelf, 0);
    CInstance* source = Make(11.0f, 12.0f);
    // o.shield = 5 on an instance whose own shield is unset makes a named property.
    VariableNode* shield = VariableNode_NewByName("shield");
    shield->value = Number(5.0);
    source->namedVars->Insert(shield);
    Put(source, "cape", 6.0);
    Buffer_Standard saved(16, buffer_grow, 1);
    Instance_SaveToBuffer(source, &saved);
    const int32_t bytes = saved.position;
    saved.Seek(0, 0);  // from the start
    auto* back = new CInstance(0.0f, 0.0f, 0, 0, false);
    ASSERT_TRUE(Instance_LoadFromBuffer(back, &saved, false));
    EXPECT_EQ(saved.position, bytes);
    ASSERT_NE(AccessorOn(back, "x"), nullptr);
    EXPECT_EQ(AccessorOn(back, "x")->owner, back);
    EXPECT_EQ(back->namedVars->count, source->namedVars->count);
    EXPECT_EQ(Get(back, "x"), 11.0);
    ASSERT_NE(Own(back, "shield"), nullptr);
    EXPECT_EQ(Own(back, "shield")->value.real, 5.0);
    EXPECT_EQ(Get(back, "cape"), 6.0);
    delete back;
    g_GameHeader.newBytecode = newBytecode;
}

TEST_F(JSAccessorTest, OutsideObjectModeInstancesHaveNoProperties) {
    g_GameHeader.objectMode = false;
    CInstance* inst = Make();
    EXPECT_EQ(inst->namedVars, nullptr);
    RValue result;
    RValue_InitUnset(&result);
    JS_Get(inst, &result, "x");
    EXPECT_EQ(result.Kind(), VALUE_UNSET);
}

}  // namespace
