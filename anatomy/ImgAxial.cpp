// The axial panel beside the anatomy picture: a top view of the head with the
// vessel paths, the beam, the sample volume and the probe drawn by projection.
#include "anatomy/Img.h"
#include "app/kit/Angles.h"

#include "anatomy/ACmd.h"
#include "anatomy/ImgDrawObjects.h"
#include "anatomy/ImgPictures.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "doppler/DopplerView.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace {

// Step of the outline circle in radians. With ConeCirclePoints = 314 it covers 6.28, one full
// turn, so index offsets act as angles: 157 is half a turn and 78 about a quarter. Changing the
// step or the point count means changing BodyStart, BodyStartLeft, BodySteps and HalfOutline as
// well.
constexpr float ConeStep = 0.02f;
constexpr float MinSinA2 = 0.05f;
constexpr float SmallOutline = 0.32f;
constexpr int MinAxialWidth_px = 100;  // narrower pictures or panes are not projected
constexpr int MinPanelWidth_px = 100;
constexpr int RowCut_px = 100;            // rows left out at the top in the M-mode display
constexpr float AxialProbeRoom_px = 120;  // picture pixels beside the picture for the probe on the skin
constexpr int AxialBottomGap_px = 8;      // between the picture and the client's bottom
constexpr float MinAxialScale = 0.1f;     // on a pane with no room at all
constexpr float GateCircle_mm = 3.2f;
constexpr float ImagingGateCircle_mm = 3.0f;
constexpr ARGB BeamColour = MakeARGB(80, 200, 220, 255);
constexpr ARGB SectorColour = MakeARGB(40, 200, 220, 255);
constexpr int BodyStart = 78;  // start index of the probe body (235 for TL and EL)
// BodyStart + HalfOutline. The left family projects with a negative scale, which mirrors both axes
// and so equals half a turn of the outline.
constexpr int BodyStartLeft = 235;
constexpr int BodySteps = 78;
constexpr int HalfOutline = 157;
// Fractions of the full outline, indexed by beam mark and not by depth. At the default depths they
// give 0.98 at -15 mm, 0.33 at 35 and 60 mm and 0.70 at 98 mm: a beam with a narrow waist.
constexpr float BeamWidthAt[4] = {85.0f / 256, 85.0f / 256, 180.0f / 256, 250.0f / 256};  // marks 0..3
constexpr int PhiTextX = 32;  // angle texts end this far left of the panel middle
constexpr int PhiTextY = 64;
constexpr COLORREF PhiTextBackground = RGB(192, 192, 192);
constexpr COLORREF PhiTextColour = RGB(20, 30, 60);
constexpr float OrbitalProbeShift_px = 8.0f;

// These approaches get a negative projection scale and the opposite half of the probe outline.
bool IsLeftFamily(int approach) { return approach == ApproachTL || approach == ApproachEL; }
bool IsOrbital(int approach) { return approach == ApproachOR || approach == ApproachOL; }

// Drawing size of the samples: the diameter, smoothed along MCA1/PCA1 (reset),
// ACA1 (fast) and ACA2/PCA2 (slow).
void ComputeDrawSizes(const CSegModel& s, float* size)
{
    // The running value is carried from sample to sample, so the result depends on sample order:
    // an ACA or PCA2 sample continues from the last size that the smoothed cases left. With v = 3
    // and a diameter of 2, the fast case gives 2.75 and the slow one 2.95. Other compartments use
    // their own diameter and leave v alone.
    float v = 2.0f;
    for (int k = 0; k < s.SampleCount; ++k) {
        const float d = s.Samples[k].Diameter_mm;
        switch (s.Samples[k].Compartment) {
        case Compartment::Mca1R:
        case Compartment::Mca1L:
        case Compartment::Pca1R:
        case Compartment::Pca1L:
            v = d;
            size[k] = v;
            break;
        case Compartment::Aca1R:
        case Compartment::Aca1L:
            v += (d - v) * 0.25f;
            size[k] = v;
            break;
        case Compartment::Aca2R:
        case Compartment::Aca2L:
        case Compartment::Pca2R:
        case Compartment::Pca2L:
            v += (d - v) * 0.05f;
            size[k] = v;
            break;
        default: size[k] = d; break;
        }
    }
}

}  // namespace

