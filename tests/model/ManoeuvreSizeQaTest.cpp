// The size and time course of the manoeuvres, against what a trainee sees in
// a real examination: CO2 tests move the MCA velocity by tens of percent and
// recover, standing up drops the pressure before the baroreflex brings it back,
// and a neck-artery stenosis acts locally before it acts distally.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <string>

#include "ModelTestSupport.h"

using namespace Compartment;

namespace {

constexpr float MeasureSeconds = 4;

float MeanVelocity(CCirculationModel& m, int c)
{
    return MeanOver(m, &CCirculationModel::MeanVelocity, c, MeasureSeconds);
}

// Pulsatility index of a compartment's peak velocity over whole beats.
float Pulsatility(CCirculationModel& m, int c)
{
    const int steps = static_cast<int>(MeasureSeconds * StepsPerSecond);
    double sum = 0;
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < steps; ++i) {
        m.Step();
        const float v = m.PeakVelocity[c];
        sum += v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return static_cast<float>((hi - lo) / (sum / steps));
}

// Lowest and last beat-mean arterial pressure over a stretch of model time.
struct PressureCourse {
    float lowest = 1e9f;
    float last = 0;
};

PressureCourse MapCourse(CCirculationModel& m, float seconds)
{
    PressureCourse p;
    const int steps = static_cast<int>(seconds * StepsPerSecond);
    for (int i = 0; i < steps; ++i) {
        m.Step();
        p.lowest = std::min(p.lowest, m.MeanAbp);
    }
    p.last = m.MeanAbp;
    return p;
}

}  // namespace

TEST(ManoeuvreSize, Co2TestsMoveMcaVelocityByTensOfPercent)
{
    struct Case {
        const wchar_t* mode;
        float seconds;
        float lowRatio, highRatio;  // MCA mean velocity against rest
        float co2Change_mmHg;       // sign and least size
    };
    const Case cases[] = {
        {L"_resp_mode=3_", 60, 0.60f, 0.80f, -8},  // hyperventilation: -20..-40 %
        {L"_resp_mode=2_", 60, 1.15f, 1.60f, 5},   // breathing CO2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode, c.mode + std::wcslen(c.mode)));
        auto m = CopyOfSettled();
        const float co2 = m->PaCO2;
        const float mca = MeanVelocity(*m, Mca1R);
        m->OnRespirationCommand(c.mode, 0);
        RunSeconds(*m, c.seconds);
        const float ratio = MeanVelocity(*m, Mca1R) / mca;
        EXPECT_GT(ratio, c.lowRatio);
        EXPECT_LT(ratio, c.highRatio);
        const float dco2 = m->PaCO2 - co2;
        EXPECT_GT(dco2 * (c.co2Change_mmHg > 0 ? 1 : -1), std::fabs(c.co2Change_mmHg));
        // Back to normal breathing: CO2 and velocity return.
        m->OnRespirationCommand(L"_resp_mode=1_", 0);
        RunSeconds(*m, 180);
        EXPECT_NEAR(m->PaCO2, co2, 3.0f);
        EXPECT_NEAR(MeanVelocity(*m, Mca1R) / mca, 1.0f, 0.12f);
    }
}

TEST(ManoeuvreSize, BreathHoldPeaksAndRecoversByItself)
{
    auto m = CopyOfSettled();
    const float co2 = m->PaCO2;
    const float mca = MeanVelocity(*m, Mca1R);
    m->OnRespirationCommand(L"_resp_mode=4_", 0);
    float peakMca = 0;
    int seconds = 0;
    for (; seconds < 120 && m->RespMode == 4; seconds += 2)
        peakMca = std::max(peakMca, MeanOver(*m, &CCirculationModel::MeanVelocity, Mca1R, 2));
    EXPECT_NE(m->RespMode, 4) << "the hold did not end";
    EXPECT_GT(peakMca, 1.25f * mca);
    EXPECT_LT(peakMca, 2.0f * mca);
    RunSeconds(*m, 90);
    EXPECT_NEAR(m->PaCO2, co2, 3.0f);
    EXPECT_NEAR(MeanVelocity(*m, Mca1R) / mca, 1.0f, 0.12f);
}

