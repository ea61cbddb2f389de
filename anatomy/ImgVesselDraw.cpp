// Vessel tubes over the anatomy picture (inverted picture and foraminal view)
// and the sample-volume marker.
#include "anatomy/Img.h"

#include "anatomy/ImgDrawObjects.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int TubeLayers = 7;
// Layer 0 has the full radius and layer 6 only 15 % of it. Callers go from layer 0 upward, so each
// smaller circle lies on the larger one and shades the middle of the tube.
constexpr float LayerFactor[TubeLayers] = {1.0f, 0.8f, 0.6f, 0.45f, 0.3f, 0.2f, 0.15f};
constexpr float TaperStart = 2.5f;  // a tapered path starts this much thicker
// The target lies below 1 so that the factor, held at 1 from below, gets there in a few steps:
// 2.5, 2.035, 1.71, 1.48 and so on, and exactly 1 from the eleventh circle.
constexpr float TaperTarget = 0.95f;
constexpr float TaperRate = 0.3f;
constexpr float EndSkipSq = 1.2f;  // squared end distance (in radii) of skipped circles
constexpr float SvMarkerRadius_mm = 2.75f;
constexpr ARGB SvMarkerColour = MakeARGB(100, 250, 250, 250);
constexpr int PathNoEndCircles = 1;
constexpr int PathTapered = 4;

}  // namespace

