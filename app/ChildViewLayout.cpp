// Layout and painting: the client area measured and divided among the panes,
// the full redraw in its fixed order, and the paint, size and move handlers.

#include "app/ChildView.h"

#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"

#include <string>

namespace {

// Gap between the anatomy picture and the bottom of the client area, px.
constexpr int AnatomyBottomGap_px = 8;
// Gap between the Doppler buttons and the waveform display, px.
constexpr int WaveTopGap_px = 7;
// Gap between the waveform display and the split, px.
constexpr int WaveSplitGap_px = 7;
// Margin of the window clear beyond the client area, px.
constexpr int ClearMargin_px = 20;

}  // namespace

void CChildView::LayoutWaveDisplay(CDC* dc)
{
    m_waveDisplay.Layout(dc, m_dopplerView.ButtonBottom + WaveTopGap_px);
}

void CChildView::RelayoutBelowSpectrum(CDC* dc)
{
    m_dopplerView.RelayoutRequest = 1;
    if (m_waveDisplay.Shown)
        LayoutWaveDisplay(dc);
    if (m_trd.Shown)
        m_trd.Layout(TrendAllStrips);
}

void CChildView::RecalcLayout(int pageFlag)
{
    if (!g_pDrawKit)
        return;
    CDrawKit& kit = *g_pDrawKit;
    if (m_pWindow) {
        const CRect client = m_pWindow->GetClientRect();
        const CPoint origin = m_pWindow->GetWindowOrigin();
        kit.ClientRect = CRect(origin, client.Size());
        kit.ClientWidth = client.Width();
        kit.ClientHeight = client.Height();
        m_windowOrigin = origin;
    }

    if (m_startupCountdown == 0) {
        CDC* dc = GetViewDC();
        m_dopplerView.SetClientSize(kit.ClientWidth, kit.ClientHeight);
        m_dopplerView.Layout(false);
        m_emb.LayoutRaw();

        CImg* active = g_pActiveImg;
        if (active) {
            active->PicBottom = kit.ClientHeight - AnatomyBottomGap_px;
            active->PicTop = m_dopplerView.AnatomyTop;
        }

        RelayoutPage(pageFlag);
        FollowSplitWithAnatomyPane();

        active = g_pActiveImg;
        if (active && active->Shown) {
            active->RelayoutOnly = 1;
            const std::wstring code = active->ViewCode();
            active->LoadView(code.c_str(), dc);
        }

        LayoutWaveDisplay(dc);
        m_trd.Layout(TrendAllStrips);
        m_trd.HideOtherDisplays();
        m_waveDisplay.SetRightEdge(kit.SplitX - WaveSplitGap_px);
    }

    kit.SizeChanged = 0;
}

// The anatomy pane is a share of the simulator column: taken from the settings once the split is
// first known, and kept as a share when the split moves (a resize, a split drag). The share changes
// only when the pane's width was changed by other means (the size grip, "_size=", "_axial=").
void CChildView::FollowSplitWithAnatomyPane()
{
    const int splitX = g_pDrawKit ? g_pDrawKit->SplitX : 0;
    if (splitX <= 0 || splitX == m_layoutSplitX)
        return;
    int& width = m_dopplerView.AnatomyPaneWidth;
    if (m_layoutSplitX <= 0) {
        m_dopplerView.Layout(true);
    } else {
        if (width != m_layoutPaneWidth)
            m_anatomyShare = static_cast<double>(width) / m_layoutSplitX;
        auto follow = [&](int w) {
            return static_cast<int>(static_cast<long long>(w) * splitX / m_layoutSplitX);
        };
        m_imgRight.SavedPaneWidth = follow(m_imgRight.SavedPaneWidth);
        m_imgLeft.SavedPaneWidth = follow(m_imgLeft.SavedPaneWidth);
        width = static_cast<int>(m_anatomyShare * splitX);
        m_dopplerView.Layout(false);
    }
    if (m_layoutSplitX <= 0)
        m_anatomyShare = static_cast<double>(width) / splitX;
    m_layoutSplitX = splitX;
    m_layoutPaneWidth = width;
}

void CChildView::RedrawAll(int full)
{
    if (!g_pDrawKit)
        return;
    CDrawKit& kit = *g_pDrawKit;
    CDC* dc = GetViewDC();

    // The window is cleared on the first two calls only (one clear per call).
    if (g_WindowClearCount != 0) {
        RecalcLayout(0);
        if (dc)
            dc->FillRect(CRect(0, 0, kit.ClientWidth + ClearMargin_px, kit.ClientHeight + ClearMargin_px),
                         &kit.BrushBackground);
        --g_WindowClearCount;
    }

    if (!g_DrawingEnabled || m_startupCountdown != 0)
        return;

    // Panes that moved, shrank or were hidden leave nothing behind: the simulator column (and with
    // full, the page column) starts from the background, as after the first clears.
    if (dc) {
        const int right = full == 1 ? kit.ClientWidth + ClearMargin_px : kit.SplitX;
        dc->FillRect(CRect(0, 0, right, kit.ClientHeight + ClearMargin_px), &kit.BrushBackground);
    }

    m_dopplerView.ClearKyviPicture();
    m_dopplerView.DrawPanel(dc);
    if (g_pActiveImg)
        g_pActiveImg->DrawView(dc);
    m_waveDisplay.SetRightEdge(kit.SplitX - WaveSplitGap_px);
    m_waveDisplay.DrawFrame(dc);
    m_trd.Draw(dc, TrendAllStrips, 0);
    m_emb.DrawRawFrame(dc);
    if (g_pActiveImg && g_pActiveImg->InvertedPicture)
        g_pActiveImg->DrawAxialPanel(dc);
    else
        m_acmd.Draw(dc);
    if (full == 1)
        RedrawPage();
    DrawToolPanel();
}

void CChildView::OnPaint(CDC& /*dc*/) { RedrawAll(1); }

void CChildView::OnSize(UINT /*type*/, int /*cx*/, int /*cy*/)
{
    if (g_pDrawKit)
        g_pDrawKit->SizeChanged = 1;
    // Start-up is over once the window exists and the countdown has run out
    // (the first size message comes before the window's creation is finished).
    if (m_pWindow && m_startupCountdown == 0)
        m_model.Advance(GetViewDC());
    if (g_pDrawKit) {
        g_pDrawKit->RelayoutRequest = 1;
        g_pDrawKit->SizeChanged = 1;
    }
}

// The frame moved: lay out again at the next tick.
void CChildView::OnMove(int /*x*/, int /*y*/)
{
    if (g_pDrawKit)
        g_pDrawKit->RelayoutRequest = 1;
}
