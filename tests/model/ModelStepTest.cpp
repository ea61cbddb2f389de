// Pacing, run modes, heart-rate changes and the per-beat values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ModelTestSupport.h"

using namespace Compartment;

// Checks how fast the model's clock runs and what happens at the ends of ticks, beats and seconds.
// Apart from the pacing table, which calls a static function, each test works on its own copy of
// the settled model, so none sees another's changes. They drive it by Advance, where the run mode
// sets the number of steps, or by Step, which moves it 1 ms, and then read its public counters and
// flags.
TEST(ModelPacing, StepsPerTickFromTheFillLevel)
{
    struct Case {
        int fill;
        int steps;
    };
    // With a = (fill - 9216) / 16 the result is 64 - a, held between 32 and 192: 9440 gives a = 14
    // and 50 steps, 7152 gives a = -129, so 193 is cut to 192.
    const Case cases[] = {
        {9216, 64},            // a = 0
        {9216 + 16 * 10, 54},  // a = 10
        {9440, 50},            // a = 14: the fill level without sound, 50 steps
        {7152, 192},           // a = -129
        {17232, 32},
        {9216 + 16 * 32, 32},  // a = 32: 64 - a = 32
        {9216 + 16 * 40, 32},  // 64 - a below 32 is raised to 32
        {9216 + 16 * 500, 32},
        {9216 + 16 * 501, 32},       // a > 500
        {9216 - 16 * 128, 192},      // a = -128: 64 + 128
        {9216 - 16 * 128 - 1, 192},  // a < -128
        {9216 - 16 * 64, 128},
        {0, 192},
        {0x8000, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fill);
        EXPECT_EQ(CCirculationModel::PacedStepCount(c.fill), c.steps);
    }
}

TEST(ModelRun, AdvanceWithoutSoundKeepsRealTime)
{
    CCirculationModel m = SettledModel();
    const int ms = m.ModelSeconds * 1000 + m.MsCounter;
    m.Advance(nullptr);
    EXPECT_EQ(m.LastStepCount, 50);
    EXPECT_EQ(m.ModelSeconds * 1000 + m.MsCounter, ms + 50);
}

TEST(ModelRun, FastTurboAndStop)
{
    CCirculationModel m = SettledModel();
    auto elapsed = [&m](int ticks) {
        const long start = m.ModelSeconds * 1000L + m.MsCounter;
        for (int i = 0; i < ticks; ++i)
            m.Advance(nullptr);
        return m.ModelSeconds * 1000L + m.MsCounter - start;
    };
    m.SetSpeedup(1);
    EXPECT_EQ(m.FastMode, 1);
    EXPECT_EQ(m.TurboMode, 0);
    EXPECT_EQ(elapsed(2), 2000);
    m.SetSpeedup(3);
    EXPECT_EQ(m.TurboMode, 1);
    EXPECT_EQ(elapsed(1), 5000);
    // Fast mode runs StepsPerTick steps in a tick and turbo five times as many: 5 x 200 = 1000
    // here.
    m.StepsPerTick = 200;
    EXPECT_EQ(elapsed(1), 1000);
    m.SetSpeedup(2);  // toggles fast mode off
    EXPECT_EQ(m.FastMode, 0);
    EXPECT_EQ(m.TurboMode, 0);
    m.SetSpeedup(4);  // toggles it on again, with turbo
    EXPECT_EQ(m.FastMode, 1);
    EXPECT_EQ(m.TurboMode, 1);
    m.SetSpeedup(0);
    EXPECT_EQ(m.FastMode, 0);

    // Stop keeps all state; running again continues from it.
    m.SetSpeedup(1);
    m.SetStop(nullptr, 1);
    EXPECT_EQ(m.StopFlag, 1);
    // Stopping also ends fast mode, so the tick after the last restart takes 50 ms and not 1000.
    EXPECT_EQ(m.FastMode, 0);
    const CCirculationModel frozen = m;
    EXPECT_EQ(elapsed(5), 0);
    EXPECT_EQ(std::memcmp(frozen.Pressure, m.Pressure, sizeof m.Pressure), 0);
    m.SetStop(nullptr, 2);  // toggle: runs
    EXPECT_EQ(m.StopFlag, 0);
    m.SetStop(nullptr, 2);  // toggle: stops
    EXPECT_EQ(m.StopFlag, 1);
    m.SetStop(nullptr, 0);
    EXPECT_EQ(m.StopFlag, 0);
    EXPECT_EQ(elapsed(1), 50);
    EXPECT_TRUE(AllFinite(m));
}

