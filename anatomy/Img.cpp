/*
 * Loads an insonation view and prepares what is drawn and measured from it. LoadView settles the
 * view code, loads its pictures, reads the segment file into the segment model, and then derives
 * vessel paths, sample tables, diagram markers and the pane scale, in that order because each step
 * reads results of earlier ones. A relayout of the same view keeps the segment model and repeats
 * only the marker and layout work. The diagram panel is tied in both ways: reading a file updates
 * which regions are available, and the markers are placed from those regions.
 */
#include "anatomy/Img.h"

#include "anatomy/ACmd.h"
#include "anatomy/ImgDesignWindow.h"
#include "anatomy/ImgPictures.h"
#include "anatomy/KyviCellField.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Helpers.h"
#include "app/kit/Settings.h"
#include "app/kit/StatusMessage.h"
#include "doppler/DopplerChannel.h"
#include "doppler/DopplerView.h"
#include "model/CirculationModel.h"
#include "model/CompartmentNames.h"
#include "monitoring/Trd.h"
#include "monitoring/WaveDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>

CImg* g_pImgRight = nullptr;
CImg* g_pImgLeft = nullptr;
CImg* g_pActiveImg = nullptr;

namespace {

constexpr int ViewCodeLength = 7;            // two letters, "-" and four digits
constexpr float MinChannelDepth_mm = 15.0f;  // file depth limits for the channel
constexpr float MaxChannelDepth_mm = 120.0f;
constexpr float DemoHandleRadius_mm = 35.0f;
constexpr int DemoBitmapSize_px = 1024;  // the demonstration's bitmaps
constexpr int PictureBottomMargin_px = 8;
// Smallest height the picture is scaled to when the pane has less, px.
constexpr int MinPictureHeight_px = 32;
constexpr int MinSamplesForTables = 9;  // the per-sample tables need more samples than this

// The target must hold ViewCodeChars characters. wcsncpy adds no terminator when the source fills
// the space, so the last character is set by hand.
void CopyCode(wchar_t* dst, const wchar_t* src)
{
    std::wcsncpy(dst, src, ViewCodeChars - 1);
    dst[ViewCodeChars - 1] = 0;
}

// A view code names files in the data folder: letters, digits and "-" only (no
// path), and short enough to be stored whole.
bool IsViewCode(const wchar_t* code)
{
    const size_t n = std::wcslen(code);
    if (n == 0 || n >= static_cast<size_t>(ViewCodeChars))
        return false;
    return std::all_of(code, code + n, [](wchar_t c) {
        return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-';
    });
}

}  // namespace

CImg::CImg()
    : m_seg(std::make_unique<CSegModel>())
    , m_pictures(std::make_unique<ImgPictures>())
    , m_kyvi(std::make_unique<KyviCellField>())
{
    // The member's present value is the default, and it is replaced only when the setting is
    // found.
    int tracking = SvTracking;
    if (IniReadInt("svposition=", &tracking))
        SvTracking = tracking;
}

// Defined here, where the classes behind the unique_ptr members are complete, as deleting them
// requires.
CImg::~CImg() = default;

// The siblings are kept as plain pointers and several are tested for null where they are used. The
// side index decides which channel receives a view's depth: 0 takes channel 1, any other value
// channel 2.
void CImg::SetSiblings(CDopplerView* dopplerView, CDopplerChannel* channel1, CDopplerChannel* channel2,
                       CAudioOutput* audio, CWaveDisplay* waveDisplay, CTrd* trend, CCirculationModel* model,
                       CACmd* diagram, CEmb* emb, CImg* other, int sideIndex)
{
    m_dopplerView = dopplerView;
    m_channel1 = channel1;
    m_channel2 = channel2;
    m_audio = audio;
    m_waveDisplay = waveDisplay;
    m_trend = trend;
    m_model = model;
    m_diagram = diagram;
    m_emb = emb;
    m_other = other;
    m_sideIndex = sideIndex;
}

// File names are appended directly to the result, so a configured folder is given its closing
// slash here when it lacks one.
std::wstring CImg::DataFolder() const
{
    if (!m_dataFolder.empty()) {
        std::wstring f = m_dataFolder;
        if (f.back() != L'/')
            f += L'/';
        return f;
    }
    return GetProgramFolder() + L"Ins/";
}

