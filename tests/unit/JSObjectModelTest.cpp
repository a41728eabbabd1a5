// The script-object model: lookup along prototypes, [[Put]] and its refusals, definitions and
// their attribute rules, deletion, descriptors, Arrays and their length, enumeration, function
// objects, conversions of objects and the comparisons that use them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ObjectModeFixture.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM.h"
#include "Files/Javascript/JSArray.h"
#include "Files/Javascript/JSConvert.h"
#include "Files/Javascript/JSEnumerate.h"
#include "Files/Javascript/JSHelpers.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Javascript/JSOperators.h"
#include "Files/Javascript/JSThrow.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/GarbageCollector.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/VariableList.h"

namespace {

// Shared by the whole file, because Catch is a plain function and can reach no fixture member. A
// test that compares the complete list clears it between its parts.
std::vector<std::string> s_reports;
void Catch(const char* text, bool) { s_reports.emplace_back(text); }

RValue Num(double v) { return RValue_MakeReal(v); }
// Starts from a complete undefined value, so that the remaining members are set before the pointer
// and kind are replaced.
RValue Obj(ZVObjectBase* o) {
    RValue r = RValue_MakeUndefined();
    r.obj = o;
    r.kind = VALUE_OBJECT;
    return r;
}
// Takes the value by copy, so the caller's own flags stay as they are. JS_DefineOwnProperty reads
// the wanted attributes from these flags.
RValue WithFlags(RValue v, uint32_t flags) {
    v.flags = flags;
    return v;
}

// Adds a property read and a view of the last raised exception to the object-mode fixture. Values
// a test still needs go into m_held; Get puts its results there as well, so the tests do not
// release what it returns.
class JSObjectModel : public ObjectModeFixture {
protected:
    void SetUp() override {
        // Cleared before the runtime opens with Catch as its report function, so that no text of
        // an earlier test is taken for one of this test.
        s_reports.clear();
        Open(2, Catch);
    }
    // The result starts unset and is returned as read, so a caller can tell a missing name (unset)
    // from a property that holds undefined. The push changes m_held.back(), so a test must take
    // what it needs from there before it calls this.
    RValue Get(ZVObjectBase* o, const char* name) {
        RValue r = RValue_MakeUnset();
        JS_Get(o, &r, name);
        m_held.push_back(r);
        return r;
    }
    // What the last uncaught raise reported: "Type: message" ("" when nothing was raised).
    static std::string Raised() {
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix. Just the last report is looked at: any other report after an exception makes
        // the answer "".
        const std::string prefix = "Unable to find a handler for exception ";
        if (s_reports.empty() || s_reports.back().rfind(prefix, 0) != 0) return "";
        return s_reports.back().substr(prefix.size());
    }
};

TEST_F(JSObjectModel, LookupThroughPrototypesAndUndefinedShadows) {
    ZVObjectBase* proto = NewObject();
    ZVObjectBase* o = NewObject();
    const RValue p = Obj(proto);
    o->AddRValue(kJSPrototype, &p, 0);
    proto->AddReal("a", 1.0, 7);
    EXPECT_EQ(Get(o, "a").real, 1.0);
    EXPECT_EQ(Get(o, "missing").Kind(), VALUE_UNSET) << "a missing name reads unset";

    // An own undefined hides the prototype's, and [[Put]] redefines it with flags 7.
    const RValue undef = WithFlags(RValue_MakeUndefined(), 0);
    // Flags 0 make this own property read-only, yet the assignment below goes through because the
    // value it holds is undefined.
    o->AddRValue("a", &undef, 0);
    EXPECT_EQ(Get(o, "a").Kind(), VALUE_UNDEFINED);
    const RValue five = Num(5);
    EXPECT_EQ(JS_Put(o, &five, "a", 0), kJSDefineStored);
    EXPECT_EQ(o->namedVars->FindByName("a")->value.flags, 7u);
    // The assignment landed on the object itself; the prototype still holds its 1.
    EXPECT_EQ(Get(proto, "a").real, 1.0);
}

// Serves both as a getter and as a valueOf method; its 5 differs from the 9 of CountingGetter, so
// a result shows which of them ran.
void ValueOfFive(RValue* result, CInstance*, CInstance*, int32_t, RValue*, ZVObjectBase*) { RValue_SetReal(result, 5.0); }

// These records are globals because a native routine is a plain function with no room for data of
// the test's own. A test that counts calls must reset the counter first.
int s_getterCalls = 0;
ZVObjectBase* s_getterThis = nullptr;
ZVObjectBase* s_setterThis = nullptr;
// Answers 9 on each call, so the count, not the value, shows how often it ran. Other tests use it
// where they just need some native routine.
void CountingGetter(RValue* result, CInstance*, CInstance*, int32_t, RValue*, ZVObjectBase* thisObject) {
    ++s_getterCalls;
    s_getterThis = thisObject;
    RValue_SetReal(result, 9.0);
}
// Leaves the assigned value alone and notes the receiver, which is what the test of inherited
// setters asks about.
void RecordingSetter(RValue*, CInstance*, CInstance*, int32_t, RValue*, ZVObjectBase* thisObject) { s_setterThis = thisObject; }

// An assignment looks along the prototypes before it makes an own property. An inherited setter
// takes the value, and an inherited read-only property refuses it, so in neither case does the
// object gain a property.
TEST_F(JSObjectModel, AccessorsAndRefusedAssignments) {
    ZVObjectBase* proto = NewObject();
    ZVObjectBase* o = NewObject();
    const RValue p = Obj(proto);
    o->AddRValue(kJSPrototype, &p, 0);
    proto->AddObject("acc", JS_NewCppAccessor(CountingGetter, RecordingSetter), 6);
    proto->AddReal("fixed", 1.0, kRValueEnumerable);

    // The counter outlives a single test, so it is set to 0 here to make the count below that of
    // one read.
    s_getterCalls = 0;
    EXPECT_EQ(Get(o, "acc").real, 9.0);
    EXPECT_EQ(s_getterCalls, 1) << "the getter runs once per read";
    EXPECT_EQ(s_getterThis, proto) << "the inherited getter runs on the prototype that holds it";

    const RValue two = Num(2);
    JS_Put(o, &two, "acc", 0);
    EXPECT_EQ(s_setterThis, o) << "the inherited setter runs on the object";
    EXPECT_EQ(o->namedVars->FindByName("acc"), nullptr) << "and no own property is made";

    // The inherited property is enumerable but not writable, which blocks the assignment on the
    // heir too. The last argument picks the manner of refusal: 0 returns quietly, 1 also raises a
    // TypeError and returns another code.
    EXPECT_EQ(JS_Put(o, &two, "fixed", 0), kJSDefineRefused);
    EXPECT_EQ(o->namedVars->FindByName("fixed"), nullptr);
    EXPECT_EQ(JS_Put(o, &two, "fixed", 1), kJSDefineRefusedThrow);
    EXPECT_EQ(Raised(), "TypeError: NoMessage");

    // Not extensible: no new property.
    o->AddReal(kJSExtensible, 0.0, 0);
    // The name comes before the value here, the other way round than in JS_Put. Extensibility is
    // itself a property of the object, set to 0 just above.
    EXPECT_EQ(JS_DefineOwnProperty(o, "new", &two, 0), kJSDefineRefused);
    EXPECT_EQ(o->namedVars->FindByName("new"), nullptr);
}

// A property with flags 0 accepts a definition just when it changes nothing. The refused cases
// leave the property as it was, so the rows do not depend on their order.
TEST_F(JSObjectModel, DefinitionAttributeRules) {
    ZVObjectBase* o = NewObject();
    const RValue one = WithFlags(Num(1), 0);  // fixed: neither configurable nor writable
    ASSERT_EQ(JS_DefineOwnProperty(o, "k", &one, 0), kJSDefineStored);
    struct Case {
        const char* label;
        RValue descriptor;
        int32_t expected;
    } cases[] = {
        {"the same number", WithFlags(Num(1), 0), kJSDefineStored},
        {"another number", WithFlags(Num(2), 0), kJSDefineRefused},
        {"an equal bool", WithFlags(RValue_MakeBool(true), 0), kJSDefineRefused},
        {"made configurable", WithFlags(Num(1), kRValueConfigurable), kJSDefineRefused},
        {"made writable", WithFlags(Num(1), kRValueWritable), kJSDefineRefused},
    };
    // The equal bool is refused although true is stored as 1: the kinds differ, so it is not the
    // same value.
    for (const Case& c : cases) EXPECT_EQ(JS_DefineOwnProperty(o, "k", &c.descriptor, 0), c.expected) << c.label;
    // The changed number again, now with the last argument 1, which turns the quiet refusal into
    // the throwing one.
    EXPECT_EQ(JS_DefineOwnProperty(o, "k", &cases[1].descriptor, 1), kJSDefineRefusedThrow);

}

// Redefinitions that involve an accessor report a script error, then go on: data and accessor
// trade places only while configurable; an accessor replaces another, even a fixed one.
TEST_F(JSObjectModel, AccessorRedefinitionsReportThenGoOn) {
    ZVObjectBase* o = NewObject();
    // Looks the node up anew and copies its value on each call, so a check sees the state after
    // the latest definition. The name must exist, since the pointer is not tested.
    const auto value = [o](const char* name) { return o->namedVars->FindByName(name)->value; };
    const RValue data = WithFlags(Num(3), 7);
    JS_DefineOwnProperty(o, "d", &data, 0);
    const RValue accessor = WithFlags(Obj(JS_NewCppAccessor(CountingGetter, nullptr)), kRValueConfigurable);
    // Allowed because "d" was defined with flags 7 and so is configurable.
    EXPECT_EQ(JS_DefineOwnProperty(o, "d", &accessor, 0), kJSDefineStored);
    EXPECT_TRUE(JS_IsAccessor(&o->namedVars->FindByName("d")->value));
    EXPECT_EQ(value("d").flags, kRValueConfigurable) << "the new attributes are stored";
    // The way back works for the same reason: the accessor was stored with kRValueConfigurable,
    // the one attribute that this exchange needs.
    EXPECT_EQ(JS_DefineOwnProperty(o, "d", &data, 0), kJSDefineStored);
    EXPECT_EQ(value("d").real, 3.0);
    // One report for each exchange. The first definition of "d" met no existing property and
    // reported nothing.
    EXPECT_EQ(s_reports, (std::vector<std::string>{"one of these is an accessor i guess??",
                                                    "one of these is an accessor i guess??"}));

    // The list is compared as a whole, so the reports of the previous part have to go first.
    s_reports.clear();
    const RValue fixedData = WithFlags(Num(1), 0);
    const RValue fixedAccessor = WithFlags(Obj(JS_NewCppAccessor(CountingGetter, nullptr)), 0);
    JS_DefineOwnProperty(o, "f", &fixedData, 0);
    // A refusal is reported as well: the report says that an accessor was involved, not that the
    // property changed.
    EXPECT_EQ(JS_DefineOwnProperty(o, "f", &fixedAccessor, 0), kJSDefineRefused) << "a fixed data property stays";
    EXPECT_EQ(value("f").real, 1.0);
    EXPECT_EQ(s_reports, (std::vector<std::string>{"one of these is an accessor i guess??"}));

    s_reports.clear();
    JS_DefineOwnProperty(o, "g", &fixedAccessor, 0);
    const RValue another = WithFlags(Obj(JS_NewCppAccessor(ValueOfFive, nullptr)), 0);
    // Both accessors have flags 0, which would stop a change to a data property, yet the new pair
    // replaces the old one. The report differs from that of a data and accessor exchange.
    EXPECT_EQ(JS_DefineOwnProperty(o, "g", &another, 0), kJSDefineStored);
    EXPECT_EQ(value("g").obj, another.obj);
    EXPECT_EQ(Get(o, "g").real, 5.0);
    EXPECT_EQ(s_reports, (std::vector<std::string>{"these are both accessors i guess??"}));
}

// A descriptor object is first turned into a property and then the reverse. In the second
// direction the attribute flags become members of their own next to the value.
TEST_F(JSObjectModel, DescriptorsBothWays) {
    ZVObjectBase* d = NewObject();
    const RValue value = Num(1);
    JS_Put(d, &value, "value", 0);
    RValue getter = Obj(JS_NewCppFunction(CountingGetter, 0, false));
    JS_Put(d, &getter, "get", 0);
    RValue out = RValue_MakeUnset();
    const RValue dv = Obj(d);
    // A property holds either a value or accessor functions, so a descriptor that names both is
    // answered with 1.
    EXPECT_EQ(JS_ToPropertyDescriptor(&out, &dv), 1) << "value and get together";

    RValue property = WithFlags(Num(4), kRValueEnumerable | kRValueWritable);
    RValue described = RValue_MakeUnset();
    JS_FromPropertyDescriptor(&described, &property);
    // The call made a new object; it is kept in m_held because the reads below go through its
    // pointer.
    m_held.push_back(described);
    EXPECT_EQ(Get(described.obj, "value").real, 4.0);
    EXPECT_EQ(Get(described.obj, "writable").real, 1.0);
    EXPECT_EQ(Get(described.obj, "enumerable").real, 1.0);
    EXPECT_EQ(Get(described.obj, "configurable").real, 0.0);
}

TEST_F(JSObjectModel, ArraysElementsLengthAndDeletion) {
    RValue a = RValue_MakeUnset();
    // An unset slot is pushed first and then filled in place through back(). That name refers to
    // this slot until the next push, so the object pointer is taken out at once.
    m_held.push_back(a);
    RValue three = Num(3);
    // A single number is a length and not an element: the array gets three holes.
    F_JS_Array(&m_held.back(), nullptr, nullptr, 1, &three);
    ZVObjectBase* array = m_held.back().obj;
    EXPECT_EQ(Get(array, "length").real, 3.0);
    // Holes are stored as unset, whereas the elements added further down by raising the length are
    // undefined.
    EXPECT_EQ(JS_ElementStore(array)->slots[0].Kind(), VALUE_UNSET) << "holes";

    RValue result = RValue_MakeUnset();
    // Digit names beyond the elements are not deleted, however large.
    for (const char* beyond : {"5", "4294967295", "99999999999999999999"}) {
        // The result 0 says that nothing was deleted. 4294967295 is the first number past the
        // index range, and the last name does not even fit 64 bits, so neither may wrap round to
        // an existing element.
        JS_Delete(array, &result, beyond, 0);
        EXPECT_EQ(result.real, 0.0) << beyond;
    }
    JS_Delete(array, &result, "1", 0);
    EXPECT_EQ(result.real, 1.0);
    // Deleting an element leaves a gap and does not shorten the array.
    EXPECT_EQ(Get(array, "length").real, 3.0);

    // The length goes from 3 to 5, element 4 is set to 7, and the cut to 2 drops elements 2 to 4.
    // Raising the length to 4 must not bring old content back, so slot 3 then holds undefined.
    const RValue five = Num(5);
    JS_Put(array, &five, "length", 0);
    const RValue x = Num(7);
    JS_Put(array, &x, "4", 0);
    const RValue two = Num(2);
    JS_Put(array, &two, "length", 0);
    EXPECT_EQ(Get(array, "length").real, 2.0);
    const RValue four = Num(4);
    JS_Put(array, &four, "length", 0);
    EXPECT_EQ(Get(array, "length").real, 4.0);
    EXPECT_EQ(JS_ElementStore(array)->slots[3].Kind(), VALUE_UNDEFINED);

    // A length must be a whole number that is not negative and not too large; 2147483648 is
    // refused as well as 4294967296. The result stays unset, so there is nothing to release.
    for (double bad : {2.5, -1.0, 4294967296.0, 2147483648.0}) {
        RValue made = RValue_MakeUnset();
        RValue n = Num(bad);
        F_JS_Array(&made, nullptr, nullptr, 1, &n);
        EXPECT_EQ(made.Kind(), VALUE_UNSET) << bad;
        EXPECT_EQ(Raised(), "RangeError: NoMessage") << bad;
        // Raised looks at the last report, so without this a row that raised nothing would pass on
        // the report of the row before.
        s_reports.clear();
    }
    // An object whose prototype is the array reads the prototype's length.
    ZVObjectBase* heir = NewObject();
    // The link is set directly as a property, so the heir is a plain object without elements; its
    // length comes from the array by the ordinary lookup.
    heir->AddObject(kJSPrototype, array, 0);
    EXPECT_EQ(Get(heir, "length").real, 4.0);

    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "3");
    RValue single = RValue_MakeUnset();
    // The text "3" is not a number, so it becomes the one element of the array and the length is
    // 1, not 3.
    F_JS_Array(&single, nullptr, nullptr, 1, &text);
    m_held.push_back(single);
    m_held.push_back(text);
    EXPECT_EQ(Get(single.obj, "length").real, 1.0);
}

