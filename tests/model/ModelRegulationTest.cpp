// Geometry from the segment groups and the regulation loops.
#include <gtest/gtest.h>

#include "ModelTestSupport.h"

using namespace Compartment;

// Checks the geometry derived from the segment groups and the slow loops that regulate the
// circulation: baroreflex, vessel tone, intracranial pressure, breathing and carbon dioxide. The
// tests change one input of a settled model, often far beyond its usual range, then call the step
// of a single loop or the whole Step. They expect outputs to stay within their limits and the
// network to stay finite. Model time is counted in steps of 0.001 s, so 1000 steps make a second.
TEST(ModelGeometry, MiddleCerebralAndBedParameters)
{
    const CCirculationModel& m = SettledModel();
    EXPECT_FLOAT_EQ(m.Area[Mca1R], 0.105f);
    EXPECT_FLOAT_EQ(m.Radius[Mca1R], 1.8f);
    EXPECT_FLOAT_EQ(m.Radius[Mca2R], 1.1f);
    EXPECT_NEAR(m.OutflowScale[Mca1R], 12.48f, 1e-4f);
    EXPECT_NEAR(m.OutflowScale[McasR], 16.0f, 1e-4f);
    EXPECT_NEAR(m.OutflowScale[Aca2R], 52.0f, 1e-4f);
    EXPECT_NEAR(m.OutflowScale[Pca2R], 52.0f, 1e-4f);
    EXPECT_NEAR(m.OutflowScale[PicaR], 96.0f, 1e-4f);
    EXPECT_FLOAT_EQ(m.Area[AscAo], 5);  // the aorta's areas are fixed
    // These segments have no independent size: the ACoA is scaled from the Aca2, while the basilar
    // and the Ecs take over the value of a neighbour. A change to the source segment has to show
    // up in them.
    EXPECT_NEAR(m.Area[Acoa], 0.95f * m.Area[Aca2R], 1e-6f);
    EXPECT_FLOAT_EQ(m.Area[Basilar], m.Area[BasCR]);
    EXPECT_FLOAT_EQ(m.Radius[EcsR], m.Radius[EcaR]);
    EXPECT_FLOAT_EQ(m.ClosingPressure[Mca1R], 5);  // group 5's closing pressure
    EXPECT_FLOAT_EQ(m.ClosingPressure[AxiPeR], 36);
    EXPECT_FLOAT_EQ(m.ClosingPressure[Va1R], 20);
    for (int c = 0; c < CompartmentCount; ++c)
        EXPECT_GT(m.Area[c], 0) << c;
}

TEST(ModelGeometry, GroupRecompute)
{
    CCirculationModel m = SettledModel();
    // An area factor of 0.0001 or less still gives the smallest area.
    m.SelectedGroup = 5;
    // The smallest area matters because the stenosis law divides by the area squared; an area of
    // zero would give an infinite resistance.
    m.SegmentGroupFactors[5].A = 0.00001f;
    m.RecomputeGroup();
    EXPECT_FLOAT_EQ(m.Area[Mca1R], 0.0001f);
    for (int i = 0; i < 2000; ++i)
        m.Step();
    EXPECT_TRUE(AllFinite(m));

    // The arms' group (21) is not recomputed before the next reset.
    CCirculationModel n = SettledModel();
    const float area = n.Area[AxiA1R];
    n.SelectedGroup = 21;
    n.SegmentGroupFactors[21].A = 2;
    n.RecomputeGroup();
    EXPECT_FLOAT_EQ(n.Area[AxiA1R], area);

    // The MCA group keeps the MCAS stenosis through the spasm rule.
    CCirculationModel k = SettledModel();
    k.SetStenosis(McasR, 60);
    const float r = k.Resistance[McasR];
    // The group's factors are unchanged, so the recompute has to land on the same resistance. A
    // different value would mean that it had dropped the 60 % stenosis or its spasm length.
    k.SelectedGroup = 5;
    k.RecomputeGroup();
    EXPECT_FLOAT_EQ(k.Resistance[McasR], r);
}

