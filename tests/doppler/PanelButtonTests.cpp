// The button bar: hit tests against the drawn rectangles, press and release,
// the direction halves, the button sets and the buttons' actions.
#include "DopplerTestRig.h"
#include "PanelTestKit.h"

#include "anatomy/Img.h"
#include "app/ToolPanel.h"
#include "doppler/AudioOutput.h"

#include <gtest/gtest.h>

namespace {

// Lays out the Doppler panel on an off-screen drawing surface and drives its button bar and side
// selection with synthetic presses, clicks and mouse moves. Layouted fixes the panel width and
// zoom, and the tests then take coordinates from the view's own rectangles, so they follow the
// layout instead of fixed pixels. A point becomes a button and a direction in ButtonAt, and
// HandleButton turns these into a change of the view, a channel or the audio output. This bar
// colour tells drawn buttons from the gaps between them.
constexpr COLORREF Bar = RGB(80, 88, 96);

// The kit is declared before the rig, so the drawing environment exists before the view is built
// and outlives it. The scale is set before Layout, which sizes the panel from it, and the labels
// are built last.
struct Layouted {
    PanelTestKit kit;
    DopplerRig rig;
    Layouted(int width, float scale)
        : kit(width, 1080, false)
    {
        rig.view->SpectrumScale = rig.view->SpectrumScaleCopy = scale;
        rig.view->Layout(false);
        rig.view->BuildLabels();
    }
};

TEST(PanelButtons, HitTestsMatchTheDrawnRectanglesAtSeveralScales)
{
    struct Case {
        int width;
        float scale;
    };
    const Case cases[] = {{1920, 1.0f}, {1920, 1.5f}, {2560, 2.0f}, {1280, 1.0f}, {1100, 1.0f}, {3840, 1.7f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " px at " << c.scale);
        Layouted l(c.width, c.scale);
        CDopplerView& v = *l.rig.view;
        // Black differs from the bar's colour, so a gap pixel that matches Bar must have been
        // painted by DrawButtonBar.
        l.kit.Fill(RGB(0, 0, 0));
        v.DrawButtonBar(l.kit.dc.get());
        for (int i = 0; i < v.ButtonCount; ++i) {
            SCOPED_TRACE(i);
            const CRect r = v.ButtonRect(i);
            ASSERT_LE(r.right, v.PanelRight) << "the bar holds every button";
            // The drawn box: its inside is not the bar's colour, the gap after it is.
            EXPECT_NE(l.kit.dc->GetPixel(r.left + 2, r.top + 2), Bar);
            // The right edge of a CRect is exclusive, so r.right is already the first pixel of the
            // gap.
            EXPECT_EQ(l.kit.dc->GetPixel(r.right, r.top + 2), Bar);
            for (CPoint p :
                 {CPoint(r.left + 1, r.top + 1), CPoint(r.right - 1, r.bottom - 1), r.CenterPoint()}) {
                int d = 9;
                EXPECT_EQ(v.ButtonAt(p.x, p.y, &d), i);
            }
        }
        int d = 0;
        // Hits begin one pixel below ButtonTop, which is why the inner points above start at r.top
        // + 1.
        EXPECT_EQ(v.ButtonAt(v.ButtonRect(0).left + 5, v.ButtonTop, &d), -1) << "the top edge is outside";
        EXPECT_EQ(v.ButtonAt(v.ButtonRect(0).left + 5, v.ButtonBottom, &d), -1);
        EXPECT_EQ(v.ButtonAt(v.SpectrumLeft + v.ButtonCount * v.ButtonWidth() + 1, v.ButtonTop + 10, &d), -1);
    }
}

TEST(PanelButtons, DirectionByTheHalfOfTheButton)
{
    Layouted l(1920, 1.0f);
    CDopplerView& v = *l.rig.view;
    const int m = (v.ButtonTop + v.ButtonBottom) / 2;
    const int x = v.ButtonRect(3).CenterPoint().x;
    struct Case {
        int y, direction;
    };
    // A band of 4 pixels either side of the middle gives direction 0; from 5 pixels on, the upper
    // half gives 1 and the lower half -1.
    for (const Case& c : {Case{m - 5, 1}, Case{m - 4, 0}, Case{m, 0}, Case{m + 4, 0}, Case{m + 5, -1},
                          Case{v.ButtonTop + 1, 1}, Case{v.ButtonBottom - 1, -1}}) {
        SCOPED_TRACE(c.y - m);
        // 7 is not a valid direction, so a call that left d unwritten would fail.
        int d = 7;
        EXPECT_EQ(v.ButtonAt(x, c.y, &d), 3);
        EXPECT_EQ(d, c.direction);
    }
}

TEST(PanelButtons, PressActsOnReleaseEvenElsewhereAndTheMiddleChangesNothing)
{
    Layouted l(1920, 1.0f);
    CDopplerView& v = *l.rig.view;
    CDC* dc = l.kit.dc.get();
    const CRect r = v.ButtonRect(3);
    const int before = v.PrfIndex;
    EXPECT_TRUE(v.HandleLButtonDown(dc, r.CenterPoint().x, r.top + 4));
    EXPECT_EQ(v.PressedButton, 3);
    EXPECT_EQ(v.PrfIndex, before) << "a mouse press alone does nothing";
    // The release point lies far from the button, yet the pressed button still acts, with the
    // direction taken at the press.
    v.HandleLButtonUp(dc, 5, 900);
    EXPECT_EQ(v.PrfIndex, before + 1);
    EXPECT_EQ(v.PressedButton, -1);

    const int m = (v.ButtonTop + v.ButtonBottom) / 2;
    const float depth = l.rig.ch1->Depth;
    // A press in the neutral middle has direction 0, so its release must leave the depth as it
    // was.
    v.HandleLButtonDown(dc, v.ButtonRect(0).CenterPoint().x, m);
    v.HandleLButtonUp(dc, 0, 0);
    EXPECT_FLOAT_EQ(l.rig.ch1->Depth, depth);
    // 3 pixels above the bottom edge is in the lower half, and one step down takes 2 off the
    // depth.
    v.HandleLButtonDown(dc, v.ButtonRect(0).CenterPoint().x, v.ButtonBottom - 3);
    v.HandleLButtonUp(dc, 0, 0);
    EXPECT_FLOAT_EQ(l.rig.ch1->Depth, depth - 2.0f);

    // A touch tap acts at once.
    const int gain = v.GainIndex;
    EXPECT_TRUE(v.HandleClick(dc, v.ButtonRect(6).CenterPoint().x, v.ButtonTop + 3));
    // The index runs against the gain: two lower means more gain.
    EXPECT_EQ(v.GainIndex, gain - 2) << "upper half: more gain";
}

TEST(PanelButtons, FrozenSetDisablesTheSignalButtons)
{
    Layouted l(1920, 1.0f);
    CDopplerView& v = *l.rig.view;
    CDC* dc = l.kit.dc.get();
    for (int i = 0; i < v.ButtonCount; ++i)
        EXPECT_TRUE(v.ButtonFlags(i) & CDopplerView::ButtonPicture) << i;
    // Gives the freeze some history to draw from.
    l.rig.RunBlocks(200);
    v.SetFreeze(dc, 1);
    ASSERT_EQ(v.Frozen, 1);
    for (int i : {0, 1, 3, 7, 8})
        EXPECT_FALSE(v.ButtonFlags(i) & CDopplerView::ButtonPicture) << i;
    EXPECT_TRUE(v.ButtonFlags(9) & CDopplerView::ButtonHighlight);
    const int prf = v.PrfIndex;
    // Calling the handler directly skips the hit test, so the frozen state must be respected
    // inside HandleButton as well.
    v.HandleButton(dc, 3, 1);
    EXPECT_EQ(v.PrfIndex, prf);
    const int gain = v.GainIndex;
    v.HandleButton(dc, 6, 1);
    EXPECT_EQ(v.GainIndex, gain - 2) << "gain re-renders the frozen picture";
    // Direction 0 does nothing on the depth button but must still toggle the freeze.
    v.HandleButton(dc, 9, 0);
    EXPECT_EQ(v.Frozen, 0) << "the freeze button toggles whatever the half";
}

TEST(PanelButtons, VolumeStopsAtTenAndToolSetKeepsItsFlag)
{
    Layouted l(1920, 1.0f);
    CDopplerView& v = *l.rig.view;
    CAudioOutput audio;
    v.Audio = &audio;
    v.SetVolumeIndex(10);
    // A step up from index 10 must hold there, with the factor still 80.
    v.HandleButton(l.kit.dc.get(), 8, 1);
    EXPECT_EQ(audio.VolumeIndex, 10);
    EXPECT_EQ(audio.VolumeFactor, 80);
    EXPECT_EQ(v.GetParamText(8), L"10");
    v.SetVolumeIndex(0);
    EXPECT_EQ(v.GetParamText(8), L"Muted");
    // audio is declared after the rig and destroyed before it, so the view must let go of the
    // pointer first.
    v.Audio = nullptr;

    const int saved = g_ToolSetIndex;
    // Bit 0x100 is a flag beside the tool set number. Switching must change only the low part:
    // 0x101 to 0x100 and back.
    g_ToolSetIndex = 0x100 | 1;
    v.HandleButton(l.kit.dc.get(), 10, 0);
    EXPECT_EQ(g_ToolSetIndex, 0x100);
    v.HandleButton(l.kit.dc.get(), 10, 0);
    EXPECT_EQ(g_ToolSetIndex, 0x101);
    // The index is global, so it is put back for the tests that follow.
    g_ToolSetIndex = saved;
}

TEST(PanelButtons, SizeHandleStartsTheSpectrumDragOnlyWithTheMouse)
{
    Layouted l(1920, 1.0f);
    CDopplerView& v = *l.rig.view;
    CDC* dc = l.kit.dc.get();
    // Drawing the bar also sets SizeHandleRect, so it must come before the handle's position is
    // read.
    v.DrawButtonBar(dc);
    ASSERT_FALSE(v.SizeHandleRect.IsRectEmpty());
    const CPoint p = v.SizeHandleRect.CenterPoint();
    // The press returns false even though it starts the drag; SpectrumSizeDrag is what tells.
    EXPECT_FALSE(v.HandleLButtonDown(dc, p.x, p.y));
    EXPECT_EQ(v.SpectrumSizeDrag, 1);
    // The zoom follows the pointer's height: from y = 400 at scale 1.0, a move to 600 gives 1.5.
    // The tolerance covers the rounding to whole pixels.
    v.HandleMouseMove(dc, p.x, static_cast<int>(p.y * 1.5f));
    EXPECT_NEAR(v.SpectrumScale, 1.5f, 0.02f);
    v.HandleLButtonUp(dc, p.x, p.y);
    EXPECT_EQ(v.SpectrumSizeDrag, 0);

    // The handle depends on the mouse mode at drawing time, so the bar has to be drawn again
    // before the rectangle empties.
    g_MouseMode = 0;
    v.DrawButtonBar(dc);
    EXPECT_TRUE(v.SizeHandleRect.IsRectEmpty()) << "no handle after a touch";
}

TEST(PanelButtons, IconsHideThePrfAndGainValues)
{
    Layouted l(1920, 1.0f);
    CDopplerView& v = *l.rig.view;
    v.StepDepth(nullptr, 0);
    EXPECT_FALSE(v.GetParamText(3).empty());
    EXPECT_EQ(v.GetParamText(6), L"12");
    v.UseIcons = 1;
    EXPECT_TRUE(v.GetParamText(3).empty());
    EXPECT_TRUE(v.GetParamText(6).empty());
    EXPECT_FALSE(v.GetParamText(0).empty()) << "the depth keeps its value";
}

TEST(PanelSides, ClicksChooseTheSideOfTheDualDisplay)
{
    Layouted l(1920, 1.0f);
    CDopplerView& v = *l.rig.view;
    CDC* dc = l.kit.dc.get();
    std::unique_ptr<CImg> right = std::make_unique<CImg>(), left = std::make_unique<CImg>();
    // The image pointers are global and are saved here, because the test points them at its own
    // local objects.
    CImg* saved[3] = {g_pImgRight, g_pImgLeft, g_pActiveImg};
    g_pImgRight = g_pActiveImg = right.get();
    g_pImgLeft = left.get();

    v.SelectSide(dc, 1);
    EXPECT_EQ(v.ActiveSide, 0) << "one side only outside the dual display";
    v.DualDisplay = 1;
    v.Layout(false);
    // In the dual display a click in the upper picture selects side 1, which also switches the
    // active image and channel to the left ones.
    v.HandleClick(dc, v.SpectrumLeft + 50, v.ImageTop + 20);
    EXPECT_EQ(v.ActiveSide, 1);
    EXPECT_EQ(g_pActiveImg, left.get());
    EXPECT_EQ(v.ActiveChannel(), l.rig.ch2.get());
    // A tap on the button bar keeps the side and acts on the left channel.
    const int baseline = l.rig.ch2->BaselineRows;
    v.HandleClick(dc, v.ButtonRect(4).CenterPoint().x, v.ButtonTop + 3);
    EXPECT_EQ(v.ActiveSide, 1);
    // The tap was in the upper half, which moves the baseline up by 16 rows, and it must reach
    // channel 2 because side 1 is active.
    EXPECT_EQ(l.rig.ch2->BaselineRows, baseline + 16);
    EXPECT_TRUE(v.FlipSide(dc));
    EXPECT_EQ(v.ActiveSide, 0);
    EXPECT_EQ(g_pActiveImg, right.get());

    // Restored before right and left are destroyed, or the globals would point at freed images.
    g_pImgRight = saved[0];
    g_pImgLeft = saved[1];
    g_pActiveImg = saved[2];
}

}  // namespace
