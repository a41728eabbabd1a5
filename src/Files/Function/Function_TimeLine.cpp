// The time-line built-ins: thin readers of script arguments over the time-line table.
#include "Files/Function/Function_TimeLine.h"

#include <iterator>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Arguments.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Support/Common.h"
#include "Files/TimeLine/TimeLine.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

namespace {

constexpr char kDeleteMissing[] = "Trying to delete non-existing timeline.";
// The result of the size and max-moment readers when there is no time line, which keeps that case
// apart from a count of 0.
constexpr int32_t kNoTimeLine = -1;

// Reads argument 0 without looking at the argument count; the WithArgumentCount wrapper in the
// table ensures that it is there. Callers take null to mean that no such time line exists.
CTimeLine* ArgTimeLine(const RValue* args) { return TimeLine_Get(ZVGetInt32(args, 0)); }

// Serves two script names, timeline_name and timeline_get_name. The index is not tested here, so
// the text for an unknown one is whatever TimeLine_GetName returns.
void F_TimeLineName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetString(result, TimeLine_GetName(ZVGetInt32(args, 0)));
}

void F_TimeLineExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, TimeLine_Exists(ZVGetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_TimeLineAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(result, TimeLine_Add());
}

void F_TimeLineDelete(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t index = ZVGetInt32(args, 0);
    // Tested before the delete so that an unknown index gets a message of its own as well as the
    // result 0. The same 0 without this message means that TimeLine_Delete itself declined.
    if (!TimeLine_Exists(index)) {
        ErrorReport(kDeleteMissing, false);
        RValue_SetReal(result, 0.0);
        return;
    }
    RValue_SetReal(result, TimeLine_Delete(index) ? 1.0 : 0.0);
}

// An unknown time line is passed over without a message, as in the moment built-ins below; of the
// handlers here only the delete reports one.
void F_TimeLineClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (CTimeLine* line = ArgTimeLine(args)) line->Clear();
}

void F_TimeLineMomentClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    if (CTimeLine* line = ArgTimeLine(args)) line->ClearMoment(ZVGetInt32(args, 1));
}

// Kept callable with its three arguments, but it reads none of them and changes no time line; the
// console line is its whole effect.
void F_TimeLineMomentAdd(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    OutputConsole->Output("timeline_moment_add :: deprecated function\n");
}

void F_TimeLineMomentAddScript(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    CTimeLine* line = ArgTimeLine(args);
    if (line == nullptr) return;
    // Both values are read only after the time line is known to exist. The script goes through
    // Function_ScriptArg and not the plain integer reader used for the step.
    const int32_t step = ZVGetInt32(args, 1);
    const int32_t script = Function_ScriptArg(args, 2);
    // A negative FindMoment means that the step has no moment yet. Adding script 4 at step 30
    // makes a moment; adding script 7 at step 30 afterwards replaces the script of that moment, so
    // this built-in does not give one step a second moment.
    if (line->FindMoment(step) < 0) line->AddScriptMoment(step, script);
    else line->SetMomentScript(step, script);
}

void F_TimeLineSize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const CTimeLine* line = ArgTimeLine(args);
    RValue_SetReal(result, line != nullptr ? line->GetCount() : kNoTimeLine);
}

void F_TimeLineMaxMoment(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const CTimeLine* line = ArgTimeLine(args);
    // Takes the step of the last moment as the largest, which relies on the time line holding its
    // moments in rising step order. For a line with a count of 0 the index asked for is -1, and
    // GetTime decides the answer.
    RValue_SetReal(result, line != nullptr ? line->GetTime(line->GetCount() - 1) : kNoTimeLine);
}

// In registration order; a call with fewer arguments than a row reads does nothing.
const BuiltinRow kTimeLineFunctions[] = {
    {"timeline_name", "time line I -> string", WithArgumentCount<F_TimeLineName, 1>, 1},
    {"timeline_get_name", "time line I -> string", WithArgumentCount<F_TimeLineName, 1>, 1},
    {"timeline_exists", "time line I -> bool", WithArgumentCount<F_TimeLineExists, 1>, 1},
    {"timeline_add", "-> id", WithArgumentCount<F_TimeLineAdd, 0>, 0},
    {"timeline_delete", "time line I -> bool", WithArgumentCount<F_TimeLineDelete, 1>, 1},
    {"timeline_clear", "time line I", WithArgumentCount<F_TimeLineClear, 1>, 1},
    {"timeline_moment_clear", "time line I, step I", WithArgumentCount<F_TimeLineMomentClear, 2>, 2},
    {"timeline_moment_add", "time line V, step V, code V", WithArgumentCount<F_TimeLineMomentAdd, 3>, 3},
    {"timeline_moment_add_script", "time line I, step I, script I", WithArgumentCount<F_TimeLineMomentAddScript, 3>, 3},
    {"timeline_size", "time line I -> real", WithArgumentCount<F_TimeLineSize, 1>, 1},
    {"timeline_max_moment", "time line I -> real", WithArgumentCount<F_TimeLineMaxMoment, 1>, 1},
};

}  // namespace

// The rows already hold the wrapped handlers, so no handler from this table is registered without
// its argument-count guard.
void TimeLine_RegisterFunctions() {
    Code_AddFunctions(kTimeLineFunctions);
}
