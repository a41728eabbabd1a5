// Object values through the codec of a saved game: written as the blocks write them (their kind word
// alone) with the objects section after them, read back into values that take their objects once
// the section is read. Structures come back with their attributes, shared and cyclic as they were;
// a native the runtime cannot name again loads as null and the save says so; a damaged section
// gives back everything it made.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LineCatcher.h"
#include "ObjectModeFixture.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Buffer/RValueSave.h"
#include "Files/Javascript/JSArray.h"
#include "Files/Support/Common.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/SavedObjects.h"

namespace {

void Ignore(const char*, bool) {}
void Native(RValue*, CInstance*, CInstance*, int32_t, RValue*, ZVObjectBase*) {}
CInstance* NoInstance(int32_t, void*) { return nullptr; }

RValue Obj(ZVObjectBase* o) {
    RValue r = RValue_MakeUndefined();
    r.obj = o;
    r.kind = VALUE_OBJECT;
    return r;
}

class SavedObjects : public ObjectModeFixture {
protected:
    void SetUp() override { Open(2, Ignore); }

    // The values written as a saved game's blocks write them, then the section.
    static std::vector<uint8_t> Write(const std::vector<RValue>& values) {
        IBuffer buffer(64, buffer_grow, 1);
        {
            SavedObjectsWriter writer;
            for (const RValue& value : values) RValue_Save(&value, &buffer);
            writer.Write(&buffer);
        }
        return {buffer.data, buffer.data + buffer.position};
    }
    // Reads count values (the last one dropped when skipLast) and the section; the values read
    // are kept until the test ends.
    bool Read(std::vector<uint8_t> bytes, size_t count, bool skipLast = false) {
        IBuffer buffer(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_fixed, 1, false);
        m_read.assign(count, RValue_MakeUndefined());
        SavedObjectsReader reader;
        for (size_t i = 0; i < count; ++i) {
            if (skipLast && i + 1 == count)
                RValue_Skip(&buffer);
            else
                RValue_Load(&m_read[i], &buffer);
        }
        reader.Stop();
        if (!reader.Parse(&buffer, NoInstance, NoInstance, nullptr)) return false;
        reader.Apply();
        for (const RValue& value : m_read) m_held.push_back(value);
        return true;
    }
    static RValue Own(ZVObjectBase* object, const char* name) {
        const RValue* slot = JS_OwnPropertySlot(object, name);
        return slot != nullptr ? *slot : RValue_MakeUnset();
    }