// Keyed reads: an index addresses an element (undefined past the end, without the prototypes);
// any other number (a fraction, a negative, NaN, one past the index range) addresses no element
// and is left to the property of its text, where a keyed store of it goes.
TEST_F(JSObjectModel, ArrayReadsOfNumbersThatAreNoIndex) {
    RValue elements[2] = {Num(10), Num(20)};
    m_held.push_back(RValue_MakeUnset());
    F_JS_NewArray(&m_held.back(), nullptr, nullptr, 2, elements);
    const RValue array = m_held.back();
    // Works as a marker because no element holds -1; the elements are 10 and 20.
    constexpr double kNoElement = -1;  // the read answers false
    const struct {
        double key;
        double expected;  // NaN: undefined
    } cases[] = {{1, 20},
                 {0, 10},
                 {-0.0, 10},
                 {5, std::nan("")},
                 {1.9, kNoElement},
                 {-1, kNoElement},
                 {std::nan(""), kNoElement},
                 {1e300, kNoElement},
                 {-1e300, kNoElement},
                 {4294967295.0, kNoElement}};
    // The key must be exact: -0.0 addresses element 0, but 1.9 is not cut down to 1. Key 5 is a
    // proper index past the end, so the read succeeds with undefined, while 4294967295 is past the
    // index range and the read answers false.
    for (const auto& c : cases) {
        RValue key = Num(c.key), read = RValue_MakeUnset();
        const bool filled = JS_Array_GetElement(&array, &key, &read);
        EXPECT_EQ(filled, c.expected != kNoElement) << c.key;
        // A read that answers false leaves nothing to compare or release.
        if (!filled) continue;
        if (std::isnan(c.expected)) EXPECT_EQ(read.Kind(), VALUE_UNDEFINED) << c.key;
        else EXPECT_EQ(read.real, c.expected) << c.key;
        RValue_Release(&read);
    }
}