void CImg::InitClipPicture(CDC* dc)
{
    m_pictures->Clip = CPicture::FromFile(DataFolder() + L"TR-10-Clp.png", true);
    ClipLoaded = m_pictures->Clip && !m_pictures->Clip->IsNull() ? 1 : 0;
    // An empty picture is dropped, so that a non-null Clip is one with content.
    if (!m_pictures->Clip || m_pictures->Clip->IsNull())
        m_pictures->Clip.reset();
    m_pictures->Demo.Create(DemoBitmapSize_px, DemoBitmapSize_px);
}

// The segment file of the code or of its fallbacks (last two digits "01", then
// first two digits "10"); a file that does not read back counts as missing.
bool CImg::FindSegmentFile(const wchar_t* code, std::wstring* usedCode) const
{
    std::wstring candidate(code);
    auto usable = [&](const std::wstring& c) {
        const std::wstring path = DataFolder() + c + L".seg";
        if (!FileExists(path))
            return false;
        std::wstring why;
        // A damaged file is reported and then treated like an absent one, which lets the search go
        // on to the fallbacks.
        if (!CSegModel::CheckSegFile(path, &why)) {
            PostStatusMessage(why, StatusKindWarning);
            std::fprintf(stderr, "kyv: %ls\n", why.c_str());
            return false;
        }
        return true;
    };
    if (usable(candidate)) {
        *usedCode = candidate;
        return true;
    }
    // The fallbacks write to positions 3 to 6, so a shorter code has none.
    if (candidate.size() < ViewCodeLength)
        return false;
    std::wstring previous = candidate;
    // The changes accumulate: TR-2034 is tried first, then TR-2001, then TR-1001.
    candidate[5] = L'0';
    candidate[6] = L'1';
    // A step that changed nothing is skipped; repeating it would check the same file again and
    // post its warning twice.
    if (candidate != previous && usable(candidate)) {
        *usedCode = candidate;
        return true;
    }
    previous = candidate;
    candidate[3] = L'1';
    candidate[4] = L'0';
    if (candidate != previous && usable(candidate)) {
        *usedCode = candidate;
        return true;
    }
    return false;
}

// The insonation picture is the only one required. If it cannot be read, the function returns
// before replacing any of the stored pictures.
bool CImg::LoadPictures(const std::wstring& base)
{
    const std::wstring folder = DataFolder();
    std::wstring name = base + L"-Ins.png";
    if (InvertedPicture) {
        // When there is no inverted file the switch is turned off, so the flag agrees with the
        // picture in use.
        if (FileExists(folder + base + L"-Inv.png"))
            name = base + L"-Inv.png";
        else
            InvertedPicture = 0;
    }
    std::shared_ptr<CPicture> picture = CPicture::FromFile(folder + name, true);
    if (!picture || picture->IsNull()) {
        m_lastMessage = L"Picture cannot be read: " + folder + name;
        std::fprintf(stderr, "kyv: %ls\n", m_lastMessage.c_str());
        return false;
    }
    // A private copy: the clip overlay writes into it.
    m_pictures->Insonation = picture->Clone();
    // The axial picture is optional, and an empty one is stored as null.
    m_pictures->Axial = CPicture::FromFile(folder + base + L"-Axi.png", true);
    if (m_pictures->Axial && m_pictures->Axial->IsNull())
        m_pictures->Axial.reset();
    m_pictures->DesignName = folder + base + L"-Ana.jpg";
    // The fresh copy does not carry the overlay yet.
    m_pictures->ClipApplied = false;
    std::wcsncpy(m_picturePath, (folder + name).c_str(), std::size(m_picturePath) - 1);
    return true;
}

