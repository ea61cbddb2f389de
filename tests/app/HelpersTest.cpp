#include "app/kit/Helpers.h"

#include "platform/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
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

TEST(Numbers, MedianOf)
{
    struct Case {
        std::initializer_list<float> values;
        float expected;
    };
    const Case cases[] = {
        {{3, 1, 2, 5}, 3},    {{3, 1, 2}, 3},       {{5}, 0},
        {{-1, -2, 4, -3}, 0}, {{1, 2, 3, 4, 5}, 4}, {{2, 2, 2, 2}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "expected " << c.expected);
        EXPECT_FLOAT_EQ(MedianOf(c.values.begin(), static_cast<int>(c.values.size())), c.expected);
    }
    EXPECT_FLOAT_EQ(MedianOf(nullptr, 0), 0.0f);
    // More than 2048 values: only the first 2048 count.
    static float many[3000];
    for (int i = 0; i < 3000; ++i)
        many[i] = i < 2048 ? 1.0f : 100.0f;
    EXPECT_FLOAT_EQ(MedianOf(many, 3000), 1.0f);
}

TEST(Numbers, LinearRegression)
{
    float r, b, a, mx, my;
    const float x1[] = {1, 2, 3}, y1[] = {2, 4, 6};
    LinearRegression(3, x1, y1, &r, &b, &a, &mx, &my);
    EXPECT_FLOAT_EQ(a, 2.0f);
    EXPECT_NEAR(b, 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(r, 1.0f);

    const float x2[] = {1, 1, 1}, y2[] = {5, 6, 7};
    LinearRegression(3, x2, y2, &r, &b, &a, &mx, &my);
    EXPECT_FLOAT_EQ(mx, 1.0f);
    EXPECT_FLOAT_EQ(my, 6.0f);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(r, 0.0f);

    // Constant y: a flat line and r 0, never NaN.
    const float y3[] = {4, 4, 4};
    LinearRegression(3, x1, y3, &r, &b, &a, &mx, &my);
    EXPECT_EQ(a, 0.0f);
    EXPECT_FLOAT_EQ(b, 4.0f);
    EXPECT_EQ(r, 0.0f);

    LinearRegression(2, x1, y1, &r, &b, &a, &mx, &my);
    EXPECT_EQ(mx, 0.0f);
    EXPECT_EQ(a, 0.0f);
}

TEST(Numbers, GaussRandomHasItsMeanAndSpread)
{
    RandSeed(12345);
    constexpr int n = 20000;
    double sum = 0, sum2 = 0;
    for (int i = 0; i < n; ++i) {
        const float v = GaussRandom(3.0f, 2.0f);
        ASSERT_TRUE(std::isfinite(v));
        sum += v;
        sum2 += static_cast<double>(v) * v;
    }
    const double mean = sum / n;
    const double sd = std::sqrt(sum2 / n - mean * mean);
    EXPECT_NEAR(mean, 3.0, 0.1);
    EXPECT_NEAR(sd, 2.0, 0.1);
}

TEST(TimeText, FormatHMSAndHM)
{
    struct Case {
        int seconds;
        const char* hms;
        const char* hm;
        int hours;
    };
    const Case cases[] = {
        {59, "0:59", "0", 0},
        {65, "1:05", "1", 0},
        {7, "0:07", "0", 0},
        {3600, "1:00:00", " 1:00", 1},
        {3725, "1:02:05", " 1:02", 1},
        {600, "10:00", "10", 0},
        {3599, "59:59", "59", 0},
        {7500, "2:05:00", " 2:05", 2},
        {43200, "12:00:00", "12:00", 12},
        {3600 * 1000, "1000:00:0", "1000:00", 1000},  // cut to the buffer, terminated
        {-65, "-1:05", "-1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        char guard1[TimeTextBufferSize + 4];
        std::memset(guard1, 'X', sizeof guard1);
        EXPECT_EQ(FormatHMS(guard1, c.seconds), c.hours);
        EXPECT_STREQ(guard1, c.hms);
        EXPECT_EQ(guard1[TimeTextBufferSize], 'X');  // nothing written past the buffer
        char guard2[TimeTextBufferSize + 4];
        std::memset(guard2, 'X', sizeof guard2);
        EXPECT_EQ(FormatHM(guard2, c.seconds), c.hours);
        EXPECT_STREQ(guard2, c.hm);
        EXPECT_EQ(guard2[TimeTextBufferSize], 'X');
    }
}

TEST(TextCopy, CopyToAnsi)
{
    struct Case {
        const wchar_t* text;
        int from, to, max;
        const char* expected;
        bool result;
    };
    const Case cases[] = {
        {L"abcdef", 2, 4, 250, "cde", true},
        {L"abcdef", 2, 99, 250, "cdef", true},
        {L"abcdef", 2, 4, 2, "cd", false},
        {L"abcdef", 2, 4, 3, "cde", true},  // exactly max characters: still terminated
        {L"abcdef", 4, 4, 250, "b", true},  // to not above from: the character at 1
        {L"abcdef", 9, 12, 250, "f", true},
        {L"", 0, 5, 250, "", true},  // empty text copies nothing
        {L"a", 3, 1, 250, "a", true},
        {L"abc", -4, 1, 250, "ab", true},  // negative from counts from 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to << " max " << c.max);
        char buffer[260];
        std::memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(CopyToAnsi(c.text, c.from, c.to, buffer, c.max), c.result);
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(buffer[c.max + 1], 'X');
    }
    char small[3];
    EXPECT_FALSE(CopyToAnsi(L"abcdef", 0, 5, small));
    EXPECT_STREQ(small, "ab");
}

TEST(Files, FileExists)
{
    EXPECT_TRUE(FileExists(std::wstring(KYV_TEST_SOURCE_DIR L"/CMakeLists.txt")));
    EXPECT_FALSE(FileExists(std::wstring(KYV_TEST_SOURCE_DIR L"/no-such-file.txt")));
    EXPECT_FALSE(FileExists(std::wstring(KYV_TEST_SOURCE_DIR L"/app")));  // a folder
}

}  // namespace

namespace {

// Random texts of command characters through every reader: no reads outside the
// text (run under the address sanitizer) and results within the text.
TEST(TokenReaders, RandomTextsStayInBounds)
{
    const wchar_t alphabet[] = L"_=&-.0123456789ab; \r\n\t:\x00e9";
    const int letters = static_cast<int>(sizeof alphabet / sizeof alphabet[0]) - 1;
    CRandom random(7);
    for (int round = 0; round < 3000; ++round) {
        std::wstring text;
        const int length = random.Rand() % 40;
        for (int i = 0; i < length; ++i)
            text.push_back(alphabet[random.Rand() % letters]);
        for (int p = -2; p <= length + 2; ++p) {
            ParseIntAfterEq(text, p);
            EXPECT_TRUE(std::isfinite(ParseFloatAfterEq(text, p)));
            EXPECT_LE(GetTokenText(text, p, p & 1).size(), text.size());
            EXPECT_LE(GetTailText(text, p).size(), text.size());
            char buffer[12];
            CopyToAnsi(text, p, p + random.Rand() % 20 - 5, buffer, 11);
            EXPECT_LE(std::strlen(buffer), 11u);
        }
    }
}

}  // namespace
