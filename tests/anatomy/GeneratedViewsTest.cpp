// The generated views of the program folder: every file reads back, loads with
// its pictures, and the default probe of each approach insonates its vessel.
#include "anatomy/Img.h"
#include "doppler/DopplerChannel.h"
#include "model/CompartmentNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace {

// Reads the generated views of the program folder through a CImg without a Doppler view and checks
// them as data: valid files, matching pictures, a compartment for each sample, plausible depths
// and the vessel under the default probe. A Side bundles the image with its two channels; LoadView
// fills Channel1's hit list, which the tests read through Hits or through the image's dominant
// compartment. The folder name is widened character by character, which suits plain ASCII paths.
const std::wstring InsFolder()
{
    const std::string dir = std::string(KYV_TEST_PROGRAM_DIR) + "/Ins/";
    return std::wstring(dir.begin(), dir.end());
}

// The channels are declared before the image so that they outlive it, as it is given plain
// pointers to them. Most tests build a new Side for each file or case, so no beam position or hit
// list carries over.
struct Side {
    std::unique_ptr<CDopplerChannel> Channel1 = std::make_unique<CDopplerChannel>();
    std::unique_ptr<CDopplerChannel> Channel2 = std::make_unique<CDopplerChannel>();
    std::unique_ptr<CImg> Img = std::make_unique<CImg>();
    Side()
    {
        Img->SetSiblings(nullptr, Channel1.get(), Channel2.get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, 0);
        Img->SetDataFolder(InsFolder());
    }
    const InsonationHitList& Hits() const { return Channel1->HitList; }
};

// Straight-line distance in three dimensions from the header's probe position. The header holds
// the current probe, so the result is the depth from the default probe as long as nothing has
// moved it since LoadView.
float DepthOf(const CImg& img, int k)
{
    const SegFileHeader& h = img.Header();
    const VesselSample& s = img.Sample(k);
    return std::hypot(s.X - h.ProbeX_mm, s.Y - h.ProbeY_mm, s.Z - h.ProbeZ_mm);
}

// Depth range (from the default probe) of the samples of one compartment.
void DepthRange(const CImg& img, int compartment, float* lo, float* hi)
{
    *lo = 1e9f;
    *hi = -1e9f;
    // If no sample belongs to the compartment, the range stays inverted (1e9 to -1e9), which
    // callers can detect as lo > hi.
    for (int k = 0; k < img.SampleCount(); ++k)
        if (img.Sample(k).Compartment == compartment) {
            *lo = std::min(*lo, DepthOf(img, k));
            *hi = std::max(*hi, DepthOf(img, k));
        }
}

}  // namespace

TEST(GeneratedViews, EveryFileReadsBackWithoutMessage)
{
    int files = 0;
    for (const auto& e : fs::directory_iterator(KYV_TEST_PROGRAM_DIR "/Ins")) {
        // The folder also holds the pictures, which are looked up by name below.
        if (e.path().extension() != ".seg")
            continue;
        ++files;
        SCOPED_TRACE(e.path().string());
        std::wstring why;
        EXPECT_TRUE(CSegModel::CheckSegFile(e.path().wstring(), &why)) << std::string(why.begin(), why.end());
        const std::string code = e.path().stem().string();
        // A new image for each file, so the view code and the empty message checked below belong
        // to this load.
        Side s;
        ASSERT_EQ(s.Img->LoadView(std::wstring(code.begin(), code.end()).c_str(), nullptr), 1);
        EXPECT_EQ(std::wstring(s.Img->ViewCode()), std::wstring(code.begin(), code.end()));
        EXPECT_TRUE(s.Img->LastMessage().empty());
        EXPECT_GT(s.Img->SampleCount(), 50);
        EXPECT_GE(s.Img->Seg().ProbeLast(), 8) << "probe surface grid";
        EXPECT_GT(s.Img->Seg().WindowFirst(), 0) << "acoustic windows";
        EXPECT_GE(s.Img->PicWidth, 520);
        EXPECT_GE(s.Img->PicHeight, 400);
        // The default probe sits on its own skin grid.
        EXPECT_NEAR(s.Img->InterpolateProbeSurfaceZ(s.Img->Header().ProbeX_mm, s.Img->Header().ProbeY_mm),
                    s.Img->Header().ProbeZ_mm, 1.0f);
        // Stricter than the loader needs to be: the link tests load a view with NONE samples, but
        // a generated view must not contain any.
        for (int k = 0; k < s.Img->SampleCount(); ++k)
            EXPECT_GE(s.Img->Sample(k).Compartment, Compartment::None)
                << "sample " << k << " without compartment";
        // Views with the same first five characters share their pictures: TR-1001 and TR-1005 both
        // need TR-10-Ins.png.
        for (const char* suffix : {"-Ins.png", "-Inv.png", "-Axi.png", "-Ana.jpg"})
            EXPECT_TRUE(fs::exists(std::string(KYV_TEST_PROGRAM_DIR "/Ins/") + code.substr(0, 5) + suffix))
                << suffix;
    }
    // Without this an empty folder would pass, as the loop would check nothing.
    EXPECT_GE(files, 11);
    EXPECT_TRUE(fs::exists(KYV_TEST_PROGRAM_DIR "/Ins/TR-10-Clp.png"));
}

