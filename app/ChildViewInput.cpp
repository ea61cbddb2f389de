// Touch routing of the main view: the touch frames are read (at most seven
// fingers count) and turned into one-finger down, move and up events, two-finger
// gestures and the three-finger variant, each routed by screen region like the
// mouse. Every touch event locks the mouse messages a touch produces out for a
// few ticks, so that no touch acts twice. The mouse routing is in
// app/InputRouting.cpp.

#include "app/ChildView.h"

#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Touch frames report hundredths of a screen pixel.
constexpr int TouchUnitsPerPixel = 100;
// Ticks after a lift during which the picture's touch moves do not aim the knob.
constexpr int TouchLiftSettleTicks = 4;
// The touch grab offset's length after a lift (mm; above the scroll threshold).
constexpr float LiftGrabLength_mm = 100.0f;
// Split limits of the two-finger split move: the page column keeps this much, the
// simulator column at least half of the client.
constexpr int MinPageColumn_px = 200;
// Smallest finger distance a pinch divides by, px (both fingers on one point).
constexpr float MinFingerDistance_px = 1.0f;
// A trend pinch scales a strip's span by the finger distance's ratio within these,
// and the span stays within the strips' range.
constexpr float MinTrendPinchRatio = 0.25f, MaxTrendPinchRatio = 4.0f;
constexpr float TrendMinSpan = 15.0f, TrendMaxSpan = 400.0f;

CDrawKit& Kit() { return *g_pDrawKit; }

float Distance(int x0, int y0, int x1, int y1)
{
    return std::hypot(static_cast<float>(x1 - x0), static_cast<float>(y1 - y0));
}

// The frozen spectrum's area, where a touch or click picks the raw view's column.
bool InSpectrumArea(const CDopplerView& v, int x, int y)
{
    return y >= 0 && y <= v.Channel1Bottom && x >= v.SpectrumLeft && x <= v.PanelRight;
}

// The spectrum bands (both in the bilateral display), where a pinch zooms the spectrum.
bool InSpectrumRect(const CDopplerView& v, int x, int y)
{
    return x >= v.SpectrumLeft && x <= v.PanelRight - v.RightMargin && y >= v.ImageTop &&
        y <= v.Channel1Bottom;
}

bool OnPicture(const CImg* img, int x, int y) { return img && x < img->PicRight && y > img->PicTop; }

}  // namespace

// ---------------------------------------------------------------- frames

void CChildView::OnTouch(const TOUCHINPUT* inputs, int count)
{
    // Eight or more fingers are ignored before anything of the frame is read.
    if (!inputs || count <= 0 || count >= MaxTouchContacts)
        return;
    m_touchCount = count;
    for (int i = 0; i < count; ++i) {
        const TOUCHINPUT& in = inputs[i];
        const int x = static_cast<int>(in.x / TouchUnitsPerPixel) - m_windowOrigin.x;
        const int y = static_cast<int>(in.y / TouchUnitsPerPixel) - m_windowOrigin.y;
        m_touchX[i] = x;
        m_touchY[i] = y;
        m_touchId[i] = in.dwID;
        m_touchFlags[i] = in.dwFlags;
        const bool down = in.dwFlags & TOUCHEVENTF_DOWN;
        const bool move = in.dwFlags & TOUCHEVENTF_MOVE;
        if (count == 1) {
            if (down)
                OnTouchDown(x, y);
            if (move && (x != m_touchLast[0] || y != m_touchLast[1])) {
                OnTouchMove(x, y);
                m_touchLast[0] = x;
                m_touchLast[1] = y;
            }
        } else if (count == 2 && i == 1) {
            if (down) {
                OnTwoFingerDown(m_touchX[0], m_touchY[0], x, y);
                RememberTouchPoints(2);
            }
            if (move && TouchPointsMoved(2)) {
                OnTwoFingerMove(m_touchX[0], m_touchY[0], x, y);
                RememberTouchPoints(2);
            }
        } else if (count == 3 && i == 2) {
            if (down)
                OnTouchDown(x, y);  // a third finger acts as a tap
            if (move && TouchPointsMoved(3)) {
                OnThreeFingerMove();
                RememberTouchPoints(3);
            }
        }
        if (in.dwFlags & TOUCHEVENTF_UP)
            OnTouchUp(x, y);
    }
}

