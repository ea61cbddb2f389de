// A whole session as a trainee drives it through the runner: settings, lessons and readouts as the
// screen shows them.

#include "RunnerProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using headless::Num;

// The Gate value is the sample-volume length the Gate button shows, 5 mm per gate.
TEST(SessionQa, GateValueIsTheSampleVolumeLength)
{
    struct Case {
        const char* command;
        double gate_mm;
    };
    const Case cases[] = {
        {"_dop_depth=50_", 5.0},
        {"_dop_sv=2_", 10.0},
        {"_dop_sv=3_", 15.0},
        {"_dop_sv=5_", 15.0},  // three gates at most
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const auto v = headless::Run(std::string("--cmd ") + c.command, 3, "gate", 10);
        EXPECT_EQ(Num(v, "Doppler.Gate"), c.gate_mm);
    }
}

}  // namespace
