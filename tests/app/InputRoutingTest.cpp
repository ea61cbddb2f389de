// Mouse and wheel routing at known points of the 1920 x 1080 layout: which
// region a click, move or wheel reaches, the split drag and its limits, the
// touch lock-out, the splash shortcut and the cursors.

#include "FrameFixture.h"

#include "app/ToolPanel.h"
#include "doppler/DopplerChannel.h"

#include <cmath>
#include <string>

namespace {

class InputRouting : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        g_ToolRefresh = 0;
    }

    void StartAndPaint()
    {
        ASSERT_NO_FATAL_FAILURE(FrameFixture::StartAndPaint());
        ASSERT_EQ(g_pDrawKit->SplitX, 1232);
    }

    // A press and release without a move over the point first.
    void Click(CPoint p)
    {
        View().OnLButtonDown(MK_LBUTTON, p);
        View().OnLButtonUp(0, p);
    }

    // Client point at the centre of a tool of the shown set.
    CPoint ToolCentre(int tool)
    {
        const CChildView& v = View();
        const ToolRecord& t = v.m_tools.Tools[tool];
        const float s = v.m_toolPanelScale;
        return CPoint(g_pDrawKit->SplitX + static_cast<int>((t.Left + t.Right) / 2 * s),
                      v.m_toolPanelTop + static_cast<int>((t.Top + t.Bottom) / 2 * s));
    }

    int FindTool(const wchar_t* command)
    {
        const CChildView& v = View();
        for (int i = 0; i < v.m_tools.Count; ++i)
            if (std::wstring(v.m_tools.Tools[i].Command) == command)
                return i;
        return -1;
    }

    float Depth() { return View().m_dopplerView.ActiveChannel()->Depth; }
};

TEST_F(InputRouting, SplashClickStartsPhaseTwoOnTheNextTick)
{
    Open();
    View().OnLButtonDown(0, CPoint(500, 500));  // before the first tick: no effect
    EXPECT_EQ(View().m_startupCountdown, StartupPhase1Due);
    Tick();  // phase 1
    ASSERT_EQ(View().m_startupCountdown, 3);
    View().OnLButtonDown(0, CPoint(500, 500));
    EXPECT_EQ(View().m_startupCountdown, StartupPhase2Due);
    Tick();
    EXPECT_EQ(View().m_startupCountdown, 0);
}

TEST_F(InputRouting, ClicksReachTheirRegions)
{
    StartAndPaint();
    CChildView& v = View();
    const CDopplerView& dop = v.m_dopplerView;

    // Tool panel: the Doppler-set tool switches the set (loaded at the next tick).
    const int dopset = FindTool(L"_set_dopset_");
    ASSERT_GE(dopset, 0);
    Click(ToolCentre(dopset));
    EXPECT_EQ(g_ToolSetIndex & ToolSetNumberMask, ToolSetDop);
    Tick();
    EXPECT_EQ(v.m_toolShownSet, ToolSetDop);

    // Page column above the panel, on no item: the page drag starts; the release ends it.
    v.OnLButtonDown(0, CPoint(1500, 300));
    EXPECT_EQ(v.m_pageDragActive, 1);
    EXPECT_EQ(v.m_pageDragLastY, 300);
    v.OnLButtonUp(0, CPoint(1500, 300));
    EXPECT_EQ(v.m_pageDragActive, 0);

    // Doppler button bar: the depth button acts on release.
    ASSERT_GT(dop.ButtonBottom, dop.ButtonTop);
    const float depth = Depth();
    const CPoint button(dop.SpectrumLeft + 10, dop.ButtonTop + 2);
    v.OnLButtonDown(0, button);
    EXPECT_EQ(dop.PressedButton, 0);
    EXPECT_EQ(Depth(), depth);
    v.OnLButtonUp(0, button);
    EXPECT_EQ(dop.PressedButton, -1);
    EXPECT_NE(Depth(), depth);

    // Diagram panel (anatomy view hidden, so the picture test passes the click on):
    // a press starts the hold with the point relative to the panel.
    g_pActiveImg->Shown = 0;
    v.m_acmd.Shown = 1;
    const CPoint diagram(v.m_acmd.Left + 30, v.m_acmd.Top + 20);
    ASSERT_LT(diagram.x, g_pDrawKit->SplitX);
    v.OnLButtonDown(0, diagram);
    EXPECT_EQ(v.m_acmd.Pressed, 1);
    EXPECT_EQ(v.m_acmd.PressX, 30);
    EXPECT_EQ(v.m_acmd.PressY, 20);
    EXPECT_EQ(v.m_acmd.HoldCount, 0);
    v.OnLButtonUp(0, diagram);
    EXPECT_EQ(v.m_acmd.Pressed, 0);
}

