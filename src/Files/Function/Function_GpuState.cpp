// The gpu_ built-ins of newer games: the requested render and sampler states of the render-state
// cache, read and set one by one, per texture stage, pushed and popped whole, and read and written
// as a ds_map keyed by the cache's state keys. A change reaches the device at the next flush.
//
// Setters answer -1, always; getters 0 (-1 for the blend-mode, mip and anisotropy getters) when
// their argument count is wrong, which each reports, not fatally, in its own words.
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Function/Function_3D.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Support/Common.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/ErrorReport.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/RValueConvert.h"

namespace {

// Render-state ids.
enum : int32_t {
    // These ids also index kRenderStateRows, from which F_GpuGetState and ApplyState take the text
    // keys, so a number changed here must still select the matching row there.
    kZTest = 1,
    kZWrite = 4,
    kAlphaTest = 5,
    kSrcBlend = 6,
    kDestBlend = 7,
    kCullMode = 8,
    kZFunc = 9,
    kAlphaRef = 10,
    kAlphaFunc = 11,
    kBlendEnable = 12,
    kFogEnable = 13,
    kFogColour = 15,
    // Fog start and end are stored as the bit pattern of a float inside the 32-bit state word;
    // reading them as integers gives meaningless distances.
    kFogStart = 17,
    kFogEnd = 18,
    // A four-bit mask, with bits 0 to 3 for red, green, blue and alpha in the order the script
    // passes them.
    kColourWrite = 24,
    // Written by SetBlend: 1 when the alpha factors were given on their own, 0 when they repeat
    // the colour factors.
    kSepAlpha = 33,
    kSrcBlendAlpha = 34,
    kDestBlendAlpha = 35,
};

// The render states a state map holds, in its order; the float ones hold float bits.
constexpr struct {
    // The id selects both the cache state and its key row. A state missing from this table is
    // neither saved by F_GpuGetState nor restored by F_GpuSetState.
    int32_t id;
    bool isFloat;
} kMapRenderStates[] = {
    {kBlendEnable, false}, {kZTest, false},        {kZFunc, false},        {kZWrite, false},  {kFogEnable, false},
    {kFogColour, false},   {kFogStart, true},      {kFogEnd, true},        {kCullMode, false}, {kSrcBlend, false},
    {kDestBlend, false},   {kSrcBlendAlpha, false}, {kDestBlendAlpha, false}, {kSepAlpha, false}, {kColourWrite, false},
    {kAlphaTest, false},   {kAlphaRef, false},     {kAlphaFunc, false},
};
// The sampler states of a state map, in its order (each for stages 0..7).
constexpr struct {
    // The id indexes kSamplerStateRows. ApplyState compares these names as prefixes and takes the
    // first that fits, so the order matters should one key text ever be the beginning of another.
    int32_t id;
    bool isFloat;
} kMapSamplerStates[] = {
    {kSamplerMagFilter, false}, {kSamplerMinFilter, false}, {kSamplerMipFilter, false}, {kSamplerAddressU, false},
    {kSamplerAddressV, false},  {kSamplerMinMip, true},     {kSamplerMaxMip, true},     {kSamplerMipBias, true},
    {kSamplerMaxAniso, false},  {kSamplerMipEnable, false},
};

// Shared access point for the handlers below. The values are the requested states, so a getter
// sees a change before the device does.
CRenderStateCache& Cache() { return g_RenderStateCache; }

// How a getter turns a state into its answer.
enum class Answer : uint8_t {
    kSwitch,    // 1 when non-zero
    kValue,     // the word as an unsigned number
    kFloat,     // the word's float
    kIsOne,     // 1 when it is 1 (linear filtering)
    kIsZero,    // 1 when it is 0 (repeat addressing)
};

// The same word reads differently by kind: 0x3F800000 is 1.0 as kFloat, 1065353216 as kValue and 1
// as kSwitch. kValue leaves the switch and uses the final return, so its answer cannot be
// negative.
double AnswerOf(uint32_t word, Answer answer) {
    switch (answer) {
        case Answer::kSwitch: return word != 0 ? 1.0 : 0.0;
        case Answer::kFloat: return double(std::bit_cast<float>(word));
        case Answer::kIsOne: return word == 1 ? 1.0 : 0.0;
        case Answer::kIsZero: return word == 0 ? 1.0 : 0.0;
        case Answer::kValue: break;
    }
    return double(word);
}

// One state getter or setter: a render state, or a sampler state (of stage 0, every stage, or the
// stage given first), the way its value reads, the answer before anything is done, and the text
// of a wrong argument count.
struct StateAccess {
    // Chooses which set of ids the next field belongs to. Render and sampler ids are separate
    // numberings, so a wrong flag would address an unrelated state.
    bool sampler;
    int32_t id;
    // Getters pass this to AnswerOf. Setters pass it to ReadWord, which tells apart just kSwitch
    // and kFloat and reads the other kinds as integers.
    Answer answer;
    // The getters store this before checking anything, so it is what the script receives after a
    // wrong argument count or a stage out of range. The setter templates do not read it; they
    // store -1 themselves.
    double first;
    const char* countError;
};

// The descriptor is a template argument, so each one produces its own function with the plain
// handler signature the row table needs. That requires descriptors with static storage, which the
// constants below have.
template <const StateAccess& A>
void F_GpuGet(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*) {
    RValue_SetReal(result, A.first);
    if (argc != 0) return ErrorReport(A.countError, false);
    // For a sampler state, stage 0 speaks for all stages. That holds after a plain setter, which
    // writes them all, but a stage changed through an _ext setter shows here only if it was stage
    // 0.
    const uint32_t word = A.sampler ? Cache().GetSamplerState(0, A.id) : Cache().GetRenderState(A.id);
    RValue_SetReal(result, AnswerOf(word, A.answer));
}

template <const StateAccess& A>
void F_GpuGetStage(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, A.first);
    if (argc != 1) return ErrorReport(A.countError, false);
    const int32_t stage = ZVGetInt32(args, 0);
    // The unsigned cast rejects negative stages with the same comparison: -1 becomes 4294967295. A
    // bad stage is not reported; the script just gets A.first.
    if (static_cast<uint32_t>(stage) >= uint32_t(kSamplerStages)) return;
    RValue_SetReal(result, AnswerOf(Cache().GetSamplerState(stage, A.id), A.answer));
}

