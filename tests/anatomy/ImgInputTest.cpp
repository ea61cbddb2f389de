// Pointer input on the generated TR-1001 view: what a press grabs, the probe
// drag along the skin, the knob drag, depth steps, touch settling and the pane
// width setters.
#include "ImgViewFixture.h"
#include "app/kit/Settings.h"

#include <cmath>

namespace {

// Calls the pointer handlers directly with a null window. The handlers keep the grab in flags of
// the image, which the tests read and clear.
class ImgInput : public ImgView {
protected:
    void Press(CPoint p) { img->HandleLButtonDown(nullptr, p.x, p.y); }
    // A grabbed probe gets the same point twice, so the second call has to find no distance left
    // to move.
    void Move(CPoint p)
    {
        img->HandleMouseMove(nullptr, p.x, p.y);
        if (img->ProbeGrabbed)
            img->DragProbe(p.x, p.y);  // as the main view does
    }
    // Stands in for the button release by clearing four grab flags. The sector and pinch flags are
    // not among them; the tests that set those clear them themselves.
    void Release()
    {
        img->KnobGrabbed = 0;
        img->ProbeGrabbed = 0;
        img->PictureScrollGrabbed = 0;
        img->PaneResize = 0;
    }
    // Window px per mm of the picture.
    float K() const { return img->PixelsPerMm(); }
};

}  // namespace