bool CChildView::TouchPointsMoved(int points) const
{
    for (int k = 0; k < points; ++k)
        if (m_touchX[k] != m_touchLast[2 * k] || m_touchY[k] != m_touchLast[2 * k + 1])
            return true;
    return false;
}

void CChildView::RememberTouchPoints(int points)
{
    for (int k = 0; k < points; ++k) {
        m_touchLast[2 * k] = m_touchX[k];
        m_touchLast[2 * k + 1] = m_touchY[k];
    }
}

// Three fingers over the picture: the first two drive its two-finger gesture, the third its drag.
void CChildView::OnThreeFingerMove()
{
    m_touchLockout = m_touchLockoutTicks;
    CImg* img = g_pActiveImg;
    if (!OnPicture(img, m_touchX[0], m_touchY[0]))
        return;
    CDC* dc = GetViewDC();
    img->HandleTwoFingerMove(dc, m_touchX[0], m_touchY[0], m_touchX[1], m_touchY[1]);
    img->HandleTouchMove(dc, m_touchX[2], m_touchY[2]);
}

// ---------------------------------------------------------------- one finger

void CChildView::OnTouchDown(int x, int y)
{
    m_touchActive = 1;
    m_touchHold = 1;
    m_acmd.PressScrollOffset = m_acmd.ScrollOffset;
    m_touchLockout = m_touchLockoutTicks;
    m_hoverTicks = 0;
    if (!PressPassesStartup())
        return;
    RouteTouchDown(x, y);
    // The design dialog's picture picks its control point wherever the touch went before.
    CImg* img = g_pActiveImg;
    if (img && img->DesignOpen && x > img->DesignArea[0] && x < img->DesignArea[2] &&
        y > img->DesignArea[1] && y < img->DesignArea[3])
        img->PickControlPointSv(GetViewDC(), x, y);
}

void CChildView::RouteTouchDown(int x, int y)
{
    CDC* dc = GetViewDC();
    const CDrawKit& kit = Kit();
    const int split = kit.SplitX;
    CImg* img = g_pActiveImg;
    m_dopplerView.TwoFingerSv = 1;
    m_touchOnPicture = 0;

    if (OnPageArrowClick(x, y))
        return;
    g_MouseMode = 0;
    if (m_trd.Shown && x < split && m_trd.HandleLButtonDown(dc, x, y))
        return;
    if (m_emb.RawShown)
        m_emb.HandleLButtonDown(dc, x, y);
    const CWaveDisplay& wave = m_waveDisplay;
    if (wave.Shown && x > wave.Left && x < wave.Right && y > wave.Top && y < wave.Bottom)
        m_waveDisplay.HandleLButtonDown(dc, x, y);
    // Doppler buttons and the spectrum act at once on a tap.
    if (x < split && y < m_dopplerView.ButtonBottom)
        m_dopplerView.HandleClick(dc, x, y);
    if (img && img->Shown && OnPicture(img, x, y)) {
        img->HandleTouchDown(dc, x, y);
        m_touchOnPicture = 1;
    }
    PressDiagram(dc, x, y, split);
    if (m_dopplerView.ColourImageMode && m_dopplerView.HandleKyviClick(dc, x, y))
        return;
    if (m_dopplerView.Frozen && InSpectrumArea(m_dopplerView, x, y)) {
        if (m_emb.RawShown)
            m_emb.DrawRawSignal(dc, x);
        return;
    }
    // The page column ends above the tool panel: a tool's tap must not reach the page under it.
    if (x > split && y > kit.PageTop && y < kit.PageBottom)
        TouchPageItem(x, y);
}