TEST_F(InputRouting, TouchLockoutIgnoresButtonsButReleaseEndsDrags)
{
    StartAndPaint();
    CChildView& v = View();
    g_MouseMode = 0;
    v.m_touchLockout = 3;
    v.OnLButtonDown(0, CPoint(1500, 300));
    EXPECT_EQ(v.m_pageDragActive, 0);
    EXPECT_EQ(g_MouseMode, 0);
    EXPECT_EQ(v.m_buttonDown, 1);

    v.m_gestureActive = 1;
    v.m_ebook.Items.GrabbedSlider = 2;
    v.m_dopplerView.PressedButton = 1;
    v.OnLButtonUp(0, CPoint(1500, 300));
    EXPECT_EQ(v.m_gestureActive, 0);
    EXPECT_EQ(v.m_ebook.Items.GrabbedSlider, -1);
    EXPECT_EQ(v.m_dopplerView.PressedButton, 1);  // button actions wait for the lock-out to end
    v.m_dopplerView.PressedButton = -1;

    // The tick counts the lock-out down; then clicks count again.
    NormalTicks(3);
    EXPECT_EQ(v.m_touchLockout, 0);
    v.OnLButtonDown(0, CPoint(1500, 300));
    EXPECT_EQ(v.m_pageDragActive, 1);
    EXPECT_EQ(g_MouseMode, 1);
}

TEST_F(InputRouting, SplitHandleIsPlacedAndDrawnForTheMouse)
{
    StartAndPaint();
    CChildView& v = View();
    CDrawKit& kit = *g_pDrawKit;
    ASSERT_EQ(g_MouseMode, 1);
    EXPECT_EQ(v.m_ebook.SplitHandleRect, CRect(2, 2, 55, 32));  // the small handle below 2500 px
    // Drawn over the page at its place, and a press on it starts the split drag.
    CDC* dc = Window().GetDC();
    const COLORREF paper = dc->GetPixel(kit.SplitX + 200, kit.PageTop + 200);
    EXPECT_NE(dc->GetPixel(kit.SplitX + 6, kit.PageTop + 6), paper);
    v.m_trd.Shown = 0;
    v.OnLButtonDown(0, CPoint(kit.SplitX + 10, kit.PageTop + 10));
    EXPECT_EQ(v.m_gestureActive, 1);
    v.OnLButtonUp(0, CPoint(kit.SplitX + 10, kit.PageTop + 10));
    EXPECT_EQ(v.m_gestureActive, 0);

    // With touch as the pointer the header leaves the rectangle empty.
    g_MouseMode = 0;
    CDC pageDC;
    pageDC.CreateCompatibleDC(dc);
    pageDC.SelectObject(&v.m_ebook.PageBitmap);
    v.m_ebook.DrawPageHeader(&pageDC);
    EXPECT_EQ(v.m_ebook.SplitHandleRect.Width(), 0);
    g_MouseMode = 1;
}

