#include "platform/MessageBox.h"

#include "platform/Files.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int g_headlessSetting = -1;  // -1: decide from the environment
bool g_inBox = false;
int g_boxCount = 0;
int g_beepCount = 0;
std::wstring g_lastText;
std::wstring g_lastCaption;

bool EnvIs(const char* name, const char* value)
{
    const char* v = std::getenv(name);
    return v && std::strcmp(v, value) == 0;
}

}  // namespace

void SetHeadlessMessages(bool on) { g_headlessSetting = on ? 1 : 0; }

bool IsHeadlessMessages()
{
    if (g_headlessSetting >= 0)
        return g_headlessSetting == 1;
    if (EnvIs("KYV_HEADLESS", "1") || EnvIs("SDL_VIDEODRIVER", "offscreen") ||
        EnvIs("SDL_VIDEODRIVER", "dummy"))
        return true;
    // No display at all: a box could not show.
    return !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
}

bool IsInMessageBox() { return g_inBox; }

int MessageBox(const std::wstring& text, const std::wstring& caption, UINT type)
{
    ++g_boxCount;
    g_lastText = text;
    g_lastCaption = caption;
    const std::string t = WideToUtf8(text);
    const std::string c = WideToUtf8(caption);
    std::fprintf(stderr, "[message] %s: %s\n", c.c_str(), t.c_str());
    if (IsHeadlessMessages() || g_inBox)
        return IDOK;
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if ((type & 0xF0) == MB_ICONHAND)
        flags = SDL_MESSAGEBOX_ERROR;
    else if ((type & 0xF0) == MB_ICONEXCLAMATION)
        flags = SDL_MESSAGEBOX_WARNING;
    // Blocks this thread; the timer is driven by the main loop, so no tick runs meanwhile.
    g_inBox = true;
    SDL_ShowSimpleMessageBox(flags, c.c_str(), t.c_str(), nullptr);
    g_inBox = false;
    return IDOK;
}

void MessageBeep(UINT type)
{
    ++g_beepCount;
    std::fprintf(stderr, "[beep] %u\n", type);
    if (EnvIs("KYV_BELL", "1")) {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }
}

int GetMessageBoxCount() { return g_boxCount; }
const std::wstring& GetLastMessageBoxText() { return g_lastText; }
const std::wstring& GetLastMessageBoxCaption() { return g_lastCaption; }
int GetMessageBeepCount() { return g_beepCount; }
