#include "app/kit/CommandTokens.h"
#include "app/kit/ToolStates.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

namespace {

TEST(TokenReaders, ParseIntAfterEq)
{
    struct Case {
        const wchar_t* text;
        int p;
        int expected;
    };
    const Case cases[] = {
        {L"_depth=48_", 1, 48},
        {L"_depth=48_", 6, 48},  // "=" at p
        {L"_depth=48_", 7, 48},  // "=" just before p
        {L"x=1_y=2", 3, 2},      // the first "=" lies before p - 1
        {L"_gain=48&", 1, 48},
        {L"_gain=-", 1, 0},
        {L"_gain=12.5_", 1, 12},
        {L"_gain=-7_", 1, -7},
        {L"_dop_depth=_gain=3", 1, 3},  // a later "=digit" is taken
        {L"_nothing_", 1, 0},
        {L"", 1, 0},     // p = length + 1
        {L"a=5", 0, 0},  // p below 1: refused
        {L"a=5", 5, 0},  // p beyond length + 1: refused
        {L"a=99999999999999999999_", 1, INT_MAX},
        {L"a=-99999999999999999999_", 1, INT_MIN},
        {L"a=1\u01312_", 1, 1},  // a wide character ends the number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text " << std::wstring(c.text).size() << " p " << c.p);
        EXPECT_EQ(ParseIntAfterEq(c.text, c.p), c.expected);
    }
}

TEST(TokenReaders, ParseFloatAfterEq)
{
    struct Case {
        const wchar_t* text;
        int p;
        float expected;
    };
    const Case cases[] = {
        {L"_v=-0.25x", 0, -0.25f}, {L"_v=2.5&", 0, 2.5f},
        {L"_v=2.5&", 3, 0.0f},                             // the "=" must be at or after p
        {L"_v=2.5&", 2, 2.5f},     {L"_v=1e5_", 0, 1.0f},  // no exponent: "e" ends the number
        {L"_v=-_", 0, 0.0f},       {L"_v=.5_", 0, 0.0f},   // "." does not start a number
        {L"_v=-.5_", 0, -0.5f},    {L"_v=3", 4, 0.0f},     // p at the length
        {L"_v=3", -1, 0.0f},       {L"_none_", 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case p " << c.p << " expected " << c.expected);
        EXPECT_FLOAT_EQ(ParseFloatAfterEq(c.text, c.p), c.expected);
    }
    // A 127-digit number saturates instead of becoming infinite.
    std::wstring huge = L"_v=" + std::wstring(127, L'9');
    EXPECT_TRUE(std::isfinite(ParseFloatAfterEq(huge, 0)));
}

TEST(TokenReaders, GetTokenTextAndTail)
{
    EXPECT_EQ(GetTokenText(L"_file:a b.png c", 6, 0), L"a");
    EXPECT_EQ(GetTokenText(L"_file:a b.png c", 6, 1), L"a b.png");
    EXPECT_EQ(GetTokenText(L"_file:my_page.txt_", 6, 1), L"my_page.txt");
    EXPECT_EQ(GetTokenText(L"_file:x.txt;y", 6, 1), L"x.txt");
    EXPECT_EQ(GetTokenText(L"_file:", 6, 1), L"");
    EXPECT_EQ(GetTokenText(L"_file:", 60, 1), L"");
    EXPECT_EQ(GetTailText(L"_www_example_", 5), L"example");
    EXPECT_EQ(GetTailText(L"_www_a_b__\r\n", 5), L"a_b");
    EXPECT_EQ(GetTailText(L"_www_", 5), L"");  // nothing after the prefix
    EXPECT_EQ(GetTailText(L"____", 0), L"");   // no printable character at all
    EXPECT_EQ(GetTailText(L"_www_x&", 5), L"x&");
}

// The key finder: start and end of a key, from a position, absent keys.
TEST(TokenKeys, FindKeyAndItsEnd)
{
    const std::wstring_view part = L"_dop_depth=48_bidir=1_depth=50_";
    EXPECT_EQ(FindKey(part, L"_dop_"), 0);
    EXPECT_EQ(FindKey(part, L"depth="), 5);
    EXPECT_EQ(FindKey(part, L"depth=", 6), 22);  // the next one at or after the start
    EXPECT_EQ(FindKey(part, L"depth=", -3), 5);  // a negative start counts as 0
    EXPECT_EQ(FindKey(part, L"_mmode_"), -1);
    EXPECT_EQ(FindKey(part, L"depth=", 40), -1);  // starting beyond the text
    EXPECT_EQ(FindKeyEnd(part, L"depth="), 11);
    EXPECT_EQ(FindKeyEnd(part, L"_mmode_"), -1);
    EXPECT_TRUE(HasKey(part, L"bidir="));
    EXPECT_FALSE(HasKey(part, L"_dop_", 1));
    EXPECT_EQ(IntAfterKey(part, FindKey(part, L"depth=", 6), L"depth="), 50);
    EXPECT_EQ(IntAfterKey(part, FindKey(part, L"bidir="), L"bidir="), 1);
    const std::wstring_view real = L"_uwin=0.75_";
    EXPECT_FLOAT_EQ(FloatAfterKey(real, FindKey(real, L"_uwin="), L"_uwin="), 0.75f);
}

TEST(TokenLimits, LimitValueAndLimitInt)
{
    EXPECT_FLOAT_EQ(LimitValue(5, 0, 10), 5);
    EXPECT_FLOAT_EQ(LimitValue(-1, 0, 10), 0);
    EXPECT_FLOAT_EQ(LimitValue(11, 0, 10), 10);
    EXPECT_FLOAT_EQ(LimitValue(std::nanf(""), 2, 10), 2);  // not a number: the lower limit
    EXPECT_EQ(LimitInt(INT_MIN, -5, 5), -5);
    EXPECT_EQ(LimitInt(7, -5, 5), 5);
}

// The two switch rules: the common one (1 on, 2 toggle, anything else off) and the
// one of "_axial=" (1 on, anything above 1 toggles, anything else off).
TEST(TokenSwitches, CommonRuleAndAboveOneToggles)
{
    struct Case {
        int value, current, common, aboveOne;
    };
    const Case cases[] = {
        {0, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 1, 1}, {1, 1, 1, 1}, {2, 0, 1, 1},
        {2, 1, 0, 0}, {3, 0, 0, 1}, {3, 1, 0, 0}, {9, 0, 0, 1}, {-1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value << " current " << c.current);
        EXPECT_EQ(SwitchValue(c.value, c.current), c.common);
        EXPECT_EQ(SwitchValueAboveOneToggles(c.value, c.current), c.aboveOne);
    }
}

// A toggle tool shows the flag; a tool that sets a value shows whether the flag has it.
TEST(TokenSwitches, ToolStateOfASwitchTool)
{
    struct Case {
        int value, flag, state;
    };
    const Case cases[] = {
        {2, 1, ToolStateOn},     {2, 0, ToolStateNormal}, {1, 1, ToolStateOn},
        {1, 0, ToolStateNormal}, {0, 0, ToolStateOn},     {0, 1, ToolStateNormal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value << " flag " << c.flag);
        EXPECT_EQ(SwitchToolState(c.value, c.flag), c.state);
    }
}

}  // namespace
