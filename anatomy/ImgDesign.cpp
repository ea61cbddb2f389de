// The anatomy design dialog: a developer's tool for placing and naming the
// control points of a view's segment model over the view's design picture.
// The handlers are here, the window that shows them and takes the clicks in
// ImgDesignWindow.cpp; opened by the developer command "_img_design=" (1 open,
// 2 open in the sample-volume mode, 0 close). Its edits change the segment
// model in memory only.
#include "anatomy/Img.h"

#include "anatomy/ImgDesignWindow.h"
#include "anatomy/ImgPictures.h"
#include "doppler/DopplerChannel.h"
#include "doppler/DopplerView.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int PickRadius_px = 32;             // a control point nearer than this to the press is picked
constexpr float MaxWindowRadius_mm = 409.5f;  // the 12-bit radius field (0.1 mm steps)
constexpr float MaxWindowValue = 32.767f;     // the 15-bit value field in 0.001 steps
constexpr uint32_t RadiusBits = 0xFFFu;
constexpr uint32_t ValueScaleBit = 0x80000000u;  // value in 0.001 (else 0.01) steps
constexpr int NoSegmentName = 31;                // name index of a point whose name is not found

bool IsProbeOrWindow(const char* name) { return std::strstr(name, "PROBE") || std::strstr(name, "WINDOW"); }

// The design sheet's step across (x and z): AnaK, mirrored for the left views.
float AcrossStep(const SegFileHeader& h)
{
    return (h.ApproachMask & (ApproachTL | ApproachEL)) ? -h.AnaK : h.AnaK;
}

// A point's place and name move to another index; its packed value stays where it was.
void MovePointPlace(SegControlPoint& to, const SegControlPoint& from)
{
    to.NameIndex = from.NameIndex;
    to.X = from.X;
    to.Y = from.Y;
    to.Z = from.Z;
}

}  // namespace

void CImg::OpenDesign(CDC* dc, int mode)
{
    if (mode <= 0) {
        DesignOpen = 0;
        if (m_designWindow)
            m_designWindow->Show(false);
        return;
    }
    DesignOpen = 1;
    SetDesignMode(mode == 2 ? DesignModeSampleVolume : DesignModeSegment);
    // The header's switches into the dialog's fields.
    const int flags = m_seg->Header.Flags;
    ApprCode = ~flags & SegFlagApprCodeMask;
    ArtPainted = (flags & SegFlagArtPainted) ? 1 : 0;
    ArtBlocked = (flags & SegFlagArtBlocked) ? 1 : 0;
    LoadDesignPicture(dc);
    ShowControlPointInfo();
    ListSegmentNames();
    if (m_designWindow)
        m_designWindow->Show(true);
}

void CImg::CreateDesignWindow()
{
    if (!m_designWindow)
        m_designWindow = std::make_unique<CImgDesignWindow>(*this);
    m_designWindow->Create();
}

void CImg::RefreshDesignWindow()
{
    if (DesignOpen && m_designWindow)
        m_designWindow->Redraw();
}

void CImg::SetDesignMode(int mode)
{
    DesignMode = std::clamp(mode, static_cast<int>(DesignModeSetOrigo), static_cast<int>(DesignModeOff));
    DesignSetOrigo = DesignMode == DesignModeSetOrigo ? 1 : 0;
    RedrawRequest = 1;
}

int CImg::LoadDesignPicture(CDC* /*dc*/)
{
    if (!DesignOpen)
        return 0;
    m_pictures->Design.reset();
    DesignTitle = L"Anatomy design : " + std::wstring(m_viewCode) + L".seg";
    std::shared_ptr<CPicture> picture = CPicture::FromFile(m_pictures->DesignName, true);
    if (!picture || picture->IsNull())
        return 0;
    m_pictures->Design = picture;
    DesignArea[1] = 0;
    DesignArea[2] = DesignArea[0] + picture->GetWidth();
    DesignArea[3] = picture->GetHeight();
    ProjectControlPoints();
    UpdateBeamGeometry();
    return 1;
}

