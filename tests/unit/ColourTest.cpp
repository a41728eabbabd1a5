#include <gtest/gtest.h>

#include "Files/Support/Colour.h"

namespace {

constexpr int32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

TEST(Colour, ToHsv) {
    struct Case {
        int32_t colour;
        int h, s, v;
    } cases[] = {
        {kRed, 0, 255, 255},
        {kGreen, 85, 255, 255},   // 120 degrees
        {kBlue, 170, 255, 255},   // 240 degrees
        {0, 0, 0, 0},
        {kWhite, 0, 0, 255},
        {0x7F7F7F, 0, 0, 127},
        {int32_t(0xAA0000FF), 0, 255, 255},  // the top byte is ignored
        {0xFF00FF, 213, 255, 255},           // magenta: 300 degrees, a negative hue wrapped
        {0x406080, 21, 128, 128},
    };
    for (const Case& c : cases) {
        const ColourHSV hsv = Colour_ToHSV(c.colour);
        EXPECT_EQ(hsv.h, c.h) << std::hex << c.colour;
        EXPECT_EQ(hsv.s, c.s) << std::hex << c.colour;
        EXPECT_EQ(hsv.v, c.v) << std::hex << c.colour;
    }
}

TEST(Colour, FromHsvAndRgb) {
    struct Case {
        int h, s, v;
        int32_t colour;
    } cases[] = {
        {255, 255, 255, kRed},  // 360 degrees counts as 0
        {0, 255, 255, kRed},
        {85, 255, 255, kGreen},
        {170, 255, 255, kBlue},
        {42, 255, 255, 0x00FCFF},
        {0, 0, 200, 0xC8C8C8},  // no saturation: grey of the value
        {128, 255, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Colour_FromHSV(Colour_MakeHSV(c.h, c.s, c.v)), c.colour) << c.h << "," << c.s << "," << c.v;

    const ColourRGB rgb = Colour_MakeRGB(1, 2, 3);
    EXPECT_EQ(rgb.b, 3);
    EXPECT_EQ(rgb.r, 1);
    EXPECT_EQ(Colour_FromRGB(rgb), 0x030201);
}

TEST(Colour, Merge) {
    struct Case {
        int32_t a, b;
        float fraction;
        int32_t expected;
    } cases[] = {
        {0, kWhite, 0.5f, 0x808080},         // 127.5 goes to the even 128
        {0, 0x010101, 0.5f, 0},              // 0.5 goes to the even 0
        {0, 200, 2.0f, 144},                 // 400: its low 8 bits
        {0, 200, -1.0f, 0x38},               // -200: its low 8 bits (two's complement)
        {kRed, kBlue, 0.25f, 0x4000BF},
        {int32_t(0xFF123456), 0x123456, 0.0f, 0x123456},  // no top byte in the result
    };
    for (const Case& c : cases)
        EXPECT_EQ(Colour_Merge(c.a, c.b, c.fraction), c.expected) << std::hex << c.a << " " << c.b << " " << c.fraction;
}

}  // namespace
