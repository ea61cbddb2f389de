// The probe on the anatomy picture: outline tables, side shades, the cylinder
// probe with its aiming knob, the phased-array probe of colour imaging, and the
// cable; plus the overlays and icons that the view draws over its picture.
#include "anatomy/Img.h"
#include "app/kit/Angles.h"

#include "anatomy/ImgDrawObjects.h"
#include "anatomy/ImgPictures.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "doppler/DopplerView.h"
#include "doppler/Emb.h"
#include "monitoring/Trd.h"
#include "monitoring/WaveDisplay.h"

#include <algorithm>
#include <cmath>

namespace {

// Draws the overlays of the anatomy view: vessel tubes, sample marker, probe with knob and cable,
// and the icon column. DrawViewOverlays drives the order, clipping everything but the icons to the
// pane. DrawProbeSymbol limits the aiming angles, then draws either a cylinder from pen lines or,
// in colour image mode, shaded polygons through DrawRectangularProbe. Both paths call
// PlaceProbeOnScreen before using the knob position and pass that position to DrawProbeCable. The
// polygon probe also needs current shades and outline tables, whose point index is shared by
// geometry, shading and side marks. Pens and brushes come from one shared object.
constexpr float AimLimit_rad = 1.4279966f;       // 5 pi / 11
// The outline is 48 u wide (32 straight plus two corners of 8), so this unit makes the face 25 mm
// wide; its 36 u height becomes 18.75 mm.
constexpr float OutlineUnit_mm = 25.0f / 48.0f;  // u of the probe face
constexpr float CornerRadius_u = 8.0f;
constexpr float CornerStep_rad = 0.1308997f;  // 7.5 degrees
// Chosen so that equal indices in the round tables and the outline point roughly the same way,
// which keeps the connecting polygons from twisting: point 16, the middle of the first long side,
// lies at 126 - 16 * 360 / 152, about 88 degrees.
constexpr float RoundStart_rad = 2.1991148f;  // 126 degrees
constexpr float EllipseA_mm = 9.0f, EllipseB_mm = 5.76f;
constexpr float TipCircle_mm = 3.0f;
constexpr int BodySteps = 157;         // steps around half the cone circle
constexpr float CylinderShare = 0.7f;  // the cylinder ends at 0.7 of the knob distance
constexpr float TaperSize = 0.28f;     // cone circle size at the knob
constexpr float KnobRadius_px = 8.0f;
constexpr float ImagingKnobRadius_px = 12.0f;
constexpr int CableRadius_px = 40;
constexpr int CableRunX_px = 66;  // window x where the horizontal run ends
constexpr int CableAboveTop_px = 2;
constexpr float CableMinAngleGap_rad = 0.05f;
constexpr float SectorHandleLength_px = 120.0f;
constexpr float SectorHandleRadius_px = 10.0f;
// A steering angle of 90 degrees moves the shade by 16 steps, half of the 0 to 31 range.
constexpr float ShadeDegreesFactor = DegreesPerRadianSteer * 16.0f / 90.0f;
// Half of the 152 outline points plus one. Two passes in opposite directions from the same start
// then close the ring; with 76 the polygon opposite the start would be left out.
constexpr int PolygonsPerPass = 77;
// Indices into the outline tables: both ranges lie near the middle of the short sides, points 44
// to 63 and 120 to 139, so they must move with the table layout.
constexpr int ProbeSideGreen[2] = {52, 58};  // polygons marking the two probe sides
constexpr int ProbeSideRed[2] = {128, 134};
constexpr ARGB GreenSide = MakeARGB(255, 0, 160, 0);
constexpr ARGB RedSide = MakeARGB(255, 192, 0, 0);
constexpr int ArcSteps = 24;  // segments of a quarter arc of the cable

// Icons from the icon strip: source x, y, width, height.
struct IconSource {
    int X, Y, W, H;
};
// The order matches shownIcon and IconRect in DrawIcons, which use the same index.
constexpr IconSource Icons[4] = {{551, 2, 45, 31}, {551, 34, 45, 52}, {597, 34, 45, 52}, {598, 86, 45, 52}};

// Maps shade 0 to 31 to a slightly warm grey, red being 12 above green and blue. The slope changes
// from 2 to 6 per step at 16, where both formulas give 160, 148, 148; shade 31 gives 250, 238,
// 238, so no channel overflows. Callers may pass values outside the range, since k is clamped
// first.
ARGB GreyTone(int k)
{
    k = std::clamp(k, 0, 31);
    if (k <= 16)
        return MakeARGB(255, 128 + 2 * k, 116 + 2 * k, 116 + 2 * k);
    const int e = 6 * (k - 16);
    return MakeARGB(255, 160 + e, 148 + e, 148 + e);
}

}  // namespace

