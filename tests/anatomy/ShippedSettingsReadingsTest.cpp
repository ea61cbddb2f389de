// Readings through the runner with the shipped settings: every run starts from an
// empty settings folder, so the program copies its settings template (which has
// the bidirectional envelope on). The envelope is the maximum-velocity trace, so
// its beat mean follows the model's time-averaged peak velocity and its beat peak
// the model's systolic peak, each times the beam-vessel cosine of the hits (taken
// from the same view, probe and aim in the process).
#include "RunnerProcess.h"
#include "ViewRig.h"
#include "model/CompartmentNames.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int RunSeed = 11;
constexpr int RunTicks = 160;  // six beats or more after the views settle

using headless::Num;

// The runner's values after the commands, started with an empty settings folder.
headless::Values RunShipped(const std::string& commands, const std::string& tag)
{
    const std::string name = "shipped-" + tag + "-" + std::to_string(::getpid());
    const fs::path folder = fs::path(KYV_TEST_BINARY_DIR) / name;
    const fs::path out = fs::path(KYV_TEST_BINARY_DIR) / (name + ".txt");
    fs::remove_all(folder);
    fs::create_directories(folder);
    const headless::Result r =
        headless::Launch("--seed " + std::to_string(RunSeed) + " --ticks " + std::to_string(RunTicks) +
                             commands + " --values '" + out.string() + "'",
                         "XDG_CONFIG_HOME='" + folder.string() + "'");
    headless::Values v;
    if (r.exitCode == 0)
        v = headless::ReadValues(out);
    else
        ADD_FAILURE() << "kyv-headless" << commands << " exited with " << r.exitCode << ":\n" << r.output;
    fs::remove(out);
    fs::remove_all(folder);
    return v;
}

std::string Cmd(const std::string& text) { return " --cmd \"" + text + "\""; }

// Power-weighted beam-vessel cosine of one compartment's hits, with the view loaded
// in the process and aimed as the runner aims it: an "_inson_" target, a depth, or
// the view's own probe and depth (empty aim).
float HitCosine(const std::string& view, const std::string& aim, int compartment, std::string* hits)
{
    viewrig::ViewRig rig;
    if (!rig.Load(view))
        return 0.0f;
    viewrig::HitsByCompartment by = rig.Current();
    if (aim.rfind("_inson_", 0) == 0)
        by = rig.HitsAfter(aim);
    else if (aim.rfind("_dop_depth=", 0) == 0)
        by = rig.HitsAt(std::strtof(aim.c_str() + 11, nullptr));
    *hits = viewrig::Describe(by);
    return by.count(compartment) ? by.at(compartment).Cosine() : 0.0f;
}

double Degrees(float cosine) { return std::acos(std::fabs(cosine)) * 180.0 / std::numbers::pi; }

std::string Key(const char* name, int compartment)
{
    return std::string(name) + "[" + std::to_string(compartment) + "]";
}

// The model's velocities of one compartment over the run's last 100 ticks.
struct ModelVelocity {
    double TimeAveragedPeak = 0;  // cm/s
    double Systolic = 0;          // the peak of largest magnitude, signed
    double Pi = 0;
};

ModelVelocity ModelOf(const headless::Values& v, int c)
{
    ModelVelocity m;
    m.TimeAveragedPeak = Num(v, Key("PeakVelocityAvg", c));
    const double hi = Num(v, Key("PeakVelocityMax", c)), lo = Num(v, Key("PeakVelocityMin", c));
    m.Systolic = std::fabs(hi) >= std::fabs(lo) ? hi : lo;
    m.Pi = std::fabs(m.TimeAveragedPeak) > 1.0 ? (hi - lo) / std::fabs(m.TimeAveragedPeak) : 0.0;
    return m;
}

}  // namespace

