/*
 * Keeps one message in two globals: each post overwrites both, cutting the text to 511 characters
 * plus the terminating zero.
 */
#include "app/kit/StatusMessage.h"

#include <algorithm>

wchar_t g_StatusMessageText[StatusMessageChars] = {};
int g_StatusMessageKind = 0;

void PostStatusMessage(std::wstring_view text, int kind)
{
    const size_t n = std::min(text.size(), static_cast<size_t>(StatusMessageChars - 1));
    std::copy_n(text.begin(), n, g_StatusMessageText);
    g_StatusMessageText[n] = 0;
    g_StatusMessageKind = kind;
}
