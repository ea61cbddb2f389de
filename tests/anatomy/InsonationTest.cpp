// View loading with its fallback, and insonation on small synthetic views.
#include "SegFolder.h"
#include "anatomy/Img.h"
#include "doppler/DopplerChannel.h"
#include "platform/Picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Entries from HitCount on are not part of the current result and are left out.
bool HasCompartment(const InsonationHitList& h, int c)
{
    for (int i = 0; i < h.HitCount; ++i)
        if (h.HitCompartment[i] == c)
            return true;
    return false;
}

}  // namespace

// A missing view falls back first to the 01 view with the same leading digits, then to 1001 with
// the same two letters: TR-2305, TR-2301, TR-1001. The letters are not exchanged, so OR-1001
// fails, and a code that is too short fails without a search.
TEST(ImgLoad, FallbackChain)
{
    struct Case {
        const char* Request;
        std::vector<std::string> Files;
        int Result;
        const wchar_t* Current;
    };
    const Case cases[] = {
        {"TR-2305", {"TR-1001"}, 1, L"TR-1001"},
        {"TR-2305", {"TR-1001", "TR-2301"}, 1, L"TR-2301"},
        {"TR-2305", {"TR-1001", "TR-2301", "TR-2305"}, 1, L"TR-2305"},
        {"TR-1005", {"TR-1001"}, 1, L"TR-1001"},
        {"OR-1001", {"TR-1001"}, 0, L""},
        {"TR-10", {"TR-1001"}, 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Request);
        // A new folder per case, so files of an earlier case cannot satisfy a later request.
        SegFolder f;
        for (const std::string& code : c.Files)
            f.Seg(code, SegBuilder::F1());
        // Pictures go by the letters and the first two digits, so one serves the whole group. Both
        // are present, which leaves the segment files to decide the result.
        f.Picture("TR-10-Ins.png");
        f.Picture("TR-23-Ins.png");
        SegSide s(f);
        const std::string req = c.Request;
        EXPECT_EQ(s.Img->LoadView(std::wstring(req.begin(), req.end()).c_str(), nullptr), c.Result);
        EXPECT_EQ(std::wstring(s.Img->ViewCode()), c.Current);
        if (c.Result) {
            // The request is kept apart from the view found: after a fallback ViewCode says
            // TR-1001 while this still says TR-2305.
            EXPECT_EQ(std::wstring(s.Img->RequestedViewCode()), std::wstring(req.begin(), req.end()));
        }
    }
}

TEST(ImgLoad, MalformedFileFallsBackLikeAMissingOne)
{
    SegFolder f;
    f.Seg("TR-1001", SegBuilder::F1());
    std::vector<uint8_t> bad = SegBuilder::F1().Bytes();
    // Seven bytes less cut into the last point, so the error shows only at the end of reading.
    bad.resize(bad.size() - 7);  // truncated point
    f.Bytes("TR-2301.seg", bad);
    f.Picture("TR-10-Ins.png");
    // With its picture present, TR-2301 can fail through its segment file alone.
    f.Picture("TR-23-Ins.png");
    SegSide s(f);
    EXPECT_EQ(s.Img->LoadView(L"TR-2301", nullptr), 1);
    EXPECT_EQ(std::wstring(s.Img->ViewCode()), L"TR-1001");
}

TEST(ImgLoad, MissingPictureKeepsThePreviousView)
{
    SegFolder f;
    f.Seg("TR-1001", SegBuilder::F1());
    f.Seg("TL-1001", SegBuilder::F1());
    f.Picture("TR-10-Ins.png", 80, 60);
    SegSide s(f);
    ASSERT_EQ(s.Img->LoadView(L"TR-1001", nullptr), 1);
    EXPECT_EQ(s.Img->PicWidth, 80);
    // The segment file exists but its picture does not. The load has to fail without having
    // replaced the old model, or code, picture and samples would no longer belong together.
    EXPECT_EQ(s.Img->LoadView(L"TL-1001", nullptr), 0);
    EXPECT_EQ(std::wstring(s.Img->ViewCode()), L"TR-1001");
    EXPECT_GT(s.Img->SampleCount(), 0);
}