TEST(ModelRun, RateChangeMidBeatKeepsTheHeartBeating)
{
    struct Case {
        float rate;
        int minBeats;  // beats in 10 s
    };
    const Case cases[] = {{120, 16}, {180, 24}, {30, 4}, {60, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        CCirculationModel m = SettledModel();
        // The new beat lengths of 500 and 333 steps (120 and 180 per minute) are then already
        // passed, so the beat must end without its counter meeting them exactly. The settled beat
        // has to be longer than 700 steps for this loop to end.
        while (m.StepInBeat < 700)
            m.Step();  // late in the beat
        m.BaseRate = c.rate;
        int beats = 0;
        for (int i = 0; i < 10000; ++i) {
            const int before = m.StepInBeat;
            m.Step();
            // The counter falls back when a new beat starts. The floors are 80 % of the nominal
            // count: 120 per minute is 20 beats in 10 s, so at least 16.
            if (m.StepInBeat < before)
                ++beats;
        }
        EXPECT_GE(beats, c.minBeats);
        EXPECT_TRUE(AllFinite(m));
    }
}

TEST(ModelRun, PerBeatValues)
{
    CCirculationModel m = SettledModel();
    while (m.StepInBeat != 0)
        m.Step();
    m.ReadoutRefresh = 0;
    // The counter is already 0 here, so the condition comes after the step; a plain while would
    // run nothing.
    do
        m.Step();
    while (m.StepInBeat != 0);
    EXPECT_EQ(m.ReadoutRefresh, 1);
    EXPECT_EQ(m.WaveLabelRefresh, 1);
    EXPECT_EQ(m.BeatSteps, 0);
    EXPECT_GT(m.SystolicAbp, m.MeanAbp);
    EXPECT_LT(m.DiastolicAbp, m.MeanAbp);
    EXPECT_FLOAT_EQ(m.AbpMin, 300);
    EXPECT_FLOAT_EQ(m.AbpMax, 0);
}

TEST(ModelRun, SecondsAndSkipCountdown)
{
    CCirculationModel m = SettledModel();
    m.ModelSeconds = 0;
    m.MsCounter = 0;
    for (int i = 0; i < 3000; ++i)
        m.Step();
    EXPECT_EQ(m.ModelSeconds, 3);
    EXPECT_EQ(m.SecondTick, 1);

    // "_skip=": fast mode from 10 s before the end, then back to normal with the clock zeroed.
    m.SkipSeconds = 12;
    // Step is called directly, so fast mode changes no step count here: 2000 steps are 2 s and
    // take the countdown from 12 to 10.
    for (int i = 0; i < 2000; ++i)
        m.Step();
    EXPECT_EQ(m.SkipSeconds, 10);
    EXPECT_EQ(m.FastMode, 1);
    for (int i = 0; i < 10000; ++i)
        m.Step();
    EXPECT_EQ(m.SkipSeconds, 0);
    EXPECT_EQ(m.FastMode, 0);
    EXPECT_EQ(m.ModelSeconds, 0);

    m.FastMode = m.TurboMode = 1;
    m.FastForwardSeconds = 2;
    for (int i = 0; i < 2000; ++i)
        m.Step();
    EXPECT_EQ(m.FastMode, 0);
    EXPECT_EQ(m.TurboMode, 0);
}

TEST(ModelRun, NeckCompressionOccludesAfterTheVolumeLoading)
{
    CCirculationModel m = SettledModel();
    m.CompressedComp = Cca3R;
    m.CompressionCountdown = m.CompressionPreset;
    for (int i = 0; i < 99; ++i)
        m.Step();
    // The stenosis jumps from 0 to 100 on the 100th step, not gradually; the 200 steps after it
    // give the flow time to reach zero.
    EXPECT_FLOAT_EQ(m.Stenosis[Cca3R], 0);
    m.Step();
    EXPECT_FLOAT_EQ(m.Stenosis[Cca3R], 100);
    EXPECT_EQ(m.SinceCompression, 0);
    for (int i = 0; i < 200; ++i)
        m.Step();
    EXPECT_FLOAT_EQ(m.Flow[Cca3R], 0);
    EXPECT_FLOAT_EQ(m.PeakVelocity[Cca3R], 0);
    EXPECT_TRUE(AllFinite(m));
}
