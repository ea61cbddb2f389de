// Drawing of the anatomy view: the picture scaled into its pane with the clip
// overlay, and a plain probe, beam and sample-volume mark over it.
#include "anatomy/Img.h"

#include "anatomy/ImgPictures.h"
#include "app/Globals.h"
#include "platform/Gdi.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace {

constexpr int ClipFirstRow = 290;         // destination rows of the clip block
constexpr int ClipLastRow = 399;
constexpr int ClipRowOffset = 274;        // source row = destination row - 274
constexpr int ClipFirstColumnTR = 415;    // destination columns for TR
constexpr int ClipLastColumnTR = 519;
constexpr int ClipFirstColumnTL = 58;     // and for TL
constexpr int ClipLastColumnTL = 162;
constexpr int ClipSourceOffsetTL = 300;   // the TL block starts at source column 300
constexpr float SvMarkRadius_mm = 2.75f;
constexpr ARGB SvMarkColour = MakeARGB(100, 250, 250, 250);
constexpr ARGB BeamColour = MakeARGB(160, 200, 220, 255);
constexpr ARGB ProbeColour = MakeARGB(255, 60, 80, 100);

}  // namespace

void CImg::SetPaneRect(int left, int top, int width, int bottom)
{
    PicLeft = left;
    PicTop = top;
    PaneWidth = width;
    PicBottom = bottom;
}

void CImg::BuildSectorOutline(float a2, float a1)
{
    OutlineA2 = a2;
    OutlineA1 = a1;
}

// Copies the clip block into the insonation picture (once per loaded picture);
// every pixel access is bounds-checked by the picture.
static void ApplyClipOverlay(ImgPictures& p, int approach, const wchar_t* code)
{
    if (p.ClipApplied || !p.Clip || !p.Insonation)
        return;
    const bool tr = approach == ApproachTR && std::wcsstr(code, L"TR-10");
    const bool tl = approach == ApproachTL && std::wcsstr(code, L"TL-10");
    if (!tr && !tl)
        return;
    const int first = tr ? ClipFirstColumnTR : ClipFirstColumnTL;
    const int last = tr ? ClipLastColumnTR : ClipLastColumnTL;
    const int sourceOffset = tr ? 0 : ClipSourceOffsetTL;
    for (int y = ClipFirstRow; y <= ClipLastRow; ++y)
        for (int x = first; x <= last; ++x) {
            ARGB c;
            if (p.Clip->GetPixel(x - first + sourceOffset, y - ClipRowOffset, &c))
                p.Insonation->SetPixel(x, y, c);
        }
    p.ClipApplied = true;
}

void CImg::DrawView(CDC* dc)
{
    if (!dc || !m_pictures->Insonation || !Shown || !g_DrawingEnabled)
        return;
    Drawing = 1;
    const float scale = EqualSize ? 1.0f : Scale;
    ScaledWidth = static_cast<int>(scale * PicWidthF);
    ScaledHeight = static_cast<int>(scale * PicHeightF);
    if (ClipLoaded && ClipOverlay)
        ApplyClipOverlay(*m_pictures, ApproachMask(), m_viewCode);
    const int available = std::max(0, PicBottom - PicTop);
    const int overflow = std::max(0, ScaledHeight - available);
    ScrollOffset = std::clamp(ScrollOffset, -overflow / 3, overflow - overflow / 3);
    const int top = PicTop - ScrollOffset;
    const CRect dest(PicLeft, top, PicLeft + ScaledWidth, top + ScaledHeight);
    m_pictures->Insonation->Draw(*dc, dest);

    // Model mm to the pane: origin plus (x, -y) x scale / InsK.
    const float insK = m_seg->Header.InsK > 0.0f ? m_seg->Header.InsK : 0.3f;
    const float k = scale / insK;
    const float ox = PicLeft + m_seg->Header.OriginX_px * scale;
    const float oy = top + m_seg->Header.OriginY_px * scale;
    auto sx = [&](const Point3& p) { return ox + p.X * k; };
    auto sy = [&](const Point3& p) { return oy - p.Y * k; };
    const SegFileHeader& h = m_seg->Header;
    const Point3 probe{h.ProbeX_mm, h.ProbeY_mm, h.ProbeZ_mm};
    const Point3& end = Gate[std::clamp(GateCount, 1, MaxGates) - 1];
    dc->SetSmoothing(true);
    dc->DrawLine(BeamColour, std::max(1.0f, 1.5f * scale), sx(probe), sy(probe), sx(end), sy(end));
    const float r = SvMarkRadius_mm * k;
    dc->FillEllipse(SvMarkColour, sx(MeanGate) - r, sy(MeanGate) - r, 2 * r, 2 * r);
    const float pr = std::max(4.0f, 0.25f * h.ConeWidth_mm * k);
    dc->FillEllipse(ProbeColour, sx(probe) - pr, sy(probe) - pr, 2 * pr, 2 * pr);
    dc->DrawLine(ProbeColour, std::max(2.0f, 3.0f * scale), sx(probe), sy(probe), sx(Handle07), sy(Handle07));
    dc->SetSmoothing(false);
    RedrawRequest = 0;
    Drawing = 0;
}