TEST(ImgLoad, RelayoutOnlyKeepsTheSegmentModel)
{
    SegFolder f;
    f.Seg("TR-1001", SegBuilder::F1());
    f.Picture("TR-10-Ins.png");
    SegSide s(f);
    ASSERT_EQ(s.Img->LoadView(L"TR-1001", nullptr), 1);
    s.Img->Seg().Header.ProbeX_mm = 3.0f;  // as a probe drag leaves it
    s.Img->RelayoutOnly = 1;
    // The file still holds 0, so the 3 survives only because the segment file is not read again;
    // the load after the flag is cleared brings the 0 back.
    ASSERT_EQ(s.Img->LoadView(L"TR-1001", nullptr), 1);
    EXPECT_FLOAT_EQ(s.Img->Header().ProbeX_mm, 3.0f);
    s.Img->RelayoutOnly = 0;
    ASSERT_EQ(s.Img->LoadView(L"TR-1001", nullptr), 1);
    EXPECT_FLOAT_EQ(s.Img->Header().ProbeX_mm, 0.0f);
}

// F1: a BASA vessel runs straight down the beam below the probe.
class F1View : public ::testing::Test {
protected:
    void SetUp() override
    {
        f.Seg("TR-1001", SegBuilder::F1());
        f.Picture("TR-10-Ins.png");
        s = std::make_unique<SegSide>(f);
        ASSERT_EQ(s->Img->LoadView(L"TR-1001", nullptr), 1);
        s->Channel1->Depth = 30.0f;  // no attenuation
        // Comes after the channel's depth, because the hit powers depend on it.
        s->Img->SetSampleVolume(50.0f, 1, DefaultGateLength_mm);
    }
    // Declared before s, so the folder outlives the image that loads from it.
    SegFolder f;
    std::unique_ptr<SegSide> s;
};

TEST_F(F1View, ProbeAndDepthPutTheVesselInAndOut)
{
    struct Case {
        float ProbeX;
        float Depth;
        int Hits;
    };
    // The probe is at z 60.25 and the vessel runs from z 30 to -10 in 0.5 mm steps. Depth 50 puts
    // the gate at z 10.25; samples within 8 mm are z 2.5 to 18, 32 of them. With the probe 5 mm
    // aside, sqrt(64 - 25) = 6.2 mm remain, z 4.5 to 16, so 24. At 9 mm, or with the gate at z
    // -59.75 or 50.25, none is near enough.
    const Case cases[] = {{0, 50, 32}, {0, 120, 0}, {5, 50, 24}, {9, 50, 0}, {0, 10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.ProbeX << " depth " << c.Depth);
        s->Img->Seg().Header.ProbeX_mm = c.ProbeX;
        s->Img->SetSampleVolume(c.Depth, 1, DefaultGateLength_mm);
        EXPECT_EQ(s->Hits().HitCount, c.Hits);
        EXPECT_EQ(HasCompartment(s->Hits(), Compartment::Basilar), c.Hits > 0);
        for (int i = 0; i < s->Hits().HitCount; ++i) {
            EXPECT_NEAR(s->Hits().HitCosine[i], -0.99999f, 1e-6f);
            EXPECT_LT(s->Hits().HitDistance[i], 8.0f);
            EXPECT_GE(s->Hits().HitPower[i], 0.0f);
        }
    }
    // The last case left an empty hit list, for which -1 is the answer.
    EXPECT_EQ(s->Img->DominantHitCompartment(), -1);
}

// The angle texts of the axial view name the angle to the vessel in the sample volume, and stay empty
// while the sample volume holds none (no 0 degrees for an empty beam).
TEST_F(F1View, AngleTextsOnlyWithAVessel)
{
    s->Img->ShowPhi = 1;
    s->Img->SetSampleVolume(50.0f, 1, DefaultGateLength_mm);
    // The angle is taken between lines without direction, so a vessel running along the beam reads
    // 0 and not 180 degrees, while the cosine keeps its sign.
    EXPECT_EQ(std::wstring(s->Img->PhiCaption), L"\u03d5 = 0\u00b0");  // the vessel runs down the beam
    EXPECT_EQ(std::wstring(s->Img->CosPhiCaption), L"cos \u03d5 = -1.00");
    s->Img->SetSampleVolume(120.0f, 1, DefaultGateLength_mm);
    EXPECT_EQ(s->Hits().HitCount, 0);
    EXPECT_EQ(std::wstring(s->Img->PhiCaption), L"");
    EXPECT_EQ(std::wstring(s->Img->CosPhiCaption), L"");
}

