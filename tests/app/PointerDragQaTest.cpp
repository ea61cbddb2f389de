// Mouse input through the whole frame at 1920 x 1080, as a trainee uses it:
// Doppler buttons (upper and lower half, released elsewhere), the frozen
// cursor drag, the spectrum-size handle, side choice in the bilateral display,
// the M-mode depth pick, and the probe drag on the anatomy picture.

#include "FrameFixture.h"

#include "anatomy/Img.h"
#include "anatomy/SegFile.h"
#include "doppler/DopplerChannel.h"

#include <cmath>

namespace {

class PointerDragQa : public FrameFixture {
protected:
    // Point on button i: d = +1 upper half, -1 lower half, 0 middle line.
    CPoint OnButton(int i, int d)
    {
        const CDopplerView& v = Dop();
        // The width is rounded once and then multiplied, so button positions are whole multiples
        // of it. With wide buttons at scale 1, button 3 starts 225 px right of SpectrumLeft and
        // its centre is at 225 + 37 = 262.
        const int w = static_cast<int>(std::lround((v.CompactButtons ? 54 : 75) * v.ButtonScale));
        const int m = (v.ButtonTop + v.ButtonBottom) / 2;
        // The point lies midway between the dividing line and the button's edge. For a button from
        // 100 to 140 the middle is 120, the upper point 110 and the lower point 130.
        const int y = d > 0 ? (v.ButtonTop + m) / 2 : d < 0 ? (m + v.ButtonBottom) / 2 : m;
        return CPoint(v.SpectrumLeft + i * w + w / 2, y);
    }
};

}  // namespace

TEST_F(PointerDragQa, ButtonHalvesStepAndAPressReleasedElsewhereStillActs)
{
    StartAndPaint();
    CDopplerView& v = Dop();
    CDopplerChannel* c = v.ActiveChannel();
    ASSERT_NE(c, nullptr);
    const float depth = c->Depth;
    // Button 0 changes the depth by 2 per click, up in the upper half and down in the lower half.
    Click(OnButton(0, +1));
    EXPECT_FLOAT_EQ(c->Depth, depth + 2.0f);
    Click(OnButton(0, -1));
    EXPECT_FLOAT_EQ(c->Depth, depth);
    Click(OnButton(0, 0));
    EXPECT_FLOAT_EQ(c->Depth, depth) << "the middle line changes nothing";

    const int prf = v.PrfIndex;
    // The step belongs to the press, so a release far from the button must neither cancel it nor
    // leave the button marked as pressed.
    View().OnLButtonDown(MK_LBUTTON, OnButton(3, +1));
    View().OnMouseMove(MK_LBUTTON, CPoint(600, 700));
    View().OnLButtonUp(0, CPoint(600, 700));
    EXPECT_EQ(v.PrfIndex, prf + 1) << "released over the anatomy";
    EXPECT_EQ(v.PressedButton, -1);
}

TEST_F(PointerDragQa, FrozenCursorFollowsTheDragAndReadsAboveTheZeroLine)
{
    StartAndPaint();
    CDopplerView& v = Dop();
    // Button 9 toggles the freeze; the same click at the end of the test releases it.
    Click(OnButton(9, +1));
    ASSERT_EQ(v.Frozen, 1);
    const int x = v.SpectrumLeft + 200;
    const int zero = v.ZeroLine1;
    // Window y grows downward, so zero - 40 lies above the zero line and must read as a positive
    // velocity.
    View().OnMouseMove(0, CPoint(x, zero - 40));
    View().OnLButtonDown(MK_LBUTTON, CPoint(x, zero - 40));
    const float first = v.CursorVelocity;
    EXPECT_GT(first, 0.0f);
    // Half the distance to the zero line must give a smaller velocity that is still positive.
    View().OnMouseMove(MK_LBUTTON, CPoint(x + 10, zero - 20));
    EXPECT_GT(v.CursorVelocity, 0.0f);
    EXPECT_LT(v.CursorVelocity, first) << "the cursor follows the drag";
    View().OnMouseMove(MK_LBUTTON, CPoint(x + 10, zero + 20));
    EXPECT_LT(v.CursorVelocity, 0.0f) << "below the zero line";
    View().OnLButtonUp(0, CPoint(x + 10, zero + 20));
    EXPECT_EQ(v.CursorActive, 0);
    EXPECT_EQ(v.Frozen, 1) << "a click on the spectrum does not unfreeze";
    Click(OnButton(9, +1));
    EXPECT_EQ(v.Frozen, 0);
}

