#pragma once
// The headless runner kyv-headless of the program folder as a separate process, for the suites that
// run it: one run with its exit code and output, and its --values file read back. Every test suite
// depends on the runner's target, so a missing runner is a failure, never a skip.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace headless {

using Values = std::map<std::string, std::string>;

inline std::filesystem::path Program()
{
    return std::filesystem::path(KYV_TEST_PROGRAM_DIR) / "kyv-headless";
}

inline bool RunnerBuilt() { return std::filesystem::exists(Program()); }

struct Result {
    int exitCode = -1;   // -1 when the runner did not start or did not exit normally
    std::string output;  // stdout and stderr
};

// One run with the arguments; env holds NAME=value settings put in front of the command.
inline Result Launch(const std::string& args, const std::string& env = "",
                     const std::filesystem::path& program = Program())
{
    Result r;
    if (!std::filesystem::exists(program)) {
        ADD_FAILURE() << program << " is missing";
        return r;
    }
    const std::string command = env + " '" + program.string() + "' " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot start " << command;
        return r;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        r.output.append(buffer, n);
    const int status = pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The key=value lines of a --values file.
inline Values ReadValues(const std::filesystem::path& file)
{
    Values values;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// The runner's values after `ticks` normal ticks with the given seed and extra arguments; empty
// (and a failure) when the run fails.
inline Values Run(const std::string& args, int seed, const std::string& tag, int ticks = 120)
{
    namespace fs = std::filesystem;
    const fs::path out = fs::path(KYV_TEST_BINARY_DIR) / (tag + "-" + std::to_string(::getpid()) + ".txt");
    const Result r = Launch("--seed " + std::to_string(seed) + " --ticks " + std::to_string(ticks) + " " +
                            args + " --values '" + out.string() + "'");
    if (r.exitCode != 0) {
        ADD_FAILURE() << "kyv-headless " << args << " exited with " << r.exitCode << ":\n" << r.output;
        return {};
    }
    Values values = ReadValues(out);
    fs::remove(out);
    return values;
}

// A value as a number; -1e9 when the key is missing.
inline double Num(const Values& v, const std::string& key)
{
    const auto it = v.find(key);
    return it == v.end() ? -1e9 : std::strtod(it->second.c_str(), nullptr);
}

// A test that runs the runner with a settings folder of its own: test-runner/<test name>/config.
class RunnerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = std::filesystem::path(KYV_TEST_BINARY_DIR) / "test-runner" / info->name();
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir / "config");
    }

    Result Launch(const std::string& args, const std::filesystem::path& program = Program()) const
    {
        return headless::Launch(args, "XDG_CONFIG_HOME='" + (m_dir / "config").string() + "'", program);
    }

    std::filesystem::path m_dir;
};

}  // namespace headless