TEST_F(F1View, GateCountAndLimits)
{
    // One sample counted once with the power of both gates; the distance of the later gate.
    s->Img->SetSampleVolume(50.0f, 1, DefaultGateLength_mm);
    const int single = s->Hits().HitCount;
    s->Img->SetSampleVolume(50.0f, 3, DefaultGateLength_mm);
    EXPECT_EQ(s->Img->GateCount, 3);
    // Further gates reach further samples, yet a sample near several gates is entered once, so the
    // count cannot pass SampleCount.
    EXPECT_GT(s->Hits().HitCount, single);
    EXPECT_LE(s->Hits().HitCount, s->Img->SampleCount());
    s->Img->SetSampleVolume(50.0f, 9, DefaultGateLength_mm);
    // Requests are held between 1 and MaxGates: 9 gives the maximum and 0 gives one gate.
    EXPECT_EQ(s->Img->GateCount, MaxGates);
    s->Img->SetSampleVolume(50.0f, 0, DefaultGateLength_mm);
    EXPECT_EQ(s->Img->GateCount, 1);
    EXPECT_FLOAT_EQ(s->Img->Gate[0].Z, 60.25f - 50.0f);
    // Mean gate at the depth of (g + 2) mm.
    EXPECT_FLOAT_EQ(s->Img->MeanGate.Z, 60.25f - 52.0f);
}

TEST_F(F1View, VesselOverlapPowerAndAttenuation)
{
    // Full transmission and a shallow depth leave the overlap as the only factor in the power.
    s->Channel1->WindowTransmission = 1.0f;
    s->Channel1->Depth = 30.0f;
    // Without a model the diameter is 3 mm: D = 3.
    struct Case {
        float X;
        float Q;
    };
    // X is the distance from the gate less the diameter of 3 mm. The overlap is full at distance 1
    // and falls to about 0.18 at distance 5.
    const Case cases[] = {{-2, 1.0f},      {-1, 0.95f},    {0, 0.8f},
                          {0.5f, 0.6375f}, {1, 0.387434f}, {2, 0.176704f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.X);
        EXPECT_NEAR(s->Img->VesselOverlapPower(3.0f + c.X, 0), c.Q, 1e-4f);
    }
    s->Channel1->Depth = 100.0f;
    // At distance 1 the overlap is 1, so the depth factor stands alone: 1.888 * exp(-1.6) = 0.381.
    // At 40 mm nothing is taken off.
    EXPECT_NEAR(s->Img->VesselOverlapPower(1.0f, 0), 1.888f * std::exp(-1.6f), 1e-4f);
    s->Channel1->Depth = 40.0f;
    EXPECT_NEAR(s->Img->VesselOverlapPower(1.0f, 0), 1.0f, 1e-6f);
    // A sample index below 0 or past the end gives no power instead of reading outside the table.
    EXPECT_EQ(s->Img->VesselOverlapPower(1.0f, -1), 0.0f);
    EXPECT_EQ(s->Img->VesselOverlapPower(1.0f, 100000), 0.0f);
}

