// Opening documents and web addresses.
// Provides:
//  - ShellOpen(target): starts `xdg-open target` with posix_spawnp and an argument vector (no shell);
//    returns at once, the child is reaped in the background.
//  - ShellOpenAndWait(target, timeout_ms): the same, waiting for the opener to end (tests).
#pragma once

#include <string>

bool ShellOpen(const std::wstring& target);
// Returns the opener's exit code, or -1 when it could not start or did not end in time.
int ShellOpenAndWait(const std::wstring& target, int timeout_ms);
