// The Buffers family: scripts name buffers by table index; misuse is reported without stopping
// the script and leaves the result at its first value.
#include <algorithm>

#include "Files/Buffer/Buffer.h"
#include "Files/Buffer/BufferAsync.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Arguments.h"
#include "Files/Function/Function_Families.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/VertexBuffer.h"
#include "Files/Graphics/VertexFormat.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

namespace {

constexpr char kIllegalIndex[] = "Illegal Buffer Index";
constexpr char kIllegalSourceIndex[] = "Illegal Source Buffer Index";
constexpr char kSameBuffers[] = "Source and Destination buffers can't be the same";
constexpr char kIllegalSize[] = "buffer_create: Illegal size";
constexpr char kIllegalAlignment[] = "buffer_create: Illegal alignment size";
constexpr char kInUse[] = "Cannot delete buffer, it's in use";
constexpr char kReadOutside[] = "Attempting to read from outside the buffer, returning 0";
constexpr char kCannotLoad[] = "Cannot load buffer file";
constexpr char kAddressIllegalIndex[] = "buffer_get_address: Illegal Buffer Index";

// The upper bound is inclusive: 1024 passes and 1025 is refused. The plain and the vertex-buffer
// creations both test against it, so a change here moves both.
constexpr int32_t kLargestAlignment = 1024;

// The buffer an argument names, or null after reporting message.
IBuffer* BufferArgument(const RValue* args, int32_t index, const char* message = kIllegalIndex) {
    IBuffer* buffer = Buffer_Get(ZVGetInt32(args, index));
    if (buffer == nullptr) ErrorReport(message, false);
    return buffer;
}

// The quiet lookup of buffer_exists and friends: only number-like arguments name a buffer.
IBuffer* QuietBufferArgument(const RValue* args, int32_t index) {
    // The kind is tested before the conversion, so a value of another kind gives null without
    // reaching ZVGetInt32. A string does go through the conversion, like the numbers.
    switch (args[index].Kind()) {
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL: return Buffer_Get(ZVGetInt32(args, index));
        default: return nullptr;
    }
}

// An int32_t converts to double exactly, so the table indices, sizes and positions passed here
// lose nothing.
void SetNumberResult(RValue* result, double number) { RValue_SetReal(result, number); }

// A new empty grow buffer filled by fill; placed in the table when fill succeeds.
template <class Fill>
void CreateFilled(RValue* result, Fill&& fill) {
    // The -1 is set before the fill runs, so the failure path needs only to report and return.
    SetNumberResult(result, -1.0);
    // Until Buffer_Place the buffer belongs to this function alone. It gets its table index after
    // the fill has succeeded, so a failed load or decode takes up no index.
    IBuffer* buffer = new Buffer_Standard();
    if (!fill(buffer)) {
        // A plain delete is right here because the buffer is not in the table yet; Buffer_Delete
        // works by table index, and this buffer has none.
        delete buffer;
        ErrorReport(kCannotLoad, false);
        return;
    }
    SetNumberResult(result, Buffer_Place(buffer));
}

}  // namespace

void F_BufferCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetNumberResult(result, -1.0);
    const int32_t size = ZVGetInt32(args, 0);
    const int32_t kind = ZVGetInt32(args, 1);
    const int32_t alignment = ZVGetInt32(args, 2);
    // Zero is refused along with negative sizes. The size is tested before the alignment, so a
    // call with size 0 and alignment 0 reports the size text alone.
    if (size <= 0) {
        ErrorReport(kIllegalSize, false);
        return;
    }
    if (alignment < 1 || alignment > kLargestAlignment) {
        ErrorReport(kIllegalAlignment, false);
        return;
    }
    SetNumberResult(result, Buffer_Create(size, kind, alignment));
}

// Unlike most handlers here, a missing buffer is passed over without a report, so deleting the
// same index twice gives no message.
void F_BufferDelete(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t index = ZVGetInt32(args, 0);
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) return;
    // A buffer with a positive inUseCount stays in the table untouched. The deletion is refused,
    // not postponed: the script has to ask again once the count is back to zero.
    if (buffer->inUseCount > 0) {
        ErrorReport(kInUse, false);
        return;
    }
    Buffer_Delete(index);
}

