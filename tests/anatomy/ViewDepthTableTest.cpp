// Every generated view at its default probe: which vessel the sample volume
// hears at which depth, in which direction, and (through the headless runner)
// with which envelope velocity.
#include "RunnerProcess.h"
#include "ViewRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

using viewrig::Describe;
using viewrig::ViewRig;

enum Flow { Toward = 1, Away = -1, Either = 0 };  // Either: a curved vessel seen both ways

}  // namespace

// Default probe of each view, depth by depth: the dominant vessel is the one the
// approach shows there, and its flow runs toward or away from the probe as in life.
TEST(ViewDepthTable, DominantVesselAndDirectionByDepth)
{
    struct Case {
        const char* Code;
        float Depth_mm;
        std::set<int> Dominant;   // accepted dominant compartments
        Flow Direction;           // of the dominant compartment
        std::set<int> AlsoHeard;  // further compartments that must be in the sample volume
    };
    const Case cases[] = {
        // Temporal: M1 at 40-55, the carotid T at 60-65 (MCA toward, ACA away), A1 at 70.
        {"TR-1001", 40, {44}, Toward, {}},
        {"TR-1001", 50, {44}, Toward, {}},
        {"TR-1001", 55, {42, 44}, Toward, {}},  // proximal M1
        {"TR-1001", 60, {42}, Toward, {}},
        {"TR-1001", 65, {40, 42, 52}, Toward, {40, 52}},
        {"TR-1001", 70, {52}, Away, {}},
        {"TR-1001", 90, {45}, Away, {}},  // the contralateral MCA, flowing away
        {"TL-1001", 50, {45}, Toward, {}},
        {"TL-1001", 65, {41, 43, 53}, Toward, {41, 53}},
        {"TL-1001", 70, {53}, Away, {}},
        {"TR-1005", 54, {44}, Toward, {}},
        {"TL-1005", 54, {45}, Toward, {}},
        {"TL-1090", 48, {45}, Toward, {}},
        {"TR-2301", 56, {42, 44}, Toward, {}},
        // Orbit: ophthalmic artery toward the probe at 40-50, the siphon behind it.
        {"OR-1001", 40, {36}, Toward, {}},
        {"OR-1001", 45, {36}, Toward, {}},
        {"OR-1001", 55, {38, 40}, Either, {38, 40}},  // the siphon bends through the beam
        {"OL-1001", 45, {37}, Toward, {}},
        // Foramen magnum: vertebral arteries at 65-75, the basilar artery at 85-105, all away.
        {"FC-1001", 65, {68, 69}, Away, {68, 69}},
        {"FC-1001", 70, {68, 69}, Away, {68, 69}},
        {"FC-1001", 85, {75}, Away, {}},
        {"FC-1001", 95, {76}, Away, {}},
        {"FC-1001", 105, {76}, Away, {}},
        // Neck: the probe over the distal common carotid aims up the neck. The carotid
        // bulb 18-30 mm along the beam (the external carotid's origin beside it, the
        // internal carotid beyond), the vertebral artery behind it at 42-50 mm; all away.
        {"ER-1001", 18, {30}, Away, {28}},
        {"ER-1001", 24, {30}, Away, {}},
        {"ER-1001", 30, {30}, Away, {32}},
        {"ER-1001", 46, {64}, Away, {}},
        {"EL-1001", 24, {31}, Away, {}},
        {"EL-1001", 46, {65}, Away, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Code << " at " << c.Depth_mm << " mm");
        ViewRig rig;
        ASSERT_TRUE(rig.Load(c.Code));
        ASSERT_EQ(viewrig::Wide(c.Code), rig.Img->ViewCode());
        const auto by = rig.HitsAt(c.Depth_mm);
        const int dominant = rig.Img->DominantHitCompartment();
        EXPECT_TRUE(c.Dominant.count(dominant)) << "dominant " << dominant << ";" << Describe(by);
        if (by.count(dominant) && c.Direction != Either) {
            const float cosine = by.at(dominant).Cosine();
            EXPECT_GT(cosine * static_cast<float>(c.Direction), 0.2f) << Describe(by);
        }
        for (int also : c.AlsoHeard)
            EXPECT_TRUE(by.count(also)) << "compartment " << also << " missing;" << Describe(by);
    }
}

