// Stenosis law, spasm rule, pathologies and the network's response to narrowing.
#include <gtest/gtest.h>

#include "ModelTestSupport.h"

TEST(ModelStenosis, ResistanceLaw)
{
    const CCirculationModel& base = SettledModel();
    for (int c : {20, 30, 32, 42, 52, 58, 75, 80}) {
        SCOPED_TRACE(c);
        CCirculationModel m = base;
        const float a = m.Area[c];
        const float law30 = m.StenosisLength[c] * m.StenosisConstant / ((0.7f * a) * (0.7f * a));
        struct Case {
            float percent, resistance;
        };
        const float sl = m.StenosisLength[c];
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
            if (c == 42) {
                // the MCAS pair takes the spasm length 1.5 while the spasm flag is set
                EXPECT_FLOAT_EQ(m.StenosisLength[42], 1.5f);
                continue;
            }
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
    m.SetStenosis(30, std::nanf(""));
    EXPECT_FLOAT_EQ(m.Stenosis[30], 0);
    m.SetStenosis(30, -20);
    EXPECT_FLOAT_EQ(m.Stenosis[30], 0);
    m.SetSegmentPathology(50, 1, -1, 0);
    m.SetSegmentPathology(50, 9, 30, 0);
    EXPECT_FLOAT_EQ(m.Stenosis[30], 0);
}

TEST(ModelStenosis, SpasmAndStenosisOfTheMiddleCerebral)
{
    CCirculationModel m = SettledModel();
    m.SetSegmentPathology(50, 2, 42, 0);  // spasm
    EXPECT_EQ(m.SpasmFlagR, 1);
    EXPECT_FLOAT_EQ(m.Stenosis[42], 50);
    EXPECT_FLOAT_EQ(m.Stenosis[44], 50);
    EXPECT_FLOAT_EQ(m.StenosisLength[42], 1.5f);
    m.SetSegmentPathology(50, 1, 42, 0);  // stenosis
    EXPECT_EQ(m.SpasmFlagR, 0);
    EXPECT_FLOAT_EQ(m.Stenosis[42], 50);
    EXPECT_FLOAT_EQ(m.Stenosis[44], 0);
    EXPECT_FLOAT_EQ(m.StenosisLength[42], 1);
    EXPECT_EQ(m.SpasmFlagL, 1);  // the other side is untouched
}

TEST(ModelStenosis, AnteriorCircleVariants)
{
    struct Case {
        int type;
        float right, left;
    };
    const Case cases[] = {{3, 0, 0}, {4, 40, -20}, {5, -20, 40}, {6, 40, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CCirculationModel m = SettledModel();
        m.SetSegmentPathology(70, c.type, 30, 40);
        EXPECT_FLOAT_EQ(m.Stenosis[30], 70);
        EXPECT_FLOAT_EQ(m.Stenosis[52], c.right);
        EXPECT_FLOAT_EQ(m.Stenosis[53], c.left);
        // a widened segment gets a smaller, still positive resistance
        for (int s : {52, 53}) {
            EXPECT_GT(m.Resistance[s], 0);
            if (m.Stenosis[s] < 0)
                EXPECT_LT(m.Resistance[s], 0.05f);
        }
        for (int i = 0; i < 5000; ++i)
            m.Step();
        EXPECT_TRUE(AllFinite(m));
    }
}

TEST(ModelStenosis, CommonCarotidOcclusionAlsoBlocksTheExternal)
{
    CCirculationModel m = SettledModel();
    m.SetStenosis(24, 100);
    EXPECT_FLOAT_EQ(m.Stenosis[28], 100);
    for (int i = 0; i < 3000; ++i)
        m.Step();
    EXPECT_FLOAT_EQ(m.Flow[24], 0);
    EXPECT_FLOAT_EQ(m.Flow[28], 0);
    EXPECT_TRUE(AllFinite(m));
    m.EcaFollowsCca = 0;
    m.SetStenosis(25, 60);
    EXPECT_FLOAT_EQ(m.Stenosis[29], 0);
}

TEST(ModelStenosis, InternalCarotidAbove39PercentHalvesTheInertance)
{
    // Half the inverse inertance: the flow answers a step in driving pressure half as fast.
    auto response = [](float percent) {
        CCirculationModel m = SettledModel();
        m.SetStenosis(30, percent);
        m.Resistance[30] = 0.05f;  // same resistance in both cases
        m.Flow[30] = 0;
        m.PeakVelocity[30] = 0;
        const float before = m.Flow[30];
        m.UpdateStenoticSegment(m.Pressure[30] + 10, m.Flow[32], 30);
        return m.Flow[30] - before;
    };
    const float low = response(39);
    const float high = response(40);
    EXPECT_GT(low, 0);
    EXPECT_NEAR(high / low, 0.5f, 0.1f);
}

TEST(ModelStenosis, NoSideOutflowAtLowInflowPressure)
{
    CCirculationModel m = SettledModel();
    m.OutFlow[86] = 1;
    m.UpdateSegment(5.0f, m.Flow[88], 86);
    EXPECT_FLOAT_EQ(m.OutFlow[86], 0);
    m.OutFlow[86] = 1;
    m.UpdateSegment(5.01f, m.Flow[88], 86);
    EXPECT_GT(m.OutFlow[86], 0);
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
    const Segment segments[] = {{30, 32, 90}, {20, 22, 90}, {42, 46, 85}, {80, 82, 90}};
    const float degrees[] = {0, 30, 50, 70, 85, 90};
    for (const Segment& s : segments) {
        SCOPED_TRACE(s.stenotic);
        double lastVelocity = -1, lastPressure = 1e9;
        for (float d : degrees) {
            SCOPED_TRACE(d);
            CCirculationModel m = SettledModel();
            m.SetStenosis(s.stenotic, d);
            for (int i = 0; i < 6000; ++i)
                m.Step();
            CCirculationModel n = m;
            const double velocity = MeasureVelocity(m, s.stenotic, 3000).Mean;
            const double pressure = MeasurePressure(n, s.distal, 3000);
            if (d <= s.maxVelocityPercent)
                EXPECT_GT(velocity, lastVelocity);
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
    for (int c : {20, 21, 24, 25, 30, 31, 32, 33, 42, 43, 52, 53, 54, 58, 59, 62, 63, 64, 65, 75, 80, 81})
        m.SetStenosis(c, 100);
    m.SetSegmentPathology(100, 2, 43, 0);
    for (int i = 0; i < 5000; ++i) {
        m.Step();
        int bad = -1;
        ASSERT_TRUE(AllFinite(m, &bad)) << "compartment " << bad << " at step " << i;
    }
    for (int c : {20, 21, 30, 31, 42, 43, 44, 45, 52, 53, 54, 55, 58, 59, 62, 63, 75, 80, 81}) {
        SCOPED_TRACE(c);
        EXPECT_FLOAT_EQ(m.MeanVelocity[c], 0);
    }
}

TEST(ModelStenosis, InternalCarotidStenosisRaisesTheJet)
{
    CCirculationModel m = SettledModel();
    CCirculationModel ref = m;
    const double before = MeasureVelocity(ref, 30, 3000).Mean;
    m.SetStenosis(30, 82.1954f);  // 70 % diameter
    for (int i = 0; i < 20000; ++i)
        m.Step();
    const double after = MeasureVelocity(m, 30, 3000).Mean;
    EXPECT_GT(after, 3 * before);
    EXPECT_GT(m.StenosisDrop[30], 0);
}

TEST(ModelStenosis, OpenAndOccludedValuesForEveryCompartment)
{
    CCirculationModel m = SettledModel();
    for (int c = 0; c < CompartmentCount; ++c) {
        SCOPED_TRACE(c);
        EXPECT_FLOAT_EQ(m.StenosisResistance(c, 0, m.StenosisLength[c]), 0.05f);
        EXPECT_FLOAT_EQ(m.StenosisResistance(c, 99, m.StenosisLength[c]), 0.1f);
        EXPECT_FLOAT_EQ(m.StenosisResistance(c, 100, m.StenosisLength[c]), 0.1f);
    }
}