void F_BufferWrite(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetNumberResult(result, -1.0);
    // The value goes on as a whole RValue, unconverted, together with the type it is to be written
    // as. What Write returns becomes the script's result; -1 stays when no buffer is found.
    if (IBuffer* buffer = BufferArgument(args, 0)) SetNumberResult(result, buffer->Write(ZVGetInt32(args, 1), &args[2]));
}

void F_BufferRead(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetNumberResult(result, 0.0);
    IBuffer* buffer = BufferArgument(args, 0);
    if (buffer == nullptr) return;
    // Read stores the value straight into result and tells the outcome through its return code, so
    // result has to be looked at together with code.
    const int32_t code = buffer->Read(ZVGetInt32(args, 1), result);
    // A read past the end leaves the marker kBufferReadOutside in result, which is swapped for 0
    // here. The code is tested as well because a successful read may yield the same number as the
    // marker, and that value must reach the script unchanged. The kind is tested before the real
    // field is read, since another kind does not keep its value there.
    if (code != kBufferDone && result->Kind() == VALUE_REAL && result->real == kBufferReadOutside) {
        ErrorReport(kReadOutside, false);
        result->real = 0.0;
    }
}

void F_BufferPoke(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (IBuffer* buffer = BufferArgument(args, 0)) {
        // The offset stands before the type here, while buffer_write has the type directly after
        // the buffer. The value in args[3] is again passed on unconverted.
        const int32_t offset = ZVGetInt32(args, 1), type = ZVGetInt32(args, 2);
        buffer->Poke(offset, type, &args[3]);
    }
}

void F_BufferPeek(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetNumberResult(result, 0.0);
    if (IBuffer* buffer = BufferArgument(args, 0)) {
        const int32_t offset = ZVGetInt32(args, 1), type = ZVGetInt32(args, 2);
        // Peek writes over the 0 set above, taking its place from the offset argument; the 0 is
        // what the script sees when the index is illegal.
        buffer->Peek(offset, type, result);
    }
}

void F_BufferSeek(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetNumberResult(result, -1.0);
    if (IBuffer* buffer = BufferArgument(args, 0)) {
        const int32_t base = ZVGetInt32(args, 1), offset = ZVGetInt32(args, 2);
        // The base and offset are passed on unchecked, so the limits of a seek are those of the
        // buffer's own Seek. Its return value replaces the -1.
        SetNumberResult(result, buffer->Seek(base, offset));
    }
}

void F_BufferSave(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // The fixed 0 and -1 stand where buffer_save_ext passes the script's offset and size.
    if (IBuffer* buffer = BufferArgument(args, 0)) buffer->Save(ZVGetString(args, 1), 0, -1);
}

void F_BufferSaveExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (IBuffer* buffer = BufferArgument(args, 0)) {
        const char* fileName = ZVGetString(args, 1);
        const int32_t offset = ZVGetInt32(args, 2), size = ZVGetInt32(args, 3);
        buffer->Save(fileName, offset, size);
    }
}

void F_BufferLoad(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* name = ZVGetString(args, 0);
    // The lambda holds only the pointer to the name, not a copy. That is enough because
    // CreateFilled runs it before returning, while the argument is still there.
    CreateFilled(result, [name](IBuffer* buffer) { return buffer->Load(name, 0, -1, 0); });
}

void F_BufferLoadExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (IBuffer* buffer = BufferArgument(args, 0)) {
        const char* fileName = ZVGetString(args, 1);
        // The script's offset is a place in the buffer, not in the file: it goes to Load as the
        // last parameter, the one buffer_load_partial fills with its destination offset. The file
        // side keeps the same 0 and -1 as buffer_load.
        buffer->Load(fileName, 0, -1, ZVGetInt32(args, 2));
    }
}

void F_BufferLoadPartial(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (IBuffer* buffer = BufferArgument(args, 0)) {
        const char* fileName = ZVGetString(args, 1);
        const int32_t sourceOffset = ZVGetInt32(args, 2), size = ZVGetInt32(args, 3),
                      destinationOffset = ZVGetInt32(args, 4);
        // Load takes its numbers in the script's own order: where to start in the file, how much
        // to take, then where to put it in the buffer.
        buffer->Load(fileName, sourceOffset, size, destinationOffset);
    }
}