// Runs a whole for-in walk as a script would: make the iterator, ask for names until something
// other than a string comes back, then delete the iterator. The names are returned in the order of
// the walk, duplicates included.
std::vector<std::string> Names(ZVObjectBase* o) {
    RValue v = Obj(o);
    RValue it = RValue_MakeUnset();
    F_JS_ForInIterator(&it, nullptr, nullptr, 1, &v);
    std::vector<std::string> names;
    for (;;) {
        // A fresh unset value for each step, so that a name from the step before cannot be taken
        // for a new one when the walk has ended.
        RValue name = RValue_MakeUnset();
        F_JS_ForInIteratorGetNext(&name, nullptr, nullptr, 1, &it);
        if (name.Kind() != VALUE_STRING) break;
        names.emplace_back(RValue_GetStringText(&name));
        // The text has been copied by now, so the name can be released before the next step.
        RValue_Release(&name);
    }
    RValue ignored = RValue_MakeUnset();
    // The iterator has a delete routine of its own and is given to it once the names have been
    // read.
    F_JS_ForInIteratorDelete(&ignored, nullptr, nullptr, 1, &it);
    return names;
}

TEST_F(JSObjectModel, ForInListsElementsThenPropertiesAndPrototypesOnce) {
    RValue values[2] = {Num(10), Num(20)};
    m_held.push_back(RValue_MakeUnset());
    F_JS_NewArray(&m_held.back(), nullptr, nullptr, 2, values);
    ZVObjectBase* array = m_held.back().obj;
    const RValue x = Num(1);
    JS_Put(array, &x, "tag", 0);
    EXPECT_EQ(Names(array), (std::vector<std::string>{"0", "1", "tag"}));

    ZVObjectBase* proto = NewObject();
    ZVObjectBase* o = NewObject();
    const RValue p = Obj(proto);
    o->AddRValue(kJSPrototype, &p, 0);
    JS_Put(proto, &x, "shared", 0);
    JS_Put(proto, &x, "inherited", 0);
    JS_Put(proto, &x, "same", 0);
    JS_Put(proto, &x, "hidden", 0);
    const RValue undef = RValue_MakeUndefined();
    JS_Put(o, &undef, "shared", 0);
    // An own property that holds the prototype's very value, and one that is not enumerable: both
    // hide the prototype's, which is not listed again.
    JS_Put(o, &x, "same", 0);
    const RValue fixed = WithFlags(Num(1), 0);
    JS_DefineOwnProperty(o, "hidden", &fixed, 0);
    const RValue two = Num(2);
    JS_Put(o, &two, "other", 0);
    // The prototype's 1 differs from the object's 2, so this name is listed once, as the object's
    // own.
    JS_Put(proto, &x, "other", 0);
    // A prototype's name is listed when the object sees the very same value there: an own
    // property holding an equal number lists it a second time, a non-enumerable one too.
    std::vector<std::string> names = Names(o);
    // The order of these names is not part of the check; sorting also puts the two entries of
    // "same" side by side.
    std::sort(names.begin(), names.end());
    // The object itself gives "shared", "same" and "other". The prototype adds "inherited", and
    // also "same" and "hidden", whose value 1 is what the object holds too. That makes six names.
    EXPECT_EQ(names, (std::vector<std::string>{"hidden", "inherited", "other", "same", "same", "shared"}));

    RValue none = RValue_MakeUndefined(), it = RValue_MakeUnset();
    // Walking undefined is no error: the iterator is itself undefined, and the test has none to
    // delete.
    F_JS_ForInIterator(&it, nullptr, nullptr, 1, &none);
    EXPECT_EQ(it.Kind(), VALUE_UNDEFINED);
}

