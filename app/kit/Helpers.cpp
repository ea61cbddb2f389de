/*
 * Stateless number, time and text helpers, apart from the Gaussian generator, which keeps a spare
 * value in function statics. Both time formatters compose their text in a roomy local buffer and
 * then pass it through one shared cutting step, so the caller's buffer needs only its fixed small
 * size.
 */
#include "app/kit/Helpers.h"

#include "platform/Files.h"
#include "platform/Random.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

float MedianOf(const float* values, int n)
{
    if (n < 1 || values == nullptr)
        return 0.0f;
    const int m = std::min(n, MedianMaxValues);
    float work[MedianMaxValues];
    std::copy(values, values + m, work);
    float found = 0.0f;
    // Each pass finds the largest value left and strikes it out of the copy. For 5, 1, 3, 2 there
    // are two passes, finding 5 and then 3, so 3 is returned. The work grows with the square of m.
    for (int rep = 0; rep < m / 2; ++rep) {
        int best = 0;
        float largest = 0.0f;
        for (int i = 0; i < m; ++i) {
            if (work[i] > largest) {
                largest = work[i];
                best = i;
            }
        }
        found = largest;
        // Zero works as the removed mark because only values above 0 compete; once none is left,
        // the result drops to 0 and stays there.
        work[best] = 0.0f;
    }
    return found;
}

void LinearRegression(int n, const float* x, const float* y, float* r, float* intercept, float* slope,
                      float* meanX, float* meanY)
{
    *r = *intercept = *slope = *meanX = *meanY = 0.0f;
    if (n < 3 || x == nullptr || y == nullptr)
        return;
    float sumX = 0.0f, sumY = 0.0f;
    for (int i = 0; i < n; ++i) {
        sumX += x[i];
        sumY += y[i];
    }
    const float mx = sumX / static_cast<float>(n);
    const float my = sumY / static_cast<float>(n);
    *meanX = mx;
    *meanY = my;
    float sxx = 0.0f, syy = 0.0f, sxy = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float dx = x[i] - mx;
        const float dy = y[i] - my;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    constexpr float minSxx = 1e-6f;  // below this the x values do not spread
    // The means are already stored here, so for x values without spread only slope, intercept and
    // r stay 0.
    if (std::fabs(static_cast<double>(sxx)) <= static_cast<double>(minSxx))
        return;
    *slope = sxy / sxx;
    *intercept = my - mx * *slope;
    // The roots are multiplied rather than the sums, which keeps a large sxx * syy from
    // overflowing a float.
    const float denominator = static_cast<float>(std::sqrt(static_cast<double>(syy))) *
        static_cast<float>(std::sqrt(static_cast<double>(sxx)));
    // Constant y: no correlation to report (instead of 0 / 0).
    *r = denominator > 0.0f ? sxy / denominator : 0.0f;
}

float GaussRandom(float mean, float sd)
{
    static bool haveSecond = false;
    static float second = 0.0f;
    if (haveSecond) {
        haveSecond = false;
        // The spare is kept unscaled, so it takes the mean and sd of this call, not those of the
        // call that drew it.
        return mean + sd * second;
    }
    constexpr float minU1 = 0.001f;  // keeps ln(u1) finite
    auto uniform16 = [] { return static_cast<float>(Rand() & 0xFFFF) / 65536.0f; };
    float u1 = uniform16();
    // The smallest u1 let through is 66 / 65536, which limits the result to about 3.7 sd from the
    // mean.
    while (u1 <= minU1)
        u1 = uniform16();
    const float u2 = uniform16();
    const float radius = std::sqrt(-2.0f * std::log(u1));
    constexpr float fullTurn = 6.28318f;  // 2 pi to six figures
    const float angle = fullTurn * u2;
    second = radius * std::sin(angle);
    haveSecond = true;
    return mean + sd * radius * std::cos(angle);
}

namespace {

// Copies a formatted time into a TimeTextBufferSize buffer, cut and terminated.
void StoreTimeText(char* buffer, const char* text)
{
    // The first nine characters survive: -360000 seconds, "-100:00:00", is stored as "-100:00:0".
    std::snprintf(buffer, TimeTextBufferSize, "%.*s", TimeTextBufferSize - 1, text);
}

}  // namespace

int FormatHMS(char* buffer, int seconds)
{
    char text[64];
    const int hours = seconds / 3600;
    // The sign is kept apart because the hour count truncates to 0 for times such as -1800, which
    // must still show "-30:00".
    const char* sign = seconds < 0 ? "-" : "";
    // Widened first, since the magnitude of INT_MIN does not fit an int.
    const long long magnitude = std::llabs(static_cast<long long>(seconds));
    const long long h = magnitude / 3600, m = (magnitude / 60) % 60, s = magnitude % 60;
    if (h > 0)
        std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld", sign, h, m, s);
    else
        std::snprintf(text, sizeof text, "%s%lld:%02lld", sign, m, s);
    StoreTimeText(buffer, text);
    return hours;
}

int FormatHM(char* buffer, int seconds)
{
    char text[64];
    const int hours = seconds / 3600;
    const char* sign = seconds < 0 ? "-" : "";
    const long long magnitude = std::llabs(static_cast<long long>(seconds));
    const long long h = magnitude / 3600, m = (magnitude % 3600) / 60;
    // The blank goes before the sign: 7500 gives " 2:05" and -3660 gives " -1:01".
    if (h > 0)
        std::snprintf(text, sizeof text, "%s%s%lld:%02lld", h < 10 ? " " : "", sign, h, m);
    else
        std::snprintf(text, sizeof text, "%s%lld", sign, m);
    StoreTimeText(buffer, text);
    return hours;
}

bool CopyToAnsi(std::wstring_view text, int from, int to, char* buffer, int max)
{
    if (buffer == nullptr || max < 0)
        return false;
    buffer[0] = 0;
    const int last = static_cast<int>(text.size()) - 1;
    if (last < 0)
        return true;
    from = std::max(from, 0);
    int start, end;
    if (to > from) {
        // Both ends are clipped to the last character, so a range wholly past the end still copies
        // that one character.
        start = std::min(from, last);
        end = std::min(to, last);
    } else {
        start = end = std::min(1, last);
    }
    if (start > end)
        return true;
    int n = 0;
    for (int i = start; i <= end; ++i) {
        // Tested before storing, so a range of exactly max characters still returns true and
        // buffer[max] stays free for the terminator.
        if (n == max) {
            buffer[n] = 0;
            return false;
        }
        // Different characters can become equal here: U+0141 turns into 0x41, "A".
        buffer[n++] = static_cast<char>(text[i] & 0xFF);
    }
    buffer[n] = 0;
    return true;
}

bool FileExists(std::wstring_view path)
{
    const std::wstring wide(path);
    if (!IsRegularFile(wide))
        return false;
    std::ifstream file(ToNativePath(wide), std::ios::binary);
    return file.is_open();
}
