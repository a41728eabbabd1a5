/*
 * Decodes the debugger's binary requests and carries them out. ProcessDebugPacket checks the
 * frame, then dispatches on the command word: control commands change the run or step state
 * directly, while data commands go through Generic, which frames one reply around
 * Debug_ReadCommand. The payload writers there share one DebugReader and one DebugWriter, so each
 * must consume exactly its own arguments, or the next command of a batch would be read from the
 * wrong place. List commands use EachEntry, which echoes the count and lets each entry write its
 * own record. Watches are patched by ReadWatch, then run by Debug_Evaluate under temporarily
 * changed interpreter state.
 */
#include "Files/Debug/DebugCommands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Break.h"
#include "Files/Code/VM_Variable.h"
#include "Files/Code/VM_Verify.h"
#include "Files/Context/CommandLine.h"
#include "Files/Context/RunState.h"
#include "Files/Debug/DebugGameData.h"
#include "Files/Debug/DebugRecords.h"
#include "Files/Debug/DebugServer.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Debug/ProfilerReport.h"
#include "Files/Services/Profiler.h"
#include "Files/Graphics/Device.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/Surface.h"
#include "Files/Support/Common.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValueString.h"

namespace {

// These numbers are the wire protocol, so they must not be renumbered. A number without a case of
// its own in the dispatcher, such as 5, ends in the console message for unknown commands.
enum DebugCommand : uint32_t {
    kCommandStatus = 1,
    kCommandGameStructure = 2,
    kCommandPause = 3,
    kCommandResume = 4,
    kCommandUnknown5 = 5,
    kCommandStep = 6,
    kCommandInstances = 7,
    kCommandObjects = 8,
    kCommandBreakpoints = 9,
    kCommandWatches = 10,
    kCommandState = 11,
    kCommandArrays = 12,
    kCommandDsPages = 13,
    kCommandRestart = 14,
    kCommandSelected = 15,
    kCommandBuffers = 16,
    kCommandDsEdit = 17,
    kCommandImages = 18,
    kCommandBatch = 19,
};

// Stands in for the value of a watch in three cases: its request could not be patched, its code
// failed the checks, or running it raised an error.
constexpr char kUnableToEvaluate[] = "Unable to evaluate";
constexpr int32_t kBufferPageBytes = 1024;
constexpr int32_t kArrayRowsShown = 10;
// The words the watch patches write: a global push, and a push of a string of the watch's table.
constexpr uint32_t kGlobalPushWord = 0xC205FFFB;
// Overwrites the word before a string site. The word that follows it is left as the request sent
// it.
constexpr uint32_t kDebugStringPushWord = 0xC0070000;
// The low 28 bits of a variable operand hold the index. The top 4 bits are kept when a watch is
// patched, so 0xA0000000 patched with index 5 becomes 0xA0000005.
constexpr uint32_t kIndexBits = 0x0FFFFFFF;
constexpr int16_t kGlobalScope = -5;  // the instance field of an access to a global

// A count read from the request, or 0 when fewer than count entries of entryBytes can follow:
// nothing is read for a count that claims more than the request holds.
uint32_t ReadCount(DebugReader& in, uint32_t entryBytes) {
    // entryBytes is the least an entry can occupy, not its exact size. With 40 bytes left and
    // entries of 12, a count of 3 can fit and a count of 4 cannot.
    uint32_t n = 0;
    if (!in.U32(n) || !in.CountFits(n, entryBytes)) return 0;
    return n;
}

// Reads a count and writes it, then answers each entry in turn.
template <class Each>
void EachEntry(DebugWriter& out, DebugReader& in, uint32_t entryBytes, Each&& each) {
    // The count written is the one ReadCount accepted, not the one requested. A rejected count is
    // therefore answered as an empty list, and the reply still agrees with the number of records
    // that follow.
    const uint32_t n = ReadCount(in, entryBytes);
    out.U32(n);
    for (uint32_t i = 0; i < n; ++i) each();
}

// Answers with the pause state, an echo of the request's first word, and the counters, output and
// profile gathered so far. The flags are applied partway through, after the console output has
// been written and before the profile is collected.
void Status(DebugWriter& out, DebugReader& in) {
    uint32_t a = 0;
    int32_t flags = 0;
    in.U32(a);
    in.S32(flags);
    out.U32(Run_Paused ? 1u : 0u);
    out.U32(a);
    out.S32(Debug_TakeAverageFps());
    out.U32(Debug_MemoryInUse());
    out.U64(0);
    out.String(Debug_TakeOutput());
    // Bit 0 turns the profiler on, but bit 1 works the other way round and turns timing off. Flags
    // of 1 give profiler on and timing on; flags of 3 give profiler on and timing off.
    CProfiler_Enable((flags & 1) != 0);
    Run_TimingEnabled = (flags & 2) == 0;
    std::vector<uint8_t> profile;
    CProfiler_Send(profile);
    out.Bytes(profile.data(), static_cast<int32_t>(profile.size()));
}

void Instances(DebugWriter& out, DebugReader& in) {
    EachEntry(out, in, 4, [&] {
        uint32_t id = 0;
        in.U32(id);
        out.U32(id);
        // An id whose instance is gone or marked deleted still gets a record, the id followed by
        // 0, so the answers stay in step with the ids asked for.
        CInstance* instance = Instance_FindById(static_cast<int32_t>(id));
        if (instance != nullptr && !instance->i_deleted) {
            out.U32(1);
            Debug_WriteInstance(out, instance);
        } else {
            out.U32(0);
        }
    });
}

void ObjectProperties(DebugWriter& out, DebugReader& in) {
    EachEntry(out, in, 8, [&] {
        uint64_t reference = 0;
        in.U64(reference);
        out.U64(reference);
        // The reference comes from the peer as a plain 64-bit number, so it is resolved through
        // DebugRef_Object and never used as a pointer directly. An unresolved one is answered with
        // 0 and no properties.
        if (ZVObjectBase* object = DebugRef_Object(reference)) {
            out.U32(1);
            Debug_WriteObjectProperties(out, object);
        } else {
            out.U32(0);
        }
    });
}

void State(DebugWriter& out, DebugReader& in) {
    int32_t flags = 0;
    in.S32(flags);
    out.U32(Run_Paused ? 1u : 0u);
    // The two states have different payloads, and the pause word just written tells the peer which
    // one follows. While the game runs only the summary is sent; memory use and the full frame
    // state need a paused game.
    if (!Run_Paused) {
        Debug_WriteFrameSummary(out, flags);
        return;
    }
    out.U32(Debug_MemoryInUse());
    out.U64(0);
    Debug_WriteFrameState(out, flags);
}

void ArrayPages(DebugWriter& out, DebugReader& in) {
    EachEntry(out, in, 12, [&] {
        uint64_t reference = 0;
        int32_t start = 0;
        in.U64(reference);
        in.S32(start);
        out.U64(reference);
        // An unknown reference, or an array without rows, is treated as having 0 rows. Then k
        // comes out as 0 and the row loop never touches the null pointer.
        const RValueArray* array = DebugRef_Array(reference);
        const int32_t rows = array != nullptr && array->rows != nullptr ? array->rowCount : 0;
        int32_t first = 0, k = 0;
        // A negative start asks for the whole array, granted only when it is small: 8 rows are all
        // sent, while 25 rows give only the row count and no contents.
        if (start < 0) {
            k = rows <= kArrayRowsShown ? rows : 0;
        } else {
            first = start;
            // The clamp handles both the last page and a start beyond the end. With 25 rows, start
            // 20 gives 5 rows, and start 30 gives -5, which becomes 0.
            k = std::clamp(rows - start, 0, kArrayRowsShown);
        }
        out.U32(static_cast<uint32_t>(rows));
        out.U32(static_cast<uint32_t>(first));
        out.U32(static_cast<uint32_t>(k));
        for (int32_t r = first; r < first + k; ++r) {
            const RValueArrayRow& row = array->rows[r];
            out.U32(static_cast<uint32_t>(row.length));
            for (int32_t e = 0; e < row.length; ++e) Debug_WriteValue(&row.items[e], out);
        }
    });
}

void DsPages(DebugWriter& out, DebugReader& in) {
    EachEntry(out, in, 12, [&] {
        uint32_t type = 0, index = 0;
        int32_t start = 0;
        in.U32(type);
        in.U32(index);
        in.S32(start);
        out.U32(type);
        out.U32(index);
        // The echoed start is raised to 0, but the call below receives the start as it was sent,
        // negative values included.
        out.U32(static_cast<uint32_t>(std::max(start, 0)));
        Debug_WriteDsPage(out, type, static_cast<int32_t>(index), start);
    });
}

void BufferPages(DebugWriter& out, DebugReader& in) {
    EachEntry(out, in, 8, [&] {
        int32_t index = 0;
        uint32_t page = 0;
        in.S32(index);
        in.U32(page);
        out.U32(static_cast<uint32_t>(index));
        // An index without a buffer is answered with the index and one kDebugMissing word in place
        // of the size. None of the other header words follow, so the reader must test that word
        // first.
        const IBuffer* buffer = Buffer_Get(index);
        if (buffer == nullptr) {
            out.U32(kDebugMissing);
            return;
        }
        const int32_t size = buffer->size;
        // Widened to 64 bits because the page number is an arbitrary 32-bit value, and multiplying
        // it by 1024 could wrap round to an offset that looks valid.
        int64_t offset = static_cast<int64_t>(page) * kBufferPageBytes;
        // A page past the end falls back to the last page that holds data. For a size of 2500,
        // page 9 becomes (2499 / 1024) * 1024 = 2048, and 452 bytes are sent. Subtracting 1 first
        // keeps a size of 2048 on offset 1024 instead of an empty page at 2048.
        if (offset >= size) offset = size > 0 ? (static_cast<int64_t>(size) - 1) / kBufferPageBytes * kBufferPageBytes : 0;
        const int32_t m = static_cast<int32_t>(std::min<int64_t>(size - offset, kBufferPageBytes));
        out.U32(static_cast<uint32_t>(size));
        out.U32(static_cast<uint32_t>(buffer->kind));
        out.U32(static_cast<uint32_t>(buffer->alignment));
        out.U32(static_cast<uint32_t>(buffer->position));
        out.U32(static_cast<uint32_t>(offset));
        out.U32(static_cast<uint32_t>(m));
        out.Bytes(buffer->data + offset, m);
    });
}

// Changes one element of a data structure and answers 1 or 0. The value's layout depends on kind:
// a string for VALUE_STRING, a double for any other kind.
void DsEdit(DebugWriter& out, DebugReader& in) {
    uint32_t type = 0, index = 0, element = 0, row = 0, kind = 0;
    in.U32(type);
    in.U32(index);
    in.U32(element);
    in.U32(row);
    in.U32(kind);
    RValue value = RValue_MakeReal(0.0);
    if (kind == VALUE_STRING) {
        std::string text;
        in.String(text);
        RValue_SetString(&value, text.c_str());
    } else {
        double number = 0.0;
        in.F64(number);
        value = RValue_MakeReal(number);
    }
    // in.ok() is tested first, so a request that ended early cannot write a value made of defaults
    // into the game's data.
    const bool done = in.ok() && Debug_WriteDsValue(type, static_cast<int32_t>(index), static_cast<int32_t>(element),
                                                    static_cast<int32_t>(row), &value);
    RValue_Release(&value);
    out.U32(done ? 1u : 0u);
}

void Images(DebugWriter& out, DebugReader& in) {
    // Draws still waiting in the batch are submitted first, so the pixels read back include them.
    if (GR_Display_HasDevice()) GR_Batch_Flush();
    EachEntry(out, in, 8, [&] {
        uint32_t id = 0, isTexture = 0;
        in.U32(id);
        in.U32(isTexture);
        // The id names either a texture or a surface. For a texture the surface is reported as -1;
        // for a surface the texture behind it is looked up, and both ids are sent.
        const int32_t surface = isTexture != 0 ? -1 : static_cast<int32_t>(id);
        const int32_t texture = isTexture != 0 ? static_cast<int32_t>(id) : GR_Surface_GetTexture(surface);
        const TextureEntry* entry = GR_Display_HasDevice() ? GR_Texture_Get(texture) : nullptr;
        GPUTexture* gpu = entry != nullptr ? GR_Texture_GetGPUTexture(texture) : nullptr;
        const std::vector<uint8_t> pixels =
            gpu != nullptr ? GR_Texture_ReadPixels(gpu, 0, 0, entry->width, entry->height) : std::vector<uint8_t>{};
        // Each pixel takes 4 bytes, so a 64 by 32 image must yield exactly 8192. Testing for empty
        // first also protects the entry dereference, since a null entry leaves pixels empty. A
        // failed image is answered with a single -1 and no size or data.
        if (pixels.empty() || pixels.size() != static_cast<size_t>(entry->width) * entry->height * 4) {
            out.S32(-1);
            return;
        }
        out.S32(texture);
        out.S32(surface);
        out.U32(static_cast<uint32_t>(entry->width));
        out.U32(static_cast<uint32_t>(entry->height));
        out.U32(static_cast<uint32_t>(pixels.size()));
        out.Bytes(pixels.data(), static_cast<int32_t>(pixels.size()));
    });
}

// One watch: its code with the game's variable, function and string references patched in. False
// when the request is damaged or a patch would fall outside the code (the watch is then refused).
bool ReadWatch(DebugReader& in, uint32_t* id, std::string* text, std::vector<uint8_t>* code,
               std::vector<std::string>* strings) {
    uint32_t length = 0;
    const uint8_t* bytes = nullptr;
    if (!in.U32(*id) || !in.String(*text) || !in.U32(length) || !in.Bytes(length, bytes)) return false;
    // The patches go into this copy, so the request's own bytes stay as they arrived.
    code->assign(bytes, bytes + length);
    // From here on a bad patch only clears this flag and reading goes on. The remaining lists must
    // still be consumed, or the next watch in the request would start in the middle of this one.
    bool sound = length % 4 == 0;
    const auto word = [&](uint32_t at) -> uint8_t* { return code->data() + at; };
    // A patch of the word at offset + 4 (and, for a global, the word at offset) must lie inside.
    const auto fits = [&](uint32_t offset, uint32_t before, uint32_t after) {
        // The sum is made in 64 bits so that an offset near the 32-bit limit cannot wrap. In 16
        // bytes of code, offset 8 with 8 bytes after it fits, while offset 12 would need 20 and is
        // refused.
        return offset % 4 == 0 && offset >= before && static_cast<uint64_t>(offset) + after <= length;
    };

    // 8 bytes is the least a variable entry takes: an empty name's length and its site count.
    const uint32_t variables = ReadCount(in, 8);
    for (uint32_t v = 0; v < variables; ++v) {
        std::string name;
        in.String(name);
        // A built-in variable by its index, else a user variable (instance, else global) by its
        // slot; a site whose instruction names the global scope looks in the global table first
        // (a global may share its name with a built-in, as x does).
        const int32_t builtin = Variable_BuiltIn_Find(name.c_str());
        const int32_t instanceSlot = Code_Variable_FindInstance(name.c_str());
        const int32_t globalSlot = Code_Variable_FindGlobal(name.c_str());
        const uint32_t sites = ReadCount(in, 4);
        for (uint32_t s = 0; s < sites; ++s) {
            uint32_t offset = 0;
            in.U32(offset);
            if (!fits(offset, 0, 8)) {
                sound = false;
                continue;
            }
            const uint32_t site = Wire_GetU32(word(offset));
            // A site counts as global when its top byte is that of the global push, or when its
            // low 16 bits read as a signed number give -5 (0xFFFB).
            const bool globalScope = (site >> 24) == (kGlobalPushWord >> 24) || static_cast<int16_t>(site & 0xFFFF) == kGlobalScope;
            // Only the index bits are cleared, so the flags the debugger's compiler put in the top
            // 4 bits survive the patch.
            uint32_t operand = Wire_GetU32(word(offset + 4)) & ~kIndexBits;
            if (globalScope && globalSlot >= 0) {
                Wire_PutU32(word(offset), kGlobalPushWord);
                operand |= static_cast<uint32_t>(globalSlot + kVariableUserBase) & kIndexBits;
            } else if (builtin >= 0) {
                operand |= static_cast<uint32_t>(builtin) & kIndexBits;
            } else if (instanceSlot >= 0) {
                operand |= static_cast<uint32_t>(instanceSlot + kVariableUserBase) & kIndexBits;
            } else if (globalSlot >= 0) {
                // A global: the push becomes the global push of its slot.
                Wire_PutU32(word(offset), kGlobalPushWord);
                operand |= static_cast<uint32_t>(globalSlot + kVariableUserBase) & kIndexBits;
            } else {
                sound = false;  // a name the game does not know
                continue;
            }
            Wire_PutU32(word(offset + 4), operand);
        }
    }
    const uint32_t functions = ReadCount(in, 8);
    for (uint32_t f = 0; f < functions; ++f) {
        std::string name;
        in.String(name);
        int32_t function = -1;
        const bool known = Code_FindFunction(name.c_str(), function);
        // The sites are read even for an unknown function, because they must be consumed before
        // the string list can be reached.
        const uint32_t sites = ReadCount(in, 4);
        for (uint32_t s = 0; s < sites; ++s) {
            uint32_t offset = 0;
            in.U32(offset);
            if (!known || !fits(offset, 0, 8)) {
                sound = false;
                continue;
            }
            Wire_PutU32(word(offset + 4), static_cast<uint32_t>(function));
        }
    }
    const uint32_t stringCount = ReadCount(in, 4);
    strings->assign(stringCount, std::string());
    for (std::string& s : *strings) in.String(s);
    const uint32_t pushes = ReadCount(in, 4);
    for (uint32_t p = 0; p < pushes; ++p) {
        uint32_t offset = 0;
        in.U32(offset);
        // Here the patched word lies before the offset, so at least 4 bytes must precede it.
        // Offset 0 is refused, while an offset equal to the code length is accepted.
        if (!fits(offset, 4, 0)) {
            sound = false;
            continue;
        }
        Wire_PutU32(word(offset - 4), kDebugStringPushWord);
    }
    return sound && in.ok();
}

void Watches(DebugWriter& out, DebugReader& in) {
    // The least a watch takes: id, text, code length and the four counts.
    EachEntry(out, in, 28, [&] {
        uint32_t id = 0;
        std::string text;
        std::vector<uint8_t> code;
        std::vector<std::string> strings;
        RValue result = RValue_MakeUnset();
        if (ReadWatch(in, &id, &text, &code, &strings)) {
            // The table borrows the character pointers of strings, which must therefore neither
            // change nor go away until Debug_Evaluate returns.
            std::vector<const char*> table;
            for (const std::string& s : strings) table.push_back(s.c_str());
            Debug_Evaluate(text.c_str(), code, table, &result);
        } else {
            RValue_SetString(&result, kUnableToEvaluate);
        }
        out.U32(id);
        Debug_WriteValue(&result, out);
        RValue_Release(&result);
    });
}

// Sets or removes breakpoints without writing a reply. Each entry is 12 bytes, a 64-bit code
// address and a word that is nonzero to set and 0 to remove.
void Breakpoints(DebugReader& in) {
    in.Skip(4);
    const uint32_t n = ReadCount(in, 12);
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t address = 0;
        uint32_t set = 0;
        in.U64(address);
        in.U32(set);
        CCode* code = nullptr;
        int32_t offset = 0;
        // An address that does not resolve to a code entry is passed over, and the entries after
        // it are still handled.
        if (!Debug_ResolveCodeAddress(address, &code, &offset)) continue;
        // The code's words lie in the loaded package, which the loader keeps writable.
        uint8_t* at = const_cast<uint8_t*>(code->code->words) + offset;
        if (set != 0)
            VM_AddBreakpoint(at);
        else
            VM_RemoveBreakpoint(at);
    }
}