// The queued saves and loads run in the next asynchronous pass, which reports through event 72.
void F_BufferSaveAsync(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The buffer is handed over by index and not looked up here, so this handler itself reports
    // nothing for an illegal index; the outcome is whatever BufferAsync_Save returns.
    const int32_t bufferIndex = ZVGetInt32(args, 0);
    const char* fileName = ZVGetString(args, 1);
    const int32_t offset = ZVGetInt32(args, 2), size = ZVGetInt32(args, 3);
    SetNumberResult(result, BufferAsync_Save(bufferIndex, fileName, offset, size));
}

void F_BufferLoadAsync(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t bufferIndex = ZVGetInt32(args, 0);
    const char* fileName = ZVGetString(args, 1);
    const int32_t offset = ZVGetInt32(args, 2), size = ZVGetInt32(args, 3);
    // As with the save, the script gets the value of the queueing call as its id, not the outcome
    // of the load, which comes with the later event.
    SetNumberResult(result, BufferAsync_Load(bufferIndex, fileName, offset, size));
}

void F_BufferAsyncGroupBegin(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // Nothing about the group is kept in this handler; the name goes straight to BufferAsync,
    // which the matching end call asks for the id.
    BufferAsync_GroupBegin(ZVGetString(args, 0));
}

void F_BufferAsyncGroupEnd(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    SetNumberResult(result, BufferAsync_GroupEnd());
}

void F_BufferAsyncGroupOption(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetNumberResult(result, 0.0);
    // The option must be a string value before its text is taken. Any other kind leaves the 0 set
    // above and changes no option, without a report.
    if (args[0].Kind() != VALUE_STRING) return;
    SetNumberResult(result, BufferAsync_GroupOption(RValue_GetStringText(&args[0]), &args[1]));
}

void F_BufferCopy(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t sourceIndex = ZVGetInt32(args, 0), sourceOffset = ZVGetInt32(args, 1), size = ZVGetInt32(args, 2),
                  destinationIndex = ZVGetInt32(args, 3), destinationOffset = ZVGetInt32(args, 4);
    IBuffer* source = Buffer_Get(sourceIndex);
    IBuffer* destination = Buffer_Get(destinationIndex);
    // One text serves for a missing source and a missing destination alike. This test comes before
    // the one for equal indices, so copying 9 to 9 when there is no buffer 9 reports the illegal
    // index.
    if (source == nullptr || destination == nullptr) {
        ErrorReport(kIllegalSourceIndex, false);
        return;
    }
    // Comparing the indices is enough to tell whether both arguments name one buffer, since both
    // lookups go through the same table.
    if (sourceIndex == destinationIndex) {
        ErrorReport(kSameBuffers, false);
        return;
    }
    source->Copy(sourceOffset, size, destination, destinationOffset);
}

void F_BufferExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const bool exists = QuietBufferArgument(args, 0) != nullptr;
    RValue_SetReal(result, exists ? 1.0 : 0.0);
    // The truth stays in the real field as 1.0 or 0.0 and only the kind is changed to bool. This
    // has to follow RValue_SetReal, which makes the value a real.
    result->kind = VALUE_BOOL;
}

void F_BufferGetType(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const IBuffer* buffer = QuietBufferArgument(args, 0);
    // An argument that names no buffer gives -1 without a report, unlike buffer_get_size, which
    // gives -1 and reports as well. Scripts can thus ask for the type without checking first.
    SetNumberResult(result, buffer != nullptr ? buffer->kind : -1);
}

void F_BufferGetAlignment(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const IBuffer* buffer = QuietBufferArgument(args, 0);
    SetNumberResult(result, buffer != nullptr ? buffer->alignment : -1);
}

void F_BufferFill(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (IBuffer* buffer = BufferArgument(args, 0)) {
        // The script gives the size last, after the value, while Fill wants it second. Hence
        // args[4] is read here and args[3] is passed on as the value to repeat.
        const int32_t offset = ZVGetInt32(args, 1), type = ZVGetInt32(args, 2), size = ZVGetInt32(args, 4);
        buffer->Fill(offset, size, type, &args[3], -1, true);
    }
}

