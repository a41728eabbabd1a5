// Asynchronous buffer saves and loads through their built-ins, with the asynchronous pass run by
// hand and its event 72 recorded instead of fired.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "DsTestSupport.h"
#include "FileAreaFixture.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Buffer/BufferAsync.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Runner/AsyncPass.h"
#include "Files/Support/DsMap.h"
#include "Files/Variable/InstanceVariables.h"
#include "MiscBuiltinFixture.h"
#include "ScriptErrorCatcher.h"

namespace {

// The values of one event, copied when it fires so that tests can compare them after the pass.
struct SaveLoadEvent {
    int32_t number;
    double id, status, error;
};

// Record is a plain function with no access to the fixture, so the list is static. It outlives a
// test, which is why SetUp clears it.
std::vector<SaveLoadEvent>& Events() {
    static std::vector<SaveLoadEvent> events;
    return events;
}

// Gives -99 when the map or the key is missing, so that a missing value cannot pass for a status
// of 0 or 1. The lock is held until the value has been read through the entry pointer.
double MapReal(const char* key) {
    CDsScopedLock lock;
    const CDS_Map* map = g_DsMaps.Get(g_AsyncLoadMap);
    const DsMapEntry* entry = map != nullptr ? map->Find(TestValue::Str(key)) : nullptr;
    return entry != nullptr ? entry->value.real : -99;
}

void Record(int32_t number) { Events().push_back({number, MapReal("id"), MapReal("status"), MapReal("error")}); }

class BufferAsync : public FileAreaTest {
protected:
    // Buffers, built-ins and requests are kept globally, so whatever an earlier test left is
    // dropped first. The function table is freed before the buffer built-ins are registered in it
    // again.
    void SetUp() override {
        FileAreaTest::SetUp();
        m_savedBuiltinName = g_CurrentBuiltinName;
        Buffer_FreeTable();
        Code_Function_Free();
        InitBufferFunctions();
        BufferAsync_Reset();
        Async_DiscardPending();
        Events().clear();
        // The previous runner is kept and put back in TearDown, so later tests do not record into
        // this list.
        m_previous = Async_SetEventRunner(Record);
    }
    // Pending requests and an open group may still name buffers, so they go before the buffer
    // table is freed.
    void TearDown() override {
        Async_DiscardPending();
        BufferAsync_Reset();
        Async_SetEventRunner(m_previous);
        g_CurrentBuiltinName = m_savedBuiltinName;  // Call left it naming a table entry freed below
        Code_Function_Free();
        Buffer_FreeTable();
        FileAreaTest::TearDown();
    }

    static OwnedValue Call(const char* name, std::initializer_list<OwnedValue> arguments = {}) {
        return Builtin_Call(name, arguments);
    }
    static OwnedValue N(double d) { return OwnedValue(d); }
    static OwnedValue S(const char* s) { return OwnedValue(s); }
    static OwnedValue S(const std::string& s) { return OwnedValue(s.c_str()); }

    // A buffer of the kind holding the text's bytes.
    static int32_t BufferWith(const std::string& bytes, int32_t kind = buffer_fixed) {
        // Writes straight into data, so the buffer is exactly as long as the text and its bytes
        // are set without the write built-ins.
        const int32_t index = Buffer_Create(static_cast<int32_t>(bytes.size()), kind, 1);
        for (size_t i = 0; i < bytes.size(); ++i) Buffer_Get(index)->data[i] = static_cast<uint8_t>(bytes[i]);
        return index;
    }
    // The length comes from the buffer's size, so zero bytes are kept. The index must be a live
    // one, as the pointer is not checked.
    static std::string Contents(int32_t index) {
        const IBuffer* buffer = Buffer_Get(index);
        return std::string(reinterpret_cast<const char*>(buffer->data), static_cast<size_t>(buffer->size));
    }

