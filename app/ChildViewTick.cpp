// The timer tick: the start-up countdown, then, in a fixed order, the
// countdowns, the periodic tasks, one advance of the model and the service of
// the redraw requests that components and input handlers left for it.

#include "app/ChildView.h"

#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/Language.h"
#include "app/kit/Settings.h"
#include "ebook/PageNavigation.h"

#include <cmath>
#include <string>

namespace {

// Ticks between the page and clock jobs.
constexpr int PageTaskPeriod = 4;
// Ticks between the panel-label, indicator and page-switch jobs.
constexpr int SlowTaskPeriod = 16;
// Hover ticks and mouse moves before a tool hint is drawn.
constexpr int HintMinMoves = 20;
// Thermal index above which the exposure warning is shown.
constexpr float ThermalWarningLimit = 2.05f;
// Language texts around the seconds of the exposure warning.
constexpr int TextExposureBefore = 12;
constexpr int TextExposureAfter = 13;
// Flags of the exposure warning in the panel message band.
constexpr int ExposureMessageFlags = 8;
// Demonstration state at which the view is reloaded.
constexpr int PwDemoReloadState = 5;
// Help page of the diagram panel's info button.
constexpr const wchar_t* DiagramHelpLink = L"_txt_20-Ctrl.txt_";

}  // namespace

void CChildView::OnTimer(UINT /*id*/)
{
    CImg* active = g_pActiveImg;

    if (m_touchLockout > 0)
        --m_touchLockout;
    if (active && active->TouchSettleCount > 0)
        --active->TouchSettleCount;

    // Start-up: nothing but the countdown until phase 2 has run.
    if (m_startupCountdown == StartupPhase1Due) {
        StartupPhase1();
        m_startupCountdown = StartupPhase1Due - 1;
        return;
    }
    if (m_startupCountdown > 0) {
        --m_startupCountdown;
        if (m_startupCountdown == 0)
            StartupPhase2();
        return;
    }

    CDC* dc = GetViewDC();

    if (m_firstPaintCountdown > 0) {
        --m_firstPaintCountdown;
        if (m_firstPaintCountdown == 0) {
            g_DrawingEnabled = 1;
            RedrawAll(1);
        }
    }

    if (g_pDrawKit && g_pDrawKit->RelayoutRequest) {
        RecalcLayout(1);
        g_pDrawKit->RelayoutRequest = 0;
    }

    // Tool hint.
    if (m_msg.Shown) {
        m_hoverTool = -1;
        m_hoverTicks = 0;
    } else if (m_hoverTool < 0) {
        m_hoverTicks = 0;
        if (m_hintShown) {
            DrawToolHint(dc, 0);
            m_hintShown = 0;
        }
    } else if (!m_hintShown) {
        ++m_hoverTicks;
        if (m_hoverTicks > m_hintDelay && (m_movesSinceClick > HintMinMoves || m_touchHold)) {
            DrawToolHint(dc, 1);
            m_hintShown = 1;
            m_movesSinceClick = 0;
        }
    }

    ServePulsedWaveDemo();

    if (g_pActiveImg && !g_pActiveImg->PinchBeside)
        m_acmd.ScrollRedrawArmed = 1;

    if (g_CbfShown) {
        --g_CbfDivider;
        if (g_CbfDivider <= 0) {
            g_CbfDivider = CbfDividerTicks;
            m_cbf.UpdateMap();
        }
    }

    PeriodicTasks();

    if (m_model.SkipRequest != 0) {
        const std::wstring skip = L"_skip=" + std::to_wstring(m_model.SkipRequest);
        m_model.OnSimulationCommand(dc, skip.c_str());
        m_model.SkipRequest = 0;
    }

    m_model.Advance(dc);

    RefreshSliders(0);
    RefreshValueItems();

    if (m_dopplerView.ColourImageMode && m_dopplerView.AngleCorrection)
        m_dopplerView.AngleCorrectionFactor = std::cos(m_dopplerView.ImageProbeAngle);
    else
        m_dopplerView.AngleCorrectionFactor = 1.0f;

    if (m_toolReadoutCount > 0)
        DrawReadouts();

    PlaceDesignArea();
    ProcessPendingRedraws(dc);
    UpdateToolPanel();
}

