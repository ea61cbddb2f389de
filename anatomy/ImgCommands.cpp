// "_img_" and "_inson_" commands of the anatomy view and its tool states.
#include "anatomy/Img.h"
#include "app/kit/Angles.h"

#include "anatomy/ACmd.h"
#include "app/kit/CommandTokens.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/Language.h"
#include "app/kit/Settings.h"
#include "app/kit/StatusMessage.h"
#include "app/kit/ToolStates.h"
#include "doppler/DopplerView.h"
#include "doppler/Emb.h"
#include "model/CirculationModel.h"
#include "monitoring/Trd.h"
#include "monitoring/WaveDisplay.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr int TextNoSamples = 26;  // language text: the segment has no samples
constexpr int NoSamplesKind = 18;
constexpr int MaxBlockedMask = 127;
constexpr int MaxSteer_deg = 90;   // "_kyvirotate=" limit
constexpr int ViewLoadSkip_s = 3;  // model seconds of fast running after "_app=" loads a view

// Bit is the approach mask value ParseApproachToken returns when Token occurs in a command.
struct ApproachToken {
    const wchar_t* Token;
    int Bit;
};
const ApproachToken ApproachTokens[] = {
    {L"_tempr_", ApproachTR}, {L"_templ_", ApproachTL}, {L"_extr_", ApproachER},  {L"_extl_", ApproachEL},
    {L"_orbr_", ApproachOR},  {L"_orbl_", ApproachOL},  {L"_foram_", ApproachFC},
};

}  // namespace

// Returns the mask bit of the approach named in the text, or 0 for null or when no token matches.
// The loop runs through the whole table without stopping, so with several tokens in one text the
// later table entry decides. In "_approach_tempr_" the token "_tempr_" is found at index 9 and
// gives ApproachTR.
int ParseApproachToken(const wchar_t* text)
{
    if (text == nullptr)
        return 0;
    const std::wstring_view t(text);
    int bit = 0;
    for (const ApproachToken& a : ApproachTokens) {
        const size_t p = t.find(a.Token);
        // A token at index 0 does not count: it must follow some other text, such as the command
        // word.
        if (p != std::wstring_view::npos && p >= 1)
            bit = a.Bit;
    }
    return bit;
}

// An approach bit other than the view's own: the other side in the bilateral
// display, else the view of that approach (a full load).
bool CImg::SwitchApproach(CDC* dc, int bit)
{
    if (bit == 0 || bit == ApproachMask())
        return false;
    // No view is loaded in this case, so the result is false and "_app=" does not ask the model to
    // skip ahead.
    if (m_dopplerView && m_dopplerView->DualDisplay) {
        m_dopplerView->SelectSide(dc, m_sideIndex == 0 ? 1 : 0);
        return false;
    }
    const std::wstring code = MakeApproachViewCode(bit);
    RelayoutOnly = 0;
    LoadView(code.c_str(), dc);
    return true;
}