TEST_F(InputRouting, SplitDragIsHeldWithinItsLimits)
{
    StartAndPaint();
    CChildView& v = View();
    CDrawKit& kit = *g_pDrawKit;
    v.m_trd.Shown = 0;
    v.m_ebook.SplitHandleRect = CRect(0, 10, 20, 60);
    const CPoint handle(kit.SplitX + 5, kit.PageTop + 20 - v.m_ebook.ScrollOffset);
    v.OnLButtonDown(0, handle);
    ASSERT_EQ(v.m_gestureActive, 1);
    EXPECT_EQ(v.m_splitDragOffset, -5);
    EXPECT_EQ(v.m_dopplerView.Frozen, 1);

    struct Case {
        int x;
        int split;
    };
    const Case moves[] = {{1400, 1395}, {100, 960}, {-500, 960}, {1900, 1632}, {5000, 1632}};
    for (const Case& c : moves) {
        SCOPED_TRACE(c.x);
        v.OnMouseMove(MK_LBUTTON, CPoint(c.x, 300));
        EXPECT_EQ(kit.SplitX, c.split);
        EXPECT_EQ(kit.PageRight, 1920);
        EXPECT_EQ(v.m_ebook.TextWidth, 1920 - c.split);
    }
    // Released near 45 % of the width: the share goes to its lower limit.
    v.OnMouseMove(MK_LBUTTON, CPoint(869, 300));
    v.OnLButtonUp(0, CPoint(869, 300));
    EXPECT_EQ(v.m_gestureActive, 0);
    EXPECT_FLOAT_EQ(kit.DopplerShare, 0.5f);
    EXPECT_EQ(v.m_dopplerView.PageRelayoutRequest, 1);
    EXPECT_EQ(v.m_dopplerView.RelayoutRequest, 1);
    EXPECT_EQ(v.m_dopplerView.Frozen, 0);  // the drag's own freeze is undone
    NormalTicks(4);

    // At 90 % the share is 0.85; a spectrum the user froze stays frozen.
    v.ExecuteCommand(L"_dop_freeze=1_");
    ASSERT_EQ(v.m_dopplerView.Frozen, 1);
    const CPoint again(kit.SplitX + 5, kit.PageTop + 20 - v.m_ebook.ScrollOffset);
    v.OnLButtonDown(0, again);
    ASSERT_EQ(v.m_gestureActive, 1);
    v.OnMouseMove(MK_LBUTTON, CPoint(1728, 300));
    v.OnLButtonUp(0, CPoint(1728, 300));
    EXPECT_FLOAT_EQ(kit.DopplerShare, 0.85f);
    EXPECT_EQ(v.m_dopplerView.Frozen, 1);
}

TEST_F(InputRouting, WheelScrollsPageOrDiagramOrStepsTheDepth)
{
    StartAndPaint();
    CChildView& v = View();

    // Over the Doppler panel: one notch is one depth step.
    v.OnMouseMove(0, CPoint(300, 40));
    ASSERT_LT(40, v.m_dopplerView.AnatomyTop);
    const float depth = Depth();
    v.OnMouseWheel(0, WHEEL_DELTA, CPoint(0, 0));
    EXPECT_FLOAT_EQ(Depth(), depth + 1.0f);
    v.OnMouseWheel(0, -WHEEL_DELTA, CPoint(0, 0));
    EXPECT_FLOAT_EQ(Depth(), depth);

    // Over a page that fits its column nothing scrolls and the depth stays.
    v.m_ebook.ContentHeight = v.m_ebook.ColumnHeight - 10;
    v.m_ebook.ScrollOffset = 0;
    v.OnMouseMove(0, CPoint(1500, 300));
    v.OnMouseWheel(0, -WHEEL_DELTA, CPoint(0, 0));
    EXPECT_EQ(v.m_ebook.ScrollOffset, 0);
    EXPECT_FLOAT_EQ(Depth(), depth);

    // A taller page scrolls 120 pixels a notch, within its range.
    v.m_ebook.ContentHeight = v.m_ebook.ColumnHeight + 200;
    v.OnMouseWheel(0, -WHEEL_DELTA, CPoint(0, 0));
    EXPECT_EQ(v.m_ebook.ScrollOffset, 120);
    v.OnMouseWheel(0, -WHEEL_DELTA, CPoint(0, 0));
    EXPECT_EQ(v.m_ebook.ScrollOffset, 200);
    v.OnMouseWheel(0, 3 * WHEEL_DELTA, CPoint(0, 0));
    EXPECT_EQ(v.m_ebook.ScrollOffset, 0);
    v.m_ebook.ContentHeight = 0;

    // Over the diagram panel: 30 pixels a notch.
    CACmd& d = v.m_acmd;
    d.Shown = 1;
    d.ContentHeight = 4000;
    d.Zoom = 1.0f;
    d.ScrollOffset = 0;
    d.Bottom = std::max(d.Bottom, d.Top + 200);
    v.OnMouseMove(0, CPoint(d.Left + 10, d.Top + 10));
    v.OnMouseWheel(0, -WHEEL_DELTA, CPoint(0, 0));
    EXPECT_EQ(d.ScrollOffset, 30);
    EXPECT_EQ(d.ScrollRedrawArmed, 0);
    EXPECT_FLOAT_EQ(Depth(), depth);
}

