// Manoeuvres and pathologies change the running model in the direction they
// stand for (measured as means over whole seconds of model time).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ModelTestSupport.h"

using namespace Compartment;

namespace {

// Before and after readings share this window length, so any difference comes from the model and
// not from how long it was averaged.
constexpr float MeasureSeconds = 3;

float McaVelocity(CCirculationModel& m)
{
    return MeanOver(m, &CCirculationModel::PeakVelocity, Mca1R, MeasureSeconds);
}

// Mean of a scalar sampled every step.
float MeanScalar(CCirculationModel& m, const float CCirculationModel::*field, float seconds)
{
    // The window must cover at least one step, because the step count is also the divisor of the
    // mean.
    const int steps = static_cast<int>(seconds * StepsPerSecond);
    // The sum is a double so that adding up thousands of float samples does not lose the small
    // ones to rounding.
    double sum = 0;
    for (int i = 0; i < steps; ++i) {
        // Stepping comes before reading, so measuring moves the model on by the whole window.
        m.Step();
        sum += m.*field;
    }
    return static_cast<float>(sum / steps);
}

}  // namespace

TEST(ModelManoeuvres, BreathHoldRaisesCo2AndMcaVelocityAndEndsByItself)
{
    auto m = CopyOfSettled();
    const float co2 = m->PaCO2;
    const float mca = McaVelocity(*m);
    ASSERT_EQ(m->OnRespirationCommand(L"_resp_mode=4_", 0), 1);
    RunSeconds(*m, 35);
    EXPECT_GT(m->PaCO2, co2 + 8);
    EXPECT_GT(McaVelocity(*m), mca * 1.2f);
    EXPECT_EQ(m->RespMode, 4);
    // The model has to leave mode 4 without a command. The limit of 60 further seconds turns a
    // breath-hold that never ends into a failure instead of an endless loop.
    int seconds = 0;
    while (m->RespMode != 0 && seconds < 60) {
        RunSeconds(*m, 1);
        ++seconds;
    }
    EXPECT_EQ(m->RespMode, 0) << "the breath-hold did not end";
    EXPECT_FLOAT_EQ(m->BaseRespRate, 10);
    // The loop looks at the mode once a second, so CO2 may already have been falling for part of a
    // second. The 1 below 55 allows for that.
    EXPECT_GE(m->PaCO2, 55 - 1.0f);
}

TEST(ModelManoeuvres, Co2ChangesMoveMcaVelocityWithCo2)
{
    struct Case {
        const wchar_t* text;
        int sign;  // +1 CO2 and velocity rise, -1 both fall
    };
    const Case cases[] = {{L"_resp_mode=3_", -1}, {L"_resp_mode=2_", 1}, {L"_resp_co2=36_", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "sign " << c.sign << ", text length " << std::wstring(c.text).size());
        // Each case starts from its own settled copy, otherwise the CO2 shift of one case would
        // become the baseline of the next.
        auto m = CopyOfSettled();
        const float co2 = m->PaCO2;
        const float mca = McaVelocity(*m);
        m->OnRespirationCommand(c.text, 0);
        RunSeconds(*m, 60);
        // Multiplying by the sign lets one comparison serve both directions: a fall from 40 to 34
        // with sign -1 gives 6, which passes, while a rise would give a negative number.
        EXPECT_GT(c.sign * (m->PaCO2 - co2), 5.0f);
        EXPECT_GT(c.sign * (McaVelocity(*m) - mca), 0.1f * mca);
    }
}

TEST(ModelManoeuvres, NeckArteryStenosisSpeedsTheJetAndLowersDistalPressure)
{
    auto m = CopyOfSettled();
    // Velocity is read in the narrowed compartment itself and pressure in the one beyond it, both
    // before the command, since the stenosis stays for the rest of the test.
    const float jet = MeanOver(*m, &CCirculationModel::PeakVelocity, IcasR, MeasureSeconds);
    const float distal = MeanOver(*m, &CCirculationModel::Pressure, IcaR, MeasureSeconds);
    ASSERT_TRUE(m->OnPathologyCommand(L"_patho_ICS1-R_%s=70_", 0));
    RunSeconds(*m, 20);
    EXPECT_GT(MeanOver(*m, &CCirculationModel::PeakVelocity, IcasR, MeasureSeconds), 2 * jet);
    EXPECT_LT(MeanOver(*m, &CCirculationModel::Pressure, IcaR, MeasureSeconds), distal - 5);
}

TEST(ModelManoeuvres, OcclusionReversesTheAnteriorCollateralAndStaysFinite)
{
    auto m = CopyOfSettled();
    // The "%as" key takes an area percentage, so 100 closes the vessel completely.
    ASSERT_TRUE(m->OnPathologyCommand(L"_patho_ICS1-R_%as=100_", 0));
    RunSeconds(*m, 20);
    EXPECT_NEAR(MeanOver(*m, &CCirculationModel::Flow, IcaR, MeasureSeconds), 0, 0.3f);
    // The sign of the velocity carries the flow direction, so a mean below zero means that flow
    // has turned round.
    EXPECT_LT(MeanOver(*m, &CCirculationModel::PeakVelocity, Aca1R, MeasureSeconds), 0);
    for (int c = 0; c < CompartmentCount; ++c) {
        EXPECT_TRUE(std::isfinite(m->PeakVelocity[c])) << c;
        EXPECT_TRUE(std::isfinite(m->MeanVelocity[c])) << c;
    }
}