TEST(ModelRegulation, BaroreflexOffHoldsTheLastOutput)
{
    CCirculationModel m = SettledModel();
    m.BaroOn = 0;
    m.ResetBaroreflex();
    for (int i = 0; i < 100; ++i)
        m.Step();
    // With the loop off, the rate output stays at 1, which leaves the base rate of 60 plus the
    // exercise level.
    EXPECT_FLOAT_EQ(m.HeartRate, m.BaseRate * 1 + m.ExerciseLevel);
    m.ExerciseLevel = 3;
    m.StepBaroreflex();
    // Exercise is added outside the controller, so it still counts with the loop off: 60 * 1 + 3 =
    // 63.
    EXPECT_FLOAT_EQ(m.HeartRate, 63);
}

TEST(ModelRegulation, BaroreflexErrorIsBounded)
{
    struct Case {
        float carotid;
    };
    const Case cases[] = {{0}, {20}, {300}, {1e6f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.carotid);
        CCirculationModel m = SettledModel();
        for (int i = 0; i < 20000; ++i) {
            // Only StepBaroreflex runs here, so the carotid pressures stay forced and the loop is
            // driven one way for 20000 calls, long enough for any windup to show.
            m.Pressure[Cca1R] = m.Pressure[Cca1L] = c.carotid;
            m.StepBaroreflex();
            // With a carotid pressure of 0 the plain distance to a setpoint of 95 would be 95; the
            // error has to stop at 25.
            ASSERT_LE(std::fabs(m.BaroError), 25.0f);
        }
        for (int k = 0; k < EffectorCount; ++k) {
            // In a controller row, slot 1 is the output and slots 2 and 3 are its lower and upper
            // limits. The output may pass a limit by up to 0.05.
            const float* b = m.BaroreflexController[k];
            EXPECT_GE(b[1], b[2] - 0.05f);
            EXPECT_LE(b[1], b[3] + 0.05f);
        }
        EXPECT_GT(m.BeatLength, 0);
    }
}

TEST(ModelRegulation, BaroreflexSurvivesZeroOutputs)
{
    CCirculationModel m = SettledModel();
    // Resistance and beat length are formed by inverting controller outputs, so a zero output
    // would divide by zero. The loop is switched off to keep it from moving the outputs away from
    // zero first.
    m.BaroreflexController[0][1] = 0;
    m.BaroreflexController[2][1] = 0;
    m.BaroOn = 0;
    m.StepBaroreflex();
    EXPECT_TRUE(std::isfinite(m.InvResistanceOutput));
    EXPECT_GT(m.BeatLength, 0);
    for (int i = 0; i < 2000; ++i)
        m.Step();
    EXPECT_TRUE(AllFinite(m));
}