// Shaded circles along one path; centres come from (sx, sy) of each sample,
// radius = size x radiusScale x the layer's factor.
template<typename CentreFn>
static void DrawTube(CDC* dc, const CSegModel& seg, const float* sizes, const int* dark, int path, int layer,
                     int mode, float radiusScale, CentreFn centre)
{
    if (path < 0 || path >= seg.PathCount || layer < 0 || layer >= TubeLayers)
        return;
    const VesselPath& vp = seg.Paths[path];
    const int first = std::clamp(vp.First, 0, seg.SampleCount);
    // End is inclusive. With no samples at all last becomes -1, so the test below also covers an
    // empty model.
    const int last = std::min(vp.End, seg.SampleCount - 1);
    if (last < first)
        return;
    const ImgDrawObjects& o = ImgObjects();
    float fx, fy, lx, ly;
    centre(first, &fx, &fy);
    centre(last, &lx, &ly);
    float g = (vp.Flags & PathTapered) ? TaperStart : 1.0f;
    CPen* oldPen = dc->SelectObject(const_cast<CPen*>(&o.Layer[layer]));
    CBrush* oldBrush = dc->SelectObject(const_cast<CBrush*>(&o.LayerBrush[layer]));
    int selected = layer;
    const int count = last - first + 1;
    for (int n = 0; n < count; ++n) {
        // Mode 2 walks the path from its end, so the circles overlap the other way round and a
        // taper is thickest at the last sample instead of the first.
        const int k = mode == 2 ? last - n : first + n;
        float r = radiusScale * sizes[k] * LayerFactor[layer] * g;
        // The factor advances before the end test below, so skipped circles use up taper steps
        // too.
        if (vp.Flags & PathTapered)
            g = std::max(1.0f, g + (TaperTarget - g) * TaperRate);
        r = std::max(r, 1.0f);
        float x, y;
        centre(k, &x, &y);
        if (vp.Flags & PathNoEndCircles) {
            // A circle is left out when its centre is closer to the path's end than about 1.1 of
            // its own radius: with r = 10 the limit is 120, or 10.95 pixels. Mode 0 tests the
            // first end alone, modes 1 and 2 both ends. Thin inner layers lose fewer circles than
            // outer ones.
            const float limit = EndSkipSq * r * r;
            const float d1 = (x - fx) * (x - fx) + (y - fy) * (y - fy);
            const float d2 = (x - lx) * (x - lx) + (y - ly) * (y - ly);
            if (d1 < limit || (mode != 0 && d2 < limit))
                continue;
        }
        // A dark sample keeps the pen and brush of layer 0 in every layer, so it gets no lighter
        // core. Objects are selected again only where this changes along the path.
        const int use = dark[k] ? 0 : layer;
        if (use != selected) {
            dc->SelectObject(const_cast<CPen*>(&o.Layer[use]));
            dc->SelectObject(const_cast<CBrush*>(&o.LayerBrush[use]));
            selected = use;
        }
        // GDI leaves out the right and bottom edge of the bounding box, hence the + 1. A radius
        // held at 1 becomes a single pixel.
        if (r > 1.0f)
            dc->Ellipse(static_cast<int>(x - r), static_cast<int>(y - r), static_cast<int>(x + r) + 1,
                        static_cast<int>(y + r) + 1);
        else
            dc->SetPixel(static_cast<int>(x), static_cast<int>(y), o.LayerColour[dark[k] ? 1 : layer]);
    }
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

// Model y points up and screen y down, so y is subtracted from the origin. PathDrawMode must be
// set beforehand, which DrawPathLayer does.
void CImg::DrawVesselPath(CDC* dc, int path, int layer)
{
    if (!dc)
        return;
    const float k = PixelsPerMm();
    const float ox = static_cast<float>(DrawOriginX) + ScaledOriginX;
    const float oy = static_cast<float>(DrawOriginY) + ScaledOriginY;
    const CSegModel& s = *m_seg;
    DrawTube(dc, s, SampleDrawSize, SampleDark, path, layer, PathDrawMode, k, [&](int i, float* x, float* y) {
        *x = ox + s.Samples[i].X * k;
        *y = oy - s.Samples[i].Y * k;
    });
}

void CImg::DrawForaminalVessels(CDC* dc)
{
    if (!dc || !InvertedPicture || PaneTakenByOtherDisplay())
        return;
    DrawForaminalTubes(dc);
    // The marker comes last so that the tubes do not cover it.
    DrawSvMarker(dc);
}

// Every sample of every path in each layer (layers outside): no taper, end test or dark flag.
void CImg::DrawForaminalTubes(CDC* dc)
{
    const float k = PixelsPerMm();
    const float ox = static_cast<float>(DrawOriginX) + ScaledOriginX;
    const float oy = static_cast<float>(DrawOriginY) + ScaledOriginY;
    const CSegModel& s = *m_seg;
    const ImgDrawObjects& o = ImgObjects();
    CPen* oldPen = dc->SelectObject(const_cast<CPen*>(&o.Layer[0]));
    CBrush* oldBrush = dc->SelectObject(const_cast<CBrush*>(&o.LayerBrush[0]));
    // With the layers outside, the outer circles of all paths are down before any inner one, so
    // where vessels meet no path's rim cuts through another's core.
    for (int L = 0; L < TubeLayers; ++L) {
        dc->SelectObject(const_cast<CPen*>(&o.Layer[L]));
        dc->SelectObject(const_cast<CBrush*>(&o.LayerBrush[L]));
        for (int n = 0; n < s.DrawOrderCount; ++n) {
            const int p = s.DrawOrder[n];
            if (p < 0 || p >= s.PathCount)
                continue;
            const int first = std::max(0, s.Paths[p].First),
                      last = std::min(s.Paths[p].End, s.SampleCount - 1);
            for (int i = first; i <= last; ++i) {
                const float x = ox + s.Samples[i].X * k, y = oy - s.Samples[i].Y * k;
                const float r = k * SampleDrawSize[i] * LayerFactor[L];
                if (r > 0.0f)
                    dc->Ellipse(static_cast<int>(x - r), static_cast<int>(y - r), static_cast<int>(x + r) + 1,
                                static_cast<int>(y + r) + 1);
                else
                    dc->SetPixel(static_cast<int>(x), static_cast<int>(y), o.LayerColour[L]);
            }
        }
    }
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

// The tubes of the inverted picture: foraminal, or every path in its drawing order
// in 7 layers (paths drawn twice: forward, then backward).
void CImg::DrawTubes(CDC* dc)
{
    if (ApproachMask() == ApproachFC) {
        DrawForaminalTubes(dc);
        return;
    }
    // Here each path is finished before the next one starts, so a later path covers an earlier one
    // where they cross: DrawOrder decides which vessel lies in front.
    for (int o = 0; o < m_seg->DrawOrderCount; ++o) {
        const int p = m_seg->DrawOrder[o];
        if (p < 0 || p >= m_seg->PathCount)
            continue;
        for (int L = 0; L < TubeLayers; ++L)
            DrawPathLayer(dc, p, L, &CImg::DrawVesselPath);
    }
}

void CImg::DrawAxialTubes(CDC* dc)
{
    // The demonstration draws only the two outermost layers, factors 1.0 and 0.8.
    const int layers = DemoState > 0 ? 2 : TubeLayers;
    for (int p = 0; p < m_seg->PathCount; ++p)
        for (int L = 0; L < layers; ++L)
            DrawPathLayer(dc, p, L, &CImg::DrawAxialVesselPath);
}

// Passes the drawing direction to the member function through PathDrawMode, which keeps its last
// value afterwards. Paths with flag 8 are drawn twice within the same layer, so the second pass
// covers the first before the next layer follows.
void CImg::DrawPathLayer(CDC* dc, int path, int layer, void (CImg::*draw)(CDC*, int, int))
{
    if (m_seg->Paths[path].Flags & 8) {
        PathDrawMode = 1;
        (this->*draw)(dc, path, layer);
        PathDrawMode = 2;
        (this->*draw)(dc, path, layer);
    } else {
        PathDrawMode = 0;
        (this->*draw)(dc, path, layer);
    }
}

void CImg::DrawSvMarker(CDC* dc)
{
    if (!dc)
        return;
    const float k = PixelsPerMm();
    const float x = static_cast<float>(DrawOriginX) + ScaledOriginX + MeanGate.X * k;
    const float y = static_cast<float>(DrawOriginY) + ScaledOriginY - MeanGate.Y * k;
    // The radius scales with the picture: at 4 pixels per mm it is 11 pixels, and the ellipse gets
    // a box of 22 by 22.
    const float r = SvMarkerRadius_mm * k;
    dc->FillEllipse(SvMarkerColour, x - r, y - r, 2.0f * r, 2.0f * r);
}

void CImg::DrawAxialVesselPath(CDC* dc, int path, int layer)
{
    if (!dc)
        return;
    const float ox = static_cast<float>(AxialPanelRect[0]);
    const float oy = static_cast<float>(AxialPanelRect[1] - AxialRowCut);
    // The axial sample positions are already in panel pixels and only need the panel's offset,
    // while the sizes still need the axial scale.
    DrawTube(dc, *m_seg, SampleDrawSize, SampleDark, path, layer, PathDrawMode, AxialFactor * AxialScale,
             [&](int i, float* x, float* y) {
                 *x = ox + SampleAxialX[i];
                 *y = oy + SampleAxialY[i];
             });
}
