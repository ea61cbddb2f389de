// The simulator in a real window on a private X server: a termination signal while a message box
// is open ends the program cleanly (its shutdown writes done by the program itself) and leaves no
// box behind.

#include "XvfbDisplay.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// How long the program may take to show its first box, and to end after the signal.
constexpr auto BoxTimeout = std::chrono::seconds(90);
constexpr auto ExitTimeout = std::chrono::seconds(90);

std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int Occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The program folder of the build without its language file, so that the first start-up tick
// shows the language error box. The program itself is a link of its own, so that it finds this
// folder as its own.
fs::path ProgramFolderWithoutLanguageFile(const fs::path& dir)
{
    const fs::path source(KYV_TEST_PROGRAM_DIR);
    const fs::path program = dir / "program";
    fs::create_directories(program);
    for (const fs::directory_entry& e : fs::directory_iterator(source)) {
        const fs::path name = e.path().filename();
        if (name == "Kyv.txt")
            continue;
        if (name == "kyv") {
            std::error_code ec;
            fs::create_hard_link(e.path(), program / name, ec);
            if (ec)
                fs::copy_file(e.path(), program / name);
        } else {
            fs::create_symlink(e.path(), program / name);
        }
    }
    return program;
}

class MessageBoxSignal : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::path(KYV_TEST_BINARY_DIR) / "test-runner" / "MessageBoxSignal";
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "config");
    }
    void TearDown() override
    {
        for (pid_t box : m_boxes)
            kill(-box, SIGKILL);
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // Starts the simulator on the display, its output in the test folder.
    bool Start(const fs::path& program, const std::string& display)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            // The suite's own headless settings do not apply to the real program.
            if (entry.rfind("KYV_HEADLESS=", 0) == 0 || entry.rfind("SDL_VIDEODRIVER=", 0) == 0 ||
                entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0)
                continue;
            env.push_back(entry);
        }
        env.push_back("DISPLAY=" + display);
        env.push_back("SDL_VIDEODRIVER=x11");
        env.push_back("SDL_AUDIODRIVER=dummy");
        env.push_back("XDG_CONFIG_HOME=" + (m_dir / "config").string());
        std::vector<char*> envp;
        for (std::string& s : env)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        const std::string exe = (program / "kyv").string();
        const std::string log = (m_dir / "output.txt").string();
        char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const bool ok = posix_spawn(&m_pid, exe.c_str(), &actions, nullptr, argv, envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        return ok;
    }

    // Waits for the program to end; its exit status, or -1 when it is still running at the end.
    int WaitForExit(std::chrono::seconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    fs::path m_dir;
    pid_t m_pid = -1;
    std::vector<pid_t> m_boxes;
};

TEST_F(MessageBoxSignal, TerminationDuringABoxEndsTheProgramWithItsShutdownWrites)
{
    XvfbDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(Start(ProgramFolderWithoutLanguageFile(m_dir), display.Name()));

    // The box is open once the program has a child process (the box), and the program still runs.
    const auto end = std::chrono::steady_clock::now() + BoxTimeout;
    while (m_boxes.empty() && std::chrono::steady_clock::now() < end) {
        ASSERT_EQ(waitpid(m_pid, nullptr, WNOHANG), 0) << ReadText(m_dir / "output.txt");
        m_boxes = MessageBoxProcessesOf(m_pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(m_boxes.empty()) << "no message box came up";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(kill(m_boxes.front(), 0), 0) << "the box did not stay open";
    ASSERT_EQ(kill(m_pid, SIGTERM), 0);

    EXPECT_EQ(WaitForExit(ExitTimeout), 0) << "the program did not end cleanly after SIGTERM";
    const std::string output = ReadText(m_dir / "output.txt");
    EXPECT_NE(output.find("Error in Reading Language File"), std::string::npos) << output;
    // The box went with the program.
    for (pid_t box : m_boxes)
        EXPECT_NE(kill(box, 0), 0) << "box process " << box << " is still there";
    // The shutdown wrote the sound volume into the working copy (the template has no such line).
    const std::string settings = ReadText(m_dir / "config" / "Kyv Simulator" / "Kyv.ini");
    EXPECT_EQ(Occurrences(settings, "audiovol="), 1) << settings;
}

}  // namespace
