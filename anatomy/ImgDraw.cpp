// Drawing of the anatomy view: the picture scaled into its pane with the clip
// overlay; the vessels, marker, probe and axial panel come from their own files.
#include "anatomy/Img.h"

#include "anatomy/ImgPictures.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "platform/Gdi.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace {

constexpr int ClipFirstRow = 290;  // destination rows of the clip block
constexpr int ClipLastRow = 399;
constexpr int ClipRowOffset = 274;      // source row = destination row - 274
constexpr int ClipFirstColumnTR = 415;  // destination columns for TR
constexpr int ClipLastColumnTR = 519;
constexpr int ClipFirstColumnTL = 58;  // and for TL
constexpr int ClipLastColumnTL = 162;
constexpr int ClipSourceOffsetTL = 300;  // the TL block starts at source column 300

}  // namespace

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
    // Room down to the pane bottom; a taller picture scrolls (a third of the overflow above).
    const int paneBottom =
        (g_pDrawKit && g_pDrawKit->PaneBottom > PicTop) ? g_pDrawKit->PaneBottom : PicBottom;
    const int available = std::max(0, paneBottom - PicTop);
    const int overflow = std::max(0, ScaledHeight - available);
    ScrollOffset = std::clamp(ScrollOffset, -overflow / 3, overflow - overflow / 3);
    const int top = PicTop - ScrollOffset;
    const CRect dest(PicLeft, top, PicLeft + ScaledWidth, top + ScaledHeight);
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(PicLeft, PicTop, PicLeft + ScaledWidth, paneBottom);
    m_pictures->Insonation->Draw(*dc, dest);
    dc->RestoreDC(saved);

    DrawOriginX = PicLeft;
    DrawOriginY = top;
    DrawViewOverlays(dc);
    RedrawRequest = 0;
    Drawing = 0;
    DrawAxialPanel(dc);
}