// The pulsed-wave demonstration of the active view: reload on state 5, count
// down to 1, then animate (twice per tick from state 1 on).
void CChildView::ServePulsedWaveDemo()
{
    CImg* img = g_pActiveImg;
    if (!img)
        return;
    CDC* dc = GetViewDC();
    for (CImg* view : {&m_imgRight, &m_imgLeft})
        view->ServeDemoOffRequest(dc);  // a view load ended the demonstration
    if (img->DemoState == 1)
        img->UpdatePwDemo(dc);
    if (img->DemoState == 0)
        return;
    img = g_pActiveImg;
    if (img->DemoState == PwDemoReloadState) {
        img->RelayoutOnly = 1;
        std::wstring code = img->ViewCode();
        img->LoadView(code.c_str(), dc);
    }
    if (img->DemoState > 1)
        --img->DemoState;
    else
        img->UpdatePwDemo(dc);
}

// Keeps the design area's left edge at the split after a layout change.
void CChildView::PlaceDesignArea()
{
    CImg* img = g_pActiveImg;
    if (!img)
        return;
    if (!(m_waveDisplay.LayoutChanged || img->DesignRelayout || m_trd.FullRedrawRequest))
        return;
    const int splitX = g_pDrawKit ? g_pDrawKit->SplitX : 0;
    int* area = img->DesignArea;  // left, top, right, bottom
    const int width = area[2] - area[0];
    area[0] = splitX;
    area[2] = splitX + width;
    img->ProjectControlPoints();
    m_waveDisplay.LayoutChanged = 0;
    img->DesignRelayout = 0;
    m_trd.FullRedrawRequest = 0;
}

void CChildView::PeriodicTasks()
{
    CDC* dc = GetViewDC();
    ++m_tickCount;

    if (m_tickCount % PageTaskPeriod == 0) {
        RefreshRadioItems();
        m_ebook.RefreshSwitchItems();
        if (m_dopplerView.PageRelayoutRequest) {
            LayoutPage();
            m_acmd.UpdateLayout(g_pDrawKit ? g_pDrawKit->SplitX : 0);
            m_ebook.PageInitEnabled = 0;
            m_ebook.HeaderRightLimit = m_ebook.TextWidth - 3 * m_ebook.HeaderButtonSize;
            std::wstring name = m_ebook.ShownPageName();
            OpenPage(name.c_str());
            if (g_pActiveImg)
                g_pActiveImg->FullRedrawRequest = 1;
            if (g_pDrawKit)
                m_acmd.Bottom = g_pDrawKit->PaneBottom;
            m_dopplerView.PageRelayoutRequest = 0;
            m_ebook.PageInitEnabled = 1;
        }
        if (m_acmd.HelpRequest) {
            OnPageLinkCommand(DiagramHelpLink);
            m_acmd.HelpRequest = 0;
        }
        if (m_emb.HelpRequest) {
            OpenPage(EmboliHelpPage);
            m_emb.HelpRequest = 0;
        }
        if (m_model.SecondTick) {
            m_dopplerView.DrawClock(dc, m_model.ModelSeconds);
            m_model.SecondTick = 0;
        }
    }

    ServeConfirmedAction();

    if (m_tickCount % SlowTaskPeriod == 0) {
        if (g_MouseMode == 1 && m_lastMouseMode == 0)
            RedrawAll(1);
        m_lastMouseMode = g_MouseMode;

        if (m_dopplerView.ThermalIndex > ThermalWarningLimit) {
            const int seconds = m_model.ModelSeconds - static_cast<int>(m_dopplerView.TicWarningStart);
            const std::wstring text =
                GetLangText(TextExposureBefore) + std::to_wstring(seconds) + GetLangText(TextExposureAfter);
            m_dopplerView.ShowMessage(dc, text.c_str(), ExposureMessageFlags);
        }

        m_acmd.UpdateIndicators(dc);
        m_dopplerView.DrawMessage(dc);

        if (m_trd.PageReopenRequest) {
            std::wstring name = m_ebook.ShownPageName();
            OpenPage(name.c_str());
            m_trd.PageReopenRequest = 0;
        }

        if (m_model.StopFlag && m_toolReadoutCount > 0)
            m_model.ReadoutRefresh = 1;

        if (m_model.PageRefresh) {
            m_ebook.RedrawSwitchItems();
            m_model.PageRefresh = 0;
        }

        if (m_model.LegCuffOn && m_trd.SecondsSinceManoeuvre() > m_model.LegCuffMaxSeconds) {
            m_model.OnInterventionCommand(dc, L"_intrv_legcuff=0");
            m_model.PageRefresh = 1;
        }
    }
}