TEST(GeneratedViews, DefaultProbeInsonatesTheApproachVessel)
{
    struct Case {
        const wchar_t* Code;
        std::set<int> Dominant;
    };
    // Each set lists the compartments accepted as dominant. FC-1001 allows either vertebral
    // artery, because near their junction the sample volume may favour the right or the left one.
    const Case cases[] = {
        {L"TR-1001", {Compartment::Mca1R}},  // MCA1-R at 50 mm
        {L"TL-1001", {Compartment::Mca1L}},  // MCA1-L
        {L"TR-1005", {Compartment::Mca1R}},
        {L"TL-1005", {Compartment::Mca1L}},
        {L"OR-1001", {Compartment::OphaR}},  // ophthalmic artery
        {L"OL-1001", {Compartment::OphaL}},
        {L"FC-1001", {Compartment::Va3R, Compartment::Va3L}},  // vertebral arteries near the junction
        {L"ER-1001", {Compartment::IcasR}},                    // carotid bulb
        {L"EL-1001", {Compartment::IcasL}},
    };
    for (const Case& c : cases) {
        // Copies exactly seven characters, so each code in the table must be at least that long,
        // as in TR-1001.
        SCOPED_TRACE(std::string(c.Code, c.Code + 7));
        Side s;
        ASSERT_EQ(s.Img->LoadView(c.Code, nullptr), 1);
        EXPECT_GT(s.Hits().HitCount, 0);
        const int dominant = s.Img->DominantHitCompartment();
        EXPECT_TRUE(c.Dominant.count(dominant)) << "dominant " << dominant;
        // Checked apart from the hits, since the right vessel could also be found through a window
        // that passes little sound.
        EXPECT_GT(s.Channel1->WindowTransmission, 0.5f);
    }
}

TEST(GeneratedViews, TR1001DefaultProbeAt50mmHitsTheRightMca)
{
    Side s;
    ASSERT_EQ(s.Img->LoadView(L"TR-1001", nullptr), 1);
    // Channel and image are both set to 50 mm, so the result does not depend on the depth stored
    // in the file.
    s.Channel1->Depth = 50.0f;
    s.Img->SetSampleVolume(50.0f, 1, DefaultGateLength_mm);
    // The cosine bound of 0.85 that follows stands for an angle below about 32 degrees, and its
    // positive sign for flow toward the probe.
    EXPECT_EQ(s.Img->DominantHitCompartment(), Compartment::Mca1R);
    // Flow toward the probe at a small beam-vessel angle.
    EXPECT_GT(s.Img->StrongestCosine, 0.85f);
}

