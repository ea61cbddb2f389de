// The headless runner as a separate process: its options, result files,
// start-up protocol and shutdown writes.

#include "RunnerProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Reads the file byte for byte; binary mode keeps the PNG and WAV offsets used below exact. A file
// that cannot be opened gives an empty string, so check the size before indexing into the result.
std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

using headless::ReadValues;
using RunResult = headless::Result;

class Runner : public headless::RunnerFixture {
protected:
    RunResult Run(const std::string& args, const fs::path& program = headless::Program()) const
    {
        return Launch(args, program);
    }

    fs::path File(const char* name) const { return m_dir / name; }
    std::string Settings() const { return ReadText(m_dir / "config" / "Kyv Simulator" / "Kyv.ini"); }
};

// The width is a big-endian number at byte 16, after the 8-byte signature and the length and type
// of the first chunk. The casts stop a byte of 128 or more from being sign-extended over the
// higher ones.
int PngWidth(const std::string& png)
{
    return (uint8_t)png[16] << 24 | (uint8_t)png[17] << 16 | (uint8_t)png[18] << 8 | (uint8_t)png[19];
}
// Needs at least 24 bytes. A height of 720 is stored as 0, 0, 2, 208, which gives 2 * 256 + 208.
int PngHeight(const std::string& png)
{
    return (uint8_t)png[20] << 24 | (uint8_t)png[21] << 16 | (uint8_t)png[22] << 8 | (uint8_t)png[23];
}

}  // namespace

TEST_F(Runner, WritesEveryResultFile)
{
    const RunResult r = Run("--seed 1 --size 1280x720 --ticks 40 --cmd _dop_depth=50_ --at 10:_dop_depth=52_"
                            " --png '" +
                            File("a.png").string() + "' --wav '" + File("a.wav").string() + "' --values '" +
                            File("v.txt").string() + "' --trace '" + File("t.txt").string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;

    const std::string png = ReadText(File("a.png"));
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(PngWidth(png), 1280);
    EXPECT_EQ(PngHeight(png), 720);

    const std::string wav = ReadText(File("a.wav"));
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // Channels and bits are 16-bit little-endian fields; values this small fit in the low byte, so
    // one byte is enough to check.
    EXPECT_EQ(wav[22], 2);   // channels
    EXPECT_EQ(wav[34], 16);  // bits

    const auto values = ReadValues(File("v.txt"));
    for (const char* key :
         {"HeartRate", "MeanAbp", "CardiacOutput", "ModelSeconds", "EndTidalCO2", "ActiveView",
          "Channel1.EnvelopeMean", "Channel2.PI", "Channel1.DominantCompartment"})
        EXPECT_TRUE(values.count(key)) << key;
    for (const char* prefix :
         {"Name", "Pressure", "Flow", "Volume", "MeanVelocity", "PeakVelocity", "PressureAvg", "FlowAvg",
          "MeanVelocityAvg", "PeakVelocityAvg", "PeakVelocityMin", "PeakVelocityMax"}) {
        // The indexed values run from 0 to 109: the first, one in between and the last must exist,
        // and 110 must not.
        for (int i : {0, 44, 109})
            EXPECT_TRUE(values.count(std::string(prefix) + "[" + std::to_string(i) + "]")) << prefix << i;
        EXPECT_FALSE(values.count(std::string(prefix) + "[110]"));
    }
    EXPECT_EQ(values.at("ActiveView"), "TR-1001");
    // stod throws on text that is not a number, and isfinite also rejects nan and inf, which stod
    // accepts.
    EXPECT_TRUE(std::isfinite(std::stod(values.at("HeartRate"))));

    std::ifstream trace(File("t.txt"));
    int lines = 0;
    std::string line;
    while (std::getline(trace, line))
        ++lines;
    // The trace has one line per tick, as many as --ticks asked for.
    EXPECT_EQ(lines, 40);
}

TEST_F(Runner, MissingProgramFolderIsAnError)
{
    const fs::path lonely = m_dir / "lonely";
    // Only the executable is copied, so it starts without the files that stood beside it.
    fs::copy_file(fs::path(KYV_TEST_PROGRAM_DIR) / "kyv-headless", lonely);
    const RunResult r = Run("--ticks 1", lonely);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.output.find("program folder"), std::string::npos) << r.output;
}

TEST_F(Runner, BadOptionsAreRefused)
{
    // In order: a size without a height, a negative count, a tick that is not a number, an unknown
    // option and an option without its value.
    for (const char* args : {"--size 12", "--ticks -3", "--at x:_dop_", "--bogus", "--seed"}) {
        SCOPED_TRACE(args);
        const RunResult r = Run(args);
        EXPECT_EQ(r.exitCode, 2) << r.output;
    }
    EXPECT_EQ(Run("--help").exitCode, 0);
}