TEST(ModelManoeuvres, SpasmAndMalformationRaiseMcaVelocity)
{
    // Both cases are measured at MCA1 but raise it differently: the spasm also narrows MCA1, while
    // the malformation adds a shunt at MCA2, which MCA1 feeds.
    for (const wchar_t* text : {L"_patho_MCS1-R_spasm=50_", L"_patho_MCA2-R_avm=100_"}) {
        SCOPED_TRACE(testing::Message() << "text length " << std::wstring(text).size());
        auto m = CopyOfSettled();
        const float mca = McaVelocity(*m);
        ASSERT_TRUE(m->OnPathologyCommand(text, 0));
        RunSeconds(*m, 15);
        EXPECT_GT(McaVelocity(*m), 1.4f * mca);
    }
}

TEST(ModelManoeuvres, VisualStimulationRaisesPosteriorFlow)
{
    auto m = CopyOfSettled();
    const float pca = MeanOver(*m, &CCirculationModel::PeakVelocity, Pca1R, MeasureSeconds);
    ASSERT_TRUE(m->OnInterventionCommand(nullptr, L"_intrv_visual=1.4_"));
    RunSeconds(*m, 40);
    EXPECT_GT(MeanOver(*m, &CCirculationModel::PeakVelocity, Pca1R, MeasureSeconds), 1.1f * pca);
}

TEST(ModelManoeuvres, StandingUpLowersPressureAndRaisesHeartRate)
{
    auto m = CopyOfSettled();
    const float map = MeanScalar(*m, &CCirculationModel::MeanAbp, MeasureSeconds);
    // MeanScalar has already run the model for three seconds, so this single reading belongs to
    // the end of the pressure window.
    const float hr = m->HeartRate;
    ASSERT_TRUE(m->OnInterventionCommand(nullptr, L"_intrv_opos_stand_"));
    RunSeconds(*m, 30);
    EXPECT_LT(MeanScalar(*m, &CCirculationModel::MeanAbp, MeasureSeconds), map - 3);
    EXPECT_GT(m->HeartRate, hr + 3);
}

TEST(ModelManoeuvres, LegCuffReleaseDropsPressure)
{
    auto m = CopyOfSettled();
    ASSERT_TRUE(m->OnInterventionCommand(nullptr, L"_intrv_legcuff=1_"));
    EXPECT_EQ(m->LegCuffOn, 1);
    RunSeconds(*m, 60);
    // The reference is taken with the cuff still on, so the drop is measured from the inflated
    // state and not from the settled one.
    const float inflated = MeanScalar(*m, &CCirculationModel::MeanAbp, MeasureSeconds);
    ASSERT_TRUE(m->OnInterventionCommand(nullptr, L"_intrv_legcuff=0_"));
    // Starting from the inflated mean makes the final check fail if pressure never falls. The
    // smallest of eight one-second means is kept because a single eight-second mean would flatten
    // a short dip.
    float lowest = inflated;
    for (int s = 0; s < 8; ++s)
        lowest = std::fmin(lowest, MeanScalar(*m, &CCirculationModel::MeanAbp, 1));
    EXPECT_LT(lowest, inflated - 8);
}

TEST(ModelManoeuvres, ExerciseRaisesHeartRate)
{
    auto m = CopyOfSettled();
    const float hr = m->HeartRate;
    ASSERT_TRUE(m->OnInterventionCommand(nullptr, L"_intrv_exer=50_"));
    RunSeconds(*m, 40);
    EXPECT_GT(m->HeartRate, hr + 10);
}

TEST(ModelManoeuvres, NeckCompressionLowersIpsilateralMcaVelocity)
{
    auto m = CopyOfSettled();
    const float mca = McaVelocity(*m);
    m->CompressionCountdown = m->CompressionPreset;  // as the diagram panel starts it
    RunSeconds(*m, 2);
    // The countdown alone must close the compressed compartment; no stenosis command is given
    // here.
    EXPECT_FLOAT_EQ(m->Stenosis[m->CompressedComp], 100);
    EXPECT_LT(McaVelocity(*m), 0.8f * mca);
}

TEST(ModelManoeuvres, ResetWithAgeAppliesItsRowAndSettles)
{
    auto m = CopyOfSettled();
    // This stenosis is set only so that the reset has something to clear, which the check on IcasR
    // below relies on.
    m->OnPathologyCommand(L"_patho_ICS1-R_%s=70_", 0);
    m->OnSimulationCommand(nullptr, L"_velt_reset=80_");
    EXPECT_FLOAT_EQ(m->Age, 80);
    EXPECT_FLOAT_EQ(m->MaxLvVolume, 290);
    EXPECT_FLOAT_EQ(m->BaseSetpoint, 110);
    EXPECT_EQ(m->AgeLabel, L"Age: 80");
    EXPECT_FLOAT_EQ(m->Stenosis[IcasR], 0);
    EXPECT_EQ(ModelMilliseconds(*m), 60001 + 25000);
    EXPECT_EQ(m->FastMode, 0);
    EXPECT_EQ(m->DisplaysOff, 0);
    EXPECT_GT(m->MeanAbp, 85);

    // A plain reset keeps the table defaults.
    m->OnSimulationCommand(nullptr, L"_velt_reset=0_");
    // The model still held the values for age 80, so 35 and 190 show that the defaults are put
    // back, not merely left alone.
    EXPECT_FLOAT_EQ(m->Age, 35);
    EXPECT_FLOAT_EQ(m->MaxLvVolume, 190);
}