// Returns 0 when the text has no "_img_", otherwise 1 if at least one key was recognised. The keys
// are tested one after another rather than as alternatives, so one text can carry several and they
// take effect in the order of the code, not of the text.
int CImg::OnImgCommand(CDC* dc, const wchar_t* text)
{
    if (text == nullptr)
        return 0;
    const std::wstring_view part(text);
    const int at = FindKey(part, L"_img_");
    if (at < 0)
        return 0;
    int result = 0;
    // Takes the position of the '=' itself, hence the offsets of key length minus one: "_display="
    // has 9 characters and is read at p + 8.
    auto valueAfter = [&](int p) { return ParseIntAfterEq(part, p); };
    int p;
    const int sizeKey = FindKey(part, L"_size=", at);
    if ((p = FindKey(part, L"_display=", at)) >= 0) {
        if (SwitchValue(valueAfter(p + 8), Shown)) {
            // Showing the picture closes the displays that compete for its pane (waves, trend, raw
            // emboli signal) and brings back the Doppler view and the diagram before the layout is
            // redone.
            Shown = 1;
            if (m_waveDisplay)
                m_waveDisplay->Shown = 0;
            if (m_trend)
                m_trend->Shown = 0;
            if (m_emb)
                m_emb->RawShown = 0;
            if (m_dopplerView)
                m_dopplerView->DopplerShown = 1;
            if (m_diagram)
                m_diagram->Shown = 1;
            // The flag is raised just for this call with the current view code. It must drop to 0
            // again, or a later load of another view would start with it still set.
            RelayoutOnly = 1;
            LoadView(m_viewCode, dc);
            RelayoutOnly = 0;
        } else {
            // The full redraw draws only what is shown: take the picture off the screen here.
            if (Shown && dc && g_DrawingEnabled && g_pDrawKit) {
                // PaneBottom counts only when it lies below the picture's top; otherwise the
                // picture's own bottom is used. The width takes the larger of the two right edges,
                // so a picture scaled beyond PicRight is erased too.
                const int paneBottom = g_pDrawKit->PaneBottom > PicTop ? g_pDrawKit->PaneBottom : PicBottom;
                dc->FillRect(CRect(PicLeft, PicTop, std::max(PicRight, PicLeft + ScaledWidth), paneBottom),
                             &g_pDrawKit->BrushBackground);
            }
            Shown = 0;
            FullRedrawRequest = 1;
        }
        result = 1;
    }
    if (sizeKey >= 0) {
        SetPictureSizePercent(valueAfter(sizeKey + 5));
        result = 1;
    }
    if ((p = FindKey(part, L"_approach_", at)) >= 0) {
        SwitchApproach(dc, ParseApproachToken(text));
        result = 1;
    }
    if ((p = FindKey(part, L"_app=", at)) >= 0) {
        int bit = valueAfter(p + 4);
        if (bit & BlockedApproaches)
            bit = (BlockedApproaches & ApproachTL) ? ApproachTR
                : (BlockedApproaches & ApproachTR) ? ApproachTL
                                                   : bit;
        // The model runs fast for a moment after a new view; the end of that skip starts the
        // trend afresh, so aiming within the view already shown must not ask for one.
        if (SwitchApproach(dc, bit) && m_model)
            m_model->SkipRequest = ViewLoadSkip_s;
        result = 1;
    }
    if ((p = FindKey(part, L"_axial=", at)) >= 0) {
        InvertedPicture = SwitchValueAboveOneToggles(valueAfter(p + 6), InvertedPicture);
        if (m_dopplerView && m_dopplerView->DualDisplay && m_other)
            m_other->InvertedPicture = InvertedPicture;
        if (m_dopplerView) {
            if (!InvertedPicture || Extracranial) {
                // A saved width of 0 or less means none was stored, and the pane keeps its present
                // width.
                if (SavedPaneWidth > 0)
                    m_dopplerView->AnatomyPaneWidth = SavedPaneWidth;
            } else {
                // The width is saved before it is overwritten, so that turning the inversion off
                // can restore it. With SplitX() at 600 the pane becomes 300 wide.
                SavedPaneWidth = m_dopplerView->AnatomyPaneWidth;
                if (SplitX() > 0)
                    m_dopplerView->AnatomyPaneWidth = SplitX() / 2;
            }
            m_dopplerView->RelayoutRequest = 1;
        }
        // The diagram returns only when no trend, raw emboli signal or wave display is shown.
        const bool paneTaken = (m_trend && m_trend->Shown) || (m_emb && m_emb->RawShown) ||
            (m_waveDisplay && m_waveDisplay->Shown);
        if (!paneTaken && !InvertedPicture && m_diagram)
            m_diagram->Shown = 1;
        RelayoutOnly = 1;
        LoadView(m_viewCode, dc);
        RelayoutOnly = 0;
        UpdateBeamGeometry();
        g_ToolStatesChanged = 1;
        result = 1;
    }
    if ((p = FindKey(part, L"_svtrack=", at)) >= 0) {
        SvTracking = SwitchValue(valueAfter(p + 8), SvTracking);
        IniWriteInt("svposition=", SvTracking);
        g_ToolStatesChanged = 1;
        result = 1;
    }
    if ((p = FindKey(part, L"_kyvirotate=", at)) >= 0) {
        // The limit applies in whole degrees, before the conversion: 120 becomes 90 and -200
        // becomes -90.
        SteerAngle = static_cast<float>(std::clamp(valueAfter(p + 11), -MaxSteer_deg, MaxSteer_deg)) /
            DegreesPerRadianSteer;
        FollowSteer(dc);
        RedrawRequest = 1;
        result = 1;
    }
    if ((p = FindKey(part, L"_showphi=", at)) >= 0) {
        ShowPhi = SwitchValue(valueAfter(p + 8), ShowPhi);
        UpdateInsonation();
        RedrawRequest = 1;
        result = 1;
    }
    // The size is applied a second time so that it also holds after a view load or relayout done
    // by the keys above.
    if (sizeKey >= 0)
        SetPictureSizePercent(valueAfter(sizeKey + 5));
    // Every command hides the design dialog; a developer command opens it again (the program has no other way).
    if ((p = FindKey(part, L"_design=", at)) >= 0) {
        OpenDesign(dc, valueAfter(p + 7));
        result = 1;
    } else {
        // The result is left alone here, so a text without a known key still returns 0 although
        // the dialog was closed.
        OpenDesign(dc, 0);
    }
    if ((p = FindKey(part, L"_file:", at)) >= 0) {
        const std::wstring code = GetTokenText(part, p + 6, 0);
        // A line with "_init_" does not load a view whose code already occurs in m_requestedCode;
        // without "_init_" the view is loaded again even if it is the current one.
        const bool initLine = part.find(L"_init_") != std::wstring_view::npos;
        if (!code.empty() &&
            !(initLine && std::wstring_view(m_requestedCode).find(code) != std::wstring_view::npos)) {
            // A display that covers the picture keeps it hidden; closing that display shows it.
            Shown = CoveredByOtherDisplay() ? 0 : 1;
            RelayoutOnly = 0;
            LoadView(code.c_str(), dc);
        }
        result = 1;
    }
    return result;
}