void SendSelected(zvSocket* connection, IBuffer* reply) {
    DebugWriter out(reply);
    Debug_BeginReply(out, kCommandSelected);
    out.S32(Debug_SelectedInstance());
    const int32_t length = Debug_FinishReply(out);
    Debug_SendReply(connection, reply->data, length);
}

void Generic(zvSocket* connection, IBuffer* reply, uint32_t command, DebugReader& in) {
    DebugWriter out(reply);
    Debug_BeginReply(out, command);
    // A batch holds a count, then for each command its number and arguments, answered in the same
    // order inside one reply. Debug_ReadCommand has no case for the batch command itself, so
    // batches do not nest.
    if (command == kCommandBatch) {
        EachEntry(out, in, 4, [&] {
            uint32_t inner = 0;
            in.U32(inner);
            out.U32(inner);
            Debug_ReadCommand(inner, out, in);
        });
    } else {
        Debug_ReadCommand(command, out, in);
    }
    const int32_t length = Debug_FinishReply(out);
    Debug_SendReply(connection, reply->data, length);
}

}  // namespace

void ProcessDebugPacket(zvSocket* connection, IBuffer* reply, const uint8_t* request, int32_t length) {
    // The stream reassembly passes frames from 12 bytes; a request names its command in the
    // fourth word, and its length word must be what arrived.
    if (request == nullptr || reply == nullptr || length < kDebugRequestHeaderBytes) return;
    const uint32_t total = Wire_GetU32(request + 8);
    // Data arriving after the stated length is tolerated but ignored. With 24 bytes received and a
    // stated length of 20, the reader below ends at 20.
    if (total < static_cast<uint32_t>(kDebugRequestHeaderBytes) || total > static_cast<uint32_t>(length)) return;
    DebugReader in(request, static_cast<int32_t>(total));
    in.Skip(12);
    uint32_t command = 0;
    in.U32(command);
    switch (command) {
        case kCommandGameStructure: Debug_SendGameStructure(connection, reply); break;
        case kCommandPause: Debug_SetPaused(true); break;
        case kCommandResume: Debug_SetPaused(false); break;
        case kCommandStep: {
            uint32_t kind = 0;
            // The step kind is required. A request that ends before it leaves the step state
            // untouched.
            if (in.U32(kind)) Debug_Step(static_cast<int32_t>(kind));
            break;
        }
        case kCommandBreakpoints: Breakpoints(in); break;
        // Only records the wish for a restart; nothing is restarted while the packet is being
        // processed.
        case kCommandRestart: Run_NewRoom = kRoomRestartGame; break;
        case kCommandSelected: SendSelected(connection, reply); break;
        case kCommandStatus:
        case kCommandInstances:
        case kCommandObjects:
        case kCommandWatches:
        case kCommandState:
        case kCommandArrays:
        case kCommandDsPages:
        case kCommandBuffers:
        case kCommandDsEdit:
        case kCommandImages:
        case kCommandBatch: Generic(connection, reply, command, in); break;
        default: DebugConsole->Output("ProcessDebugPacket called with unknown command %d\n", static_cast<int32_t>(command));
    }
}