// Shades of the four outline sides in the order A, B, C, D that ProbeShadeForOutlinePoint unpacks.
// The start values are what UpdateProbeShades yields for zero steering. Being static, they are
// shared by every CImg, so each draw must refresh them before reading.
int CImg::s_ProbeShade[4] = {16, 16, 0, 31};

ImgDrawObjects::ImgDrawObjects()
{
    // Blue reaches 254 at k = 14 and would pass 255 from k = 15 on; the cap stops the byte from
    // wrapping round to a dark value.
    for (int k = 0; k < ProbeRampSize; ++k)
        Ramp[k].CreatePen(
            PS_SOLID, 2,
            RGB(std::min(54 + 10 * k, 255), std::min(74 + 10 * k, 255), std::min(114 + 10 * k, 255)));
    const COLORREF layers[VesselLayerCount] = {RGB(96, 0, 0),      RGB(144, 0, 0), RGB(192, 0, 0),
                                               RGB(224, 0, 0),     RGB(255, 0, 0), RGB(255, 64, 64),
                                               RGB(255, 112, 112), RGB(255, 0, 0)};
    // Colour, pen and brush of a layer come from the same table entry, so outlines and fills of
    // one layer match.
    for (int L = 0; L < VesselLayerCount; ++L) {
        LayerColour[L] = layers[L];
        Layer[L].CreatePen(PS_SOLID, 1, layers[L]);
        LayerBrush[L].CreateSolidBrush(layers[L]);
    }
    KnobRight.CreatePen(PS_SOLID, 1, RGB(0, 240, 0));
    KnobRightBrush.CreateSolidBrush(RGB(0, 240, 0));
    KnobLeft.CreatePen(PS_SOLID, 1, RGB(255, 150, 10));
    KnobLeftBrush.CreateSolidBrush(RGB(255, 144, 0));
    KnobImaging.CreatePen(PS_SOLID, 1, RGB(0, 128, 0));
    KnobImagingBrush.CreateSolidBrush(RGB(0, 240, 0));
    SectorHandle.CreatePen(PS_SOLID, 2, RGB(80, 80, 110));
    SectorHandleBrush.CreateSolidBrush(RGB(0, 240, 0));
    CableOuter.CreatePen(PS_SOLID, 9, RGB(112, 112, 112));
    CableOuterImaging.CreatePen(PS_SOLID, 16, RGB(112, 112, 112));
    CableInner.CreatePen(PS_SOLID, 1, RGB(192, 192, 192));
    CableInnerImaging.CreatePen(PS_SOLID, 2, RGB(160, 160, 160));
    AxialFace2.CreatePen(PS_SOLID, 2, RGB(128, 192, 240));
    AxialFace1.CreatePen(PS_SOLID, 1, RGB(128, 192, 240));
    Hollow.CreateHollowBrush();
}

// The objects are created on the first call and then reused, so drawing doesn't create GDI objects
// each time. They are const, hence the const_cast where SelectObject wants a plain pointer; every
// user must select the old object back afterwards.
const ImgDrawObjects& ImgObjects()
{
    static const ImgDrawObjects objects;
    return objects;
}

// ---------------------------------------------------------------- helpers

float CImg::PixelsPerMm() const
{
    // InsK acts as mm per unscaled pixel, and 0.3 stands in for a zero or negative header value.
    // With InsK 0.3 and Scale 1.5 the result is 5 pixels per mm; with EqualSize the scale is
    // ignored.
    const float insK = m_seg->Header.InsK > 0.0f ? m_seg->Header.InsK : 0.3f;
    return (EqualSize ? 1.0f : Scale) / insK;
}