TEST_F(F1View, WindowTransmissionOnAndOffAxisWeighsTheSameInsonation)
{
    struct Case {
        float ProbeX;
        float Depth;
        float Transmission;
    };
    // Window: (0, 0, 40), radius 5 mm, weight 0.8, 20.25 mm below the probe.
    const Case cases[] = {{0, 50, 0.8f}, {5, 50, 0.3996f}, {0, 15, 0.8f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.ProbeX << " depth " << c.Depth);
        s->Img->Seg().Header.ProbeX_mm = c.ProbeX;
        // VesselOverlapPower reads the channel's depth, so it has to match the insonation for the
        // recomputed powers to agree.
        s->Channel1->Depth = c.Depth;
        s->Img->SetSampleVolume(c.Depth, 1, DefaultGateLength_mm);
        EXPECT_NEAR(s->Channel1->WindowTransmission, c.Transmission, 1e-3f);
        // The powers of this insonation already carry this transmission.
        for (int i = 0; i < s->Hits().HitCount; ++i) {
            const int k = s->Hits().HitSample[i];
            EXPECT_NEAR(s->Hits().HitPower[i], s->Img->VesselOverlapPower(s->Hits().HitDistance[i], k),
                        1e-5f);
        }
    }
    // A move from off axis back onto the window: powers follow at once.
    s->Img->Seg().Header.ProbeX_mm = 5;
    s->Channel1->Depth = 50;
    s->Img->SetSampleVolume(50, 1, DefaultGateLength_mm);
    s->Img->Seg().Header.ProbeX_mm = 0;
    // Transmission has to be found before the powers. With the 0.3996 of the previous position
    // still in use, the strongest hit could not exceed 0.4 and would miss the limit of 0.56.
    s->Img->SetSampleVolume(50, 1, DefaultGateLength_mm);
    float maxPower = 0;
    for (int i = 0; i < s->Hits().HitCount; ++i)
        maxPower = std::max(maxPower, s->Hits().HitPower[i]);
    EXPECT_GT(maxPower, 0.7f * 0.8f);
}

TEST_F(F1View, ProbeSurfaceAndInsonateLocation)
{
    EXPECT_NEAR(s->Img->InterpolateProbeSurfaceZ(0, 0), 60.25f, 1e-4f);
    // Off the surface grid the height is 0, which callers can tell from skin.
    EXPECT_EQ(s->Img->InterpolateProbeSurfaceZ(20, 0), 0.0f);
    // Aim at the sample 30 mm deep below the probe: the gate lands on it.
    const int target = 20;  // z = 20
    ASSERT_EQ(s->Img->InsonateLocation(nullptr, target), 1);
    EXPECT_NEAR(s->Img->Header().Depth_mm, 40.25f, 0.01f);
    EXPECT_TRUE(HasCompartment(s->Hits(), Compartment::Basilar));
    EXPECT_EQ(s->Img->InsonateLocation(nullptr, -1), 0);
    // The count itself is one past the last valid index.
    EXPECT_EQ(s->Img->InsonateLocation(nullptr, s->Img->SampleCount()), 0);
}

TEST_F(F1View, InsonCommandTargetsSegmentPositions)
{
    // BASA has samples 0..80 (81).
    struct Case {
        const wchar_t* Part;
        int Result;
        float Depth;
    };
    // Without a suffix the middle sample is aimed at, -0 means the first and -9 the last. Depth is
    // 60.25 minus the sample's z: 50.25, 30.25 and 70.25. A depth of 0 marks the cases that do not
    // check it.
    const Case cases[] = {
        {L"_inson_BASA_", 1, 60.25f - 10.0f},    // middle sample 40: z = 10
        {L"_inson_BASA-0_", 1, 60.25f - 30.0f},  // first sample
        {L"_inson_BASA-9_", 1, 60.25f + 10.0f},  // last sample: z = -10
        {L"_inson_MCA1-R_", 0, 0.0f},            // not in this view
        {L"_inson_approach_", 1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Part, c.Part + std::wcslen(c.Part)));
        // Cleared so that a depth left by the previous case cannot pass.
        s->Img->Seg().Header.Depth_mm = 0;
        EXPECT_EQ(s->Img->OnInsonCommand(nullptr, c.Part), c.Result);
        if (c.Depth > 0) {
            EXPECT_NEAR(s->Img->Header().Depth_mm, c.Depth, 0.6f);
        }
    }
    EXPECT_EQ(s->Img->FindVesselPointByName(L"_BASA"), 40);
    EXPECT_EQ(s->Img->FindVesselPointByName(L"_BASA-0"), 0);
    EXPECT_EQ(s->Img->FindVesselPointByName(L"_BASA-9"), 80);
    // An unknown name gives -1, which InsonateLocation refuses.
    EXPECT_EQ(s->Img->FindVesselPointByName(L"_ACOA"), -1);
}