// Returns 1 when the view is in place and 0 when it was refused. The refusals for a bad code, a
// missing segment file or an unreadable picture all come before m_viewCode changes.
int CImg::LoadView(const wchar_t* code, CDC* dc)
{
    if (code == nullptr || !IsViewCode(code))
        return 0;
    if (m_trend && m_trend->Shown) {
        // A visible trend blocks loading except in SahMode, where the picture is shown along with
        // it.
        if (!m_trend->SahMode)
            return 0;
        Shown = 1;
    }
    if (m_waveDisplay && m_waveDisplay->Shown)
        return 0;
    std::wstring used;
    if (!FindSegmentFile(code, &used))
        return 0;
    // Another view ends the demonstration; the tick finishes the switching off,
    // so this load is not entered again.
    if (DemoState > 0 && used.find(DemoViewCode) == std::wstring::npos) {
        DemoState = 0;
        DemoOffRequest = 1;
    }
    if (m_dopplerView) {
        if (m_dopplerView->AnatomyTop > 0)
            PicTop = m_dopplerView->AnatomyTop;
        PicBottom = m_dopplerView->ClientHeight - PictureBottomMargin_px;
    }
    // Views that differ only in the last two digits share their pictures: TR-1001 and TR-1034 both
    // use the base TR-10.
    const std::wstring base = used.substr(0, used.size() - 2);
    if (!LoadPictures(base))
        return 0;

    // A relayout keeps the segment model only while the view stays the same: a
    // different code always reads its own file.
    const bool relayoutOnly = RelayoutOnly && used == m_viewCode;
    // The code actually found and the code asked for are kept apart, as a fallback can make them
    // differ. ReadSegFile builds its path from m_viewCode, so this must come first.
    CopyCode(m_viewCode, used.c_str());
    CopyCode(m_requestedCode, code);
    if (m_diagram)
        m_diagram->Shown = (m_trend && m_trend->Shown) ? 0 : 1;
    ScrollOffset = 0;
    ScrolledAway = 0;

    if (!relayoutOnly) {
        ReadSegFile(dc);
        // The region clicked last belongs to the previous view.
        if (m_diagram)
            for (AcmdRegionRecord& r : m_diagram->Regions1)
                r.Shown = 0;
        Extracranial = (ApproachMask() & (ApproachER | ApproachEL)) ? 1 : 0;
        // The demonstration's radius replaces the file's before the paths are built and before the
        // radius is saved.
        if (DemoState > 0)
            m_seg->Header.HandleRadius_mm = DemoHandleRadius_mm;
        // The tables read the samples that the paths produce, so these two calls cannot be
        // swapped.
        BuildVesselPaths(dc);
        BuildSampleTables();
        // Saved before colour imaging overwrites the header's radius, so the view's own value
        // remains known.
        SavedHandleRadius_mm = m_seg->Header.HandleRadius_mm;
        if (m_dopplerView)
            m_dopplerView->ImageProbeAngle = 0.0f;  // the correction angle belongs to the old view
        if (ColourImagingOn()) {
            m_seg->Header.HandleRadius_mm = ImagingRadius_mm;
            m_seg->Header.A1_rad = 0.0f;
            SteerAngle = 0.0f;
            RedrawRequest = 1;
        }
    }
    // Runs on a relayout too. It needs the current samples and the availability flags that
    // ReadSegFile had the diagram refresh.
    PlaceVesselMarkers();

    PicWidth = m_pictures->Insonation->GetWidth();
    PicHeight = m_pictures->Insonation->GetHeight();
    PicWidthF = static_cast<float>(PicWidth);
    PicHeightF = static_cast<float>(PicHeight);
    int pane = PaneWidth;
    if (m_dopplerView && m_dopplerView->AnatomyPaneWidth > 0)
        pane = m_dopplerView->AnatomyPaneWidth;
    // The picture sizes above must be set first, because the scale is computed from them.
    ApplyPaneScale(pane);

    if (!relayoutOnly) {
        UpdateBeamGeometry();
        UpdateInsonation();
    }
    RedrawRequest = 1;
    DesignRelayout = 1;
    FullRedrawRequest = 1;
    LoadDesignPicture(dc);
    LoadAxialPicture(dc);
    BuildSectorOutline(OutlineA2, OutlineA1);
    return 1;
}

// The design dialog's control-point marks, placed from the design area's corner.
void CImg::ProjectControlPoints() { m_seg->ProjectControlPoints(DesignArea[0], DesignArea[1]); }

