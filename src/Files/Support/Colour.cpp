/*
 * Takes packed colour values apart into channel bytes, converts them to and from HSV in floats
 * between 0 and 1, and packs the results again. Channel reads and Assemble writes the packed form,
 * while results of both HSV conversions are rounded and clamped through StoreByte. Since hue,
 * saturation and value are each cut to a byte, a trip to HSV and back can shift a channel
 * slightly. No state is kept.
 */
#include "Files/Support/Colour.h"

#include <cmath>

namespace {

constexpr float kChannelMax = 255.0f;
constexpr float kFullTurn = 360.0f;
constexpr float kSectorDegrees = 60.0f;

// Channel bit offsets of a colour value.
constexpr int kRedShift = 0, kGreenShift = 8, kBlueShift = 16;

// The shift is done unsigned and the cast keeps eight bits, so the top byte of the colour never
// leaks into a channel.
uint8_t Channel(int32_t colour, int shift) { return static_cast<uint8_t>(static_cast<uint32_t>(colour) >> shift); }

int32_t Assemble(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<int32_t>((b << kBlueShift) | (g << kGreenShift) | (r << kRedShift));
}

// A scaled value x (0..1 nominal, or degrees / 360 for hue) stored as a byte: truncate x × 255
// + 0.5, then clamp. The clamp runs in float first so out-of-range values never reach the cast.
uint8_t StoreByte(float scaledPlusHalf) {
    // Written as a negated test so that NaN, which fails every comparison, also gives 0.
    if (!(scaledPlusHalf >= 0.0f)) return 0;
    if (scaledPlusHalf >= 255.0f) return 255;
    const int value = static_cast<int>(scaledPlusHalf);
    return static_cast<uint8_t>(value > 254 ? 255 : value);
}

uint8_t StoreUnit(float x) { return StoreByte(x * kChannelMax + 0.5f); }

}  // namespace

ColourRGB Colour_MakeRGB(uint8_t r, uint8_t g, uint8_t b) { return ColourRGB{b, g, r}; }

int32_t Colour_FromRGB(ColourRGB rgb) { return Assemble(rgb.r, rgb.g, rgb.b); }

ColourHSV Colour_MakeHSV(uint8_t h, uint8_t s, uint8_t v) { return ColourHSV{h, s, v}; }

ColourHSV Colour_ToHSV(int32_t colour) {
    const float r = Channel(colour, kRedShift) / kChannelMax;
    const float g = Channel(colour, kGreenShift) / kChannelMax;
    const float b = Channel(colour, kBlueShift) / kChannelMax;
    const float max = std::fmax(r, std::fmax(g, b));
    const float min = std::fmin(r, std::fmin(g, b));
    float h = 0.0f, s = 0.0f;
    if (max != 0.0f) {
        const float delta = max - min;
        s = delta / max;
        if (s != 0.0f) {
            // Pure green has max = g and delta 1, so h = 0 + 120 degrees, stored as 120 × 255 /
            // 360 + 0.5 = 85.5, cut to 85. Greys never get here, as their delta of 0 would be the
            // divisor; their hue stays 0.
            if (r == max) h = (g - b) * kSectorDegrees / delta;
            else if (g == max) h = (b - r) * kSectorDegrees / delta + 2 * kSectorDegrees;
            else h = (r - g) * kSectorDegrees / delta + 4 * kSectorDegrees;
            // Happens when red is the largest and blue exceeds green: magenta gives -60, which
            // becomes 300.
            if (h < 0.0f) h += kFullTurn;
        }
    }
    return ColourHSV{StoreByte(h * kChannelMax / kFullTurn + 0.5f), StoreUnit(s), StoreUnit(max)};
}

int32_t Colour_FromHSV(ColourHSV hsv) {
    const float s = hsv.s / kChannelMax;
    const float v = hsv.v / kChannelMax;
    float r = v, g = v, b = v;
    if (s != 0.0f) {
        float hue = hsv.h * kFullTurn / kChannelMax;
        // Hue byte 255 is exactly 360 degrees and must mean red like byte 0. Left alone it would
        // make sector 6 and fall to the default case, giving magenta.
        if (hue == kFullTurn) hue = 0.0f;
        hue /= kSectorDegrees;
        const int sector = static_cast<int>(hue);
        const float f = hue - static_cast<float>(sector);
        const float p = (1.0f - s) * v;
        const float q = (1.0f - f * s) * v;
        const float t = (1.0f - (1.0f - f) * s) * v;
        switch (sector) {
            case 0: r = v, g = t, b = p; break;
            case 1: r = q, g = v, b = p; break;
            case 2: r = p, g = v, b = t; break;
            case 3: r = p, g = q, b = v; break;
            case 4: r = t, g = p, b = v; break;
            default: r = v, g = p, b = q; break;
        }
    }
    return Assemble(StoreUnit(r), StoreUnit(g), StoreUnit(b));
}

int32_t Colour_Merge(int32_t a, int32_t b, float fraction) {
    const int shifts[] = {kRedShift, kGreenShift, kBlueShift};
    uint32_t mixed[3];
    for (int i = 0; i < 3; ++i) {
        const float x = Channel(a, shifts[i]) * (1.0f - fraction) + Channel(b, shifts[i]) * fraction;
        // Out-of-range mixes (fractions far outside 0..1) keep only their low bits, as the
        // rounding to a wide integer does; NaN and huge values land on 0.
        const long long rounded = std::isfinite(x) && std::fabs(x) < 9.0e18f ? std::llrint(x) : 0;
        // Wraps instead of clamping: mixing 0 and 200 with fraction 2 gives 400, stored as 144.
        mixed[i] = static_cast<uint32_t>(rounded) & 0xFF;
    }
    return Assemble(mixed[0], mixed[1], mixed[2]);
}