TEST_F(PointerDragQa, SizeHandleDragZoomsTheSpectrum)
{
    StartAndPaint();
    CDopplerView& v = Dop();
    ASSERT_FALSE(v.SizeHandleRect.IsRectEmpty()) << "the handle is drawn while the mouse is in use";
    const CPoint grab = v.SizeHandleRect.CenterPoint();
    View().OnMouseMove(0, grab);
    View().OnLButtonDown(MK_LBUTTON, grab);
    EXPECT_EQ(v.SpectrumSizeDrag, 1);
    // The scale follows the ratio of the pointer's height to the grab height: grabbed at y = 300
    // and dragged to 450 it becomes 1.5. The tolerance absorbs whole-pixel rounding.
    View().OnMouseMove(MK_LBUTTON, CPoint(grab.x, grab.y + grab.y / 2));
    EXPECT_NEAR(v.SpectrumScale, 1.5f, 0.05f);
    View().OnLButtonUp(0, CPoint(grab.x, grab.y + grab.y / 2));
    EXPECT_EQ(v.SpectrumSizeDrag, 0);
    // Further ticks after the release must not put the old scale back.
    NormalTicks(2);
    EXPECT_NEAR(v.SpectrumScale, 1.5f, 0.05f);
}

TEST_F(PointerDragQa, BilateralClickChoosesTheSideAndItsView)
{
    StartAndPaint();
    CDopplerView& v = Dop();
    View().ExecuteCommand(L"_dop_dual_");
    NormalTicks(2);
    ASSERT_EQ(v.DualDisplay, 1);
    const int x = v.SpectrumLeft + 300;
    // Channel1Top separates the two bands: 20 px below it selects side 0 with the right view, 20
    // px above it side 1 with the left view.
    Click(CPoint(x, v.Channel1Top + 20));
    EXPECT_EQ(v.ActiveSide, 0);
    EXPECT_EQ(g_pActiveImg, g_pImgRight);
    Click(CPoint(x, v.Channel1Top - 20));
    EXPECT_EQ(v.ActiveSide, 1);
    EXPECT_EQ(g_pActiveImg, g_pImgLeft);
    EXPECT_EQ(v.ActiveChannel(), v.Channel2);
    // A button click afterwards acts on the chosen side's channel.
    const float depth2 = v.Channel2->Depth;
    Click(OnButton(0, +1));
    EXPECT_EQ(v.ActiveSide, 1) << "a button press chooses no side";
    EXPECT_FLOAT_EQ(v.Channel2->Depth, depth2 + 2.0f);
}

TEST_F(PointerDragQa, MModeClickAtTheTopPicksTheStartDepth)
{
    StartAndPaint();
    CDopplerView& v = Dop();
    View().ExecuteCommand(L"_dop_mmode_");
    NormalTicks(2);
    ASSERT_EQ(v.MModeDisplay, 1);
    ASSERT_NE(g_pActiveImg, nullptr);
    const int start = static_cast<int>(g_pActiveImg->MModeStart_mm);
    Click(CPoint(v.SpectrumLeft + 300, v.ImageTop + 1));
    // The picked depth is held within 24 to 86, so a start of 20 gives 24 while a start of 30
    // stays 30.
    EXPECT_FLOAT_EQ(v.Channel1->Depth, static_cast<float>(std::clamp(start, 24, 86)));
    // The offset of 255 picture rows is scaled like the spectrum, which puts this click near the
    // lower end of the depth range, where the cap of 86 can take effect.
    Click(CPoint(v.SpectrumLeft + 300, v.ImageTop + static_cast<int>(255 * v.SpectrumScale)));
    EXPECT_LE(v.Channel1->Depth, 86.0f);
    EXPECT_GT(v.Channel1->Depth, static_cast<float>(start));
}

