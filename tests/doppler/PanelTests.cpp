/*
 * Drives a Doppler view through its command strings and setters, mostly with a null device
 * context, and checks the state they leave behind. Requests outside the limits must be clamped,
 * and PRF and depth restrict each other, so several cases set one before asking for the other.
 * Further tests cover the message countdown, the rotation of the sample ring on freezing and the
 * geometry of the bands. The last test feeds synthesized blocks through the view into a bitmap and
 * counts the pixels that result.
 */
#include "DopplerTestRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Panel : DopplerRig {
    int Command(const wchar_t* part) { return view->OnDopCommand(nullptr, part); }
    // True only if a message was raised since the last countdown step, because the counter then
    // still equals its full duration. The counter is cleared on the way out, so a second call does
    // not report the same message.
    bool MessageShown()
    {
        const bool shown = view->MessageCountdown == view->MessageDuration;
        view->MessageCountdown = 0;
        return shown;
    }
};

TEST(PanelSetters, PrfTableIndexHzAndDepthLimit)
{
    struct Case {
        const wchar_t* before;
        const wchar_t* command;
        float prf;
        int index;
        bool message;
    };
    // Small numbers are kHz with the fraction dropped, so 15.9 gives 15000; large ones such as
    // 12000 are Hz. A request of 2 is raised to 3000, and at depth 70 the PRF is held at 10000
    // with a message.
    const Case cases[] = {
        {L"", L"_dop_prf=15_", 15000, 14, false}, {L"", L"_dop_prf=15.9_", 15000, 14, false},
        {L"", L"_dop_prf=2_", 3000, 2, false},    {L"_dop_depth=70_", L"_dop_prf=12000_", 10000, 10, true},
        {L"", L"_dop_prf=50_", 200, 5, false},  // Hz below the block's one pair: 200 Hz
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Panel p;
        p.Command(c.before);
        // The preparing command may have raised a message of its own; only the one from the tested
        // command should count.
        p.view->MessageCountdown = 0;
        p.Command(c.command);
        EXPECT_FLOAT_EQ(p.view->Prf, c.prf);
        EXPECT_EQ(p.view->PrfIndex, c.index);
        EXPECT_EQ(p.MessageShown(), c.message);
        EXPECT_GE(p.view->Hop, 1);
        EXPECT_LE(p.BlockValues(), MaxBlockValues);
    }
}

TEST(PanelSetters, PrfAtTheShallowestDepthKeepsTheBlockInBounds)
{
    Panel p;
    // Depth limits the PRF, so a small depth is set first to let the request for 60000 Hz climb as
    // far as it can. Running blocks afterwards uses the resulting block size for real.
    p.view->SetDepth(10.0f, nullptr, p.ch1.get());
    p.Command(L"_dop_prf=60000_");
    EXPECT_LE(p.view->Prf, MaxPrf_Hz);
    EXPECT_LE(p.BlockValues(), MaxBlockValues);
    p.RunBlocks(5);
}

TEST(PanelSetters, DerivedValuesOfThePrf)
{
    struct Case {
        float prf;
        float vpb;
        float maxDepth;
        int hop;
    };
    // Velocity per bin grows in proportion to the PRF. The depths fit 750000 / PRF - 5, for
    // example 125 - 5 = 120 at 6000 Hz, and the hops fit PRF / 180 cut to a whole number: 33.3
    // becomes 33.
    const Case cases[] = {
        {6000, 1.828125f, 120, 33}, {2000, 0.609375f, 370, 11}, {15000, 4.5703125f, 45, 83}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prf);
        Panel p;
        p.view->SetPrf(c.prf, nullptr);
        EXPECT_NEAR(p.view->VelocityPerBin, c.vpb, 1e-4f);
        EXPECT_NEAR(p.view->MaxDepth, c.maxDepth, 0.01f);
        EXPECT_EQ(p.view->Hop, c.hop);
    }
    Panel p;
    p.Command(L"_dop_sweep=0_");
    EXPECT_EQ(p.view->Hop, 128);
    // 46.875 columns per second is 6000 / 128, the PRF divided by the hop.
    EXPECT_FLOAT_EQ(p.view->SweepRate, 46.875f);
}

