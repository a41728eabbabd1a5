/*
 * Serialises the static structure of the loaded game so that a debugger can show names and match
 * bytecode to objects, scripts, rooms and time lines. Debug_WriteGameStructure writes the tagged
 * sections in a fixed order into one reply, and Debug_SendGameStructure sends it. Where entries
 * may be skipped, a section reserves its count with CountPlaceholder and patches it once the
 * entries are written. Handlers and scripts refer to the code section by code index and address
 * rather than repeating the bytecode.
 */
#include "Files/Debug/DebugGameData.h"

#include "Files/Buffer/Buffer.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/DebugSymbols.h"
#include "Files/Code/VM_Variable.h"
#include "Files/Debug/DebugRecords.h"
#include "Files/Debug/DebugServer.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Package.h"
#include "Files/Script/Script.h"
#include "Files/Support/Common.h"
#include "Files/TimeLine/TimeLine.h"
#include "Files/Variable/BuiltinVariables.h"

namespace {

constexpr uint32_t kOsType = 0;

// The code index and bytecode address of an entry (a handler, a script, a room's code).
void WriteCodeReference(DebugWriter& out, const CCode* code) {
    // Without code the index is -1, which goes out as 0xFFFFFFFF. The address is written in that
    // case too, so a reference has the same size either way.
    out.U32(static_cast<uint32_t>(code != nullptr ? code->index : -1));
    out.U64(Debug_CodeAddress(code));
}

void WriteCodeSection(DebugWriter& out) {
    // The entries form a linked list, so their number is known only after the walk and is patched
    // in at the end.
    const int32_t count = out.CountPlaceholder();
    uint32_t n = 0;
    for (const CCode* code = Code_FirstEntry(); code != nullptr; code = code->next) {
        const VMBuffer* blob = code->code;
        // An entry without bytecode is still listed, with length 0, so its index and name reach
        // the debugger.
        Debug_WriteCodeEntry(out, code->index, code->name, blob != nullptr ? blob->words : nullptr,
                             blob != nullptr ? blob->size : 0);
        ++n;
    }
    out.Patch(count, n);
}

void WriteObjectSection(DebugWriter& out) {
    const int32_t count = out.CountPlaceholder();
    uint32_t n = 0;
    for (int32_t index = 0; index < Object_Count(); ++index) {
        const CObjectType* object = Object_Get(index);
        // Empty slots are left out, which is why each record carries its own index and the count
        // is patched afterwards.
        if (object == nullptr) continue;
        out.U32(static_cast<uint32_t>(index));
        out.U32(object->flags);
        out.U32(static_cast<uint32_t>(object->spriteIndex));
        out.U32(static_cast<uint32_t>(object->maskIndex));
        out.U32(static_cast<uint32_t>(object->depth));
        out.U32(static_cast<uint32_t>(object->parentIndex));
        out.String(object->name.empty() ? nullptr : object->name.c_str());
        // Each row gets a count even when nothing in it is defined, because the row's position is
        // the only thing that identifies it. Within a row the subtype is written out: handlers at
        // 0 and 3 give the count 2, then records for 0 and 3.
        for (const std::vector<CEvent*>& row : object->events) {
            const int32_t defined = out.CountPlaceholder();
            uint32_t events = 0;
            for (size_t subtype = 0; subtype < row.size(); ++subtype) {
                const CEvent* event = row[subtype];
                if (event == nullptr || event->defined == nullptr) continue;
                out.U32(static_cast<uint32_t>(subtype));
                WriteCodeReference(out, event->code);
                out.String(event->code != nullptr ? event->code->name : nullptr);
                ++events;
            }
            out.Patch(defined, events);
        }
        ++n;
    }
    out.Patch(count, n);
}

void WriteScriptSection(DebugWriter& out) {
    const int32_t count = out.CountPlaceholder();
    uint32_t n = 0;
    for (int32_t index = 0; index < Script_Count(); ++index) {
        const CScript* script = Script_Get(index);
        if (script == nullptr) continue;
        // A script whose code entry has no bytecode is treated like one without code.
        const CCode* code = script->code != nullptr && script->code->code != nullptr ? script->code : nullptr;
        const int32_t codeIndex = code != nullptr ? code->index : -1;
        out.S32(codeIndex);
        // The address is present only for a valid index, so the record varies in size: after -1
        // the name follows at once. A reader must check the index before going on.
        if (codeIndex >= 0) out.U64(Debug_CodeAddress(code));
        out.String(script->name);
        ++n;
    }
    out.Patch(count, n);
}

// Writes six lists one after another without tags between them: functions, built-in variables,
// instance variables, globals, locals per code entry, and the package's strings. Their order is
// therefore part of the format.
void WriteNameSection(DebugWriter& out) {
    out.U32(static_cast<uint32_t>(Code_FunctionCount()));
    for (int32_t i = 0; i < Code_FunctionCount(); ++i) {
        const char* name = nullptr;
        TRoutine handler = nullptr;
        int32_t argc = 0;
        // Only the name is sent. The function's index is implied by its position in the list, so
        // no entry may be skipped.
        Code_GetFunctionEntry(i, name, handler, argc);
        out.String(name);
    }
    out.U32(static_cast<uint32_t>(Variable_BuiltIn_Count()));
    for (int32_t i = 0; i < Variable_BuiltIn_Count(); ++i) out.String(Variable_BuiltIn_GetName(i));
    // Newer bytecode numbers instance and global variables separately. With older bytecode both
    // lists are as long as the single user variable count.
    const int32_t instances = g_GameHeader.newBytecode ? Code_Variable_InstanceCount() : Code_Variable_UserCount();
    out.U32(static_cast<uint32_t>(instances));
    for (int32_t i = 0; i < instances; ++i) {
        out.S32(i);
        out.String(Code_Variable_SlotName(false, i));
    }
    const int32_t globals = g_GameHeader.newBytecode ? Code_Variable_GlobalCount() : Code_Variable_UserCount();
    out.U32(static_cast<uint32_t>(globals));
    for (int32_t i = 0; i < globals; ++i) {
        // Globals are numbered from kVariableUserBase, whereas the instance list above sends plain
        // slots starting at 0.
        out.S32(kVariableUserBase + i);
        out.String(Code_Variable_SlotName(true, i));
    }
    out.U32(static_cast<uint32_t>(Code_Variable_LocalTableCount()));
    for (int32_t t = 0; t < Code_Variable_LocalTableCount(); ++t) {
        const char* codeName = Code_Variable_LocalTableName(t);
        const int32_t locals = Code_Variable_LocalCount(codeName);
        out.String(codeName);
        out.U32(static_cast<uint32_t>(locals));
        for (int32_t j = 0; j < locals; ++j) {
            // Local variables are numbered from 200000 in each table, so the third local of a
            // table is sent as 200002. The same number recurs in other tables and means something
            // only together with the code name.
            out.S32(200000 + j);
            out.String(Code_Variable_GetLocalName(codeName, j));
        }
    }
    // The string table's address: no memory address is given to the peer.
    out.U64(0);
    out.U32(g_PackageLists.stringCount);
    for (uint32_t i = 0; i < g_PackageLists.stringCount; ++i) {
        const char* text = nullptr;
        size_t bytes = 0;
        // The text is taken by its stored length, not up to a terminator. A string that cannot be
        // fetched still takes its place in the list, so later strings keep their indices.
        if (VM_PackageStringText(i, &text, &bytes) && text != nullptr)
            out.String(std::string(text, bytes));
        else
            out.String(nullptr);
    }
}

void WriteRoomCodeSection(DebugWriter& out) {
    const int32_t roomCount = out.CountPlaceholder();
    uint32_t rooms = 0;
    int32_t named = 0;  // instances with creation code met so far, across all rooms
    int32_t room = Room_First();
    // The guard ends the walk after as many steps as there are rooms in the order, even if the
    // links between rooms formed a loop.
    for (int32_t guard = 0; room >= 0 && guard < Room_OrderCount(); ++guard, room = Room_Next(room)) {
        const CRoom* definition = Room_Get(room);
        if (definition == nullptr) continue;
        out.String(definition->name.empty() ? nullptr : definition->name.c_str());
        const CCode* creation = definition->creationCode;
        // A room without creation code gets one kDebugMissing word instead of the index and
        // address pair, so the reader must test the first word to know how much follows.
        if (creation != nullptr && creation->code != nullptr)
            WriteCodeReference(out, creation);
        else
            out.U32(kDebugMissing);
        const int32_t count = out.CountPlaceholder();
        uint32_t n = 0;
        for (const RoomInstanceDefinition& instance : definition->instanceDefinitions) {
            const CCode* code = Code_Get(instance.codeObject);
            if (instance.id < 0 || code == nullptr || code->code == nullptr) continue;
            WriteCodeReference(out, code);
            // The counter advances only for instances that pass the test above and is not reset
            // per room. If the first room has two such instances, they use names 0 and 1, and the
            // next room starts at 2. Changing the filter would shift every later name.
            out.String(DebugSymbols_GetInstanceName(named++));
            out.U32(static_cast<uint32_t>(instance.id));
            ++n;
        }
        out.Patch(count, n);
        ++rooms;
    }
    out.Patch(roomCount, rooms);
}

void WriteTimeLineSection(DebugWriter& out) {
    out.U32(static_cast<uint32_t>(TimeLine_Count()));
    for (int32_t index = 0; index < TimeLine_Count(); ++index) {
        out.String(TimeLine_GetName(index));
        const CTimeLine* timeLine = TimeLine_Get(index);
        // A missing time line keeps its place with its name and 0 moments, which lets the count be
        // written up front without a placeholder.
        const int32_t moments = timeLine != nullptr ? timeLine->GetCount() : 0;
        out.U32(static_cast<uint32_t>(moments));
        for (int32_t m = 0; m < moments; ++m) {
            const TimeLineMoment* moment = timeLine->GetMoment(m);
            out.U32(static_cast<uint32_t>(moment->step));
            WriteCodeReference(out, moment->event != nullptr ? moment->event->code : nullptr);
        }
    }
}

}  // namespace

