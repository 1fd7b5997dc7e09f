// The shared reader of numbers in data texts: C-library prefix rules, held at the target type's bounds.
#include "core/text/Decimal.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <string>

namespace
{

// The end pointer, not a terminator, bounds the parse; an empty string passes equal begin and end
// pointers.
int Int(const std::string& s)
{
    return ko::ParseDecimal(s.data(), s.data() + s.size());
}

// When read is given, it receives how many characters the parser consumed, measured from the
// text's start to the stop pointer.
float Float(const std::string& s, size_t* read = nullptr)
{
    const char* stop = nullptr;
    const float v = ko::ParseDecimalFloat(s.data(), s.data() + s.size(), &stop);
    if (read) *read = size_t(stop - s.data());
    return v;
}

// Out-of-range input is held at the bound instead of wrapping, so "4294967295" gives INT_MAX, not
// -1. A sign followed by a space, as in "- 1", is no number and gives 0.
TEST(DecimalTest, IntegersTakeTheLeadingNumberAndHoldAtTheIntBounds)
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
    for (const auto& c : cases) EXPECT_EQ(Int(c.text), c.value) << c.text;
}

// Read counts show where parsing stops. For "1e" only the 1 is taken, because an exponent needs
// digits. "0x10" stops after the 0, since hex is not read. "inf" and "nan" read nothing. Overflow
// gives plus or minus FLT_MAX and underflow gives 0, each with the whole text consumed.
TEST(DecimalTest, FloatsReadDecimalTextOnlyAndStayFinite)
{
    const struct
    {
        const char* text;
        float value;
        size_t read;
    } cases[] = {
        {"1.5", 1.5f, 3},     {" -2.25e1x", -22.5f, 8}, {".5", 0.5f, 2},
        {"5.", 5.0f, 2},      {"+3", 3.0f, 2},          {"1e", 1.0f, 1},
        {"1e+", 1.0f, 1},     {"2E-1", 0.2f, 4},        {"3,5", 3.0f, 1},
        {"", 0.0f, 0},        {"-", 0.0f, 0},           {".", 0.0f, 0},
        {"inf", 0.0f, 0},     {"nan", 0.0f, 0},         {"infinity", 0.0f, 0},
        {"0x10", 0.0f, 1},    {"1e999", FLT_MAX, 5},    {"-1e999", -FLT_MAX, 6},
        {"1e39", FLT_MAX, 4}, {"1e-999", 0.0f, 6},
    };
    for (const auto& c : cases)
    {
        size_t read = 0;
        EXPECT_EQ(Float(c.text, &read), c.value) << c.text;
        EXPECT_EQ(read, c.read) << c.text;
    }
}

// The return value is how many numbers were stored, never more than count. The -9 fill shows which
// slots stayed untouched; "1,2" stops at the comma after one value.
TEST(DecimalTest, FloatListsStopAtTheFirstTextThatIsNoNumber)
{
    const struct
    {
        const char* text;
        int count;
        int read;
        float values[3];
    } cases[] = {
        {"1 2", 2, 2, {1, 2, -9}},           {"  4\t5 6", 2, 2, {4, 5, -9}}, {"1,2", 2, 1, {1, -9, -9}},
        {"x 1", 2, 0, {-9, -9, -9}},         {"", 3, 0, {-9, -9, -9}},       {"7 8 9", 3, 3, {7, 8, 9}},
        {"1.5 -2e1", 3, 2, {1.5f, -20, -9}},
    };
    for (const auto& c : cases)
    {
        float out[3] = {-9, -9, -9};
        EXPECT_EQ(ko::ParseDecimalFloats(c.text, c.text + std::strlen(c.text), out, c.count), c.read)
            << c.text;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], c.values[i]) << c.text << " #" << i;
    }
}

} // namespace
