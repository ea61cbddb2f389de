// A whole session as a trainee drives it through the runner: settings, lessons and readouts as the
// screen shows them.

#include "RunnerProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The bilateral display marks both insonated arteries in the diagram at once: the right MCA and the
// left one.
TEST(SessionQa, BilateralDisplaySelectsBothSidesInTheDiagram)
{
    const auto v = headless::Run("--cmd _dop_dual_", 5, "dual", 40);
    const double right = Num(v, "Diagram.RightSelection"), left = Num(v, "Diagram.LeftSelection");
    EXPECT_GE(right, 0.0);
    EXPECT_GE(left, 0.0);
    EXPECT_NE(left, right);
    EXPECT_EQ(Num(v, "Channel2.DominantCompartment"), 45.0);  // the left MCA
}

// A lesson page opened, then its buttons in order, one every second; the values after `ticks`.
headless::Values Lesson(const std::string& page, const std::vector<std::string>& buttons, int ticks,
                        const std::string& tag)
{
    std::string args = "--cmd _txt_" + page + "_";
    int tick = 1;
    for (const std::string& b : buttons) {
        args += " --at " + std::to_string(tick) + ":'" + b + "'";
        tick += 20;
    }
    return headless::Run(args, 4, tag, tick + ticks);
}

// The subclavian steal lesson: its left vertebral artery flows towards the probe (backwards), the
// right one away and faster than normal; with the 80 % narrowing the flow turns round in each beat.
TEST(SessionQa, SubclavianStealLessonShowsEachVertebralArtery)
{
    const auto left = Lesson("Coll-Steal.txt", {"_img_app=16_&_inson_VA3-L-0_"}, 160, "steal-l");
    EXPECT_GT(Num(left, "Channel1.EnvelopeMean"), 15.0);
    EXPECT_LT(Num(left, "Channel1.PI"), 5.0);
    const auto page = Lesson("Coll-Steal.txt", {}, 160, "steal-init");
    EXPECT_GT(Num(page, "Channel1.EnvelopeMean"), 15.0) << "the page opens on the reversed artery";
    const auto right = Lesson("Coll-Steal.txt", {"_img_app=16_&_inson_VA3-R-0_"}, 160, "steal-r");
    EXPECT_LT(Num(right, "Channel1.EnvelopeMean"), -40.0);  // normal about 38 cm/s away (Ringelstein 1990)
}

// The spasm-grading lesson: the depth buttons reach their depth at the lesson's PRF, and without
// spasm the Lindegaard ratio is about the published 1.7 (Lindegaard 1989), as the page says.
TEST(SessionQa, SpasmGradingLessonDepthsAndRatio)
{
    const auto mca = Lesson("Spasm-Grading.txt", {"_dop_depth=50_"}, 120, "spasm-50");
    EXPECT_EQ(Num(mca, "Doppler.Depth"), 50.0);
    const auto at44 = Lesson("Spasm-Grading.txt", {"_dop_depth=44_"}, 120, "spasm-44");
    const auto ica = Lesson("Spasm-Grading.txt", {"_img_app=32_&_inson_ICA1-R_&_dop_prf=6000_&_dop_yzero=0_"},
                            120, "spasm-ica");
    const double ratio = Num(at44, "Channel1.EnvelopeMean") / -Num(ica, "Channel1.EnvelopeMean");
    EXPECT_GT(ratio, 1.4);
    EXPECT_LT(ratio, 2.0);
}

}  // namespace