// In the sample-volume mode, a press on the design picture picks the nearest
// control point of a vessel and aims the beam and the sample volume at it.
void CImg::PickControlPointSv(CDC* dc, int x, int y)
{
    if (!DesignOpen || DesignMode != DesignModeSampleVolume || x < DesignArea[0] || y < DesignArea[1])
        return;
    CSegModel& s = *m_seg;
    int best = -1;
    int bestD2 = PickRadius_px * PickRadius_px;
    for (int k = 0; k <= s.LastPointIndex(); ++k) {
        if (IsProbeOrWindow(s.Name(s.Points[k].NameIndex)))
            continue;
        const int dx = s.PointRecords[k].UpperX - x, dy = s.PointRecords[k].UpperY - y;
        const int d2 = dx * dx + dy * dy;
        if (d2 < bestD2) {
            bestD2 = d2;
            best = k;
        }
    }
    if (best < 0)
        return;
    SegFileHeader& h = s.Header;
    const SegControlPoint& p = s.Points[best];
    const float dx = p.X - h.ProbeX_mm, dy = p.Y - h.ProbeY_mm, dz = p.Z - h.ProbeZ_mm;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d > 0.0f) {
        h.A1_rad = std::asin(std::clamp(dx / d, -1.0f, 1.0f));
        h.A2_rad = std::asin(std::clamp(dy / d, -1.0f, 1.0f));
        CDopplerChannel* channel =
            (m_dopplerView && m_dopplerView->DualDisplay && m_dopplerView->ActiveSide == 1) ? m_channel2
                                                                                            : m_channel1;
        if (channel)
            channel->Depth = d;
        h.Depth_mm = d;
        if (m_dopplerView)
            m_dopplerView->StepDepth(dc, 0);
        else
            SetSampleVolume(d, GateCount, DefaultGateLength_mm);
    }
    SelectedPoint = best > s.LastPointIndex() ? 0 : best;
    SelectedName = s.Points[SelectedPoint].NameIndex;
    ShowControlPointInfo();
    RedrawRequest = 1;
    RefreshDesignWindow();
}

void CImg::ShowControlPointInfo()
{
    const CSegModel& s = *m_seg;
    const int sel = std::clamp(SelectedPoint, 0, s.LastPointIndex());
    const SegControlPoint& p = s.Points[sel];
    // The point's place in its segment: the walk back stops at the first point of another name.
    int c = sel;
    while (c > 0 && s.Points[c].NameIndex == p.NameIndex)
        --c;
    DesignDSegText = L"dSeg:" + std::to_wstring(sel - c - 1);
    DesignSegText = L"Seg:" + std::to_wstring(sel);
    SelectedName = p.NameIndex;
    UsWinR = static_cast<float>(p.Packed & RadiusBits) * 0.1f;
    UsWinD = static_cast<float>((p.Packed >> 16) & 0x7FFFu) * ((p.Packed & ValueScaleBit) ? 0.001f : 0.01f);
    wchar_t text[192];
    std::swprintf(text, std::size(text), L" X: %.1f  Y: %.1f  Z: %.1f\r\n x: %.1f  y: %.1f  z: %.1f",
                  static_cast<double>(p.X), static_cast<double>(p.Y), static_cast<double>(p.Z),
                  static_cast<double>(Gate[0].X), static_cast<double>(Gate[0].Y),
                  static_cast<double>(Gate[0].Z));
    DesignPointText = text;
}

// One line per segment name; a name no control point uses is set in by a tab.
void CImg::ListSegmentNames()
{
    const CSegModel& s = *m_seg;
    DesignNameList.clear();
    const int names = std::clamp<int32_t>(s.Header.NameCount, 0, SegMaxNames);
    for (int i = 0; i < names; ++i) {
        bool used = false;
        for (int k = 0; k <= s.LastPointIndex() && !used; ++k)
            used = s.Points[k].NameIndex == i;
        if (!used)
            DesignNameList += L"\t";
        const char* n = s.Header.Names[i];
        DesignNameList += std::wstring(n, n + std::strlen(n)) + L"\r\n";
    }
}

void CImg::MoveAllPoints(int dx, int dy)
{
    CSegModel& s = *m_seg;
    const float a = s.Header.AnaK;
    const float c = AcrossStep(s.Header);
    for (int k = s.FirstVesselPoint(); k <= s.LastPointIndex(); ++k) {
        s.Points[k].X -= static_cast<float>(dx) * 0.5f * c;
        s.Points[k].Y -= static_cast<float>(dy) * 0.5f * a;
    }
    ProjectControlPoints();
}