bool CImg::PaneTakenByOtherDisplay() const
{
    return (m_waveDisplay && m_waveDisplay->Shown) || (m_trend && m_trend->Shown) ||
        (m_emb && m_emb->RawShown);
}

// The draw kit's split position wins when it is positive; otherwise the right edge of the Doppler
// panel serves, or 0 without a Doppler view.
int CImg::SplitX() const
{
    if (g_pDrawKit && g_pDrawKit->SplitX > 0)
        return g_pDrawKit->SplitX;
    return m_dopplerView ? m_dopplerView->PanelRight : 0;
}

// ---------------------------------------------------------------- outline tables

void CImg::BuildProbeOutlines(CDC* /*dc*/)
{
    constexpr float u = OutlineUnit_mm;
    // Walks the rounded rectangle as four straight runs, each followed by a quarter corner: 32 +
    // 12 + 20 + 12, twice, gives 152 points. ProbeShadeForOutlinePoint and the side mark ranges
    // depend on this exact layout.
    constexpr int runs[4] = {32, 20, 32, 20};
    constexpr float steps[4][2] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
    constexpr float centres[4][2] = {{16, 10}, {16, -10}, {-16, -10}, {-16, 10}};
    float x = -16.0f * u, y = 18.0f * u;
    // Not reset between sides: each corner takes off 90 degrees, so the next corner starts where
    // the last one ended.
    float angle = HalfPi;
    int n = 0;
    for (int side = 0; side < 4; ++side) {
        for (int i = 0; i < runs[side]; ++i) {
            ProbeOutline[n++] = {x, y};
            x += steps[side][0] * u;
            y += steps[side][1] * u;
        }
        const float cx = centres[side][0] * u, cy = centres[side][1] * u;
        const float r = CornerRadius_u * u;
        ProbeOutline[n++] = {x, y};
        for (int i = 1; i < 12; ++i) {
            angle -= CornerStep_rad;
            ProbeOutline[n++] = {cx + r * std::cos(angle), cy + r * std::sin(angle)};
        }
        // The twelfth step lands on the first point of the next side. It is left to that side's
        // loop to store, as storing it here too would double the point and shift the later
        // indices.
        angle -= CornerStep_rad;
        x = cx + r * std::cos(angle);
        y = cy + r * std::sin(angle);
    }
    for (int j = 0; j < ProbeOutlinePoints; ++j) {
        const float a = RoundStart_rad - static_cast<float>(j) * 2.0f * Pi / ProbeOutlinePoints;
        ProbeEllipse[j] = {EllipseA_mm * std::cos(a), EllipseB_mm * std::sin(a)};
        ProbeCircle[j] = {TipCircle_mm * std::cos(a), TipCircle_mm * std::sin(a)};
    }
    // Set last, as the sign for DrawRectangularProbe that the tables are filled and need no
    // rebuild.
    OutlineCount = n;
}

// Turns the steering angle into opposite shifts for the two short sides and for the two long
// sides. A shift of 8 gives 24, 8, 8 and 23; a shift of 20 is cut to 31 and 0 on the short sides
// and gives 20 and 11 on the long ones.
void CImg::UpdateProbeShades()
{
    const int a = static_cast<int>(SteerAngle * ShadeDegreesFactor);
    s_ProbeShade[0] = std::clamp(16 + a, 0, 31);
    s_ProbeShade[1] = std::clamp(16 - a, 0, 31);
    s_ProbeShade[2] = std::min(std::abs(a), 31);
    s_ProbeShade[3] = std::max(0, 31 - std::abs(a));
}

