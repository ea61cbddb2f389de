// Touch through the whole frame at 1920 x 1080: fingers go in as the window's
// touch frames (followed by the mouse messages a touch produces), as a trainee
// on a touch screen uses the simulator: tools act on the lift and once, Doppler
// buttons at once, the probe moves with two fingers, a pinch moves the split,
// three fingers work only on the picture, eight fingers do nothing, and the
// mouse is locked out for eight ticks after a touch.

#include "FrameFixture.h"

#include "anatomy/ACmd.h"
#include "anatomy/Img.h"
#include "anatomy/SegFile.h"
#include "doppler/DopplerChannel.h"
#include "model/CompartmentNames.h"

#include <cmath>
#include <cwchar>
#include <string>

namespace {

class TouchInput : public FrameFixture {
protected:
    // One finger event at a client pixel, delivered by the window as it delivers a touch.
    void Finger(InjectedInput kind, long long id, CPoint p)
    {
        const CRect client = Window().GetClientRect();
        Window().InjectFinger(kind, id, (static_cast<float>(p.x) + 0.5f) / static_cast<float>(client.Width()),
                              (static_cast<float>(p.y) + 0.5f) / static_cast<float>(client.Height()));
        Window().PumpOnce(0);
    }
    void Down(long long id, CPoint p) { Finger(InjectedInput::FingerDown, id, p); }
    void Move(long long id, CPoint p) { Finger(InjectedInput::FingerMove, id, p); }
    void Up(long long id, CPoint p) { Finger(InjectedInput::FingerUp, id, p); }
    void Tap(CPoint p)
    {
        Down(1, p);
        Up(1, p);
    }

    // Point on Doppler button i: d = +1 upper half, -1 lower half.
    CPoint OnButton(int i, int d)
    {
        const CRect r = Dop().ButtonRect(i);
        const int m = (Dop().ButtonTop + Dop().ButtonBottom) / 2;
        return CPoint((r.left + r.right) / 2,
                      d > 0 ? (Dop().ButtonTop + m) / 2 : (m + Dop().ButtonBottom) / 2);
    }

    // Centre of the shown set's tool whose command holds key.
    CPoint OnTool(const wchar_t* key)
    {
        CChildView& v = View();
        for (int i = 0; i < v.m_tools.Count; ++i)
            if (std::wcsstr(v.m_tools.Tools[i].Command, key))
                return v.ToolScreenBox(i).CenterPoint();
        ADD_FAILURE() << "no tool for the key";
        return CPoint(0, 0);
    }

    // A window point on page item i (command holding key), -1 -1 when none is on screen.
    CPoint OnPageItem(const wchar_t* key, bool slider = false)
    {
        CChildView& v = View();
        const CDrawKit& kit = *g_pDrawKit;
        for (int i = 0; i < v.m_ebook.Items.Count; ++i) {
            if (v.m_ebook.Items.Items[i].Command.find(key) == std::wstring::npos)
                continue;
            for (int y = kit.PageTop + 1; y < kit.PageBottom; y += 2)
                for (int x = kit.SplitX + 1; x < kit.ClientWidth; x += 2)
                    if ((slider ? v.HitTestSlider(x, y) : v.HitTestPage(x, y)) == i)
                        return CPoint(x, y);
        }
        return CPoint(-1, -1);
    }

    void OpenPageAndPaint(const wchar_t* name)
    {
        View().OpenPage(name);
        NormalTicks(4);
    }

