#include "DopplerTestRig.h"

#include "app/kit/Globals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Level columns: `high` up to bin `edge`, `low` above.
void StepColumn(int* levels, int edge, int high, int low)
{
    for (int k = 0; k < 128; ++k)
        levels[k] = k <= edge ? high : low;
}

TEST(Envelope, StepColumnGivesTheEdgeTenColumnsLate)
{
    DopplerRig rig;
    CDopplerChannel& c = *rig.ch1;
    int levels[128];
    StepColumn(levels, 30, 60, 10);
    float y = 0;
    // Ten columns of delay (the spike repair may blend the step's first columns).
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(c.DetectEnvelope(levels), 0.0f) << n;
    for (int n = 0; n < 7; ++n)
        y = c.DetectEnvelope(levels);
    EXPECT_EQ(y, 60.0f);
}

TEST(Envelope, SilentColumnsHoldOnceThenFallToZero)
{
    DopplerRig rig;
    CDopplerChannel& c = *rig.ch1;
    int levels[128];
    StepColumn(levels, 30, 60, 10);
    for (int n = 0; n < 20; ++n)
        c.DetectEnvelope(levels);
    for (int k = 0; k < 128; ++k)
        levels[k] = 10;
    c.DetectEnvelope(levels);
    EXPECT_EQ(c.EdgeLine[0], 30.0f);  // the first silent column holds the edge (two columns summed)
    c.DetectEnvelope(levels);
    c.DetectEnvelope(levels);
    EXPECT_EQ(c.EdgeLine[0], 0.0f);
}

TEST(Envelope, OneColumnSpikeIsRepaired)
{
    DopplerRig rig;
    CDopplerChannel& c = *rig.ch1;
    int levels[128];
    StepColumn(levels, 30, 60, 10);
    for (int n = 0; n < 20; ++n)
        c.DetectEnvelope(levels);
    // Two summed columns: a spike of one column shows in two sums; feed it once.
    int spike[128];
    StepColumn(spike, 50, 60, 10);
    c.DetectEnvelope(spike);
    float largest = 0;
    for (int n = 0; n < 14; ++n)
        largest = std::max(largest, c.DetectEnvelope(levels));
    EXPECT_LE(largest, 62.0f);
}

TEST(Envelope, BidirectionalMirrorsReverseFlow)
{
    for (int bidirectional : {0, 1}) {
        SCOPED_TRACE(bidirectional);
        DopplerRig rig;
        rig.view->Bidirectional = bidirectional;
        CDopplerChannel& c = *rig.ch1;
        int levels[128];
        for (int k = 0; k < 128; ++k)
            levels[k] = (k >= 98) ? 60 : 10;  // reverse flow out to bin 128 - 98 = 30
        float y = 0;
        for (int n = 0; n < 15; ++n)
            y = c.DetectEnvelope(levels);
        if (bidirectional)
            EXPECT_EQ(y, -60.0f);
        else
            EXPECT_NEAR(y, 0.0f, 4.0f);
    }
}

// Two flows of like strength in opposite directions: the envelope keeps its side until the other
// side is clearly the stronger, and then follows it.
TEST(Envelope, BidirectionalSideHoldsAgainstAWeakChallenger)
{
    DopplerRig rig;
    rig.view->Bidirectional = 1;
    CDopplerChannel& c = *rig.ch1;
    // Forward flow out to bin 30 at `forward`, reverse flow out to bin 128 - 30 at `reverse`.
    auto column = [](int* levels, int forward, int reverse) {
        for (int k = 0; k < 128; ++k)
            levels[k] = k >= 1 && k <= 30 ? forward : (k >= 98 ? reverse : 10);
    };
    int levels[128];
    struct Step {
        int forward, reverse;
        int mirrored;  // the side after the column
    };
    const Step steps[] = {
        {60, 20, 0},  // forward clearly stronger
        {60, 65, 0},  // reverse a little stronger: the side holds
        {40, 70, 1},  // reverse clearly stronger: the side changes
        {66, 60, 1},  // forward a little stronger: it holds again
        {70, 30, 0},  // forward clearly stronger
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.forward << " / " << s.reverse);
        column(levels, s.forward, s.reverse);
        c.DetectEnvelope(levels);
        c.DetectEnvelope(levels);  // two columns make one analysed column
        EXPECT_EQ(c.DirectionLine[0], s.mirrored);
    }
}

