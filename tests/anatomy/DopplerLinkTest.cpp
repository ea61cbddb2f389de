// The anatomy view together with the Doppler panel: depth hand-over, PRF choice,
// colour-imaging range, the side's channel, and samples without compartment.
#include "SegBuilder.h"
#include "anatomy/Img.h"
#include "doppler/DopplerChannel.h"
#include "doppler/DopplerView.h"
#include "platform/Picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Joins a CImg to a live Doppler view and two channels and checks what loading a view or aiming at
// a sample changes on the Doppler side. SetUp wires the view to the channels and the image to all
// three, then points the image at a temporary folder. Each test writes a synthetic .seg file there
// before LoadView reads it. Results come back through the channel's Depth and HitList and through
// the view's PRF, while the view's mode flags steer which channel is written and which targets are
// accepted.
class LinkedView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's folder,
        // which TearDown deletes whole.
        m_dir = fs::temp_directory_path() / ("kyv-anatomy-link-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        // Pictures are named by the first five characters of the view code, so TR-10-Ins.png
        // serves TR-1001 and XR-10-Ins.png serves XR-1001.
        auto p = CPicture::Create(64, 48);
        ASSERT_TRUE(p->Bitmap().SavePng((m_dir / "TR-10-Ins.png").string()));
        ASSERT_TRUE(p->Bitmap().SavePng((m_dir / "XR-10-Ins.png").string()));
        view = std::make_unique<CDopplerView>();
        view->SetSiblings(ch1.get(), ch2.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr);
        view->FrameRedraw = 0;
        img->SetSiblings(view.get(), ch1.get(), ch2.get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, 0);
        img->SetDataFolder(m_dir.wstring());
        g_pActiveImg = img.get();
    }
    void TearDown() override
    {
        // The global is a plain pointer to the fixture's image, which is destroyed after TearDown,
        // so it is cleared here.
        g_pActiveImg = nullptr;
        fs::remove_all(m_dir);
    }
    void Write(const std::string& code, const SegBuilder& b) { b.Write((m_dir / (code + ".seg")).string()); }

    // A long BASA vessel straight down the beam: samples from 5 to 150 mm deep.
    static SegBuilder DeepVessel(float depth)
    {
        SegBuilder b;
        b.Names = {"PROBE", "WINDOW", "BASA"};
        b.ProbeSquare(8, 160);
        // With the probe at z = 160 a sample's depth is 160 - z: the vessel ends at z = 155 and z
        // = 10 lie 5 and 150 mm down. The tests below use the same 160 to turn Z back into depth.
        b.Probe[2] = 160;
        b.Depth = depth;
        const float a[3] = {0, 0, 155}, c[3] = {0, 0, 10};
        b.Vessel("BASA", a, c, 30);
        return b;
    }

    fs::path m_dir;
    // Members are destroyed in reverse order, so the image goes first, then the view, then the
    // channels. Keep this order: the image and the view are given plain pointers to the members
    // above them.
    std::unique_ptr<CDopplerChannel> ch1 = std::make_unique<CDopplerChannel>();
    std::unique_ptr<CDopplerChannel> ch2 = std::make_unique<CDopplerChannel>();
    std::unique_ptr<CDopplerView> view;
    std::unique_ptr<CImg> img = std::make_unique<CImg>();
};

}  // namespace

TEST_F(LinkedView, FileDepthIsLimitedAndHandedToTheSidesChannel)
{
    struct Case {
        float FileDepth;
        float ChannelDepth;
    };
    // 200 is cut to 120; 5 is raised to 15 and then snaps to 16 on the 2-mm grid; 50 and 100 pass
    // unchanged.
    const Case cases[] = {{50, 50}, {200, 120}, {5, 16}, {100, 100}};
    view->SetPrf(3000.0f, nullptr);  // deep enough for every case
    for (const Case& c : cases) {
        SCOPED_TRACE(c.FileDepth);
        Write("TR-1001", DeepVessel(c.FileDepth));
        ASSERT_EQ(img->LoadView(L"TR-1001", nullptr), 1);
        // 15..120 from the file, then the panel's 2-mm grid where it snaps.
        EXPECT_NEAR(ch1->Depth, c.ChannelDepth, 1.01f);
        // Compared with the channel's depth, not the table's, because gate and channel must agree
        // on the value after snapping.
        EXPECT_NEAR(img->GateDepth_mm[0], ch1->Depth, 1e-3f);
        EXPECT_GT(ch1->HitList.HitCount, 0);
    }
}

TEST_F(LinkedView, DeepTargetLowersThePrf)
{
    Write("TR-1001", DeepVessel(50));
    // At 1540 m/s an echo from 130 mm needs about 0.169 ms, just longer than the 0.167 ms between
    // pulses at 6000 Hz. At 5000 Hz there are 0.2 ms, so one step down is enough.
    view->SetPrf(6000.0f, nullptr);
    view->PrfIndex = 5;
    ASSERT_EQ(img->LoadView(L"TR-1001", nullptr), 1);
    // Find the sample 130 mm below the probe.
    int target = -1;
    for (int k = 0; k < img->SampleCount(); ++k)
        if (std::fabs(160.0f - img->Sample(k).Z - 130.0f) < 0.3f)
            target = k;
    // Stops here if no sample lies within 0.3 mm of the wanted depth, since -1 is no valid target.
    ASSERT_GE(target, 0);
    ASSERT_EQ(img->InsonateLocation(nullptr, target), 1);
    EXPECT_EQ(view->PrfIndex, 4);
    EXPECT_FLOAT_EQ(view->Prf, 5000.0f);
    EXPECT_NEAR(ch1->Depth, 130.0f, 1.0f);
    EXPECT_GT(ch1->HitList.HitCount, 0);
}