// Projection of a model point into the axial panel (px from the panel corner).
static void AxialProject(int approach, float ox, float oy, float f, float l, float x, float z, float* ax,
                         float* ay)
{
    // The offsets ox and oy are in unscaled axial picture pixels and are scaled by f alone, while
    // l is px per mm including f and carries the left/right sign. Orbital and FC views put model x
    // across and z down the panel, with opposite signs; the remaining views put z across and x up.
    if (IsOrbital(approach)) {
        *ax = ox * f - x * l;
        *ay = oy * f - z * l;
    } else if (approach == ApproachFC) {
        *ax = x * l + ox * f;
        *ay = z * l + oy * f;
    } else {
        *ax = z * l + ox * f;
        *ay = oy * f - x * l;
    }
}

// Computes the probe's circular cross-section as seen from above, as pixel offsets from a centre,
// for the beam edges, body and face in DrawAxialBeam. The offsets include AxialScale, so they must
// be built again after a change of scale as well as of angle.
void CImg::BuildSectorOutline(float a2, float a1)
{
    // Kept so that LoadAxialPicture can rebuild the outline at a new scale with the same angles.
    OutlineA2 = a2;
    OutlineA1 = a1;
    float q = std::sin(a2);
    // Near zero tilt the ellipse would collapse to a line and the body would lose its width. The
    // short axis is held at 5 % of the long one or more, keeping its sign; exactly zero becomes
    // +0.05.
    if (std::fabs(q) < MinSinA2)
        q = q < 0.0f ? -MinSinA2 : MinSinA2;
    const float ca = std::cos(a1), sa = std::sin(a1);
    const float B = m_seg->Header.ConeWidth_mm * 0.5f * AxialScale * AxialFactor;
    const int approach = ApproachMask();
    float c = 1.0f, s = 0.0f;
    // Both start values lie outside the range of v, so the first point sets both indices.
    float vMax = -1e9f, vMin = 1e9f;
    for (int i = 0; i < ConeCirclePoints; ++i) {
        // A circle squeezed by q along one axis and turned by a1. With q = 1 and a1 = 0 the first
        // point is w = 1, v = 0, and a quarter turn later it is w = 0, v = 1.
        const float w = ca * c + sa * q * s;
        const float v = ca * q * s - sa * c;
        if (v > vMax) {
            vMax = v;
            AxialConeMaxIndex = i;
        }
        if (v < vMin) {
            vMin = v;
            AxialConeMinIndex = i;
        }
        float dx, dy;
        // The same axes as AxialProject, with x = -w and z = v. A change to one mapping must be
        // made in the other, or the probe turns against the vessels.
        if (IsOrbital(approach)) {
            dx = B * w;
            dy = -B * v;
        } else if (approach == ApproachFC) {
            dx = -B * w;
            dy = B * v;
        } else {
            dx = B * v;
            dy = B * w;
        }
        AxialConeFull[i][0] = static_cast<int>(dx);
        AxialConeFull[i][1] = static_cast<int>(dy);
        AxialConeSmall[i][0] = static_cast<int>(SmallOutline * dx);
        AxialConeSmall[i][1] = static_cast<int>(SmallOutline * dy);
        // Advances the point by one step without calling sin or cos. The second line must use the
        // c just updated: that keeps the radius bounded, while the old c would let it grow about 6
        // % over the 314 steps and the outline would not close.
        c -= s * ConeStep;
        s += c * ConeStep;
    }
}

