// The monitoring protocols: two marks of window averages taken from a recorded
// ring give each protocol's result by its published formula, or a refusal with
// its text; no refused, not-a-number or infinite result is marked valid.

#include "TrdTestRig.h"

#include "platform/Files.h"

#include <array>
#include <cmath>

namespace {

constexpr int Block1 = 1, Block2 = 2001;  // first entries of the two recorded phases
constexpr int BlockLength = 2000;

// One phase of a protocol: the averages the ring holds there.
struct Phase {
    float v1 = 60, v0 = 0, p = 100, icp = 10, co2 = 40;
    float ratio6() const { return v1 > 1 ? 100 * p / v1 : 0; }
};

struct ProtocolRig : TrdRig {
    ProtocolRig() { ClearStatus(); }

    void Record2(const Phase& a, const Phase& b)
    {
        auto values = [](const Phase& x) {
            return std::array<float, TrendChannelCount>{x.v0, x.v1, x.p, x.icp, x.co2, 0, x.ratio6(), 5};
        };
        const auto va = values(a), vb = values(b);
        float fa[TrendChannelCount], fb[TrendChannelCount];
        std::copy(va.begin(), va.end(), fa);
        std::copy(vb.begin(), vb.end(), fb);
        Record(Block1, BlockLength, fa, 100.0f);
        Record(Block2, BlockLength, fb, 100.0f + 0.04f * BlockLength);
        Stop();
    }
    void AtPhase1() { WindowOver(Block1 + 200, Block1 + 1500); }
    void AtPhase2() { WindowOver(Block2 + 200, Block2 + 1500); }

