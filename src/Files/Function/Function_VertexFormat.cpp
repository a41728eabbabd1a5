// The vertex-format built-ins: a format is begun, elements are added one by one, and ending it
// gives the id that vertex buffers and the batcher find it by.
#include <string>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Graphics/VertexFormat.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Graphics/Device.h"

namespace {

// A named add: its built-in's name (for the reports), element type and usage.
struct NamedElement {
    const char* name;
    int32_t type;
    int32_t usage;
};
// Used below as template arguments by reference, so these objects need static storage duration; a
// local one would not compile. The two position elements share a usage and differ only in type.
constexpr NamedElement kPosition = {"vertex_format_add_position", vertex_type_float2, vertex_usage_position};
constexpr NamedElement kPosition3D = {"vertex_format_add_position_3d", vertex_type_float3, vertex_usage_position};
constexpr NamedElement kColour = {"vertex_format_add_colour", vertex_type_colour, vertex_usage_colour};
constexpr NamedElement kNormal = {"vertex_format_add_normal", vertex_type_float3, vertex_usage_normal};
// Both spellings in the table lead here, so a report from vertex_format_add_texcoord also shows
// the name vertex_format_add_textcoord.
constexpr NamedElement kTexcoord = {"vertex_format_add_textcoord", vertex_type_float2, vertex_usage_texcoord};

void Report(const std::string& text) { ErrorReport(text.c_str(), false); }

// With the element as a template parameter, each one gets its own plain function that fits the
// table's handler signature. Result is left untouched.
template <const NamedElement& element>
void F_VertexFormatAddNamed(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    // Tested first, so that a refused add further down can be reported as too many elements.
    if (VertexFormat_Building() == nullptr)
        Report(std::string(element.name) + "(): haven't started a new format.");
    else if (!VertexFormat_AddNamed(element.type, element.usage))
        Report(std::string(element.name) + "(): Too many elements");
}

// Result stays -1 even on success, since the id comes from F_VertexFormatEnd.
void F_VertexFormatBegin(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*) {
    *result = RValue_MakeReal(-1);
    if (argc != 0)
        Report("vertex_format_begin(): Illegal argument count");
    else if (!VertexFormat_Begin())
        Report("vertex_format_begin(): Can't start a new format, still creating another one.");
}

// The checks run in the order type, usage, open format, and only the first failure is reported: a
// bad type is named even when no format was begun. Both ranges include their end values.
void F_VertexFormatAddCustom(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t type = ZVGetInt32(args, 0);
    const int32_t usage = ZVGetInt32(args, 1);
    if (type < vertex_type_float1 || type > vertex_type_ubyte4)
        Report("vertex_format_add_custom(): illegal types");
    else if (usage < vertex_usage_position || usage > vertex_usage_sample)
        Report("vertex_format_add_custom(): illegal usage");
    else if (CVertexFormat* building = VertexFormat_Building())
        building->AddElement(type, usage);
    else
        Report("vertex_format_add_custom(): haven't started a new format.");
}

void F_VertexFormatEnd(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    const int32_t id = VertexFormat_End();
    // 0 means that no format was open; result is then left unwritten, so this function never hands
    // out 0 as an id.
    if (id == 0) {
        Report("vertex_format_end(): Can't end format, you haven't started one yet.");
        return;
    }
    *result = RValue_MakeReal(id);
}

void F_VertexFormatDelete(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // Flushed before the delete, so that vertices still waiting in the batch are drawn while their
    // format exists.
    GR_Batch_Flush();
    VertexFormat_Delete(ZVGetInt32(args, 0));
}

// The last column is the argument count. The custom add and the delete read args without looking
// at argc, so a handler that reads another argument needs a higher count here.
constexpr BuiltinRow kVertexFormatBuiltins[] = {
    {"vertex_format_begin", "", F_VertexFormatBegin, 0},
    {"vertex_format_add_position", "", F_VertexFormatAddNamed<kPosition>, 0},
    {"vertex_format_add_position_3d", "", F_VertexFormatAddNamed<kPosition3D>, 0},
    {"vertex_format_add_colour", "", F_VertexFormatAddNamed<kColour>, 0},
    {"vertex_format_add_color", "", F_VertexFormatAddNamed<kColour>, 0},
    {"vertex_format_add_normal", "", F_VertexFormatAddNamed<kNormal>, 0},
    {"vertex_format_add_textcoord", "", F_VertexFormatAddNamed<kTexcoord>, 0},
    {"vertex_format_add_texcoord", "", F_VertexFormatAddNamed<kTexcoord>, 0},
    {"vertex_format_add_custom", "type I, usage I", F_VertexFormatAddCustom, 2},
    {"vertex_format_end", "-> id", F_VertexFormatEnd, 0},
    {"vertex_format_delete", "format I", F_VertexFormatDelete, 1},
};

}  // namespace

void InitVertexFormatFunctions() { Code_AddFunctions(kVertexFormatBuiltins); }