// Prepares everything that depends on the loaded view, then draws the panel. The scale has to be
// settled before the samples and the outline are projected, since both store scaled pixels.
void CImg::LoadAxialPicture(CDC* dc)
{
    ++LoadSerial;  // the tube caches belong to the previous load
    AxialRowCut = 0;
    // Drawing sizes and picture positions follow every load, with or without an axial picture,
    // so the tubes never use the samples of an earlier view.
    ComputeDrawSizes(*m_seg, SampleDrawSize);
    const CSegModel& s = *m_seg;
    const float sp = PixelsPerMm();
    for (int k = 0; k < s.SampleCount; ++k) {
        // Model y grows upward and picture y downward, hence the subtraction: at 2 px per mm and
        // origin 100, Y = 10 lands on 80.
        SamplePicX[k] = s.Samples[k].X * sp + ScaledOriginX;
        SamplePicY[k] = ScaledOriginY - s.Samples[k].Y * sp;
    }
    // Cleared before the picture is checked, because DrawAxialPanel takes a zero width as nothing
    // to draw.
    for (float& b : AxialBounds)
        b = 0.0f;
    const std::shared_ptr<CPicture>& axial = m_pictures->Axial;
    if (!axial || axial->IsNull())
        return;
    AxialBounds[2] = static_cast<float>(axial->GetWidth());
    AxialBounds[3] = static_cast<float>(axial->GetHeight());
    // The panel runs from the anatomy picture's right edge to the diagram's right edge, or to the
    // split position without a diagram.
    const int right = m_diagram ? m_diagram->Right : SplitX();
    const int panel = right - PicRight;
    if (axial->GetWidth() < MinAxialWidth_px || panel < MinPanelWidth_px)
        return;
    // The picture fits the panel: its width with room for the probe on the skin, and the height
    // between the panel's top and the client's bottom.
    AxialScale = static_cast<float>(panel) / (AxialBounds[2] + AxialProbeRoom_px);
    const int clientHeight = m_dopplerView ? m_dopplerView->ClientHeight : 0;
    const int top = (m_dopplerView && m_dopplerView->AnatomyTop > 0) ? m_dopplerView->AnatomyTop : PicTop;
    // The smaller of the two fits wins. A panel of 500 px and a picture 380 px wide give 500 /
    // (380 + 120) = 1; with top at 374 and a client height of 1000, a picture 1236 px high lowers
    // that to 618 / 1236 = 0.5. A client height of 0 leaves the width to decide.
    if (clientHeight > 0)
        AxialScale =
            std::min(AxialScale, static_cast<float>(clientHeight - AxialBottomGap_px - top) / AxialBounds[3]);
    // EqualSize overrides the fit. Otherwise the floor also catches a negative height fit, when
    // the panel's top lies below the usable client area.
    AxialScale = EqualSize ? 1.0f : std::max(AxialScale, MinAxialScale);
    const float f = AxialScale;
    const int approach = ApproachMask();
    const float l = AxialFactor * f * (IsLeftFamily(approach) ? -1.0f : 1.0f);
    const float ox = s.Header.AxialOffset[0], oy = s.Header.AxialOffset[1];
    // Projected once per load and stored relative to the panel corner, so moving the panel needs
    // no new projection.
    for (int k = 0; k < s.SampleCount; ++k)
        AxialProject(approach, ox, oy, f, l, s.Samples[k].X, s.Samples[k].Z, &SampleAxialX[k],
                     &SampleAxialY[k]);
    BuildSectorOutline(OutlineA2, OutlineA1);
    DrawAxialPanel(dc);
}