// The foramen magnum view at 95 and 105 mm: the basilar artery, flowing away, read at
// its model velocity (the beam runs along it) with its model's pulsatility.
TEST(ShippedSettingsReadings, ForaminalViewReadsTheBasilarArteryAtItsModelVelocity)
{
    for (const char* aim : {"_dop_depth=95_", "_dop_depth=105_"}) {
        SCOPED_TRACE(aim);
        std::string hits;
        const float cosine = HitCosine("FC-1001", aim, Compartment::Basilar, &hits);
        ASSERT_LT(cosine, -0.9f) << "basilar flowing away along the beam;" << hits;
        const auto v = RunShipped(Cmd("_img_file:FC-1001_") + Cmd(aim), "basilar");
        ASSERT_FALSE(v.empty()) << "runner failed";
        EXPECT_EQ(static_cast<int>(Num(v, "Channel1.DominantCompartment")), Compartment::Basilar);
        const ModelVelocity m = ModelOf(v, Compartment::Basilar);
        ASSERT_GT(m.TimeAveragedPeak, 20.0);
        const double mean = Num(v, "Channel1.EnvelopeMean"), peak = Num(v, "Channel1.EnvelopePeak");
        EXPECT_NEAR(mean, cosine * m.TimeAveragedPeak, 0.12 * m.TimeAveragedPeak);
        EXPECT_NEAR(peak, cosine * m.Systolic, 0.15 * std::fabs(m.Systolic));
        EXPECT_NEAR(Num(v, "Channel1.PI"), m.Pi, 0.25);
    }
}

// A 70 % diameter stenosis of the internal carotid bulb (the model keeps it as an
// area stenosis of 82 %), seen from each neck view's own probe with the PRF raised
// for the jet. The beam meets the bulb at a grading angle (45-60 degrees); corrected
// for that angle, the reading follows the model's jet, and the carotid consensus
// criteria (Grant 2003) grade it: PSV at least 125 cm/s (50 % or more) and EDV above
// 100 cm/s (70 % or more). The model's own PSV stays below the 230 cm/s of the
// 70 % grade, so that criterion is not asked for.
TEST(ShippedSettingsReadings, NeckViewGradesAnInternalCarotidStenosis)
{
    struct Case {
        const char* View;
        const char* Stenosis;
        int Compartment;
    };
    const Case cases[] = {
        {"ER-1001", "_patho_ICAS-R_%s=70_", Compartment::IcasR},
        {"EL-1001", "_patho_ICAS-L_%s=70_", Compartment::IcasL},
    };
    constexpr double GradingAngleLo_deg = 45, GradingAngleHi_deg = 60;
    constexpr double Psv50_cm_s = 125, Edv70_cm_s = 100;  // consensus thresholds
    for (const Case& c : cases) {
        SCOPED_TRACE(c.View);
        std::string hits;
        const float cosine = HitCosine(c.View, "", c.Compartment, &hits);
        ASSERT_LT(cosine, 0.0f) << "bulb flowing away;" << hits;
        EXPECT_GE(Degrees(cosine), GradingAngleLo_deg) << hits;
        EXPECT_LE(Degrees(cosine), GradingAngleHi_deg) << hits;
        const auto v = RunShipped(Cmd(std::string("_img_file:") + c.View + "_") + Cmd(c.Stenosis) +
                                      Cmd("_dop_prf=12000_"),
                                  "stenosis");
        ASSERT_FALSE(v.empty()) << "runner failed";
        EXPECT_EQ(static_cast<int>(Num(v, "Channel1.DominantCompartment")), c.Compartment);
        EXPECT_NEAR(Num(v, Key("Stenosis", c.Compartment)), 82.2, 0.5) << "area stenosis of a 70 % diameter";
        const ModelVelocity m = ModelOf(v, c.Compartment);
        const double mean = Num(v, "Channel1.EnvelopeMean"), peak = Num(v, "Channel1.EnvelopePeak");
        ASSERT_LT(peak, 0.0) << "the jet flows away from the probe";
        const double k = std::fabs(cosine);
        const double psv = std::fabs(peak) / k;
        const double edv = (std::fabs(peak) - Num(v, "Channel1.PI") * std::fabs(mean)) / k;
        EXPECT_NEAR(psv, m.Systolic, 0.15 * m.Systolic) << "angle-corrected PSV follows the model";
        EXPECT_NEAR(std::fabs(mean) / k, m.TimeAveragedPeak, 0.15 * m.TimeAveragedPeak);
        EXPECT_GE(psv, Psv50_cm_s);
        EXPECT_GT(edv, Edv70_cm_s);
    }
}