void Debug_WriteCodeEntry(DebugWriter& out, int32_t index, const char* name, const uint8_t* bytes, int32_t length) {
    // Missing bytes or a negative length become an empty entry, which also keeps the padding
    // calculation below from seeing a negative number.
    if (bytes == nullptr || length < 0) length = 0;
    out.U32(static_cast<uint32_t>(index));
    out.String(name);
    out.U32(static_cast<uint32_t>(length));
    out.Bytes(bytes, length);
    // The length word gives the size without padding, so a reader must round it up itself. A
    // length of 10 is followed by 2 zero bytes and a length of 8 by none; the outer % 4 turns the
    // 4 of that second case into 0.
    out.Zeros((4 - length % 4) % 4);
}

int32_t Debug_WriteGameStructure(DebugWriter& out) {
    Debug_BeginReply(out, 2);
    out.U32(kTagVersion);
    out.U32(4);
    out.U32(kOsType);
    out.U32(kTagCode);
    WriteCodeSection(out);
    out.U32(kTagObjects);
    WriteObjectSection(out);
    out.U32(kTagScripts);
    WriteScriptSection(out);
    out.U32(kTagNames);
    WriteNameSection(out);
    out.U32(kTagRoomCode);
    WriteRoomCodeSection(out);
    out.U32(kTagTimeLines);
    WriteTimeLineSection(out);
    return Debug_FinishReply(out);
}

// Reuses the caller's reply buffer from its start, so whatever an earlier reply left there is
// overwritten.
void Debug_SendGameStructure(zvSocket* connection, IBuffer* reply) {
    DebugWriter out(reply);
    const int32_t length = Debug_WriteGameStructure(out);
    DebugConsole->Output("Debug_SendGameStructure: packet size %d\n", length);
    Debug_SendReply(connection, reply->data, length);
}
