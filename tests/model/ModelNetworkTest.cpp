// Stenosis law, spasm rule, pathologies and the network's response to narrowing.
#include <gtest/gtest.h>

#include "ModelTestSupport.h"

using namespace Compartment;

// Checks how narrowing a vessel changes its resistance and how the running network answers. The
// tests take a settled model, set a degree of narrowing through SetStenosis or
// SetSegmentPathology, and read back the fields those calls changed or first let the network run
// through Step or SweepNetwork. Degrees are percentages of lost area. From 99 on a segment counts
// as occluded, which must bring its flow to zero while pressures and flows elsewhere stay finite.
TEST(ModelStenosis, ResistanceLaw)
{
    const CCirculationModel& base = SettledModel();
    for (int c : {Cca1R, IcasR, IcaR, McasR, Aca1R, Pca1R, BaS, SubA1R}) {
        SCOPED_TRACE(c);
        CCirculationModel m = base;
        const float a = m.Area[c];
        // The law divides by the square of the area left open: 30 % leaves 0.7 of it, so the
        // resistance is 1 / 0.49, about 2.04 times that of the full area.
        const float law30 = m.StenosisLength[c] * m.StenosisConstant / ((0.7f * a) * (0.7f * a));
        struct Case {
            float percent, resistance;
        };
        const float sl = m.StenosisLength[c];
        // Below 30 % the resistance runs linearly from 0.05 to the law's value, so 15 % lies
        // halfway. At 98 % the law gives 2500 times its full-area value, but from 99 % on it is
        // replaced by a fixed 0.1. That small number does not stop the flow; the occlusion has to
        // be handled apart from the resistance.
        const Case cases[] = {
            {0, 0.05f},
            {15, (law30 - 0.05f) * 0.5f + 0.05f},
            {30, law30},
            {50, sl * m.StenosisConstant / ((0.5f * a) * (0.5f * a))},
            {98, sl * m.StenosisConstant / ((0.02f * a) * (0.02f * a))},
            {99, 0.1f},
            {100, 0.1f},
            {150, 0.1f},  // limited to 100
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(k.percent);
            m.SetStenosis(c, k.percent);
            if (c == McasR) {
                // the MCAS pair takes the spasm length 1.5 while the spasm flag is set
                EXPECT_FLOAT_EQ(m.StenosisLength[McasR], 1.5f);
                continue;
            }
            // The tolerance is relative above a resistance of 1 and an absolute 1e-4 below it,
            // which suits both 0.05 and the steep values near 98 %.
            EXPECT_NEAR(m.Resistance[c], k.resistance, 1e-4f * std::max(1.0f, k.resistance));
            EXPECT_LE(m.Stenosis[c], 100);
        }
    }
}

TEST(ModelStenosis, SetStenosisIgnoresBadInput)
{
    CCirculationModel m = SettledModel();
    m.SetStenosis(-1, 50);
    m.SetStenosis(110, 50);
    // NaN fails every ordered comparison, so a plain range limit could let it through and spread
    // it into the resistance.
    m.SetStenosis(IcasR, std::nanf(""));
    EXPECT_FLOAT_EQ(m.Stenosis[IcasR], 0);
    // SetStenosis takes no widening: a negative degree ends as 0. Negative values reach Stenosis
    // only through the pathology variants tested below.
    m.SetStenosis(IcasR, -20);
    EXPECT_FLOAT_EQ(m.Stenosis[IcasR], 0);
    m.SetSegmentPathology(50, 1, -1, 0);
    m.SetSegmentPathology(50, 9, IcasR, 0);
    EXPECT_FLOAT_EQ(m.Stenosis[IcasR], 0);
}

TEST(ModelStenosis, SpasmAndStenosisOfTheMiddleCerebral)
{
    CCirculationModel m = SettledModel();
    // A spasm narrows the MCAS and the Mca1 behind it alike, and lengthens the narrowing to 1.5.
    m.SetSegmentPathology(50, 2, McasR, 0);  // spasm
    EXPECT_EQ(m.SpasmFlagR, 1);
    EXPECT_FLOAT_EQ(m.Stenosis[McasR], 50);
    EXPECT_FLOAT_EQ(m.Stenosis[Mca1R], 50);
    EXPECT_FLOAT_EQ(m.StenosisLength[McasR], 1.5f);
    // Changing the type has to undo the spasm: the Mca1 opens again and the length returns to 1.
    // Otherwise the old spasm would go on adding resistance.
    m.SetSegmentPathology(50, 1, McasR, 0);  // stenosis
    EXPECT_EQ(m.SpasmFlagR, 0);
    EXPECT_FLOAT_EQ(m.Stenosis[McasR], 50);
    EXPECT_FLOAT_EQ(m.Stenosis[Mca1R], 0);
    EXPECT_FLOAT_EQ(m.StenosisLength[McasR], 1);
    EXPECT_EQ(m.SpasmFlagL, 1);  // the other side is untouched
}

