// Drawing of the panel's frame, readouts and clock: the texts, the empty boxes,
// nothing while drawing is off or the panel hidden, and panels wider than the
// spectrum picture.
#include "DopplerTestRig.h"
#include "PanelTestKit.h"

#include <gtest/gtest.h>

namespace {

// Background the panel is expected to paint; the pixel counts below treat every other colour as
// ink.
constexpr COLORREF Panel = RGB(34, 64, 79);

TEST(PanelClock, MinutesAndHours)
{
    struct Case {
        int seconds;
        const wchar_t* text;
    };
    // Below an hour the minutes are not padded; from 3600 s an hour field comes first, padded with
    // a blank to two places. 36062 s is 10 h, 1 min and 2 s, and a negative time reads as zero.
    const Case cases[] = {{0, L"0:00"},     {59, L"0:59"},       {61, L"1:01"},
                          {3599, L"59:59"}, {3600, L" 1:00:00"}, {36000 + 62, L"10:01:02"},
                          {-5, L"0:00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(CDopplerView::ClockText(c.seconds), c.text);
    }
}

TEST(PanelReadouts, ValueTexts)
{
    DopplerRig rig;
    CDopplerView& v = *rig.view;
    struct Case {
        int slot;
        float value;
        const wchar_t* text;
    };
    // Slots 0 and 1 round to whole numbers, slot 2 to two decimals. A negative value that rounds
    // to zero must lose its minus sign, as -0.3 does in slot 1.
    const Case cases[] = {{0, 44.4f, L"44"},    {1, 61.6f, L"62"},   {2, 0.876f, L"0.88"},
                          {2, 9.99f, L">9.99"}, {2, 9.98f, L"9.98"}, {2, 10.5f, L"10.50"},
                          {1, -30.2f, L"-30"},  {1, -0.3f, L"0"},    {2, -0.004f, L"0.00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slot << " " << c.value);
        EXPECT_EQ(v.ReadoutValueText(c.slot, c.value), c.text);
    }
    // With the colour image's angle correction the velocity is divided by its factor.
    v.ColourImageMode = 1;
    v.AngleCorrection = 1;
    v.AngleCorrectionFactor = 0.5f;
    EXPECT_EQ(v.ReadoutValueText(1, 30.0f), L"60");
    v.AngleCorrectionFactor = 0.0f;
    EXPECT_EQ(v.ReadoutValueText(1, 30.0f), L"30") << "a zero factor is not divided by";
}

// Pixels of a readout box that are not the panel's background.
int InkInReadout(PanelTestKit& kit, const CDopplerView& v, int slot)
{
    // The boxes scale with the axis font. At a font height of 34, k is 1: a box is 60 rows tall
    // and starts 72 below the one before, so slot 2 begins 8 + 144 = 152 rows under Channel1Top.
    // The numbers are repeated here, not read from the view, so a changed readout layout must be
    // followed here too.
    const float k = kit.kit->AxisFontHeight / 34.0f;
    const int t = v.Channel1Top + 8 + static_cast<int>(72.0f * k) * slot;
    return kit.CountNot(
        CRect(v.PanelRight - v.RightMargin + 1, t, v.PanelRight - 6, t + static_cast<int>(60 * k)), Panel);
}

TEST(PanelReadouts, EmptyBoxForCode18AndNoTextWithoutTheTrace)
{
    PanelTestKit kit;
    DopplerRig rig;
    CDopplerView& v = *rig.view;
    v.Layout(false);
    v.BuildLabels();
    CDC* dc = kit.dc.get();
    // Black is not the panel colour, so a later count of 0 shows that DrawReadout itself repainted
    // the counted area with the background.
    kit.Fill(RGB(0, 0, 0));
    v.DrawReadout(dc, 0, 2, 1.25f);
    EXPECT_GT(InkInReadout(kit, v, 2), 20) << "a PI is drawn";
    v.DrawReadout(dc, 0, 18, 0.0f);
    EXPECT_EQ(InkInReadout(kit, v, 2), 0) << "code 18 leaves the box empty, not the last value";

    v.DrawReadout(dc, 0, 1, 55.0f);
    EXPECT_GT(InkInReadout(kit, v, 1), 20);
    v.EnvelopeTraceShown = 0;
    v.DrawReadout(dc, 0, 1, 55.0f);
    EXPECT_EQ(InkInReadout(kit, v, 1), 0) << "no readout text without the envelope trace";
    EXPECT_FLOAT_EQ(v.Readout[0][1], 55.0f) << "the value is still kept";
}

TEST(PanelFrameDrawing, NothingWhileDrawingIsOffOrThePanelHidden)
{
    PanelTestKit kit;
    DopplerRig rig;
    CDopplerView& v = *rig.view;
    v.Layout(false);
    v.BuildLabels();
    CDC* dc = kit.dc.get();
    const CRect panel(0, 0, v.PanelRight + 4, v.ButtonBottom + 8);
    // Frozen and CursorActive are set only around the cursor call and cleared again, so that each
    // of the three runs starts from the same state.
    auto drawAll = [&] {
        v.DrawFrame(dc);
        v.DrawTimeAxis(dc);
        v.DrawClock(dc, 75);
        v.DrawReadout(dc, 0, 1, 50.0f);
        v.DrawButtonBar(dc);
        v.DrawParamButton(dc, 3);
        v.DrawProbeIcon(dc);
        v.Frozen = 1;
        v.CursorActive = 1;
        v.DrawCursor(dc, v.SpectrumLeft + 40, v.ZeroLine1 - 10);
        v.Frozen = 0;
        v.CursorActive = 0;
    };
    // Filled once for all three runs: the first two must leave it untouched, and the third shows
    // that the same calls do draw once both switches are on.
    kit.Fill(RGB(1, 2, 3));
    g_DrawingEnabled = 0;
    drawAll();
    EXPECT_EQ(kit.CountNot(panel, RGB(1, 2, 3)), 0);
    g_DrawingEnabled = 1;
    // Drawing is on again, so here the hidden panel alone has to stop the output.
    v.DopplerShown = 0;
    drawAll();
    EXPECT_EQ(kit.CountNot(panel, RGB(1, 2, 3)), 0);
    v.DopplerShown = 1;
    drawAll();
    EXPECT_GT(kit.CountNot(panel, RGB(1, 2, 3)), 1000);
}

TEST(PanelFrameDrawing, FrameScalesMarksAndTimeAxis)
{
    PanelTestKit kit;
    DopplerRig rig;
    CDopplerView& v = *rig.view;
    v.Layout(false);
    v.BuildLabels();
    CDC* dc = kit.dc.get();
    kit.Fill(RGB(0, 0, 0));
    v.DrawFrame(dc);
    v.DrawTimeAxis(dc);
    // Labels in the scale area and the direction mark from the icon strip beside the zero line.
    EXPECT_GT(kit.CountNot(
                  CRect(v.PanelLeft + 3, v.Channel1Top + 2, v.SpectrumLeft - 2, v.Channel1Bottom - 2), Panel),
              200);
    // One tick per second of columns under the spectrum.
    const float perSecond = v.Prf / static_cast<float>(v.Hop);
    // Prf / Hop is the number of columns per second: 6000 Hz with a hop of 33 gives 181.8, cut to
    // 181. Half a second further on the same row must be background, so a continuous line would
    // fail.
    const int x1 = v.SpectrumLeft - 1 + static_cast<int>(perSecond);
    EXPECT_NE(dc->GetPixel(x1, v.Channel1Bottom + 1), Panel);
    EXPECT_EQ(dc->GetPixel(x1 + static_cast<int>(perSecond / 2), v.Channel1Bottom + 1), Panel);
}

TEST(PanelFrameDrawing, WiderThanTheSpectrumPicture)
{
    // A panel of more than 4096 columns reads no column past the picture.
    PanelTestKit kit(7680, 1200, false);
    DopplerRig rig;
    CDopplerView& v = *rig.view;
    v.Layout(false);
    // Without this width the test would pass without ever reaching the case it is meant for.
    ASSERT_GT(v.PanelRight - v.RightMargin - v.SpectrumLeft, SpectrumBitmapWidth);
    EXPECT_EQ(v.SweepWidth(), SpectrumBitmapWidth);
    CDC* dc = kit.dc.get();
    rig.RunBlocks(50);
    v.RedrawSpectrum(dc);
    v.DrawPanel(dc);
    v.SetFreeze(dc, 1);
    v.CursorActive = 1;
    // Column 4500 lies past the picture's end, yet 20 rows above the zero line must still give a
    // velocity.
    v.DrawCursor(dc, v.SpectrumLeft + 4500, v.ZeroLine1 - 20);
    EXPECT_NE(v.CursorVelocity, 0.0f);
    v.SetFreeze(dc, 0);
}

TEST(PanelFrameDrawing, DualDisplaySideLettersAndBothScales)
{
    PanelTestKit kit;
    DopplerRig rig;
    CDopplerView& v = *rig.view;
    v.DualDisplay = 1;
    v.Layout(false);
    v.BuildLabels();
    CDC* dc = kit.dc.get();
    kit.Fill(RGB(0, 0, 0));
    v.DrawFrame(dc);
    auto greenish = [&](const CRect& r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const COLORREF c = dc->GetPixel(x, y);
                // Strong green with little red counts; amber has too much red, which tells the two
                // side letters apart.
                n += GetGValue(c) > 150 && GetRValue(c) < 100;
            }
        return n;
    };
    EXPECT_GT(greenish(CRect(2, v.Channel1Top, 16, v.Channel1Top + 20)), 3) << "R beside channel 1";
    EXPECT_EQ(greenish(CRect(2, v.ImageTop, 16, v.ImageTop + 16)), 0) << "L is amber";
}

}  // namespace