// "Set Names": the approach's default names; every point takes the first new
// name that its old one contains. A point whose name has none takes "NONE" (the
// last name when the list has no "NONE"), never an empty name slot.
void CImg::SetNamesFromDefaults()
{
    MessageBeep();
    CSegModel& s = *m_seg;
    char old[SegMaxNames][SegNameFieldBytes + 1];
    std::memcpy(old, s.Header.Names, sizeof old);
    const int oldCount = std::clamp<int32_t>(s.Header.NameCount, 0, SegMaxNames);
    s.SetDefaultSegmentNames(ApproachMask());
    const int count = std::clamp<int32_t>(s.Header.NameCount, 0, SegMaxNames);
    int fallback = count > 0 ? count - 1 : 0;
    for (int i = 0; i < count; ++i)
        if (std::strstr(s.Header.Names[i], "NONE"))
            fallback = i;
    if (count == 0)
        fallback = NoSegmentName;
    for (int k = 0; k <= s.LastPointIndex(); ++k) {
        const int was = s.Points[k].NameIndex;
        const char* name = was >= 0 && was < oldCount ? old[was] : "";
        int found = -1;
        for (int i = 0; i < count && found < 0; ++i) {
            char trimmed[SegNameFieldBytes + 1];
            std::strcpy(trimmed, s.Header.Names[i]);
            for (size_t n = std::strlen(trimmed); n > 0 && trimmed[n - 1] == ' '; --n)
                trimmed[n - 1] = 0;
            if (trimmed[0] && std::strstr(name, trimmed))
                found = i;
        }
        s.Points[k].NameIndex = found >= 0 ? found : fallback;
    }
    ShowControlPointInfo();
    ListSegmentNames();
}

// "USWin R": the selected point's window radius, limited to what its 12-bit field holds.
void CImg::SetWindowRadius(float radius_mm)
{
    SegControlPoint& p = m_seg->Points[std::clamp(SelectedPoint, 0, m_seg->LastPointIndex())];
    const float r = std::isfinite(radius_mm) ? std::clamp(radius_mm, 0.0f, MaxWindowRadius_mm) : 0.0f;
    p.Packed = (p.Packed & ~RadiusBits) | static_cast<uint32_t>(r * 10.0f);
    ShowControlPointInfo();
}

// "USWin D": the selected point's value in 0.001 steps, limited to its 15-bit field.
void CImg::SetWindowValue(float value)
{
    SegControlPoint& p = m_seg->Points[std::clamp(SelectedPoint, 0, m_seg->LastPointIndex())];
    const float v = std::isfinite(value) ? std::clamp(value, 0.0f, MaxWindowValue) : 0.0f;
    const uint32_t high = static_cast<uint32_t>(v * 1000.0f) | 0x8000u;
    p.Packed = (p.Packed & 0xFFFFu) | (high << 16);
    ShowControlPointInfo();
}

// The segment order and readouts after points were added, inserted or deleted.
void CImg::AfterPointListEdit()
{
    ProjectControlPoints();
    m_seg->SortSegmentsByDepth(ApproachMask());
    ShowControlPointInfo();
}

// "Add New Segment": a point after the last one with the last one's name; its
// coordinates are whatever the slot holds. With every slot taken the last point stays.
void CImg::AddSegmentPoint()
{
    CSegModel& s = *m_seg;
    const int last = s.LastPointIndex();
    if (last < SegMaxControlPoints - 1) {
        s.Points[last + 1].NameIndex = s.Points[last].NameIndex;
        s.SetLastPointIndex(last + 1);
    }
    SelectedPoint = s.LastPointIndex();
    AfterPointListEdit();
}

// "Insert New Segment": a point at the origin after the selected one, with its name.
void CImg::InsertSegmentPoint()
{
    CSegModel& s = *m_seg;
    const int last = s.LastPointIndex();
    const int sel = std::clamp(SelectedPoint, 0, last);
    if (sel == last) {
        AddSegmentPoint();
        return;
    }
    if (last >= SegMaxControlPoints - 1)
        return;
    for (int k = last; k >= sel; --k)
        MovePointPlace(s.Points[k + 1], s.Points[k]);
    s.SetLastPointIndex(last + 1);
    SelectedPoint = sel + 1;
    SegControlPoint& p = s.Points[SelectedPoint];
    p.X = p.Y = p.Z = 0.0f;
    AfterPointListEdit();
}