// Flow away from the probe reads its velocity, not 0: the beat mean lies in the
// case's range and follows the model's time-averaged peak times the cosine.
TEST(ShippedSettingsReadings, FlowAwayFromTheProbeReadsItsVelocity)
{
    struct Case {
        const char* View;
        const char* Aim;             // "_inson_" target or "_dop_depth=", empty: the view's own
        const char* Setting;         // a pathology set before, or empty
        std::set<int> Compartments;  // accepted dominant compartments
        double Lo, Hi;               // beat-mean envelope, cm/s
        bool FollowsPi = true;       // false: the envelope flips to a vessel beside it now and
                                     // then, or the model still settles after the setting
    };
    const Case cases[] = {
        {"FC-1001", "", "", {Compartment::Va3R, Compartment::Va3L}, -40, -20},  // vertebral arteries, 70 mm
        {"FC-1001", "_dop_depth=95_", "", {Compartment::Basilar}, -60, -30},
        {"ER-1001", "_inson_ICA1-R-7_", "", {Compartment::IcaR}, -52, -28},  // distal internal carotid
        {"ER-1001", "_inson_ECA1-R_", "", {Compartment::EcaR}, -18, -5},     // external carotid
        {"EL-1001", "_inson_ICA1-L-7_", "", {Compartment::IcaL}, -52, -28},
        {"EL-1001", "_inson_ECA1-L_", "", {Compartment::EcaL}, -18, -5},
        // A1 beside the carotid T: the envelope holds to the stronger ACA signal through diastole.
        {"TR-1001", "_dop_depth=70_", "", {Compartment::Aca1R}, -58, -36},
        {"TR-1001", "_dop_depth=72_", "", {Compartment::Aca1R}, -58, -36},
        // An occluded internal carotid: the ophthalmic artery fills the siphon, flowing away.
        {"OR-1001", "", "_patho_ICAS-R_%s=100_", {Compartment::OphaR}, -25, -8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.View << " " << c.Aim << " " << c.Setting);
        std::string commands = Cmd(std::string("_img_file:") + c.View + "_");
        if (*c.Setting)
            commands += Cmd(c.Setting);
        if (*c.Aim)
            commands += Cmd(c.Aim);
        const auto v = RunShipped(commands, "away");
        ASSERT_FALSE(v.empty()) << "runner failed";
        const int dominant = static_cast<int>(Num(v, "Channel1.DominantCompartment"));
        ASSERT_TRUE(c.Compartments.count(dominant)) << "dominant " << dominant;
        const double mean = Num(v, "Channel1.EnvelopeMean");
        EXPECT_GE(mean, c.Lo);
        EXPECT_LE(mean, c.Hi);
        std::string hits;
        const float cosine = HitCosine(c.View, c.Aim, dominant, &hits);
        const ModelVelocity m = ModelOf(v, dominant);
        EXPECT_LT(cosine * m.TimeAveragedPeak, 0.0) << "flow away in the geometry;" << hits;
        EXPECT_NEAR(mean, cosine * m.TimeAveragedPeak, 0.2 * std::fabs(m.TimeAveragedPeak)) << hits;
        if (c.FollowsPi) {
            EXPECT_NEAR(Num(v, "Channel1.PI"), m.Pi, 0.3 * m.Pi);
        }
    }
}