TEST(PanelSetters, DepthLimitsAndMessages)
{
    struct Case {
        float prf;
        const wchar_t* command;
        float depth;
        bool message;
    };
    // At 15000 Hz the PRF allows 45, so 48 is cut with a message. At 3000 Hz the PRF would allow
    // 245, and the command's range of 25 to 120 decides instead.
    const Case cases[] = {
        {15000, L"_dop_depth=48_", 45, true},   {3000, L"_dop_depth=120_", 120, false},
        {3000, L"_dop_depth=130_", 120, false},  // the command's own limit, silently
        {6000, L"_dop_depth=10_", 25, false},   {6000, L"_dop_depth=60_", 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Panel p;
        p.view->SetPrf(c.prf, nullptr);
        p.view->MessageCountdown = 0;
        p.Command(c.command);
        EXPECT_FLOAT_EQ(p.ch1->Depth, c.depth);
        EXPECT_EQ(p.MessageShown(), c.message);
    }
    // Steps: 0 snaps to the 2-mm grid, +-1 rounds.
    Panel p;
    p.ch1->Depth = 45;
    p.view->StepDepth(nullptr, 0);
    EXPECT_FLOAT_EQ(p.ch1->Depth, 44);
    p.ch1->Depth = 44.2f;
    p.view->StepDepth(nullptr, 1);
    EXPECT_FLOAT_EQ(p.ch1->Depth, 45);
    // Nothing changes while frozen.
    p.view->Frozen = 1;
    p.Command(L"_dop_depth=60_");
    EXPECT_FLOAT_EQ(p.ch1->Depth, 45);
}

TEST(PanelSetters, SampleVolumePowerAndGain)
{
    Panel p;
    // Five gates are cut to 3 and zero is raised to 1; the length of 15 amounts to 5 for each
    // gate.
    p.Command(L"_dop_sv=5_");
    EXPECT_EQ(p.view->SampleVolumeGates, 3);
    EXPECT_FLOAT_EQ(p.view->SampleVolumeLength, 15.0f);
    p.Command(L"_dop_sv=0_");
    EXPECT_EQ(p.view->SampleVolumeGates, 1);

    struct PowerCase {
        int index;
        float power;
        float ti;
    };
    // Indices beyond either end act like the end itself: 20 gives the power of 11, and -3 gives
    // none. The thermal index is the power times 0.0156, so 40 gives 0.624.
    for (const PowerCase& c : {PowerCase{6, 40, 0.624f}, PowerCase{11, 320, 4.992f},
                               PowerCase{20, 320, 4.992f}, PowerCase{-3, 0, 0}}) {
        SCOPED_TRACE(c.index);
        p.view->PowerIndex = c.index;
        // A step of 0 applies the index just written without moving it.
        p.view->StepPower(nullptr, 0);
        EXPECT_FLOAT_EQ(p.view->TransmitPower, c.power);
        EXPECT_NEAR(p.view->ThermalIndex, c.ti, 1e-4f);
        EXPECT_NEAR(p.ch1->SignalAmplitude, std::sqrt(c.power) * 10.0f, 1e-3f);
    }

    struct GainCase {
        const wchar_t* command;
        int index;
        float gain;
    };
    // The gain is 1.125 to the power of 16 - index: 1 at 16, 2.5658 at 8 and 0.3897 at 24. The
    // command keeps the index within 8 to 24.
    for (const GainCase& c :
         {GainCase{L"_dop_fftgain=16_", 16, 1.0f}, GainCase{L"_dop_fftgain=8_", 8, 2.5658f},
          GainCase{L"_dop_fftgain=-8_", 8, 2.5658f}, GainCase{L"_dop_fftgain=40_", 24, 0.3897f}}) {
        SCOPED_TRACE(c.command);
        p.Command(c.command);
        EXPECT_EQ(p.view->GainIndex, c.index);
        EXPECT_NEAR(p.view->SampleGain, c.gain, 1e-3f);
    }
    p.view->GainIndex = 8;
    p.view->StepGain(nullptr, 1);
    EXPECT_EQ(p.view->GainIndex, 8);
    // A step of 0 accepts an index above the command's 24: 1.125 to the power of -12 is 0.2433.
    p.view->GainIndex = 28;
    p.view->StepGain(nullptr, 0);
    EXPECT_NEAR(p.view->SampleGain, 0.2433f, 1e-3f);
}

TEST(PanelSetters, SwitchesAndToolStates)
{
    Panel p;
    p.Command(L"_dop_mute=1_");
    EXPECT_EQ(p.view->Muted, 1);
    // State 3 marks a command whose value is the current one; 0, as for the second palette below,
    // marks one that is not.
    EXPECT_EQ(p.view->GetCommandState(L"_dop_mute=1_"), 3);
    p.Command(L"_dop_mute=2_");
    EXPECT_EQ(p.view->Muted, 0);
    p.Command(L"_dop_uwin=1.5_");
    EXPECT_FLOAT_EQ(p.ch1->WindowGain, 1.5f);
    EXPECT_FLOAT_EQ(p.ch2->WindowGain, 1.5f);
    p.Command(L"_dop_uwin=7_");
    EXPECT_FLOAT_EQ(p.ch1->WindowGain, 2.0f);
    p.Command(L"_dop_spect=1_");
    EXPECT_EQ(p.view->PaletteBase, 32);
    EXPECT_EQ(p.view->GetCommandState(L"_dop_spect=1_"), 3);
    EXPECT_EQ(p.view->GetCommandState(L"_dop_spect=2_"), 0);
    p.Command(L"_dop_yzero=500_");
    EXPECT_EQ(p.ch1->BaselineRows, 112);
    EXPECT_EQ(p.ch1->BaselineBin, 8);
    p.Command(L"_dop_dir=1_");
    EXPECT_EQ(p.ch1->DirectionInverted, 1);
    p.Command(L"_dop_slave__dir=1_");
    EXPECT_EQ(p.ch2->DirectionInverted, 1);
    EXPECT_EQ(p.view->GetCommandState(L"_dop_vmax=1_"), 3);
    EXPECT_EQ(p.view->IsCommandChecked(L"_dop_vmax=1_"), 1);
}

TEST(PanelMessage, VisibleForTheFirstHalfAndNeverUndoesAFreeze)
{
    Panel p;
    p.view->ShowMessage(nullptr, L"limited", 0);
    EXPECT_EQ(p.view->MessageCountdown, p.view->MessageDuration);
    int restarts = 0;
    // Running for twice the duration also checks that the counter stops at 0 and does not go
    // negative.
    for (int t = 0; t < 2 * p.view->MessageDuration; ++t)
        restarts += p.view->CountDownMessage();
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(p.view->MessageCountdown, 0);
    // A message while frozen expires without unfreezing.
    p.view->Frozen = 1;
    p.view->MessageStoppedModel = 1;
    // At 1 the next call ends the message, the moment at which a restart of the model could be
    // reported.
    p.view->MessageCountdown = 1;
    EXPECT_FALSE(p.view->CountDownMessage());
}

TEST(PanelFreeze, RingsRotateAndTheSweepIsRebuilt)
{
    Panel p;
    // Each cell holds its own index, so after the rotation its value tells where it came from. The
    // mask keeps the number within int16_t.
    for (int i = 0; i < IqRingSize; ++i)
        p.view->IqRing1[i] = static_cast<int16_t>(i & 0x7FFF);
    p.view->RingReadIndex = 1000;
    p.view->RingWriteIndex = 1200;
    p.view->SetFreeze(nullptr, 1);
    EXPECT_EQ(p.view->Frozen, 1);
    // The old read position 1000 has moved to cell 0, and cell 10 holds 1010. The write index goes
    // to the end of the ring, not to the rotated 1200 - 1000 = 200.
    EXPECT_EQ(p.view->IqRing1[0], 1000);
    EXPECT_EQ(p.view->IqRing1[10], 1010);
    EXPECT_EQ(p.view->RingWriteIndex, IqPairMask);
    // The rebuild renders the whole sweep at once and stops at its end.
    EXPECT_GE(p.view->SpectrumColumn, p.view->SweepWidth() - 9);
    p.view->SetFreeze(nullptr, 0);
    EXPECT_EQ(p.view->Frozen, 0);
    EXPECT_EQ(p.view->SpectrumColumn, 0);
}

TEST(PanelLayout, GeometryOfTheBands)
{
    Panel p;
    p.view->SetClientSize(1920, 1080);
    p.view->Layout(true);
    EXPECT_EQ(p.view->PanelRight % 8, 0);
    EXPECT_EQ(p.view->SpectrumLeft, 56);
    EXPECT_EQ(p.view->SpectrumHeight, 256);
    EXPECT_EQ(p.view->Channel1Bottom, 258);
    EXPECT_EQ(p.view->ZeroLine1, 2 + 128);
    p.view->SetBaseline(nullptr, 112, p.ch1.get());
    // The zero line moves up to row 18, which leaves 16 rows of the band above it.
    EXPECT_EQ(p.view->ZeroLine1, 2 + 128 - 112);
    p.Command(L"_dop_dual_");
    EXPECT_EQ(p.view->DualDisplay, 1);
    // With two bands channel 1 moves down and starts where the single band ended, at 2 + 256.
    EXPECT_EQ(p.view->Channel1Top, 258);
    p.RunBlocks(20);
}

}  // namespace

