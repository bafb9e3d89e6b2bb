// The "AxB" pairs the programs' sizes and points are written as: whole
// numbers, or decimal ones for sizes in millimetres, each within its range
// and nothing more on either side.
#include <string>

#include <gtest/gtest.h>

#include "tools/cli_support/command_line.h"

namespace {

// One text and what ParsePair should make of it. The two numbers count only when taken is true;
// whole numbers up to 16384 are exact in a float, so the first test can cast them back.
struct PairCase {
    const char *text;
    bool taken;
    float first;
    float second;
};

TEST(ParsePair, WholeNumbersWithinTheirRange)
{
    // Both limits belong to the range: 2x16384 is taken, while 1x480 and 640x16385 each miss by
    // one. 99999999999 does not even fit a 32-bit int.
    const PairCase cases[] = {
        {"640x480", true, 640, 480}, {"2x16384", true, 2, 16384}, {"1x480", false, 0, 0},
        {"640x16385", false, 0, 0},  {"640", false, 0, 0},        {"640x", false, 0, 0},
        {"x480", false, 0, 0},       {"640x480x2", false, 0, 0},  {" 640x480", false, 0, 0},
        {"+640x480", false, 0, 0},   {"640x-480", false, 0, 0},   {"64.5x48", false, 0, 0},
        {"640,480", false, 0, 0},    {"99999999999x2", false, 0, 0}};
    for (const PairCase &c : cases) {
        // -1 is outside the range, so a refused text that still stored its first number, as
        // 640x480x2 might, would show.
        int first = -1;
        int second = -1;
        EXPECT_EQ(ParsePair(c.text, 'x', 2, 16384, &first, &second), c.taken) << c.text;
        EXPECT_EQ(first, c.taken ? static_cast<int>(c.first) : -1) << c.text;
        EXPECT_EQ(second, c.taken ? static_cast<int>(c.second) : -1) << c.text;
    }
}

TEST(ParsePair, DecimalNumbersWithinTheirRange)
{
    // One side of the decimal point may be empty, but a lone point is no number.
    const PairCase cases[] = {
        {"36x24", true, 36, 24},      {"23.6x15.6", true, 23.6f, 15.6f}, {".5x4.", true, 0.5f, 4},
        {"0x24", false, 0, 0},        {"36x1000", false, 0, 0},          {"36by24", false, 0, 0},
        {"1.2.3x4", false, 0, 0},     {".x4", false, 0, 0},              {"1e2x24", false, 0, 0},
        {"nanx24", false, 0, 0},      {"36x24mm", false, 0, 0},          {"-36x24", false, 0, 0}};
    for (const PairCase &c : cases) {
        float first = -1;
        float second = -1;
        EXPECT_EQ(ParsePair(c.text, 'x', 0.1f, 999.9f, &first, &second), c.taken) << c.text;
        EXPECT_FLOAT_EQ(first, c.taken ? c.first : -1) << c.text;
        EXPECT_FLOAT_EQ(second, c.taken ? c.second : -1) << c.text;
    }
}

} // namespace