// A tap in the page column: sliders are grabbed, links followed (without a
// drag), other items clicked; elsewhere on the page a touch drag scrolls.
void CChildView::TouchPageItem(int x, int y)
{
    PageItemTable& items = m_ebook.Items;
    if (items.HasSliders) {
        const int slider = HitTestSlider(x, y);
        if (slider >= 0) {
            items.GrabbedSlider = slider;
            return;
        }
    }
    const int n = items.Count;
    const int i = HitTestPage(x, y);
    auto startDrag = [&] {
        m_touchDragStart = CPoint(x, y);
        m_pageDragLastY = y;
    };
    if (const PageButton button = PressPageButton(i); button != PageButton::None) {
        if (button == PageButton::Back)
            startDrag();
    } else if (i < 0) {
        startDrag();
    } else if (i < n && i < PageItemCapacity) {
        const PageItem& item = items.Items[i];
        if (item.Kind[PageKindPageLink]) {
            const std::wstring command = item.Command;
            OnPageLinkCommand(command.c_str());
        } else if (!item.Kind[PageKindSlider]) {
            OnPageItemClick(i);
        }
    }
}

void CChildView::OnTouchMove(int x, int y)
{
    m_touchLockout = m_touchLockoutTicks;
    m_touchActive = 1;
    if (m_startupCountdown > 0 || !g_pDrawKit)
        return;
    CDC* dc = GetViewDC();
    const CDrawKit& kit = Kit();
    const int split = kit.SplitX;
    CImg* img = g_pActiveImg;

    if (m_dopplerView.MModeDisplay || m_dopplerView.Frozen)
        m_dopplerView.HandleDrag(dc, x, y);
    if (img && img->Shown && OnPicture(img, x, y))
        img->HandleTouchMove(dc, x, y);

    if (x > split && y < kit.PageBottom) {
        if (m_ebook.Items.GrabbedSlider >= 0) {
            OnSliderDrag(x);
            return;
        }
        const int excess = m_ebook.ContentHeight - m_ebook.ColumnHeight;
        if (excess > 0 && m_touchDragStart.y != 0) {
            m_ebook.ScrollOffset = std::clamp(m_ebook.ScrollOffset + m_pageDragLastY - y, 0, excess);
            m_pageDragLastY = y;
            RedrawPage();
        }
    }
    if (m_emb.RawShown) {
        if (m_dopplerView.Frozen && InSpectrumArea(m_dopplerView, x, y)) {
            m_emb.DrawRawSignal(dc, x);
            return;
        }
        if (y > m_emb.RawTop)
            m_emb.HandleMouseMove(dc, x, y);
    }
    if (x < split && y > m_acmd.Top && x > m_acmd.Left && m_acmd.Shown)
        m_acmd.Scroll(dc, y);
    if (m_trd.Shown && x < split)
        m_trd.HandleMouseMove(dc, x, y);
    DragWaveRange(dc, y);
}

void CChildView::OnTouchUp(int x, int y)
{
    m_touchLockout = m_touchLockoutTicks;
    m_touchHold = 0;
    m_dopplerView.TwoFingerSv = 0;
    if (m_startupCountdown > 0 || !g_pDrawKit) {
        m_touchActive = 0;
        return;
    }
    CDC* dc = GetViewDC();
    const int split = Kit().SplitX;
    CImg* img = g_pActiveImg;

    if (m_ebook.PointerOverReload && x > split) {
        m_ebook.PointerOverReload = 0;
        const std::wstring name = m_ebook.CurrentPageName;
        OpenPage(name.c_str());
    }
    // Tools act when the finger is lifted.
    if (y > m_toolPanelTop && x > split)
        OnToolPanelClick(x, y);
    // The picture's touch state ends with the touch that began on it, wherever it is lifted.
    if (img && (OnPicture(img, x, y) || m_touchOnPicture)) {
        ResetPictureTouch(img);
        m_acmd.SelectNearestSegments(dc);
    }
    m_touchOnPicture = 0;
    if (img && img->PinchBeside) {
        ResetPictureTouch(img);
        m_acmd.SelectNearestSegments(dc);
        g_ToolRefresh = 1;
    }
    m_touchDragStart = CPoint(0, 0);
    if (m_dopplerView.ImageZoomDrag || m_dopplerView.SpectrumSizeDrag) {
        RelayoutBelowSpectrum(dc);
    }
    if (m_gestureActive)
        EndSplitDrag(dc);
    if (img && (img->PaneResize || m_gestureActive || img->PinchBeside)) {
        ReloadActiveViewLayout(dc);
        g_ToolRefresh = 1;
    }
    // Every drag ends with the lift, also one that left the pane it began in.
    EndPointerDrags();
    ReleaseDiagramHold(dc, x, y);
    m_hoverTicks = 0;
    m_touchActive = 0;
}

