// Through the headless runner: the default views' probes make the spectrum of
// the vessel under the sample volume.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> RunHeadless(const std::string& args)
{
    std::map<std::string, std::string> values;
    const fs::path runner = fs::path(KYV_TEST_PROGRAM_DIR) / "kyv-headless";
    if (!fs::exists(runner))
        return values;
    const fs::path out = fs::path(KYV_TEST_BINARY_DIR) / ("anatomy-values-" + std::to_string(::getpid()) + ".txt");
    const std::string cmd = "\"" + runner.string() + "\" --seed 7 --ticks 120 " + args + " --values \"" + out.string() +
                            "\" > /dev/null 2>&1";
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

double Num(const std::map<std::string, std::string>& v, const std::string& key)
{
    const auto it = v.find(key);
    return it == v.end() ? -1e9 : std::strtod(it->second.c_str(), nullptr);
}

}  // namespace

TEST(HeadlessSpectrum, DefaultProbesHearTheirVessels)
{
    if (!fs::exists(fs::path(KYV_TEST_PROGRAM_DIR) / "kyv-headless"))
        GTEST_SKIP() << "kyv-headless not built";
    struct Case {
        const char* Args;
        const char* View;
        int Compartment;
        double MinVelocity, MaxVelocity;  // envelope mean, cm/s
    };
    const Case cases[] = {
        {"", "TR-1001", 44, 35, 110},                                  // right MCA at 50 mm
        {"--cmd \"_img_file:TL-1001_\"", "TL-1001", 45, 35, 110},     // left MCA
        {"--cmd \"_img_file:OR-1001_\"", "OR-1001", 36, 3, 40},       // ophthalmic artery
        {"--cmd \"_img_file:ER-1001_\"", "ER-1001", 22, 8, 60},       // common carotid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.View);
        const auto v = RunHeadless(c.Args);
        ASSERT_FALSE(v.empty()) << "runner failed";
        EXPECT_EQ(v.at("ActiveView"), c.View);
        EXPECT_EQ(static_cast<int>(Num(v, "Channel1.DominantCompartment")), c.Compartment);
        const double envelope = Num(v, "Channel1.EnvelopeMean");
        EXPECT_GE(envelope, c.MinVelocity);
        EXPECT_LE(envelope, c.MaxVelocity);
        // The envelope follows the model's velocity of that vessel (times the beam cosine).
        const double model = Num(v, "PeakVelocityAvg[" + std::to_string(c.Compartment) + "]");
        EXPECT_GT(model, 0.0);
        EXPECT_LE(envelope, 1.3 * model);
        EXPECT_GE(envelope, 0.5 * model);
        // The last beat's peak is its systolic maximum, above the beat's mean.
        EXPECT_GT(Num(v, "Channel1.EnvelopePeak"), envelope);
    }
}