// A moved zero line gives one direction more of the scale. The envelope follows flow that fills it:
// the side judgement counts only the bins on each side of the line, and the noise is measured beyond
// the fast flow, so systole shown near the edge of a lowered line is neither reverse flow nor noise.
TEST(Envelope, BidirectionalEnvelopeFollowsAMovedZeroLine)
{
    struct Case {
        int baselineRows;  // display rows, 2 per bin
        int first, last;   // the bins of the flow (quiet round zero velocity and beyond the flow)
        float rows;        // the envelope after the delay
    };
    const Case cases[] = {
        {-100, 9, 100, 200.0f},   // line down: forward flow out to bin 100 of the 113 above it
        {-100, 51, 100, 200.0f},  // ... with its strong part near the edge of the scale
        {100, 28, 119, -200.0f},  // line up: reverse flow out to 128 - 28 = 100 bins below it
        {0, 1, 30, 60.0f},        // line in the middle: as before
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.baselineRows);
        DopplerRig rig;
        rig.view->Bidirectional = 1;
        CDopplerChannel& c = *rig.ch1;
        c.BaselineRows = k.baselineRows;
        rig.view->SetBaseline(nullptr, k.baselineRows, &c);
        int levels[128];
        for (int b = 0; b < 128; ++b)
            levels[b] = b >= k.first && b <= k.last ? 60 : 10;
        float y = 0;
        for (int n = 0; n < 15; ++n)
            y = c.DetectEnvelope(levels);
        EXPECT_EQ(y, k.rows);
    }
}

// PI = (peak - min) / mean over the columns of a beat.
TEST(BeatStatistics, PulsatilityIndexOfSyntheticBeats)
{
    struct Case {
        float mean;
        float swing;
        float pi;
    };
    const Case cases[] = {{50, 30, 1.2f}, {-50, 30, 1.2f}, {0, 30, 0.0f}, {5, 30, 9.99f}, {80, 0, 0.0f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.mean << " +- " << k.swing);
        DopplerRig rig;
        CDopplerChannel& c = *rig.ch1;
        constexpr int ColumnsPerBeat = 100;
        for (int n = 0; n < 5 * ColumnsPerBeat; ++n) {
            if (n % ColumnsPerBeat == 0)
                c.BeatFlag = 1;
            const float v =
                k.mean + k.swing * std::sin(2.0f * std::numbers::pi_v<float> * n / ColumnsPerBeat);
            c.AccumulateEnvelope(v, nullptr);
        }
        EXPECT_NEAR(c.BeatPi, k.pi, 0.01f);
        EXPECT_NEAR(c.BeatMean, k.mean, 0.01f);
        EXPECT_NEAR(rig.view->PiTimes100, k.pi * 100.0f, 1.0f);
        EXPECT_LE(rig.view->PiTimes100, 999.0f + 1e-3f);
    }
}

TEST(BeatStatistics, ModelBeatReachesBothChannels)
{
    DopplerRig rig;
    rig.view->DualDisplay = 1;
    g_NewBeat = 1;
    rig.view->RingWriteIndex = 400;
    rig.view->RingReadIndex = 0;
    rig.view->ProcessSpectra(nullptr);
    EXPECT_EQ(g_NewBeat, 0);
    // The flag waits for a second column of the beat before it closes it.
    EXPECT_TRUE(rig.ch1->BeatFlag == 1 || rig.ch1->BeatCount == 0);
}

TEST(BeatStatistics, VesselEnvelopeAndPulsatility)
{
    DopplerRig rig;
    for (int k = 0; k < 12; ++k)
        DopplerRig::AddHit(*rig.ch1, Compartment::Mca1R, 0.9f, 1.0f);
    // One beat a second: 60 cm/s for 0.3 s, 30 cm/s for the rest.
    constexpr int BlocksPerBeat = 200;
    for (int b = 0; b < 6 * BlocksPerBeat; ++b) {
        const int inBeat = b % BlocksPerBeat;
        rig.peak[Compartment::Mca1R] = inBeat < 60 ? 80.0f : 40.0f;
        if (inBeat == 0)
            g_NewBeat = 1;
        rig.RunBlocks(1);
    }
    const float mean = rig.ch1->BeatMean;
    EXPECT_NEAR(mean, 0.9f * (0.3f * 80 + 0.7f * 40), 6.0f);
    // (72 - 36) / 46.8 = 0.77 for the ideal envelope.
    EXPECT_NEAR(rig.ch1->BeatPi, 0.77f, 0.2f);
}

}  // namespace

namespace {

// Freezing re-renders the sweep from the rings; the beat detector of the frozen
// envelope marks the beats, and the readouts show the medians of their indices.
TEST(BeatStatistics, FrozenSweepFindsItsOwnBeats)
{
    DopplerRig rig;
    for (int k = 0; k < 12; ++k)
        DopplerRig::AddHit(*rig.ch1, Compartment::Mca1R, 0.9f, 1.0f);
    constexpr int BlocksPerBeat = 180;  // 0.9 s
    for (int b = 0; b < 8 * BlocksPerBeat; ++b) {
        const int inBeat = b % BlocksPerBeat;
        rig.peak[Compartment::Mca1R] = inBeat < 50 ? 90.0f : 40.0f;
        rig.RunBlocks(1);
    }
    rig.view->ShowPi = 1;
    rig.view->SetFreeze(nullptr, 1);
    ASSERT_EQ(rig.view->Frozen, 1);
    EXPECT_GT(rig.ch1->HistoryCount, 2);
    const float mean = rig.view->Readout[0][1];
    EXPECT_NEAR(mean, 0.9f * (50.0f * 90 + 130.0f * 40) / 180.0f, 10.0f);
    EXPECT_GT(rig.view->Readout[0][2], 0.5f);
    EXPECT_EQ(g_NewBeat, 0);
}

}  // namespace
