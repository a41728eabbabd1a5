// The vertex-buffer built-ins: buffers made, filled element by element, frozen and submitted. The
// element writers come in two sets: validating ones (registered at start-up) and release-mode ones
// that store in call order without checks (VertexBuffer_SelectWriters swaps them).
#include <cmath>
#include <cstring>

#include "Files/Buffer/Buffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/VertexBuffer.h"
#include "Files/Graphics/VertexFormat.h"
#include "Files/Variable/RValueConvert.h"

namespace {

// Every message of these built-ins is a fatal script error.
void Fail(const char* text) { ErrorReport(text, true); }
// A VertexError is its own message text, with null for success. The text goes to Fail unchanged,
// so the vertex-buffer functions word the errors that scripts see.
bool Failed(VertexError error) {
    if (error != nullptr) Fail(error);
    return error != nullptr;
}

constexpr int32_t kDefaultBufferBytes = 32768;
// A floor for requested sizes, also applied when a buffer is made from the whole of another one.
constexpr int32_t kSmallestBufferBytes = 256;

// One writer: the element it fills, its argument count (buffer first), and how its values become bytes.
enum class Encode { Floats, Colour, Argb, Bytes };
// A row's fields depend on one another. For Floats, argc is 1 plus element.bytes / 4:
// vertex_position_3d has 12 bytes, so 3 floats and 4 arguments. The count check in the handlers
// relies on this to keep EncodeValues within the arguments given, and element.bytes must not pass
// 16, the size of the handlers' local array.
struct WriterRow {
    const char* name;
    const char* signature;  // as in BuiltinRow
    VertexWriter element;
    int32_t argc;
    Encode encode;
};
// The rows are named constants at namespace scope because the handler templates take a row by
// reference as a template argument, which needs an object with static storage.
constexpr WriterRow kPosition = {"vertex_position", "buffer I, x F, y F", {2, 1, 8}, 3, Encode::Floats};
constexpr WriterRow kPosition3D = {"vertex_position_3d", "buffer I, x F, y F, z F", {3, 1, 12}, 4, Encode::Floats};
constexpr WriterRow kColour = {"vertex_colour", "buffer I, colour I, alpha F", {5, 2, 4}, 3, Encode::Colour};
// Differs from kColour in its script name alone; a change to one row belongs in the other too.
constexpr WriterRow kColor = {"vertex_color", "buffer I, colour I, alpha F", {5, 2, 4}, 3, Encode::Colour};
// Fills the same element as vertex_colour but takes colour and alpha already packed in one number,
// hence one argument fewer.
constexpr WriterRow kArgb = {"vertex_argb", "buffer I, argb I", {5, 2, 4}, 2, Encode::Argb};
constexpr WriterRow kTexcoord = {"vertex_texcoord", "buffer I, u F, v F", {2, 4, 8}, 3, Encode::Floats};
constexpr WriterRow kNormal = {"vertex_normal", "buffer I, x F, y F, z F", {3, 3, 12}, 4, Encode::Floats};
constexpr WriterRow kFloat1 = {"vertex_float1", "buffer I, x F", {1, 0, 4}, 2, Encode::Floats};
constexpr WriterRow kFloat2 = {"vertex_float2", "buffer I, x F, y F", {2, 0, 8}, 3, Encode::Floats};
constexpr WriterRow kFloat3 = {"vertex_float3", "buffer I, x F, y F, z F", {3, 0, 12}, 4, Encode::Floats};
constexpr WriterRow kFloat4 = {"vertex_float4", "buffer I, x F, y F, z F, w F", {4, 0, 16}, 5, Encode::Floats};
constexpr WriterRow kUbyte4 = {"vertex_ubyte4", "buffer I, byte 1 I, byte 2 I, byte 3 I, byte 4 I", {6, 0, 4}, 5, Encode::Bytes};

// The element's bytes from the arguments after the buffer.
void EncodeValues(const WriterRow& row, const RValue* args, uint8_t out[16]) {
    switch (row.encode) {
        case Encode::Floats:
            // The element's size sets the number of floats, and i + 1 steps over the buffer
            // argument. An 8-byte element reads arguments 1 and 2 into bytes 0..3 and 4..7.
            for (int32_t i = 0; i < row.element.bytes / 4; ++i) {
                const float f = ZVGetFloat(args, i + 1);
                std::memcpy(out + 4 * i, &f, 4);
            }
            return;
        case Encode::Colour: {
            // Only the low 24 bits are kept, so stray high bits in the script's colour cannot mix
            // with the alpha placed there below.
            const uint32_t colour = ZVGetUint32(args, 1) & 0xFFFFFFu;
            // The fraction is dropped, not rounded: alpha 0.5 gives 127.5, then 127. With colour
            // 0x0000FF the word becomes 0x7F0000FF.
            const double alpha = std::trunc(ZVGetReal(args, 2) * 255.0);
            // The range is settled before the cast, because converting a double that does not fit
            // an unsigned integer is undefined. Alpha 1.5 gives 382 and is held at 255; alpha -0.2
            // gives -51 and becomes 0.
            const uint32_t a = alpha > 255.0 ? 255u : alpha > 0.0 ? static_cast<uint32_t>(alpha) : 0u;  // NaN counts as 0
            const uint32_t word = colour | a << 24;
            std::memcpy(out, &word, 4);
            return;
        }
        case Encode::Argb: {
            // The number is stored as the script packed it: no mask, no clamp and no reordering of
            // channels.
            const uint32_t word = ZVGetUint32(args, 1);
            std::memcpy(out, &word, 4);
            return;
        }
        case Encode::Bytes:
            // Each value keeps only its low 8 bits, so 255 stays 255 while 256 wraps to 0.
            for (int32_t i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(ZVGetUint32(args, i + 1));
            return;
    }
}

// Each row gets its own instantiation, so the row is fixed at compile time and the handler still
// has the plain built-in signature that the tables store.
template <const WriterRow& Row>
void F_WriteChecked(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // The count must match exactly, so surplus arguments are an error here, while the release-mode
    // writer ignores them.
    if (argc != Row.argc) return Fail("VERTEX BUILDER: Illegal argument count");
    const int32_t buffer = ZVGetInt32(args, 0);
    // Sixteen bytes hold the largest element, the four floats of vertex_float4. EncodeValues fills
    // only the element's own bytes, and the rest stay uninitialised.
    uint8_t values[16];
    EncodeValues(Row, args, values);
    // The values are encoded first and the buffer is judged inside VertexBuffer_WriteChecked, so a
    // bad buffer index shows up only here, as the returned error.
    Failed(VertexBuffer_WriteChecked(buffer, Row.element, values));
}

// Release mode checks nothing the script is responsible for; a call short of arguments reads none
// it was not given.
template <const WriterRow& Row>
void F_WriteRelease(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < Row.argc) return;
    const int32_t buffer = ZVGetInt32(args, 0);
    uint8_t values[16];
    EncodeValues(Row, args, values);
    VertexBuffer_WriteRelease(buffer, Row.element, values);
}

// The last argument of VertexBuffer_Submit is the only difference in the call from the release
// handler: true asks for validation, and the error that comes back is reported.
BUILTIN(F_VertexSubmitChecked) {
    if (argc != 3) return Fail("vertex_submit: Illegal argument count");
    const int32_t buffer = ZVGetInt32(args, 0), primitive = ZVGetInt32(args, 1);
    Failed(VertexBuffer_Submit(buffer, primitive, Graphics_TextureIdArg(args, 2), true));
}
// Any result of the submit is dropped, so in release mode a refused submit shows the script no
// message.
BUILTIN(F_VertexSubmitRelease) {
    if (argc < 3) return;
    const int32_t buffer = ZVGetInt32(args, 0), primitive = ZVGetInt32(args, 1);
    VertexBuffer_Submit(buffer, primitive, Graphics_TextureIdArg(args, 2), false);
}

BUILTIN(F_VertexFreezeChecked) {
    if (argc != 1) return Fail("vertex_freeze: Illegal argument count");
    const int32_t index = ZVGetInt32(args, 0);
    const CVertexBuffer* buffer = VertexBuffer_Get(index);
    // A frozen buffer gets the same message as a missing one, so freezing twice is an error in
    // this mode.
    if (buffer == nullptr || buffer->frozen) return Fail("vertex_freeze: Illegal vertex buffer specified.");
    // buildingFormat is -1 when no vertex_begin is waiting for its vertex_end. Freezing is refused
    // until the build is closed.
    if (buffer->buildingFormat != -1) return Fail("vertex_freeze: must end the vertex builder first");
    VertexBuffer_Freeze(index);
}
BUILTIN(F_VertexFreezeRelease) {
    if (argc >= 1) VertexBuffer_Freeze(ZVGetInt32(args, 0));
}

BUILTIN(F_VertexCreateBuffer) {
    // Set before any check, so each failing path leaves -1 as the id.
    RValue_SetReal(result, -1);
    if (argc != 0) return Fail("vertex_create_buffer: Illegal argument count");
    RValue_SetReal(result, VertexBuffer_Create(kDefaultBufferBytes));
}

BUILTIN(F_VertexCreateBufferExt) {
    RValue_SetReal(result, -1);
    if (argc != 1) return Fail("vertex_create_buffer: Illegal argument count");
    // The requested size is raised to the floor, so 100, 0 and negative sizes all ask for 256
    // bytes, while 1000 is passed on unchanged.
    RValue_SetReal(result, VertexBuffer_Create(std::max(ZVGetInt32(args, 0), kSmallestBufferBytes)));
}

// vertex_create_buffer_from_buffer and _ext: the texts name the built-in.
template <bool Ext>
void F_VertexCreateFromBuffer(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const char* const name = Ext ? "vertex_create_buffer_from_buffer_ext" : "vertex_create_buffer_from_buffer";
    // The joined text is a temporary that lives until the call to Fail returns, which is long
    // enough for the pointer passed to it.
    const auto fail = [name](const char* what) { Fail((std::string(name) + ": " + what).c_str()); };
    RValue_SetReal(result, -1);
    if (argc != (Ext ? 4 : 2)) return fail("Illegal argument count");
    IBuffer* source = Buffer_Get(ZVGetInt32(args, 0));
    if (source == nullptr) return fail("specified buffer doesn't exists");
    const int32_t formatId = ZVGetInt32(args, 1);
    const CVertexFormat* format = VertexFormat_Find(formatId);
    if (format == nullptr) return fail("specified vertex format doesn't exist");
    // Stays -1 unless one of the branches makes a buffer. A format with a byte size of 0 enters
    // neither branch in the plain version and so ends in the failure below, which also keeps the
    // division by byteSize from seeing zero.
    int32_t index = -1;
    if (Ext) {
        // Read as 64-bit values and handed on unaltered; this function does no range check on them
        // and treats a negative index from VertexBuffer_CreateFromBytes as failure.
        const int64_t offset = ZVGetInt64(args, 2), count = ZVGetInt64(args, 3);
        index = VertexBuffer_CreateFromBytes(source->data, source->size, source->kind == buffer_wrap, formatId, offset,
                                             count);
    } else if (format->byteSize > 0) {
        // The whole buffer in a block of at least 256 bytes.
        index = VertexBuffer_Create(std::max(source->size, kSmallestBufferBytes));
        // Create returns an index, so the buffer is looked up again to fill it. An empty source
        // skips the block and leaves the new buffer as Create made it.
        if (CVertexBuffer* buffer = VertexBuffer_Get(index); buffer != nullptr && source->size > 0) {
            std::memcpy(buffer->bytes, source->data, size_t(source->size));
            buffer->writeOffset = source->size;
            // Whole vertices only: 100 bytes in a 24-byte format count as 4 vertices. The 4 bytes
            // left over are still copied and included in writeOffset.
            buffer->vertexCount = source->size / format->byteSize;
            // No vertex_begin runs for this buffer, so the format that submitting needs and the
            // element count are filled in directly.
            buffer->submitFormat = formatId;
            buffer->elementsPerVertex = static_cast<int32_t>(format->elements.size());
        }
    }
    if (index < 0) return fail("could not create vertex buffer");
    RValue_SetReal(result, index);
}

BUILTIN(F_VertexDeleteBuffer) {
    // The result is -1 after a successful delete too, so it tells the script nothing about the
    // outcome.
    RValue_SetReal(result, -1);
    if (argc != 1) return Fail("vertex_delete_buffer: Illegal argument count");
    const int32_t index = ZVGetInt32(args, 0);
    if (VertexBuffer_Get(index) == nullptr) return Fail("vertex_delete_buffer: Invalid vertex buffer specified");
    VertexBuffer_Delete(index);
}

BUILTIN(F_VertexBegin) {
    if (argc != 2) return Fail("vertex_begin: Illegal argument count");
    const int32_t buffer = ZVGetInt32(args, 0), formatId = ZVGetInt32(args, 1);
    Failed(VertexBuffer_Begin(buffer, formatId));
}

BUILTIN(F_VertexEnd) {
    if (argc != 1) return Fail("vertex_end: Illegal argument count");
    Failed(VertexBuffer_End(ZVGetInt32(args, 0)));
}

BUILTIN(F_VertexGetNumber) {
    if (argc != 1) return Fail("vertex_get_number: Illegal argument count");
    const CVertexBuffer* buffer = VertexBuffer_Get(ZVGetInt32(args, 0));
    // The result is not written on this path or on a wrong count, unlike the size reader below,
    // which gives -1.
    if (buffer == nullptr) return Fail("vertex_get_number: specified vertex buffer doesn't exists");
    RValue_SetReal(result, buffer->vertexCount);
}

BUILTIN(F_VertexGetBufferSize) {
    // A call without arguments is treated as an unknown buffer, with the same result and message.
    // Surplus arguments are ignored.
    const CVertexBuffer* buffer = argc >= 1 ? VertexBuffer_Get(ZVGetInt32(args, 0)) : nullptr;
    if (buffer == nullptr) {
        RValue_SetReal(result, -1);
        return Fail("Vertex Buffer index is out of range");
    }
    // The size of the allocated block, not the bytes written so far, which writeOffset holds.
    RValue_SetReal(result, buffer->capacity);
}

// The writers by name, each with its validating and release-mode handler, in registration order.
struct WriterPair {
    const char* name;
    const char* signature;  // as in BuiltinRow
    TRoutine checked;
    TRoutine release;
    int32_t argc;
};
// Takes the name, signature and count from the same row that parameterises both handlers, so a
// table entry cannot pair one writer's name with another's code.
#define CORVANE_WRITER(row) {row.name, row.signature, F_WriteChecked<row>, F_WriteRelease<row>, row.argc}
const WriterPair kWriters[] = {
    CORVANE_WRITER(kPosition), CORVANE_WRITER(kPosition3D), CORVANE_WRITER(kColour), CORVANE_WRITER(kColor),
    CORVANE_WRITER(kArgb),     CORVANE_WRITER(kTexcoord),   CORVANE_WRITER(kNormal), CORVANE_WRITER(kFloat1),
    CORVANE_WRITER(kFloat2),   CORVANE_WRITER(kFloat3),     CORVANE_WRITER(kFloat4), CORVANE_WRITER(kUbyte4),
    {"vertex_submit", "buffer I, primitive type I, texture I", F_VertexSubmitChecked, F_VertexSubmitRelease, 3},
    {"vertex_freeze", "buffer I", F_VertexFreezeChecked, F_VertexFreezeRelease, 1},
};
#undef CORVANE_WRITER

constexpr BuiltinRow kHead[] = {
    {"vertex_create_buffer", "-> id", F_VertexCreateBuffer, 0},
    {"vertex_create_buffer_ext", "size I -> id", F_VertexCreateBufferExt, 1},
    {"vertex_create_buffer_from_buffer", "buffer I, format I -> id", F_VertexCreateFromBuffer<false>, 2},
    {"vertex_create_buffer_from_buffer_ext", "buffer I, format I, byte offset I, vertex count I -> id", F_VertexCreateFromBuffer<true>, 4},
    {"vertex_delete_buffer", "buffer I", F_VertexDeleteBuffer, 1},
    {"vertex_begin", "buffer I, format I", F_VertexBegin, 2},
    {"vertex_end", "buffer I", F_VertexEnd, 1},
};
constexpr BuiltinRow kTail[] = {
    {"vertex_get_number", "buffer I -> real", F_VertexGetNumber, 1},
    {"vertex_get_buffer_size", "buffer I -> real", F_VertexGetBufferSize, 1},
};

}  // namespace

void InitVertexBufferFunctions() {
    Code_AddFunctions(kHead);
    // The writers go in one at a time, between head and tail, to keep the registration order. The
    // one-row array lives only for its own pass of the loop, so Code_AddFunctions has to take what
    // it needs during the call.
    for (const WriterPair& w : kWriters) {
        const BuiltinRow row[] = {{w.name, w.signature, w.checked, w.argc}};
        Code_AddFunctions(row);
    }
    Code_AddFunctions(kTail);
}

// Finds the built-ins by name, so it belongs after InitVertexBufferFunctions has registered them.
// It can switch in either direction. Only the handlers in kWriters change; the creating, deleting,
// begin, end and query built-ins keep their checks in both modes.
void VertexBuffer_SelectWriters(bool validate) {
    for (const WriterPair& w : kWriters) Code_ReplaceFunction(w.name, validate ? w.checked : w.release);
}
