// A whole session as a trainee drives it through the runner: settings, lessons and readouts as the
// screen shows them.

#include "RunnerProcess.h"
#include "model/CompartmentNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// The carotid stenosis lesson graded from the neck as its page says: PRF 12000 Hz at the stenosis,
// the peak systolic and end-diastolic velocities of the jet and the peak of the common carotid read
// along the beam, divided by the cosines the page gives (0.6 at the stenosis, 0.7 at the CCA). The
// readings are the page's numbers, and they grade by the consensus criteria (Grant 2003): none is
// normal, 50 % lies in 50-69 %, 70 % has the end-diastolic velocity of 70 % or more with its peak
// at the 230 cm/s threshold and its ratio still below 4, as the page says.
TEST(SessionQa, CarotidStenosisLessonGradesFromTheNeck)
{
    constexpr double StenosisCosine = 0.6, CcaCosine = 0.7;  // as the page states them
    constexpr double Psv50_cm_s = 125, Psv70_cm_s = 230;     // consensus thresholds
    constexpr double Edv50_cm_s = 40, Edv70_cm_s = 100;
    constexpr double Ratio50 = 2, Ratio70 = 4;
    constexpr double Nyquist6000_cm_s = 117, Nyquist12000_cm_s = 234;  // scale ends the page names
    enum Grade { Normal, Moderate, Severe };
    struct Case {
        const char* Radio;
        double Psv, Edv, CcaPsv;  // the page's readings along the beam, cm/s
        Grade Expected;
    };
    const Case cases[] = {
        {"_patho_ICS1-R_%s=0_", 40, 18, 52, Normal},
        {"_patho_ICS1-R_%s=50_", 90, 44, 48, Moderate},
        {"_patho_ICS1-R_%s=70_", 140, 80, 44, Severe},
    };
    const std::string aimStenosis = "_img_app=32_&_inson_ICS1-R_&_dop_prf=12000_";
    const std::string aimCca = "_img_app=32_&_inson_CCA2-R_&_dop_prf=12000_";
    // "About": within a tenth of the page's number, or 3 cm/s for the small ones.
    auto about = [](double reading, double page) {
        return std::fabs(reading - page) <= std::max(3.0, 0.1 * page);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Radio);
        const auto jet = Lesson("Sten-Carotid.txt", {c.Radio, aimStenosis}, 120, "carotid-ica");
        const auto cca = Lesson("Sten-Carotid.txt", {c.Radio, aimCca}, 120, "carotid-cca");
        ASSERT_FALSE(jet.empty());
        ASSERT_FALSE(cca.empty());
        EXPECT_EQ(Num(jet, "Channel1.DominantCompartment"), Compartment::IcasR);
        EXPECT_EQ(Num(cca, "Channel1.DominantCompartment"), Compartment::Cca2R);
        EXPECT_EQ(Num(jet, "Doppler.Prf"), 12000.0);

        const double peak = Num(jet, "Channel1.EnvelopePeak"), mean = Num(jet, "Channel1.EnvelopeMean");
        ASSERT_LT(peak, 0.0) << "the jet flows away from the probe";
        const double psv = -peak, edv = psv - Num(jet, "Channel1.PI") * -mean;  // PI = (PSV - EDV) / mean
        const double ccaPsv = Num(cca, "Channel1.EnvelopePeak");
        EXPECT_PRED2(about, psv, c.Psv);
        EXPECT_PRED2(about, edv, c.Edv);
        EXPECT_PRED2(about, ccaPsv, c.CcaPsv);
        EXPECT_LT(psv, Nyquist12000_cm_s) << "the jet stays on the scale at 12000 Hz";

        const double psvCorrected = psv / StenosisCosine, edvCorrected = edv / StenosisCosine;
        const double ratio = psvCorrected / (ccaPsv / CcaCosine);
        switch (c.Expected) {
        case Normal:
            EXPECT_LT(psvCorrected, Psv50_cm_s);
            EXPECT_LT(edvCorrected, Edv50_cm_s);
            EXPECT_LT(ratio, Ratio50);
            break;
        case Moderate:
            EXPECT_GE(psvCorrected, Psv50_cm_s);
            EXPECT_LE(psvCorrected, Psv70_cm_s);
            EXPECT_GE(edvCorrected, Edv50_cm_s);
            EXPECT_LE(edvCorrected, Edv70_cm_s);
            EXPECT_GE(ratio, Ratio50);
            EXPECT_LE(ratio, Ratio70);
            break;
        case Severe:
            EXPECT_GT(psv, Nyquist6000_cm_s) << "the jet would alias at 6000 Hz";
            EXPECT_GT(edvCorrected, Edv70_cm_s);
            EXPECT_NEAR(psvCorrected, Psv70_cm_s, 0.1 * Psv70_cm_s) << "the page: at the threshold";
            EXPECT_GT(ratio, Ratio50);
            EXPECT_LT(ratio, Ratio70) << "the page: the ratio stays below 4";
            break;
        }
    }
}

}  // namespace