    // Mark 1 in phase 1, mark 2 in phase 2.
    template<class F>
    void Marks(F compute)
    {
        AtPhase1();
        (trd.*compute)(dc(), 1);
        AtPhase2();
        (trd.*compute)(dc(), 2);
    }
    bool Refused(int text) const
    {
        return Status() == GetLangText(text) && !Status().empty() && g_StatusMessageKind == StatusKindWarning;
    }
};

TEST(TrendProtocols, VasomotorReactivityPercentPerMmHgOfCo2)
{
    struct Case {
        float v1a, v1b, co2a, co2b;
        int log;
        float result;  // %/mmHg
        int refusal;   // language text, 0 none
        int valid;
    };
    const Case cases[] = {
        {50, 65, 40, 48, 1, 3.2796f, 0, 1},  // 100 ln(65/50) / 8
        {50, 65, 40, 48, 0, 3.75f, 0, 1},    // 100 (65 - 50) / (50 x 8)
        {65, 50, 48, 40, 1, 3.2796f, 0, 1},  // either direction of the change
        {60, 45, 40, 28, 1, 2.3974f, 0, 1},  // hyperventilation: 100 ln(0.75) / -12
        {50, 65, 40, 43.9f, 1, 0, 52, 0},    // CO2 change below 4 mmHg
        {4, 65, 40, 48, 1, 0, 53, 0},        // no baseline velocity
        {50, 0, 40, 48, 1, 0, 53, 0},        // no velocity at the second mark: no log of 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.v1a) + " -> " + std::to_string(c.v1b));
        ProtocolRig rig;
        rig.trd.LogOption = c.log;
        rig.Record2({c.v1a, 0, 100, 10, c.co2a}, {c.v1b, 0, 100, 10, c.co2b});
        rig.Marks(&CTrd::ComputeVmr);
        EXPECT_EQ(rig.trd.VmrValid, c.valid);
        EXPECT_NEAR(rig.trd.VmrResult[0], c.result, 1e-3f);
        EXPECT_TRUE(std::isfinite(rig.trd.VmrResult[0]));
        if (c.refusal) {
            EXPECT_TRUE(rig.Refused(c.refusal));
        } else {
            EXPECT_TRUE(TrdRig::Status().empty());
        }
    }
}

TEST(TrendProtocols, VmrOptionsAndTheBreathHoldRedirect)
{
    ProtocolRig rig;
    CTrd& t = rig.trd;
    rig.Record2({50, 0, 100, 10, 40}, {65, 0, 100, 10, 48});
    rig.Marks(&CTrd::ComputeVmr);
    ASSERT_EQ(t.VmrValid, 1);
    // The log option toggles the form and recomputes at once.
    t.OnTrdCommand(rig.dc(), L"_trd_log=2_");
    EXPECT_NEAR(t.VmrResult[0], 3.75f, 1e-3f);
    t.OnTrdCommand(rig.dc(), L"_trd_log=2_");
    EXPECT_NEAR(t.VmrResult[0], 3.2796f, 1e-3f);
    // A refused change keeps the previous result and flag.
    rig.AtPhase1();
    t.ComputeVmr(rig.dc(), 2);
    EXPECT_TRUE(rig.Refused(52));
    EXPECT_EQ(t.VmrValid, 1);
    EXPECT_NEAR(t.VmrResult[0], 3.2796f, 1e-3f);
    // Clearing: no redraw, marks and the VMR and BHI flags gone.
    t.ComputeVmr(rig.dc(), 0);
    EXPECT_EQ(t.MarkNumber[0] + t.MarkNumber[1], 0);
    EXPECT_EQ(t.VmrValid, 0);

    // The second VMR mark during a breath-hold computes the breath-holding index.
    t.BreathHoldPhase = 2;
    t.BreathHoldCounter = 2500;
    rig.Marks(&CTrd::ComputeVmr);
    EXPECT_EQ(t.BhiValid, 1);
    EXPECT_EQ(t.VmrValid, 0);
    EXPECT_NEAR(t.BhiResult[0], 1.2f, 1e-3f);
}

TEST(TrendProtocols, VmrReadsCo2FromTheRingAlsoWithoutACo2Strip)
{
    ProtocolRig rig;
    CTrd& t = rig.trd;
    t.TrendLayoutIndex = 5;  // pressure and velocity only
    t.Layout(TrendAllStrips);
    ASSERT_EQ(t.ChannelStrip[4], -1);
    rig.Record2({50, 0, 100, 10, 40}, {65, 0, 100, 10, 48});
    rig.Marks(&CTrd::ComputeVmr);
    EXPECT_EQ(t.VmrValid, 1);
    EXPECT_NEAR(t.VmrResult[0], 3.2796f, 1e-3f);
}

TEST(TrendProtocols, BreathHoldingIndexPercentPerSecond)
{
    struct Case {
        float v1a, v1b;
        int counter;  // 10 ms units of breath-hold
        float result;
        int refusal, valid;
    };
    const Case cases[] = {
        {50, 65, 2500, 1.2f, 0, 1},  // 100 x 15 / (50 x 25 s)
        {64, 84, 3000, 1.0417f, 0, 1},
        {50, 65, 1990, 0, 54, 0},  // held 19.9 s
        {3, 65, 2500, 0, 53, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        ProtocolRig rig;
        rig.trd.BreathHoldCounter = c.counter;
        rig.Record2({c.v1a, 0, 100, 10, 40}, {c.v1b, 0, 100, 10, 50});
        rig.WindowOver(Block1 + 200, Block1 + 520);  // the usual 32-pixel window
        rig.trd.ComputeBhi(rig.dc(), 1);
        EXPECT_EQ(rig.trd.AvgX, rig.trd.Marks[0].X + 750 / 10 + 2 * rig.trd.Marks[0].Width)
            << "the window moves 30 s and two widths on";
        rig.AtPhase2();
        rig.trd.ComputeBhi(rig.dc(), 2);
        EXPECT_EQ(rig.trd.BhiValid, c.valid);
        EXPECT_NEAR(rig.trd.BhiResult[0], c.result, 1e-3f);
        if (c.refusal) {
            EXPECT_TRUE(rig.Refused(c.refusal));
        }
    }
    ProtocolRig rig;
    rig.Record2({50, 0, 100, 10, 40}, {65, 0, 100, 10, 50});
    EXPECT_EQ(rig.trd.ComputeBhi(rig.dc(), 0), 0) << "the breath-holding index has no clearing";
    EXPECT_EQ(rig.trd.ComputeBhi(rig.dc(), 3), 0);
    EXPECT_EQ(rig.trd.MarkNumber[0], 0);
}

TEST(TrendProtocols, StaticAutoregulationAfterAPressureStep)
{
    struct Case {
        float pa, pb, va, vb;
        float result;  // %: 100 when the velocity stays, 0 when it follows the pressure
        int refusal, valid;
    };
    const Case cases[] = {
        {100, 80, 60, 60, 100, 0, 1},  {100, 80, 60, 48, 0, 0, 1}, {100, 80, 60, 54, 55.556f, 0, 1},
        {100, 130, 60, 60, 100, 0, 1}, {19, 60, 60, 60, 0, 56, 0}, {100, 96, 60, 60, 0, 56, 0},
        {100, 80, 4, 60, 0, 53, 0},    {100, 80, 60, 0, 0, 53, 0},  // no velocity: no division by 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pa) + " -> " + std::to_string(c.pb) + ", " + std::to_string(c.vb));
        ProtocolRig rig;
        rig.Record2({c.va, 0, c.pa, 10, 40}, {c.vb, 0, c.pb, 10, 40});
        rig.AtPhase1();
        rig.trd.ComputeCar(rig.dc(), 1);
        EXPECT_EQ(rig.trd.ManoeuvreState, 1);
        EXPECT_EQ(rig.trd.AvgX, std::min(rig.trd.Marks[0].X + 256, rig.trd.PlotRight - rig.trd.AvgWidth - 2));
        rig.AtPhase2();
        rig.trd.ComputeCar(rig.dc(), 2);
        EXPECT_EQ(rig.trd.CarValid, c.valid);
        EXPECT_NEAR(rig.trd.CarResult[0], c.result, 1e-2f);
        if (c.refusal) {
            EXPECT_TRUE(rig.Refused(c.refusal));
        }
    }
}

TEST(TrendProtocols, SecondSlotIsEmptiedByTheFirstMark)
{
    // "Slot 2" is the second mark's slot: a new first mark never pairs with an old second mark.
    ProtocolRig rig;
    CTrd& t = rig.trd;
    rig.Record2({60, 0, 100, 10, 40}, {54, 0, 80, 10, 40});
    rig.Marks(&CTrd::ComputeCar);
    ASSERT_EQ(t.CarValid, 1);
    rig.AtPhase2();
    t.ComputeCar(rig.dc(), 1);
    EXPECT_EQ(t.MarkNumber[0], 1);
    EXPECT_EQ(t.MarkNumber[1], 0);
    EXPECT_EQ(t.Marks[0].Values[2], 80.0f);
    for (auto compute : {&CTrd::ComputeRor, &CTrd::ComputePvi}) {
        rig.Marks(compute);
        ASSERT_EQ(t.MarkNumber[1], 2);
        (t.*compute)(rig.dc(), 1);
        EXPECT_EQ(t.MarkNumber[1], 0);
    }
    // Clearing CAR, ROR or PVI clears all marks, flags and states.
    t.VmrValid = t.BhiValid = 1;
    t.ComputeCar(rig.dc(), 0);
    EXPECT_EQ(t.MarkNumber[0] + t.VmrValid + t.BhiValid + t.ManoeuvreState + t.PviState, 0);
}

TEST(TrendProtocols, RateOfRegulationFromTheRegressionOfTheRatio)
{
    // P 100 -> 80 (step -0.2); ratio 166.67 at mark 1 (c = 1.6667); the ratio
    // falls by 6.6667 per second in the window: 6.6667 / (1.6667 x 0.2) = 20 %/s.
    struct Case {
        float ratio1;  // at mark 1
        float slope;   // of the ratio in the window, per second
        int columns;   // in the second window
        float result;  // %/s
        int valid;
    };
    const Case cases[] = {
        {166.67f, -6.6667f, 40, 20.0f, 1},
        {2000.0f, -6.6667f, 40, 3.3333f, 1},  // the factor is limited to 10
        {166.67f, -6.6667f, 10, 0, 0},        // 10 columns or fewer: no result, no message
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        ProtocolRig rig;
        CTrd& t = rig.trd;
        t.TrendLayoutIndex = 4;
        t.Layout(TrendAllStrips);
        rig.Record2({60, 0, 100, 10, 40}, {60, 0, 80, 10, 40});
        for (int k = 0; k < BlockLength; ++k) {
            t.Ring[6][Block1 + k] = c.ratio1;
            t.Ring[6][Block2 + k] = 150.0f + c.slope * 0.04f * static_cast<float>(k);
        }
        rig.AtPhase1();
        t.ComputeRor(rig.dc(), 1);
        EXPECT_EQ(t.ManoeuvreState, 2);
        t.AvgX = rig.ColumnOf(Block2 + 300);
        t.AvgWidth = c.columns - 1;
        TrdRig::ClearStatus();
        t.ComputeRor(rig.dc(), 2);
        EXPECT_EQ(t.CollectCount, c.columns);
        EXPECT_EQ(t.RorValid, c.valid);
        EXPECT_NEAR(t.RorResult[0], c.result, 0.01f);
        EXPECT_TRUE(TrdRig::Status().empty());
        if (c.valid) {
            EXPECT_NEAR(t.RorSlope[0], c.slope, 1e-3f);
            EXPECT_NEAR(t.RorDuration[0], 0.4f * static_cast<float>(c.columns - 1), 1e-3f);
        }
    }
    // The second mark without a first one.
    ProtocolRig rig;
    rig.Record2({60, 0, 100, 10, 40}, {60, 0, 80, 10, 40});
    rig.AtPhase2();
    rig.trd.ComputeRor(rig.dc(), 2);
    EXPECT_TRUE(rig.Refused(57));
    EXPECT_EQ(rig.trd.MarkNumber[1], 0);
}

TEST(TrendProtocols, RateOfRegulationCollectsAtMostItsBuffer)
{
    ProtocolRig rig;
    CTrd& t = rig.trd;
    t.OnTrdCommand(rig.dc(), L"_trd_sweep=11_");  // one entry per column
    t.TrendLayoutIndex = 4;
    t.Layout(TrendAllStrips);
    rig.Record2({60, 0, 100, 10, 40}, {60, 0, 80, 10, 40});
    rig.AtPhase1();
    t.ComputeRor(rig.dc(), 1);
    t.AvgX = t.PlotLeft;
    t.AvgWidth = 1300;  // a window wider than the 1024-column buffer
    t.ComputeRor(rig.dc(), 2);
    EXPECT_EQ(t.CollectCount, TrendCollectCapacity);
}

TEST(TrendProtocols, PressureVolumeIndexFromABolus)
{
    struct Case {
        float icpA, icpB, bolus;
        int sign;
        float result;  // ml
        int refusal, valid;
    };
    const Case cases[] = {
        {10, 20, 5, 1, 16.61f, 0, 1},     // 5 / log10(2)
        {10, 14.5f, 4, 1, 24.79f, 0, 1},  // about the adult normal of 25 ml
        {10, 5, 4, -1, 13.29f, 0, 1},     // a withdrawal: -4 / log10(0.5)
        {10, 10.1f, 4, 1, 0, 73, 0},      // log10 change 0.0043
        {10, 20, 0.5f, 1, 0, 74, 0},      // no bolus
        {0, 20, 4, 1, 0, 73, 0},          // no pressure at the first mark: no log of 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.icpA) + " -> " + std::to_string(c.icpB));
        ProtocolRig rig;
        rig.trd.TrendLayoutIndex = 7;
        rig.trd.Layout(TrendAllStrips);
        rig.model->BolusTotal = c.bolus;
        rig.model->BolusPerStep = static_cast<float>(c.sign) * c.bolus / 2500.0f;
        rig.Record2({60, 0, 100, c.icpA, 40}, {60, 0, 100, c.icpB, 40});
        rig.AtPhase1();
        rig.trd.ComputePvi(rig.dc(), 1);
        EXPECT_EQ(rig.trd.PviState, 1);
        rig.AtPhase2();
        rig.trd.ComputePvi(rig.dc(), 2);
        EXPECT_EQ(rig.trd.PviValid, c.valid);
        EXPECT_NEAR(rig.trd.PviResult, c.result, 0.01f);
        if (c.refusal) {
            EXPECT_TRUE(rig.Refused(c.refusal));
        }
    }
}

TEST(TrendProtocols, RefusalClearsAnEarlierValidResult)
{
    ProtocolRig rig;
    CTrd& t = rig.trd;
    rig.Record2({60, 0, 100, 10, 40}, {54, 0, 80, 10, 40});
    rig.Marks(&CTrd::ComputeCar);
    ASSERT_EQ(t.CarValid, 1);
    // The same mark 2 with a pressure step of 2 mmHg: refused, and no longer valid.
    for (int k = 0; k < BlockLength; ++k)
        t.Ring[2][Block2 + k] = 98.0f;
    rig.AtPhase2();
    t.ComputeCar(rig.dc(), 2);
    EXPECT_TRUE(rig.Refused(56));
    EXPECT_EQ(t.CarValid, 0);
    EXPECT_EQ(t.CarResult[0], 0.0f);
}

TEST(TrendProtocols, ResultsAndTheRegressionLineAreDrawnOnTheirStrips)
{
    ProtocolRig rig;
    CTrd& t = rig.trd;
    t.TrendLayoutIndex = 4;  // pressure, velocity, ratio
    t.Layout(TrendAllStrips);
    rig.Record2({60, 0, 100, 10, 40}, {54, 0, 80, 10, 40});
    for (int k = 0; k < BlockLength; ++k)
        t.Ring[6][Block2 + k] = 150.0f - 0.02f * static_cast<float>(k);
    rig.Marks(&CTrd::ComputeCar);
    ASSERT_EQ(t.CarValid, 1);

    // What a result adds to the picture: pixels of the given colour test in the rectangle.
    auto count = [&](const CRect& r, auto test) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += test(rig.kit.dc->GetPixel(x, y));
        return n;
    };
    auto green = [](COLORREF p) { return GetGValue(p) > 200 && GetRValue(p) < 60; };
    auto white = [](COLORREF p) { return p == RGB(255, 255, 255); };
    const int s = t.ChannelStrip[1];
    const CRect velocity(t.PlotLeft, t.StripTop[s], t.PlotRight, t.StripBottom[s]);
    const CRect right(t.PlotRight + 1, t.AreaTop, TrdRig::Split_px, t.BandTop);
    t.CarValid = 0;
    t.Draw(rig.dc(), TrendAllStrips, 0);
    const int without = count(velocity, green);
    CMemoryDC before(rig.kit.dc->Width(), rig.kit.dc->Height());
    before.BitBlt(0, 0, before.Width(), before.Height(), rig.dc(), 0, 0);
    t.CarValid = 1;
    t.Draw(rig.dc(), TrendAllStrips, 0);
    EXPECT_GT(count(velocity, green) - without, 20) << "the CAR result in channel 1's colour";
    int changedRight = 0;
    for (int y = right.top; y < right.bottom; ++y)
        for (int x = right.left; x < right.right; ++x)
            changedRight += before.GetPixel(x, y) != rig.kit.dc->GetPixel(x, y);
    EXPECT_EQ(changedRight, 0) << "the result stays inside the plot";

    rig.AtPhase1();
    t.ComputeRor(rig.dc(), 1);
    t.AvgX = rig.ColumnOf(Block2 + 300);
    t.AvgWidth = 15;
    t.ComputeRor(rig.dc(), 2);
    ASSERT_EQ(t.RorValid, 1);
    EXPECT_NEAR(t.RorResult[0], -0.5f / (100.0f / 60.0f * -0.2f), 0.01f);
    const int r = t.ChannelStrip[6];
    const CRect ratio(t.PlotLeft, t.StripTop[r], t.PlotRight, t.StripBottom[r]);
    t.RorValid = 0;
    t.Draw(rig.dc(), TrendAllStrips, 0);
    const int lineless = count(ratio, white);
    t.RorValid = 1;
    t.Draw(rig.dc(), TrendAllStrips, 0);
    EXPECT_GT(count(ratio, white) - lineless, 15) << "the regression line over the second window";
}

}  // namespace
