#pragma once
// For the tests that need a real display (message boxes): a private X server (Xvfb on a display
// number it picks itself, stopped when the object goes), the child processes of a process, and the
// message-box processes among them.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

class XvfbDisplay {
public:
    // Waits at most this long for the server to report its display.
    static constexpr int StartTimeout_ms = 20000;

    XvfbDisplay()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char* argv[] = {
            const_cast<char*>("Xvfb"),      const_cast<char*>("-displayfd"),  const_cast<char*>("3"),
            const_cast<char*>("-nolisten"), const_cast<char*>("tcp"),         const_cast<char*>("-screen"),
            const_cast<char*>("0"),         const_cast<char*>("1024x768x24"), nullptr};
        if (posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (m_pid > 0 && poll(&p, 1, StartTimeout_ms) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
            number.push_back(c);
        close(fds[0]);
        if (!number.empty())
            m_name = ":" + number;
    }
    ~XvfbDisplay()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // ":N" once the server runs, else empty.
    const std::string& Name() const { return m_name; }
    // The server's process.
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

// The processes whose parent is parent (from /proc), only those whose first argument is name when
// one is given.
inline std::vector<pid_t> ChildProcessesOf(pid_t parent, const std::string& name = {})
{
    namespace fs = std::filesystem;
    std::vector<pid_t> children;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc", ec)) {
        const std::string entry = e.path().filename().string();
        if (entry.empty() || entry.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(e.path() / "stat");
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string stat = ss.str();
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 1));
        std::string state;
        pid_t ppid = 0;
        fields >> state >> ppid;
        if (ppid != parent)
            continue;
        if (!name.empty()) {
            std::ifstream cmdline(e.path() / "cmdline", std::ios::binary);
            std::string first;
            std::getline(cmdline, first, '\0');
            if (first != name)
                continue;
        }
        children.push_back(static_cast<pid_t>(std::stol(entry)));
    }
    return children;
}

// The message boxes a process has open (each box is a child process of this name).
inline std::vector<pid_t> MessageBoxProcessesOf(pid_t parent)
{
    return ChildProcessesOf(parent, "kyv-message-box");
}