    // A member, so it exists before SetUp runs and until after TearDown.
    ScriptErrorCatcher errors;

private:
    AsyncEventRunner m_previous = nullptr;
    const char* m_savedBuiltinName = "";
};

TEST_F(BufferAsync, SaveWritesTheBytesOfTheCallOnTheNextPass) {
    std::string bytes(100, '\0');
    // A repeating alphabet makes a wrong offset visible: bytes 10 to 14 must read "klmno".
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    const int32_t b = BufferWith(bytes);
    const double id = Call("buffer_save_async", {N(b), S("slot.sav"), N(0), N(100)}).Real();
    const double part = Call("buffer_save_async", {N(b), S("part.sav"), N(10), N(5)}).Real();
    EXPECT_GE(id, 0);
    EXPECT_GT(part, id);
    // The save took its bytes at the call, so the file must still begin with 'a'.
    Buffer_Get(b)->data[0] = 'Z';  // too late to change what is written
    EXPECT_FALSE(fs::exists(save / "default" / "slot.sav"));

    // Runs the pass by hand. Until then no file exists; a save outside a group then lands in the
    // "default" folder.
    HandleAsync();
    EXPECT_EQ(Read(save / "default" / "slot.sav"), bytes);
    EXPECT_EQ(Read(save / "default" / "part.sav"), bytes.substr(10, 5));
    ASSERT_EQ(Events().size(), 2u);
    // Requests are pushed at the head: the later one is delivered first.
    EXPECT_EQ(Events()[0].id, part);
    EXPECT_EQ(Events()[1].id, id);
    for (const SaveLoadEvent& e : Events()) {
        EXPECT_EQ(e.number, kAsyncSaveLoad);
        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.error, 0);
    }
    EXPECT_EQ(Async_PendingCount(), 0);
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
}

TEST_F(BufferAsync, BadIndicesRangesAndLongNamesAreRefusedUnqueued) {
    const int32_t b = BufferWith(std::string(100, 'x'));
    // As long as the limit itself, which is already one character too many.
    const std::string longName(kBufferAsyncPathBytes, 'n');
    // 90 + 20 = 110 runs past the 100 bytes. A size of -1 is refused for a save, although a load
    // takes it to mean the whole file.
    const struct {
        const char* builtin;
        double buffer, offset, size;
        std::string name;
        const char* report;
    } cases[] = {
        {"buffer_save_async", 7, 0, 1, "a", "Illegal Buffer Index"},
        {"buffer_load_async", 7, 0, 1, "a", "Illegal Buffer Index"},
        {"buffer_save_async", double(b), 90, 20, "a", "outside the buffer"},
        {"buffer_save_async", double(b), -1, 5, "a", "outside the buffer"},
        {"buffer_save_async", double(b), 0, -1, "a", "outside the buffer"},
        {"buffer_save_async", double(b), 0, 1, longName, "file name is too long"},
        {"buffer_load_async", double(b), 0, 1, longName, "file name is too long"},
    };
    for (const auto& c : cases) {
        // ReportedOnce expects a single report, so those of the last case must go first.
        ScriptErrorCatcher::Clear();
        EXPECT_EQ(Call(c.builtin, {N(c.buffer), S(c.name), N(c.offset), N(c.size)}).Real(), -1) << c.report;
        EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce(c.report)) << c.builtin << " " << c.report;
    }
    EXPECT_EQ(Async_PendingCount(), 0);
    // A refused call must not leave the buffer counted as in use, or buffer_delete would refuse it
    // from then on.
    EXPECT_EQ(Buffer_Get(b)->inUseCount, 0);
}

TEST_F(BufferAsync, LoadLooksInFourPlacesInOrderAndAMissingFileFails) {
    // Listed in the order they are searched. The text in a file names its place, so the buffer
    // shows which one was used.
    const std::vector<fs::path> places = {save / "default" / "f.dat", game / "default" / "f.dat", save / "f.dat",
                                          game / "f.dat"};
    for (size_t i = 0; i < places.size(); ++i) Write(places[i], "place" + std::to_string(i));
    // A round removes the file it has just loaded and so uncovers the next place. The fifth round,
    // with i equal to 4, finds none.
    for (size_t i = 0; i <= places.size(); ++i) {
        Events().clear();
        // Six bytes, as long as "place0", so a load replaces the contents exactly.
        const int32_t b = BufferWith("------");
        // The id is valid even when no file exists; the failure shows later, as status 0 in the
        // event.
        EXPECT_GE(Call("buffer_load_async", {N(b), S("f.dat"), N(0), N(-1)}).Real(), 0);
        HandleAsync();
        ASSERT_EQ(Events().size(), 1u);
        if (i < places.size()) {
            EXPECT_EQ(Contents(b), "place" + std::to_string(i));
            EXPECT_EQ(Events()[0].status, 1);
            fs::remove(places[i]);
        } else {
            EXPECT_EQ(Contents(b), "------");  // nothing found: the buffer stays as it was
            EXPECT_EQ(Events()[0].status, 0);
        }
    }
}