void CChildView::ResetPictureTouch(CImg* img)
{
    img->TouchSettleCount = TouchLiftSettleTicks;
    img->TouchGrabX_mm = img->TouchGrabY_mm = 0.0f;
    img->TouchGrabLength_mm = LiftGrabLength_mm;
    img->PictureScrollGrabbed = 0;
}

// ---------------------------------------------------------------- two fingers

// Where the anatomy picture begins: below the colour image while it is shown.
int CChildView::TouchPictureTop() const
{
    if (m_dopplerView.ColourImageMode)
        return m_dopplerView.ImageHeight;
    return g_pActiveImg ? g_pActiveImg->PicTop : 0;
}

void CChildView::OnTwoFingerDown(int x0, int y0, int x1, int y1)
{
    m_touchLockout = m_touchLockoutTicks;
    m_dopplerView.TwoFingerSv = 1;
    if (m_startupCountdown > 0 || !g_pDrawKit)
        return;
    CDC* dc = GetViewDC();
    const CDrawKit& kit = Kit();
    const int split = kit.SplitX;
    const int mx = (x0 + x1) >> 1, my = (y0 + y1) >> 1;
    const float d = Distance(x0, y0, x1, y1);
    CImg* img = g_pActiveImg;

    if (img && img->Shown && x0 < split && y0 > TouchPictureTop())
        img->HandleTwoFingerDown(x0, y0, x1, y1);
    if (mx > split && my > kit.PageTop) {
        m_twoFingerStartDistance = d;
        BeginSplitMove(dc);
    }
    if (InSpectrumRect(m_dopplerView, mx, my)) {
        m_dopplerView.SpectrumSizeDrag = 1;
        m_dopplerView.SpectrumPinchRef = d / std::max(0.01f, m_dopplerView.SpectrumScale);
    }
    if (m_dopplerView.ColourImageMode && m_dopplerView.KyviAreaRect().PtInRect(CPoint(mx, my)))
        m_dopplerView.BeginKyviGesture(x0, y0, x1, y1);
    if (m_trd.Shown && mx < split && x0 < split && x1 < split && mx >= m_trd.PlotLeft)
        BeginTrendPinch(x0, y0, x1, y1);
    if (m_emb.RawShown && mx < split && x0 < split && x1 < split)
        m_emb.StartPinch(x0, y0, x1, y1);
}