void F_BufferGetSize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetNumberResult(result, -1.0);
    // The size is read from the buffer at the time of the call, so a script that keeps the number
    // must ask again after a resize.
    if (const IBuffer* buffer = BufferArgument(args, 0)) SetNumberResult(result, buffer->size);
}

void F_BufferTell(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetNumberResult(result, -1.0);
    // The position is only read; asking for it does not move it.
    if (const IBuffer* buffer = BufferArgument(args, 0)) SetNumberResult(result, buffer->position);
}

void F_BufferResize(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (IBuffer* buffer = BufferArgument(args, 0)) buffer->Resize(ZVGetInt32(args, 1));
}

void F_BufferMd5(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // No starting value is set here, so for an illegal index the result stays as the caller handed
    // it over. The SHA-1 and Base64 encoding handlers work in the same way.
    if (IBuffer* buffer = BufferArgument(args, 0)) {
        const int32_t offset = ZVGetInt32(args, 1), size = ZVGetInt32(args, 2);
        buffer->Md5(result, offset, size);
    }
}

void F_BufferSha1(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    if (IBuffer* buffer = BufferArgument(args, 0)) {
        const int32_t offset = ZVGetInt32(args, 1), size = ZVGetInt32(args, 2);
        buffer->Sha1(result, offset, size);
    }
}

void F_BufferBase64Encode(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    if (IBuffer* buffer = BufferArgument(args, 0)) {
        const int32_t offset = ZVGetInt32(args, 1), size = ZVGetInt32(args, 2);
        buffer->Base64Encode(result, offset, size);
    }
}

void F_BufferBase64Decode(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* text = ZVGetString(args, 0);
    // Decoding takes the same path as buffer_load: a new buffer is placed in the table if the text
    // decodes, and otherwise it is deleted, the result is -1 and the text reported is that of a
    // failed load.
    CreateFilled(result, [text](IBuffer* buffer) { return buffer->Base64Decode(text, 0, -1); });
}

void F_BufferBase64DecodeExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (IBuffer* buffer = BufferArgument(args, 0)) {
        const char* text = ZVGetString(args, 1);
        // The offset says where in the existing buffer the decoded bytes go; buffer_base64_decode
        // passes 0 in its place.
        buffer->Base64Decode(text, ZVGetInt32(args, 2), -1);
    }
}

void F_BufferSizeof(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The argument is a type code, not a buffer index, so no buffer is looked up.
    SetNumberResult(result, Buffer_TypeSize(ZVGetInt32(args, 0)));
}

void F_BufferGetAddress(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The fields are written by hand below, so whatever the result held must be let go first;
    // overwriting it directly would lose that reference.
    RValue_Release(result);
    result->ptr = nullptr;
    result->flags = 0;
    result->kind = VALUE_PTR;
    // The script gets the address of the buffer's own block, not a copy, and holds no claim on it:
    // the address is good only while that block exists. An illegal index leaves a null pointer
    // value.
    if (const IBuffer* buffer = BufferArgument(args, 0, kAddressIllegalIndex)) result->ptr = buffer->data;
}

namespace {

// buffer_get_surface and buffer_set_surface: the buffer, then the surface, each reported by the
// built-in's own texts.
struct SurfaceExchangeTexts {
    const char* illegalIndex;
    const char* noSurface;
};
constexpr SurfaceExchangeTexts kGetSurfaceTexts = {"Error in buffer_get_surface(): Illegal Buffer Index",
                                                   "Error in buffer_get_surface(): surface does not exist"};
constexpr SurfaceExchangeTexts kSetSurfaceTexts = {"Error in buffer_set_surface(): Illegal Buffer Index",
                                                   "Error in buffer_set_surface(): surface does not exist"};

IBuffer* SurfaceExchangeBuffer(const RValue* args, const SurfaceExchangeTexts& texts) {
    IBuffer* buffer = BufferArgument(args, 0, texts.illegalIndex);
    // The surface is looked at only when the buffer was found, so one call gives at most one
    // report. Callers see null for either failure and need no test of their own.
    if (buffer != nullptr && !GR_Surface_Exists(ZVGetInt32(args, 1))) {
        ErrorReport(texts.noSurface, false);
        return nullptr;
    }
    return buffer;
}

}  // namespace