    // A point in the page column where no page item lies.
    CPoint OnPage() const
    {
        const CDrawKit& kit = *g_pDrawKit;
        return CPoint((kit.SplitX + kit.ClientWidth) / 2, (kit.PageTop + kit.PageBottom) / 2);
    }
};

TEST_F(TouchInput, TapOnAToolActsOnTheLiftExactlyOnce)
{
    StartAndPaint();
    const CPoint freeze = OnTool(L"_freeze=2_");
    Down(1, freeze);
    NormalTicks(2);  // the finger rests on the tool
    EXPECT_EQ(Dop().Frozen, 0) << "tools act when the finger is lifted";
    Up(1, freeze);
    EXPECT_EQ(Dop().Frozen, 1) << "and only once (a second action would unfreeze)";
    NormalTicks(10);
    Tap(freeze);
    EXPECT_EQ(Dop().Frozen, 0);

    // Under the tool panel the start page goes on with links: a tool's tap reaches none of them.
    CChildView& v = View();
    v.OpenPage(L"10-Start.txt");
    v.ExecuteCommand(L"_set_dopset_");
    NormalTicks(10);
    CPoint under(-1, -1);
    for (int y = v.m_toolPanelTop + 1; y < g_pDrawKit->ClientHeight && under.x < 0; y += 2)
        for (int x = g_pDrawKit->SplitX + 1; x < g_pDrawKit->ClientWidth && under.x < 0; x += 2) {
            const int i = v.HitTestPage(x, y);
            if (i < 0 || i >= v.m_ebook.Items.Count || !v.m_ebook.Items.Items[i].Kind[PageKindPageLink])
                continue;
            for (int t = 0; t < v.m_tools.Count; ++t)
                if (v.ToolScreenBox(t).PtInRect(CPoint(x, y)) &&
                    std::wcsstr(v.m_tools.Tools[t].Command, L"_dop_"))
                    under = CPoint(x, y);
        }
    ASSERT_GE(under.x, 0) << "a Doppler tool lies over a link further down the page";
    NormalTicks(10);
    Tap(under);
    EXPECT_EQ(v.m_ebook.CurrentPageName, L"10-Start.txt");
}

TEST_F(TouchInput, TapOnTheDepthButtonStepsAtOnceAndOnce)
{
    StartAndPaint();
    CDopplerChannel* c = Dop().ActiveChannel();
    ASSERT_NE(c, nullptr);
    const float depth = c->Depth;
    Down(1, OnButton(0, +1));
    EXPECT_FLOAT_EQ(c->Depth, depth + 2.0f) << "Doppler buttons act on the touch";
    Up(1, OnButton(0, +1));
    EXPECT_FLOAT_EQ(c->Depth, depth + 2.0f);
    EXPECT_EQ(Dop().PressedButton, -1);
    Tap(OnButton(0, -1));
    EXPECT_FLOAT_EQ(c->Depth, depth);
}

TEST_F(TouchInput, MouseClickWithinEightTicksOfATouchIsIgnored)
{
    StartAndPaint();
    CDopplerChannel* c = Dop().ActiveChannel();
    const float depth = c->Depth;
    Tap(OnButton(0, +1));
    ASSERT_FLOAT_EQ(c->Depth, depth + 2.0f);
    NormalTicks(7);
    Click(OnButton(0, +1));
    EXPECT_FLOAT_EQ(c->Depth, depth + 2.0f) << "7 ticks after the touch";
    NormalTicks(1);
    Click(OnButton(0, +1));
    EXPECT_FLOAT_EQ(c->Depth, depth + 4.0f) << "8 ticks after the touch";
    EXPECT_EQ(g_MouseMode, 1);
}

TEST_F(TouchInput, TwoFingersOnTheProbeMoveItAlongTheSkin)
{
    StartAndPaint();
    CImg* img = g_pActiveImg;
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(img->Shown, 1);
    const SegFileHeader& h = img->Header();
    const float x0 = h.ProbeX_mm, y0 = h.ProbeY_mm;
    const CPoint probe = ToWindow(*img, h.ProbeX_mm, h.ProbeY_mm);
    const int spread = static_cast<int>(std::lround(6.0f * img->PixelsPerMm()));
    const int step = static_cast<int>(std::lround(2.0f * img->PixelsPerMm()));
    CPoint a(probe.x - spread, probe.y), b(probe.x + spread, probe.y);
    Down(1, a);
    Down(2, b);
    for (int k = 1; k <= 3; ++k) {
        a.y -= step;
        b.y -= step;
        Move(1, a);
        Move(2, b);
    }
    Up(1, a);
    Up(2, b);
    // Up on the picture is +y in the model: 6 mm up, as far as the skin allows.
    EXPECT_GT(h.ProbeY_mm, y0 + 3.0f);
    EXPECT_NEAR(h.ProbeX_mm, x0, 1.0f);
    EXPECT_GT(std::fabs(h.ProbeZ_mm), 1.0f) << "on the skin";
    EXPECT_NEAR(h.ProbeZ_mm, img->InterpolateProbeSurfaceZ(h.ProbeX_mm, h.ProbeY_mm), 0.01f);
    EXPECT_EQ(img->PaneResize, 0);
}

TEST_F(TouchInput, TwoFingersAwayFromTheProbeSizeThePicture)
{
    StartAndPaint();
    CImg* img = g_pActiveImg;
    ASSERT_NE(img, nullptr);
    const SegFileHeader& h = img->Header();
    const int width = Dop().AnatomyPaneWidth > 0 ? Dop().AnatomyPaneWidth : img->ScaledWidth;
    ASSERT_GT(width, 0);
    // 40 mm below the probe: too far to move it, so the pinch sizes the pane.
    const CPoint mid = ToWindow(*img, h.ProbeX_mm, h.ProbeY_mm - 40.0f);
    Down(1, CPoint(mid.x - 60, mid.y));
    Down(2, CPoint(mid.x + 60, mid.y));
    ASSERT_EQ(img->PaneResize, 1);
    const float x0 = h.ProbeX_mm, y0 = h.ProbeY_mm;
    Move(1, CPoint(mid.x - 45, mid.y));
    Move(2, CPoint(mid.x + 45, mid.y));
    EXPECT_NEAR(img->PaneWidth, width * 90 / 120, 2) << "closer fingers, a narrower pane";
    EXPECT_EQ(h.ProbeX_mm, x0);
    EXPECT_EQ(h.ProbeY_mm, y0);
    const int pinched = img->PaneWidth;
    Up(1, CPoint(mid.x - 45, mid.y));
    Up(2, CPoint(mid.x + 45, mid.y));
    EXPECT_EQ(img->PaneResize, 0);
    EXPECT_EQ(img->PaneWidth, pinched) << "the view is laid out again at the new width";
}

TEST_F(TouchInput, PinchInThePageColumnMovesTheSplit)
{
    StartAndPaint();
    CDrawKit& kit = *g_pDrawKit;
    const int width = kit.ClientWidth;
    const int start = kit.SplitX;
    const CPoint mid = OnPage();
    // Spreading the fingers to twice their distance: f = 0.75, at least half the client.
    Down(1, CPoint(mid.x - 50, mid.y));
    Down(2, CPoint(mid.x + 50, mid.y));
    EXPECT_EQ(View().m_gestureActive, 1);
    Move(1, CPoint(mid.x - 100, mid.y));
    Move(2, CPoint(mid.x + 100, mid.y));
    EXPECT_EQ(kit.SplitX, std::max(width / 2, static_cast<int>(start * 0.75f)));
    Up(1, CPoint(mid.x - 100, mid.y));
    Up(2, CPoint(mid.x + 100, mid.y));
    EXPECT_EQ(View().m_gestureActive, 0);
    EXPECT_NEAR(kit.DopplerShare, std::clamp(kit.SplitX / static_cast<float>(width), 0.5f, 0.85f), 1e-4f);
    EXPECT_EQ(Dop().Frozen, 0) << "the spectrum runs again";

    // Pinching together: f = 1.5, the page column keeps 200 pixels.
    NormalTicks(10);
    const CPoint mid2 = OnPage();
    const int start2 = kit.SplitX;
    Down(1, CPoint(mid2.x - 40, mid2.y));
    Down(2, CPoint(mid2.x + 40, mid2.y));
    Move(1, CPoint(mid2.x - 20, mid2.y));
    Move(2, CPoint(mid2.x + 20, mid2.y));
    EXPECT_EQ(kit.SplitX, std::min(width - 200, static_cast<int>(start2 * 1.5f)));
    // Both fingers on one point divide by nothing.
    Move(1, mid2);
    Move(2, mid2);
    EXPECT_EQ(kit.SplitX, width - 200);
    Up(1, mid2);
    Up(2, mid2);
    EXPECT_NEAR(kit.DopplerShare, 0.85f, 1e-4f);
}

TEST_F(TouchInput, PinchOnTheSpectrumZoomsIt)
{
    StartAndPaint();
    const float scale = Dop().SpectrumScale;
    const int x = Dop().SpectrumLeft + 300, y = (Dop().Channel1Top + Dop().Channel1Bottom) / 2;
    Down(1, CPoint(x, y - 40));
    Down(2, CPoint(x, y + 40));
    ASSERT_EQ(Dop().SpectrumSizeDrag, 1);
    Move(1, CPoint(x, y - 60));
    Move(2, CPoint(x, y + 60));
    Up(1, CPoint(x, y - 60));
    Up(2, CPoint(x, y + 60));
    EXPECT_GT(Dop().SpectrumScale, scale);
    EXPECT_EQ(Dop().SpectrumSizeDrag, 0);
}

TEST_F(TouchInput, ThreeFingersWorkOnlyOnThePicture)
{
    StartAndPaint();
    CImg* img = g_pActiveImg;
    ASSERT_NE(img, nullptr);
    const SegFileHeader& h = img->Header();
    CDopplerChannel* c = Dop().ActiveChannel();
    const float depth = c->Depth;
    // Over the page column: the third finger's tap and its moves change nothing.
    const CPoint p = OnPage();
    const int split = g_pDrawKit->SplitX;
    Down(1, p);
    Down(2, CPoint(p.x + 40, p.y));
    Down(3, CPoint(p.x + 80, p.y));
    const float px = h.ProbeX_mm, py = h.ProbeY_mm;
    Move(3, CPoint(p.x + 80, p.y + 30));
    Move(1, CPoint(p.x, p.y + 30));
    EXPECT_EQ(h.ProbeX_mm, px);
    EXPECT_EQ(h.ProbeY_mm, py);
    EXPECT_FLOAT_EQ(c->Depth, depth);
    for (int id = 1; id <= 3; ++id)
        Up(id, CPoint(p.x + 40 * (id - 1), p.y + 30));
    EXPECT_EQ(g_pDrawKit->SplitX, split);

    // Over the picture: the first two fingers move the probe, as two fingers do.
    NormalTicks(10);
    const CPoint probe = ToWindow(*img, h.ProbeX_mm, h.ProbeY_mm);
    const int spread = static_cast<int>(std::lround(6.0f * img->PixelsPerMm()));
    const int step = static_cast<int>(std::lround(3.0f * img->PixelsPerMm()));
    const float y0 = h.ProbeY_mm;
    Down(1, CPoint(probe.x - spread, probe.y));
    Down(2, CPoint(probe.x + spread, probe.y));
    Down(3, CPoint(probe.x, probe.y + 3 * spread));
    Move(1, CPoint(probe.x - spread, probe.y - step));
    Move(2, CPoint(probe.x + spread, probe.y - step));
    EXPECT_GT(h.ProbeY_mm, y0 + 1.0f);
    for (int id = 1; id <= 3; ++id)
        Up(id, probe);
}

TEST_F(TouchInput, EightFingersDoNothing)
{
    StartAndPaint();
    CDopplerChannel* c = Dop().ActiveChannel();
    const float depth = c->Depth;
    // Seven fingers rest on the page column (only the first three act there).
    const CPoint p = OnPage();
    for (int id = 1; id <= 7; ++id)
        Down(id, CPoint(p.x - 60 + 20 * id, p.y));
    View().m_touchLockout = 0;
    // The eighth: its frame holds eight contacts, and nothing reads it.
    Down(8, OnButton(0, +1));
    EXPECT_FLOAT_EQ(c->Depth, depth);
    EXPECT_EQ(View().m_touchLockout, 0) << "no touch event at all";
    Move(8, OnButton(0, -1));
    Up(8, OnButton(0, -1));
    EXPECT_FLOAT_EQ(c->Depth, depth);
    EXPECT_EQ(View().m_touchLockout, 0);
    for (int id = 7; id >= 1; --id)
        Up(id, CPoint(p.x - 60 + 20 * id, p.y));
    // With seven fingers the eighth is gone: a tap acts again.
    NormalTicks(1);
    Tap(OnButton(0, +1));
    EXPECT_FLOAT_EQ(c->Depth, depth + 2.0f);
}

TEST_F(TouchInput, LiftOutsideThePaneItBeganInReleasesItsDrag)
{
    StartAndPaint();
    CImg* img = g_pActiveImg;
    ASSERT_NE(img, nullptr);
    const CPoint onPicture((img->PicLeft + img->PicRight) / 2, (img->PicTop + g_pDrawKit->ClientHeight) / 2);
    Down(1, onPicture);
    ASSERT_EQ(img->PictureScrollGrabbed, 1);
    const CPoint away = OnPage();
    Move(1, away);
    Up(1, away);
    EXPECT_EQ(img->PictureScrollGrabbed, 0);
    EXPECT_FLOAT_EQ(img->TouchGrabLength_mm, 100.0f);

    // The raw view's scale drag ends too, lifted over the page.
    NormalTicks(10);
    View().ExecuteCommand(L"_emb_showraw=1_");
    NormalTicks(2);
    ASSERT_EQ(View().m_emb.RawShown, 1);
    const CPoint onRaw(400, (View().m_emb.RawTop + View().m_emb.RawBottom) / 2);
    Down(1, onRaw);
    ASSERT_EQ(View().m_emb.ScaleDrag, 1);
    Move(1, CPoint(400, onRaw.y - 30));
    EXPECT_GT(View().m_emb.Scale[0], 0.08f) << "the drag scales the traces";
    Move(1, away);
    Up(1, away);
    EXPECT_EQ(View().m_emb.ScaleDrag, 0);
}

TEST_F(TouchInput, PinchInATrendStripScalesThatStrip)
{
    StartAndPaint();
    View().ExecuteCommand(L"_layout=33");  // the trend beside the Doppler panel
    NormalTicks(4);
    CTrd& t = View().m_trd;
    ASSERT_EQ(t.Shown, 1);
    ASSERT_GE(t.StripCount, 2);
    const int s = 1;
    const int x = (t.PlotLeft + g_pDrawKit->SplitX) / 2;
    const int mid = (t.StripTop[s] + t.StripBottom[s]) / 2;
    const int reach = (t.StripBottom[s] - t.StripTop[s]) / 3;
    const float span = t.StripSpan[s], other = t.StripSpan[0];
    // Fingers 2 reach apart, then half a reach: the span doubles.
    Down(1, CPoint(x, mid - reach));
    Down(2, CPoint(x, mid + reach));
    ASSERT_EQ(t.SelectedStrip, s);
    Move(1, CPoint(x, mid - reach / 4));
    Move(2, CPoint(x, mid + reach / 4));
    EXPECT_NEAR(t.StripSpan[s], std::min(400.0f, 4.0f * span), 0.05f * span) << "a quarter: four times";
    EXPECT_FLOAT_EQ(t.StripSpan[0], other) << "the other strips stay";
    Up(1, CPoint(x, mid - reach / 4));
    Up(2, CPoint(x, mid + reach / 4));
    EXPECT_EQ(t.SelectedStrip, -1);

    // Fingers in two strips do nothing.
    NormalTicks(10);
    const float spanNow = t.StripSpan[s];
    const float zeroNow = t.StripSpan[0];
    Down(1, CPoint(x, (t.StripTop[0] + t.StripBottom[0]) / 2));
    Down(2, CPoint(x, mid));
    Move(1, CPoint(x, (t.StripTop[0] + t.StripBottom[0]) / 2 + 20));
    Move(2, CPoint(x, mid - 20));
    EXPECT_FLOAT_EQ(t.StripSpan[s], spanNow);
    EXPECT_FLOAT_EQ(t.StripSpan[0], zeroNow);
    Up(1, CPoint(x, mid));
    Up(2, CPoint(x, mid));
}

TEST_F(TouchInput, PageButtonsActOnceAndLinksStartNoDrag)
{
    StartAndPaint();
    OpenPageAndPaint(L"41-HITS.txt");
    ASSERT_EQ(View().m_ebook.CurrentPageName, L"41-HITS.txt");
    const CPoint raw = OnPageItem(L"_emb_showraw=2_");
    ASSERT_GE(raw.x, 0) << "the page's raw-signal button is on the screen";
    Tap(raw);
    EXPECT_EQ(View().m_emb.RawShown, 1) << "a toggle that acted twice would be off again";
    NormalTicks(10);

    OpenPageAndPaint(L"10-Start.txt");
    const CPoint link = OnPageItem(L"_txt_11-Book.txt_");
    ASSERT_GE(link.x, 0);
    Down(1, link);
    EXPECT_EQ(View().m_ebook.CurrentPageName, L"11-Book.txt") << "the link is followed at the touch";
    EXPECT_EQ(View().m_touchDragStart.y, 0) << "and starts no page drag";
    Up(1, link);
    EXPECT_EQ(View().m_pageDragActive, 0);
}

TEST_F(TouchInput, PageSliderFollowsTheFingerAndIsLetGoWhereverItLifts)
{
    StartAndPaint();
    OpenPageAndPaint(L"41-HITS.txt");
    CChildView& v = View();
    CPoint knob = OnPageItem(L"_emb_freq=", true);
    if (knob.x < 0) {
        // The slider lies further down the page: scroll there.
        v.m_ebook.ScrollOffset = std::max(0, v.m_ebook.ContentHeight - v.m_ebook.ColumnHeight);
        v.RedrawPage();
        knob = OnPageItem(L"_emb_freq=", true);
    }
    ASSERT_GE(knob.x, 0) << "the rate slider is on the screen";
    v.m_emb.Rate = 10.0f;
    Down(1, knob);
    ASSERT_GE(v.m_ebook.Items.GrabbedSlider, 0);
    Move(1, CPoint(knob.x + 120, knob.y));
    NormalTicks(2);  // the sliders send their values with the tick
    EXPECT_NE(v.m_emb.Rate, 10.0f) << "the slider sets the emboli rate";
    // Lifted over the simulator column: the slider is let go.
    const CPoint away(300, 700);
    Move(1, away);
    Up(1, away);
    EXPECT_EQ(v.m_ebook.Items.GrabbedSlider, -1);
    const float rate = v.m_emb.Rate;
    Tap(OnPage());
    NormalTicks(2);
    EXPECT_EQ(v.m_emb.Rate, rate);
}

TEST_F(TouchInput, TapOnADiagramVesselInsonatesItAndAHoldOpensItsMenu)
{
    StartAndPaint();
    CACmd& d = View().m_acmd;
    ASSERT_EQ(d.Shown, 1);
    auto centre = [&](const AcmdRegionRecord* table, const char* label) {
        for (int i = 0; i < AcmdRegionCount; ++i)
            if (table[i].Used > 0 && std::string(table[i].Label) == label) {
                const AcmdRegionRecord& r = table[i];
                return CPoint(d.Left +
                                  static_cast<int>(std::lround(((r.Left + r.Right) / 2 + 0.5f) * d.Zoom)),
                              d.Top - d.ScrollOffset +
                                  static_cast<int>(std::lround(((r.Top + r.Bottom) / 2 + 0.5f) * d.Zoom)));
            }
        ADD_FAILURE() << "no region " << label;
        return CPoint(0, 0);
    };
    const CPoint aca = centre(d.Regions1, "ACA1-R-6");
    Down(1, aca);
    NormalTicks(2);
    Up(1, aca);
    NormalTicks(3);
    EXPECT_EQ(View().m_channel1.DominantCompartment, Compartment::Aca1R);
    const CPoint mcs = centre(d.Regions2, "MCS1-R");
    Down(1, mcs);
    NormalTicks(16);
    Up(1, mcs);
    EXPECT_EQ(d.MenuDrawn, 1) << "a hold of 0.8 s opens the pathology menu";
}

TEST_F(TouchInput, TapOnTheDesignPicturePicksAControlPoint)
{
    StartAndPaint();
    View().ExecuteCommand(L"_img_design=2_");
    NormalTicks(4);
    CImg* img = g_pActiveImg;
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(img->DesignOpen, 1);
    const CSegModel& s = img->Seg();
    const CRect area(img->DesignArea[0], img->DesignArea[1], img->DesignArea[2], img->DesignArea[3]);
    int k = -1;
    for (int i = s.FirstVesselPoint(); i <= s.LastPointIndex() && k < 0; ++i) {
        const CPoint p(s.PointRecords[i].UpperX, s.PointRecords[i].UpperY);
        if (p.x > area.left + 2 && p.x < area.right - 2 && p.y > area.top + 2 && p.y < area.bottom - 2)
            k = i;
    }
    ASSERT_GE(k, 0) << "a vessel point lies on the design picture";
    img->SelectedPoint = -1;
    const CPoint at(s.PointRecords[k].UpperX, s.PointRecords[k].UpperY);
    Tap(at);
    ASSERT_GE(img->SelectedPoint, 0);
    EXPECT_LE(std::hypot(s.PointRecords[img->SelectedPoint].UpperX - at.x,
                         s.PointRecords[img->SelectedPoint].UpperY - at.y),
              1.0)
        << "the point under the finger";
}

TEST_F(TouchInput, TapOnTheRawViewsInfoIconAsksForItsPage)
{
    StartAndPaint();
    CEmb& emb = View().m_emb;
    View().ExecuteCommand(L"_emb_showraw=1_");
    NormalTicks(2);
    ASSERT_EQ(emb.RawShown, 1);
    ASSERT_GT(emb.InfoRect.Width(), 0) << "the full redraw drew the frame with its icon";
    Tap(emb.InfoRect.CenterPoint());
    EXPECT_EQ(emb.HelpRequest, 1);
    EXPECT_EQ(emb.ScaleDrag, 0);
    NormalTicks(4);  // the page requests are served every fourth tick
    EXPECT_EQ(emb.HelpRequest, 0);
    EXPECT_EQ(View().m_ebook.CurrentPageName, L"41-HITS.txt");
}

TEST_F(TouchInput, TouchPointsAreHundredthsOfAPixelTruncatedBeforeTheOrigin)
{
    StartAndPaint();
    CChildView& v = View();
    v.m_windowOrigin = CPoint(1, 0);
    NormalTicks(10);
    TOUCHINPUT in;
    in.x = 299;  // 2.99 screen pixels
    in.y = 50000;
    in.dwFlags = TOUCHEVENTF_MOVE;
    v.OnTouch(&in, 1);
    EXPECT_EQ(v.m_touchX[0], 1);
    EXPECT_EQ(v.m_touchY[0], 500);
    // A frame of more than eight points is not read at all.
    TOUCHINPUT many[10];
    for (TOUCHINPUT& t : many)
        t.dwFlags = TOUCHEVENTF_DOWN;
    v.m_touchLockout = 0;
    v.OnTouch(many, 10);
    EXPECT_EQ(v.m_touchLockout, 0);
    EXPECT_EQ(v.m_touchX[0], 1) << "the frame left the stored points as they were";
}

}  // namespace