// Deleting the names ahead of the walk: the iterator read them when it started and skips them.
TEST_F(JSObjectModel, DeletingDuringForInIsSafe) {
    ZVObjectBase* o = NewObject();
    const RValue x = Num(1);
    for (const char* name : {"a", "b", "c", "d"}) JS_Put(o, &x, name, 0);
    RValue v = Obj(o), it = RValue_MakeUnset(), name = RValue_MakeUnset(), result = RValue_MakeUnset();
    F_JS_ForInIterator(&it, nullptr, nullptr, 1, &v);
    F_JS_ForInIteratorGetNext(&name, nullptr, nullptr, 1, &it);
    // Takes away the name already handed out as well as the three still to come.
    for (const char* gone : {"a", "b", "c", "d"}) JS_Delete(o, &result, gone, 0);
    // Five steps are more than the three names left, so the walk is also asked again after its
    // end.
    for (int i = 0; i < 5; ++i) {
        // Reset before each step, so that the undefined checked after the loop cannot be hidden by
        // a name from an earlier step.
        RValue_SetUndefined(&name);
        F_JS_ForInIteratorGetNext(&name, nullptr, nullptr, 1, &it);
    }
    EXPECT_EQ(name.Kind(), VALUE_UNDEFINED);
    F_JS_ForInIteratorDelete(&result, nullptr, nullptr, 1, &it);
}

