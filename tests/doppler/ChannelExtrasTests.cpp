/*
 * Drives whole Doppler channels through a test rig and checks embolus passages, hit commands,
 * window damping and the turbulence murmur. Most of the tests set velocities and hits on the rig,
 * run blocks so that the channel works out its state from them, and then read that state back. The
 * velocity inputs are pointers to arrays, so a value written to the array later still reaches the
 * channel.
 */
#include "DopplerTestRig.h"

#include "doppler/Emb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

TEST(Embolus, PassagePlaysOutAndEnds)
{
    DopplerRig rig;
    CEmb emb;
    rig.ch1->SetSiblings(nullptr, rig.view.get(), &emb);
    rig.ch1->Inputs.PeakVelocity = rig.peak;
    rig.ch1->Inputs.Flow = rig.flow;
    rig.peak[Compartment::McasR] = 50;
    rig.peak[Compartment::Mca1R] = 60;
    for (int k = 0; k < 6; ++k) {
        DopplerRig::AddHit(*rig.ch1, Compartment::McasR, 0.8f, 0.5f);
        DopplerRig::AddHit(*rig.ch1, Compartment::Mca1R, 0.9f, 0.5f);
    }
    rig.RunBlocks(10);
    EXPECT_EQ(emb.DominantCompartment[0], Compartment::Mca1R);
    emb.Region = 1;
    emb.PathCode = 1;
    rig.flow[Compartment::McasR] = 3.0f;  // MCS1-R carries the flow: the MCA route
    rig.ch1->TrackEmbolus();
    // Sample 1 means that the passage has started and 0 that none is playing; the loop further
    // down waits for the return to 0.
    ASSERT_EQ(rig.ch1->EmbolusSample, 1);
    EXPECT_EQ(emb.EmbolusCount, 1);
    EXPECT_GT(rig.ch1->PathList.Count, 0);
    EXPECT_EQ(rig.view->RawCountdown, 1024);
    // No second embolus while one is playing.
    rig.ch1->TrackEmbolus();
    EXPECT_EQ(emb.EmbolusCount, 1);
    int blocks = 0;
    // The limit of 2000 blocks turns a passage that does not end into a failure instead of a hang.
    while (rig.ch1->EmbolusSample > 0 && blocks < 2000) {
        rig.RunBlocks(1);
        ++blocks;
    }
    EXPECT_EQ(rig.ch1->EmbolusSample, 0);
    EXPECT_LE(rig.ch1->Track.TrackCount, 2047);
    EXPECT_GT(blocks, 1);
    for (int i = 0; i < rig.BlockValues(); ++i)
        EXPECT_LE(std::abs(rig.values1[i]), 50000);
}

TEST(Embolus, NoPassageOutsideTheRegionOrWithoutPower)
{
    DopplerRig rig;
    CEmb emb;
    rig.ch1->SetSiblings(nullptr, rig.view.get(), &emb);
    rig.ch1->Inputs.PeakVelocity = rig.peak;
    rig.peak[Compartment::Mca1R] = 60;
    DopplerRig::AddHit(*rig.ch1, Compartment::Mca1R, 0.9f, 0.001f);  // below the path's power limit
    rig.RunBlocks(5);
    emb.Region = 4;  // posterior: the MCA is not on it
    rig.ch1->TrackEmbolus();
    EXPECT_EQ(rig.ch1->EmbolusSample, 0);
    // Now region and path code match the passing test above, which leaves the hit's power of 0.001
    // as the reason for refusing.
    emb.Region = 1;
    emb.PathCode = 1;
    rig.ch1->TrackEmbolus();
    EXPECT_EQ(rig.ch1->EmbolusSample, 0);
    EXPECT_EQ(emb.EmbolusCount, 0);
}

TEST(Dsim, HitCommandsFillTheList)
{
    DopplerRig rig;
    CDopplerChannel& c = *rig.ch1;
    c.OnDsimCommand(nullptr, L"_dsim_hit=MCA1-R_cos=0.8_pwr=2_n=4_");
    ASSERT_EQ(c.HitList.HitCount, 4);
    EXPECT_EQ(c.HitList.HitCompartment[0], Compartment::Mca1R);
    // n=4 has to produce four equal entries, so the last one is checked here; pwr=2 is expected to
    // arrive as 0.5.
    EXPECT_FLOAT_EQ(c.HitList.HitCosine[3], 0.8f);
    EXPECT_FLOAT_EQ(c.HitList.HitPower[0], 0.5f);
    c.OnDsimCommand(nullptr, L"_dsim_hit=NOSUCH_");
    EXPECT_EQ(c.HitList.HitCount, 4);
    c.OnDsimCommand(nullptr, L"_dsim_side=2_art=ACA1-L_");
    EXPECT_EQ(c.DiagSide, 1);
    EXPECT_EQ(c.DiagArtery, 53);
    c.OnDsimCommand(nullptr, L"_dsim_clear_");
    EXPECT_EQ(c.HitList.HitCount, 0);
}