    std::vector<RValue> m_read;
};

TEST_F(SavedObjects, StructuresComeBackSharedCyclicAndWithTheirAttributes) {
    ZVObjectBase* o = NewObject();
    ZVObjectBase* shared = NewObject();
    shared->AddReal("v", 2.0, kJSAttributesAssigned);
    o->AddReal("a", 1.0, kJSAttributesAssigned);
    o->AddString("hidden", "h", kRValueWritable);
    const RValue self = Obj(o), other = Obj(shared);
    o->AddRValue("me", &self, kJSAttributesAssigned);
    o->AddRValue("s1", &other, kJSAttributesAssigned);
    o->AddRValue("s2", &other, kJSAttributesAssigned);
    o->AddPtr("p", reinterpret_cast<void*>(0x1234), kJSAttributesAssigned);
    // A value array of one row: 0, "x".
    RValue rows = RValue_MakeUndefined();
    rows.kind = VALUE_ARRAY;
    rows.arr = RValueArray_Create(&rows);
    ASSERT_TRUE(RValueArray_GrowRows(rows.arr, 1) && RValueArray_GrowRow(rows.arr, 0, 2));
    RValue_CreateString(&rows.arr->rows[0].items[1], "x");
    o->AddRValue("rows", &rows, kJSAttributesAssigned);
    m_held.push_back(rows);
    m_held.push_back(RValue_MakeUnset());
    ASSERT_TRUE(JS_NewArray(&m_held.back(), 0));
    ZVObjectBase* array = m_held.back().obj;
    const RValue three = RValue_MakeReal(3);
    JS_ElementStore_SetFlagged(array, 1, &three, kJSAttributesAssigned);
    o->AddRValue("list", &m_held.back(), kJSAttributesAssigned);
    // A value written after it and dropped by the reader changes nothing.
    ASSERT_TRUE(Read(Write({self, other}), 2, true));

    ZVObjectBase* back = m_read[0].obj;
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back, o);                                     // a new object, as in a new process
    ZVObjectBase* const objectPrototype = JS_ObjectPrototype();
    EXPECT_EQ(JS_PrototypeOf(back), objectPrototype);  // the runtime's own, named, not copied
    EXPECT_EQ(Own(back, "a").real, 1.0);
    const RValue hidden = Own(back, "hidden");
    EXPECT_EQ(hidden.flags, kRValueWritable);
    EXPECT_STREQ(RValue_GetStringText(&hidden), "h");
    EXPECT_EQ(Own(back, "me").obj, back);
    ASSERT_NE(Own(back, "s1").obj, nullptr);
    EXPECT_EQ(Own(back, "s1").obj, Own(back, "s2").obj);
    EXPECT_EQ(Own(Own(back, "s1").obj, "v").real, 2.0);
    EXPECT_EQ(Own(back, "p").ptr, reinterpret_cast<void*>(0x1234));
    const RValue rowsBack = Own(back, "rows");
    ASSERT_EQ(rowsBack.Kind(), VALUE_ARRAY);
    ASSERT_EQ(rowsBack.arr->rowCount, 1);
    ASSERT_EQ(rowsBack.arr->rows[0].length, 2);
    EXPECT_STREQ(RValue_GetStringText(&rowsBack.arr->rows[0].items[1]), "x");
    // The Array keeps its elements and reads its length through the runtime's shared accessor.
    ZVObjectBase* list = Own(back, "list").obj;
    ASSERT_NE(list, nullptr);
    RValue length = RValue_MakeUnset();
    JS_Get(list, &length, "length");
    EXPECT_EQ(length.real, 2.0);
    RValue element = RValue_MakeUnset();
    JS_Get(list, &element, "1");
    EXPECT_EQ(element.real, 3.0);
    EXPECT_EQ(m_read[1].obj, nullptr);  // dropped
}

TEST_F(SavedObjects, ANativeTheRuntimeCannotNameLoadsAsNullAndTheSaveSaysSo) {
    ZVObjectBase* o = NewObject();
    const RValue native = Obj(JS_NewNativeFunction(Native));
    o->AddRValue("f", &native, kJSAttributesAssigned);
    o->AddReal("kept", 5.0, kJSAttributesAssigned);
    LineCatcher debug(DebugConsole);
    const std::vector<uint8_t> bytes = Write({Obj(o)});
    EXPECT_EQ(debug.lines, std::vector<std::string>{"WARNING: game_save cannot keep 1 script object(s) (native "
                                                    "functions the runtime does not name); they load as null\n"});
    ASSERT_TRUE(Read(bytes, 1));
    ZVObjectBase* back = m_read[0].obj;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Own(back, "kept").real, 5.0);
    EXPECT_EQ(Own(back, "f").Kind(), VALUE_OBJECT);
    EXPECT_EQ(Own(back, "f").obj, nullptr);
}

TEST_F(SavedObjects, ADamagedSectionIsRefusedAndGivesBackWhatItMade) {
    ZVObjectBase* o = NewObject();
    ZVObjectBase* inner = NewObject();
    inner->AddString("t", "text", kJSAttributesAssigned);
    const RValue value = Obj(inner);
    o->AddRValue("inner", &value, kJSAttributesAssigned);
    const std::vector<uint8_t> bytes = Write({Obj(o)});
    const int32_t objects = g_GCObjectTable.count;
    // Cut inside the section (the value's kind word takes the first four bytes), and a slot count
    // no package could ask for.
    for (size_t cut = 8; cut < bytes.size(); cut += 7) {
        EXPECT_FALSE(Read(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)), 1)) << cut;
        EXPECT_EQ(g_GCObjectTable.count, objects) << cut;
    }
}

}  // namespace