// The neck probe stands over the distal common carotid: aimed at the bulb (its own
// aim) or down at the common carotid it meets the vessel at a grading angle of
// 45-60 degrees (the consensus never grades above 60); the internal carotid further
// up lies 45-55 mm along the beam, as from a submandibular window.
TEST(ViewDepthTable, NeckProbeMeetsTheCarotidsAtGradingAngles)
{
    struct Case {
        const char* Code;
        const char* Aim;  // empty: the view's own probe and depth
        int Compartment;
        Flow Direction;
        double AngleLo_deg, AngleHi_deg;
        float DepthLo_mm = 10, DepthHi_mm = 40;
    };
    const Case cases[] = {
        {"ER-1001", "", 30, Away, 45, 60},
        {"ER-1001", "_inson_ICAS-R_", 30, Away, 45, 60},
        {"ER-1001", "_inson_CCA2-R_", 22, Toward, 45, 60},
        {"ER-1001", "_inson_ICA1-R_", 32, Away, 0, 30, 45, 55},
        {"EL-1001", "", 31, Away, 45, 60},
        {"EL-1001", "_inson_ICAS-L_", 31, Away, 45, 60},
        {"EL-1001", "_inson_CCA2-L_", 23, Toward, 45, 60},
        {"EL-1001", "_inson_ICA1-L_", 33, Away, 0, 30, 45, 55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Code << " " << c.Aim);
        ViewRig rig;
        ASSERT_TRUE(rig.Load(c.Code));
        const auto by = *c.Aim ? rig.HitsAfter(c.Aim) : rig.Current();
        EXPECT_EQ(rig.Img->DominantHitCompartment(), c.Compartment) << Describe(by);
        ASSERT_TRUE(by.count(c.Compartment)) << Describe(by);
        const float cosine = by.at(c.Compartment).Cosine();
        EXPECT_GT(cosine * static_cast<float>(c.Direction), 0.0f) << Describe(by);
        const double angle_deg = std::acos(std::fabs(cosine)) * 180.0 / std::numbers::pi;
        EXPECT_GE(angle_deg, c.AngleLo_deg);
        EXPECT_LE(angle_deg, c.AngleHi_deg);
        EXPECT_GE(rig.Channel1->Depth, c.DepthLo_mm);
        EXPECT_LE(rig.Channel1->Depth, c.DepthHi_mm);
    }
}

// Outside the vessels' depths the sample volume hears nothing.
TEST(ViewDepthTable, EmptyDepthsHearNothing)
{
    struct Case {
        const char* Code;
        float Depth_mm;
    };
    const Case cases[] = {{"TR-1001", 20}, {"TR-1001", 120}, {"OR-1001", 70},
                          {"FC-1001", 40}, {"ER-1001", 10},  {"ER-1001", 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Code << " at " << c.Depth_mm << " mm");
        ViewRig rig;
        ASSERT_TRUE(rig.Load(c.Code));
        EXPECT_EQ(rig.HitsAt(c.Depth_mm).size(), 0u) << Describe(rig.HitsAt(c.Depth_mm));
    }
}

namespace {

headless::Values RunHeadless(const std::string& args, const std::string& tag)
{
    return headless::Run(args, 11, "view-table-" + tag);
}

using headless::Num;

}  // namespace