// The word a setter stores: integers and switches as read, floats by their bits.
uint32_t ReadWord(const RValue* args, int32_t index, Answer answer) {
    // Counterpart of AnswerOf. A switch is reduced to 0 or 1, a float keeps its bits (0.5 is
    // stored as 0x3F000000), and a negative integer wraps, so -1 is stored as 0xFFFFFFFF.
    switch (answer) {
        case Answer::kSwitch: return ZVGetBool(args, index) ? 1u : 0u;
        case Answer::kFloat: return std::bit_cast<uint32_t>(ZVGetFloat(args, index));
        default: return static_cast<uint32_t>(ZVGetInt32(args, index));
    }
}

// Both ends are included, so passing the same stage twice writes exactly one.
void SetSamplerStages(int32_t first, int32_t last, int32_t id, uint32_t word) {
    for (int32_t stage = first; stage <= last; ++stage) Cache().SetSamplerState(stage, id, word);
}

// Shared by the plain and the _ext setter, since both reach the check in SetStageSampler.
constexpr char kAnisoRange[] = "gpu_set_tex_max_aniso() - value must be between 1 and 16";

// Texture filtering and addressing also keep the graphics settings the drawing code reads.
void SetStageSampler(int32_t id, int32_t first, int32_t last, const RValue* args, int32_t index, Answer answer) {
    // The magnification filter id stands for the whole filtering switch. This branch and the next
    // read the value as a bool themselves, so the descriptor's answer kind has no effect on them.
    if (id == kSamplerMagFilter) {
        const bool on = ZVGetBool(args, index);
        for (int32_t stage = first; stage <= last; ++stage) GR_D3D_SetTextureInterpolationExt(stage, on);
        return;
    }
    // Likewise, the U address id stands for the repeat switch, which goes through the graphics
    // layer instead of being written to the cache from here.
    if (id == kSamplerAddressU) {
        const bool on = ZVGetBool(args, index);
        for (int32_t stage = first; stage <= last; ++stage) GR_D3D_SetTextureRepeatExt(stage, on);
        return;
    }
    const uint32_t word = ReadWord(args, index, answer);
    // The word is unsigned, so a negative request has wrapped to a huge number and fails the upper
    // bound; 0 fails the lower one. 1 and 16 themselves are accepted. A rejected value leaves the
    // state unchanged and goes to the console, not to ErrorReport.
    if (id == kSamplerMaxAniso && (word < 1 || word > 16)) {
        OutputConsole->Output("%s", kAnisoRange);
        return;
    }
    SetSamplerStages(first, last, id, word);
}

template <const StateAccess& A>
void F_GpuSet(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1.0);
    if (argc != 1) return ErrorReport(A.countError, false);
    // A sampler setting without a stage is applied to every stage from 0 to kSamplerStages - 1,
    // while a render state is one global word.
    if (A.sampler)
        SetStageSampler(A.id, 0, kSamplerStages - 1, args, 0, A.answer);
    else
        Cache().SetRenderState(A.id, ReadWord(args, 0, A.answer));
}

template <const StateAccess& A>
void F_GpuSetStage(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1.0);
    if (argc != 2) return ErrorReport(A.countError, false);
    const int32_t stage = ZVGetInt32(args, 0);
    // The stage is checked before the value is read. An invalid one ends the call with -1, which
    // is also the answer on success, so a script cannot tell the two apart.
    if (static_cast<uint32_t>(stage) >= uint32_t(kSamplerStages)) return;
    // The stage serves as both ends of the range, and the value sits at index 1 because the stage
    // takes index 0.
    SetStageSampler(A.id, stage, stage, args, 1, A.answer);
}

// The setters of one switch share a text with a form feed (byte 12) where "f" belongs.
#define SWITCH_COUNT_TEXT(name) name "() - wrong number of parameters (takes a single true\false parameter)"