// Shared by single commands and batches, so it writes the bare payload and leaves the reply's
// frame to Generic. Control commands are absent here, which means they cannot be issued through a
// batch.
void Debug_ReadCommand(uint32_t command, DebugWriter& out, DebugReader& in) {
    switch (command) {
        case kCommandStatus: Status(out, in); break;
        case kCommandInstances: Instances(out, in); break;
        case kCommandObjects: ObjectProperties(out, in); break;
        case kCommandWatches: Watches(out, in); break;
        case kCommandState: State(out, in); break;
        case kCommandArrays: ArrayPages(out, in); break;
        case kCommandDsPages: DsPages(out, in); break;
        case kCommandBuffers: BufferPages(out, in); break;
        case kCommandDsEdit: DsEdit(out, in); break;
        case kCommandImages: Images(out, in); break;
        default: DebugConsole->Output("Debug_ReadCommand: unknown command %d\n", static_cast<int32_t>(command));
    }
}

void Debug_Evaluate(const char* name, const std::vector<uint8_t>& code, const std::vector<const char*>& strings,
                    RValue* result) {
    // The old value is released before being replaced, so the caller must pass an initialised
    // RValue and release it again afterwards.
    RValue_Release(result);
    *result = RValue_MakeUnset();
    // Watch code comes from the peer: it runs only once the interpreter's checks passed it and the
    // stack check followed its stack on every path (where the stack is unknown an instruction could
    // pop past the stack's start).
    CCode entry(-1);
    entry.name = name;
    auto* blob = new VMBuffer();
    // The blob points into the caller's vector, so code must stay unchanged for the whole
    // evaluation.
    blob->words = code.data();
    blob->size = static_cast<int32_t>(code.size());
    entry.code = blob;
    VM_Prepare(blob);
    const VMWordReader words = [](const VMBuffer* b, int32_t offset) { return b->WordAt(offset); };
    // The order matters: VM_Prepare has already run, so its fault can be read here, and the stack
    // check is reached only for code that is not empty and has no fault.
    if (code.empty() || blob->fault != nullptr || !VM_StackTrackedThroughout(blob, words)) {
        RValue_SetString(result, kUnableToEvaluate);
        return;
    }

    // Created once and kept, as self and other for watches evaluated while no code is executing.
    static CInstance* s_spare = new CInstance(0.0f, 0.0f, 0, -1, false);
    VMExecFrame* const frame = VM_CurrentFrame;
    // Taking self, other and locals from the current frame makes a watch see the variables of the
    // code where the game stopped.
    ZVObjectBase* self = frame != nullptr ? frame->self : s_spare;
    ZVObjectBase* other = frame != nullptr ? frame->other : s_spare;
    ZVObjectBase* locals = frame != nullptr ? frame->locals : nullptr;

    const bool wasEvaluating = g_DebuggerEvaluating;
    const bool showedErrors = g_CommandLine.showErrors;
    const VMStepState step = VM_Step;
    // Everything changed from here to VM_Execute is process-wide state. The step mode and stop
    // request are neutralised so the watch cannot itself trigger a step stop, and the saved values
    // must be put back on the way out or the user's pending step would be lost.
    g_DebuggerEvaluating = true;
    g_CommandLine.showErrors = false;
    VM_Step.mode = -1;
    VM_Step.stopRequest = false;
    // Cleared before the run so that the value read afterwards tells only of this watch.
    g_ErrorFlag = false;
    VM_SetDebuggerStrings(strings.data(), static_cast<int32_t>(strings.size()));
    VM_Execute(&entry, self, other, result, locals, 0, nullptr, 0, nullptr);
    // The string table belongs to the caller and may vanish after this call, so the interpreter
    // must not keep the pointer.
    VM_SetDebuggerStrings(nullptr, 0);
    const bool failed = g_ErrorFlag;
    g_ErrorFlag = false;
    VM_Step.mode = step.mode;
    VM_Step.stopRequest = step.stopRequest;
    g_CommandLine.showErrors = showedErrors;
    g_DebuggerEvaluating = wasEvaluating;
    // Replaces whatever the code had produced before it failed, so a partial result is not shown
    // as the watch's value.
    if (failed) RValue_SetString(result, kUnableToEvaluate);
}