TEST_F(Runner, StartupProtocolAndShutdownWrites)
{
    struct Case {
        const char* name;
        std::string args;
        int startupTicks;
        int layoutId;
    };
    // Start-up takes 4 ticks unless a splash click cuts it short: a click at tick 2 ends it there,
    // while one at tick 1 has no effect. A layout command sent during start-up is dropped, so the
    // layout stays 0; the same command afterwards sets 3.
    const Case cases[] = {
        {"plain", "", 4, 0},
        {"splash click", "--splash-click 2", 2, 0},
        {"click before the first tick", "--splash-click 1", 4, 0},
        {"command during start-up", "--startup-cmd 3:_layout=3_", 4, 0},
        {"command after start-up", "--cmd _layout=3_", 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case wrote its settings at shutdown; without this the next one would start
        // from them, and the settings check at the end could pass on an old file.
        fs::remove_all(m_dir / "config");
        const RunResult r =
            Run("--seed 2 --size 800x600 --ticks 8 " + c.args + " --values '" + File("v.txt").string() + "'");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const auto values = ReadValues(File("v.txt"));
        EXPECT_EQ(std::stoi(values.at("Frame.StartupTicks")), c.startupTicks);
        // The count begins after start-up, so it is 5 in every case, however long start-up took.
        EXPECT_EQ(std::stoi(values.at("Frame.FirstPaintTick")), 5) << "the fifth normal tick paints";
        EXPECT_EQ(std::stoi(values.at("Frame.LayoutId")), c.layoutId);
        EXPECT_NE(Settings().find("audiovol="), std::string::npos) << "written at shutdown";
    }
}

TEST_F(Runner, FrequencyChangeStartsTheNextSoundFile)
{
    const RunResult r = Run("--seed 3 --size 640x480 --ticks 30 --at 15:_dop_prf=12000_ --wav '" +
                            File("s.wav").string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // WAV numbers are little-endian, lowest byte first: 12000 is stored as 224, 46, 0, 0, which is
    // 46 * 256 + 224.
    auto rate = [](const std::string& wav) {
        return (uint8_t)wav[24] | (uint8_t)wav[25] << 8 | (uint8_t)wav[26] << 16 | (uint8_t)wav[27] << 24;
    };
    // Length of the sound data in bytes, from the header. A frame is 4 bytes, two channels of 16
    // bits, hence the division by 4 further down.
    auto dataBytes = [](const std::string& wav) {
        return (uint32_t)((uint8_t)wav[40] | (uint8_t)wav[41] << 8 | (uint8_t)wav[42] << 16 |
                          (uint8_t)wav[43] << 24);
    };
    const std::string first = ReadText(File("s.wav"));
    // A WAV header holds a single sample rate, so the sound after the change goes to a second file
    // with .1 added to the name.
    const std::string second = ReadText(File("s.wav.1"));
    ASSERT_GE(first.size(), 44u);
    ASSERT_GE(second.size(), 44u);
    EXPECT_NE(rate(first), rate(second));
    EXPECT_EQ(rate(second), 12000);
    // The length in the header must match the bytes after the 44-byte header, also for the first
    // file, which is finished in the middle of the run.
    EXPECT_EQ(dataBytes(first), first.size() - 44);
    EXPECT_EQ(dataBytes(second), second.size() - 44);
    // 50 ms of frames per tick: about 16 ticks at 12000 Hz in the second file.
    EXPECT_NEAR(dataBytes(second) / 4.0, 16 * 600.0, 2 * 600.0);
}

TEST_F(Runner, SameSeedGivesTheSameRun)
{
    for (const char* n : {"1", "2"}) {
        // Settings saved by the first run would otherwise change the start of the second, and the
        // two could differ despite the same seed.
        fs::remove_all(m_dir / "config");
        const std::string suffix(n);
        const RunResult r =
            Run("--seed 11 --size 800x600 --ticks 40 --values '" + (m_dir / ("v" + suffix)).string() +
                "' --trace '" + (m_dir / ("t" + suffix)).string() + "' --wav '" +
                (m_dir / ("w" + suffix)).string() + "'");
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    // The files are compared whole, so anything that varies between runs, such as a clock time or
    // an output path, must stay out of them.
    EXPECT_EQ(ReadText(m_dir / "v1"), ReadText(m_dir / "v2"));
    EXPECT_EQ(ReadText(m_dir / "t1"), ReadText(m_dir / "t2"));
    EXPECT_EQ(ReadText(m_dir / "w1"), ReadText(m_dir / "w2"));
}
