#include "platform/MessageBox.h"

#include "platform/Files.h"

#include <SDL.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

int g_headlessSetting = -1;  // -1: decide from the environment
bool g_inBox = false;
int g_boxCount = 0;
int g_beepCount = 0;
std::wstring g_lastText;
std::wstring g_lastCaption;
// The termination signal that arrived while a box was open (0: none).
volatile std::sig_atomic_t g_boxSignal = 0;
// Once a termination has been asked for, no further box is shown.
bool g_terminationRequested = false;

// The box process: this program started again with these variables shows one box and ends.
constexpr const char* BoxProcessVariable = "KYV_MESSAGE_BOX";
constexpr const char* BoxFlagsVariable = "KYV_MESSAGE_BOX_FLAGS";
constexpr const char* BoxCaptionVariable = "KYV_MESSAGE_BOX_CAPTION";
constexpr const char* BoxTextVariable = "KYV_MESSAGE_BOX_TEXT";
// How often the wait for the box looks for its end or a termination signal.
constexpr long BoxPollInterval_ns = 10'000'000;

bool EnvIs(const char* name, const char* value)
{
    const char* v = std::getenv(name);
    return v && std::strcmp(v, value) == 0;
}

// The box process runs this before anything of the program (constructors of priority 101 come
// before the program's own statics): it shows the box and ends at once, without the program's
// exit path, so that it never writes what the program writes.
[[gnu::constructor(101)]] void RunAsBoxProcess()
{
    if (!EnvIs(BoxProcessVariable, "1"))
        return;
    const char* flags = std::getenv(BoxFlagsVariable);
    const char* caption = std::getenv(BoxCaptionVariable);
    const char* text = std::getenv(BoxTextVariable);
    const int shown =
        SDL_ShowSimpleMessageBox(flags ? static_cast<Uint32>(std::strtoul(flags, nullptr, 10)) : 0,
                                 caption ? caption : "", text ? text : "", nullptr);
    _exit(shown == 0 ? 0 : 1);
}

void OnTerminationSignal(int signal) { g_boxSignal = signal; }

// SIGTERM and SIGINT noted (in whichever thread they arrive) while a box is open; the previous
// handlers (SDL's, which queue a quit event) come back afterwards.
class BoxSignalGuard {
public:
    BoxSignalGuard()
    {
        struct sigaction note { };
        note.sa_handler = OnTerminationSignal;
        sigemptyset(&note.sa_mask);
        sigaction(SIGTERM, &note, &m_oldTerm);
        sigaction(SIGINT, &note, &m_oldInt);
    }
    ~BoxSignalGuard()
    {
        sigaction(SIGTERM, &m_oldTerm, nullptr);
        sigaction(SIGINT, &m_oldInt, nullptr);
    }
    BoxSignalGuard(const BoxSignalGuard&) = delete;
    BoxSignalGuard& operator=(const BoxSignalGuard&) = delete;

private:
    struct sigaction m_oldTerm { };
    struct sigaction m_oldInt { };
};

// Starts the box process: the program file again, in a process group of its own and with the
// default actions of the termination signals. -1 when it cannot start.
pid_t StartBoxProcess(Uint32 flags, const std::string& caption, const std::string& text)
{
    std::vector<std::string> variables;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "KYV_MESSAGE_BOX", 15) != 0)
            variables.emplace_back(*e);
    variables.push_back(std::string(BoxProcessVariable) + "=1");
    variables.push_back(std::string(BoxFlagsVariable) + "=" + std::to_string(flags));
    variables.push_back(std::string(BoxCaptionVariable) + "=" + caption);
    variables.push_back(std::string(BoxTextVariable) + "=" + text);
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    char name[] = "kyv-message-box";
    char* argv[] = {name, nullptr};

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, termination;
    sigemptyset(&none);
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    sigaddset(&termination, SIGINT);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &termination);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, &attr, argv, envp.data()) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attr);
    return pid;
}

// Waits for the box process to end. A termination signal meanwhile closes the box (with what it
// started itself) and returns false.
bool WaitForBoxProcess(pid_t pid)
{
    const timespec pause{0, BoxPollInterval_ns};
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR))
            return true;
        if (g_boxSignal != 0) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        nanosleep(&pause, nullptr);
    }
}

// The program's own way out: the quit event that closing the window sends, served by the main
// loop once the code that showed the box has returned.
void RequestTermination()
{
    g_terminationRequested = true;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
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
    if (IsHeadlessMessages() || g_inBox || g_terminationRequested)
        return IDOK;
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if ((type & 0xF0) == MB_ICONHAND)
        flags = SDL_MESSAGEBOX_ERROR;
    else if ((type & 0xF0) == MB_ICONEXCLAMATION)
        flags = SDL_MESSAGEBOX_WARNING;
    // Blocks this thread; the timer is driven by the main loop, so no tick runs meanwhile. The box
    // is a process of its own, so that a termination signal can close it and then end this
    // program the ordinary way.
    g_inBox = true;
    g_boxSignal = 0;
    bool closed = true;
    {
        const BoxSignalGuard guard;
        const pid_t box = StartBoxProcess(flags, c, t);
        if (box > 0)
            closed = WaitForBoxProcess(box);
        else
            SDL_ShowSimpleMessageBox(flags, c.c_str(), t.c_str(), nullptr);
    }
    g_inBox = false;
    if (!closed || g_boxSignal != 0)
        RequestTermination();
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