// Finds the segment name in the text, then the samples that carry it, picks one as target and aims
// at it. The result comes from InsonateLocation; the "_uw=" path, an unknown name and a segment
// without samples all return 0.
int CImg::OnInsonCommand(CDC* dc, const wchar_t* text)
{
    if (text == nullptr)
        return 0;
    const std::wstring_view part(text);
    if (part.find(L"_approach_") != std::wstring_view::npos)
        return 1;
    size_t p = part.find(L"_apb=");
    // Read ahead of the "_inson_" test, so a text can set the mask without aiming. A value outside
    // 0 to 127 leaves the old mask in place.
    if (p != std::wstring_view::npos) {
        const int v = ParseIntAfterEq(part, static_cast<int>(p + 4));
        if (v >= 0 && v <= MaxBlockedMask)
            BlockedApproaches = v;
    }
    const size_t at = part.find(L"_inson_");
    if (at == std::wstring_view::npos)
        return 0;
    const CSegModel& s = *m_seg;
    const int names = std::clamp<int32_t>(s.Header.NameCount, 0, SegMaxNames);
    int nameIndex = -1;
    size_t namePos = 0;
    // The first name in header order that occurs after "_inson_" wins, wherever other names stand
    // in the text.
    for (int i = 0; i < names && nameIndex < 0; ++i) {
        std::string_view n(s.Header.Names[i]);
        while (!n.empty() && n.back() == ' ')
            n.remove_suffix(1);
        // An empty string is found at every position, so a blank name slot would match any command
        // if it were not passed over.
        if (n.empty())
            continue;
        const std::wstring wide(n.begin(), n.end());
        const size_t pos = part.find(wide, at);
        if (pos != std::wstring_view::npos) {
            nameIndex = i;
            namePos = pos;
        }
    }
    // With no known name, the diagram's region marks are cleared and the beam stays where it is.
    if (nameIndex < 0) {
        if (m_diagram) {
            const int used = std::clamp(m_diagram->UsedCount1, 0, AcmdRegionCount);
            for (int i = 0; i < used; ++i)
                m_diagram->Regions1[i].Shown = 0;
            if (Shown)
                m_diagram->RedrawRequest = 1;
        }
        return 0;
    }
    if (m_diagram)
        m_diagram->SelectNearestSegments(dc);
    // The first and last sample with this name; samples of other names may lie between them.
    int first = -1, last = -1;
    for (int k = 0; k < s.SampleCount; ++k)
        if (s.Samples[k].NameIndex == nameIndex) {
            if (first < 0)
                first = k;
            last = k;
        }
    if (first < 0) {
        PostStatusMessage(GetLangText(TextNoSamples), NoSamplesKind);
        return 0;
    }
    const int target = SegmentTargetSample(part, namePos + 1, first, last);
    LastInsonCompartment = s.Samples[target].Compartment;
    const size_t uw = part.find(L"_uw=");
    int result = 0;
    if (uw != std::wstring_view::npos && uw >= 1) {
        if (ColourImagingOn())
            SvOffsetAngle = 0.0f;
        InsonateViaWindow(dc, text, static_cast<int>(uw + 4), target);
    } else {
        result = InsonateLocation(dc, target);
    }
    if (m_diagram && Shown)
        m_diagram->RedrawRequest = 1;
    return result;
}

int CImg::GetCommandState(const wchar_t* token) const
{
    if (token == nullptr)
        return ToolStateNormal;
    const std::wstring_view t(token);
    if (t.find(L"_display=") != std::wstring_view::npos)
        return (m_model && m_model->StopFlag) ? ToolStateDisabled : (Shown ? ToolStateOn : ToolStateNormal);
    if (t.find(L"_axial=") != std::wstring_view::npos) {
        if ((m_trend && m_trend->SideBySide()) || (m_seg->Header.Flags & SegFlagArtBlocked))
            return ToolStateDisabled;
        return InvertedPicture ? ToolStateOn : ToolStateNormal;
    }
    if (t.find(L"_svtrack=") != std::wstring_view::npos)
        return SvTracking ? ToolStateOn : ToolStateNormal;
    if (t.find(L"_showphi=") != std::wstring_view::npos)
        return ShowPhi ? ToolStateOn : ToolStateNormal;
    if (t.find(L"_approach_") != std::wstring_view::npos) {
        const int bit = ParseApproachToken(token);
        // In the bilateral display only masks up to 3, the two lowest bits, stay available.
        if (bit > 3 && m_dopplerView && m_dopplerView->DualDisplay)
            return ToolStateDisabled;
        // The header stores the approaches that are not allowed, so the bits are inverted: a
        // header with bit 4 set disables the approach whose mask is 4.
        const int allowed = ~m_seg->Header.Flags & SegFlagApprCodeMask;
        if (bit && !(bit & allowed))
            return ToolStateDisabled;
        return bit == ApproachMask() ? ToolStateOn : ToolStateNormal;
    }
    return ToolStateNormal;
}