// Getters of stage 0, then of a given stage.
constexpr StateAccess kGetBlendEnable{false, kBlendEnable, Answer::kSwitch, 0, "gpu_get_blendenable() - shouldn't take any arguments"};
constexpr StateAccess kGetZTest{false, kZTest, Answer::kSwitch, 0, "gpu_get_ztestenable() - shouldn't take any arguments"};
constexpr StateAccess kGetZFunc{false, kZFunc, Answer::kValue, 0, "gpu_get_zfunc() - shouldn't take any arguments"};
constexpr StateAccess kGetZWrite{false, kZWrite, Answer::kSwitch, 0, "gpu_get_zwriteenable() - shouldn't take any arguments"};
constexpr StateAccess kGetCullMode{false, kCullMode, Answer::kValue, 0, "gpu_get_cullmode() - shouldn't take any arguments"};
// The blend factor getters start from -1. Their kValue answers come from an unsigned word, so -1
// clearly marks a failed call, whereas the getters that start from 0 cannot make that distinction.
constexpr StateAccess kGetSrc{false, kSrcBlend, Answer::kValue, -1, "gpu_get_blendmode_src() - shouldn't take any arguments"};
constexpr StateAccess kGetDest{false, kDestBlend, Answer::kValue, -1, "gpu_get_blendmode_dest() - shouldn't take any arguments"};
constexpr StateAccess kGetSrcAlpha{false, kSrcBlendAlpha, Answer::kValue, -1, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments"};
constexpr StateAccess kGetDestAlpha{false, kDestBlendAlpha, Answer::kValue, -1, "gpu_get_blendmode_destalpha() - shouldn't take any arguments"};
constexpr StateAccess kGetAlphaTest{false, kAlphaTest, Answer::kSwitch, 0, "gpu_get_alphatestenable() - shouldn't take any arguments"};
constexpr StateAccess kGetAlphaRef{false, kAlphaRef, Answer::kValue, 0, "gpu_get_alphatestref() - shouldn't take any arguments"};
constexpr StateAccess kGetAlphaFunc{false, kAlphaFunc, Answer::kValue, 0, "gpu_get_alphatestfunc() - shouldn't take any arguments"};
// Filtering is judged by the magnification filter of stage 0: a word of 1 answers 1 and other
// words answer 0.
constexpr StateAccess kGetTexFilter{true, kSamplerMagFilter, Answer::kIsOne, 0, "gpu_get_texfilter() - shouldn't take any arguments"};
// Repeat is judged by the U address mode, where 0 means repeat, hence the inverted test kIsZero.
constexpr StateAccess kGetTexRepeat{true, kSamplerAddressU, Answer::kIsZero, 0, "gpu_get_texrepeat() - shouldn't take any arguments"};
constexpr StateAccess kGetMipFilter{true, kSamplerMipFilter, Answer::kValue, -1, "gpu_get_texmipfilter() - shouldn't take any arguments"};
constexpr StateAccess kGetMinMip{true, kSamplerMinMip, Answer::kFloat, -1, "gpu_get_texminmip() - shouldn't take any parameters"};
constexpr StateAccess kGetMaxMip{true, kSamplerMaxMip, Answer::kFloat, -1, "gpu_get_texmaxmip() - shouldn't take any parameters"};
// A mip bias may itself be -1, so for this getter that answer does not prove that the call failed.
constexpr StateAccess kGetMipBias{true, kSamplerMipBias, Answer::kFloat, -1, "gpu_get_texmipbias() - shouldn't take any parameters"};
constexpr StateAccess kGetMaxAniso{true, kSamplerMaxAniso, Answer::kValue, -1, "gpu_get_texmaxaniso() - shouldn't take any parameters"};
// Read as kValue, so the script sees the stored word as it is, not reduced to 0 or 1.
constexpr StateAccess kGetMipEnable{true, kSamplerMipEnable, Answer::kValue, -1, "gpu_get_texmipenable() - shouldn't take any parameters"};

// The stage getters use their first value for a stage out of range too. Here that is 0, the same
// as the answer for a stage without linear filtering.
constexpr StateAccess kGetTexFilterExt{true, kSamplerMagFilter, Answer::kIsOne, 0, "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"};
constexpr StateAccess kGetTexRepeatExt{true, kSamplerAddressU, Answer::kIsZero, 0, "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"};
constexpr StateAccess kGetMipFilterExt{true, kSamplerMipFilter, Answer::kValue, -1, "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"};
constexpr StateAccess kGetMinMipExt{true, kSamplerMinMip, Answer::kFloat, -1, "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"};
constexpr StateAccess kGetMaxMipExt{true, kSamplerMaxMip, Answer::kFloat, -1, "gpu_get_texmaxmip_ext() - should take stage index"};
constexpr StateAccess kGetMipBiasExt{true, kSamplerMipBias, Answer::kFloat, -1, "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"};
constexpr StateAccess kGetMaxAnisoExt{true, kSamplerMaxAniso, Answer::kValue, -1, "gpu_get_texmaxaniso_ext() - should take stage index"};
constexpr StateAccess kGetMipEnableExt{true, kSamplerMipEnable, Answer::kValue, -1, "gpu_get_texmipenable_ext() - should take stage index"};

// Setters of one value, then of one stage's value.
constexpr StateAccess kSetBlendEnable{false, kBlendEnable, Answer::kValue, -1, SWITCH_COUNT_TEXT("gpu_set_blendenable")};
// Stored as the integer given: 2 stays 2 in the cache, though kGetZTest still answers 1. The blend
// enable setter works the same way.
constexpr StateAccess kSetZTest{false, kZTest, Answer::kValue, -1, SWITCH_COUNT_TEXT("gpu_set_ztestenable")};
// Depth write and alpha test are reduced to 0 or 1 before being stored, unlike the two setters
// above.
constexpr StateAccess kSetZWrite{false, kZWrite, Answer::kSwitch, -1, SWITCH_COUNT_TEXT("gpu_set_zwriteenable")};
constexpr StateAccess kSetAlphaTest{false, kAlphaTest, Answer::kSwitch, -1, SWITCH_COUNT_TEXT("gpu_set_alphatestenable")};
constexpr StateAccess kSetAlphaRef{false, kAlphaRef, Answer::kValue, -1, "gpu_set_alphatestref() - should be passed a single parameter"};
constexpr StateAccess kSetZFunc{false, kZFunc, Answer::kValue, -1, "gpu_set_zfunc() - should be passed a single parameter"};
constexpr StateAccess kSetCullMode{false, kCullMode, Answer::kValue, -1, "gpu_set_cullmode() - should be passed a single parameter"};
constexpr StateAccess kSetAlphaFunc{false, kAlphaFunc, Answer::kValue, -1, "gpu_set_alphatestfunc() - should be passed a single parameter"};
// SetStageSampler recognises the filter and repeat ids before it looks at the answer kind, so
// kSwitch here documents how the value is read but does not steer it.
constexpr StateAccess kSetTexFilter{true, kSamplerMagFilter, Answer::kSwitch, -1, "gpu_set_texfilter() - should be passed a single parameter"};
constexpr StateAccess kSetTexRepeat{true, kSamplerAddressU, Answer::kSwitch, -1, "gpu_set_texrepeat() - should be passed a single parameter"};
constexpr StateAccess kSetMipFilter{true, kSamplerMipFilter, Answer::kValue, -1, "gpu_set_texmipfilter() - should be passed a single parameter"};
constexpr StateAccess kSetMinMip{true, kSamplerMinMip, Answer::kFloat, -1, "gpu_set_texminmip() - should be passed a single parameter"};
constexpr StateAccess kSetMaxMip{true, kSamplerMaxMip, Answer::kFloat, -1, "gpu_set_texmaxmip() - should be passed a single parameter"};
constexpr StateAccess kSetMipBias{true, kSamplerMipBias, Answer::kFloat, -1, "gpu_set_texmipbias() - should be passed a single parameter"};
constexpr StateAccess kSetMipEnable{true, kSamplerMipEnable, Answer::kValue, -1, "gpu_set_texmipenable() - should be passed a single parameter"};
// Of the values stored through ReadWord, this is the one SetStageSampler limits, to 1 through 16.
constexpr StateAccess kSetMaxAniso{true, kSamplerMaxAniso, Answer::kValue, -1, "gpu_set_texmaxaniso() - should be passed a single parameter"};

// These take (stage, value). Their ids and kinds mirror the plain setters, so a change to one list
// normally belongs in the other.
constexpr StateAccess kSetTexFilterExt{true, kSamplerMagFilter, Answer::kSwitch, -1, "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"};
constexpr StateAccess kSetTexRepeatExt{true, kSamplerAddressU, Answer::kSwitch, -1, "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"};
constexpr StateAccess kSetMipFilterExt{true, kSamplerMipFilter, Answer::kValue, -1, "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)"};
constexpr StateAccess kSetMinMipExt{true, kSamplerMinMip, Answer::kFloat, -1, "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)"};
constexpr StateAccess kSetMaxMipExt{true, kSamplerMaxMip, Answer::kFloat, -1, "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)"};
constexpr StateAccess kSetMipBiasExt{true, kSamplerMipBias, Answer::kFloat, -1, "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"};
constexpr StateAccess kSetMaxAnisoExt{true, kSamplerMaxAniso, Answer::kValue, -1, "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"};
constexpr StateAccess kSetMipEnableExt{true, kSamplerMipEnable, Answer::kValue, -1, "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)"};

// Blend modes as (source, destination) factor pairs, by mode number.
constexpr uint32_t kBlendModes[4][2] = {{5, 6}, {5, 2}, {5, 4}, {1, 4}};

// Writes all five blend states together so that nothing is left over from an earlier mode. Callers
// without separate alpha pass the colour pair twice, which is what lets F_GpuGetBlendMode
// recognise the result.
void SetBlend(uint32_t src, uint32_t dest, uint32_t srcAlpha, uint32_t destAlpha, bool separate) {
    Cache().SetRenderState(kSrcBlend, src);
    Cache().SetRenderState(kDestBlend, dest);
    Cache().SetRenderState(kSrcBlendAlpha, srcAlpha);
    Cache().SetRenderState(kDestBlendAlpha, destAlpha);
    Cache().SetRenderState(kSepAlpha, separate ? 1 : 0);
}

BUILTIN(F_GpuGetBlendMode) {
    RValue_SetReal(result, -1.0);
    if (argc != 0) return ErrorReport("gpu_get_blendmode() - shouldn't take any arguments", false);
    const uint32_t src = Cache().GetRenderState(kSrcBlend), dest = Cache().GetRenderState(kDestBlend);
    // A mode number describes one pair used for both colour and alpha. If the alpha factors
    // differ, no number fits and -1 stands.
    if (src != Cache().GetRenderState(kSrcBlendAlpha) || dest != Cache().GetRenderState(kDestBlendAlpha)) return;
    // Looks the pair up in reverse: (5, 2) answers 1 and (1, 4) answers 3. A pair outside the
    // table, such as (2, 2), leaves -1.
    for (int mode = 0; mode < 4; ++mode)
        if (kBlendModes[mode][0] == src && kBlendModes[mode][1] == dest) return RValue_SetReal(result, double(mode));
}

BUILTIN(F_GpuGetBlendModeExt) {
    RValue_SetReal(result, -1.0);
    if (argc != 0) return ErrorReport("gpu_get_blendmode_ext() - shouldn't take any arguments", false);
    // Replaces the provisional -1 with [source, destination], the order F_GpuSetBlendModeExt reads
    // from an array.
    ReturnRealArray(result, 2, double(Cache().GetRenderState(kSrcBlend)), double(Cache().GetRenderState(kDestBlend)));
}

BUILTIN(F_GpuGetBlendModeExtSepAlpha) {
    RValue_SetReal(result, -1.0);
    if (argc != 0) return ErrorReport("gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments", false);
    // The order is source, destination, source alpha, destination alpha, matching the setter. The
    // separate-alpha flag is not part of the answer.
    ReturnRealArray(result, 4, double(Cache().GetRenderState(kSrcBlend)), double(Cache().GetRenderState(kDestBlend)),
                    double(Cache().GetRenderState(kSrcBlendAlpha)), double(Cache().GetRenderState(kDestBlendAlpha)));
}

BUILTIN(F_GpuGetColourWriteEnable) {
    if (argc != 0) return ErrorReport("gpu_get_colorwriteenable_r() - shouldn't take any arguments", false);
    // Unpacks the mask from the lowest bit up: a mask of 13 (binary 1101) gives red 1, green 0,
    // blue 1, alpha 1.
    const uint32_t mask = Cache().GetRenderState(kColourWrite);
    ReturnRealArray(result, 4, double(mask & 1), double((mask >> 1) & 1), double((mask >> 2) & 1),
                    double((mask >> 3) & 1));
}

BUILTIN(F_GpuGetFog) {
    // The colour is returned as the stored word, including the opaque top byte F_GpuSetFog adds: a
    // colour set as 0x0000FF reads back as 0xFF0000FF, or 4278190335. Start and end are decoded
    // from their float bits.
    ReturnRealArray(result, 4, Cache().GetRenderState(kFogEnable) != 0 ? 1.0 : 0.0,
                    double(Cache().GetRenderState(kFogColour)),
                    double(std::bit_cast<float>(Cache().GetRenderState(kFogStart))),
                    double(std::bit_cast<float>(Cache().GetRenderState(kFogEnd))));
}

BUILTIN(F_GpuSetBlendMode) {
    RValue_SetReal(result, -1.0);
    if (argc != 1) return ErrorReport("gpu_set_blendmode() - should be passed a single parameter", false);
    const int32_t mode = ZVGetInt32(args, 0);
    // Modes outside 1 to 3 fall back to mode 0, so both 7 and -2 select the pair (5, 6).
    const uint32_t* pair = kBlendModes[mode >= 1 && mode <= 3 ? mode : 0];
    SetBlend(pair[0], pair[1], pair[0], pair[1], false);
}

// Several values as separate arguments or as one array whose first row holds them (at least
// `least`, at most `most` of them). Null, with the fitting text reported, for anything else.
const RValue* ValuesOf(int32_t argc, RValue* args, int32_t least, int32_t most, const char* countText,
                       const char* arrayText) {
    // Separate arguments must number exactly `least`; `most` limits arrays alone. This test comes
    // first, so the arguments are then used as they are, even if the first one is an array.
    if (argc == least) return args;
    if (argc != 1) {
        ErrorReport(countText, false);
        return nullptr;
    }
    const RValue& value = args[0];
    // The kind, the pointer and the row count are tested before rows[0] is touched, so an empty
    // array ends in the array message.
    if (value.Kind() == VALUE_ARRAY && value.arr != nullptr && value.arr->rowCount >= 1) {
        const RValueArrayRow& row = value.arr->rows[0];
        // The returned pointer refers to the array's own items, not to a copy, so use it at once
        // and do not keep it beyond the call. With bounds of 4 and 4, a row of three or five
        // values is refused.
        if (row.length >= least && row.length <= most) return row.items;
    }
    ErrorReport(arrayText, false);
    return nullptr;
}

BUILTIN(F_GpuSetBlendModeExt) {
    RValue_SetReal(result, -1.0);
    // With no real upper bound, a longer array is accepted and the values after the second are
    // ignored: [5, 6, 1] sets source 5 and destination 6.
    const RValue* v = ValuesOf(argc, args, 2, INT32_MAX, "gpu_set_blendmode_ext() - should be passed two parameters",
                               "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
    if (v == nullptr) return;
    const uint32_t src = uint32_t(ZVGetInt32(v, 0)), dest = uint32_t(ZVGetInt32(v, 1));
    // The colour pair is reused for alpha and the separate flag is cleared, undoing an earlier
    // gpu_set_blendmode_ext_sepalpha.
    SetBlend(src, dest, src, dest, false);
}

BUILTIN(F_GpuSetBlendModeExtSepAlpha) {
    RValue_SetReal(result, -1.0);
    const RValue* v =
        ValuesOf(argc, args, 4, 4, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                 "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
    if (v == nullptr) return;
    // The separate flag is set even when both pairs are equal. F_GpuGetBlendMode compares factors
    // and not the flag, so it can still answer a mode number then.
    SetBlend(uint32_t(ZVGetInt32(v, 0)), uint32_t(ZVGetInt32(v, 1)), uint32_t(ZVGetInt32(v, 2)),
             uint32_t(ZVGetInt32(v, 3)), true);
}

BUILTIN(F_GpuSetColourWriteEnable) {
    RValue_SetReal(result, -1.0);
    const RValue* v = ValuesOf(argc, args, 4, 4, "gpu_set_colourwriteenable() - should be passed four parameters",
                               "gpu_set_colourwriteenable() - invalid array (must be 4 values)");
    if (v == nullptr) return;
    // Builds the mask from zero, so a channel passed as 0 is switched off. Other integers count as
    // on: (1, 0, 1, 1) gives 1 + 4 + 8 = 13.
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i)
        if (ZVGetInt32(v, i) != 0) mask |= 1u << i;
    Cache().SetRenderState(kColourWrite, mask);
}

BUILTIN(F_GpuSetFog) {
    RValue_SetReal(result, -1.0);
    const RValue* v =
        ValuesOf(argc, args, 4, 4, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
                 "gpu_set_fog() - invalid array (must be 4 values)");
    if (v == nullptr) return;
    const int32_t enable = ZVGetInt32(v, 0);
    Cache().SetRenderState(kFogEnable, static_cast<uint32_t>(enable));
    // Disabling fog leaves the stored colour and distances alone and does not read them, yet the
    // call still needs four values because ValuesOf has already counted them.
    if (enable == 0) return;
    // The caller's top byte is discarded and replaced by 0xFF: 0x0080FF is stored as 0xFF0080FF.
    Cache().SetRenderState(kFogColour, 0xFF000000u | (static_cast<uint32_t>(ZVGetInt32(v, 1)) & 0xFFFFFFu));
    Cache().SetRenderState(kFogStart, std::bit_cast<uint32_t>(ZVGetFloat(v, 2)));
    Cache().SetRenderState(kFogEnd, std::bit_cast<uint32_t>(ZVGetFloat(v, 3)));
}

// Push and pop are handed straight to the cache; nothing at this level checks that they are
// balanced.
BUILTIN(F_GpuPushState) { Cache().PushState(); }
BUILTIN(F_GpuPopState) { Cache().PopState(); }

BUILTIN(F_GpuGetState) {
    RValue_SetReal(result, -1.0);
    // Held until the function returns, so the map is created, looked up and filled under one lock.
    const CDsScopedLock lock;
    const int32_t index = DsMap_CreateFromPairs(0);
    CDS_Map* map = DsMap_Get(index);
    if (map == nullptr) return;
    // Float states are written to the map as their real value, not as bits, so a script sees a fog
    // start of 100 as 100. StateWord does the reverse.
    const auto number = [](uint32_t word, bool isFloat) {
        return isFloat ? double(std::bit_cast<float>(word)) : double(word);
    };
    // One entry per row of the table, 18 in total, under the bare state key. Sampler entries
    // follow with the stage appended.
    for (const auto& s : kMapRenderStates)
        map->AddRealOrString(kRenderStateRows[s.id].key, number(Cache().GetRenderState(s.id), s.isFloat), nullptr);
    // Reused for each sampler key. It holds 31 characters and the terminator, so with a one-digit
    // stage the state name may be up to 30 long before snprintf cuts it.
    char key[32];
    for (const auto& s : kMapSamplerStates)
        for (int32_t stage = 0; stage < kSamplerStages; ++stage) {
            std::snprintf(key, sizeof key, "%s%d", kSamplerStateRows[s.id].key, stage);
            map->AddRealOrString(key, number(Cache().GetSamplerState(stage, s.id), s.isFloat), nullptr);
        }
    // The script receives the map's id and the map stays alive after the call; nothing here
    // destroys it.
    RValue_SetReal(result, double(index));
}

// A state map's value as the state's word. The map holds the words as unsigned numbers (a fog
// colour with its alpha lies above the int range), so they are read back as unsigned.
uint32_t StateWord(const RValue& value, bool isFloat) {
    // ZVGetFloat narrows the map's double before the bits are taken, so 0.5 returns to 0x3F000000,
    // while 4278190335 takes the unsigned path and returns to 0xFF0000FF.
    return isFloat ? std::bit_cast<uint32_t>(ZVGetFloat(&value, 0)) : ZVGetUint32(&value, 0);
}

// One pair of a state map: the render state of the key, else the sampler state whose name starts
// it, for the stage that follows the name.
void ApplyState(const DsMapEntry& entry) {
    // Entries that do not describe a state are skipped silently, whether the key is not a string
    // or matches no name, so a map may carry other data as well.
    if (entry.key.Kind() != VALUE_STRING) return;
    const char* key = RValue_GetStringText(&entry.key);
    if (key == nullptr) return;
    // Render keys must match in full and are tried first; a key that matches one is not considered
    // as a sampler name.
    for (const auto& s : kMapRenderStates)
        if (std::strcmp(key, kRenderStateRows[s.id].key) == 0) {
            Cache().SetRenderState(s.id, StateWord(entry.value, s.isFloat));
            return;
        }
    for (const auto& s : kMapSamplerStates) {
        const char* name = kSamplerStateRows[s.id].key;
        const size_t length = std::strlen(name);
        if (std::strncmp(key, name, length) != 0) continue;
        // The digits after the name give the stage, so a name followed by 3 means stage 3. A bare
        // name has no digits, and atoi then gives 0, the first stage.
        const int32_t stage = std::atoi(key + length);
        // The name has already matched, so a stage out of range ends the search and drops the
        // entry.
        if (stage < 0 || stage >= kSamplerStages) return;
        // Written to the cache directly, without SetStageSampler, so a restored word is stored as
        // the map holds it.
        Cache().SetSamplerState(stage, s.id, StateWord(entry.value, s.isFloat));
        return;
    }
}

BUILTIN(F_GpuSetState) {
    RValue_SetReal(result, -1.0);
    if (argc != 1) return ErrorReport("gpu_set_state() - wrong number of arguments - should take ds_map", false);
    const int32_t index = ZVGetInt32(args, 0);
    // Taken before the lookup and held through ForEach, so the pointer is used entirely under the
    // lock.
    const CDsScopedLock lock;
    const CDS_Map* map = DsMap_Get(index);
    if (map == nullptr) return ErrorReport("gpu_set_state() - ds_map index is invalid", false);
    // Only states named in the map are written; the others keep their current values, so a script
    // may pass a partial map. The map is read through a const pointer and remains the script's.
    map->ForEach(ApplyState);
}

// Gives every row the kNewerOnly format. `takes` lists accepted argument counts where `count` does
// not say it: gpu_get_tex_max_aniso has count 1 but takes 0, and the setters that accept an array
// have count -1 with, for instance, 1 or 4.
constexpr ResourceRow Row(const char* name, const char* signature, TRoutine handler, int32_t count,
                          BuiltinArgCounts takes = {}) {
    return Checked(name, signature, handler, count, RowFormat::kNewerOnly, takes);
}

// Every handler reads the argument count itself.
constexpr ResourceRow kGpuRows[] = {
    Row("gpu_get_blendenable", "-> bool", F_GpuGet<kGetBlendEnable>, 0),
    Row("gpu_get_ztestenable", "-> bool", F_GpuGet<kGetZTest>, 0),
    Row("gpu_get_zfunc", "-> real", F_GpuGet<kGetZFunc>, 0),
    Row("gpu_get_zwriteenable", "-> bool", F_GpuGet<kGetZWrite>, 0),
    Row("gpu_get_cullmode", "-> real", F_GpuGet<kGetCullMode>, 0),
    Row("gpu_get_blendmode_src", "-> real", F_GpuGet<kGetSrc>, 0),
    Row("gpu_get_blendmode_dest", "-> real", F_GpuGet<kGetDest>, 0),
    Row("gpu_get_blendmode_srcalpha", "-> real", F_GpuGet<kGetSrcAlpha>, 0),
    Row("gpu_get_blendmode_destalpha", "-> real", F_GpuGet<kGetDestAlpha>, 0),
    Row("gpu_get_alphatestenable", "-> bool", F_GpuGet<kGetAlphaTest>, 0),
    Row("gpu_get_alphatestref", "-> real", F_GpuGet<kGetAlphaRef>, 0),
    Row("gpu_get_alphatestfunc", "-> real", F_GpuGet<kGetAlphaFunc>, 0),
    Row("gpu_get_blendmode", "-> real", F_GpuGetBlendMode, 0),
    Row("gpu_get_blendmode_ext", "-> array", F_GpuGetBlendModeExt, 0),
    Row("gpu_get_blendmode_ext_sepalpha", "-> array", F_GpuGetBlendModeExtSepAlpha, 0),
    Row("gpu_get_colorwriteenable", "-> array", F_GpuGetColourWriteEnable, 0),
    Row("gpu_get_colourwriteenable", "-> array", F_GpuGetColourWriteEnable, 0),
    Row("gpu_get_texfilter", "-> bool", F_GpuGet<kGetTexFilter>, 0),
    Row("gpu_get_tex_filter", "-> bool", F_GpuGet<kGetTexFilter>, 0),
    Row("gpu_get_texrepeat", "-> bool", F_GpuGet<kGetTexRepeat>, 0),
    Row("gpu_get_tex_repeat", "-> bool", F_GpuGet<kGetTexRepeat>, 0),
    Row("gpu_get_tex_mip_filter", "-> real", F_GpuGet<kGetMipFilter>, 0),
    Row("gpu_get_tex_min_mip", "-> real", F_GpuGet<kGetMinMip>, 0),
    Row("gpu_get_tex_max_mip", "-> real", F_GpuGet<kGetMaxMip>, 0),
    Row("gpu_get_tex_mip_bias", "-> real", F_GpuGet<kGetMipBias>, 0),
    Row("gpu_get_tex_max_aniso", "-> real", F_GpuGet<kGetMaxAniso>, 1, ArgCounts({0})),
    Row("gpu_get_tex_mip_enable", "-> real", F_GpuGet<kGetMipEnable>, 0),
    Row("gpu_get_fog", "-> array", F_GpuGetFog, 0),
    Row("gpu_get_texfilter_ext", "stage I -> bool", F_GpuGetStage<kGetTexFilterExt>, 1),
    Row("gpu_get_tex_filter_ext", "stage I -> bool", F_GpuGetStage<kGetTexFilterExt>, 1),
    Row("gpu_get_texrepeat_ext", "stage I -> bool", F_GpuGetStage<kGetTexRepeatExt>, 1),
    Row("gpu_get_tex_repeat_ext", "stage I -> bool", F_GpuGetStage<kGetTexRepeatExt>, 1),
    Row("gpu_get_tex_mip_filter_ext", "stage I -> real", F_GpuGetStage<kGetMipFilterExt>, 1),
    Row("gpu_get_tex_min_mip_ext", "stage I -> real", F_GpuGetStage<kGetMinMipExt>, 1),
    Row("gpu_get_tex_max_mip_ext", "stage I -> real", F_GpuGetStage<kGetMaxMipExt>, 1),
    Row("gpu_get_tex_mip_bias_ext", "stage I -> real", F_GpuGetStage<kGetMipBiasExt>, 1),
    Row("gpu_get_tex_max_aniso_ext", "stage I -> real", F_GpuGetStage<kGetMaxAnisoExt>, 2, ArgCounts({1})),
    Row("gpu_get_tex_mip_enable_ext", "stage I -> real", F_GpuGetStage<kGetMipEnableExt>, 1),
    Row("gpu_set_blendenable", "enable I", F_GpuSet<kSetBlendEnable>, 1),
    Row("gpu_set_ztestenable", "enable I", F_GpuSet<kSetZTest>, 1),
    Row("gpu_set_zwriteenable", "enable B", F_GpuSet<kSetZWrite>, 1),
    Row("gpu_set_alphatestenable", "enable B", F_GpuSet<kSetAlphaTest>, 1),
    Row("gpu_set_alphatestref", "value I", F_GpuSet<kSetAlphaRef>, 1),
    Row("gpu_set_zfunc", "comparison I", F_GpuSet<kSetZFunc>, 1),
    Row("gpu_set_cullmode", "mode I", F_GpuSet<kSetCullMode>, 1),
    Row("gpu_set_alphatestfunc", "comparison I", F_GpuSet<kSetAlphaFunc>, 1),
    Row("gpu_set_blendmode", "mode I", F_GpuSetBlendMode, 1),
    Row("gpu_set_texfilter", "linear B", F_GpuSet<kSetTexFilter>, 1),
    Row("gpu_set_tex_filter", "linear B", F_GpuSet<kSetTexFilter>, 1),
    Row("gpu_set_texrepeat", "repeat B", F_GpuSet<kSetTexRepeat>, 1),
    Row("gpu_set_tex_repeat", "repeat B", F_GpuSet<kSetTexRepeat>, 1),
    Row("gpu_set_tex_mip_filter", "filter I", F_GpuSet<kSetMipFilter>, 1),
    Row("gpu_set_tex_min_mip", "min mip F", F_GpuSet<kSetMinMip>, 1),
    Row("gpu_set_tex_max_mip", "max mip F", F_GpuSet<kSetMaxMip>, 1),
    Row("gpu_set_tex_mip_bias", "bias F", F_GpuSet<kSetMipBias>, 1),
    Row("gpu_set_tex_mip_enable", "enable I", F_GpuSet<kSetMipEnable>, 1),
    Row("gpu_set_tex_max_aniso", "max aniso I", F_GpuSet<kSetMaxAniso>, 1),
    Row("gpu_set_texfilter_ext", "stage I, linear B", F_GpuSetStage<kSetTexFilterExt>, 2),
    Row("gpu_set_tex_filter_ext", "stage I, linear B", F_GpuSetStage<kSetTexFilterExt>, 2),
    Row("gpu_set_texrepeat_ext", "stage I, repeat B", F_GpuSetStage<kSetTexRepeatExt>, 2),
    Row("gpu_set_tex_repeat_ext", "stage I, repeat B", F_GpuSetStage<kSetTexRepeatExt>, 2),
    Row("gpu_set_tex_mip_filter_ext", "stage I, filter I", F_GpuSetStage<kSetMipFilterExt>, 2),
    Row("gpu_set_tex_min_mip_ext", "stage I, min mip F", F_GpuSetStage<kSetMinMipExt>, 2),
    Row("gpu_set_tex_max_mip_ext", "stage I, max mip F", F_GpuSetStage<kSetMaxMipExt>, 2),
    Row("gpu_set_tex_mip_bias_ext", "stage I, bias F", F_GpuSetStage<kSetMipBiasExt>, 2),
    Row("gpu_set_tex_max_aniso_ext", "stage I, max aniso I", F_GpuSetStage<kSetMaxAnisoExt>, 2),
    Row("gpu_set_tex_mip_enable_ext", "stage I, enable I", F_GpuSetStage<kSetMipEnableExt>, 2),
    Row("gpu_set_blendmode_ext", "src or array V, [dest I]", F_GpuSetBlendModeExt, -1, ArgCounts({1, 2})),
    Row("gpu_set_blendmode_ext_sepalpha", "src or array V, [dest I], [srcalpha I], [destalpha I]",
        F_GpuSetBlendModeExtSepAlpha, -1, ArgCounts({1, 4})),
    Row("gpu_set_colorwriteenable", "red or array V, [green I], [blue I], [alpha I]", F_GpuSetColourWriteEnable, -1,
        ArgCounts({1, 4})),
    Row("gpu_set_colourwriteenable", "red or array V, [green I], [blue I], [alpha I]", F_GpuSetColourWriteEnable, -1,
        ArgCounts({1, 4})),
    Row("gpu_set_fog", "enable or array V, [colour I], [start F], [end F]", F_GpuSetFog, -1, ArgCounts({1, 4})),
    Row("gpu_push_state", "", F_GpuPushState, 0),
    Row("gpu_pop_state", "", F_GpuPopState, 0),
    Row("gpu_get_state", "-> id", F_GpuGetState, 0),
    Row("gpu_set_state", "map I", F_GpuSetState, 1),
};
// Aliases such as the color and colour spellings count as rows of their own. Adding or removing a
// row means changing this number, which catches an accidental loss at compile time.
static_assert(std::size(kGpuRows) == 76, "the gpu_ names are 76");

}  // namespace

// The span views the static table without copying it, so it stays valid for the whole run.
std::span<const ResourceRow> GpuState_Rows() { return kGpuRows; }
