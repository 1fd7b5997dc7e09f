// The shared readers of numbers in data texts: C-library prefix rules, locale-free, held at the target
// type's bounds.
#include "core/text/NumberText.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>

namespace
{

using ko::core::ReadLeadingFloat;
using ko::core::ReadLeadingFloats;
using ko::core::ReadLeadingInt32;
using ko::core::StartsWithNumber;

// These are the same cases as the Decimal reader's, here read from a std::string.
TEST(NumberTextTest, IntegersTakeTheLeadingNumberAndHoldAtTheIntBounds)
{
    const struct
    {
        const char* text;
        int value;
    } cases[] = {
        {"", 0},
        {"abc", 0},
        {" \t12abc", 12},
        {"+7", 7},
        {"-1", -1},
        {"- 1", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"4294967295", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-4294967296", INT_MIN},
        {"99999999999999999999999", INT_MAX},
    };
    for (const auto& c : cases)
    {
        const std::string s = c.text;
        EXPECT_EQ(ReadLeadingInt32(s), c.value) << c.text;
    }
}

// When the result is false, value keeps the -9 it held before the call. "1e999" and "inf" still
// count as starting with a number, while "1e-999" underflows to 0 and is accepted.
TEST(NumberTextTest, FloatsThatAreNotFiniteLeaveTheValue)
{
    // number: whether the text starts with a number at all, finite or not.
    const struct
    {
        const char* text;
        bool read;
        float value;
        bool number;
    } cases[] = {
        {"1.5", true, 1.5f, true},     {" -2.25e1x", true, -22.5f, true}, {".5", true, 0.5f, true},
        {"+3", true, 3.0f, true},      {"1e", true, 1.0f, true},          {"3,5", true, 3.0f, true},
        {"", true, 0.0f, false},       {"abc", true, 0.0f, false},        {" -", true, 0.0f, false},
        {"1e-999", true, 0.0f, true},  {"inf", false, -9.0f, true},       {"nan", false, -9.0f, true},
        {"1e999", false, -9.0f, true}, {"-1e39", false, -9.0f, true},
    };
    for (const auto& c : cases)
    {
        // The -9 start value tells a value left untouched apart from one written as 0.
        float value = -9.0f;
        EXPECT_EQ(ReadLeadingFloat(c.text, value), c.read) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(StartsWithNumber(c.text), c.number) << c.text;
    }
}

// A number that is not finite still counts toward the result and ends where the next number
// begins, but its slot keeps the -9. So "1e99 2 3" returns 3 with out[0] unchanged.
TEST(NumberTextTest, FloatListsStopAtTheFirstTextThatIsNoNumber)
{
    const struct
    {
        const char* text;
        int count;
        int read;
        float values[3];
    } cases[] = {
        {"1 2", 2, 2, {1, 2, -9}},
        {"  4\t5 6", 2, 2, {4, 5, -9}},
        {"1,2", 2, 1, {1, -9, -9}},
        {"x 1", 2, 0, {-9, -9, -9}},
        {"", 3, 0, {-9, -9, -9}},
        {"7 8 9", 3, 3, {7, 8, 9}},
        {"1.5 -2e1", 3, 2, {1.5f, -20, -9}},
        // A number too large for a float keeps its place; the reading goes on after it.
        {"1e99 2 3", 3, 3, {-9, 2, 3}},
        {"inf 2", 2, 2, {-9, 2, -9}},
    };
    for (const auto& c : cases)
    {
        float out[3] = {-9, -9, -9};
        EXPECT_EQ(ReadLeadingFloats(c.text, out, c.count), c.read) << c.text;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], c.values[i]) << c.text << " #" << i;
    }
}

} // namespace