TEST_F(InputRouting, CursorsFollowThePointer)
{
    StartAndPaint();
    CChildView& v = View();
    // Page item 0 is clickable like any other.
    v.m_ebook.Items.Count = std::max(v.m_ebook.Items.Count, 1);
    v.m_ebook.Items.Items[0].Command = L"_layout=1";
    v.m_ebook.Items.Items[0].Kind[PageKindHeading] = 0;
    v.m_ebook.Items.HoveredItem = 0;
    v.m_cursorMode = 0;
    EXPECT_TRUE(v.OnSetCursor());
    EXPECT_EQ(v.m_cursorMode, 1);
    v.m_ebook.Items.HoveredItem = -1;
    v.OnSetCursor();
    EXPECT_EQ(v.m_cursorMode, 0);
    v.m_cursorMode = 2;
    v.OnSetCursor();
    EXPECT_EQ(v.m_cursorMode, 2);
    v.m_cursorMode = 0;

    // Over a tool the hand stays (the tool panel set it); in the simulator column the hover ends.
    v.OnMouseMove(0, ToolCentre(1));
    EXPECT_EQ(v.m_toolHandCursor, 1);
    EXPECT_EQ(v.m_hoverTool, 1);
    v.OnMouseMove(0, CPoint(200, 200));
    EXPECT_EQ(v.m_toolHandCursor, 0);
    EXPECT_EQ(v.m_hoverTool, -1);
    EXPECT_EQ(v.m_ebook.Items.HoveredItem, -1);
}

TEST_F(InputRouting, DoubleClickActsAsAClickAndRightButtonReleasesTheProbe)
{
    StartAndPaint();
    CChildView& v = View();
    v.OnLButtonDblClk(0, CPoint(1500, 300));
    EXPECT_EQ(v.m_pageDragActive, 1);
    EXPECT_EQ(v.m_buttonDown, 1);
    v.OnLButtonUp(0, CPoint(1500, 300));

    g_pActiveImg->ProbeGrabbed = 1;
    v.OnRButtonDown(0, CPoint(200, 200));
    EXPECT_EQ(g_MouseMode, 1);
    v.OnRButtonUp(0, CPoint(200, 200));
    EXPECT_EQ(g_pActiveImg->ProbeGrabbed, 0);
}

TEST_F(InputRouting, MovesDuringATouchOnlyReachTheToolPanel)
{
    StartAndPaint();
    CChildView& v = View();
    v.m_touchActive = 1;
    v.m_gestureActive = 1;
    const int split = g_pDrawKit->SplitX;
    v.OnMouseMove(0, CPoint(1500, 300));
    EXPECT_EQ(g_pDrawKit->SplitX, split);
    v.OnMouseMove(0, ToolCentre(1));
    EXPECT_EQ(v.m_hoverTool, 1);
    v.m_touchActive = 0;
    v.m_gestureActive = 0;
}

}  // namespace

#include "app/HeadlessRunner.h"

namespace {

TEST(InputRoutingRunner, MouseOptions)
{
    struct Case {
        std::vector<std::string> args;
        bool ok;
        int count;
    };
    const Case cases[] = {
        {{"--click", "3:1262,1000"}, true, 1},
        {{"--move", "1:10,20", "--wheel", "2:300,40,-2"}, true, 2},
        {{"--click", "0:1,2"}, false, 0},
        {{"--click", "3:1"}, false, 0},
        {{"--click", "3:1,2x"}, false, 0},
        {{"--wheel", "3:1,2"}, false, 0},
        {{"--move"}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        std::vector<char*> argv{const_cast<char*>("kyv-headless")};
        for (const std::string& a : c.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        HeadlessOptions o;
        std::string error;
        EXPECT_EQ(ParseHeadlessOptions(static_cast<int>(argv.size()), argv.data(), &o, &error), c.ok)
            << error;
        if (c.ok) {
            EXPECT_EQ(static_cast<int>(o.mouseActions.size()), c.count);
        }
    }
    HeadlessOptions o;
    std::string error;
    char* argv[] = {const_cast<char*>("kyv-headless"), const_cast<char*>("--wheel"),
                    const_cast<char*>("7:300,40,-2")};
    ASSERT_TRUE(ParseHeadlessOptions(3, argv, &o, &error));
    EXPECT_EQ(o.mouseActions[0].tick, 7);
    EXPECT_EQ(o.mouseActions[0].x, 300);
    EXPECT_EQ(o.mouseActions[0].y, 40);
    EXPECT_EQ(o.mouseActions[0].notches, -2);
    EXPECT_EQ(o.mouseActions[0].kind, HeadlessOptions::MouseKind::Wheel);
}

}  // namespace
