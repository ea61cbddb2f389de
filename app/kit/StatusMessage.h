#pragma once
// The message line: one text and kind that any component may post; the tool
// panel shows a pending message (kind above 0) in its message tool on the next
// tick. Kind 0 only replaces the text.

#include <string_view>

// Capacity of the message text, in characters with the terminating zero.
constexpr int StatusMessageChars = 512;
// Kind bit of a warning: orange-red, held for 50 ticks against hover hints.
constexpr int StatusKindWarning = 0x10;

extern wchar_t g_StatusMessageText[StatusMessageChars];
extern int g_StatusMessageKind;

// Sets text (cut to the capacity) and kind; a later post replaces one that has
// not been taken yet.
void PostStatusMessage(std::wstring_view text, int kind);