void CChildView::OnTwoFingerMove(int x0, int y0, int x1, int y1)
{
    m_touchLockout = m_touchLockoutTicks;
    if (m_startupCountdown > 0 || !g_pDrawKit)
        return;
    CDC* dc = GetViewDC();
    const CDrawKit& kit = Kit();
    const int split = kit.SplitX;
    const int mx = (x0 + x1) >> 1, my = (y0 + y1) >> 1;
    // Both fingers on one point pinch as far as a pixel apart.
    const float d = std::max(MinFingerDistance_px, Distance(x0, y0, x1, y1));
    CImg* img = g_pActiveImg;

    const int trendTop = m_trd.FullScreen ? 0 : m_dopplerView.ButtonBottom;
    if (m_trd.Shown && mx < split && my > trendTop && !(TrendBesidePicture() && img && mx < img->PicRight)) {
        MoveTrendPinch(x0, y0, x1, y1);
        return;
    }
    if (m_emb.RawShown && mx < split && my > m_emb.RawTop) {
        m_emb.HandleTwoFingerMove(dc, x0, y0, x1, y1);
        return;
    }
    if (m_gestureActive) {
        // Spreading the fingers moves the split to the left.
        const float f = 0.5f * m_twoFingerStartDistance / d + 0.5f;
        const int width = kit.ClientWidth;
        int splitX = static_cast<int>(std::min(static_cast<float>(m_splitDragStart) * f, 1.0e6f));
        if (splitX > width - MinPageColumn_px)
            splitX = width - MinPageColumn_px;
        else if (splitX < width / 2)
            splitX = width / 2;
        MoveSplit(splitX);
    }
    if (img && img->Shown && mx < split && my > TouchPictureTop()) {
        img->HandleTwoFingerMove(dc, x0, y0, x1, y1);
        return;
    }
    if (m_dopplerView.ColourImageMode && m_dopplerView.KyviAreaRect().PtInRect(CPoint(mx, my)))
        m_dopplerView.HandleTwoFingerMove(dc, x0, y0, x1, y1);
    if (m_dopplerView.SpectrumSizeDrag && InSpectrumRect(m_dopplerView, mx, my))
        m_dopplerView.HandleTwoFingerMove(dc, x0, y0, x1, y1);
}

// ---------------------------------------------------------------- trend pinch

bool CChildView::TrendBesidePicture() const { return m_trd.SideBySide(); }

// Two fingers in one strip of the trend: that strip's scale and position follow them.
void CChildView::BeginTrendPinch(int x0, int y0, int x1, int y1)
{
    CTrd& t = m_trd;
    t.DownPoint = CPoint((x0 + x1) >> 1, (y0 + y1) >> 1);
    const int strips = std::clamp(t.StripCount, 0, TrendMaxStrips);
    auto stripAt = [&](int y) {
        for (int s = strips - 1; s >= 0; --s)
            if (t.StripTop[s] < y && y < t.StripBottom[s])
                return s;
        return -1;
    };
    // Fingers in two strips pinch nothing, not even the strip the first finger chose.
    const int s0 = stripAt(y0);
    if (s0 < 0 || s0 != stripAt(y1)) {
        t.SelectedStrip = -1;
        return;
    }
    t.SelectedStrip = s0;
    t.PinchStartDistance = Distance(x0, y0, x1, y1);
    for (int s = 0; s < strips; ++s) {
        t.SpanCopy[s] = t.StripSpan[s];
        t.BottomCopy[s] = t.StripBottomValue[s];
    }
    t.PlotDrag = 1;
}

void CChildView::MoveTrendPinch(int x0, int y0, int x1, int y1)
{
    CTrd& t = m_trd;
    const int s = t.SelectedStrip;
    const int split = Kit().SplitX;
    const int mx = (x0 + x1) >> 1, my = (y0 + y1) >> 1;
    if (s < 0 || s >= std::clamp(t.StripCount, 0, TrendMaxStrips) || x0 >= split || x1 >= split ||
        mx < t.PlotLeft)
        return;
    const float d = std::max(MinFingerDistance_px, Distance(x0, y0, x1, y1));
    const float ratio = std::clamp(t.PinchStartDistance / d, MinTrendPinchRatio, MaxTrendPinchRatio);
    const float span = std::clamp(ratio * t.SpanCopy[s], TrendMinSpan, TrendMaxSpan);
    const float scale = t.StripScale[s];
    const float shift = scale > 0.0f ? static_cast<float>(my - t.DownPoint.y) / scale : 0.0f;
    t.StripSpan[s] = span;
    t.StripBottomValue[s] = t.BottomCopy[s] - 0.5f * (span - t.SpanCopy[s]) + shift;
    const int layout = t.TrendLayoutIndex;
    if (layout >= 0 && layout < TrendLayoutCount) {
        t.TrendSpanTable[s][layout] = span;
        t.TrendBottomTable[s][layout] = t.StripBottomValue[s];
    }
    t.Layout(s);
    t.RedrawRequest = s;
}