// The answer of the confirmation dialog, taken once and carried out once.
void CChildView::ServeConfirmedAction()
{
    const int action = m_msg.TakeAnswer();
    switch (action) {
    case MsgActionSaveDisplay: SaveSettings(); break;
    case MsgActionSahReset:
        m_trd.SahReadingCount = 0;
        m_trd.SahCurrentDay = 0;
        m_trd.SahLowestDay = 0;
        m_trd.SahHighestDay = 0;
        for (SahReading& r : m_trd.SahReadings)
            r = SahReading{};
        m_trd.PageReopenRequest = 1;
        m_trd.DrawSahGraph(GetViewDC());
        break;
    case MsgActionSavePi:
        m_dopplerView.ShowPiSaved = m_dopplerView.ShowPi;
        IniWriteInt("showpi=", m_dopplerView.ShowPi);
        break;
    default: break;
    }
}

void CChildView::ProcessPendingRedraws(CDC* dc)
{
    CImg* active = g_pActiveImg;

    if (m_trd.RedrawRequest >= 0) {
        m_trd.Draw(dc, m_trd.RedrawRequest, 0);
        m_trd.RedrawRequest = -1;
        m_trd.DirectionPoint = m_trd.LastPoint;
    }

    if (m_waveDisplay.RelayoutRequest) {
        RecalcLayout(0);
        RedrawAll(1);
        m_waveDisplay.RelayoutRequest = 0;
        CDopplerChannel* listened =
            (m_dopplerView.DualDisplay && m_dopplerView.ActiveSide == 1) ? &m_channel2 : &m_channel1;
        m_dopplerView.SetBaseline(dc, listened->BaselineRows, listened);
    }

    if (m_fullRedrawRequest || m_emb.FullRedrawRequest) {
        m_fullRedrawRequest = 0;
        m_emb.FullRedrawRequest = 0;
        RedrawAll(1);
    }

    if (active && active->FullRedrawRequest) {
        if (!m_laidOut)
            RecalcLayout(0);
        RedrawAll(1);
        active->FullRedrawRequest = 0;
        m_laidOut = 1;
    }

    if (active && active->RedrawRequest) {
        if (!m_laidOut)
            RecalcLayout(0);
        active->DrawView(dc);
        active->RedrawRequest = 0;
    }

    // A new panel geometry moves the panes below it: lay them out before drawing.
    if (m_dopplerView.RelayoutRequest) {
        m_dopplerView.RelayoutRequest = 0;
        RecalcLayout(0);
        RedrawAll(0);
    }

    if (m_dopplerView.ButtonRedraw)
        m_dopplerView.DrawPendingButtons(dc);

    if (m_acmd.SelectionRefreshRequest) {
        m_acmd.SelectNearestSegments(dc);
        m_acmd.SelectionRefreshRequest = 0;
    }

    if (m_dopplerView.ColourDisplayRedraw) {
        m_dopplerView.DrawKyviDisplay(dc);
        if (m_dopplerView.ImageZoomDrag)
            m_dopplerView.DrawKyviFrame(dc);
    }

    if (m_dopplerView.ColourImageMode && !m_gestureActive && active) {
        if (m_dopplerView.PowerImage)
            active->ComputeKyviPowerFrame(dc);
        else
            active->ComputeKyviVelocityFrame(dc);
        m_dopplerView.DrawKyviDisplay(dc);
    }

    if (m_acmd.Pressed) {
        ++m_acmd.HoldCount;
        m_acmd.HitTestMenu(dc, m_acmd.HoldThreshold, m_acmd.PressX, m_acmd.PressY);
    }

    if (m_acmd.RedrawRequest) {
        m_acmd.RedrawRequest = 0;
        if (m_acmd.Shown)
            m_acmd.Draw(dc);
        else
            RedrawAll(1);
    }

    if (m_acmd.ReloadRequest) {
        m_acmd.ReloadRequest = 0;
        m_acmd.ReloadBaseImage(dc);
        UpdateToolStates();
        DrawToolPanel();
    }

    if (m_acmd.ScrollOffset != m_acmd.DrawnScrollOffset)
        m_acmd.Draw(dc);

    if (m_trd.Shown && m_acmd.Shown)
        m_acmd.Shown = 0;

    // A panel message that stopped the model restarts it when it disappears:
    // only on the tick on which that message runs out, so a stop made by the
    // user (or a freeze) is left alone.
    if (m_dopplerView.CountDownMessage() && m_model.StopFlag)
        m_model.SetStop(dc, 0);

    if (m_trd.ToolReloadRequest) {
        LoadToolSet();
        DrawToolPanel();
        RedrawPage();
        m_trd.ToolReloadRequest = 0;
    }
}
