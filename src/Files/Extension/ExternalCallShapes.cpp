/*
 * Turns a call whose signature is known only at run time into one of a fixed set of compiled,
 * typed calls. Templates generate one function per signature, and constant tables hold their
 * addresses by result kind and slot. The two entry points check the count and mask, compute the
 * slot and call through the table; the chosen shape casts the entry address, passes the arguments
 * and stores the answer.
 */
#include "Files/Extension/ExternalCallShapes.h"

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace {

using ShapeCall = void (*)(void* entry, const double* reals, const char* const* texts, DllCallResult* out);

template <bool IsText>
struct Argument {
    using Type = double;
    static double Get(const double* reals, const char* const*, size_t i) { return reals[i]; }
};
template <>
struct Argument<true> {
    using Type = const char*;
    static const char* Get(const double*, const char* const* texts, size_t i) { return texts[i]; }
};

// Mask 5 (binary 101) makes arguments 0 and 2 texts and argument 1 a real.
template <uint32_t Mask, size_t I>
using ArgumentAt = Argument<((Mask >> I) & 1u) != 0>;

template <bool TextResult, uint32_t Mask, size_t... I>
void CallTyped(void* entry, [[maybe_unused]] const double* reals, [[maybe_unused]] const char* const* texts,
               DllCallResult* out, std::index_sequence<I...>) {
    using Result = std::conditional_t<TextResult, const char*, double>;
    using Function = Result (*)(typename ArgumentAt<Mask, I>::Type...);
    // The cast is unchecked: entry must really have this signature, or the behaviour is undefined.
    const Result answer = reinterpret_cast<Function>(entry)(ArgumentAt<Mask, I>::Get(reals, texts, I)...);
    // Only the member matching the result kind is written; the other keeps the caller's value.
    if constexpr (TextResult)
        out->text = answer;
    else
        out->real = answer;
}

template <bool TextResult, size_t Arity, uint32_t Mask>
void Shape(void* entry, const double* reals, const char* const* texts, DllCallResult* out) {
    CallTyped<TextResult, Mask>(entry, reals, texts, out, std::make_index_sequence<Arity>{});
}

// Mixed shapes by slot: arity a holds the slots 2^a - 1 .. 2^(a+1) - 2, one per text mask.
constexpr size_t kMixedSlots = (size_t(2) << kDllMixedMaxArguments) - 1;  // 1 + 2 + 4 + 8 + 16
// Slot 9: 2, 4 and 8 are within 10 but 16 is not, so the arity is 3.
constexpr size_t ArityOfSlot(size_t slot) {
    size_t arity = 0;
    while ((size_t(2) << arity) <= slot + 1) ++arity;
    return arity;
}
constexpr uint32_t MaskOfSlot(size_t slot) { return static_cast<uint32_t>(slot + 1 - (size_t(1) << ArityOfSlot(slot))); }
// Inverse of the two functions above: argc 3 with mask 2 gives 7 + 2 = slot 9.
constexpr size_t SlotOf(int32_t argc, uint32_t mask) { return (size_t(1) << argc) - 1 + mask; }

template <bool TextResult, size_t... Slot>
constexpr std::array<ShapeCall, sizeof...(Slot)> MixedShapes(std::index_sequence<Slot...>) {
    return {&Shape<TextResult, ArityOfSlot(Slot), MaskOfSlot(Slot)>...};
}

// Reals shapes by slot: slot s calls with kRealsFirst + s doubles.
constexpr int32_t kRealsFirst = kDllMixedMaxArguments + 1;
constexpr size_t kRealsSlots = kDllMaxArguments - kRealsFirst + 1;

template <bool TextResult, size_t... Slot>
constexpr std::array<ShapeCall, sizeof...(Slot)> RealsShapes(std::index_sequence<Slot...>) {
    return {&Shape<TextResult, kRealsFirst + Slot, 0>...};
}

// [returns text][slot]
constexpr std::array<ShapeCall, kMixedSlots> kMixed[2] = {
    MixedShapes<false>(std::make_index_sequence<kMixedSlots>{}),
    MixedShapes<true>(std::make_index_sequence<kMixedSlots>{}),
};
constexpr std::array<ShapeCall, kRealsSlots> kReals[2] = {
    RealsShapes<false>(std::make_index_sequence<kRealsSlots>{}),
    RealsShapes<true>(std::make_index_sequence<kRealsSlots>{}),
};
static_assert(2 * (kMixedSlots + kRealsSlots) == 86, "62 mixed and 24 all-real signatures");

}  // namespace

bool DLL_CallMixed(void* entry, int32_t argc, uint32_t textMask, bool returnsText, const double* reals,
                   const char* const* texts, DllCallResult* out) {
    // The count is checked before it is used as a shift. The mask limit keeps the slot within its
    // arity: argc 2 with mask 4 would land on slot 7, a three-argument shape.
    if (entry == nullptr || argc < 0 || argc > kDllMixedMaxArguments || textMask >= (1u << argc)) return false;
    kMixed[returnsText ? 1 : 0][SlotOf(argc, textMask)](entry, reals, texts, out);
    return true;
}

bool DLL_CallReals(void* entry, int32_t argc, bool returnsText, const double* reals, DllCallResult* out) {
    if (entry == nullptr || argc < kRealsFirst || argc > kDllMaxArguments) return false;
    // Null texts are never read, since these shapes have mask 0. Counts 5 to 16 map to slots 0 to
    // 11.
    kReals[returnsText ? 1 : 0][static_cast<size_t>(argc - kRealsFirst)](entry, reals, nullptr, out);
    return true;
}