TEST(ModelRegulation, SteppedSaturationIsBoundedAndFinite)
{
    struct Case {
        float level;
        bool exact;  // the expected tone is given
        float tone;
    };
    // The curve is made of straight pieces. Upwards the slope is 1 as far as 0.1 and then 0.9, so
    // 0.15 gives 0.145; downwards it is 1 as far as -0.05 and then 1.05, so -0.075 gives -0.07625.
    const Case cases[] = {
        {0, true, 0},
        {0.05f, true, 0.05f},
        {0.15f, true, 0.1f + 0.05f * 0.9f},
        {-0.05f, true, -0.05f},
        {-0.075f, true, -0.05f - 0.025f * 1.05f},
        {-5, true, -1},  // the negative branch stops at its limit
        {-1e6f, true, -1},
        {5, false, 0},
        {1e6f, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const float t = CCirculationModel::SteppedTone(c.level);
        EXPECT_TRUE(std::isfinite(t));
        EXPECT_GE(t, -1);
        EXPECT_LE(t, 1.5f);
        // For large positive levels only the bounds are checked, since the curve merely nears its
        // limit there.
        if (c.exact) {
            EXPECT_NEAR(t, c.tone, 1e-5f);
        }
        const float d = CCirculationModel::SteppedDilation(c.level);
        EXPECT_TRUE(std::isfinite(d));
        EXPECT_GE(d, -1);
        EXPECT_LE(d, 2.5f);
    }
    // The positive branch approaches 1 and never passes it.
    EXPECT_LT(CCirculationModel::SteppedTone(1e6f), 1.0001f);
    EXPECT_GT(CCirculationModel::SteppedTone(5), 0.99f);

    CCirculationModel m = SettledModel();
    // The same extremes are now fed through the territory records, to show that the limits also
    // hold inside a full step.
    m.TerritoryRecord[0][4] = -1e6f;
    m.TerritoryRecord[1][4] = 1e6f;
    for (int i = 0; i < 100; ++i)
        m.Step();
    EXPECT_TRUE(AllFinite(m));
    EXPECT_GE(m.TerritoryRecord[0][10], -1);
}

TEST(ModelRegulation, ToneControllerWithoutOutputSlopeKeepsItsFactor)
{
    CCirculationModel m = SettledModel();
    m.Perfusion[EcaR] = 1000;  // a large perfusion error
    for (int i = 0; i < 1000; ++i) {
        m.StepVesselTone(EcaR);
        m.StepVesselTone(Basilar);
    }
    EXPECT_FLOAT_EQ(m.ToneFactor[EcaR], 1);
    EXPECT_FLOAT_EQ(m.ToneFactor[Basilar], 1);
    // Indices outside the compartments must return without touching the arrays.
    m.StepVesselTone(-1);
    m.StepVesselTone(110);
}

TEST(ModelRegulation, CsfBolus)
{
    CCirculationModel m = SettledModel();
    const double icpBefore = MeasurePressure(m, IcpSlot, 2000);
    m.StartCsfBolus(1);
    EXPECT_EQ(m.BolusCountdown, 2500);
    EXPECT_FLOAT_EQ(m.BolusTotal, 2);
    // The 2 ml are spread evenly over 2500 steps, so 0.0008 ml enters per step for 2.5 s.
    EXPECT_NEAR(m.BolusPerStep, 2.0f / 2500, 1e-7f);
    m.Step();
    const float perStep = m.BolusPerStep;
    m.StartCsfBolus(-1);  // a second bolus while one runs changes nothing
    EXPECT_FLOAT_EQ(m.BolusPerStep, perStep);
    // One step of the bolus has already run, so 2600 more are enough to finish it.
    for (int i = 0; i < 2600; ++i)
        m.Step();
    EXPECT_EQ(m.BolusCountdown, 0);
    EXPECT_FLOAT_EQ(m.BolusPerStep, 0);
    const double icpAfter = MeasurePressure(m, IcpSlot, 2000);
    // From about 10 mmHg the pressure rises to 10 * 10^(2 / 30.7), about 11.6, hence the 1.6. The
    // wide tolerance allows for pulsation and for fluid absorbed meanwhile.
    EXPECT_NEAR(icpAfter - icpBefore, 1.6, 0.5);  // 2 ml at a PVI of 30.7 ml
}

TEST(ModelRegulation, IcpLimitsOfTheIntracranialVolume)
{
    struct Case {
        float csf;
        float icp;
    };
    // far outside 10..100 ml the pressure is that of the limit
    const Case cases[] = {{-1000, 10.0f * std::exp(0.075f * (10 - 65))},
                          {1000, 10.0f * std::exp(0.075f * (100 - 65))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.csf);
        CCirculationModel m = SettledModel();
        // The pressure is exponential in the volume, with 10 mmHg at 65 ml. Held at 10 ml it is
        // about 0.16 mmHg, and at 100 ml about 138 mmHg, however far the CSF volume is pushed.
        m.CsfVolume = c.csf;
        m.StepIntracranial();
        EXPECT_NEAR(m.Icp, c.icp, c.icp * 1e-3f);
    }
}

TEST(ModelRegulation, BreathHoldEndsAtItsLimit)
{
    struct Case {
        float limit;
        int minSeconds, maxSeconds;
    };
    const Case cases[] = {{55, 30, 70}, {45, 12, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        CCirculationModel m = SettledModel();
        // Breathing is stopped by hand: mode, both rates and the phase step have to agree, or the
        // phase would go on moving during the hold.
        m.RespMode = 4;
        m.BaseRespRate = m.RespRate = 0;
        m.RespPhaseStep = 0;
        m.InspiredCO2 = 0;
        m.BreathHoldLimit = c.limit;
        const float phase = m.RespPhase;
        int seconds = 0;
        // The model ends the hold itself by restoring a base rate. The cap of 120 s turns a hold
        // that never ends into a failed upper bound instead of an endless loop.
        while (m.BaseRespRate < 1 && seconds < 120) {
            for (int i = 0; i < 1000; ++i)
                m.Step();
            ++seconds;
            if (m.BaseRespRate < 1) {
                EXPECT_FLOAT_EQ(m.RespPhase, phase);  // the phase stands still
            }
        }
        EXPECT_GE(seconds, c.minSeconds);
        EXPECT_LE(seconds, c.maxSeconds);
        // Ending the hold also has to return the mode and the rate to normal and request a page
        // refresh.
        EXPECT_EQ(m.RespMode, 0);
        EXPECT_FLOAT_EQ(m.BaseRespRate, 10);
        EXPECT_EQ(m.PageRefresh, 1);
        EXPECT_TRUE(AllFinite(m));
    }
}

TEST(ModelRegulation, CarbonDioxideReactivity)
{
    CCirculationModel m = SettledModel();
    // The resting velocity is measured on a copy, so that m starts the inhalation from the settled
    // state.
    CCirculationModel ref = m;
    const double rest = MeasureVelocity(ref, Mca1R, 3000).Mean;
    m.InspiredCO2 = 36;  // CO2 inhalation
    // Two minutes of model time let the carbon dioxide build up and the vessels respond before the
    // velocity is measured.
    for (int i = 0; i < 120000; ++i)
        m.Step();
    EXPECT_GT(m.PaCO2, 44);
    const double high = MeasureVelocity(m, Mca1R, 3000).Mean;
    EXPECT_GT(high, rest * 1.2);
}

TEST(ModelRegulation, UnlimitedBaroreflexSettingsStayFinite)
{
    struct Case {
        float gain, rate, setpoint;
    };
    // Gains and rate constants far outside their sliders, and setpoints driven to zero or below.
    const Case cases[] = {{0.025f, 5.0f, 95},
                          {1000, 0.005f, 95},
                          {-1000, 2.0f, 95},
                          {0.025f, 0.005f, 0},
                          {0.025f, 0.005f, -200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        SCOPED_TRACE(c.rate);
        SCOPED_TRACE(c.setpoint);
        CCirculationModel m = SettledModel();
        for (int k = 0; k < EffectorCount; ++k) {
            // Slots 4 and 5 of a controller row hold its gain and its rate constant; all effectors
            // get the same extreme pair.
            m.BaroreflexController[k][4] = c.gain;
            m.BaroreflexController[k][5] = c.rate;
        }
        // Both setpoints are set, so that the loop works with the extreme value from the first
        // step on.
        m.MapSetpoint = m.FilteredSetpoint = c.setpoint;
        for (int i = 0; i < 20000; ++i) {
            m.Step();
            int bad = -1;
            ASSERT_TRUE(AllFinite(m, &bad)) << "compartment " << bad << " at step " << i;
        }
        EXPECT_GT(m.BeatLength, 0);
        EXPECT_GT(m.PeripheralFactor, 0);
    }
}