void ToStringText(RValue* result, CInstance*, CInstance*, int32_t, RValue*, ZVObjectBase*) { RValue_SetString(result, "text"); }
// Answers with an object, so a conversion that calls it still has no primitive.
void AnObject(RValue* result, CInstance*, CInstance*, int32_t, RValue*, ZVObjectBase*) { JS_NewObjectValue(result); }

// Follows an object through the conversions that call its methods, then wraps primitives into
// objects, and last compares objects and strings. The two methods answer 5 and "text", so each
// result shows which one was asked first.
TEST_F(JSObjectModel, ObjectConversionsAndComparisons) {
    ZVObjectBase* o = NewObject();
    RValue valueOf = Obj(JS_NewCppFunction(ValueOfFive, 0, false));
    RValue toString = Obj(JS_NewCppFunction(ToStringText, 0, false));
    JS_Put(o, &valueOf, "valueOf", 0);
    JS_Put(o, &toString, "toString", 0);
    RValue ov = Obj(o);
    RValue out = RValue_MakeUnset();
    ASSERT_EQ(F_JS_ToPrimitive(&out, &ov, kJSHintNone), kJSDone);
    EXPECT_EQ(out.real, 5.0) << "valueOf first";
    // The class name is an ordinary property of the object, and changing it is enough to change
    // the order in which the methods are tried.
    o->AddString(kJSClass, "Date", 0);
    ASSERT_EQ(F_JS_ToPrimitive(&out, &ov, kJSHintNone), kJSDone);
    EXPECT_STREQ(RValue_GetStringText(&out), "text") << "a Date takes toString first";
    // Put back because the equality checks below count on valueOf answering first with 5.
    o->AddString(kJSClass, "Object", 0);

    ZVObjectBase* stubborn = NewObject();
    RValue objectAnswer = Obj(JS_NewCppFunction(AnObject, 0, false));
    JS_Put(stubborn, &objectAnswer, "valueOf", 0);
    JS_Put(stubborn, &objectAnswer, "toString", 0);
    RValue sv = Obj(stubborn);
    // Both methods were tried and both gave objects. The failure is told by the status alone, so a
    // caller that ignores it would miss it.
    EXPECT_EQ(F_JS_ToPrimitive(&out, &sv, kJSHintNone), kJSFailed);
    EXPECT_EQ(Raised(), "") << "no exception";

    RValue undef = RValue_MakeUndefined();
    EXPECT_EQ(F_JS_ToObject(&out, &undef), kJSFailed);
    // An int32 becomes a Number object of its value; only a Boolean object gets the constructor
    // link in slot 0.
    RValue seven = RValue_MakeUndefined(), truth = RValue_MakeBool(true);
    seven.v32 = 7;
    seven.kind = VALUE_INT32;
    ASSERT_EQ(F_JS_ToObject(&out, &seven), kJSDone);
    EXPECT_STREQ(JS_ClassOf(out.obj), "Number");
    // The wrapped value is stored as a real, although the input was an int32.
    EXPECT_EQ(JS_OwnPropertySlot(out.obj, kJSPrimitiveValue)->real, 7.0);
    EXPECT_EQ(out.obj->VariableRef(0)->Kind(), VALUE_UNSET);
    ASSERT_EQ(F_JS_ToObject(&out, &truth), kJSDone);
    EXPECT_STREQ(JS_ClassOf(out.obj), "Boolean");
    EXPECT_EQ(out.obj->VariableRef(0)->Kind(), VALUE_OBJECT);

    RValue five = Num(5), fiveText = RValue_MakeUndefined(), eq = RValue_MakeUnset();
    RValue_SetString(&fiveText, "5");
    ASSERT_EQ(JS_AbstractEquals(&eq, &ov, &five), kJSDone);
    EXPECT_EQ(eq.real, 1.0);
    // Two conversions are needed here: the object becomes 5 through valueOf, and the text "5"
    // becomes the number 5.
    ASSERT_EQ(JS_AbstractEquals(&eq, &ov, &fiveText), kJSDone);
    EXPECT_EQ(eq.real, 1.0);

    RValue e = RValue_MakeUndefined(), a = RValue_MakeUndefined(), lt = RValue_MakeUnset();
    RValue_SetString(&e, "\xC3\xA9t\xC3\xA9");
    RValue_SetString(&a, "z");
    // The text is UTF-8 and starts with the code point 0xE9, which is 233, against 122 for 'z'.
    // The comparison must therefore not treat its bytes as negative characters.
    JS_AbstractRelational(&lt, &a, &e, true);
    EXPECT_EQ(lt.real, 1.0) << "é is above every ASCII letter";
    RValue nan = Num(JS_NaN()), one = Num(1);
    // NaN has no order, so the answer is undefined and not false; a caller must handle this third
    // outcome.
    JS_AbstractRelational(&lt, &nan, &one, true);
    EXPECT_EQ(lt.Kind(), VALUE_UNDEFINED);
    for (RValue* v : {&out, &fiveText, &e, &a}) RValue_Release(v);
}