// Composes the panel from back to front: cached picture with tubes, then beam or imaging sector,
// then the angle texts. It also records the panel rectangle that the drawing methods take their
// origin from, so they depend on this having run.
void CImg::DrawAxialPanel(CDC* dc)
{
    // The pulsed-wave demonstration hides the picture but keeps the axial panel.
    if (!dc || !g_DrawingEnabled || (!Shown && DemoState == 0) || !InvertedPicture || Extracranial ||
        PaneTakenByOtherDisplay())
        return;
    const std::shared_ptr<CPicture>& axial = m_pictures->Axial;
    if (!axial || axial->IsNull() || AxialBounds[2] <= 0.0f)
        return;  // nothing to draw: the diagram keeps its place
    // Hidden only once an axial picture is known to exist, since the panel takes the diagram's
    // place.
    if (m_diagram)
        m_diagram->Shown = 0;
    const int right = m_diagram ? m_diagram->Right : SplitX();
    int width = right - PicRight;
    int height = static_cast<int>(AxialScale * AxialBounds[3]);
    if (EqualSize) {
        width = axial->GetWidth();
        height = axial->GetHeight();
    }
    if (width <= 0 || height <= 0)
        return;
    const int left = PicRight;
    const int top = (m_dopplerView && m_dopplerView->AnatomyTop > 0) ? m_dopplerView->AnatomyTop : PicTop;
    // The cut moves the picture up under the clip edge and shortens the panel by the same amount.
    // With top 374, height 600 and a cut of 100, the picture spans 274 to 874 and the panel shows
    // 374 to 874. LoadAxialPicture sets it back to 0.
    if (m_dopplerView && m_dopplerView->MModeDisplay)
        AxialRowCut = RowCut_px;
    AxialPanelWidth = width;
    AxialPanelHeight = height;
    AxialPanelRect[0] = left;
    AxialPanelRect[1] = top;
    AxialPanelRect[2] = left + width;
    AxialPanelRect[3] = top + height - AxialRowCut;
    if (AxialPanelRect[3] <= top)
        return;

    // Brackets the clip region and the text settings; a return added before RestoreDC would leave
    // the caller's context clipped.
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(AxialPanelRect[0], AxialPanelRect[1], AxialPanelRect[2], AxialPanelRect[3]);
    const int y0 = top - AxialRowCut;
    // The axial picture with its tubes is drawn once per load and size, then copied.
    const int pictureWidth = EqualSize ? axial->GetWidth() : static_cast<int>(AxialScale * AxialBounds[2]);
    // The height is the full one, without the row cut, so a change of the cut alone does not
    // redraw the cache.
    const TubeCacheKey key{LoadSerial, pictureWidth, height, 1, DemoState > 0 ? 1 : 0};
    if (!(key == AxialCacheState) || !AxialCache.GetSafeHdc()) {
        // Cleared before the bitmap is created: if Create fails, the state does not match the key,
        // the copy below is skipped and the next draw tries again.
        AxialCacheState = {};
        if (pictureWidth > 0 && AxialCache.Create(pictureWidth, height)) {
            axial->Draw(AxialCache, CRect(0, 0, pictureWidth, height));
            if (!(m_seg->Header.Flags & SegFlagArtPainted)) {
                // The bitmap has its own origin, so the rectangle is moved for the tube drawing.
                // The vertical origin is top minus AxialRowCut; setting top to the cut makes it 0.
                // The window values must be back before the beam or probe is drawn, as those read
                // the same rectangle.
                const int rect0 = AxialPanelRect[0], rect1 = AxialPanelRect[1];
                AxialPanelRect[0] = 0;
                AxialPanelRect[1] = AxialRowCut;  // tube origin at the cache corner
                DrawAxialTubes(&AxialCache);
                AxialPanelRect[0] = rect0;
                AxialPanelRect[1] = rect1;
            }
            AxialCacheState = key;
        }
    }
    if (AxialCacheState == key)
        dc->BitBlt(left, y0, pictureWidth, height, &AxialCache, 0, 0);
    if (m_dopplerView && m_dopplerView->ColourImageMode)
        DrawAxialProbe(dc);
    else
        DrawAxialBeam(dc);
    if (ShowPhi) {
        const int textHeight = g_pDrawKit ? g_pDrawKit->TextHeight : 20;
        dc->SetBkMode(TRANSPARENT);
        dc->SetBkColor(PhiTextBackground);
        dc->SetTextColor(PhiTextColour);
        const UINT oldAlign = dc->SetTextAlign(TA_RIGHT | TA_TOP);
        const int x = left + width / 2 - PhiTextX;
        dc->TextOut(x, y0 + PhiTextY, PhiCaption, static_cast<int>(std::wcslen(PhiCaption)));
        dc->TextOut(x, y0 + PhiTextY + 2 + textHeight, CosPhiCaption,
                    static_cast<int>(std::wcslen(CosPhiCaption)));
        dc->SetTextAlign(oldAlign);
    }
    dc->RestoreDC(saved);
    // The demonstration animates over a copy of the panel (a wider panel is cut at the bitmap's edge).
    if (DemoState > 0 && m_pictures->Demo.GetSafeHdc())
        m_pictures->Demo.BitBlt(0, 0, std::min(width, m_pictures->Demo.Width()),
                                std::min(AxialPanelRect[3] - AxialPanelRect[1], m_pictures->Demo.Height()),
                                dc, AxialPanelRect[0], AxialPanelRect[1]);
}

