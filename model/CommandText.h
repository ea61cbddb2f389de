#pragma once
// Small readers over one command part for the model's command groups: key
// search by containment, the number after a key, silent limiting and the
// switch convention (0 off, 1 on, 2 toggle, anything else off).

#include <cmath>
#include <cwchar>
#include <string_view>

#include "app/kit/Helpers.h"

namespace cmdtext {

// Position of key in text at or after from, -1 when absent.
inline int Find(std::wstring_view text, std::wstring_view key, int from = 0)
{
    if (from < 0)
        from = 0;
    if (static_cast<size_t>(from) > text.size())
        return -1;
    const size_t p = text.find(key, static_cast<size_t>(from));
    return p == std::wstring_view::npos ? -1 : static_cast<int>(p);
}

inline bool Has(std::wstring_view text, std::wstring_view key, int from = 0)
{
    return Find(text, key, from) >= 0;
}

// The number after the key found at position at (the key ends with "=").
inline float FloatAfter(std::wstring_view text, int at, std::wstring_view key)
{
    return ParseFloatAfterEq(text, at + static_cast<int>(key.size()) - 1);
}

inline int IntAfter(std::wstring_view text, int at, std::wstring_view key)
{
    return ParseIntAfterEq(text, at + static_cast<int>(key.size()));
}

// v limited to lo..hi; a value that is not a number gives lo.
inline float Limit(float v, float lo, float hi)
{
    if (std::isnan(v))
        return lo;
    return v < lo ? lo : (v > hi ? hi : v);
}

inline int LimitInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// New state of an on/off flag for the switch value n.
inline int Switch(int current, int n)
{
    if (n == 1)
        return 1;
    if (n == 2)
        return current ? 0 : 1;
    return 0;
}

// Approach mask of the segment-name lookup that takes every approach's names.
constexpr int AllApproaches = 255;

// Start of the segment name that stands in front of a key at position at:
// eight characters before it, never before the start of the text.
constexpr int SegmentNameLead = 8;
inline int NameStart(int at) { return at > SegmentNameLead ? at - SegmentNameLead : 0; }

}  // namespace cmdtext