// Only the two letters change: TR-2034 with ApproachTL becomes TL-2034. An unknown bit gives TR,
// and if no view is stored the digits come from TR-1001.
std::wstring CImg::MakeApproachViewCode(int approachBit) const
{
    std::wstring code(m_viewCode);
    if (code.size() < 2)
        code = L"TR-1001";
    const wchar_t* letters = L"TR";
    switch (approachBit) {
    case ApproachTL: letters = L"TL"; break;
    case ApproachOR: letters = L"OR"; break;
    case ApproachOL: letters = L"OL"; break;
    case ApproachFC: letters = L"FC"; break;
    case ApproachER: letters = L"ER"; break;
    case ApproachEL: letters = L"EL"; break;
    default: break;
    }
    code[0] = letters[0];
    code[1] = letters[1];
    return code;
}

void CImg::ReadSegFile(CDC* dc)
{
    const std::wstring path = DataFolder() + m_viewCode + L".seg";
    std::wstring why;
    // On failure the message is kept and shown, and the channel depth, gates and diagram are left
    // untouched.
    if (!m_seg->ReadSegFile(path, m_viewCode, &why)) {
        m_lastMessage = why;
        PostStatusMessage(why, StatusKindWarning);
        return;
    }
    m_lastMessage.clear();
    // The file's depth becomes the depth of this side's channel.
    const float depth = std::clamp(m_seg->Header.Depth_mm, MinChannelDepth_mm, MaxChannelDepth_mm);
    CDopplerChannel* channel = m_sideIndex == 0 ? m_channel1 : m_channel2;
    if (channel)
        channel->Depth = depth;
    // The header takes the limited value as well, so it agrees with the channel: a file depth of
    // 140 mm becomes 120 mm in both.
    m_seg->Header.Depth_mm = depth;
    // With both a Doppler view and a channel the depth goes through SetDepth; if either is
    // missing, the gates are placed directly with the default gate length.
    if (m_dopplerView && channel)
        m_dopplerView->SetDepth(depth, dc, channel);
    else
        SetGateDepths(depth, GateCount, DefaultGateLength_mm);
    if (ColourImagingOn())
        SteerAngle = 0.0f;
    UpdateBeamGeometry();
    // PlaceVesselMarkers later skips regions that are not available, so the flags are renewed with
    // each file read.
    if (m_diagram)
        m_diagram->MarkAvailableRegions();
}

void CImg::BuildVesselPaths(CDC* dc)
{
    // Without a circulation model the paths are built with null radius and stenosis tables.
    m_seg->BuildVesselPaths(m_model ? m_model->Radius : nullptr, m_model ? m_model->Stenosis : nullptr);
    // Old markers hold sample indices of the previous paths, so they are dropped until
    // PlaceVesselMarkers fills them again.
    MarkerCount = 0;
}

void CImg::SetSampleWeights() { m_seg->SetSampleWeights(); }

// Per-sample compartment and control-point tables for the M-mode gates; always
// rebuilt, so a small view never keeps the previous view's entries.
void CImg::BuildSampleTables()
{
    for (int k = 0; k < SampleTableSize; ++k) {
        SampleCompartment[k] = 0;
        SampleControlPoint[k] = 0;
    }
    SampleTableCount = 0;
    // A view at or below the minimum keeps zeroed tables and a count of 0.
    if (m_seg->SampleCount <= MinSamplesForTables)
        return;
    const int n = std::min(m_seg->SampleCount, SampleTableSize);
    int previousPoint = -1;
    int compartment = -1;
    for (int k = 0; k < n; ++k) {
        const int cp = m_seg->Samples[k].ControlPoint;
        // The name lookup runs only when the control point changes from one sample to the next.
        // Starting from -1 makes the first sample look its name up.
        if (cp != previousPoint) {
            compartment =
                CompartmentFromSegmentName(ApproachMask(), m_seg->Name(m_seg->Points[cp].NameIndex));
            previousPoint = cp;
        }
        SampleCompartment[k] = compartment;
        SampleControlPoint[k] = cp;
    }
    SampleTableCount = n;
}

// Markers for the diagram panel: every region of the panel that holds a vessel
// of this view gets the sample its label names.
void CImg::PlaceVesselMarkers()
{
    MarkerCount = 0;
    if (!m_diagram)
        return;
    // Regions 0 and 1 never get a marker, as the loop starts at 2.
    const int regions = std::min(m_diagram->UsedCount1, AcmdRegionCount - 1);
    for (int i = 2; i < regions && MarkerCount < MaxVesselMarkers; ++i) {
        if (!m_diagram->Available[i])
            continue;
        const int k = FindVesselPointByName((L"_" + AcmdLabel(m_diagram->Regions1[i])).c_str());
        if (k >= 0)  // sample 0 is a valid marker too
            Markers[MarkerCount++] = {i, k};
    }
}