// The argument is converted before it is tested, so the text " 12 " counts as finite. A call
// without an argument acts as one with undefined: it is NaN, hence not finite.
TEST_F(JSObjectModel, ConversionWrappers) {
    RValue text = RValue_MakeUndefined(), nan = Num(JS_NaN()), inf = Num(1.0 / 0.0), one = Num(1);
    RValue_SetString(&text, " 12 ");
    struct Case {
        const char* label;
        TRoutine routine;
        int32_t argc;
        RValue* argument;
        double expected;
    } cases[] = {
        {"isFinite()", F_JS_IsFinite, 0, nullptr, 0.0},   {"isNaN()", F_JS_IsNaN, 0, nullptr, 1.0},
        {"isFinite(' 12 ')", F_JS_IsFinite, 1, &text, 1.0}, {"isNaN(NaN)", F_JS_IsNaN, 1, &nan, 1.0},
        {"isFinite(Infinity)", F_JS_IsFinite, 1, &inf, 0.0}, {"Boolean()", F_JS_Boolean, 0, nullptr, 0.0},
        {"Boolean(1)", F_JS_Boolean, 1, &one, 1.0},
    };
    for (const Case& c : cases) {
        // Starts as a real, so the check of the kind proves that the routine stored a bool, even
        // where the expected value is 0 as well.
        RValue result = RValue_MakeReal(0.0);
        c.routine(&result, nullptr, nullptr, c.argc, c.argument);
        EXPECT_EQ(result.Kind(), VALUE_BOOL) << c.label;
        EXPECT_EQ(result.real, c.expected) << c.label;
    }
    RValue result = RValue_MakeReal(0.0);
    F_JS_String(&result, nullptr, nullptr, 1, &one);
    EXPECT_STREQ(RValue_GetStringText(&result), "1");
    // Without an argument the text is empty, not "undefined".
    F_JS_String(&result, nullptr, nullptr, 0, nullptr);
    EXPECT_STREQ(RValue_GetStringText(&result), "");
    RValue_Release(&result);
    RValue_Release(&text);
}

