// The typed UTF-16 formatter where scripts cannot reach it: longer argument lists, no arguments at all,
// and texts with lone surrogates or NUL units that no UTF-8 script text can hold (format_string.lua
// covers the rest).
#include "core/text/TypedFormat.h"

#include <gtest/gtest.h>

namespace ko
{
namespace
{

using namespace std::string_literals;

TEST(FormatTyped, ArgumentListsAndUnitsScriptsCannotMake)
{
    const std::u16string a = u"a", b = u"b", t = u"t";
    const std::u16string lone = u"\xD800"s, loneThen = u"\xD800z"s, odd = u"\xDC00\0c"s;
    struct Case
    {
        std::u16string format;
        std::vector<FormatArg> args;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"%s-%d-%s-%x", {a, 5, b, 255}, u"a-5-b-ff"},
        {u"%d", {1, 2, 3}, u"1"},            // arguments beyond the conversions are left
        {u"%d %s %%", {}, u"%d %s %"},       // none at all: conversions as they stand
        {u"%d %d %d", {t, 2, 3}, u"%d 2 3"}, // the wrong kind still uses its argument up
        {u"%s %s %s", {a, 1, b}, u"a %s b"},
        {u"%n%n%d%n", {7}, u"7"},
        // units copied as they stand: lone surrogates, NUL
        {u"x\xDC00%s\0y"s, {odd}, u"x\xDC00\xDC00\0c\0y"s},
        {u"%s", {lone}, u"\xD800"s},  // a lone high surrogate at an uncut end stays
        {u"%.1s|", {loneThen}, u"|"}, // a precision never ends on a high surrogate
        {u"%3s", {odd}, u"\xDC00\0c"s},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatTyped(c.format, c.args), c.expected) << c.args.size();
}

TEST(FormatTyped, TheLimitNeverCutsAPairMadeOfTwoParts)
{
    // The high half ends an argument and the low half starts the format's next text: the cut drops both.
    const std::u16string high = u"\xD83D"s;
    const std::u16string format = std::u16string(32766, u'x') + u"%s\xDE00"s;
    const std::u16string out = FormatTyped(format, {high});
    EXPECT_EQ(out.size(), 32766u);
    EXPECT_EQ(out.back(), u'x');
    // A pair within one argument at the limit.
    const std::u16string pair = u"\xD83D\xDE00"s;
    EXPECT_EQ(FormatTyped(std::u16string(32766, u'x') + u"%s", {pair}).size(), 32766u);
    // Exactly at the limit nothing is cut.
    EXPECT_EQ(FormatTyped(std::u16string(32765, u'x') + u"%s", {pair}).size(), 32767u);
}

} // namespace
} // namespace ko