// Projects probe, handle points, gate and the first four beam marks into the panel, then draws the
// gate circle, the beam, the probe body and its face. The projected points stay in the Axial
// members, relative to the panel corner. BuildSectorOutline must have run for the current angles
// and scale.
void CImg::DrawAxialBeam(CDC* dc)
{
    if (!dc)
        return;
    const SegFileHeader& h = m_seg->Header;
    const int approach = ApproachMask();
    const bool leftFamily = IsLeftFamily(approach);
    const float f = AxialScale;
    const float l = AxialFactor * f * (leftFamily ? -1.0f : 1.0f);
    const float ox = h.AxialOffset[0], oy = h.AxialOffset[1];
    const float x0 = static_cast<float>(AxialPanelRect[0]);
    const float y0 = static_cast<float>(AxialPanelRect[1] - AxialRowCut);
    auto project = [&](const Point3& p, int* out) {
        float ax, ay;
        AxialProject(approach, ox, oy, f, l, p.X, p.Z, &ax, &ay);
        out[0] = static_cast<int>(ax);
        out[1] = static_cast<int>(ay);
    };
    project({h.ProbeX_mm, h.ProbeY_mm, h.ProbeZ_mm}, AxialProbe);
    project(Handle, AxialKnob);
    project(Handle07, Axial07);
    project(MeanGate, AxialGate);
    for (int m = 0; m < 4; ++m)
        project(BeamMark[m], AxialMark[m]);

    // Sample volume and beam.
    const float r = GateCircle_mm * AxialFactor * f;
    dc->SetSmoothing(true);
    dc->FillEllipse(BeamColour, x0 + AxialGate[0] - r, y0 + AxialGate[1] - r, 2 * r, 2 * r);
    // Marks from shallow to deep at their default depths: -15, 35, 60, 98 mm. The curve goes down
    // along outline point 0 and returns, in reverse order, along the opposite point 157; without
    // the reversal the two edges would cross.
    constexpr int order[4] = {3, 0, 1, 2};
    PointF curve[8];
    for (int i = 0; i < 4; ++i) {
        const int m = order[i];
        curve[i] = PointF(x0 + AxialMark[m][0] + BeamWidthAt[m] * AxialConeFull[0][0],
                          y0 + AxialMark[m][1] + BeamWidthAt[m] * AxialConeFull[0][1]);
        const int mb = order[3 - i];
        curve[4 + i] = PointF(x0 + AxialMark[mb][0] + BeamWidthAt[mb] * AxialConeFull[HalfOutline][0],
                              y0 + AxialMark[mb][1] + BeamWidthAt[mb] * AxialConeFull[HalfOutline][1]);
    }
    dc->FillClosedCurve(BeamColour, curve, 8);
    dc->SetSmoothing(false);

    // Probe body: the taper, then the cylinder, each as lines across the outline.
    const ImgDrawObjects& o = ImgObjects();
    // The first pen replaced is kept so that it can be selected again at the end; the pens used
    // here belong to the shared drawing objects.
    CPen* oldPen = dc->SelectObject(const_cast<CPen*>(&o.Ramp[13]));
    const int start = leftFamily ? BodyStartLeft : BodyStart;
    const int px = AxialPanelRect[0] + AxialProbe[0], py = AxialPanelRect[1] - AxialRowCut + AxialProbe[1];
    const int kx = AxialPanelRect[0] + AxialKnob[0], ky = AxialPanelRect[1] - AxialRowCut + AxialKnob[1];
    const int hx = AxialPanelRect[0] + Axial07[0], hy = AxialPanelRect[1] - AxialRowCut + Axial07[1];
    // The first pass joins the small outline at the handle to the full outline at Handle07, giving
    // the taper. The second joins full outlines at the probe and at Handle07, giving the cylinder,
    // and is painted over the taper.
    for (int pass = 0; pass < 2; ++pass) {
        int pen = pass == 0 ? 13 : 14;
        dc->SelectObject(const_cast<CPen*>(&o.Ramp[pen]));
        for (int s = 0; s < BodySteps; ++s) {
            // Works outward from the middle of the visible half in both directions: 78 reaches 155
            // and 1, 235 reaches 312 and 158. Both sides of the body therefore get the same
            // shading.
            for (int i : {start + s, std::max(0, start - s)}) {
                const int j = i % ConeCirclePoints;
                if (pass == 0) {
                    dc->MoveTo(kx + AxialConeSmall[j][0], ky + AxialConeSmall[j][1]);
                } else {
                    dc->MoveTo(px + AxialConeFull[j][0], py + AxialConeFull[j][1]);
                }
                dc->LineTo(hx + AxialConeFull[j][0], hy + AxialConeFull[j][1]);
            }
            // One ramp pen lower after every eight steps. The 78 steps make nine changes, so the
            // taper runs from pen 13 to 4 and the cylinder from 14 to 5.
            if (s % 8 == 7) {
                pen = std::max(0, pen - 1);
                dc->SelectObject(const_cast<CPen*>(&o.Ramp[pen]));
            }
        }
    }
    // Face: hatched while the probe is tilted toward +y, then its outline.
    if (h.A2_rad > 0.0f) {
        dc->SelectObject(const_cast<CPen*>(&o.AxialFace2));
        int previous = -1;
        for (int i = 0; i < BodySteps; ++i) {
            // Parallel chords across the two halves of the outline: i = 10 joins 10 to 147 and 167
            // to 304. The remainder is needed at i = 0, where the end index would be 314, one past
            // the table.
            const int pairs[2][2] = {{i, HalfOutline - i},
                                     {HalfOutline + i, (2 * HalfOutline - i) % ConeCirclePoints}};
            for (const auto& pr : pairs) {
                const int startKey = (AxialConeFull[pr[0]][0] << 16) ^ AxialConeFull[pr[0]][1];
                if (startKey == previous)
                    continue;
                previous = startKey;
                dc->MoveTo(px + AxialConeFull[pr[0]][0], py + AxialConeFull[pr[0]][1]);
                dc->LineTo(px + AxialConeFull[pr[1]][0], py + AxialConeFull[pr[1]][1]);
            }
        }
    }
    CPoint face[HalfOutline];
    // Half of the outline is drawn: points 0 to 156, or 157 to 313 for the left family.
    const int first = leftFamily ? HalfOutline : 0;
    for (int i = 0; i < HalfOutline; ++i) {
        const int j = (first + i) % ConeCirclePoints;
        face[i] = CPoint(px + AxialConeFull[j][0], py + AxialConeFull[j][1]);
    }
    dc->SelectObject(const_cast<CPen*>(&o.AxialFace1));
    dc->Polyline(face, HalfOutline);
    dc->SelectObject(oldPen);
}