TEST_F(JSObjectModel, ErrorObjectsAndHelpers) {
    RValue x = RValue_MakeUndefined(), error = RValue_MakeUnset();
    RValue_SetString(&x, "x");
    F_JS_TypeError(&error, nullptr, nullptr, 1, &x);
    m_held.push_back(error);
    m_held.push_back(x);
    RValue name = Get(error.obj, "name"), message = Get(error.obj, "message");
    EXPECT_STREQ(RValue_GetStringText(&name), "TypeError");
    EXPECT_STREQ(RValue_GetStringText(&message), "x");
    // The class is the general "Error"; what kind of error it is shows in its name property.
    EXPECT_STREQ(JS_ClassOf(error.obj), "Error");

    struct Case {
        const char* label;
        RValue value;
        const char* expected;
    } cases[] = {
        {"int32", [] { RValue v = RValue_MakeUndefined(); v.v32 = 4; v.kind = VALUE_INT32; return v; }(), "number"},
        {"engine array", [] { RValue v = RValue_MakeUndefined(); v.kind = VALUE_ARRAY; return v; }(), "[[unknown]]"},
        {"built-in variable function", Obj(JS_NewBuiltinFunction(CountingGetter, 0)), "object"},
        {"native function", Obj(JS_NewCppFunction(CountingGetter, 0, false)), "function"},
        {"null", [] { RValue v = RValue_MakeUndefined(); v.kind = VALUE_NULL; return v; }(), "object"},
    };
    // The two function rows wrap the same routine, so the difference between "object" and
    // "function" comes from how the function object was made.
    for (Case& c : cases) {
        RValue text = RValue_MakeUnset();
        F_JS_TypeOf(&text, nullptr, nullptr, 1, &c.value);
        EXPECT_STREQ(RValue_GetStringText(&text), c.expected) << c.label;
        RValue_Release(&text);
    }

    // An object literal: a data member and a getter; an odd trailing name is ignored.
    RValue getter = Obj(JS_NewCppFunction(CountingGetter, 0, false)), holder = RValue_MakeUnset();
    // The getter is the second of the pair and the first place stays undefined. The reads and the
    // ignored assignment below show that this gives an accessor without a setter.
    RValue pair[2] = {RValue_MakeUndefined(), getter};
    F_JS_NewProperty(&holder, nullptr, nullptr, 2, pair);
    // Names and values alternate, so the fifth entry is a name with no value after it. The names
    // are filled in below, since they need string records.
    RValue literal[5] = {RValue_MakeUndefined(), Num(1), RValue_MakeUndefined(), holder, RValue_MakeUndefined()};
    RValue_SetString(&literal[0], "a");
    RValue_SetString(&literal[2], "b");
    RValue_SetString(&literal[4], "dangling");
    m_held.push_back(RValue_MakeUnset());
    F_JS_NewObject(&m_held.back(), nullptr, nullptr, 5, literal);
    ZVObjectBase* object = m_held.back().obj;
    EXPECT_EQ(Get(object, "a").real, 1.0);
    EXPECT_EQ(Get(object, "b").real, 9.0);
    const RValue seven = Num(7);
    JS_Put(object, &seven, "b", 0);
    EXPECT_EQ(Get(object, "b").real, 9.0) << "a getter without a setter ignores assignments";
    EXPECT_EQ(Get(object, "dangling").Kind(), VALUE_UNSET);
    // The even places hold the strings made above; the odd ones hold a number and the accessor
    // holder, which are not released here.
    for (int i : {0, 2, 4}) RValue_Release(&literal[i]);

    // new of undefined and of an unset value; instanceof with a number prototype.
    RValue undef = RValue_MakeUndefined(), unset = RValue_MakeUnset(), made = RValue_MakeUnset();
    // The two cases raise different errors: undefined is a value that cannot be constructed,
    // whereas unset means that no constructor was found.
    F_JS_New(&made, nullptr, nullptr, 1, &undef);
    EXPECT_EQ(Raised(), "TypeError: Trying to construct something which isn't an object");
    F_JS_New(&made, nullptr, nullptr, 1, &unset);
    EXPECT_EQ(Raised(), "ReferenceError: Trying to find a constructor which does not exist");
    // Slot 0 of a function object holds its prototype. The line below puts a number there, which
    // leaves instanceof nothing to search for and makes it raise.
    ZVObjectBase* f = JS_NewCppFunction(CountingGetter, 0, true);
    *f->VariableRef(0) = Num(3);
    RValue operands[2] = {Obj(f), Obj(NewObject())};
    F_JS_InstanceOf(&made, nullptr, nullptr, 2, operands);
    EXPECT_EQ(Raised(), "TypeError: Left-hand side of instanceof is not an object");
    // Unhandled, an error with an empty message reads as its name alone, as its toString gives it.
    JS_ThrowRangeError("");
    EXPECT_EQ(Raised(), "RangeError");
}

}  // namespace