TEST_F(PointerDragQa, ProbeDragOnThePictureMovesTheProbe)
{
    StartAndPaint();
    CImg* img = g_pActiveImg;
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(img->Shown, 1);
    // The header is held by reference, so later reads see the moved probe; y0 keeps the starting
    // value for comparison.
    const SegFileHeader& h = img->Header();
    const float y0 = h.ProbeY_mm;
    const CPoint grab = ToWindow(*img, h.ProbeX_mm - 15.0f, h.ProbeY_mm);
    View().OnMouseMove(0, grab);
    View().OnLButtonDown(MK_LBUTTON, grab);
    ASSERT_EQ(img->ProbeGrabbed, 1);
    // The 5 mm step is rounded to whole pixels, so the expected travel is worked back from dy. At
    // 2.5 pixels per mm, 12.5 becomes 13, and two steps move the probe 26 / 2.5 = 10.4 mm, not 10.
    const int dy = static_cast<int>(std::lround(5.0f * img->PixelsPerMm()));
    // Moving up in the window raises ProbeY_mm. Two moves are sent so that a step counted twice
    // would show in the total.
    View().OnMouseMove(MK_LBUTTON, CPoint(grab.x, grab.y - dy));
    View().OnMouseMove(MK_LBUTTON, CPoint(grab.x, grab.y - 2 * dy));
    View().OnLButtonUp(0, CPoint(grab.x, grab.y - 2 * dy));
    EXPECT_NEAR(h.ProbeY_mm, y0 + 2.0f * static_cast<float>(dy) / img->PixelsPerMm(), 0.01f)
        << "the frame's second DragProbe call moves nothing more";
    EXPECT_EQ(img->ProbeGrabbed, 0);
}

TEST_F(PointerDragQa, HiddenReadoutsLeaveNoTextBehind)
{
    StartAndPaint();
    NormalTicks(40);  // a few beats: the readouts hold text
    CDopplerView& v = Dop();
    CDC* dc = View().GetViewDC();
    ASSERT_NE(dc, nullptr);
    // This pixel lies inside the column measured below and serves as its empty colour, so it has
    // to be free of text.
    const COLORREF panel = dc->GetPixel(v.PanelRight - 8, v.Channel1Top + 4);
    // The readout column above the clock.
    const CRect column(v.PanelRight - v.RightMargin + 2, v.Channel1Top + 2, v.PanelRight - 7,
                       v.Channel1Bottom - 40);
    // Each comparison adds 0 or 1, so the result is the number of pixels that differ from the
    // panel colour.
    auto ink = [&] {
        int n = 0;
        for (int y = column.top; y < column.bottom; ++y)
            for (int x = column.left; x < column.right; ++x)
                n += dc->GetPixel(x, y) != panel;
        return n;
    };
    // Without this check the final count of 0 would also pass if the readouts had never been
    // drawn.
    ASSERT_GT(ink(), 50) << "depth and velocity readouts are shown";
    View().ExecuteCommand(L"_dop_vmax=2_");
    ASSERT_EQ(v.EnvelopeTraceShown, 0);
    NormalTicks(40);  // the next beats redraw the readouts
    EXPECT_EQ(ink(), 0) << "no row of the old readout texts is left";
}