void F_BufferGetSurface(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (IBuffer* buffer = SurfaceExchangeBuffer(args, kGetSurfaceTexts)) {
        const int32_t surface = ZVGetInt32(args, 1), mode = ZVGetInt32(args, 2), offset = ZVGetInt32(args, 3),
                      modulo = ZVGetInt32(args, 4);
        buffer->GetSurface(surface, mode, offset, modulo);
    }
}

void F_BufferSetSurface(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // The mode is not passed on.
    if (IBuffer* buffer = SurfaceExchangeBuffer(args, kSetSurfaceTexts)) {
        const int32_t surface = ZVGetInt32(args, 1), offset = ZVGetInt32(args, 3), modulo = ZVGetInt32(args, 4);
        buffer->SetSurface(surface, offset, modulo);
    }
}

namespace {

// The texts of one vertex-buffer built-in, in the order its checks run.
struct VertexCopyTexts {
    // A null text belongs to a check the built-in does not make. The fault functions also use null
    // to say that a check passed, so a built-in must not run a check whose text is null here: its
    // failure would go unnoticed. Adding a check to a built-in means adding its text too.
    const char* noBuffer;
    const char* frozen;
    const char* empty;
    const char* alignment;
    const char* count;
    const char* start;
    const char* format;
    const char* destination;
    const char* created;
};

// Shared by both creating variants, so the two tables cannot drift apart on it.
constexpr char kCreatedFailed[] = "buffer_create_from_vertex_buffer: Error occurred created buffer";

constexpr VertexCopyTexts kCreateFromVertexTexts = {
    "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.",
    "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.",
    "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer.",
    "buffer_create_from_vertex_buffer: Illegal alignment size",
    nullptr,
    nullptr,
    "buffer_create_from_vertex_buffer: vertex format is invalid.",
    nullptr,
    kCreatedFailed,
};

// A failed creation reports the text of the plain variant.
constexpr VertexCopyTexts kCreateFromVertexExtTexts = {
    "buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist.",
    "buffer_create_from_vertex_buffer_ext: Can't create buffer from frozen vertex buffer.",
    "buffer_create_from_vertex_buffer_ext: Can't create buffer from empty vertex buffer.",
    "buffer_create_from_vertex_buffer_ext: Illegal alignment size",
    "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid.",
    "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.",
    "buffer_create_from_vertex_buffer_ext: vertex format is invalid.",
    nullptr,
    kCreatedFailed,
};

// This built-in fills a buffer that already exists, so the alignment and creation texts are null
// and the destination text is set, the reverse of the two tables above.
constexpr VertexCopyTexts kCopyFromVertexTexts = {
    "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index",
    "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer.",
    "buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer.",
    nullptr,
    "buffer_copy_from_vertex_buffer: Specified number of verts invalid.",
    "buffer_copy_from_vertex_buffer: Specified start vertex out of range.",
    "buffer_copy_from_vertex_buffer: vertex format is invalid.",
    "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index",
    nullptr,
};

// Each check gives its text when it fails and null when it passes; the built-ins report the
// first failure only.

// Every variant first wants a buffer that exists, is not frozen (its bytes are gone then) and
// holds finished vertices.
const char* ContentFault(const CVertexBuffer* buffer, const VertexCopyTexts& texts) {
    // The null test must come first, since the lines below read through the pointer. The later
    // checks rely on it too: they take the buffer as present.
    if (buffer == nullptr) return texts.noBuffer;
    if (buffer->frozen) return texts.frozen;
    // Either sign is enough for the empty text: no vertices counted, or a submitFormat still at
    // -1, which would leave no format to take the stride from.
    if (buffer->vertexCount == 0 || buffer->submitFormat == -1) return texts.empty;
    return nullptr;
}

const char* AlignmentFault(int32_t alignment, const VertexCopyTexts& texts) {
    return alignment >= 1 && alignment <= kLargestAlignment ? nullptr : texts.alignment;
}

// A positive count from a start inside the buffer; the count is clipped afterwards.
const char* RangeFault(const CVertexBuffer* buffer, int32_t start, int32_t count, const VertexCopyTexts& texts) {
    // The count is judged before the start, so a call with both wrong reports the count. With 6
    // vertices, start 5 and count 10 passes, while start 6 fails, as there is no vertex left to
    // take.
    if (count <= 0) return texts.count;
    if (start < 0 || start >= buffer->vertexCount) return texts.start;
    return nullptr;
}

// A format deleted after the buffer was written must not be used: its stride is unknown.
const char* FormatFault(const CVertexBuffer* buffer, const VertexCopyTexts& texts) {
    // This has to pass before VertexRange is called, because that function reads the stride
    // through the format that VertexFormat_Find returns.
    return VertexFormat_Exists(buffer->submitFormat) ? nullptr : texts.format;
}

// True means the caller must stop. A null fault reports nothing and gives false, so the callers
// can pass on the outcome of their whole chain of checks.
bool Reported(const char* fault) {
    if (fault != nullptr) ErrorReport(fault, false);
    return fault != nullptr;
}

// The byte range of count vertices from start, count clipped to the vertices that follow it. The
// whole source is stride × vertex count bytes, held to the block so that no copy reads past it.
struct VertexBytes {
    // Points into the vertex buffer's own memory and owns nothing, so a range is meant to be used
    // at once, before that buffer can change or be deleted.
    const uint8_t* source;
    int32_t sourceSize;
    int32_t offset;
    int32_t size;
};

// The checks must have passed: the format is present and start lies inside the buffer. With a
// stride of 20, 6 vertices and a capacity of 128, start 4 and count 10 give a source of 120 bytes,
// an offset of 80, a count clipped to 2 and a size of 40.
VertexBytes VertexRange(const CVertexBuffer* buffer, const CVertexFormat* format, int32_t start, int32_t count) {
    // Kept in 64 bits so that the products below cannot overflow: a stride of 100 with 30,000,000
    // vertices already makes 3,000,000,000, more than an int32_t holds.
    const int64_t stride = format->byteSize;
    const int64_t sourceSize = std::min<int64_t>(stride * buffer->vertexCount, buffer->capacity);
    // Holding the offset to the source size keeps the difference in the size line from going
    // negative. With a stride of 20 and only 64 bytes in the block, start 4 gives 64 instead of
    // 80, and the size comes out as 0.
    const int64_t offset = std::min(stride * start, sourceSize);
    // Clipping is done in vertices before the stride is applied. Since start is below the vertex
    // count, at least one vertex remains.
    const int64_t clippedCount = std::min(count, buffer->vertexCount - start);
    const int64_t size = std::min(stride * clippedCount, sourceSize - offset);
    return {buffer->bytes, static_cast<int32_t>(sourceSize), static_cast<int32_t>(offset), static_cast<int32_t>(size)};
}

// A new table buffer holding the range; -1 after reporting when the table gives no buffer.
int32_t CreateFromVertexRange(const VertexBytes& range, int32_t kind, int32_t alignment, const VertexCopyTexts& texts) {
    const int32_t index = Buffer_Create(range.size, kind, alignment);
    // Success is judged by whether the index finds a buffer, not by the value of the index itself.
    // The pointer is needed for the copy in any case.
    IBuffer* created = Buffer_Get(index);
    if (created == nullptr) {
        ErrorReport(texts.created, false);
        return -1;
    }
    // The new buffer was made with exactly range.size bytes and is filled from offset 0, so the
    // copy needs neither to grow nor to wrap it, and both flags are false.
    Buffer_CopyMemory(created, range.source, range.sourceSize, range.offset, range.size, 0, false, false, false);
    return index;
}

}  // namespace