// Sides have a constant shade and corners blend between their neighbours in twelve steps, so the
// last corner point already has the next side's shade. Unsteered, C is 0 and A is 16, so point 38
// gets 16 / 12 * 7, cut to 9.
int CImg::ProbeShadeForOutlinePoint(int j) const
{
    const int A = s_ProbeShade[0], B = s_ProbeShade[1], C = s_ProbeShade[2], D = s_ProbeShade[3];
    auto ramp = [](int from, int to, int k) {
        return from + static_cast<int>(static_cast<float>(to - from) / 12.0f * static_cast<float>(k));
    };
    constexpr int OutsideShade = 16;  // beyond the outline's 152 points
    if (j < 0 || j > 151)
        return OutsideShade;
    int s;
    if (j <= 31)
        s = C;
    else if (j <= 43)
        s = ramp(C, A, j - 31);
    else if (j <= 63)
        s = A;
    else if (j <= 75)
        s = ramp(A, D, j - 63);
    else if (j <= 107)
        s = D;
    else if (j <= 119)
        s = ramp(D, B, j - 107);
    else if (j <= 139)
        s = B;
    else
        s = ramp(B, C, j - 139);
    return std::clamp(s, 0, 31);
}

// ---------------------------------------------------------------- overlays

void CImg::DrawViewOverlays(CDC* dc)
{
    if (!dc || !g_DrawingEnabled || !Shown)
        return;
    const int saved = dc->SaveDC();
    const int paneBottom =
        (g_pDrawKit && g_pDrawKit->PaneBottom > PicTop) ? g_pDrawKit->PaneBottom : PicBottom;
    // The clip reaches a little above the picture because the cable ends there, and down to the
    // pane's bottom when the draw kit knows it.
    dc->IntersectClipRect(PicLeft, PicTop - CableAboveTop_px, PicRight, paneBottom);
    const bool foraminal = ApproachMask() == ApproachFC;
    // For the foraminal approach the tubes depend on the pane being free; for the others they are
    // left out when the header says the arteries are already painted.
    const bool tubes = InvertedPicture &&
        (foraminal ? !PaneTakenByOtherDisplay() : !(m_seg->Header.Flags & SegFlagArtPainted));
    if (tubes && ScaledWidth > 0 && ScaledHeight > 0 && m_pictures->Insonation) {
        // Picture and tubes change only with the load and the scale: drawn once, then copied.
        const TubeCacheKey key{LoadSerial, ScaledWidth, ScaledHeight, InvertedPicture, 0};
        // While the pane is being resized the tubes wait for the release (a rebuild per move is slow).
        const bool resizing = PaneResize || PinchBeside;
        if ((!(key == TubeCacheState) || !TubeCache.GetSafeHdc()) && !resizing) {
            // The state is emptied first, so that a failed Create leaves no matching key: nothing
            // is copied and the next draw tries again.
            TubeCacheState = {};
            if (TubeCache.Create(ScaledWidth, ScaledHeight)) {
                m_pictures->Insonation->Draw(TubeCache, CRect(0, 0, ScaledWidth, ScaledHeight));
                const int x0 = DrawOriginX, y0 = DrawOriginY;
                // DrawTubes places its output by the draw origin, but the cache starts at its own
                // corner. The origin is zeroed for this call and put back at once, since the probe
                // and marker drawing below rely on it.
                DrawOriginX = DrawOriginY = 0;
                DrawTubes(&TubeCache);
                DrawOriginX = x0;
                DrawOriginY = y0;
                TubeCacheState = key;
            }
        }
        // During a resize the key no longer matches, so an outdated bitmap of the wrong size isn't
        // copied.
        if (TubeCacheState == key)
            dc->BitBlt(DrawOriginX, DrawOriginY, ScaledWidth, ScaledHeight, &TubeCache, 0, 0);
    }
    if (InvertedPicture && (!foraminal || !PaneTakenByOtherDisplay()))
        DrawSvMarker(dc);
    DrawProbeSymbol(dc);
    dc->RestoreDC(saved);
    // Comes after RestoreDC, so the pane clip doesn't apply to the icons.
    DrawIcons(dc);
}