TEST_F(PointerDragQa, UnfreezingRemovesTheCursorLine)
{
    StartAndPaint();
    NormalTicks(20);
    CDopplerView& v = Dop();
    CDC* dc = View().GetViewDC();
    ASSERT_NE(dc, nullptr);
    Click(OnButton(9, +1));
    ASSERT_EQ(v.Frozen, 1);
    const int y = v.ZeroLine1 - 37;
    // The span begins 100 px right of the click and stops short of the readout column, so only the
    // horizontal part of the cursor is sampled.
    const int left = v.SpectrumLeft + 300, right = v.PanelRight - v.RightMargin - 20;
    Click(CPoint(v.SpectrumLeft + 200, y));
    // The line's colour is read from the screen after the click. Had no line been drawn, this
    // would be an ordinary picture colour.
    const COLORREF line = dc->GetPixel(left, y);
    // A pixel counts only if the one 3 rows below has another colour, so a plain area of the same
    // colour scores nothing.
    auto onLine = [&] {
        int n = 0;
        for (int x = left; x < right; ++x)
            n += dc->GetPixel(x, y) == line && dc->GetPixel(x, y + 3) != line;
        return n;
    };
    ASSERT_GT(onLine(), (right - left) * 9 / 10) << "the cursor line is drawn";
    Click(OnButton(9, +1));
    ASSERT_EQ(v.Frozen, 0);
    // For a span of 500 px the line must first cover more than 450 and afterwards fewer than 125.
    // The remainder allows for picture pixels that happen to match.
    EXPECT_LT(onLine(), (right - left) / 4) << "no cursor line over the old picture";
}

TEST_F(PointerDragQa, KnobDragOnThePictureAimsTheBeamAndTheSpectrumFollows)
{
    StartAndPaint();
    CImg* img = g_pActiveImg;
    ASSERT_NE(img, nullptr);
    const SegFileHeader& h = img->Header();
    const float a1 = h.A1_rad;
    // The handle's position is in picture coordinates and has to be converted to window pixels
    // before it can be clicked.
    const CPoint knob = ToWindow(*img, img->Handle.X, img->Handle.Y);
    View().OnMouseMove(0, knob);
    View().OnLButtonDown(MK_LBUTTON, knob);
    ASSERT_EQ(img->KnobGrabbed, 1);
    // Dragging the knob 6 mm to the right, in two moves, must lower the angle by more than 0.05
    // rad, about 3 degrees.
    const int dx = static_cast<int>(std::lround(6.0f * img->PixelsPerMm()));
    View().OnMouseMove(MK_LBUTTON, CPoint(knob.x + dx / 2, knob.y));
    View().OnMouseMove(MK_LBUTTON, CPoint(knob.x + dx, knob.y));
    View().OnLButtonUp(0, CPoint(knob.x + dx, knob.y));
    EXPECT_EQ(img->KnobGrabbed, 0);
    EXPECT_LT(h.A1_rad, a1 - 0.05f) << "the beam turned with the knob";
    // The ticks after the release check that the frame does not take hold of the knob again.
    NormalTicks(2);
    EXPECT_EQ(img->KnobGrabbed, 0);
}

TEST_F(PointerDragQa, DepthButtonShowsTheChosenSidesDepth)
{
    StartAndPaint();
    CDopplerView& v = Dop();
    View().ExecuteCommand(L"_dop_dual_");
    NormalTicks(2);
    ASSERT_EQ(v.DualDisplay, 1);
    const int x = v.SpectrumLeft + 300;
    Click(CPoint(x, v.Channel1Top + 20));
    ASSERT_EQ(v.ActiveSide, 0);
    // Three clicks move the right side's depth away from the left's. With equal depths the button
    // text could not tell which side it shows.
    for (int i = 0; i < 3; ++i)
        Click(OnButton(0, +1));
    const float right = v.Channel1->Depth;
    // The button text drops the decimals, so the expected value is truncated in the same way.
    EXPECT_EQ(v.GetParamText(0), std::to_wstring(static_cast<int>(right)));
    Click(CPoint(x, v.Channel1Top - 20));
    ASSERT_EQ(v.ActiveSide, 1);
    EXPECT_NE(v.Channel2->Depth, right);
    EXPECT_EQ(v.GetParamText(0), std::to_wstring(static_cast<int>(v.Channel2->Depth)));
    Click(CPoint(x, v.Channel1Top + 20));
    EXPECT_EQ(v.GetParamText(0), std::to_wstring(static_cast<int>(right)));
}