// Without a digit the middle sample is the target. A digit after "_" or "-" moves it in ninths of
// the segment, and the last such digit counts. For samples 100 to 117 the middle is 108, "_5"
// gives 110, and "_9" gives 118, which is cut to 117.
int SegmentTargetSample(std::wstring_view text, size_t from, int first, int last)
{
    const int count = last - first + 1;
    int target = first + (count - 1) / 2;
    for (size_t i = from; i + 1 < text.size(); ++i)
        if ((text[i] == L'_' || text[i] == L'-') && text[i + 1] >= L'0' && text[i + 1] <= L'9')
            target = std::min(last, first + (text[i + 1] - L'0') * count / 9);
    return target;
}

int CImg::FindVesselPointByName(const wchar_t* text) const
{
    if (text == nullptr)
        return -1;
    const std::wstring_view t(text);
    // The count comes from the file header, so it is limited to the size of the name table.
    const int names = std::clamp<int32_t>(m_seg->Header.NameCount, 0, SegMaxNames);
    int nameIndex = -1;
    size_t namePos = std::wstring_view::npos;
    for (int i = 0; i < names && nameIndex < 0; ++i) {
        const char* n = m_seg->Header.Names[i];
        size_t len = std::strlen(n);
        // Names may be padded with blanks, which would keep them from matching inside the text.
        while (len > 0 && n[len - 1] == ' ')
            --len;
        // An empty name would be found at position 0 of any text and end the search.
        if (len == 0)
            continue;
        const std::wstring wide(n, n + len);
        // The first header name contained anywhere in the text wins, so the order of names matters
        // when one is part of another.
        const size_t pos = t.find(wide);
        if (pos != std::wstring_view::npos) {
            nameIndex = i;
            namePos = pos;
        }
    }
    if (nameIndex < 0)
        return -1;
    int first = -1, last = -1;
    // Only the first and last sample with the name are kept; the target is then chosen from the
    // whole span between them.
    for (int k = 0; k < m_seg->SampleCount; ++k) {
        if (m_seg->Samples[k].NameIndex != nameIndex)
            continue;
        if (first < 0)
            first = k;
        last = k;
    }
    if (first < 0)
        return -1;
    // The same digit rule as "_inson_", so a mark sits where a click puts the sample volume.
    return SegmentTargetSample(t, namePos + 1, first, last);
}

// Fits the width to the pane, then reduces the scale if the height does not fit. An 800 x 600
// picture in a 400 px pane starts at 0.5; with a client height of 210 and PicTop 52, 150 px
// remain, so the scale drops to 0.25 and the picture becomes 200 x 150. EqualSize keeps the scale
// at 1.
void CImg::ApplyPaneScale(int paneWidth)
{
    Scale = 1.0f;
    if (!EqualSize && paneWidth > 0 && PicWidth > 0 && PicHeight > 0) {
        Scale = static_cast<float>(paneWidth) / PicWidthF;
        // The Doppler view's height is preferred, then the draw kit's. If neither exists the
        // height is 0 and only the width limits the scale.
        const int clientHeight = m_dopplerView ? m_dopplerView->ClientHeight
            : g_pDrawKit                       ? g_pDrawKit->ClientHeight
                                               : 0;
        const int available = clientHeight - PictureBottomMargin_px - PicTop;
        if (clientHeight > 0)
            Scale =
                std::min(Scale, static_cast<float>(std::max(available, MinPictureHeight_px)) / PicHeightF);
    }
    ScaledWidth = static_cast<int>(Scale * PicWidthF);
    ScaledHeight = static_cast<int>(Scale * PicHeightF);
    // The file's origin is in picture pixels and must follow the same scale, or it would drift
    // from the drawn picture.
    ScaledOriginX = m_seg->Header.OriginX_px * Scale;
    ScaledOriginY = m_seg->Header.OriginY_px * Scale;
    PicRight = PicLeft + ScaledWidth;
    // Replaces the pane-based bottom that LoadView set earlier with the real lower edge of the
    // scaled picture.
    PicBottom = PicTop + ScaledHeight;
}
