// The Object constructor with its static methods and the Object prototype object with the methods
// every ordinary object inherits.
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Javascript/JSArray.h"
#include "Files/Javascript/JSBuiltins.h"
#include "Files/Javascript/JSConvert.h"
#include "Files/Javascript/JSEnumerate.h"
#include "Files/Javascript/JSThrow.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueString.h"

namespace {

// Whatever result held is released before the overwrite, so result must already be initialised
// when this is called.
void SetBool(RValue* result, bool truth) {
    RValue_Release(result);
    *result = RValue_MakeBool(truth);
}

// A null object pointer becomes the script value null, so the object kind is never paired with a
// null pointer here.
void SetObject(RValue* result, ZVObjectBase* object) {
    RValue_Release(result);
    *result = RValue_MakeUndefined();
    if (object == nullptr) {
        result->kind = VALUE_NULL;
        return;
    }
    result->obj = object;
    result->kind = VALUE_OBJECT;
}

// Argument 0 as the object a static method works on; null (TypeError raised) otherwise.
ZVObjectBase* ObjectArgument(int32_t argc, RValue* args) {
    // An object-kind value whose pointer is null is refused like a non-object. On null the callers
    // return at once and leave result as it was.
    if (argc >= 1 && args[0].Kind() == VALUE_OBJECT && args[0].obj != nullptr) return args[0].obj;
    JS_ThrowNoMessage();
    return nullptr;
}

// The own names of an object (internal names skipped), all of them or the enumerable ones.
std::vector<std::string> OwnNames(ZVObjectBase* object, uint32_t mask) {
    // The names are copied out of the walk, so callers may add, redefine or replace properties
    // while they loop over the list. A mask of 0 asks for all names, kRValueEnumerable for the
    // enumerable ones.
    std::vector<std::string> names;
    CPropertyIterator walk(object, mask);
    RValue name;
    RValue_InitUnset(&name);
    while (walk.Next(&name)) {
        if (const char* text = RValue_GetStringText(&name)) names.emplace_back(text);
        RValue_Release(&name);
    }
    return names;
}

// The property name an argument gives: its ToString. False when the conversion threw or (with the
// message raised) failed; a missing argument is the name "undefined".
bool NameArgument(int32_t argc, RValue* args, int32_t at, std::string* name, const char* failure) {
    // Stands in for an argument beyond argc. Converting it like a real argument is what yields the
    // name "undefined".
    RValue undefined = RValue_MakeUndefined();
    RValue text;
    RValue_InitUnset(&text);
    const int32_t answer = JS_ToString(&text, at < argc ? &args[at] : &undefined);
    if (answer == kJSDone && RValue_GetStringText(&text) != nullptr) {
        *name = RValue_GetStringText(&text);
        RValue_Release(&text);
        return true;
    }
    RValue_Release(&text);
    // When the conversion threw, an exception is already on its way, so no second one is raised
    // over it. A finished conversion that gave no text is reported as a failure too.
    if (answer != kJSThrown) JS_ThrowTypeError(failure);
    return false;
}

// The property need not be initialised by the caller, since it is made unset here first. The
// caller owns what comes back and has to release it.
void OwnProperty(ZVObjectBase* object, const std::string& name, RValue* property) {
    RValue_InitUnset(property);
    JS_GetOwnProperty(object, property, name.c_str());
}

// --- The constructor's static methods ------------------------------------------------------------

JS_METHOD(GetPrototypeOf) {
    ZVObjectBase* object = ObjectArgument(argc, args);
    if (object != nullptr) SetObject(result, JS_PrototypeOf(object));
}

JS_METHOD(GetOwnPropertyDescriptor) {
    ZVObjectBase* object = ObjectArgument(argc, args);
    std::string name;
    // The object is checked before the name is converted, so a bad first argument raises its error
    // without running the conversion of the second.
    if (object == nullptr || !NameArgument(argc, args, 1, &name, "Could not convert property name to a string")) return;
    RValue property;
    OwnProperty(object, name, &property);
    // The descriptor object is built straight into result from the property's value and flags,
    // after which the local property is released.
    JS_FromPropertyDescriptor(result, &property);
    RValue_Release(&property);
}

// An Array of the own names, each a string element with flags 7.
void NamesArray(RValue* result, ZVObjectBase* object, uint32_t mask) {
    const std::vector<std::string> names = OwnNames(object, mask);
    RValue array;
    RValue_InitUnset(&array);
    // The length is fixed from the finished name list before any element is written, so element i
    // is the i-th name walked. For own names a and b the array has length 2, with "a" at 0 and "b"
    // at 1.
    if (!JS_NewArray(&array, static_cast<int32_t>(names.size()))) return JS_ThrowRangeError("NoMessage");
    for (size_t i = 0; i < names.size(); ++i) {
        RValue element;
        RValue_InitUnset(&element);
        RValue_SetString(&element, names[i].c_str());
        JS_ElementStore_Set(array.obj, static_cast<uint32_t>(i), &element);
        RValue_Release(&element);
    }
    // result is replaced only once the array is complete. The array's ownership moves into result,
    // which is why the local is not released.
    RValue_Release(result);
    *result = array;
}

JS_METHOD(GetOwnPropertyNames) {
    if (ZVObjectBase* object = ObjectArgument(argc, args)) NamesArray(result, object, 0);
}
JS_METHOD(Keys) {
    if (ZVObjectBase* object = ObjectArgument(argc, args)) NamesArray(result, object, kRValueEnumerable);
}

// Defines every enumerable own property of properties on object as a descriptor; every descriptor
// is read before the first definition. False with the TypeError raised.
bool DefineFrom(ZVObjectBase* object, const RValue* properties) {
    RValue source;
    RValue_InitUnset(&source);
    // A failed conversion and one that gives something other than an object end in the same
    // TypeError, before the target object is touched.
    if (JS_ToObjectNoWrap(&source, properties) != kJSDone || source.Kind() != VALUE_OBJECT) {
        RValue_Release(&source);
        JS_ThrowNoMessage();
        return false;
    }
    // A descriptor waiting for the second pass, with its property name and the record of named
    // fields that JS_CompleteDescriptor needs.
    struct Entry {
        std::string name;
        RValue descriptor;
        uint32_t named;
    };
    std::vector<Entry> entries;
    bool valid = true;
    for (const std::string& name : OwnNames(source.obj, kRValueEnumerable)) {
        RValue value;
        RValue_InitUnset(&value);
        JS_Get(source.obj, &value, name.c_str());
        // A property that reads as unset gives no descriptor and is passed over, not treated as an
        // error.
        if (value.Kind() == VALUE_UNSET) continue;
        Entry entry{name, RValue_MakeUnset(), 0};
        valid = JS_ToPropertyDescriptor(&entry.descriptor, &value, &entry.named) == 0;
        RValue_Release(&value);
        // The entry is queued even when its conversion failed, so that the second loop releases
        // its descriptor along with the others.
        entries.push_back(entry);
        // Leaving with valid false means the second loop defines nothing, so one malformed
        // descriptor keeps the whole set off the object.
        if (!valid) break;
    }
    // This loop visits every entry even after a refusal, because it also releases the descriptors.
    // If a is accepted, b refused and c still waiting, a stays defined, c is not attempted, and
    // all three are released.
    for (Entry& entry : entries) {
        if (valid) {
            JS_CompleteDescriptor(object, entry.name.c_str(), &entry.descriptor, entry.named);
            valid = JS_DefineOwnProperty(object, entry.name.c_str(), &entry.descriptor, 1) != kJSDefineRefusedThrow;
        }
        RValue_Release(&entry.descriptor);
    }
    RValue_Release(&source);
    // The error is raised once, after all temporaries are released, whichever pass failed.
    if (!valid) JS_ThrowNoMessage();
    return valid;
}

JS_METHOD(Create) {
    // null is a valid prototype and gives an object that inherits nothing; a missing argument or
    // any other non-object kind is refused.
    if (argc < 1 || (args[0].Kind() != VALUE_OBJECT && args[0].Kind() != VALUE_NULL)) return JS_ThrowNoMessage();
    RValue made;
    RValue_InitUnset(&made);
    ZVObjectBase* object = JS_NewObjectValue(&made);
    // The internal prototype entry is written in both cases, replacing whatever link the new
    // object started with. This happens before the properties are defined, so definitions already
    // see the final chain.
    if (args[0].Kind() == VALUE_OBJECT) object->AddObject(kJSPrototype, args[0].obj, 0);
    else object->AddNull(kJSPrototype, 0);
    // The second argument is optional, but one that is present must convert, even if it is
    // undefined. On failure the half-built object is released and result is left alone.
    if (argc >= 2 && !DefineFrom(object, &args[1])) return RValue_Release(&made);
    RValue_Release(result);
    *result = made;
}

JS_METHOD(DefineProperty) {
    ZVObjectBase* object = ObjectArgument(argc, args);
    std::string name;
    if (object == nullptr || !NameArgument(argc, args, 1, &name, "NoMessage")) return;
    RValue descriptor;
    RValue_InitUnset(&descriptor);
    // A missing third argument goes through the same conversion as an explicit undefined, so both
    // end the same way.
    RValue undefined = RValue_MakeUndefined();
    uint32_t named = 0;
    bool valid = JS_ToPropertyDescriptor(&descriptor, argc > 2 ? &args[2] : &undefined, &named) == 0;
    if (valid) {
        // Completion takes the named fields reported by the conversion and has to run before the
        // definition, which expects the finished descriptor.
        JS_CompleteDescriptor(object, name.c_str(), &descriptor, named);
        // Just the throwing refusal counts as failure; every other answer lets the call succeed.
        valid = JS_DefineOwnProperty(object, name.c_str(), &descriptor, 1) != kJSDefineRefusedThrow;
    }
    RValue_Release(&descriptor);
    if (!valid) return JS_ThrowNoMessage();
    // The object passed in is itself the return value, so calls can be chained.
    SetObject(result, object);
}

JS_METHOD(DefineProperties) {
    ZVObjectBase* object = ObjectArgument(argc, args);
    if (object == nullptr) return;
    RValue undefined = RValue_MakeUndefined();
    // DefineFrom raises its own TypeError, so a false answer needs nothing more here.
    if (DefineFrom(object, argc > 1 ? &args[1] : &undefined)) SetObject(result, object);
}

// seal and freeze: every own property loses the bits, then the object stops being extensible. A
// game instance has no own-property hook, so its properties (the built-in variables' accessors
// among them) stay as they are and only its extensibility changes.
void Restrict(RValue* result, int32_t argc, RValue* args, uint32_t clearedBits) {
    ZVObjectBase* object = ObjectArgument(argc, args);
    if (object == nullptr) return;
    const bool instance = object->objectKind == kObjectKindInstance;
    const bool array = std::strcmp(JS_ClassOf(object), "Array") == 0;
    // Mask 0 brings in the non-enumerable names as well, since they lose the bits too. For an
    // instance the list is empty and the loop does not run.
    for (const std::string& name : instance ? std::vector<std::string>{} : OwnNames(object, 0)) {
        // An Array's length stays the live length of its elements (a snapshot would go stale at
        // the next write); its attributes lose the bits, which the length setter honours.
        RValue* stored = JS_OwnPropertySlot(object, name.c_str());
        // All the conditions are needed: a length on an object of another class, or one stored as
        // plain data, takes the general path below.
        if (array && name == "length" && stored != nullptr && JS_AccessorOf(stored) != nullptr) {
            stored->flags &= ~clearedBits;
            continue;
        }
        RValue property;
        OwnProperty(object, name, &property);
        // An accessor property reads as its getter's value and becomes a data property holding it
        // with the stored attributes less the bits: a redefinition would refuse to turn a fixed
        // accessor into data, and would keep a configurable one configurable.
        int32_t answer = kJSDefineStored;
        // This branch writes the slot directly and leaves answer at its starting value, so it
        // cannot end in the refusal test below.
        if (stored != nullptr && JS_AccessorOf(stored) != nullptr) {
            property.flags = stored->flags & ~clearedBits;
            object->AddRValue(name.c_str(), &property, property.flags);
        } else {
            // Bits outside the mask survive. A writable, enumerable and configurable property ends
            // as writable and enumerable after seal, and as enumerable alone after freeze.
            property.flags &= ~clearedBits;
            answer = JS_DefaultDefineOwnProperty(object, name.c_str(), &property, 1);
        }
        RValue_Release(&property);
        // A refusal ends the work before the extensible entry is written, so the object stays as
        // extensible as it was.
        if (answer == kJSDefineRefusedThrow) return JS_ThrowNoMessage();
    }
    object->AddReal(kJSExtensible, 0.0, 0);
    SetObject(result, object);
}

// Sealing leaves the writable bit alone, so values can still be assigned; freezing clears it as
// well.
JS_METHOD(Seal) { Restrict(result, argc, args, kRValueConfigurable); }
JS_METHOD(Freeze) { Restrict(result, argc, args, kRValueConfigurable | kRValueWritable); }

JS_METHOD(PreventExtensions) {
    ZVObjectBase* object = ObjectArgument(argc, args);
    if (object == nullptr) return;
    // A missing entry is made, as 0.
    if (RValue* extensible = JS_OwnPropertySlot(object, kJSExtensible)) {
        // The entry is overwritten in place, so the value it held has to be released first.
        RValue_Release(extensible);
        *extensible = RValue_MakeReal(0.0);
    } else {
        object->AddReal(kJSExtensible, 0.0, 0);
    }
    SetObject(result, object);
}

// isSealed and isFrozen over the enumerable own properties.
void RestrictedTest(RValue* result, int32_t argc, RValue* args, bool frozen) {
    ZVObjectBase* object = ObjectArgument(argc, args);
    if (object == nullptr) return;
    // Starting from true means an object with no enumerable properties is judged by its
    // extensibility alone.
    bool answer = true;
    for (const std::string& name : OwnNames(object, kRValueEnumerable)) {
        RValue property;
        OwnProperty(object, name, &property);
        if ((property.flags & kRValueConfigurable) != 0) answer = false;
        // Accessors have no writable attribute of their own, so the bit is tested on data
        // properties only, and only for isFrozen.
        if (frozen && JS_IsDataDescriptor(&property) && (property.flags & kRValueWritable) != 0) answer = false;
        RValue_Release(&property);
        if (!answer) break;
    }
    // Both halves must hold: an object whose properties are all fixed still answers false while
    // new ones can be added.
    SetBool(result, answer && !object->IsExtensible());
}

JS_METHOD(IsSealed) { RestrictedTest(result, argc, args, false); }
JS_METHOD(IsFrozen) { RestrictedTest(result, argc, args, true); }

JS_METHOD(IsExtensible) {
    ZVObjectBase* object = ObjectArgument(argc, args);
    if (object == nullptr) return;
    const RValue* extensible = JS_OwnPropertySlot(object, kJSExtensible);
    // Every object is expected to carry this entry, so its absence is reported as an internal
    // error instead of being read as true or false.
    if (extensible == nullptr || extensible->Kind() == VALUE_UNSET) {
        ScriptError("%s", "Object is missing [[Extensible]] this should not happen");
        return;
    }
    // The runtime stores the entry as a real, which is compared directly; any other kind goes
    // through the usual truth conversion.
    SetBool(result, extensible->Kind() == VALUE_REAL ? extensible->real != 0.0 : JS_ToBoolean(extensible));
}

// --- The prototype's methods ---------------------------------------------------------------------

JS_METHOD(ObjectToString) {
    // An object of class Array gives "[object Array]".
    const std::string text = std::string("[object ") + JS_ClassOf(thisObject) + "]";
    RValue_SetString(result, text.c_str());
}

JS_METHOD(ToLocaleString) {
    RValue method;
    RValue_InitUnset(&method);
    // The lookup goes through the object, so a toString that overrides the built-in one is the one
    // called. With no this object the method stays unset and the callable test below raises the
    // error.
    if (thisObject != nullptr) JS_GetProperty(thisObject, &method, "toString");
    if (!JS_IsCallable(&method)) {
        RValue_Release(&method);
        return JS_ThrowNoMessage();
    }
    // The call writes its answer straight into result. The method is released only afterwards,
    // because the call still uses its object.
    JS_CallFunction(method.obj, thisObject, result, 0, nullptr);
    RValue_Release(&method);
}

// With no this object the answer is null, through SetObject.
JS_METHOD(ValueOf) { SetObject(result, thisObject); }

JS_METHOD(HasOwnProperty) {
    std::string name;
    if (!NameArgument(argc, args, 0, &name, "NoMessage")) return;
    RValue property;
    RValue_InitUnset(&property);
    if (thisObject != nullptr) JS_GetOwnProperty(thisObject, &property, name.c_str());
    // Presence is judged by the kind alone, so an own property whose value is undefined still
    // counts as present.
    const bool own = property.Kind() != VALUE_UNSET;
    RValue_Release(&property);
    SetBool(result, own);
}

JS_METHOD(IsPrototypeOf) {
    RValue_Release(result);
    // A value that is not an object has no prototype chain, so the answer is 0 without a walk.
    if (argc < 1 || args[0].Kind() != VALUE_OBJECT || args[0].obj == nullptr) {
        *result = RValue_MakeReal(0.0);
        return;
    }
    bool found = false;
    // Bounded: a prototype cycle made through raw internal writes cannot hang the walk.
    ZVObjectBase* at = JS_PrototypeOf(args[0].obj);
    // The walk starts at the argument's prototype, not at the argument, so an object is not its
    // own prototype. If a inherits from b and b from c, then c.isPrototypeOf(a) fails on b,
    // matches on c and stops.
    for (int32_t depth = 0; at != nullptr && depth < 10000 && !found; ++depth, at = JS_PrototypeOf(at))
        found = at == thisObject;
    *result = RValue_MakeBool(found);
}

JS_METHOD(PropertyIsEnumerable) {
    std::string name;
    if (!NameArgument(argc, args, 0, &name, "NoMessage")) return;
    // Elements of Arrays and Arguments objects are own properties beside the named ones.
    const RValue* own = thisObject != nullptr ? JS_ElementSlot(thisObject, name.c_str()) : nullptr;
    // An unset element slot counts as no element, and the name is then looked up among the named
    // properties.
    if (own == nullptr || own->Kind() == VALUE_UNSET)
        own = thisObject != nullptr ? JS_OwnPropertySlot(thisObject, name.c_str()) : nullptr;
    const bool enumerable = own != nullptr && own->Kind() != VALUE_UNSET && own->Kind() != VALUE_UNDEFINED &&
                            (own->flags & kRValueEnumerable) != 0;
    RValue_Release(result);
    *result = RValue_MakeReal(enumerable ? 1.0 : 0.0);
}

// --- Object called and constructed ---------------------------------------------------------------

JS_METHOD(ObjectCall) {
    // No argument, undefined and null all skip the conversion and reach the new empty object at
    // the end.
    if (argc >= 1 && args[0].Kind() != VALUE_UNDEFINED && args[0].Kind() != VALUE_NULL) {
        switch (args[0].Kind()) {
            case VALUE_REAL: case VALUE_INT32: case VALUE_STRING: case VALUE_BOOL: case VALUE_OBJECT: {
                RValue wrapped;
                RValue_InitUnset(&wrapped);
                // The conversion goes into a local, so a failed one leaves result untouched.
                if (F_JS_ToObject(&wrapped, &args[0]) == kJSDone) {
                    RValue_Release(result);
                    *result = wrapped;
                } else {
                    RValue_Release(&wrapped);
                }
                return;
            }
            default: return ScriptError("Calling ToObject on an unhandled type %d", static_cast<int32_t>(args[0].Kind()));
        }
    }
    JS_NewObjectValue(result);
}

BUILTIN(F_JS_ObjectConstruct) {
    if (argc >= 1) {
        switch (args[0].Kind()) {
            case VALUE_OBJECT:
                // Constructing from an object makes no new one; the same object is handed back.
                if (args[0].obj != nullptr) return SetObject(result, args[0].obj);
                break;
            case VALUE_REAL: case VALUE_STRING: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL: {
                RValue wrapped;
                RValue_InitUnset(&wrapped);
                // Success alone is not enough: the converted value must really be an object,
                // because a constructor has to yield one.
                if (F_JS_ToObject(&wrapped, &args[0]) != kJSDone || wrapped.Kind() != VALUE_OBJECT) {
                    RValue_Release(&wrapped);
                    return JS_ThrowTypeError("Could not convert argument to new Object");
                }
                RValue_Release(result);
                *result = wrapped;
                return;
            }
            // Kinds without a wrapper, undefined and null among them, fall through to a new empty
            // object, as does an object value with a null pointer.
            default: break;
        }
    }
    JS_NewObjectValue(result);
}

// Installed on the shared Object prototype by JS_InitObject, so each of these works on thisObject.
const JSMethodRow kPrototypeMethods[] = {
    {"toString", ObjectToString, 0},
    {"toLocaleString", ToLocaleString, 0},
    {"valueOf", ValueOf, 0},
    {"hasOwnProperty", HasOwnProperty, 0},
    {"isPrototypeOf", IsPrototypeOf, 0},
    {"propertyIsEnumerable", PropertyIsEnumerable, 0},
};

// Installed on the constructor itself, so these take their object from the first argument and
// ignore thisObject.
const JSMethodRow kStaticMethods[] = {
    {"getPrototypeOf", GetPrototypeOf, 1},
    {"getOwnPropertyDescriptor", GetOwnPropertyDescriptor, 2},
    {"getOwnPropertyNames", GetOwnPropertyNames, 1},
    {"create", Create, 2},
    {"defineProperty", DefineProperty, 3},
    {"defineProperties", DefineProperties, 2},
    {"seal", Seal, 1},
    {"freeze", Freeze, 1},
    {"preventExtensions", PreventExtensions, 1},
    {"isSealed", IsSealed, 1},
    {"isFrozen", IsFrozen, 1},
    {"isExtensible", IsExtensible, 1},
    {"keys", Keys, 1},
};

}  // namespace