// "Delete Segment": the points after the selected one close the gap. Point 0 alone stays.
void CImg::DeleteSegmentPoint()
{
    CSegModel& s = *m_seg;
    const int last = s.LastPointIndex();
    if (last == 0)
        return;
    const int sel = std::clamp(SelectedPoint, 0, last);
    for (int k = sel; k < last; ++k)
        MovePointPlace(s.Points[k], s.Points[k + 1]);
    s.Points[last].X = s.Points[last].Y = s.Points[last].Z = 0.0f;
    s.SetLastPointIndex(last - 1);
    SelectedPoint = sel == last ? last - 1 : sel;
    AfterPointListEdit();
}

// "Move to Nearest Seg": the selected point takes the place of the nearest other point.
void CImg::MoveToNearestPoint()
{
    CSegModel& s = *m_seg;
    const int sel = std::clamp(SelectedPoint, 0, s.LastPointIndex());
    SegControlPoint& p = s.Points[sel];
    int best = -1;
    float bestD2 = 0.0f;
    for (int k = 0; k <= s.LastPointIndex(); ++k) {
        if (k == sel)
            continue;
        const float dx = s.Points[k].X - p.X, dy = s.Points[k].Y - p.Y, dz = s.Points[k].Z - p.Z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        if (best < 0 || d2 < bestD2) {
            best = k;
            bestD2 = d2;
        }
    }
    if (best < 0)
        return;
    p.X = s.Points[best].X;
    p.Y = s.Points[best].Y;
    p.Z = s.Points[best].Z;
    ProjectControlPoints();
    ShowControlPointInfo();
}

// The index up-down control: up lowers the index; past either end it wraps to the other.
void CImg::StepSelectedPoint(int delta)
{
    const int last = m_seg->LastPointIndex();
    int sel = std::clamp(SelectedPoint, 0, last) - delta;
    if (sel < 0)
        sel = last;
    else if (sel > last)
        sel = 0;
    SelectedPoint = sel;
    ShowControlPointInfo();
}

// The x, y and z up-down controls move the selected point by half a design-sheet pixel a step.
void CImg::NudgeSelectedPoint(int axis, int delta)
{
    CSegModel& s = *m_seg;
    SegControlPoint& p = s.Points[std::clamp(SelectedPoint, 0, s.LastPointIndex())];
    const float step = static_cast<float>(delta) * 0.5f;
    switch (axis) {
    case 0: p.X -= step * AcrossStep(s.Header); break;
    case 1: p.Y -= step * s.Header.AnaK; break;
    case 2: p.Z -= step * AcrossStep(s.Header); break;
    default: return;
    }
    ProjectControlPoints();
    ShowControlPointInfo();
}

void CImg::SetSelectedName(int nameIndex)
{
    CSegModel& s = *m_seg;
    SelectedName = std::clamp(nameIndex, 0, SegMaxNames - 1);
    s.Points[std::clamp(SelectedPoint, 0, s.LastPointIndex())].NameIndex = SelectedName;
    ProjectControlPoints();
    ShowControlPointInfo();
}

// InsK and AnaK are divisors: an edit that is not a positive number is not taken.
void CImg::SetInsK(float insK)
{
    if (std::isfinite(insK) && insK > 0.0f)
        m_seg->Header.InsK = insK;
    RedrawRequest = 1;
}

void CImg::SetAnaK(float anaK)
{
    if (std::isfinite(anaK) && anaK > 0.0f)
        m_seg->Header.AnaK = anaK;
}

void CImg::SetArtPainted(int on)
{
    ArtPainted = on ? 1 : 0;
    m_seg->Header.Flags =
        ArtPainted ? (m_seg->Header.Flags | SegFlagArtPainted) : (m_seg->Header.Flags & ~SegFlagArtPainted);
    RedrawRequest = 1;
}

void CImg::SetArtBlocked(int on)
{
    ArtBlocked = on ? 1 : 0;
    m_seg->Header.Flags =
        ArtBlocked ? (m_seg->Header.Flags | SegFlagArtBlocked) : (m_seg->Header.Flags & ~SegFlagArtBlocked);
    RedrawRequest = 1;
}

// "ApprCode": the allowed approaches; the header holds the ones that are not allowed.
void CImg::SetApprCode(int code)
{
    ApprCode = code & SegFlagApprCodeMask;
    m_seg->Header.Flags = (m_seg->Header.Flags & ~SegFlagApprCodeMask) | (~ApprCode & SegFlagApprCodeMask);
}