TEST_F(BufferAsync, LoadGrowsAFixedBufferToOffsetPlusSize) {
    Write(save / "big.dat", std::string(120, 'q'));
    const int32_t fixed = BufferWith(std::string(16, '.'));
    const int32_t whole = BufferWith("..");
    Call("buffer_load_async", {N(fixed), S("big.dat"), N(8), N(100)});
    Call("buffer_load_async", {N(whole), S("big.dat"), N(0), N(-1)});
    HandleAsync();
    // 8 + 100 makes 108 bytes: the first 8 stay, and 100 of the file's 120 follow. With a size of
    // -1 the other buffer grows from 2 bytes to the whole 120.
    EXPECT_EQ(Contents(fixed), std::string(8, '.') + std::string(100, 'q'));
    EXPECT_EQ(Contents(whole), std::string(120, 'q'));
}

TEST_F(BufferAsync, AQueuedLoadKeepsItsBufferOrFailsWithoutTouchingIt) {
    Write(save / "f.dat", "data");
    const int32_t kept = BufferWith("----");
    Call("buffer_load_async", {N(kept), S("f.dat"), N(0), N(-1)});
    // The queued load counts as a use of the buffer, so the built-in refuses to delete it.
    Call("buffer_delete", {N(kept)});
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("Cannot delete buffer, it's in use"));

    // The runner's own deletion ignores the in-use count: the pass must then leave the slot alone.
    const int32_t gone = BufferWith("----");
    Call("buffer_load_async", {N(gone), S("f.dat"), N(0), N(-1)});
    Buffer_Delete(gone);
    // A new buffer takes the freed slot (and often the freed record's address): it is not the
    // load's destination.
    const int32_t newcomer = BufferWith("----");
    // The load now holds an index that is valid again but belongs to another buffer, so checking
    // that the slot is filled would not be enough.
    EXPECT_EQ(newcomer, gone);

    HandleAsync();
    ASSERT_EQ(Events().size(), 2u);
    // The later request comes first: event 0 is the load whose buffer was deleted, event 1 the one
    // that kept it.
    EXPECT_EQ(Events()[0].status, 0);
    EXPECT_EQ(Events()[1].status, 1);
    EXPECT_EQ(Contents(kept), "data");
    EXPECT_EQ(Contents(newcomer), "----");

    // A buffer at the very slot and address of the destination, made after the call: the pass
    // tells it apart by its serial and leaves it alone.
    Call("buffer_load_async", {N(newcomer), S("f.dat"), N(0), N(-1)});
    // A new serial makes this record look like another buffer, without relying on the allocator to
    // reuse an address.
    Buffer_Get(newcomer)->serial = IBuffer::NextSerial();
    HandleAsync();
    ASSERT_EQ(Events().size(), 3u);
    EXPECT_EQ(Events()[2].status, 0);
    EXPECT_EQ(Contents(newcomer), "----");
    Buffer_Get(newcomer)->inUseCount = 0;  // the stand-in never released the count it did not take
    Call("buffer_delete", {N(newcomer)});
    // The finished load has released its use, so the deletion refused earlier now succeeds.
    Call("buffer_delete", {N(kept)});
    EXPECT_EQ(Buffer_Get(kept), nullptr);
}

TEST_F(BufferAsync, AGroupOfSavesIsOneRequestInTheGroupsFolder) {
    const int32_t b = BufferWith("0123456789");
    Call("buffer_async_group_begin", {S("G")});
    // Inside a group -1 means that the call was added, not that it failed. The one id for the
    // whole group comes from buffer_async_group_end.
    EXPECT_EQ(Call("buffer_save_async", {N(b), S("one"), N(0), N(1)}).Real(), -1);
    EXPECT_EQ(Call("buffer_save_async", {N(b), S("two"), N(1), N(2)}).Real(), -1);
    EXPECT_EQ(Call("buffer_save_async", {N(b), S("one"), N(5), N(3)}).Real(), -1);
    const double id = Call("buffer_async_group_end").Real();
    EXPECT_GE(id, 0);
    HandleAsync();
    EXPECT_EQ(Read(save / "G" / "two"), "12");
    // Entries run from the most recent call, so the older call's bytes are written last.
    EXPECT_EQ(Read(save / "G" / "one"), "0");
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].id, id);
    EXPECT_EQ(Events()[0].status, 1);
    // The group is closed: the next call is a request of its own again.
    EXPECT_GE(Call("buffer_save_async", {N(b), S("after"), N(0), N(1)}).Real(), 0);
}