// Knob and probe point coincide here, so a press is equally far from both and the order of the
// checks decides: knob first, then probe, then scroll. The limits lie between 9 and 15 mm and
// between 15 and 30 mm.
TEST_F(ImgInput, PressGrabsKnobProbeOrScrollByDistance)
{
    // Beam straight into the picture: the knob lies over the probe point.
    ASSERT_NEAR(img->Handle.X, img->Header().ProbeX_mm, 1e-3);
    struct Case {
        const char* Name;
        float Dx_mm;
        int Knob, Probe, Scroll, Used;
    };
    const Case cases[] = {
        {"on the knob", 0.0f, 1, 0, 0, 1},
        {"9 mm off: still the knob", 9.0f, 1, 0, 0, 1},
        {"15 mm off: the probe", 15.0f, 0, 1, 0, 1},
        {"30 mm off: picture scroll", 30.0f, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const CPoint p = ToWindow(img->Header().ProbeX_mm - c.Dx_mm, img->Header().ProbeY_mm);
        EXPECT_EQ(img->HandleLButtonDown(nullptr, p.x, p.y), c.Used);
        EXPECT_EQ(img->KnobGrabbed, c.Knob);
        EXPECT_EQ(img->ProbeGrabbed, c.Probe);
        EXPECT_EQ(img->PictureScrollGrabbed, c.Scroll);
        EXPECT_EQ(img->Inside, 1);
        // A flag left set would show up in the next case's checks.
        Release();
    }
    EXPECT_EQ(img->HandleLButtonDown(nullptr, img->PicRight + 5, img->PicTop + 5), 0)
        << "right of the picture";
    EXPECT_EQ(img->HandleLButtonDown(nullptr, img->PicLeft + 5, img->PicTop - 5), 0) << "above the picture";
}

TEST_F(ImgInput, ProbeDragFollowsTheSkinAndChangesTheHitList)
{
    // Taken as a copy, since the drag fills the channel's hit list anew.
    const std::set<int> before = HitSamples();
    ASSERT_FALSE(before.empty()) << "the default probe insonates a vessel";
    // A reference, so h shows the dragged position, while x0 and y0 keep the start.
    const SegFileHeader& h = img->Header();
    const float x0 = h.ProbeX_mm, y0 = h.ProbeY_mm;
    // 15 mm beside the probe is out of the knob's reach but within the probe's.
    const CPoint grab = ToWindow(x0 - 15.0f, y0);
    Press(grab);
    ASSERT_EQ(img->ProbeGrabbed, 1);
    // 10 mm toward +y (up on the picture) in two moves.
    const int dy = static_cast<int>(std::lround(5.0f * K()));
    Move(CPoint(grab.x, grab.y - dy));
    Move(CPoint(grab.x, grab.y - 2 * dy));
    const float moved = 2.0f * static_cast<float>(dy) / K();
    // The probe moves by the pointer's travel and keeps its 15 mm offset from it; jumping to the
    // pointer would change X.
    EXPECT_NEAR(h.ProbeX_mm, x0, 1e-3);
    EXPECT_NEAR(h.ProbeY_mm, y0 + moved, 1e-3);
    EXPECT_NEAR(h.ProbeZ_mm, img->InterpolateProbeSurfaceZ(h.ProbeX_mm, h.ProbeY_mm), 1e-3) << "on the skin";
    EXPECT_NE(HitSamples(), before);
    EXPECT_EQ(img->RedrawRequest, 1);
    // The second call of a move (the main view's) moves nothing more.
    img->DragProbe(grab.x, grab.y - 2 * dy);
    EXPECT_NEAR(h.ProbeY_mm, y0 + moved, 1e-3);
    Release();
}

TEST_F(ImgInput, ProbeDragOffTheSkinIsIgnoredAndLeavingThePictureEndsIt)
{
    const SegFileHeader& h = img->Header();
    const float x0 = h.ProbeX_mm, y0 = h.ProbeY_mm, z0 = h.ProbeZ_mm;
    const CPoint grab = ToWindow(x0 - 15.0f, y0);
    Press(grab);
    ASSERT_EQ(img->ProbeGrabbed, 1);
    // 150 mm away lies beyond the probe surface grid.
    const int far = static_cast<int>(150.0f * K());
    ASSERT_LT(grab.x - far, img->PicRight);
    // Held one pixel inside the picture, because a point outside would end the grab instead of
    // testing the skin limit.
    const CPoint off(std::max(img->PicLeft + 1, grab.x - far), grab.y);
    // Makes sure the target has no surface: InterpolateProbeSurfaceZ gives a value near 0 off the
    // grid, far below the height of the skin.
    ASSERT_LE(std::fabs(img->InterpolateProbeSurfaceZ(x0 - static_cast<float>(grab.x - off.x) / K(), y0)),
              1.0f);
    Move(off);
    // Exact comparison: a rejected move leaves the three coordinates untouched, not merely close.
    EXPECT_EQ(h.ProbeX_mm, x0);
    EXPECT_EQ(h.ProbeY_mm, y0);
    EXPECT_EQ(h.ProbeZ_mm, z0);
    img->DragProbe(img->PicRight + 10, grab.y);
    EXPECT_EQ(img->ProbeGrabbed, 0) << "leaving the picture ends the grab";
}

TEST_F(ImgInput, TrackingKeepsTheSampleVolumeOnItsTarget)
{
    img->SvTracking = 1;
    // Copied before the drag, because moving the probe recomputes Gate.
    const Point3 gate = img->Gate[0];
    const CPoint grab = ToWindow(img->Header().ProbeX_mm - 15.0f, img->Header().ProbeY_mm);
    Press(grab);
    Move(CPoint(grab.x, grab.y - static_cast<int>(std::lround(4.0f * K()))));
    // Re-aimed at the old gate 0: the new gate lies close to it (the beam vector is not unit length).
    EXPECT_NEAR(img->Gate[0].X, gate.X, 0.5);
    EXPECT_NEAR(img->Gate[0].Y, gate.Y, 0.5);
    EXPECT_LT(img->Header().A2_rad, 0.0f) << "the probe moved up: the beam tilts down";
}

TEST_F(ImgInput, KnobDragAimsTheBeamWithinReach)
{
    const SegFileHeader& h = img->Header();
    const float R = h.HandleRadius_mm;
    // Keeps the 6 mm move below well inside the reach of 0.97 R, which is more than 19.4 mm.
    ASSERT_GT(R, 20.0f);
    // Pressing exactly on the knob leaves no offset between pointer and knob, and the knob starts
    // over the probe, so the travel equals the knob's distance from the probe.
    const CPoint knob = KnobPoint();
    Press(knob);
    ASSERT_EQ(img->KnobGrabbed, 1);
    const std::set<int> before = HitSamples();
    const int dx = static_cast<int>(std::lround(6.0f * K()));
    Move(CPoint(knob.x + dx, knob.y));
    const float target = static_cast<float>(dx) / K();
    // The knob sits at radius R behind the probe, so moving it right turns the beam left, hence
    // the minus. With R = 60 mm, for example, 6 mm give asin(-0.1), about -0.100 rad.
    EXPECT_NEAR(h.A1_rad, std::asin(-target / R), 1e-3);
    EXPECT_NEAR(h.A2_rad, 0.0f, 1e-3);
    EXPECT_NE(HitSamples(), before);
    // A jump of more than 40 mm is ignored, and so is a target beyond 0.97 R.
    const float a1 = h.A1_rad;
    Move(CPoint(knob.x + static_cast<int>(45.0f * K()), knob.y));
    EXPECT_EQ(h.A1_rad, a1);
    Release();
}

TEST_F(ImgInput, DepthStepsMoveTheGatesAndChangeTheHitList)
{
    const float depth = img->GateDepth_mm[0];
    const std::set<int> before = HitSamples();
    for (int i = 0; i < 8; ++i)
        view->StepDepth(nullptr, 1);  // what the wheel does over the picture
    // One step is 1 mm. The tolerance stays well under a step for each gate check, so a lost or
    // doubled step fails.
    EXPECT_NEAR(img->GateDepth_mm[0], depth + 8.0f, 0.51f);
    EXPECT_NE(HitSamples(), before);
    for (int i = 0; i < 8; ++i)
        view->StepDepth(nullptr, -1);
    EXPECT_NEAR(img->GateDepth_mm[0], depth, 0.51f);
}

TEST_F(ImgInput, TouchMovesWaitForTheSettleTicks)
{
    const CPoint knob = KnobPoint();
    img->HandleTouchDown(nullptr, knob.x, knob.y);
    // While this count is above 0, touch moves are dropped, so a finger that is still landing does
    // not turn the beam.
    EXPECT_EQ(img->TouchSettleCount, 2);
    // Shows that the touch landed on the knob, so the later move is a knob drag.
    ASSERT_LT(img->TouchGrabLength_mm, 1.0f);
    const float a1 = img->Header().A1_rad;
    const int dx = static_cast<int>(std::lround(5.0f * K()));
    img->HandleTouchMove(nullptr, knob.x + dx, knob.y);
    EXPECT_EQ(img->Header().A1_rad, a1) << "still settling";
    // No timer runs in the test, so the count is cleared by hand.
    img->TouchSettleCount = 0;  // two ticks later
    img->HandleTouchMove(nullptr, knob.x + dx, knob.y);
    EXPECT_NE(img->Header().A1_rad, a1);
}

TEST_F(ImgInput, PaneWidthIsClampedToTheSplit)
{
    struct Case {
        int Request, Width;
    };
    // The split at 1000 gives the limits 996 and 250; 600 lies between them and passes unchanged.
    const Case cases[] = {{2000, PanelRight - 4}, {100, PanelRight / 4}, {600, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Request);
        // The number passed is used as the pane's width; the scale follows as width / PicWidth,
        // 600 / 578 = 1.038 in the last case.
        img->SetPictureHeight(nullptr, c.Request);
        EXPECT_EQ(view->AnatomyPaneWidth, c.Width);
        EXPECT_NEAR(img->Scale, static_cast<float>(c.Width) / static_cast<float>(img->PicWidth), 1e-5);
        EXPECT_EQ(img->PicRight, img->PicLeft + img->ScaledWidth);
    }
}

TEST_F(ImgInput, PaneSizePercentIsClampedOrReadFromTheSettings)
{
    struct Case {
        int Percent, Stored, Width;
    };
    // Percent of the split at 1000, limited to 25 to 75: 10 gives 250 and 90 gives 750. A request
    // of 0 reads the setting; the stored 80 lies out of range and yields 62 percent, 620, not the
    // limit 750.
    const Case cases[] = {{10, 0, 250}, {90, 0, 750}, {40, 0, 400}, {0, 80, 620}};
    // The test writes to the real settings, so the present value is kept for restoring; 62 stands
    // in if there is none.
    int saved = 62;
    const bool had = IniReadInt("insosize=", &saved);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Percent);
        if (c.Stored)
            IniWriteInt("insosize=", c.Stored);
        img->SetPictureSizePercent(c.Percent);
        EXPECT_EQ(view->AnatomyPaneWidth, c.Width);
    }
    IniWriteInt("insosize=", had ? saved : 62);  // later runs in this settings folder see the old value
}