TEST(GeneratedViews, DepthsFromTheProbeAreAnatomical)
{
    struct Case {
        const wchar_t* Code;
        int Compartment;
        float Lo, Hi;    // the segment's samples lie within this depth range, mm
        bool BelowSkin;  // depth below the skin at the probe instead of the distance from the probe
    };
    // The numbers are compartment indices as stored in the samples. The limits enclose the whole
    // segment, so one stray sample outside them fails the case.
    const Case cases[] = {
        // M2 30..40 (from the bifurcation at 40 or deeper), M1 40..65, terminal ICA 60..70,
        // A1 60..75, PCA 55..75.
        {L"TR-1001", 46, 30, 43, false},
        {L"TR-1001", 44, 40, 62, false},
        {L"TR-1001", 42, 52, 68, false},
        {L"TR-1001", 40, 60, 72, false},
        {L"TR-1001", 52, 60, 75, false},
        {L"TR-1001", 58, 60, 75, false},
        {L"TR-1001", 60, 52, 75, false},
        // Ophthalmic 40..50 (its origin on the siphon lies deeper), siphon 55..65.
        {L"OR-1001", 36, 36, 56, false},
        {L"OR-1001", 38, 52, 72, false},
        // Vertebral 55..82 (through the foramen 60..75), basilar 80..110.
        {L"FC-1001", 68, 55, 82, false},
        {L"FC-1001", 69, 55, 82, false},
        {L"FC-1001", 75, 78, 95, false},
        {L"FC-1001", 76, 80, 112, false},
        // Neck, below the skin: CCA, bulb, ICA and ECA 10..35 mm (the bifurcation
        // 15..30), the vertebral artery behind them 28..42, the innominate 25..42.
        {L"ER-1001", 20, 15, 35, true},
        {L"ER-1001", 22, 15, 30, true},
        {L"ER-1001", 30, 15, 30, true},
        {L"ER-1001", 32, 15, 35, true},
        {L"ER-1001", 28, 10, 25, true},
        {L"ER-1001", 64, 28, 42, true},
        {L"ER-1001", 19, 25, 42, true},
        {L"EL-1001", 23, 15, 30, true},
        {L"EL-1001", 33, 15, 35, true},
        {L"EL-1001", 65, 28, 42, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::string(c.Code, c.Code + 7) << " compartment " << c.Compartment);
        Side s;
        ASSERT_EQ(s.Img->LoadView(c.Code, nullptr), 1);
        float lo = 1e9f, hi = -1e9f;
        if (c.BelowSkin) {
            for (int k = 0; k < s.Img->SampleCount(); ++k)
                if (s.Img->Sample(k).Compartment == c.Compartment) {
                    // Measures along z and leaves out the sideways offset, which matters for long
                    // neck vessels: a sample 20 mm below the skin and 40 mm along the neck is
                    // about 45 mm from the probe, but its depth here is 20.
                    lo = std::min(lo, s.Img->Header().ProbeZ_mm - s.Img->Sample(k).Z);
                    hi = std::max(hi, s.Img->Header().ProbeZ_mm - s.Img->Sample(k).Z);
                }
        } else {
            DepthRange(*s.Img, c.Compartment, &lo, &hi);
        }
        // The strict comparison fails for a missing segment and also for one whose samples all
        // have the same depth.
        EXPECT_LT(lo, hi) << "segment present";
        EXPECT_GE(lo, c.Lo);
        EXPECT_LE(hi, c.Hi);
    }
}

TEST(GeneratedViews, InsonCommandReachesEachTemporalVessel)
{
    struct Case {
        const wchar_t* Part;
        int Compartment;
    };
    // The command carries the segment's name from the view; the basilar artery is unpaired and so
    // has no -R or -L.
    const Case cases[] = {
        {L"_inson_MCA1-R_", Compartment::Mca1R}, {L"_inson_ACA1-R_", Compartment::Aca1R},
        {L"_inson_ICAT-R_", Compartment::IcatR}, {L"_inson_PCA2-R_", Compartment::Pca2R},
        {L"_inson_SIPH-R_", Compartment::SiphR}, {L"_inson_BASA_", Compartment::Basilar},
    };
    // One Side serves all cases, so each command starts from the beam the previous one left and
    // must still reach its own vessel.
    Side s;
    ASSERT_EQ(s.Img->LoadView(L"TR-1001", nullptr), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Part, c.Part + std::wcslen(c.Part)));
        EXPECT_EQ(s.Img->OnInsonCommand(nullptr, c.Part), 1);
        // A hit anywhere in the list is enough. The sample volume can take in neighbouring vessels
        // near a branching, so the target need not be the dominant one.
        bool found = false;
        for (int i = 0; i < s.Hits().HitCount; ++i)
            found = found || s.Hits().HitCompartment[i] == c.Compartment;
        EXPECT_TRUE(found);
    }
}