TEST_F(F1View, InsonateViaWindowMovesTheProbeOntoTheSkin)
{
    // "_uw=" with a window number beyond the window points does nothing.
    const float x0 = s->Img->Header().ProbeX_mm;
    // F1 has a single window point, so number 2 finds none and the probe stays where it was.
    s->Img->InsonateViaWindow(nullptr, L"_uw=2", 4, 30);
    EXPECT_EQ(s->Img->Header().ProbeX_mm, x0);
    s->Img->InsonateViaWindow(nullptr, L"_uw=1", 4, 30);
    EXPECT_NEAR(s->Img->Header().ProbeZ_mm, 60.25f, 1e-3f);
    // From the skin at z 60.25 to the window at z 40.
    EXPECT_NEAR(s->Img->WindowDepth_mm, 20.25f, 1e-3f);
    EXPECT_TRUE(HasCompartment(s->Hits(), Compartment::Basilar));
}

TEST_F(F1View, MModeTableNeedsMoreThanNineSamples)
{
    // F1 has 81 samples: the table marks BASA (76) along the beam.
    s->Img->MapMModeGates(0, 0);
    const MModeGateTable& t = s->Img->MModeGates;
    EXPECT_EQ(t.Compartment[8 * 10], Compartment::Basilar);
    EXPECT_NEAR(t.VelocityFactor[8 * 10], -1.0f, 1e-4f);
    // This slot meets no vessel: its compartment is None and its distance the value that marks
    // free slots.
    EXPECT_EQ(t.Compartment[8 * 63], Compartment::None);
    EXPECT_FLOAT_EQ(t.Distance[8 * 63], MModeGateTable::FreeDistance_mm);

    // A small view afterwards never shows the previous view's compartments.
    SegBuilder small;
    small.Names = {"PROBE", "WINDOW", "MCA1-R"};
    small.ProbeSquare(8, 60.25f);
    const float a[3] = {0, 0, 20}, b[3] = {0, 0, 18};
    // Two points stay under the sample number the table needs. It is not filled from this view, so
    // the old entries have to be cleared before that check.
    small.Vessel("MCA1-R", a, b, 2);
    // Replaces the file under the same code, and the load that follows reads the small view.
    f.Seg("TR-1001", small);
    ASSERT_EQ(s->Img->LoadView(L"TR-1001", nullptr), 1);
    s->Img->MapMModeGates(0, 0);
    for (int i = 0; i < MModeGateTable::SlotCount; ++i)
        EXPECT_NE(s->Img->MModeGates.Compartment[i], Compartment::Basilar);
}

TEST(ImgApproach, ViewCodesAndTokens)
{
    SegFolder f;
    f.Seg("TR-1005", SegBuilder::F1());
    f.Picture("TR-10-Ins.png");
    SegSide s(f);
    ASSERT_EQ(s.Img->LoadView(L"TR-1005", nullptr), 1);
    // The approach letters are exchanged and the digits kept. This builds a name only: no OR-1005
    // file exists in the folder.
    EXPECT_EQ(s.Img->MakeApproachViewCode(ApproachOR), L"OR-1005");
    EXPECT_EQ(s.Img->MakeApproachViewCode(ApproachFC), L"FC-1005");
    EXPECT_EQ(s.Img->MakeApproachViewCode(ApproachXR), L"TR-1005");
    EXPECT_EQ(s.Img->MakeApproachViewCode(ApproachTL), L"TL-1005");
    // With two approach words in one command, the later templ decides.
    EXPECT_EQ(ParseApproachToken(L"_img_approach_tempr_templ_"), ApproachTL);
    EXPECT_EQ(ParseApproachToken(L"_img_approach_extl_"), ApproachEL);
    // The word alone is not enough; without the _img_approach_ lead the result is 0.
    EXPECT_EQ(ParseApproachToken(L"_tempr_"), 0);
}
