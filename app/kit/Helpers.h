#pragma once
// Numeric and text helpers shared by the components: a rank average, a line
// fit, a Gaussian generator, elapsed-time formatters and the narrowing copy used
// to compare command names with 8-bit name tables. The command-token readers
// are in app/kit/CommandTokens.h.

#include <cstddef>
#include <string>
#include <string_view>

// --- numbers ---------------------------------------------------------------

// Most values MedianOf looks at.
constexpr int MedianMaxValues = 2048;

// The (m div 2)-th largest positive value of the first m = min(n, 2048) values;
// 0 when n < 2 or too few values are positive.
float MedianOf(const float* values, int n);

// Least-squares line through n points, in single precision. All outputs 0 for
// n < 3 or |Sxx| <= 1e-6; r is 0 when the y values do not vary.
void LinearRegression(int n, const float* x, const float* y, float* r, float* intercept, float* slope,
                      float* meanX, float* meanY);

// Normally distributed number (Box-Muller, second variate cached for the next
// call), drawn from the platform's random generator.
float GaussRandom(float mean, float sd);

// --- elapsed time ----------------------------------------------------------

// Size of the buffers FormatHMS and FormatHM write (9 characters and a zero).
constexpr int TimeTextBufferSize = 10;

// "h:mm:ss", or "m:ss" below an hour, into a buffer of TimeTextBufferSize
// bytes (cut, always terminated); negative times get a leading "-". Returns the
// whole hours.
int FormatHMS(char* buffer, int seconds);

// " h:mm" (blank below 10 hours), or the minutes alone below an hour. Same
// buffer rules as FormatHMS. Returns the whole hours.
int FormatHM(char* buffer, int seconds);

// --- text ------------------------------------------------------------------

// Copies text[from..to] (inclusive; to <= from copies the character at 1) to
// buffer, each character cut to its low 8 bits. The buffer must hold max + 1
// bytes: at most max characters are copied and the buffer is always
// terminated. Returns false when the range was cut at max characters.
bool CopyToAnsi(std::wstring_view text, int from, int to, char* buffer, int max);

template<std::size_t N>
bool CopyToAnsi(std::wstring_view text, int from, int to, char (&buffer)[N])
{
    static_assert(N >= 1);
    return CopyToAnsi(text, from, to, buffer, static_cast<int>(N) - 1);
}

// True when path names a regular file that can be opened for reading.
bool FileExists(std::wstring_view path);