// Through the temporal window the M2 branches lie at 30-40 mm and flow towards the probe,
// P1 towards and P2 away at 55-75 mm (Alexandrov 2007). Aimed at them on either side (or
// with the default aim at an M2 depth), each reads in its direction at the published mean
// velocity: the MCA 55 +/- 12 cm/s (Ringelstein 1990) to 62 +/- 12 (Aaslid 1982), the PCA
// 39 +/- 10 (Ringelstein 1990); an M2 branch no faster than its M1 trunk.
TEST(ShippedSettingsReadings, TemporalViewsReadM2TowardsAndP2AwayAtTheirDepths)
{
    enum Flow { Away = -1, Toward = 1 };
    struct Case {
        const char* View;
        const char* Aim;
        int Compartment;
        Flow Direction;
        double DepthLo_mm, DepthHi_mm;
        double SpeedLo_cm_s, SpeedHi_cm_s;  // beat-mean envelope, magnitude
        const char* Trunk = nullptr;        // M1 aim of the same side, read for comparison
    };
    constexpr double M2Lo_mm = 30, M2Hi_mm = 40, PcaLo_mm = 55, PcaHi_mm = 75;
    constexpr double McaLo_cm_s = 55 - 12, McaHi_cm_s = 62 + 12, PcaLo_cm_s = 39 - 10, PcaHi_cm_s = 39 + 10;
    const Case cases[] = {
        {"TR-1001", "_inson_MCA2-R_", Compartment::Mca2R, Toward, M2Lo_mm, M2Hi_mm, McaLo_cm_s, McaHi_cm_s,
         "_inson_MCA1-R_"},
        {"TL-1001", "_inson_MCA2-L_", Compartment::Mca2L, Toward, M2Lo_mm, M2Hi_mm, McaLo_cm_s, McaHi_cm_s,
         "_inson_MCA1-L_"},
        {"TR-1001", "_inson_MCA3-R_", Compartment::Mca2R, Toward, M2Lo_mm, M2Hi_mm, McaLo_cm_s, McaHi_cm_s},
        {"TL-1001", "_inson_MCA4-L_", Compartment::Mca2L, Toward, M2Lo_mm, M2Hi_mm, McaLo_cm_s, McaHi_cm_s},
        {"TR-1001", "_dop_depth=32_", Compartment::Mca2R, Toward, M2Lo_mm, M2Hi_mm, McaLo_cm_s, McaHi_cm_s},
        {"TR-1001", "_inson_PCA2-R_", Compartment::Pca2R, Away, PcaLo_mm, PcaHi_mm, PcaLo_cm_s, PcaHi_cm_s},
        {"TL-1001", "_inson_PCA2-L_", Compartment::Pca2L, Away, PcaLo_mm, PcaHi_mm, PcaLo_cm_s, PcaHi_cm_s},
        {"TR-1001", "_inson_PCA1-R_", Compartment::Pca1R, Toward, PcaLo_mm, PcaHi_mm, PcaLo_cm_s, PcaHi_cm_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.View << " " << c.Aim);
        const std::string view = Cmd(std::string("_img_file:") + c.View + "_");
        const auto v = RunShipped(view + Cmd(c.Aim), "temporal");
        ASSERT_FALSE(v.empty()) << "runner failed";
        EXPECT_EQ(static_cast<int>(Num(v, "Channel1.DominantCompartment")), c.Compartment);
        const double depth = Num(v, "Doppler.Depth");
        EXPECT_GE(depth, c.DepthLo_mm);
        EXPECT_LE(depth, c.DepthHi_mm);
        const double mean = Num(v, "Channel1.EnvelopeMean");
        EXPECT_GT(mean * static_cast<int>(c.Direction), 0.0)
            << "flow " << (c.Direction == Toward ? "towards" : "away from") << " the probe";
        EXPECT_GE(std::fabs(mean), c.SpeedLo_cm_s);
        EXPECT_LE(std::fabs(mean), c.SpeedHi_cm_s);
        if (c.Trunk) {
            const auto trunk = RunShipped(view + Cmd(c.Trunk), "trunk");
            ASSERT_FALSE(trunk.empty()) << "runner failed";
            EXPECT_LE(mean, Num(trunk, "Channel1.EnvelopeMean"));
        }
    }
}