namespace {

// What a native called through JS_CallFunction saw: its argument count and this object.
int32_t s_seenArgc = -1;
ZVObjectBase* s_seenThis = nullptr;
// The count starts at -1, so a call with no arguments could be told from no call. The 11 shows
// that the routine's result reaches the caller.
void Recorder(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*, ZVObjectBase* thisObject) {
    s_seenArgc = argc;
    s_seenThis = thisObject;
    RValue_SetReal(result, 11.0);
}

// Builds arguments objects with and without callee, calls a native through a value, and then uses
// the function's prototype slot for construction and instanceof. The same function serves
// throughout, so the order of the writes to its slot 0 matters.
TEST_F(JSObjectModel, ArgumentsObjectsCallsAndConstruction) {
    // A function declaring three arguments, called with one: elements 0 to 2, the missing ones
    // undefined; length counts the one given; callee is the function.
    ZVObjectBase* f = JS_NewCppFunction(Recorder, 3, true);
    m_held.push_back(Obj(f));
    RValue given = RValue_MakeUndefined();
    RValue_SetString(&given, "a");
    m_held.push_back(given);
    m_held.push_back(RValue_MakeUnset());
    JS_CreateArgumentsObject(&m_held.back(), f, 1, &given, false);
    ZVObjectBase* arguments = m_held.back().obj;
    EXPECT_STREQ(JS_ClassOf(arguments), "Arguments");
    EXPECT_EQ(Get(arguments, "length").real, 1.0);
    const RValue first = Get(arguments, "0");
    EXPECT_STREQ(RValue_GetStringText(&first), "a");
    EXPECT_EQ(Get(arguments, "2").Kind(), VALUE_UNDEFINED) << "declared but not given: present, undefined";
    EXPECT_EQ(Get(arguments, "3").Kind(), VALUE_UNSET) << "beyond the declared count: absent";
    EXPECT_EQ(Get(arguments, "callee").obj, f);
    m_held.push_back(RValue_MakeUnset());
    // Here no argument is given and the pointer is null, which goes with the count of 0. The last
    // parameter is what leaves callee out.
    JS_CreateArgumentsObject(&m_held.back(), f, 0, nullptr, true);
    EXPECT_EQ(Get(m_held.back().obj, "callee").Kind(), VALUE_UNSET) << "callee suppressed";

    // Calls: a non-object value calls nothing; a native gets this and the count.
    RValue result = RValue_MakeUnset(), number = Num(2);
    // The return value is 1 when nothing could be called and 0 after a call, so it must not be
    // read as success.
    EXPECT_EQ(JS_CallValue(nullptr, &result, &number, 0, nullptr), 1);
    ZVObjectBase* self = NewObject();
    RValue fv = Obj(f);
    EXPECT_EQ(JS_CallValue(self, &result, &fv, 1, &given), 0);
    // The function declares three arguments, but a native is told the number given; the filling up
    // to three belongs to the arguments object alone.
    EXPECT_EQ(s_seenArgc, 1);
    EXPECT_EQ(s_seenThis, self);
    EXPECT_EQ(result.real, 11.0);

    // A prototype slot that is no object: new gives an object whose prototype is null, and
    // instanceof answers 2; with an object there, the chain decides.
    *f->VariableRef(0) = Num(3);
    RValue made = RValue_MakeUnset();
    // The function to construct from is passed in the place of the calling instance, whose
    // parameter type is CInstance*, hence the cast. It is not an instance.
    JS_ConstructScriptFunction(&made, reinterpret_cast<CInstance*>(f), nullptr, 0, nullptr);
    m_held.push_back(made);
    EXPECT_EQ(JS_PrototypeOf(made.obj), nullptr);
    // A third answer beside 0 and 1: the function has no prototype object to search for. Code that
    // took the result as a plain truth value would read it as a match.
    EXPECT_EQ(JS_HasInstance(f, &made), 2);
    ZVObjectBase* prototype = NewObject();
    *f->VariableRef(0) = Obj(prototype);
    ZVObjectBase* child = NewObject();
    child->AddObject(kJSPrototype, prototype, 0);
    RValue childValue = Obj(child), prototypeValue = Obj(prototype);
    // The child's chain reaches the object now in slot 0 at its first link.
    EXPECT_EQ(JS_HasInstance(f, &childValue), 1);
    EXPECT_EQ(JS_HasInstance(f, &prototypeValue), 0) << "the walk starts at the value's prototype";
    // The slot holds a proper object by now, so the 0 is due to the value: a number has no chain
    // to walk.
    EXPECT_EQ(JS_HasInstance(f, &number), 0);
}

}  // namespace