// Through the runner: view command, depth command, then the beat-mean envelope of
// the spectrum (signed: negative for flow away, read with the bidirectional envelope).
TEST(ViewDepthTable, EnvelopeOfEachApproachThroughTheRunner)
{
    struct Case {
        const char* View;
        int Depth_mm;                 // 0: the view's own depth
        std::set<int> Compartments;   // accepted dominant compartments
        double Lo, Hi;                // beat-mean envelope velocity, cm/s
        bool OneVessel = true;        // false: other vessels nearby make the envelope flip sides now and then
        const char* Inson = nullptr;  // an "_inson_" target instead of the default probe
    };
    const Case cases[] = {
        {"TR-1001", 0, {44}, 55, 72},  // MCA
        {"TL-1001", 0, {45}, 55, 72},
        {"TR-1005", 0, {44}, 55, 72},
        {"TL-1005", 0, {45}, 55, 72},
        {"TL-1090", 0, {45}, 55, 72},
        {"TR-2305", 0, {42, 44}, 55, 72},        // falls back to TR-2301
        {"TR-1001", 70, {52}, -60, -30, false},  // ACA A1, away, beside the carotid T
        {"OR-1001", 0, {36}, 10, 22},            // ophthalmic artery
        {"OL-1001", 0, {37}, 10, 22},
        {"FC-1001", 0, {68, 69}, -40, -22},  // vertebral arteries, away
        {"FC-1001", 95, {76}, -52, -30},     // basilar artery, away
        {"ER-1001", 0, {30}, -35, -18},      // carotid bulb, away
        {"EL-1001", 0, {31}, -35, -18},
        // Aimed at a segment by "_inson_": P1 and the terminal ICA toward, A1 and P2 away
        // (P2 at the PCA's 39 +/- 10 cm/s, Ringelstein 1990).
        {"TR-1001", 0, {58}, 30, 50, true, "_inson_PCA1-R_"},
        {"TR-1001", 0, {40}, 45, 70, true, "_inson_ICAT-R_"},
        {"TR-1001", 0, {52}, -60, -38, true, "_inson_ACA1-R_"},
        {"TR-1001", 0, {60}, -49, -29, true, "_inson_PCA2-R_"},
        {"ER-1001", 0, {32}, -50, -25, true, "_inson_ICA1-R_"},  // almost along the beam
        {"ER-1001", 0, {22}, 15, 32, true, "_inson_CCA2-R_"},    // probe aimed down the neck
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.View << " depth " << c.Depth_mm << " " << (c.Inson ? c.Inson : ""));
        std::string args = std::string("--cmd \"_img_file:") + c.View + "_\" --cmd \"_dop_bidir=1_\"";
        if (c.Inson)
            args += std::string(" --cmd \"") + c.Inson + "\"";
        if (c.Depth_mm > 0)
            args += " --cmd \"_dop_depth=" + std::to_string(c.Depth_mm) + "_\"";
        const auto v = RunHeadless(args, c.View);
        ASSERT_FALSE(v.empty()) << "runner failed";
        EXPECT_GT(Num(v, "Channel1.HitCount"), 0);
        const int dominant = static_cast<int>(Num(v, "Channel1.DominantCompartment"));
        EXPECT_TRUE(c.Compartments.count(dominant)) << "dominant " << dominant;
        const double mean = Num(v, "Channel1.EnvelopeMean");
        EXPECT_GE(mean, c.Lo);
        EXPECT_LE(mean, c.Hi);
        if (c.OneVessel) {
            EXPECT_GT(Num(v, "Channel1.PI"), 0.4);
            EXPECT_LT(Num(v, "Channel1.PI"), 2.0);
        }
    }
}

// The bilateral display: each side's own view at its own file depth, each channel
// hearing its own MCA.
TEST(ViewDepthTable, BilateralDisplayHearsBothMcas)
{
    const auto v = RunHeadless("--cmd \"_dop_dual_\"", "dual");
    ASSERT_FALSE(v.empty()) << "runner failed";
    EXPECT_EQ(v.at("RightView"), "TR-1005");
    EXPECT_EQ(v.at("LeftView"), "TL-1005");
    EXPECT_EQ(static_cast<int>(Num(v, "Channel1.DominantCompartment")), 44);
    EXPECT_EQ(static_cast<int>(Num(v, "Channel2.DominantCompartment")), 45);
    for (const char* key : {"Channel1.EnvelopeMean", "Channel2.EnvelopeMean"}) {
        SCOPED_TRACE(key);
        EXPECT_GE(Num(v, key), 55.0);
        EXPECT_LE(Num(v, key), 72.0);
    }
}