TEST_F(BufferAsync, GroupMisuseIsAFatalError) {
    const int32_t b = BufferWith("0123");
    const std::string longGroup(kBufferAsyncFolderBytes, 'g');
    // A case is a sequence whose last call must raise the error, while the calls before it must
    // raise none.
    const struct {
        std::vector<std::vector<OwnedValue>> calls;  // {name, arguments...}
        const char* report;
    } cases[] = {
        {{{S("buffer_async_group_begin"), S("A")}, {S("buffer_async_group_begin"), S("B")}},
         "only one buffer group at a time"},
        {{{S("buffer_async_group_begin"), S("a b")}}, "Group name should not contain whitespace or slash characters."},
        {{{S("buffer_async_group_begin"), S("a/b")}}, "Group name should not contain whitespace or slash characters."},
        {{{S("buffer_async_group_begin"), S(longGroup)}}, "Group name is too long."},
        {{{S("buffer_async_group_end")}}, "no matching buffer_group_begin"},
        {{{S("buffer_async_group_begin"), S("A")}, {S("buffer_async_group_end")}}, "no content in group to save"},
        {{{S("buffer_async_group_begin"), S("A")},
          {S("buffer_save_async"), N(b), S("x"), N(0), N(1)},
          {S("buffer_load_async"), N(b), S("x"), N(0), N(1)}},
         "mixing async save and loads in the same group"},
    };
    for (const auto& c : cases) {
        // Several cases leave a group open, which would make the next begin fail with the wrong
        // message.
        BufferAsync_Reset();
        ScriptErrorCatcher::Clear();
        for (const auto& call : c.calls)
            Builtin_Call(call[0].Text().c_str(), std::vector<OwnedValue>(call.begin() + 1, call.end()));
        EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce(c.report)) << c.report;
    }
    // No reset follows the last case, whose save had already been accepted into the group, so the
    // error itself must leave no use counted.
    EXPECT_EQ(Buffer_Get(b)->inUseCount, 0);
}

TEST_F(BufferAsync, AGroupOfLoadsMayTakeOnlyItsMostRecentFileFromTheGameFolder) {
    Write(game / "bundled.dat", "B");
    Write(save / "L" / "saved.dat", "S");
    const int32_t first = BufferWith("-");
    const int32_t second = BufferWith("-");
    // Queues two loads in call order and returns what closing the group gives: an id, or -1 when
    // the mix is refused.
    const auto group = [&](const char* older, const char* newer) {
        ScriptErrorCatcher::Clear();
        Call("buffer_async_group_begin", {S("L")});
        Call("buffer_load_async", {N(first), S(older), N(0), N(1)});
        Call("buffer_load_async", {N(second), S(newer), N(0), N(1)});
        return Call("buffer_async_group_end").Real();
    };
    // Here the file from the game folder belongs to the older call, so the group is refused.
    EXPECT_EQ(group("bundled.dat", "saved.dat"), -1);
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("Do not mix buffer loads from bundle and savedata in one group."));
    // The log shows the files being checked from the most recent call back to the oldest.
    EXPECT_NE(Log().find("LOAD: checking file saved.dat\nLOAD: checking file bundled.dat\n"
                         "LOAD: numFiles 2, numBundleFiles 1\n"),
              std::string::npos);
    // The refused group must give up its hold on the buffers it had collected.
    EXPECT_EQ(Buffer_Get(first)->inUseCount, 0);

    // The same two files in the other order are accepted: the bundled one is now the most recent
    // call.
    EXPECT_GE(group("saved.dat", "bundled.dat"), 0);
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
    HandleAsync();
    EXPECT_EQ(Contents(first), "S");
    EXPECT_EQ(Contents(second), "B");
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].status, 1);
}

TEST_F(BufferAsync, GroupOptionsAnswerByTable) {
    EXPECT_EQ(Call("buffer_async_group_option", {S("subtitle"), S("Saving")}).Real(), 1);
    EXPECT_EQ(Call("buffer_async_group_option", {S("showdialog"), N(1)}).Real(), 1);
    // The answer 0 does not mean that the value was ignored: the index 3 is stored all the same.
    EXPECT_EQ(Call("buffer_async_group_option", {S("savepadindex"), N(3)}).Real(), 0);
    // Option names are case-sensitive, so this one is unknown and the "Saving" set above stays. A
    // name that is not a string also gives 0.
    EXPECT_EQ(Call("buffer_async_group_option", {S("Subtitle"), S("x")}).Real(), 0);
    EXPECT_EQ(Call("buffer_async_group_option", {N(1), S("x")}).Real(), 0);
    EXPECT_EQ(BufferAsync_GetGroupOptions().subtitle, "Saving");
    EXPECT_TRUE(BufferAsync_GetGroupOptions().showDialog);
    EXPECT_EQ(BufferAsync_GetGroupOptions().savePadIndex, 3);
    EXPECT_NE(Log().find("unknown option Subtitle passed to F_BUFFER_Async_Group_Option\n"), std::string::npos);
}

}  // namespace