TEST(WindowTransmission, FactorOfTheNearestWindowPoint)
{
    DopplerRig rig;
    CDopplerChannel& c = *rig.ch1;
    const float probe[3] = {0, 0, 0};
    // A window point 20 mm straight down the beam, radius 10 mm, damping 0.8.
    WindowControlPoint points[3];
    // Packed holds the radius in tenths of a millimetre in its low bits, 100 for 10 mm, and the
    // damping in percent from bit 16, 80 for 0.8.
    points[1] = {0, 0, -20, (100u) | (80u << 16)};
    // Lies 30 mm to the side of the beam, beyond its own radius of 10 mm; choosing this one by
    // mistake would give 0.5.
    points[2] = {30, 0, -20, (100u) | (50u << 16)};
    c.ComputeWindowTransmission(points, 1, 2, probe, 0.0f, 0.0f, 44.0f);
    EXPECT_NEAR(c.WindowTransmission, 0.8f, 1e-4f);
    // Bit 31 scales the damping by a tenth.
    points[1].Packed |= 0x80000000u;
    c.ComputeWindowTransmission(points, 1, 1, probe, 0.0f, 0.0f, 44.0f);
    EXPECT_NEAR(c.WindowTransmission, 0.08f, 1e-4f);
    // No window points: full transmission.
    c.ComputeWindowTransmission(points, 0, 0, probe, 0.0f, 0.0f, 44.0f);
    EXPECT_FLOAT_EQ(c.WindowTransmission, 1.0f);
}

TEST(Turbulence, MurmurOnlyWhileSwitchedOnAndAboveTheReference)
{
    DopplerRig rig;
    CDopplerChannel& c = *rig.ch1;
    rig.peak[Compartment::McasR] = 200;
    rig.reference[Compartment::McasR] = 80;
    DopplerRig::AddHit(c, Compartment::McasR, 0.9f, 1.0f);
    InsonationHitList& h = c.HitList;
    h.NearCount = 3;
    for (int k = 0; k < 3; ++k) {
        h.NearCompartment[k] = Compartment::McasR;
        h.NearPower[k] = 0.5f + k * 0.1f;
    }
    // Runs with the switch off first, although the peak of 200 is well above the reference of 80,
    // so the zero amplitude has to come from the switch.
    rig.turbulenceOn = 0;
    rig.RunBlocks(20);
    EXPECT_EQ(c.TurbulenceBank.Amplitude[50], 0.0f);
    rig.turbulenceOn = 1;
    rig.RunBlocks(40);
    EXPECT_EQ(c.TrackedCompartment, Compartment::McasR);
    EXPECT_GT(c.TurbulenceAmplitude, 0.0f);
    EXPECT_GT(c.TurbulenceBank.Amplitude[50], 0.0f);
    // The left orbital approach tracks a compartment no hit list holds: no murmur.
    c.ApproachMaskOverride = 8;
    rig.RunBlocks(2);
    EXPECT_EQ(c.TrackedCompartment, -1);
    EXPECT_EQ(c.TurbulenceBank.Amplitude[50], 0.0f);
}

// In the bilateral display the second channel's blocks leave the first channel's turbulence
// tracking alone: each channel smooths its own candidates and blends its own murmur.
TEST(Turbulence, EachChannelTracksItsOwnCandidates)
{
    // Builds a fresh rig per call, so the two runs differ only in whether the second channel is
    // displayed. Its peak of 60 against 200 would disturb the first channel's result if the two
    // shared their smoothing state.
    auto run = [](bool withSecondChannel) {
        DopplerRig rig;
        float slowPeak[CompartmentCount] = {};
        slowPeak[Compartment::McasR] = 60;
        rig.peak[Compartment::McasR] = 200;
        rig.reference[Compartment::McasR] = 80;
        rig.turbulenceOn = 1;
        // The input keeps a pointer, so slowPeak has to live until RunBlocks is done.
        rig.ch2->Inputs.PeakVelocity = slowPeak;
        for (CDopplerChannel* c : {rig.ch1.get(), rig.ch2.get()}) {
            DopplerRig::AddHit(*c, Compartment::McasR, 0.9f, 1.0f);
            c->HitList.NearCount = 1;
            c->HitList.NearCompartment[0] = Compartment::McasR;
            c->HitList.NearPower[0] = 0.6f;
        }
        rig.view->DualDisplay = withSecondChannel ? 1 : 0;
        rig.RunBlocks(30);
        return std::make_pair(rig.ch1->TrackedVelocity, rig.ch1->TurbulenceAmplitude);
    };
    const auto alone = run(false);
    const auto beside = run(true);
    // Shows that something was tracked, since two zeros would also satisfy the equalities below.
    // Those are exact because the first channel must do identical arithmetic in both runs.
    EXPECT_GT(alone.first, 100.0f);
    EXPECT_EQ(beside.first, alone.first);
    EXPECT_EQ(beside.second, alone.second);
}

}  // namespace
