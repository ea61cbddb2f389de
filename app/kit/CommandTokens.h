#pragma once
// The command language's token kit, used by every command group: the key
// finder, the number and text readers, silent limiting of read values and the
// switch rules (0 off, 1 on, 2 toggle).

#include <string>
#include <string_view>

// --- keys --------------------------------------------------------------------

// Position of key in text at or after from (a negative from counts as 0); -1 when absent.
int FindKey(std::wstring_view text, std::wstring_view key, int from = 0);

// Position just after key (where its value starts), searched as FindKey; -1 when absent.
int FindKeyEnd(std::wstring_view text, std::wstring_view key, int from = 0);

inline bool HasKey(std::wstring_view text, std::wstring_view key, int from = 0)
{
    return FindKey(text, key, from) >= 0;
}

// --- numbers and texts -------------------------------------------------------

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

// The number after a key ending in "=" that FindKey found at position at.
inline int IntAfterKey(std::wstring_view text, int at, std::wstring_view key)
{
    return ParseIntAfterEq(text, at + static_cast<int>(key.size()));
}
inline float FloatAfterKey(std::wstring_view text, int at, std::wstring_view key)
{
    return ParseFloatAfterEq(text, at + static_cast<int>(key.size()) - 1);
}

// Characters from p up to the first "_", blank, ";" or CR; with afterDot set,
// stopping begins only after the first "." (file names with "_" and blanks).
std::wstring GetTokenText(std::wstring_view text, int p, int afterDot);

// Text from p to its last character that is printable and not "_" (trailing
// underscores and control characters dropped); empty when there is none at or
// after p.
std::wstring GetTailText(std::wstring_view text, int p);

// --- limits ------------------------------------------------------------------

// v limited to lo..hi; a value that is not a number gives lo.
float LimitValue(float v, float lo, float hi);
int LimitInt(int v, int lo, int hi);

// --- switches ----------------------------------------------------------------

// The switch value that toggles.
constexpr int SwitchToggle = 2;

// New state of an on/off flag for the switch value: 1 on, 2 toggle, any other value off.
int SwitchValue(int value, int current);

// The anatomy view's "_axial=" rule: 1 on, any value above 1 toggles, any other value off.
int SwitchValueAboveOneToggles(int value, int current);

// Tool state of a switch tool: a tool that sets the flag (0 or 1) is on while the flag has its
// value; a tool that toggles it (2) is on while the flag is on.
int SwitchToolState(int value, int flag);