void F_BufferCreateFromVertexBuffer(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetNumberResult(result, -1.0);
    const VertexCopyTexts& texts = kCreateFromVertexTexts;
    const CVertexBuffer* buffer = VertexBuffer_Get(ZVGetInt32(args, 0));
    const int32_t kind = ZVGetInt32(args, 1);
    const int32_t alignment = ZVGetInt32(args, 2);
    // The order decides which text is reported and also keeps the later checks valid: FormatFault
    // reads through the buffer, so it may run only after ContentFault has ruled out null. Each
    // further check is skipped once a fault is found.
    const char* fault = ContentFault(buffer, texts);
    if (fault == nullptr) fault = AlignmentFault(alignment, texts);
    if (fault == nullptr) fault = FormatFault(buffer, texts);
    if (Reported(fault)) return;
    // Start 0 with the full count takes every vertex. No range check is needed, because
    // ContentFault has already refused a buffer without vertices.
    const VertexBytes range = VertexRange(buffer, VertexFormat_Find(buffer->submitFormat), 0, buffer->vertexCount);
    SetNumberResult(result, CreateFromVertexRange(range, kind, alignment, texts));
}

void F_BufferCreateFromVertexBufferExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetNumberResult(result, -1.0);
    const VertexCopyTexts& texts = kCreateFromVertexExtTexts;
    const CVertexBuffer* buffer = VertexBuffer_Get(ZVGetInt32(args, 0));
    const int32_t kind = ZVGetInt32(args, 1);
    const int32_t alignment = ZVGetInt32(args, 2);
    const int32_t start = ZVGetInt32(args, 3);
    const int32_t count = ZVGetInt32(args, 4);
    const char* fault = ContentFault(buffer, texts);
    if (fault == nullptr) fault = AlignmentFault(alignment, texts);
    // The range is checked after the alignment, so a call with both wrong reports the alignment.
    // The start may not lie past the last vertex, but a count that is too large is only clipped.
    if (fault == nullptr) fault = RangeFault(buffer, start, count, texts);
    if (fault == nullptr) fault = FormatFault(buffer, texts);
    if (Reported(fault)) return;
    const VertexBytes range = VertexRange(buffer, VertexFormat_Find(buffer->submitFormat), start, count);
    SetNumberResult(result, CreateFromVertexRange(range, kind, alignment, texts));
}

