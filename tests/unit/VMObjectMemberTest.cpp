// Member reads and stores of compiled code in object mode (push.v / pop.v.v member.NAME) against
// the script-object runtime's own [[Get]] and [[Put]]: for every state a property can be in and
// every kind of value, the member access leaves the object exactly as [[Put]] leaves a twin.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ObjectModeFixture.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Variable.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Javascript/JSThrow.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/GarbageCollector.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableList.h"

namespace {

void Quiet(const char*, bool) {}

RValue Obj(ZVObjectBase* o) {
    RValue r = RValue_MakeUndefined();
    r.obj = o;
    r.kind = VALUE_OBJECT;
    return r;
}

void AnswerNine(RValue* result, CInstance*, CInstance*, int32_t, RValue*, ZVObjectBase*) { RValue_SetReal(result, 9.0); }

// "x" is an instance variable in slot 2, so plain objects keep it in that slot; "p" lands in slot 0,
// which plain objects never use by name, so they keep it in their property map.
constexpr int32_t kSlotX = 2, kSlotP = 0;

class VMObjectMember : public ObjectModeFixture {
protected:
    void SetUp() override {
        g_GameHeader.newBytecode = true;
        Open(4, Quiet);
        Code_Variable_Register("p", kVariableKindSelf, kSlotP);
        Code_Variable_Register("x", kVariableKindSelf, kSlotX);
    }
    void TearDown() override {
        ObjectModeFixture::TearDown();
        g_GameHeader.newBytecode = false;
    }
    static VMVariableAccess Access(ZVObjectBase* object, int32_t slot) {
        VMVariableAccess a;
        a.index = kVariableUserBase + slot;
        a.target = kTargetMember;
        a.object = Obj(object);
        return a;
    }
    // The property as stored: kind, payload (text for strings) and flags; "absent" when none.
    static std::string Stored(ZVObjectBase* object, const char* name) {
        const RValue* v = JS_OwnPropertySlot(object, name);
        if (v == nullptr || v->Kind() == VALUE_UNSET) return "absent";
        std::string payload;
        if (v->Kind() == VALUE_STRING) payload = RValue_GetStringText(v);
        else if (JS_AccessorOf(v) != nullptr) payload = "accessor";
        else payload = std::to_string(v->real);
        return std::to_string(v->Kind()) + ":" + payload + ":" + std::to_string(v->flags);
    }
};

TEST_F(VMObjectMember, StoresAndReadsLeaveWhatPutAndGetLeave) {
    struct Setup {
        const char* label;
        std::function<void(ZVObjectBase*, const char*)> make;
    };
    const Setup setups[] = {
        {"absent", [](ZVObjectBase*, const char*) {}},
        {"own writable", [](ZVObjectBase* o, const char* n) { const RValue v = RValue_MakeReal(1); JS_Put(o, &v, n, 0); }},
        {"read-only", [](ZVObjectBase* o, const char* n) {
             RValue v = RValue_MakeReal(1);
             v.flags = kRValueEnumerable | kRValueConfigurable;
             JS_DefineOwnProperty(o, n, &v, 0);
         }},
        {"fixed but writable", [](ZVObjectBase* o, const char* n) {
             RValue v = RValue_MakeReal(1);
             v.flags = kRValueEnumerable | kRValueWritable;
             JS_DefineOwnProperty(o, n, &v, 0);
         }},
        {"holding undefined", [](ZVObjectBase* o, const char* n) { const RValue v = RValue_MakeUndefined(); JS_Put(o, &v, n, 0); }},
        {"getter only", [](ZVObjectBase* o, const char* n) {
             RValue v = Obj(JS_NewCppAccessor(AnswerNine, nullptr));
             v.flags = kRValueConfigurable;
             JS_DefineOwnProperty(o, n, &v, 0);
         }},
    };
    struct Value {
        const char* label;
        std::function<RValue()> make;
    };
    const Value values[] = {
        {"1", [] { return RValue_MakeReal(1); }},
        {"-0", [] { return RValue_MakeReal(-0.0); }},
        {"2", [] { return RValue_MakeReal(2); }},
        {"true", [] { return RValue_MakeBool(true); }},
        {"text", [] { return RValue_MakeString("text"); }},
        {"undefined", [] { return RValue_MakeUndefined(); }},
    };
    const struct {
        const char* name;
        int32_t slot;
    } names[] = {{"x", kSlotX}, {"p", kSlotP}};

    for (const auto& name : names) {
        for (const Setup& setup : setups) {
            for (const Value& value : values) {
                SCOPED_TRACE(std::string(name.name) + ", " + setup.label + ", storing " + value.label);
                ZVObjectBase* general = NewObject();
                ZVObjectBase* member = NewObject();
                setup.make(general, name.name);
                setup.make(member, name.name);

                RValue v = value.make();
                JS_Put(general, &v, name.name, 0);
                const VMVariableAccess a = Access(member, name.slot);
                VM_StoreObjectMember(nullptr, a, &v);
                RValue_Release(&v);
                EXPECT_EQ(Stored(member, name.name), Stored(general, name.name));

                RValue expected = RValue_MakeUnset();
                JS_Get(general, &expected, name.name);
                if (expected.Kind() == VALUE_UNSET) RValue_SetUndefined(&expected);
                RValue read = RValue_MakeUnset();
                VM_ReadObjectMember(nullptr, a, &read);
                EXPECT_EQ(read.Kind(), expected.Kind());
                EXPECT_EQ(read.flags, expected.flags);
                if (read.Kind() == VALUE_STRING && expected.Kind() == VALUE_STRING)
                    EXPECT_STREQ(RValue_GetStringText(&read), RValue_GetStringText(&expected));
                else
                    EXPECT_EQ(std::memcmp(&read.real, &expected.real, 8), 0);
                RValue_Release(&read);
                RValue_Release(&expected);
            }
        }
    }
}

// A member access keeps what its last lookup found (the node and its list's layout); that answers
// only for the list it came from while no property joined or left it. Accesses alternating between
// objects, a property deleted and made again behind another, and a slot given another name all
// still find what [[Get]] finds.
TEST_F(VMObjectMember, KeptLookupsFollowObjectsLayoutsAndNames) {
    ZVObjectBase* a = NewObject();
    ZVObjectBase* b = NewObject();
    const auto put = [](ZVObjectBase* o, const char* name, double x) {
        const RValue v = RValue_MakeReal(x);
        JS_Put(o, &v, name, 0);
    };
    const auto get = [](ZVObjectBase* o, const char* name) {
        RValue r = RValue_MakeUnset();
        JS_Get(o, &r, name);
        const double x = r.Kind() == VALUE_REAL ? r.real : -1;
        RValue_Release(&r);
        return x;
    };
    const auto read = [](ZVObjectBase* o) {
        RValue r = RValue_MakeUnset();
        VM_ReadObjectMember(nullptr, Access(o, kSlotP), &r);
        const double x = r.Kind() == VALUE_REAL ? r.real : -1;
        RValue_Release(&r);
        return x;
    };
    const auto store = [](ZVObjectBase* o, double x) {
        const RValue v = RValue_MakeReal(x);
        VM_StoreObjectMember(nullptr, Access(o, kSlotP), &v);
    };

    put(a, "p", 1);
    put(b, "p", 2);
    EXPECT_EQ(read(a), 1);
    EXPECT_EQ(read(b), 2);
    EXPECT_EQ(read(a), 1);
    store(b, 20);
    store(a, 10);
    EXPECT_EQ(get(a, "p"), 10);
    EXPECT_EQ(get(b, "p"), 20);

    RValue deleted = RValue_MakeUnset();
    JS_Delete(a, &deleted, "p", 0);
    RValue_Release(&deleted);
    EXPECT_EQ(read(a), -1);  // undefined
    put(a, "q", 5);
    put(a, "p", 7);
    EXPECT_EQ(read(a), 7);
    store(a, 8);
    EXPECT_EQ(get(a, "p"), 8);
    EXPECT_EQ(get(a, "q"), 5);

    // The slot's accesses address its new name from then on.
    Code_Variable_Register("q", kVariableKindSelf, kSlotP);
    EXPECT_EQ(read(a), 5);
    store(a, 6);
    EXPECT_EQ(get(a, "q"), 6);
    EXPECT_EQ(get(a, "p"), 8);
}

}  // namespace
