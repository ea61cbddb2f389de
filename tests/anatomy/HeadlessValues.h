#pragma once
// Runs the headless runner of the program folder and reads back its --values file.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace headless {

using Values = std::map<std::string, std::string>;

inline bool RunnerBuilt()
{
    return std::filesystem::exists(std::filesystem::path(KYV_TEST_PROGRAM_DIR) / "kyv-headless");
}

// The runner's values after `ticks` normal ticks with the given seed and extra arguments; empty on failure.
inline Values Run(const std::string& args, int seed, const std::string& tag, int ticks = 120)
{
    namespace fs = std::filesystem;
    Values values;
    const fs::path runner = fs::path(KYV_TEST_PROGRAM_DIR) / "kyv-headless";
    if (!fs::exists(runner))
        return values;
    const fs::path out = fs::path(KYV_TEST_BINARY_DIR) / (tag + "-" + std::to_string(::getpid()) + ".txt");
    const std::string cmd = "\"" + runner.string() + "\" --seed " + std::to_string(seed) + " --ticks " +
        std::to_string(ticks) + " " + args + " --values \"" + out.string() + "\" > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
        return values;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    fs::remove(out);
    return values;
}

// A value as a number; -1e9 when the key is missing.
inline double Num(const Values& v, const std::string& key)
{
    const auto it = v.find(key);
    return it == v.end() ? -1e9 : std::strtod(it->second.c_str(), nullptr);
}

}  // namespace headless