TEST_F(ImgInput, IconTwoSwitchesBetweenTheInsonationAndDefaultToolSets)
{
    // No drawing has placed the icons, so the rectangle (left, top, right, bottom) is set by hand
    // around the point pressed below.
    img->IconRect[1][0] = 500;
    img->IconRect[1][1] = 100;
    img->IconRect[1][2] = 545;
    img->IconRect[1][3] = 152;
    g_ToolSetIndex = 0x100;
    EXPECT_EQ(img->HandleLButtonDown(nullptr, 520, 120), 1);
    EXPECT_EQ(g_ToolSetIndex, 0x102);
    EXPECT_EQ(img->HandleLButtonDown(nullptr, 520, 120), 1);
    EXPECT_EQ(g_ToolSetIndex, 0x100);
    // The tool set is global and the fixture does not reset it.
    g_ToolSetIndex = 0;
}

TEST_F(ImgInput, PictureScrollFollowsThePointer)
{
    const CPoint p = ToWindow(img->Header().ProbeX_mm - 30.0f, img->Header().ProbeY_mm);
    Press(p);
    ASSERT_EQ(img->PictureScrollGrabbed, 1);
    // Start values after the press, so what is read later comes from the moves alone.
    img->ScrollOffset = 0;
    img->RedrawRequest = 0;
    Move(CPoint(p.x, p.y + 20));
    EXPECT_EQ(img->ScrollOffset, 20);
    EXPECT_EQ(img->RedrawRequest, 1);
    // Scroll adds the travel since the last pointer position. Measured from the press each time,
    // the same point would add 20 again and give 40.
    Move(CPoint(p.x, p.y + 20));
    EXPECT_EQ(img->ScrollOffset, 20) << "no change without a move";
    Release();
}