// Stands in for DrawAxialBeam in colour imaging and draws the gate circle and the imaging sector.
// It refreshes AxialProbe and AxialGate, but leaves the projected handle points and beam marks as
// they were.
void CImg::DrawAxialProbe(CDC* dc)
{
    if (!dc)
        return;
    const SegFileHeader& h = m_seg->Header;
    const int approach = ApproachMask();
    const float f = AxialScale;
    const float l = AxialFactor * f * (approach == ApproachTL ? -1.0f : 1.0f);
    const int family = (approach == ApproachER || approach == ApproachEL) ? ApproachTR : approach;
    const float ox = h.AxialOffset[0], oy = h.AxialOffset[1];
    const float x0 = static_cast<float>(AxialPanelRect[0]);
    const float y0 = static_cast<float>(AxialPanelRect[1] - AxialRowCut);
    float px, py, gx, gy;
    AxialProject(family, ox, oy, f, l, h.ProbeX_mm, h.ProbeZ_mm, &px, &py);
    if (IsOrbital(approach))
        px -= OrbitalProbeShift_px * f;
    AxialProject(family, ox, oy, f, l, MeanGate.X, MeanGate.Z, &gx, &gy);
    AxialProbe[0] = static_cast<int>(px);
    AxialProbe[1] = static_cast<int>(py);
    AxialGate[0] = static_cast<int>(gx);
    AxialGate[1] = static_cast<int>(gy);
    dc->SetSmoothing(true);
    const float r = ImagingGateCircle_mm * AxialFactor * f;
    dc->FillEllipse(BeamColour, x0 + gx - r, y0 + gy - r, 2 * r, 2 * r);
    // Sector radius in pixels, reaching 5 mm past beam mark 4 and shortened by the tilt. With the
    // default 87 mm, no tilt and scale 1 it is 92 x 3.45 = 317 px. It takes the sign of l, which
    // selects the side of the corner shift below.
    const float rp = std::cos(h.A2_rad) * (BeamMarkDepth_mm[4] + 5.0f) * l;
    // Half the opening in degrees: 30 when the sector is not steered, 15 at a steer of 60 degrees,
    // and close to 0 at the default steer limits.
    const float w = 30.0f * std::cos(SteerAngle);
    // The pie is given by its start angle and a sweep of 2w, so subtracting w centres it on A1
    // plus the turn for the approach. With A1 = 0 and w = 30, TR covers 150 to 210 degrees and TL
    // -30 to 30.
    float startDeg = h.A1_rad * DegreesPerRadian - w;
    switch (approach) {
    case ApproachTR:
    case ApproachXR: startDeg += 180.0f; break;
    case ApproachTL: break;
    case ApproachOR:
    case ApproachOL: startDeg += 90.0f; break;
    case ApproachFC: startDeg -= 90.0f; break;
    default: startDeg += 180.0f; break;
    }
    const float ar = std::fabs(rp);
    // Left edge of the pie's bounding box. The centre lies 8 px from the probe point, to the right
    // for a positive radius and to the left for a negative one; this shift does not follow the
    // scale.
    const float cornerX = rp >= 0.0f ? px - ar + 8.0f : px - ar - 8.0f;
    if (ar > 0.0f)
        dc->FillPie(SectorColour, x0 + cornerX, y0 + py - ar, 2 * ar, 2 * ar, startDeg, 2 * w);
    dc->SetSmoothing(false);
}
