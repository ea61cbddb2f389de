// Segment file reading, fault handling, name mapping and vessel centre lines.
#include "anatomy/SegFile.h"
#include "SegBuilder.h"
#include "SegSpoils.h"
#include "model/CompartmentNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Builds the file bytes and parses them into a new model. The result is null when the reader
// refuses the file, so callers assert it before use. The reader's text goes to message in both
// cases. The code matters as well as the bytes: an "XR-" code gives the model a different approach
// mask and probe defaults.
std::unique_ptr<CSegModel> Read(const SegBuilder& b, std::wstring* message = nullptr,
                                const wchar_t* code = L"TR-1001")
{
    auto m = std::make_unique<CSegModel>();
    const auto bytes = b.Bytes();
    std::wstring why;
    const bool ok = m->ReadSegBytes(bytes.data(), bytes.size(), code, &why);
    if (message)
        *message = why;
    return ok ? std::move(m) : nullptr;
}

}  // namespace

TEST(SegFile, ReadsF1AndFindsRuns)
{
    std::wstring why;
    auto m = Read(SegBuilder::F1(), &why);
    ASSERT_TRUE(m) << std::string(why.begin(), why.end());
    // F1 holds seven points: indices 0-3 are the probe, 4 the window and 5-6 the vessel. The runs
    // are inclusive, so a one-point run has equal first and last indices.
    EXPECT_EQ(m->LastPointIndex(), 6);
    EXPECT_EQ(m->ProbeFirst(), 0);
    EXPECT_EQ(m->ProbeLast(), 3);
    EXPECT_EQ(m->WindowFirst(), 4);
    EXPECT_EQ(m->WindowLast(), 4);
    EXPECT_EQ(m->FirstVesselPoint(), 5);
    EXPECT_NEAR(m->Points[4].WindowRadius_mm(), 5.0f, 1e-6f);
    EXPECT_NEAR(m->Points[4].Value(), 0.8f, 1e-6f);
    EXPECT_NEAR(m->PointRecords[6].Echo, 1.0f, 1e-6f);
}