TEST_F(LinkedView, ColourImagingRefusesTargetsBeyondItsRange)
{
    Write("TR-1001", DeepVessel(50));
    view->SetPrf(3000.0f, nullptr);
    ASSERT_EQ(img->LoadView(L"TR-1001", nullptr), 1);
    view->ColourImageMode = 1;
    // Returns the sample nearest to the depth, with no tolerance. The best < 0 test comes first so
    // that Sample(-1) is not read on the first pass.
    auto sampleAt = [&](float depth) {
        int best = -1;
        for (int k = 0; k < img->SampleCount(); ++k)
            if (best < 0 ||
                std::fabs(160.0f - img->Sample(k).Z - depth) <
                    std::fabs(160.0f - img->Sample(best).Z - depth))
                best = k;
        return best;
    };
    const float a1 = img->Header().A1_rad;
    const int beyond = sampleAt(97.0f);
    // The limit is bracketed by a target near 97 mm, refused with 0, and one near 94 mm, accepted.
    // A refusal must leave the beam angle as it was.
    EXPECT_EQ(img->InsonateLocation(nullptr, beyond), 0);
    EXPECT_EQ(img->Header().A1_rad, a1);
    EXPECT_EQ(img->InsonateLocation(nullptr, sampleAt(94.0f)), 1);
    view->ColourImageMode = 0;
}

TEST_F(LinkedView, BilateralSideOneWritesChannelTwo)
{
    Write("TR-1001", DeepVessel(50));
    ASSERT_EQ(img->LoadView(L"TR-1001", nullptr), 1);
    EXPECT_EQ(img->InsonatedChannel(), ch1.get());
    view->DualDisplay = 1;
    view->ActiveSide = 1;
    // Emptied first, so the hits found below come from this UpdateInsonation.
    ch2->HitList.HitCount = 0;
    img->UpdateInsonation();
    EXPECT_EQ(img->InsonatedChannel(), ch2.get());
    EXPECT_GT(ch2->HitList.HitCount, 0);
    view->DualDisplay = 0;
    view->ActiveSide = 0;
}

TEST_F(LinkedView, SamplesWithoutCompartmentKeepTheirGeometryButNeverHit)
{
    // The XR view's path runs MCS1-R, MCA1-R and NONE; NONE has no compartment.
    SegBuilder b;
    b.Names = {"PROBE", "WINDOW", "MCS1-R", "MCA1-R", "NONE"};
    b.ProbeSquare(8, 60);
    b.Probe[2] = 60;
    const float p0[3] = {0, 0, 30}, p1[3] = {0, 0, 22}, p2[3] = {0, 0, 20}, p3[3] = {0, 0, 12};
    // NONE runs from z = 10 to z = -5, which is 50 to 65 mm below the probe at z = 60, so a gate
    // at 60 mm falls inside it.
    const float p4[3] = {0, 0, 10}, p5[3] = {0, 0, -5};
    b.Vessel("MCS1-R", p0, p1, 3);
    b.Vessel("MCA1-R", p2, p3, 3);
    b.Vessel("NONE", p4, p5, 4);
    Write("XR-1001", b);
    ASSERT_EQ(img->LoadView(L"XR-1001", nullptr), 1);
    EXPECT_EQ(img->ApproachMask(), ApproachXR);
    int none = 0;
    for (int k = 0; k < img->SampleCount(); ++k)
        if (img->Sample(k).Compartment < 0) {
            ++none;
            EXPECT_EQ(img->Sample(k).Diameter_mm, 0.0f);
            EXPECT_EQ(img->VesselOverlapPower(0.0f, k), 0.0f);
        }
    // Shows that the checks in the loop really ran on NONE samples.
    EXPECT_GT(none, 10);
    // Gate on the NONE part (z = 0): nothing enters the lists.
    img->SetSampleVolume(60.0f, 1, DefaultGateLength_mm);
    // The lists may be empty here; what counts is that no entry carries a negative compartment.
    for (int i = 0; i < ch1->HitList.HitCount; ++i)
        EXPECT_GE(ch1->HitList.HitCompartment[i], 0);
    for (int i = 0; i < ch1->HitList.NearCount; ++i)
        EXPECT_GE(ch1->HitList.NearCompartment[i], 0);
    view->MModeDisplay = 1;
    img->UpdateInsonation();
    // Looks at every slot of the table, including those without a vessel.
    for (int i = 0; i < MModeGateTable::SlotCount; ++i)
        EXPECT_GE(img->MModeGates.Compartment[i], Compartment::None);
    view->MModeDisplay = 0;
}
