/*
 * Holds the parsed options and tokens for the engine, and turns option text into numbers that
 * saturate at the 32-bit limits.
 */
#include "Files/Context/CommandLine.h"

#include "Files/Runner/GameHeader.h"

RunnerCommandLine g_CommandLine;
std::vector<std::string> g_Parameters;

int32_t Runner_ParseDecimal(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The cap is one above INT32_MAX so that "-2147483648" survives negation exactly; a
        // positive value at the cap is lowered to INT32_MAX below.
        if (value > 0x80000000LL) value = 0x80000000LL;  // saturate instead of overflowing
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

bool Game_ReturnsToAnotherGame() { return g_StartedByAnotherGame && !g_CommandLine.exitFile.empty(); }
