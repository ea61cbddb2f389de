// The trend store's feed: decimation into the ring, the skipped entries after a
// reset, the wrap flag, the two-pole filter, the CO2 delay, the per-beat
// interpolation and the pressure/velocity ratios.

#include "TrdTestRig.h"

#include <cmath>

namespace {

// Feeds n model steps of the same sample, a beat every beatSteps steps of a
// running step count (0: no beats), the model time 1 ms per step.
struct Feeder {
    CTrd& trd;
    float time = 0;
    long steps = 0;
    void operator()(int n, const TrendSample& s, int beatSteps = 0)
    {
        for (int i = 0; i < n; ++i, ++steps) {
            time += 0.001f;
            if (beatSteps > 0 && steps % beatSteps == 0)
                trd.NewBeatRequest = 1;
            TrendSample copy = s;
            trd.AddSample(nullptr, &copy, time);
        }
    }
};

TEST(TrendStore, OneEntryPerFortyStepsIntoARingOfTwoToTheEighteen)
{
    auto trd = std::make_unique<CTrd>();
    TrendSample s;
    Feeder feed{*trd};
    feed(4000, s);
    EXPECT_EQ(trd->WritePosition, 100);
    EXPECT_NEAR(trd->RingTime[100], 4.0f, 1e-3f);
    EXPECT_NEAR(trd->RingTime[51] - trd->RingTime[50], 0.04f, 1e-4f) << "25 entries per model second";
    EXPECT_EQ(TrendRingSize, 262144);
    EXPECT_NEAR(TrendRingSize * TrendDecimation * 0.001, 10485.76, 1e-6) << "2 h 54 min 45.76 s";

    // The not-yet-wrapped flag clears above 262,127; the position wraps to 0.
    trd->WritePosition = 262120;
    feed(7 * 40, s);
    EXPECT_EQ(trd->WritePosition, 262127);
    EXPECT_EQ(trd->NotWrapped, 1);
    feed(40, s);
    EXPECT_EQ(trd->NotWrapped, 0);
    feed(16 * 40, s);
    EXPECT_EQ(trd->WritePosition, 0);
    feed(3 * 40, s);
    EXPECT_EQ(trd->WritePosition, 3);
}

TEST(TrendStore, AfterAResetNinetyNineEntriesAreSkippedAndTheHundredthIsStored)
{
    auto trd = std::make_unique<CTrd>();
    auto model = std::make_unique<CCirculationModel>();
    trd->SetSiblings(model.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    model->TrendSkipCount = 100;
    TrendSample s;
    s.Value[4] = 40.0f;  // CO2 is filtered from the raw sample, no beats needed
    Feeder feed{*trd, 10.0f};
    feed(99 * 40, s);
    EXPECT_EQ(model->TrendSkipCount, 1);
    EXPECT_EQ(trd->WritePosition, 99);
    EXPECT_EQ(trd->Ring[4][99], 0.0f) << "values of skipped entries are not stored";
    EXPECT_LT(trd->RingTime[98], -10.0f) << "their times go on, marked as entries without data";
    feed(40, s);
    EXPECT_EQ(model->TrendSkipCount, 0);
    EXPECT_EQ(trd->WritePosition, 100);
    EXPECT_GT(trd->Ring[4][100], 30.0f) << "the hundredth entry is stored";
    EXPECT_GT(trd->RingTime[100], 10.0f);
}

TEST(TrendStore, FilterStepResponseAndTheOneSecondCo2Delay)
{
    // A CO2 step 0 -> 100 from the first step: the filter output b after n entries
    // (g = 1.0 Hz x 4.03 / 20 x 1.2 = 0.2418), seen 25 entries later in the ring.
    auto trd = std::make_unique<CTrd>();
    TrendSample s;
    s.Value[4] = 100.0f;
    Feeder feed{*trd};
    feed(200 * 40, s);
    struct Case {
        int n;
        float b;
    };
    const Case cases[] = {{1, 5.85f},    {2, 15.46f},   {5, 51.89f},  {10, 94.96f},
                          {25, 100.63f}, {50, 100.02f}, {100, 100.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_NEAR(trd->Ring[4][25 + c.n], c.b, 0.01f);
    }
    for (int k = 1; k <= 25; ++k)
        EXPECT_EQ(trd->Ring[4][k], 0.0f) << "entry " << k << " still shows the delayed start";
    EXPECT_NEAR(trd->FilterCoefficient, 0.2418f, 1e-5f);
}

TEST(TrendStore, BeatMeansAreInterpolatedAndRatiosComputed)
{
    auto trd = std::make_unique<CTrd>();
    TrendSample s;
    s.Value[1] = 60.0f;  // channel-1 velocity, cm/s
    s.Value[2] = 90.0f;  // arterial pressure, mmHg
    s.Value[0] = 45.0f;  // channel 2: only the dual display uses it for the ratio
    Feeder feed{*trd};
    feed(40 * 1000, s, 1000);
    const int p = trd->WritePosition;
    EXPECT_NEAR(trd->Ring[1][p], 60.0f, 0.01f);
    EXPECT_NEAR(trd->Ring[2][p], 90.0f, 0.01f);
    EXPECT_NEAR(trd->Ring[6][p], 150.0f, 0.05f) << "100 x pressure / velocity";
    EXPECT_EQ(trd->Ring[5][p], 0.0f) << "channel 5 only in the dual display";
    TrendSample out = s;
    feed.time += 0.001f;
    trd->AddSample(nullptr, &out, feed.time);
    ++feed.steps;
    EXPECT_EQ(out.Value[6], trd->Ring[6][trd->WritePosition]) << "the sample carries the stored ratio";
    EXPECT_EQ(out.Value[5], 0.0f);

    // A new mean counts from the next beat; the trend moves towards it over the
    // beat interval after that one.
    feed(999, s, 1000);
    s.Value[1] = 80.0f;
    feed(1500, s, 1000);
    EXPECT_NEAR(trd->Ring[1][trd->WritePosition], 60.0f, 0.5f) << "still the mean of the beat before";
    feed(4000, s, 1000);
    EXPECT_NEAR(trd->Ring[1][trd->WritePosition], 80.0f, 0.5f);
    EXPECT_NEAR(trd->Ring[6][trd->WritePosition], 112.5f, 1.0f);

    // A beat at most one entry after the last one leaves the interpolation as it was.
    s.Value[1] = 70.0f;
    trd->NewBeatRequest = 1;
    feed(1, s);
    feed(39, s);  // the next stored entry comes within these steps
    ASSERT_EQ(trd->EntriesSinceBeat, 1);
    const float increment = trd->Increment[1], value = trd->Interpolated[1];
    trd->NewBeatRequest = 1;
    feed(1, s);
    EXPECT_EQ(trd->Increment[1], increment);
    EXPECT_EQ(trd->Interpolated[1], value);
}

TEST(TrendStore, OwnClockGoesOnAcrossModelClockResets)
{
    auto trd = std::make_unique<CTrd>();
    TrendSample s;
    for (int i = 1; i <= 2000; ++i)
        trd->AddSample(nullptr, &s, 100.0f + 0.001f * static_cast<float>(i));
    trd->MarkManoeuvre();
    for (int i = 1; i <= 3000; ++i)
        trd->AddSample(nullptr, &s, 102.0f + 0.001f * static_cast<float>(i));
    // The model clock starts again at 0 (end of a skip, "_resettrd").
    for (int i = 0; i < 4000; ++i)
        trd->AddSample(nullptr, &s, 0.001f * static_cast<float>(i));
    EXPECT_NEAR(trd->SecondsSinceManoeuvre(), 7.0, 0.01);
}

}  // namespace