#include "app/kit/Globals.h"
#include "platform/Gdi.h"

namespace {

TEST(PanelDrawing, SpectrumGroupsAndEnvelopeTraceReachTheWindow)
{
    DopplerRig rig;
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(1920, 700));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    // Saved by hand, after the ASSERT that could leave the test early, and put back before the
    // expectations.
    const int drawing = g_DrawingEnabled;
    g_DrawingEnabled = 1;
    rig.view->SetClientSize(1920, 1080);
    rig.view->Layout(true);
    rig.view->DrawPanel(&dc);
    rig.peak[Compartment::Mca1R] = 60;
    for (int k = 0; k < 12; ++k)
        DopplerRig::AddHit(*rig.ch1, Compartment::Mca1R, 0.9f, 1.0f);
    for (int b = 0; b < 300; ++b) {
        // Asked for again in each round, so that synthesis and storage work with the same count
        // before the spectra are processed.
        const int count = rig.BlockValues();
        rig.ch1->SynthesizeSamples(rig.values1, rig.work, count);
        rig.view->StoreSamples(rig.values1, nullptr, count);
        rig.view->ProcessSpectra(&dc);
    }
    g_DrawingEnabled = drawing;
    int coloured = 0, white = 0;
    for (int y = rig.view->Channel1Top; y < rig.view->Channel1Bottom; ++y) {
        for (int x = rig.view->SpectrumLeft; x < rig.view->SpectrumLeft + 400; ++x) {
            const COLORREF c = dc.GetPixel(x, y);
            // White pixels count here as well, so the trace is part of both sums. Over 400 columns
            // the limits mean 20 coloured rows per column on average, and one white pixel for
            // every two columns.
            coloured += c != RGB(0, 0, 0);
            white += c == RGB(255, 255, 255);
        }
    }
    EXPECT_GT(coloured, 400 * 20);  // the vessel band
    EXPECT_GT(white, 200);          // the envelope trace over it
}

}  // namespace