// Stacks the visible icons down the picture's right edge and records their rectangles. The
// rectangles are also updated when dc is null or the icon strip isn't loaded; just the copying is
// skipped then.
void CImg::DrawIcons(CDC* dc)
{
    // Icons grow with the picture but don't shrink below their source size. At 1.5 the first one
    // is 67 x 46 pixels, fractions being cut.
    const float f = std::max(1.0f, EqualSize ? 1.0f : Scale);
    const bool shownIcon[4] = {g_MouseMode != 0, true, ApproachMask() != ApproachFC,
                               m_trend != nullptr && m_trend->WindowShown != 0};
    const bool strip = g_pDrawKit && g_pDrawKit->IconStripLoaded() && dc;
    int y = PicTop;
    for (int i = 0; i < 4; ++i) {
        if (!shownIcon[i]) {
            // A hidden icon gets an empty rectangle, so no old position stays behind, and takes no
            // space: the next icon moves up.
            for (int& v : IconRect[i])
                v = 0;
            continue;
        }
        const int w = static_cast<int>(Icons[i].W * f), h = static_cast<int>(Icons[i].H * f);
        IconRect[i][0] = PicRight - w;
        IconRect[i][1] = y;
        IconRect[i][2] = PicRight;
        IconRect[i][3] = y + h;
        if (strip)
            dc->StretchBlt(PicRight - w, y, w, h, &g_pDrawKit->IconStripDC, Icons[i].X, Icons[i].Y,
                           Icons[i].W, Icons[i].H);
        y += h;
    }
}

// ---------------------------------------------------------------- probe

// Picture positions of the probe point and the aiming knob, which the mouse tests use too.
void CImg::PlaceProbeOnScreen(float pixelsPerMm)
{
    const SegFileHeader& h = m_seg->Header;
    const int ox = static_cast<int>(ScaledOriginX), oy = static_cast<int>(ScaledOriginY);
    ProbeScreenX = ox + static_cast<int>(h.ProbeX_mm * pixelsPerMm);
    ProbeScreenY = oy - static_cast<int>(h.ProbeY_mm * pixelsPerMm);
    KnobScreenX = ox + static_cast<int>(Handle.X * pixelsPerMm);
    KnobScreenY = oy - static_cast<int>(Handle.Y * pixelsPerMm);
}