// Links the constructor and the prototype to each other, fills both with their methods and
// publishes the constructor as a global.
void JS_InitObject() {
    ZVObjectBase* constructor = JS_NewMethod(ObjectCall, 1);
    ZVObjectBase* prototype = JS_ObjectPrototype();
    // The null link ends every chain that reaches this object, which is what stops the walk in
    // IsPrototypeOf.
    prototype->AddNull(kJSPrototype, kJSAttributesMethod);
    prototype->AddString(kJSClass, "Object", 0);
    // IsExtensible reports an error for an object without this entry, so the prototype needs one
    // like any other object.
    prototype->AddReal(kJSExtensible, 1.0, 0);
    prototype->AddObject("constructor", constructor, kJSAttributesMethod);
    JS_DefineMethods(prototype, kPrototypeMethods);
    // Functions inherit from the Object prototype through this link, so methods such as
    // hasOwnProperty work on them too.
    JS_FunctionPrototype()->AddObject(kJSPrototype, prototype, 0);
    JS_DefineMethods(constructor, kStaticMethods);
    // A plain call runs ObjectCall, while construction has its own entry point, stored here as a
    // raw pointer.
    constructor->AddPtr("[[Construct]]", reinterpret_cast<void*>(&F_JS_ObjectConstruct), 0);
    // Variable 0 of the constructor is overwritten in place with the prototype. The old value is
    // released first, and the kind is set last, once the pointer and flags are in place.
    if (RValue* slot = constructor->VariableRef(0)) {
        RValue_Release(slot);
        slot->obj = prototype;
        slot->flags = kJSAttributesMethod;
        slot->kind = VALUE_OBJECT;
    }
    // Publishing comes last, so the global name never refers to a half-filled constructor.
    JS_DefineGlobalObject("Object", constructor, 0);
}