// Every count, index, size and name is checked; a bad file is refused with a message.
TEST(SegFile, RefusesMalformedFiles)
{
    for (const Spoil& c : Spoils) {
        SCOPED_TRACE(c.What);
        SegBuilder b = SegBuilder::F1();
        // The unspoiled bytes are made first because some spoilers cut or patch them in place,
        // while others rebuild them from the changed builder.
        std::vector<uint8_t> bytes = b.Bytes();
        c.Apply(b, bytes);
        CSegModel m;
        std::wstring why;
        EXPECT_FALSE(m.ReadSegBytes(bytes.data(), bytes.size(), L"TR-1001", &why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(m.LastPointIndex(), 0) << "a refused file changes nothing";
    }
}

TEST(SegFile, HeaderFixesAndLimits)
{
    SegBuilder b = SegBuilder::F1();
    // A probe height of 0 and beam factors of 0 or less do not refuse the file: the reader puts
    // usable values in their place. For an XR code the probe then stands at y = -10, z = 75.
    b.Probe[2] = 0;
    b.InsK = 0;
    b.AnaK = -1;
    b.LastField = 6;
    auto m = Read(b, nullptr, L"XR-1001");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->ApproachMask(), ApproachXR);
    EXPECT_FLOAT_EQ(m->Header.ProbeY_mm, -10.0f);
    EXPECT_FLOAT_EQ(m->Header.ProbeZ_mm, 75.0f);
    EXPECT_GT(m->Header.InsK, 0.0f);
    EXPECT_GT(m->Header.AnaK, 0.0f);

    // A last index beyond 127 is limited when the points are there.
    SegBuilder big;
    big.Names = {"PROBE", "WINDOW", "BASA"};
    for (int i = 0; i < 130; ++i)
        big.Add("BASA", 0, 0, 30.0f - i * 0.2f, 100u << 16);
    // The limit applies before the size check: 300 becomes 127, which needs 128 points, and 130
    // are there. With fewer than 128 points the same field would be refused, as the "huge last
    // index" spoil shows.
    big.LastField = 300;
    auto m2 = Read(big);
    ASSERT_TRUE(m2);
    EXPECT_EQ(m2->LastPointIndex(), 127);
}

TEST(SegFile, PaddedAndUnpaddedNamesMatchAlike)
{
    for (const char* name : {"BASA", "BASA  "}) {
        SCOPED_TRACE(name);
        SegBuilder b = SegBuilder::F1();
        // Slot 2 is the name F1's two vessel points refer to. If padding broke the match, the
        // vessel would not give its 81 samples.
        b.Names[2] = name;
        auto m = Read(b);
        ASSERT_TRUE(m);
        m->BuildVesselPaths(nullptr, nullptr);
        EXPECT_EQ(m->SampleCount, 81);
    }
}

TEST(SegFile, CompartmentFromSegmentNamePerApproach)
{
    struct Case {
        int Mask;
        const char* Name;
        int Compartment;
    };
    // The mask is part of the lookup: "BASA" is 76 under mask 1 but has no compartment (-1) under
    // 16, where "BA1" and "BA2" are the known names. Masks with several bits, such as 3 or 255,
    // and mask 0 are looked up too.
    const Case cases[] = {
        {1, "MCA1-R", 44},  {1, "MCS1-R", 42},  {1, "MCA3-R", 46},    {1, "ACA1-R", 52},  {1, "ACOA  ", 54},
        {1, "BASA", 76},    {1, "PCOA-L", 63},  {3, "ICAT-L", 41},    {2, "SIPH-L", 39},  {2, "MCA2-L", 47},
        {4, "SPH2-R", 40},  {4, "OPHA-R", 36},  {4, "SPHS-R", -1},    {8, "OPHA-L", 37},  {16, "BA1", 75},
        {16, "BA2", 76},    {16, "BASA", -1},   {16, "VA3-L", 69},    {32, "ECAS-R", 28}, {32, "CCA2-R", 22},
        {32, "ICA1-R", 32}, {64, "ECAS-L", 27}, {64, "CCA3-L", 25},   {64, "INOM-L", -1}, {255, "AORARC", 4},
        {0, "ICP", 18},     {128, "NONE", -1},  {4095, "CCA3-R", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(CompartmentFromSegmentName(c.Mask, c.Name), c.Compartment) << "mask " << c.Mask;
    }
}

TEST(SegFile, F1SamplesRunStraightDownTheBeam)
{
    auto m = Read(SegBuilder::F1());
    ASSERT_TRUE(m);
    // Reading yields only points; the samples checked below are made by this call.
    m->BuildVesselPaths(nullptr, nullptr);
    ASSERT_EQ(m->SampleCount, 81);
    for (int k = 0; k < m->SampleCount; ++k) {
        const VesselSample& s = m->Samples[k];
        // Samples lie 0.5 mm apart with both ends included: k = 0 is at z = 30 and k = 80 at z =
        // -10, so 40 mm gives 80 steps and 81 samples. The direction Uz is -1 because z falls
        // along the vessel.
        EXPECT_NEAR(s.Z, 30.0f - 0.5f * k, 1e-3f);
        EXPECT_NEAR(s.X, 0.0f, 1e-4f);
        EXPECT_EQ(s.Compartment, Compartment::Basilar);
        EXPECT_EQ(s.NameIndex, 2);
        EXPECT_NEAR(s.Uz, -1.0f, 1e-4f);
        EXPECT_EQ(s.Weight, 0.0f);
    }
}

TEST(SegFile, ConnectPathStartsOnTheEndOfItsParent)
{
    // MCS1-R/MCA1-R along z, MCA2-R branching off the end of MCA1-R.
    SegBuilder b;
    b.ProbeSquare(8, 70);
    // MCA2-R's first point f lies 2 mm from d..e's end on each axis, about 3.5 mm away in all.
    // That gap is what the connecting path has to close.
    const float a[3] = {0, 0, 0}, c[3] = {0, 0, 10}, d[3] = {0, 0, 12}, e[3] = {0, 0, 30};
    const float f[3] = {2, 2, 32}, g[3] = {14, 14, 40};
    b.Vessel("MCS1-R", a, c, 3);
    b.Vessel("MCA1-R", d, e, 4);
    b.Vessel("MCA2-R", f, g, 4);
    auto m = Read(b);
    ASSERT_TRUE(m);
    m->BuildVesselPaths(nullptr, nullptr);
    ASSERT_GE(m->PathCount, 2);
    const VesselPath& p0 = m->Paths[0];
    const VesselPath& p1 = m->Paths[1];
    // First and End are inclusive sample indices. Both paths must hold at least two samples before
    // their ends are used below.
    ASSERT_GT(p0.End, p0.First);
    ASSERT_GT(p1.End, p1.First);
    const VesselSample& endOfMca1 = m->Samples[p0.End];
    const VesselSample& startOfMca2 = m->Samples[p1.First];
    const float dist =
        std::hypot(endOfMca1.X - startOfMca2.X, endOfMca1.Y - startOfMca2.Y, endOfMca1.Z - startOfMca2.Z);
    // Starting at its own first point, the branch would be about 3.5 mm from the parent's end. A
    // distance under 1.5 mm is reached only if the path begins at the parent.
    EXPECT_LT(dist, 1.5f);
    // The joining sample already counts as the branch's compartment, although it lies at the end
    // of MCA1-R.
    EXPECT_EQ(m->Samples[p1.First].Compartment, Compartment::Mca2R);
    // The temporal MCA1 pair carries neighbourhood weights: distal 0.25, proximal ramp.
    float maxWeight = 0;
    for (int k = 0; k < m->SampleCount; ++k)
        maxWeight = std::max(maxWeight, m->Samples[k].Weight);
    EXPECT_FLOAT_EQ(maxWeight, 0.25f);
}

TEST(SegFile, EmptyProbeRunWhenProbePointsDoNotStartTheFile)
{
    SegBuilder b = SegBuilder::F1();
    // Index 0 now holds a vessel point. The probe run must begin at index 0, so it is empty, shown
    // by a last index of -1, yet the file is still accepted.
    std::swap(b.Points[0], b.Points[5]);
    auto m = Read(b);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->ProbeLast(), -1);
}

TEST(SegFile, SampleCountIsCappedAt2048)
{
    SegBuilder b;
    b.ProbeSquare(8, 70);
    // 120 points 10 mm apart give far more than 2048 samples at 0.5 mm.
    for (int i = 0; i < 120; ++i)
        b.Add(i % 2 ? "MCA1-R" : "MCS1-R", static_cast<float>((i % 2) * 10), 0, 60.0f - i * 10.0f,
              100u << 16);
    // The points descend to z = -1130 mm and still pass the reader's coordinate check. The descent
    // alone is 1190 mm, or 2380 steps of 0.5 mm, so the cap must stop the sampling.
    auto m = Read(b);
    ASSERT_TRUE(m);
    m->BuildVesselPaths(nullptr, nullptr);
    EXPECT_LE(m->SampleCount, MaxVesselSamples);
    EXPECT_EQ(m->SampleCount, MaxVesselSamples);
}