void F_BufferCopyFromVertexBuffer(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    const VertexCopyTexts& texts = kCopyFromVertexTexts;
    const CVertexBuffer* buffer = VertexBuffer_Get(ZVGetInt32(args, 0));
    const int32_t start = ZVGetInt32(args, 1);
    const int32_t count = ZVGetInt32(args, 2);
    // Looked up early but judged last: a frozen source with an illegal destination reports the
    // frozen source.
    IBuffer* destination = Buffer_Get(ZVGetInt32(args, 3));
    const int32_t destinationOffset = ZVGetInt32(args, 4);
    const char* fault = ContentFault(buffer, texts);
    if (fault == nullptr) fault = RangeFault(buffer, start, count, texts);
    if (fault == nullptr) fault = FormatFault(buffer, texts);
    if (fault == nullptr && destination == nullptr) fault = texts.destination;
    if (Reported(fault)) return;
    const VertexBytes range = VertexRange(buffer, VertexFormat_Find(buffer->submitFormat), start, count);
    // An existing destination may be of a kind that grows or wraps, so it is asked for both here,
    // unlike a freshly created one. The offset is the script's own and counts in bytes of the
    // destination, while start and count are in vertices.
    Buffer_CopyMemory(destination, range.source, range.sourceSize, range.offset, range.size, destinationOffset,
                      Buffer_CopyGrows(destination), Buffer_CopyWraps(destination), false);
}
namespace {

// In registration order.
constexpr BuiltinRow kBufferBuiltins[] = {
    {"buffer_create", "size I, kind I, alignment I -> id", WithArgumentCount<F_BufferCreate, 3>, 3},
    {"buffer_delete", "buffer I", WithArgumentCount<F_BufferDelete, 1>, 1},
    {"buffer_write", "buffer I, type I, value V -> real", WithArgumentCount<F_BufferWrite, 3>, 3},
    {"buffer_read", "buffer I, type I -> value", WithArgumentCount<F_BufferRead, 2>, 2},
    {"buffer_poke", "buffer I, offset I, type I, value V", WithArgumentCount<F_BufferPoke, 4>, 4},
    {"buffer_peek", "buffer I, offset I, type I -> value", WithArgumentCount<F_BufferPeek, 3>, 3},
    {"buffer_seek", "buffer I, base I, offset I -> real", WithArgumentCount<F_BufferSeek, 3>, 3},
    {"buffer_save", "buffer I, file name S", WithArgumentCount<F_BufferSave, 2>, 2},
    {"buffer_save_ext", "buffer I, file name S, offset I, size I", WithArgumentCount<F_BufferSaveExt, 4>, 4},
    {"buffer_load", "file name S -> id", WithArgumentCount<F_BufferLoad, 1>, 1},
    {"buffer_load_ext", "buffer I, file name S, offset I", WithArgumentCount<F_BufferLoadExt, 3>, 3},
    {"buffer_load_partial", "buffer I, file name S, source offset I, source size I, destination offset I", WithArgumentCount<F_BufferLoadPartial, 5>, 5},
    {"buffer_save_async", "buffer I, file name S, offset I, size I -> id", WithArgumentCount<F_BufferSaveAsync, 4>, 4},
    {"buffer_load_async", "buffer I, file name S, offset I, size I -> id", WithArgumentCount<F_BufferLoadAsync, 4>, 4},
    {"buffer_async_group_begin", "group name S", WithArgumentCount<F_BufferAsyncGroupBegin, 1>, 1},
    {"buffer_async_group_end", "-> id", WithArgumentCount<F_BufferAsyncGroupEnd, 0>, 0},
    {"buffer_async_group_option", "option S, value V -> bool", WithArgumentCount<F_BufferAsyncGroupOption, 2>, 2},
    {"buffer_copy", "source I, source offset I, size I, destination I, destination offset I", WithArgumentCount<F_BufferCopy, 5>, 5},
    {"buffer_exists", "buffer I -> bool", WithArgumentCount<F_BufferExists, 1>, 1},
    {"buffer_get_type", "buffer I -> real", WithArgumentCount<F_BufferGetType, 1>, 1},
    {"buffer_get_alignment", "buffer I -> real", WithArgumentCount<F_BufferGetAlignment, 1>, 1},
    {"buffer_fill", "buffer I, offset I, type I, value V, size I", WithArgumentCount<F_BufferFill, 5>, 5},
    {"buffer_get_size", "buffer I -> real", WithArgumentCount<F_BufferGetSize, 1>, 1},
    {"buffer_tell", "buffer I -> real", WithArgumentCount<F_BufferTell, 1>, 1},
    {"buffer_resize", "buffer I, new size I", WithArgumentCount<F_BufferResize, 2>, 2},
    {"buffer_md5", "buffer I, offset I, size I -> string", WithArgumentCount<F_BufferMd5, 3>, 3},
    {"buffer_sha1", "buffer I, offset I, size I -> string", WithArgumentCount<F_BufferSha1, 3>, 3},
    {"buffer_base64_encode", "buffer I, offset I, size I -> string", WithArgumentCount<F_BufferBase64Encode, 3>, 3},
    {"buffer_base64_decode", "text S -> id", WithArgumentCount<F_BufferBase64Decode, 1>, 1},
    {"buffer_base64_decode_ext", "buffer I, text S, offset I", WithArgumentCount<F_BufferBase64DecodeExt, 3>, 3},
    {"buffer_sizeof", "type I -> real", WithArgumentCount<F_BufferSizeof, 1>, 1},
    {"buffer_get_address", "buffer I -> value", WithArgumentCount<F_BufferGetAddress, 1>, 1},
    {"buffer_get_surface", "buffer I, surface I, mode I, offset I, modulo I", WithArgumentCount<F_BufferGetSurface, 5>, 5},
    {"buffer_set_surface", "buffer I, surface I, mode I, offset I, modulo I", WithArgumentCount<F_BufferSetSurface, 5>, 5},
    {"buffer_create_from_vertex_buffer", "vertex buffer I, kind I, alignment I -> id", WithArgumentCount<F_BufferCreateFromVertexBuffer, 3>, 3},
    {"buffer_create_from_vertex_buffer_ext", "vertex buffer I, kind I, alignment I, start vertex I, vertex count I -> id", WithArgumentCount<F_BufferCreateFromVertexBufferExt, 5>, 5},
    {"buffer_copy_from_vertex_buffer", "vertex buffer I, start vertex I, vertex count I, destination buffer I, destination offset I", WithArgumentCount<F_BufferCopyFromVertexBuffer, 5>, 5},
};

}  // namespace

// The count given to WithArgumentCount in a row is what keeps a handler from reading arguments the
// call did not pass. A handler changed to read args[n] needs a count of at least n + 1 there and
// in the row's own count field: buffer_copy reads up to args[4] and so has 5 in both.
void InitBufferFunctions() {
    Code_AddFunctions(kBufferBuiltins);
}