TEST_F(ImgInput, ResizeGripDragSetsThePaneWidthWithinItsLimits)
{
    img->IconRect[0][0] = img->PicRight - 45;
    img->IconRect[0][1] = img->PicTop;
    img->IconRect[0][2] = img->PicRight;
    img->IconRect[0][3] = img->PicTop + 31;
    const CPoint grip(img->PicRight - 10, img->PicTop + 10);
    Press(grip);
    ASSERT_EQ(img->PaneResize, 1);
    struct Case {
        int Dx, Width;
    };
    // Widths count from the pane and pointer at the press, not from the previous case: 578 - 100 =
    // 478, while 578 + 2000 and 578 - 2000 end at the limits 996 and 250. A clamped case therefore
    // does not shift the next one.
    for (const Case c :
         {Case{-100, PaneWidth - 100}, Case{2000, PanelRight - 4}, Case{-2000, PanelRight / 4}}) {
        SCOPED_TRACE(c.Dx);
        Move(CPoint(grip.x + c.Dx, grip.y));
        EXPECT_EQ(view->AnatomyPaneWidth, c.Width);
        EXPECT_EQ(img->PicRight - img->PicLeft, img->ScaledWidth);
    }
    Release();
}

TEST_F(ImgInput, SectorHandleTurnsTheColourSectorAroundTheProbe)
{
    // The two modes under which the sector handle is offered.
    view->ColourImageMode = 1;
    g_MouseMode = 1;
    g_DrawingEnabled = 1;
    CMemoryDC dc(1000, 800);
    img->DrawOriginX = img->PicLeft;
    img->DrawOriginY = img->PicTop;
    // Drawing places SectorHandleRect and its centre, so it has to come before the press that aims
    // at them.
    img->DrawRectangularProbe(&dc);
    const int* r = img->SectorHandleRect;
    ASSERT_GT(r[2], r[0]);
    Press(CPoint((r[0] + r[2]) / 2, (r[1] + r[3]) / 2));
    ASSERT_EQ(img->SectorGrabbed, 1);
    // Straight above the probe point: +90 degrees; 45 degrees below on the right: -45.
    const int cx = img->SectorHandleCenterX, cy = img->SectorHandleCenterY;
    // The angle comes from the direction alone: atan2(100, 0) is pi / 2, and (100, -100) gives -pi
    // / 4 although that point is farther away. Window y is turned over so that up is positive.
    Move(CPoint(cx, cy - 100));
    EXPECT_NEAR(img->SteerAngle, 1.5707964f, 1e-4);
    Move(CPoint(cx + 100, cy + 100));
    EXPECT_NEAR(img->SteerAngle, -0.7853982f, 1e-4);
    img->SectorGrabbed = 0;
    view->ColourImageMode = 0;
}

TEST_F(ImgInput, TwoFingerGestures)
{
    // Beside the picture: spreading the fingers narrows the pane; coinciding fingers change nothing.
    const int x = img->PicRight + 50, y = img->PicTop + 100;
    img->HandleTwoFingerDown(x - 100, y, x + 100, y);
    ASSERT_EQ(img->PinchBeside, 1);
    // The spread grows from 200 to 400 px, so the width becomes 578 * 200 / 400 = 289.
    img->HandleTwoFingerMove(nullptr, x - 200, y, x + 200, y);
    EXPECT_EQ(view->AnatomyPaneWidth, PaneWidth / 2);
    const int width = view->AnatomyPaneWidth;
    // A finger distance of 0 gives no usable ratio, so the width stays as it is.
    img->HandleTwoFingerMove(nullptr, x, y, x, y);
    EXPECT_EQ(view->AnatomyPaneWidth, width);
    img->PinchBeside = 0;

    // Around the probe: the probe follows the finger midpoint along the skin.
    img->SetPictureHeight(nullptr, PaneWidth);
    const CPoint p = ProbePoint();
    img->HandleTwoFingerDown(p.x - 60, p.y, p.x + 60, p.y);
    ASSERT_LT(img->FingerOffsetLength_mm, 1.0f);
    const float y0 = img->Header().ProbeY_mm;
    const int dy = static_cast<int>(std::lround(4.0f * K()));
    // Both fingers move alike: their distance stays 120 px and the midpoint alone carries the
    // probe.
    img->HandleTwoFingerMove(nullptr, p.x - 60, p.y - dy, p.x + 60, p.y - dy);
    EXPECT_NEAR(img->Header().ProbeY_mm, y0 + static_cast<float>(dy) / K(), 0.5f);
    EXPECT_NEAR(img->Header().ProbeZ_mm,
                img->InterpolateProbeSurfaceZ(img->Header().ProbeX_mm, img->Header().ProbeY_mm), 1e-3);
}