TEST(ManoeuvreSize, StandingUpDropsPressureThenTheBaroreflexRecoversIt)
{
    auto m = CopyOfSettled();
    RunSeconds(*m, 2);
    const float map = m->MeanAbp;
    const float hr = m->HeartRate;
    ASSERT_TRUE(m->OnInterventionCommand(nullptr, L"_intrv_opos_stand_"));
    const PressureCourse early = MapCourse(*m, 20);
    const float drop = map - early.lowest;
    EXPECT_GT(drop, 10.0f);
    EXPECT_LT(drop, 50.0f);
    const PressureCourse late = MapCourse(*m, 60);
    // At least a third of the drop won back, heart rate up, no overshoot.
    EXPECT_GT(late.last, early.lowest + drop / 3);
    EXPECT_LT(late.last, map + 5);
    EXPECT_GT(m->HeartRate, hr + 3);
}

TEST(ManoeuvreSize, NeckStenosisActsLocallyFirstAndDistallyWhenTight)
{
    auto rest = CopyOfSettled();
    const float jetRest = MeanVelocity(*rest, IcasR);
    const float mcaRest = MeanVelocity(*rest, Mca1R);
    const float piRest = Pulsatility(*rest, Mca1R);
    const float aca1LRest = MeanVelocity(*rest, Aca1L);

    auto moderate = CopyOfSettled();
    ASSERT_TRUE(moderate->OnPathologyCommand(L"_patho_ICS1-R_%s=70_", 0));
    RunSeconds(*moderate, 10);
    EXPECT_GT(MeanVelocity(*moderate, IcasR), 2.5f * jetRest);
    EXPECT_GT(MeanVelocity(*moderate, Mca1R), 0.85f * mcaRest) << "70 % is not yet a distal obstacle";

    auto tight = CopyOfSettled();
    ASSERT_TRUE(tight->OnPathologyCommand(L"_patho_ICS1-R_%s=90_", 0));
    RunSeconds(*tight, 10);
    EXPECT_LT(MeanVelocity(*tight, Mca1R), 0.85f * mcaRest);
    EXPECT_LT(Pulsatility(*tight, Mca1R), 0.9f * piRest);

    auto occluded = CopyOfSettled();
    ASSERT_TRUE(occluded->OnPathologyCommand(L"_patho_ICS1-R_%s=100_", 0));
    RunSeconds(*occluded, 10);
    // The right A1 runs backwards, fed across the anterior communicating artery by the left A1.
    EXPECT_LT(MeanVelocity(*occluded, Aca1R), 0);
    EXPECT_GT(MeanVelocity(*occluded, Aca1L), 1.5f * aca1LRest);
}

TEST(ManoeuvreSize, CsfBolusRaisesIntracranialPressureForAWhile)
{
    auto m = CopyOfSettled();
    auto meanIcp = [&](float seconds) {
        const int steps = static_cast<int>(seconds * StepsPerSecond);
        double sum = 0;
        for (int i = 0; i < steps; ++i) {
            m->Step();
            sum += m->Icp;
        }
        return static_cast<float>(sum / steps);
    };
    const float rest = meanIcp(MeasureSeconds);
    const float volume = m->CsfVolume;
    EXPECT_EQ(m->OnIcpCommand(nullptr, L"_icp_csf+_"), 1);
    RunSeconds(*m, 5);
    EXPECT_NEAR(m->CsfVolume - volume, m->BolusVolume, 0.3f);
    const float after = meanIcp(MeasureSeconds);
    EXPECT_GT(after, rest + 0.5f);
    RunSeconds(*m, 120);
    const float later = meanIcp(MeasureSeconds);
    // Absorption is slow: the pressure only starts back down within two minutes.
    EXPECT_LT(later, after);
    EXPECT_GT(later, rest);
}
