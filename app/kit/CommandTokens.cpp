/*
 * Turns pieces of a command string into keys, numbers, texts and switch states, without changing
 * the input or keeping anything between calls. A caller finds a key first and hands the resulting
 * position to a number or text reader. Both number readers share one path: find the first number
 * start after an "=", copy a bounded piece into an ASCII buffer, convert it, then clamp it to the
 * result type. Absent keys come back as -1 and unreadable numbers as 0, so callers get no other
 * error signal.
 */
#include "app/kit/CommandTokens.h"

#include "app/kit/ToolStates.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>

namespace {

// Narrows a number text to ASCII; anything beyond ASCII becomes "?" (ends the number).
int NarrowNumberText(std::wstring_view text, int start, bool (*ends)(wchar_t), char* out)
{
    int n = 0;
    const int length = static_cast<int>(text.size());
    for (int i = start; i < length && n < TokenNumberMaxChars; ++i) {
        const wchar_t c = text[i];
        if (ends(c))
            break;
        // The test for c >= 0 matters where wchar_t is signed: a negative unit would otherwise
        // pass as ASCII.
        out[n++] = (c >= 0 && c < 0x80) ? static_cast<char>(c) : '?';
    }
    out[n] = 0;
    return n;
}

bool IsNumberStart(wchar_t c) { return (c >= L'0' && c <= L'9') || c == L'-'; }

// First digit or "-" directly after an "="; prev is the character before p.
int FindNumberStart(std::wstring_view text, int p, wchar_t prev)
{
    const int length = static_cast<int>(text.size());
    for (int i = p; i < length; ++i) {
        const wchar_t c = text[i];
        // Digits elsewhere are skipped, so in "_a=x1_b=7" a search from the start passes the 1 and
        // returns the 7 of the later key.
        if (IsNumberStart(c) && prev == L'=')
            return i;
        prev = c;
    }
    return -1;
}

}  // namespace

int ParseIntAfterEq(std::wstring_view text, int p)
{
    const int length = static_cast<int>(text.size());
    if (p < 1 || p > length + 1)
        return 0;
    // With p at length + 1 the previous character would lie past the end, so a zero stands in for
    // it.
    const wchar_t prev = p - 1 < length ? text[p - 1] : L'\0';
    const int start = FindNumberStart(text, p, prev);
    if (start < 0)
        return 0;
    char buffer[TokenNumberMaxChars + 1];
    const int n = NarrowNumberText(
        text, start, [](wchar_t c) { return c == L'_'; }, buffer);
    // atoi semantics ("48&" 48, "-" 0, "12.5" 12), saturating instead of overflowing.
    long long v = 0;
    const auto result = std::from_chars(buffer, buffer + n, v);
    // from_chars leaves v untouched on overflow, so the sign has to come from the text.
    if (result.ec == std::errc::result_out_of_range)
        return buffer[0] == '-' ? INT_MIN : INT_MAX;
    if (result.ec != std::errc())
        return 0;
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

float ParseFloatAfterEq(std::wstring_view text, int p)
{
    const int length = static_cast<int>(text.size());
    if (p < 0 || p >= length)
        return 0.0f;
    // The blank hides an "=" at p - 1, which is why FloatAfterKey passes the position of the "="
    // itself.
    const int start = FindNumberStart(text, p, L' ');
    if (start < 0)
        return 0.0f;
    char buffer[TokenNumberMaxChars + 1];
    const int n = NarrowNumberText(
        text, start, [](wchar_t c) { return c >= 64; }, buffer);
    double v = 0.0;
    const auto result = std::from_chars(buffer, buffer + n, v, std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range)
        v = buffer[0] == '-' ? -DBL_MAX : DBL_MAX;
    else if (result.ec != std::errc())
        return 0.0f;
    // Clamping comes before the cast because converting a double outside the float range is
    // undefined.
    return static_cast<float>(std::clamp<double>(v, -FLT_MAX, FLT_MAX));
}

std::wstring GetTokenText(std::wstring_view text, int p, int afterDot)
{
    std::wstring out;
    // With afterDot set, "my_scan 2.bmp_x" gives "my_scan 2.bmp"; without any dot the text runs to
    // the end.
    bool active = afterDot == 0;
    const int length = static_cast<int>(text.size());
    for (int i = std::max(p, 0); i < length; ++i) {
        const wchar_t c = text[i];
        if (active && (c == L'_' || c == L' ' || c == L';' || c == L'\r'))
            break;
        out.push_back(c);
        if (c == L'.')
            active = true;
    }
    return out;
}

std::wstring GetTailText(std::wstring_view text, int p)
{
    int last = static_cast<int>(text.size()) - 1;
    while (last >= 0 && (text[last] <= 31 || text[last] == L'_'))
        --last;
    p = std::max(p, 0);
    if (last < p)
        return {};
    return std::wstring(text.substr(p, last - p + 1));
}

int FindKey(std::wstring_view text, std::wstring_view key, int from)
{
    if (from < 0)
        from = 0;
    if (static_cast<size_t>(from) > text.size())
        return -1;
    const size_t p = text.find(key, static_cast<size_t>(from));
    return p == std::wstring_view::npos ? -1 : static_cast<int>(p);
}

int FindKeyEnd(std::wstring_view text, std::wstring_view key, int from)
{
    const int at = FindKey(text, key, from);
    return at < 0 ? -1 : at + static_cast<int>(key.size());
}

float LimitValue(float v, float lo, float hi)
{
    // NaN fails both comparisons below and would pass through unlimited.
    if (std::isnan(v))
        return lo;
    return v < lo ? lo : (v > hi ? hi : v);
}

int LimitInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

int SwitchValue(int value, int current)
{
    if (value == 2)
        return current ? 0 : 1;
    return value == 1 ? 1 : 0;
}

int SwitchValueAboveOneToggles(int value, int current)
{
    if (value > 1)
        return current ? 0 : 1;
    return value == 1 ? 1 : 0;
}

int SwitchToolState(int value, int flag)
{
    // A tool with value 0 is therefore lit while the flag is 0.
    const bool on = value == SwitchToggle ? flag != 0 : value == flag;
    return on ? ToolStateOn : ToolStateNormal;
}
