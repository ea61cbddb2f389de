#pragma once
// Numeric and text helpers shared by the components: the command-token readers,
// a rank average, a line fit, a Gaussian generator, elapsed-time formatters and
// the narrowing copy used to compare command names with 8-bit name tables.

#include <cstddef>
#include <string>
#include <string_view>

// --- command-token readers -------------------------------------------------

// Longest number text the readers collect (characters; longer ones are cut).
constexpr int TokenNumberMaxChars = 127;

// The integer that starts at the first digit or "-" directly after an "=" at or
// after p (an "=" at p - 1 also counts); it ends at the next "_". 0 when absent,
// also for p outside 1 .. length + 1. Values beyond the int range saturate.
int ParseIntAfterEq(std::wstring_view text, int p);

// As ParseIntAfterEq, but the "=" must lie at or after p and the number ends at
// the first character of code 64 or more (letters, "_"); no exponent. 0 when
// absent or p outside 0 .. length - 1. Values beyond the float range saturate.
float ParseFloatAfterEq(std::wstring_view text, int p);

// Characters from p up to the first "_", blank, ";" or CR; with afterDot set,
// stopping begins only after the first "." (file names with "_" and blanks).
std::wstring GetTokenText(std::wstring_view text, int p, int afterDot);

// Text from p to its last character that is printable and not "_" (trailing
// underscores and control characters dropped); empty when there is none at or
// after p.
std::wstring GetTailText(std::wstring_view text, int p);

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
