/*
 * Hands a document or web address to the desktop's opener program, run as a child process. Both
 * public calls start the child the same way; one passes it straight to a detached thread that
 * collects it, the other polls until it ends or the time runs out. A child has one waiter at a
 * time, so it does not linger as a zombie.
 */
#include "platform/Shell.h"

#include "platform/Files.h"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace {

constexpr const char* OpenerProgram = "xdg-open";

pid_t SpawnOpener(const std::wstring& target)
{
    if (target.empty())
        return -1;
    std::string arg = WideToUtf8(target);
    char* argv[] = {const_cast<char*>(OpenerProgram), arg.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, OpenerProgram, nullptr, nullptr, argv, environ) != 0)
        return -1;
    return pid;
}

// The opener is reaped whenever it ends; nobody waits for it here.
void ReapLater(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}

}  // namespace

bool ShellOpen(const std::wstring& target)
{
    const pid_t pid = SpawnOpener(target);
    if (pid < 0)
        return false;
    ReapLater(pid);
    return true;
}

int ShellOpenAndWait(const std::wstring& target, int timeout_ms)
{
    const pid_t pid = SpawnOpener(target);
    if (pid < 0)
        return -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0)
            return -1;
        if (std::chrono::steady_clock::now() >= end) {
            // The opener is not killed on timeout: it runs on, and the detached thread takes over
            // the wait.
            ReapLater(pid);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
