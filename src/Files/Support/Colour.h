// Conversions between script colour values (red in bits 0-7, green 8-15, blue 16-23; the top
// byte is ignored and results leave it clear) and byte triples in RGB and HSV, and the
// per-channel mix of two colours. All arithmetic is single precision.
#pragma once
#include <cstdint>

struct ColourRGB {
    uint8_t b, g, r;
};

// Hue 0..255 stands for 0..360 degrees.
struct ColourHSV {
    uint8_t h, s, v;
};

ColourRGB Colour_MakeRGB(uint8_t r, uint8_t g, uint8_t b);
int32_t Colour_FromRGB(ColourRGB rgb);
ColourHSV Colour_MakeHSV(uint8_t h, uint8_t s, uint8_t v);
int32_t Colour_FromHSV(ColourHSV hsv);
ColourHSV Colour_ToHSV(int32_t colour);
// Each channel a × (1 − fraction) + b × fraction, rounded half to even, low 8 bits kept; the
// fraction is not clamped.
int32_t Colour_Merge(int32_t a, int32_t b, float fraction);
