/*
 * Checks the number, time-text, text-copy, file and token helpers, mostly through tables of inputs
 * and expected results run in a loop. SCOPED_TRACE names the failing row, since the rows share the
 * same assertions. Output buffers are prefilled with 'X' where the tests look for writes past the
 * end. The two tests that draw random numbers use fixed seeds, so a failure can be repeated.
 */
#include "app/kit/Helpers.h"

#include "app/kit/CommandTokens.h"

#include "platform/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// The expected values fit the n/2-th largest value, with integer division and never below 0. For
// {1, 2, 3, 4, 5} that is the second largest, 4; a single value gives 0, and {-1, -2, 4, -3} gives
// 0 because its second largest is negative.
TEST(Numbers, MedianOf)
{
    struct Case {
        // The list only refers to its elements. They live as long as the cases array, so a Case
        // must not be copied to outlive it.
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

// a is the slope, b the intercept, r the correlation, and mx and my are the means. The first
// points lie exactly on y = 2x.
TEST(Numbers, LinearRegression)
{
    float r, b, a, mx, my;
    const float x1[] = {1, 2, 3}, y1[] = {2, 4, 6};
    LinearRegression(3, x1, y1, &r, &b, &a, &mx, &my);
    EXPECT_FLOAT_EQ(a, 2.0f);
    EXPECT_NEAR(b, 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(r, 1.0f);

    // Equal x values leave no spread to divide by, so the line and r are 0, yet the means are
    // still delivered.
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

    // Two points give zeros even for the means. mx held 2 from the call before, so this also shows
    // that it is overwritten.
    LinearRegression(2, x1, y1, &r, &b, &a, &mx, &my);
    EXPECT_EQ(mx, 0.0f);
    EXPECT_EQ(a, 0.0f);
}

TEST(Numbers, GaussRandomHasItsMeanAndSpread)
{
    RandSeed(12345);
    // With 20000 draws the mean's standard error is about 2 / sqrt(20000) = 0.014, so the 0.1
    // tolerance leaves ample room.
    constexpr int n = 20000;
    double sum = 0, sum2 = 0;
    for (int i = 0; i < n; ++i) {
        const float v = GaussRandom(3.0f, 2.0f);
        // Stops at once, because a single NaN or infinity would spoil both sums.
        ASSERT_TRUE(std::isfinite(v));
        sum += v;
        sum2 += static_cast<double>(v) * v;
    }
    const double mean = sum / n;
    // Variance as the mean of squares minus the squared mean: about 13 - 9 = 4 here, hence a
    // spread of 2.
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
    // 3725 s is 1 h 2 min 5 s. FormatHM drops the seconds, shows bare minutes below one hour and
    // pads the hour to two places from there on.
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

// Both ends are zero-based and inclusive, so 2..4 of "abcdef" is "cde". Positions past the end
// fall back to the last character, and the result is false only when max cuts the text.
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
        // max leaves out the terminator, which may sit at index max; the byte after it must be
        // untouched.
        EXPECT_EQ(buffer[c.max + 1], 'X');
    }
    // Without a max the array size sets the limit: two characters and the terminator.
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
    // Leaves out the literal's terminating zero, so no text contains one.
    const int letters = static_cast<int>(sizeof alphabet / sizeof alphabet[0]) - 1;
    CRandom random(7);
    for (int round = 0; round < 3000; ++round) {
        std::wstring text;
        const int length = random.Rand() % 40;
        for (int i = 0; i < length; ++i)
            text.push_back(alphabet[random.Rand() % letters]);
        // Starts before the text and runs past its end, to cover bad positions on both sides.
        for (int p = -2; p <= length + 2; ++p) {
            // The value doesn't matter here; the call is made for the reads it does.
            ParseIntAfterEq(text, p);
            EXPECT_TRUE(std::isfinite(ParseFloatAfterEq(text, p)));
            EXPECT_LE(GetTokenText(text, p, p & 1).size(), text.size());
            EXPECT_LE(GetTailText(text, p).size(), text.size());
            char buffer[12];
            // The end lies from 5 below to 14 above p, so reversed ranges occur too. The limit of
            // 11 leaves the twelfth byte for the terminator.
            CopyToAnsi(text, p, p + random.Rand() % 20 - 5, buffer, 11);
            EXPECT_LE(std::strlen(buffer), 11u);
        }
    }
}

}  // namespace