TEST(ModelStenosis, AnteriorCircleVariants)
{
    struct Case {
        int type;
        float right, left;
    };
    // All four types put the first degree on the ICAS. They differ in what the Aca1 pair gets:
    // nothing, the second degree on one side with the other widened by 20 %, or the second degree
    // on both.
    const Case cases[] = {{3, 0, 0}, {4, 40, -20}, {5, -20, 40}, {6, 40, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CCirculationModel m = SettledModel();
        m.SetSegmentPathology(70, c.type, IcasR, 40);
        EXPECT_FLOAT_EQ(m.Stenosis[IcasR], 70);
        EXPECT_FLOAT_EQ(m.Stenosis[Aca1R], c.right);
        EXPECT_FLOAT_EQ(m.Stenosis[Aca1L], c.left);
        // a widened segment gets a smaller, still positive resistance
        for (int s : {Aca1R, Aca1L}) {
            EXPECT_GT(m.Resistance[s], 0);
            if (m.Stenosis[s] < 0) {
                EXPECT_LT(m.Resistance[s], 0.05f);
            }
        }
        for (int i = 0; i < 5000; ++i)
            m.Step();
        EXPECT_TRUE(AllFinite(m));
    }
}

TEST(ModelStenosis, CommonCarotidOcclusionAlsoBlocksTheExternal)
{
    CCirculationModel m = SettledModel();
    m.SetStenosis(Cca3R, 100);
    EXPECT_FLOAT_EQ(m.Stenosis[EcaR], 100);
    for (int i = 0; i < 3000; ++i)
        m.Step();
    EXPECT_FLOAT_EQ(m.Flow[Cca3R], 0);
    EXPECT_FLOAT_EQ(m.Flow[EcaR], 0);
    EXPECT_TRUE(AllFinite(m));
    // With the coupling off, the external carotid keeps its own degree. The left side is used
    // because the right one is already occluded by the first half of the test.
    m.EcaFollowsCca = 0;
    m.SetStenosis(Cca3L, 60);
    EXPECT_FLOAT_EQ(m.Stenosis[EcaL], 0);
}

TEST(ModelStenosis, InternalCarotidAbove39PercentHalvesTheInertance)
{
    // Half the inverse inertance: the flow answers a step in driving pressure half as fast. The ICAS
    // takes its inflow pressure from the CCA, which the sweep updates after it.
    auto response = [](float percent) {
        CCirculationModel m = SettledModel();
        m.SetStenosis(IcasR, percent);
        // The degree also changes the resistance, so it is set equal here to leave the inertance
        // as the only difference between the two runs.
        m.Resistance[IcasR] = 0.05f;  // same resistance in both cases
        m.Flow[IcasR] = 0;
        m.PeakVelocity[IcasR] = 0;
        // Flow starts at zero under a driving pressure of 10, so the flow after one sweep is
        // nearly proportional to the inverse inertance.
        m.Pressure[Cca3R] = m.Pressure[IcasR] + 10;
        m.HalfStep = m.StepSeconds * 0.5f;
        m.SweepNetwork();
        return m.Flow[IcasR];
    };
    // The two degrees lie on either side of the threshold, which is why one percent more halves
    // the response.
    const float low = response(39);
    const float high = response(40);
    EXPECT_GT(low, 0);
    EXPECT_NEAR(high / low, 0.5f, 0.1f);
}

TEST(ModelStenosis, NoSideOutflowAtLowInflowPressure)
{
    // The AxiA2 takes its inflow pressure from the AxiA1, updated in the same run after its flow.
    auto outflow = [](float inflowPressure) {
        CCirculationModel m = SettledModel();
        // The outflow starts at 1 so that a result of 0 shows that the sweep cleared it.
        m.OutFlow[AxiA2R] = 1;
        m.Pressure[AxiA1R] = inflowPressure;
        m.HalfStep = m.StepSeconds * 0.5f;
        m.SweepNetwork();
        return m.OutFlow[AxiA2R];
    };
    EXPECT_FLOAT_EQ(outflow(5.0f), 0);  // at the minimum perfusion pressure
    EXPECT_GT(outflow(5.01f), 0);
}

// Increasing stenosis raises the local velocity and lowers the distal pressure up to occlusion,
// where the flow stops and every value stays finite.
TEST(ModelStenosis, GradedStenosisUpToOcclusion)
{
    struct Segment {
        int stenotic;              // stenosable compartment
        int distal;                // compartment downstream
        float maxVelocityPercent;  // velocity rises up to this degree
    };
    const Segment segments[] = {
        {IcasR, IcaR, 90}, {Cca1R, Cca2R, 90}, {McasR, Mca2R, 85}, {SubA1R, SubA2R, 90}};
    const float degrees[] = {0, 30, 50, 70, 85, 90};
    for (const Segment& s : segments) {
        SCOPED_TRACE(s.stenotic);
        // These start values let the first degree, 0 %, pass; each later degree is compared with
        // the one before it.
        double lastVelocity = -1, lastPressure = 1e9;
        for (float d : degrees) {
            SCOPED_TRACE(d);
            CCirculationModel m = SettledModel();
            m.SetStenosis(s.stenotic, d);
            for (int i = 0; i < 6000; ++i)
                m.Step();
            // The copy is taken before the velocity is measured, so both measurements start from
            // the same state.
            CCirculationModel n = m;
            const double velocity = MeasureVelocity(m, s.stenotic, 3000).Mean;
            const double pressure = MeasurePressure(n, s.distal, 3000);
            // Near occlusion the falling flow outweighs the smaller area, so a rise in velocity is
            // required only up to the segment's own limit: at 90 % the MCAS is no longer tested
            // for it.
            if (d <= s.maxVelocityPercent) {
                EXPECT_GT(velocity, lastVelocity);
            }
            EXPECT_LT(pressure, lastPressure + 0.2);
            lastVelocity = velocity;
            lastPressure = pressure;
            EXPECT_TRUE(AllFinite(m));
        }
        for (float d : {99.0f, 100.0f}) {
            SCOPED_TRACE(d);
            CCirculationModel m = SettledModel();
            m.SetStenosis(s.stenotic, d);
            for (int i = 0; i < 4000; ++i) {
                m.Step();
                // Checking after each step reports the first compartment that fails, before the
                // bad value has spread to its neighbours.
                int bad = -1;
                ASSERT_TRUE(AllFinite(m, &bad)) << "compartment " << bad;
            }
            EXPECT_FLOAT_EQ(m.Flow[s.stenotic], 0);
            EXPECT_FLOAT_EQ(m.MeanVelocity[s.stenotic], 0);
            EXPECT_FLOAT_EQ(m.PeakVelocity[s.stenotic], 0);
        }
    }
}

TEST(ModelStenosis, EveryStenosableSegmentOccludedStaysFinite)
{
    CCirculationModel m = SettledModel();
    for (int c : {Cca1R, Cca1L, Cca3R, Cca3L, IcasR, IcasL, IcaR, IcaL, McasR, McasL,  Aca1R,
                  Aca1L, Acoa,  Pca1R, Pca1L, PcoaR, PcoaL, Va1R, Va1L, BaS,   SubA1R, SubA1L})
        m.SetStenosis(c, 100);
    m.SetSegmentPathology(100, 2, McasL, 0);
    for (int i = 0; i < 5000; ++i) {
        m.Step();
        int bad = -1;
        ASSERT_TRUE(AllFinite(m, &bad)) << "compartment " << bad << " at step " << i;
    }
    // AcoaMirror and Mca1R were not set above; they must stand still because of the occlusions of
    // Acoa and McasR.
    for (int c : {Cca1R, Cca1L, IcasR, IcasL, McasR, McasL, Mca1R, Mca1L, Aca1R, Aca1L, Acoa, AcoaMirror,
                  Pca1R, Pca1L, PcoaR, PcoaL, BaS, SubA1R, SubA1L}) {
        SCOPED_TRACE(c);
        EXPECT_FLOAT_EQ(m.MeanVelocity[c], 0);
    }
}

TEST(ModelStenosis, InternalCarotidStenosisRaisesTheJet)
{
    CCirculationModel m = SettledModel();
    CCirculationModel ref = m;
    const double before = MeasureVelocity(ref, IcasR, 3000).Mean;
    m.SetStenosis(IcasR, 82.1954f);  // 70 % diameter
    for (int i = 0; i < 20000; ++i)
        m.Step();
    const double after = MeasureVelocity(m, IcasR, 3000).Mean;
    // An area of 0.178 would raise the velocity 5.6 times at unchanged flow; a factor of 3 leaves
    // room for the flow that the stenosis costs.
    EXPECT_GT(after, 3 * before);
    EXPECT_GT(m.StenosisDrop[IcasR], 0);
}

TEST(ModelStenosis, OpenAndOccludedValuesForEveryCompartment)
{
    CCirculationModel m = SettledModel();
    for (int c = 0; c < CompartmentCount; ++c) {
        SCOPED_TRACE(c);
        // The open and occluded values hold for each compartment, whatever its area and length.
        EXPECT_FLOAT_EQ(m.StenosisResistance(c, 0, m.StenosisLength[c]), 0.05f);
        EXPECT_FLOAT_EQ(m.StenosisResistance(c, 99, m.StenosisLength[c]), 0.1f);
        EXPECT_FLOAT_EQ(m.StenosisResistance(c, 100, m.StenosisLength[c]), 0.1f);
    }
}
