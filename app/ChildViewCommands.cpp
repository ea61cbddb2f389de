// The command dispatcher: splits a command into parts and hands every part to
// each group whose prefix it contains, in the fixed order of the prefix table.

#include "app/CommandLanguage.h"

#include "app/ChildView.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"

// ---------------------------------------------------------------- the view's dispatcher

void CChildView::ExecuteCommand(const wchar_t* command)
{
    // During the start-up countdown a command is dropped, not queued, so a caller that needs its
    // effect has to send it again afterwards.
    if (m_startupCountdown > 0 || command == nullptr)
        return;
    // The anatomy view active now receives this command's "_img_" and "_inson_" parts.
    CImg* img = g_pActiveImg;
    CDC* dc = GetViewDC();
    const std::wstring_view text(command);
    CommandSplit split;
    SplitCommand(text, split);
    for (int k = 0; k < split.count; ++k) {
        // The handlers take a terminated string, so each part needs its own copy; a pointer into
        // the command would run on into the parts behind it. The end is exclusive: start 5 and end
        // 12 copy 7 characters.
        const std::wstring part(text.substr(split.start[k], split.end[k] - split.start[k]));
        ExecuteCommandPart(part.c_str(), img, dc);
    }
}

void CChildView::ExecuteCommandPart(const wchar_t* part, CImg* img, CDC* dc)
{
    CommandGroup groups[CommandPrefixCount];
    const int n = MatchCommandGroups(part, m_ebook.BackLink, groups);
    // One part can run several handlers. None of them reports a result, so a handler that ignores
    // the part does not keep it from the next group.
    for (int i = 0; i < n; ++i) {
        switch (groups[i]) {
        case CommandGroup::Parameter: m_model.OnParameterCommand(dc, part, 0.0f); break;
        case CommandGroup::Pathology: m_model.OnPathologyCommand(part, 0.0f); break;
        case CommandGroup::Intervention: m_model.OnInterventionCommand(dc, part); break;
        case CommandGroup::Regulation: m_model.OnRegulationCommand(part, 0.0f); break;
        case CommandGroup::Respiration: m_model.OnRespirationCommand(part, 0.0f); break;
        case CommandGroup::Icp: m_model.OnIcpCommand(dc, part); break;
        case CommandGroup::Simulation: m_model.OnSimulationCommand(dc, part); break;
        case CommandGroup::Layout: OnLayoutCommand(part); break;
        case CommandGroup::Doppler: m_dopplerView.OnDopCommand(dc, part); break;
        case CommandGroup::Image:
            // Without an active picture the part is skipped for this group only; the loop goes on
            // with its other groups.
            if (img)
                img->OnImgCommand(dc, part);
            break;
        case CommandGroup::Insonation:
            if (img)
                img->OnInsonCommand(dc, part);
            break;
        case CommandGroup::Diagram: m_acmd.OnAcmdCommand(dc, part); break;
        case CommandGroup::Axial: OnAxiCommand(part); break;
        case CommandGroup::Emboli: m_emb.OnEmbCommand(dc, part); break;
        case CommandGroup::Trend: m_trd.OnTrdCommand(dc, part); break;
        case CommandGroup::Sah: m_trd.OnSahCommand(dc, part); break;
        case CommandGroup::Wave: m_waveDisplay.OnWavCommand(dc, part); break;
        case CommandGroup::Pdf: OpenPdfCommand(part); break;
        case CommandGroup::Web: OpenWebLinkCommand(part); break;
        case CommandGroup::ToolSet: OnToolSetCommand(part); break;
        case CommandGroup::Ebook: OnEbookCommand(part); break;
        case CommandGroup::Contents: OnPageLinkCommand(part); break;
        case CommandGroup::PageText: OnPageLinkCommand(part); break;
        case CommandGroup::Dsim:
            m_channel1.OnDsimCommand(dc, part);
            // The second channel gets the same part only in the dual display, after the first one.
            if (m_dopplerView.DualDisplay)
                m_channel2.OnDsimCommand(dc, part);
            break;
        }
    }
}

void CChildView::OnLayoutCommand(const wchar_t* part)
{
    const LayoutRequest request = ParseLayoutPart(part);
    if (!request.applies)
        return;
    // This stands before the comparison with the current layout, so that repeating the current
    // number still hides the CBF window.
    if (request.number < LayoutCbfBit) {
        g_CbfShown = 0;
        m_cbf.ShowWindow(0);
    }
    if (request.number == g_LayoutId)
        return;
    g_LayoutId = request.number;
    ApplyLayout(request.number);
}

void CChildView::ApplyLayout(int layout)
{
    const LayoutFlags f = LayoutFlagsFor(layout);
    // A number without valid flags changes no pane here.
    if (!f.valid)
        return;
    // With no active picture the right one takes its place, and the left one then counts as the
    // other.
    CImg* active = g_pActiveImg ? g_pActiveImg : &m_imgRight;
    CImg* other = active == &m_imgRight ? &m_imgLeft : &m_imgRight;
    m_dopplerView.DopplerShown = f.dopplerShown;
    active->Shown = f.anatomyShown;
    m_acmd.Shown = f.diagramShown;
    m_trd.Shown = f.trendShown;
    m_trd.FullScreen = f.trendFullScreen;
    m_waveDisplay.Shown = f.waveShown;
    m_emb.RawShown = f.rawShown;
    // The two flags go by role, not by side: after a switch of the active picture the same layout
    // number inverts the opposite side.
    active->InvertedPicture = f.activeInverted;
    other->InvertedPicture = f.otherInverted;
    if (f.fullRedraw)
        m_fullRedrawRequest = 1;
    if (f.cbfShown) {
        g_CbfShown = 1;
        // With the anchor at 800 and a window 300 wide, the window is placed at 490 (800 - 300 -
        // 10). It is placed before it is shown, so it does not appear at its old position first.
        const int anchor = g_pDrawKit ? g_pDrawKit->CbfAnchorX : 0;
        m_cbf.PlaceWindow(anchor - m_cbf.WindowWidth - 10);
        m_cbf.ShowWindow(1);
    }
}

void CChildView::OnAxiCommand(const wchar_t* part)
{
    // A negative result means that the part asks for no change. The right picture's flag serves as
    // the current state for both sides.
    const int on = AxialDisplayRequest(part, m_imgRight.InvertedPicture);
    if (on < 0)
        return;
    m_imgRight.InvertedPicture = on;
    m_imgLeft.InvertedPicture = on;
    (m_dopplerView.ActiveSide ? m_imgLeft : m_imgRight).RedrawRequest = 1;
    // The diagram and the axial panel take turns: RedrawAll draws the axial panel in the diagram's
    // stead while the active picture is inverted.
    m_acmd.Shown = on ? 0 : 1;
    if (!on)
        m_acmd.RedrawRequest = 1;
}