TEST_F(PointerDragQa, HidingThePictureTakesItOffTheScreen)
{
    StartAndPaint();
    CImg* img = g_pActiveImg;
    ASSERT_NE(img, nullptr);
    CDC* dc = View().GetViewDC();
    ASSERT_NE(dc, nullptr);
    const COLORREF background = RGB(34, 64, 80);
    // The box is inset by 2 px to leave out the picture's edge and covers only its upper part.
    const CRect pic(img->PicLeft + 2, img->PicTop + 2, img->PicRight - 2, img->PicTop + 200);
    auto pictureInk = [&] {
        int n = 0;
        // Every second pixel in both directions is sampled, so a count of 1000 stands for roughly
        // 4000 pixels of picture.
        for (int y = pic.top; y < pic.bottom; y += 2)
            for (int x = pic.left; x < pic.right; x += 2)
                n += dc->GetPixel(x, y) != background;
        return n;
    };
    ASSERT_GT(pictureInk(), 1000) << "the picture is drawn";
    // The same command hides the picture here and shows it again below, so the value 2 acts as a
    // toggle.
    View().ExecuteCommand(L"_img_display=2_");
    NormalTicks(3);
    ASSERT_EQ(img->Shown, 0);
    EXPECT_EQ(pictureInk(), 0) << "hidden";
    View().ExecuteCommand(L"_img_display=2_");
    NormalTicks(3);
    ASSERT_EQ(img->Shown, 1);
    EXPECT_GT(pictureInk(), 1000) << "shown again";
}

TEST_F(PointerDragQa, ToolReadoutIsWrittenAgainRightAfterThePanelIsRedrawn)
{
    StartAndPaint();
    NormalTicks(40);  // beats measured: the pressure readout holds a value
    CChildView& v = View();
    ASSERT_GT(v.m_toolReadoutCount, 0) << "the main tools carry the pressure readout";
    CDC* dc = v.GetViewDC();
    ASSERT_NE(dc, nullptr);
    // Readout slots are counted from 1, so index 1 is the first one in use.
    const ToolRecord& t = v.m_tools.Tools[v.m_toolReadoutTool[1]];
    const float s = v.m_toolPanelScale;
    const int split = g_pDrawKit->SplitX;
    // Tool coordinates are relative to the panel: they are scaled first and then shifted by the
    // split and the panel's top. With a split of 1232 and a scale of 0.5, a Left of 100 lands at
    // 1282.
    const CRect box(split + static_cast<int>(t.Left * s), v.m_toolPanelTop + static_cast<int>(t.Top * s),
                    split + static_cast<int>(t.Right * s), v.m_toolPanelTop + static_cast<int>(t.Bottom * s));
    auto redInk = [&] {
        int n = 0;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x) {
                const COLORREF c = dc->GetPixel(x, y);
                // Strong red with limited green identifies the readout's digits; blue is not
                // tested.
                n += GetRValue(c) > 200 && GetGValue(c) < 150;
            }
        return n;
    };
    ASSERT_GT(redInk(), 30) << "the readout is shown";
    // A tool click redraws the panel (tool states change).
    g_ToolRefresh = 1;
    // Only two ticks are allowed, one for the redraw and one for the readout. A longer wait could
    // let the next beat rewrite the value and hide a missing update.
    NormalTicks(1);
    NormalTicks(1);
    EXPECT_GT(redInk(), 30) << "written again on the next tick, not a beat later";
}
