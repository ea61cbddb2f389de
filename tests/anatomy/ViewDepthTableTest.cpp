// Every generated view at its default probe: which vessel the sample volume
// hears at which depth, in which direction, and (through the headless runner)
// with which envelope velocity.
#include "RunnerProcess.h"
#include "anatomy/Img.h"
#include "doppler/DopplerChannel.h"
#include "model/CirculationModel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr float TableGateLength_mm = 5.0f;  // one 5-mm gate, the panel's default

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The model's vessel radii shape the hit powers, so the views are insonated with it.
const CCirculationModel& ResetModel()
{
    static const std::unique_ptr<CCirculationModel> model = [] {
        auto m = std::make_unique<CCirculationModel>();
        m->SeedRandom(5);
        m->Reset();
        return m;
    }();
    return *model;
}

struct ViewRig {
    std::unique_ptr<CCirculationModel> Model = std::make_unique<CCirculationModel>(ResetModel());
    std::unique_ptr<CDopplerChannel> Channel1 = std::make_unique<CDopplerChannel>();
    std::unique_ptr<CDopplerChannel> Channel2 = std::make_unique<CDopplerChannel>();
    std::unique_ptr<CImg> Img = std::make_unique<CImg>();
    ViewRig()
    {
        Img->SetSiblings(nullptr, Channel1.get(), Channel2.get(), nullptr, nullptr, nullptr, Model.get(),
                         nullptr, nullptr, nullptr, 0);
        Img->SetDataFolder(Wide(std::string(KYV_TEST_PROGRAM_DIR) + "/Ins/"));
    }
    // Summed hit power and power-weighted cosine per compartment at one depth.
    std::map<int, std::pair<float, float>> HitsAt(float depth_mm)
    {
        Channel1->Depth = depth_mm;
        Img->SetSampleVolume(depth_mm, 1, TableGateLength_mm);
        std::map<int, std::pair<float, float>> by;
        const InsonationHitList& h = Img->InsonatedChannel()->HitList;
        for (int i = 0; i < h.HitCount; ++i) {
            by[h.HitCompartment[i]].first += h.HitPower[i];
            by[h.HitCompartment[i]].second += h.HitPower[i] * h.HitCosine[i];
        }
        return by;
    }
};

std::string Describe(const std::map<int, std::pair<float, float>>& by)
{
    std::string s;
    char buf[64];
    for (const auto& [c, pw] : by) {
        std::snprintf(buf, sizeof buf, " %d:%.2f(cos %.2f)", c, pw.first, pw.second / pw.first);
        s += buf;
    }
    return s.empty() ? " no hits" : s;
}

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
        // Neck: the common carotid artery 20-30 mm below the probe, flowing up toward it.
        {"ER-1001", 20, {22}, Toward, {}},
        {"ER-1001", 26, {22}, Toward, {}},
        {"EL-1001", 26, {23}, Toward, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Code << " at " << c.Depth_mm << " mm");
        ViewRig rig;
        ASSERT_EQ(rig.Img->LoadView(Wide(c.Code).c_str(), nullptr), 1);
        ASSERT_EQ(Wide(c.Code), rig.Img->ViewCode());
        const auto by = rig.HitsAt(c.Depth_mm);
        const int dominant = rig.Img->DominantHitCompartment();
        EXPECT_TRUE(c.Dominant.count(dominant)) << "dominant " << dominant << ";" << Describe(by);
        if (by.count(dominant) && c.Direction != Either) {
            const float cosine = by.at(dominant).second / by.at(dominant).first;
            EXPECT_GT(cosine * c.Direction, 0.2f) << Describe(by);
        }
        for (int also : c.AlsoHeard)
            EXPECT_TRUE(by.count(also)) << "compartment " << also << " missing;" << Describe(by);
    }
}

// Outside the vessels' depths the sample volume hears nothing.
TEST(ViewDepthTable, EmptyDepthsHearNothing)
{
    struct Case {
        const char* Code;
        float Depth_mm;
    };
    const Case cases[] = {
        {"TR-1001", 20}, {"TR-1001", 120}, {"OR-1001", 70}, {"FC-1001", 40}, {"ER-1001", 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Code << " at " << c.Depth_mm << " mm");
        ViewRig rig;
        ASSERT_EQ(rig.Img->LoadView(Wide(c.Code).c_str(), nullptr), 1);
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
        {"ER-1001", 0, {22}, 18, 32},        // common carotid artery
        {"EL-1001", 0, {23}, 18, 32},
        // Aimed at a segment by "_inson_": P1 and the terminal ICA toward, A1 away.
        {"TR-1001", 0, {58}, 30, 50, true, "_inson_PCA1-R_"},
        {"TR-1001", 0, {40}, 45, 70, true, "_inson_ICAT-R_"},
        {"TR-1001", 0, {52}, -60, -38, true, "_inson_ACA1-R_"},
        {"TR-1001", 0, {60}, -30, -8, true, "_inson_PCA2-R_"},
        {"ER-1001", 0, {32}, -40, -18, true, "_inson_ICA1-R_"},  // probe aimed up the neck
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