void CImg::DrawProbeSymbol(CDC* dc)
{
    if (!dc || (m_dopplerView && !m_dopplerView->DopplerShown))
        return;
    SegFileHeader& h = m_seg->Header;
    // The limits are written back into the header, so drawing changes the stored angles. This
    // happens before the branch, so both probe shapes use limited values. At the limit the cosine
    // is still about 0.14, which keeps the knob from collapsing to a line.
    h.A1_rad = std::clamp(h.A1_rad, -AimLimit_rad, AimLimit_rad);
    h.A2_rad = std::clamp(h.A2_rad, -AimLimit_rad, AimLimit_rad);
    if (m_dopplerView && m_dopplerView->ColourImageMode) {
        DrawRectangularProbe(dc);
        return;
    }
    const float k = PixelsPerMm();
    PlaceProbeOnScreen(k);
    const float px = static_cast<float>(DrawOriginX + ProbeScreenX),
                py = static_cast<float>(DrawOriginY + ProbeScreenY);
    const float kx = static_cast<float>(DrawOriginX + KnobScreenX),
                ky = static_cast<float>(DrawOriginY + KnobScreenY);
    const float dx = kx - px, dy = ky - py;
    const float cone = h.ConeWidth_mm * 0.5f * k;  // cone circle radius in px
    const ImgDrawObjects& o = ImgObjects();
    CPen* oldPen = dc->SelectObject(const_cast<CPen*>(&o.Ramp[0]));

    const bool fromTop = h.A2_rad > 0.0f;
    const int start = fromTop ? ConeMaxIndex : ConeMinIndex;
    auto offX = [&](int i) {
        // The double modulo also brings negative indices into the table, as start - s can fall
        // below zero.
        return ConeX[((i % ConeCirclePoints) + ConeCirclePoints) % ConeCirclePoints] * cone;
    };
    auto offY = [&](int i) {
        return ConeY[((i % ConeCirclePoints) + ConeCirclePoints) % ConeCirclePoints] * cone;
    };
    auto line = [&](float x1, float y1, float x2, float y2) {
        dc->MoveTo(static_cast<int>(x1), static_cast<int>(y1));
        dc->LineTo(static_cast<int>(x2), static_cast<int>(y2));
    };
    // The first pass draws the cylinder, lines parallel to the axis up to 0.7 of the knob
    // distance; the second draws the taper from there to a circle of 0.28 size at the knob. Each
    // works outward from the start index on both sides, so later lines cover earlier ones.
    for (int pass = 0; pass < 2; ++pass) {
        // The counter may leave the pen range on purpose and is clamped on use. From -2 it rises
        // at s = 9, 19 and so on, so steps 0 to 28 share pen 0 before the shade starts to change.
        int pen = fromTop ? (pass == 0 ? -2 : -1) : (pass == 0 ? 11 : 13);
        dc->SelectObject(const_cast<CPen*>(&o.Ramp[std::clamp(pen, 0, ProbeRampSize - 1)]));
        for (int s = 0; s < BodySteps; ++s) {
            if (s % 10 == 9) {
                pen += fromTop ? 1 : -1;
                dc->SelectObject(const_cast<CPen*>(&o.Ramp[std::clamp(pen, 0, ProbeRampSize - 1)]));
            }
            for (int i : {start - s, start + s}) {
                if (pass == 0)
                    line(px + offX(i), py + offY(i), px + offX(i) + CylinderShare * dx,
                         py + offY(i) + CylinderShare * dy);
                else
                    line(px + CylinderShare * dx + offX(i), py + CylinderShare * dy + offY(i),
                         kx + TaperSize * offX(i), ky + TaperSize * offY(i));
            }
        }
    }
    // The cable goes first, so that the knob stays whole on top of it.
    dc->SelectObject(oldPen);
    DrawProbeCable(static_cast<int>(kx), static_cast<int>(ky), dc, CableRadius_px);
    const float rx = KnobRadius_px * Scale * std::cos(h.A1_rad);
    const float ry = KnobRadius_px * Scale * std::cos(h.A2_rad);
    const bool leftView = LeftView != 0 || m_sideIndex == 1;
    dc->SelectObject(const_cast<CPen*>(leftView ? &o.KnobLeft : &o.KnobRight));
    CBrush* oldBrush = dc->SelectObject(const_cast<CBrush*>(leftView ? &o.KnobLeftBrush : &o.KnobRightBrush));
    // Ellipse leaves out the right and bottom edges of its rectangle, hence the added pixel.
    dc->Ellipse(static_cast<int>(kx - rx), static_cast<int>(ky - ry), static_cast<int>(kx + rx) + 1,
                static_cast<int>(ky + ry) + 1);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

void CImg::DrawRectangularProbe(CDC* dc)
{
    if (!dc)
        return;
    // Must run before the polygon loop, which reads these shared shades for each point.
    UpdateProbeShades();
    if (OutlineCount != ProbeOutlinePoints)
        BuildProbeOutlines(dc);
    const SegFileHeader& h = m_seg->Header;
    const float k = PixelsPerMm();
    PlaceProbeOnScreen(k);
    const float px = static_cast<float>(DrawOriginX + ProbeScreenX),
                py = static_cast<float>(DrawOriginY + ProbeScreenY);
    const float S = SteerAngle;
    const float c1 = std::cos(h.A1_rad), c2 = std::cos(h.A2_rad), s1 = std::sin(h.A1_rad),
                s2 = std::sin(h.A2_rad);
    const float sS = std::sin(S), cS = std::cos(S);
    // Distances of the five rings along the probe axis in mm. Rings 0 and 1 use the rounded
    // rectangle, 2 and 3 the ellipse and 4 the small circle, so the body narrows towards the knob.
    constexpr float ringShift[5] = {0.0f, 16.0f, 32.0f, 57.0f, 70.0f};
    auto ringPoint = [&](int ring, int j) {
        j = ((j % ProbeOutlinePoints) + ProbeOutlinePoints) % ProbeOutlinePoints;
        const PointF& t = ring <= 1 ? ProbeOutline[j] : (ring <= 3 ? ProbeEllipse[j] : ProbeCircle[j]);
        // Turns the table point by the steering angle, foreshortens it with the cosines and shifts
        // the ring with the sines. At A1 = -0.5 and 5 pixels per mm, the centre of ring 4 moves 70
        // * 0.479 * 5, about 168 pixels, to the right.
        const float X = (t.Y * sS + t.X * cS) * c1 - ringShift[ring] * s1;
        const float Y = (t.Y * cS - t.X * sS) * c2 + ringShift[ring] * s2;
        return PointF(px + k * X, py + k * Y);
    };
    // 152 points over a full turn are about 24.2 points per radian, so the start follows the
    // steering. Points 16 and 92 are the middles of the two long sides; at S = 0.5 the first start
    // becomes 16 - 12 = 4.
    const int a = static_cast<int>(S * 24.2f);
    int start, step;
    if (h.A2_rad >= 0.0f) {
        start = 16 - a;
        step = h.A1_rad < 0.0f ? 1 : -1;
    } else {
        start = 92 - a;
        step = h.A1_rad >= 0.0f ? 1 : -1;
    }
    start = ((start % ProbeOutlinePoints) + ProbeOutlinePoints) % ProbeOutlinePoints;
    // There is no depth test: painting order decides what is visible. Bands go from the face to
    // the knob, and within a band the polygons opposite the start come last.
    for (int band = 0; band < 4; ++band) {
        for (int pass = 0; pass < 2; ++pass) {
            const int dir = pass == 0 ? step : -step;
            for (int n = 0; n < PolygonsPerPass; ++n) {
                const int j =
                    ((start + dir * n) % ProbeOutlinePoints + ProbeOutlinePoints) % ProbeOutlinePoints;
                const PointF quad[4] = {ringPoint(band, j), ringPoint(band, j + 1),
                                        ringPoint(band + 1, j + 1), ringPoint(band + 1, j)};
                const int shade = ProbeShadeForOutlinePoint(j);
                // Even bands are two steps darker, which sets the body sections apart; GreyTone
                // clamps a result below zero.
                ARGB colour = GreyTone((band % 2 == 0) ? shade - 2 : shade);
                if (band == 1 && j >= ProbeSideGreen[0] && j <= ProbeSideGreen[1])
                    colour = GreenSide;
                else if (band == 1 && j >= ProbeSideRed[0] && j <= ProbeSideRed[1])
                    colour = RedSide;
                dc->FillPolygon(colour, quad, 4);
            }
        }
    }
    const ImgDrawObjects& o = ImgObjects();
    if (g_MouseMode) {
        // Placed at the steering angle, 0 pointing right and a positive angle upward in the
        // window.
        const float hx = px + SectorHandleLength_px * Scale * std::cos(S);
        const float hy = py - SectorHandleLength_px * Scale * std::sin(S);
        const float r = SectorHandleRadius_px * Scale;
        CPen* oldPen = dc->SelectObject(const_cast<CPen*>(&o.SectorHandle));
        CBrush* oldBrush = dc->SelectObject(const_cast<CBrush*>(&o.SectorHandleBrush));
        dc->MoveTo(static_cast<int>(px), static_cast<int>(py));
        dc->LineTo(static_cast<int>(hx), static_cast<int>(hy));
        dc->Ellipse(static_cast<int>(hx - r), static_cast<int>(hy - r), static_cast<int>(hx + r) + 1,
                    static_cast<int>(hy + r) + 1);
        dc->SelectObject(oldBrush);
        dc->SelectObject(oldPen);
        // Drawn in window coordinates already, so the rectangle is stored as drawn.
        SectorHandleRect[0] = static_cast<int>(hx - r);
        SectorHandleRect[1] = static_cast<int>(hy - r);
        SectorHandleRect[2] = static_cast<int>(hx + r) + 1;
        SectorHandleRect[3] = static_cast<int>(hy + r) + 1;
        // The handle turns around the probe point.
        SectorHandleCenterX = static_cast<int>(px);
        SectorHandleCenterY = static_cast<int>(py);
    }
    const float kx = static_cast<float>(DrawOriginX + KnobScreenX),
                ky = static_cast<float>(DrawOriginY + KnobScreenY);
    DrawProbeCable(static_cast<int>(kx), static_cast<int>(ky), dc, CableRadius_px);
    const float rx = ImagingKnobRadius_px * Scale * c1, ry = ImagingKnobRadius_px * Scale * c2;
    CPen* oldPen = dc->SelectObject(const_cast<CPen*>(&o.KnobImaging));
    CBrush* oldBrush = dc->SelectObject(const_cast<CBrush*>(&o.KnobImagingBrush));
    dc->Ellipse(static_cast<int>(kx - rx), static_cast<int>(ky - ry), static_cast<int>(kx + rx) + 1,
                static_cast<int>(ky + ry) + 1);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

// The cable leaves the knob along the probe axis, bends into a horizontal run to
// the left, bends upward and runs up the pane's left side above the picture.
void CImg::DrawProbeCable(int knobX, int knobY, CDC* dc, int radius)
{
    if (!dc || DemoState > 0)
        return;
    float b = Azimuth - HalfPi;
    while (b > Pi)
        b -= 2.0f * Pi;
    while (b < -Pi)
        b += 2.0f * Pi;
    // Keeps the angle at least 0.05 rad from a quarter turn; an exact hit goes to the upper side.
    if (std::fabs(b - HalfPi) < CableMinAngleGap_rad)
        b = b < HalfPi ? HalfPi - CableMinAngleGap_rad : HalfPi + CableMinAngleGap_rad;
    // Heading in window coordinates (y down): the knob side of the probe axis.
    float heading = std::atan2(std::sin(b), -std::cos(b));
    constexpr int MaxPoints = 4 * ArcSteps + 8;
    CPoint pts[MaxPoints];
    int n = 0;
    float x = static_cast<float>(knobX), y = static_cast<float>(knobY);
    pts[n++] = CPoint(knobX, knobY);
    const float r = static_cast<float>(radius);
    // First bend: turn the short way round to heading left (pi).
    float turn = Pi - heading;
    while (turn > Pi)
        turn -= 2.0f * Pi;
    while (turn < -Pi)
        turn += 2.0f * Pi;
    // One step per 3.75 degrees: a quarter turn takes 24 steps, and the largest turn, pi, takes
    // 48. At least one step avoids dividing by zero when the cable already heads left.
    const int steps = std::max(1, static_cast<int>(std::fabs(turn) / (HalfPi / ArcSteps)));
    const float dA = turn / static_cast<float>(steps);
    // The bound keeps 28 places free for the 26 points added after the loop.
    for (int i = 0; i < steps && n < MaxPoints - 4 - ArcSteps; ++i) {
        // Stepping along the heading halfway through each step keeps the points close to a true
        // arc, whichever way the cable turns.
        const float mid = heading + 0.5f * dA;
        x += r * std::fabs(dA) * std::cos(mid);
        y += r * std::fabs(dA) * std::sin(mid);
        heading += dA;
        pts[n++] = CPoint(static_cast<int>(x), static_cast<int>(y));
    }
    // Horizontal run to the second bend, which turns upward to end at x 26.
    x = static_cast<float>(CableRunX_px);
    // y is kept from the end of the bend, so the run is level wherever the knob is.
    pts[n++] = CPoint(static_cast<int>(x), static_cast<int>(y));
    // Centred one radius above the run, so the arc starts at the run's end without a kink and
    // finishes heading straight up.
    const float cx = x, cy = y - r;
    for (int i = 1; i <= ArcSteps; ++i) {
        const float a =
            HalfPi + HalfPi * static_cast<float>(i) / ArcSteps;  // from below the centre to its left
        pts[n++] = CPoint(static_cast<int>(cx + r * std::cos(a)), static_cast<int>(cy + r * std::sin(a)));
    }
    pts[n++] = CPoint(CableRunX_px - radius, PicTop - CableAboveTop_px);
    const ImgDrawObjects& o = ImgObjects();
    const bool imaging = m_dopplerView && m_dopplerView->ColourImageMode;
    CPen* oldPen = dc->SelectObject(const_cast<CPen*>(imaging ? &o.CableOuterImaging : &o.CableOuter));
    dc->Polyline(pts, n);
    // The points are shifted in place after the wide stroke, so the thin light stroke lies up and
    // left of the middle and makes the cable look round.
    for (int i = 0; i < n; ++i)
        pts[i].Offset(-1, -1);
    dc->SelectObject(const_cast<CPen*>(imaging ? &o.CableInnerImaging : &o.CableInner));
    dc->Polyline(pts, n);
    dc->SelectObject(oldPen);
}
