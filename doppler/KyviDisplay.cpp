// The colour image in the Doppler panel: the sector picture stretched to the
// imaging area, with the probe, the sector outline, the sample-volume marker on
// its line, the angle-correction bars, the colour bar with its labels and the
// mode button and zoom grip.
#include "doppler/DopplerView.h"

#include "anatomy/Img.h"
#include "app/kit/Angles.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/IconStrip.h"
#include "doppler/DopplerChannel.h"
#include "doppler/SpectrumImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr float ApexRowsPerZoom = 38.0f;
constexpr int ImageTopRow = 2;  // the display is copied to this row
constexpr int BitmapWidth = 1024, BitmapHeight = 1280;
// The pens turn 2 px wide only above this scale, so at exactly 2.1 the lines are still 1 px.
constexpr float ThickPensAbove = 2.1f;  // display scale from which the pens are 2 px wide
constexpr COLORREF Background = RGB(0, 0, 0);
constexpr COLORREF LabelColour = RGB(255, 224, 224);
constexpr COLORREF AngleTextColour = RGB(255, 192, 0);
constexpr COLORREF OutlineDirectional = RGB(140, 150, 170);
constexpr COLORREF OutlinePower = RGB(190, 160, 120);
constexpr COLORREF MarkerColour = RGB(235, 235, 235);
constexpr COLORREF CorrectionColour = RGB(255, 236, 120);
constexpr COLORREF FrameColour = RGB(90, 110, 130);

// Sample-volume marker and angle correction, in display scales k (z for the line start).
constexpr float MarkerRadius = 4.0f;
constexpr float MarkerLineStartPerZoom = 25.0f, MarkerLineStart_px = 10.0f;
constexpr float BarLength = 16.0f;
// Larger than MarkerRadius, so each bar clears the marker's circle by 0.75 display scales.
constexpr float BarOffset = 4.75f;
constexpr float HandleRadius = 3.5f;
constexpr float AngleTextOffsetPerZoom = 24.0f;

// Sector outline: picture rows and the inner arc, px from the apex.
constexpr int OutlineRows = 210;
constexpr int MinOutlineRows = 40;
constexpr float OutlineInner_px = 47.0f;
constexpr float OutlineEndGap_px = 4.0f;
constexpr int ArcPoints = 48;

// Colour bar in the sector picture's right margin (Bits rows from the bottom).
constexpr int BarFirstColumn = 4083, BarColumns = 10;
// The power bar fills rows 178 down to 115 and spends two rows on each palette index, so the
// indices run from 223 down to 223 - 63 / 2 = 192.
constexpr int PowerBarTopRow = 178, PowerBarRows = 64;
constexpr int PowerBarTopIndex = 223;
constexpr int DirectionBarZeroRow = 125;
constexpr int DirectionBarSteps = 32;
constexpr int ZeroVelocityIndex = 160;

bool CanDraw(CDC* dc) { return dc && g_DrawingEnabled; }

void DrawPolyline(CDC* dc, const CPoint* points, int count)
{
    if (count >= 2)
        dc->Polyline(points, count);
}

// Rounds to the nearest pixel. The ellipses and hit rectangles truncate instead, so they can
// differ from these points by a pixel.
CPoint Point(float x, float y)
{
    return CPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
}

// Draws nothing until the icon strip is loaded. The drawn size is truncated in the same way as the
// button rectangles in DrawKyviIcons, which keeps an icon and its rectangle equally large.
void BlitIcon(CDC* dc, int x, int y, float zoom, const IconStrip::Cut& cut)
{
    if (!g_pDrawKit || !g_pDrawKit->IconStripLoaded())
        return;
    dc->StretchBlt(x, y, static_cast<int>(static_cast<float>(cut.width) * zoom),
                   static_cast<int>(static_cast<float>(cut.height) * zoom), &g_pDrawKit->IconStripDC, cut.x,
                   cut.y, cut.width, cut.height);
}

}  // namespace

// ---------------------------------------------------------------- geometry

float CDopplerView::KyviDisplayScale() const
{
    // Display pixels per picture pixel. The marker, the outline and the labels take this as k,
    // while the probe strip and the icons follow ColourImageScale.
    return static_cast<float>(ImageWidth) / static_cast<float>(KyviScanConversion::Width);
}

// Height of the strip above the apex that holds the probe icon, truncated to whole pixels: a scale
// of 1.5 gives 57 rows.
int CDopplerView::KyviApexOffset() const { return static_cast<int>(ApexRowsPerZoom * ColourImageScale); }

float CDopplerView::KyviApexX() const
{
    return static_cast<float>(ImageLeft) + 0.5f * static_cast<float>(ImageWidth);
}

int CDopplerView::KyviApexY() const { return ImageTopRow + KyviApexOffset(); }

CRect CDopplerView::KyviAreaRect() const
{
    // Multiplying before the integer division keeps the aspect ratio; dividing first would lose
    // the fraction.
    const int height = ImageWidth * KyviScanConversion::Height / KyviScanConversion::Width;
    return CRect(ImageLeft, ImageTopRow, ImageRight, KyviApexY() + height);
}

int CDopplerView::KyviDepthCorrection() const
{
    if (!PrfLimitsImageDepth)
        return 0;
    // The 2 is a tolerance: an image depth up to 2 beyond MaxDepth gives no correction. With
    // MaxDepth 100 and ImageMaxDepth 120 the result is -18; with 119 and 120 it would be 1, which
    // the next line caps to 0.
    const int c = static_cast<int>(MaxDepth - ImageMaxDepth + 2.0f);
    return std::min(0, c);
}

// ---------------------------------------------------------------- picture background

void CDopplerView::ClearKyviPicture()
{
    if (!Spectrum)
        return;
    Spectrum->ClearRows(0, KyviScanConversion::TopBitsRow + 1, KyviScanConversion::FirstBitsColumn,
                        KyviScanConversion::Width);
    // The colour bar lies inside the columns just cleared, so it has to be painted again after the
    // clear.
    if (ColourImageMode)
        PaintKyviBackground();
}

void CDopplerView::PaintKyviBackground()
{
    if (!Spectrum)
        return;
    // The two modes' bars cover different rows (115 to 178 for power, 94 to 156 for direction), so
    // the old bar must go first or its ends would stay visible after a mode change.
    Spectrum->ClearRows(0, KyviScanConversion::TopBitsRow + 1, BarFirstColumn, BarColumns);
    // Fills one row of the bar with a palette index. Rows outside the picture are dropped, since
    // the pointer arithmetic has no check of its own.
    auto put = [&](int row, int index) {
        if (row < 0 || row > KyviScanConversion::TopBitsRow)
            return;
        uint8_t* bits = Spectrum->Row(row) + BarFirstColumn;
        std::fill(bits, bits + BarColumns, static_cast<uint8_t>(index));
    };
    if (PowerImage) {
        for (int i = 0; i < PowerBarRows; ++i)
            put(PowerBarTopRow - i, PowerBarTopIndex - i / 2);
        return;
    }
    const int h = ImageHeight;
    // Indices fall from 160 at the zero row to 129 at row 156. A picture height of 156 or less
    // cuts the upper end short.
    for (int i = 0; i < DirectionBarSteps; ++i)
        if (DirectionBarZeroRow + i < h)
            put(DirectionBarZeroRow + i, ZeroVelocityIndex - i);  // towards: up the bar
    // Indices rise from 160 to 191 going down. The test amounts to i < h / 4, so a height of 100
    // leaves 25 rows and 128 or more gives all 32. The zero row is written by both loops with the
    // same index.
    for (int i = 0; i < DirectionBarSteps; ++i)
        if (DirectionBarZeroRow - i > DirectionBarZeroRow - h / 4)
            put(DirectionBarZeroRow - i, ZeroVelocityIndex + i);  // away: down the bar
}

// ---------------------------------------------------------------- display

void CDopplerView::DrawKyviDisplay(CDC* dc)
{
    // A return here leaves ColourDisplayRedraw set, so the request is still pending when drawing
    // becomes possible.
    if (!ColourImageMode || !DopplerShown || !CanDraw(dc) || !Spectrum || ImageWidth <= 0)
        return;
    // The bitmap is created once at its full size and kept, so a change of zoom needs no new one;
    // the sizes below are capped to fit it.
    if (!m_kyviBitmap.GetSafeHdc())
        m_kyviBitmap.Create(BitmapWidth, BitmapHeight);
    CDC* b = &m_kyviBitmap;
    const float k = KyviDisplayScale();
    const int W = std::min(ImageWidth, BitmapWidth);
    const int H = W * KyviScanConversion::Height / KyviScanConversion::Width;
    // Moves the apex up if need be, so that the picture's last row still falls inside the bitmap.
    const int y0 = std::min(KyviApexOffset(), BitmapHeight - H);
    // Only the strip above the apex needs clearing, because the stretched picture overwrites
    // everything below it.
    b->FillSolidRect(0, 0, W, y0, Background);
    b->StretchDIBits(0, y0, W, H, KyviScanConversion::FirstBitsColumn, 0, KyviScanConversion::Width,
                     KyviScanConversion::Height, Spectrum->Bits, &Spectrum->Bitmapinfo, DIB_RGB_COLORS,
                     SRCCOPY);
    const float apexX = 0.5f * static_cast<float>(W), apexY = static_cast<float>(y0);
    b->SetBkMode(TRANSPARENT);
    // The labels are velocities, which belong to the directional bar only.
    if (!PowerImage)
        DrawKyviLabels(b, W, y0, k);
    if (g_pDrawKit) {
        // The depth of the sample volume just below the apex.
        const float G = g_pDrawKit->AxisFontHeight > 0 ? g_pDrawKit->AxisFontHeight : 20.0f;
        b->SelectObject(&g_pDrawKit->FontAxis);
        b->SetTextColor(LabelColour);
        b->SetTextAlign(TA_LEFT | TA_TOP);
        b->TextOut(static_cast<int>(apexX - 0.45f * G), y0 - 2, DepthText);
        b->SelectObject(&g_pDrawKit->FontSmallCaption);
        b->TextOut(static_cast<int>(apexX + 0.45f * G), static_cast<int>(apexY + 0.45f * G) - 2, L"mm");
    }
    // The overlays must follow the stretch, which would paint over them. The marker and icon calls
    // also refresh the hit rectangles, so mouse targets are as current as the last drawing.
    DrawKyviOutline(b, apexX, apexY, k);
    DrawKyviMarker(b, apexX, apexY, k);
    DrawKyviIcons(b, W, y0, H);
    // The finished picture reaches the screen in one copy, which avoids flicker. It is aligned to
    // the right edge, and its last 3 rows are left out.
    dc->BitBlt(ImageRight - W, ImageTopRow, W, y0 + H - 3, b, 0, 0);
    ColourDisplayRedraw = 0;
}

void CDopplerView::DrawKyviLabels(CDC* dc, int width, int y0, float k)
{
    if (!g_pDrawKit)
        return;
    const float F = static_cast<float>(
        g_pDrawKit->FontLabel[0].GetHeight() > 0 ? g_pDrawKit->FontLabel[0].GetHeight() : 15);
    dc->SelectObject(&g_pDrawKit->FontLabel[0]);
    dc->SetTextColor(LabelColour);
    dc->SetTextAlign(TA_RIGHT | TA_TOP);
    const int x = width - static_cast<int>(0.4f * F);
    // The value is truncated: a velocity scale of 2 gives 52.8 / 2 = 26.4, shown as 26 and -26. A
    // scale of zero or below shows 0 instead of dividing by it.
    const int half = KyviVelocityScale > 0.0f ? static_cast<int>(1.65f * 32.0f / KyviVelocityScale) : 0;
    const float top = static_cast<float>(y0);
    dc->TextOut(x, static_cast<int>(top + 50.0f * k - 0.8f * F), std::to_wstring(half));
    dc->TextOut(x, static_cast<int>(top + 116.0f * k), std::to_wstring(-half));
    dc->TextOut(x, static_cast<int>(top + 116.0f * k + F), L"cm/s");
}

void CDopplerView::DrawKyviMarker(CDC* dc, float apexX, float apexY, float k)
{
    const float zoom = ColourImageScale;
    const CDopplerChannel* ch = ActiveChannel();
    // Without an active channel the depth is 0 and the marker sits on the apex.
    const float depth = ch ? ch->Depth : 0.0f;
    const float omega = g_pActiveImg ? g_pActiveImg->SvOffsetAngle : 0.0f;
    const float so = std::sin(omega), co = std::cos(omega);
    const int width = k > ThickPensAbove ? 2 : 1;
    const float r = depth * KyviScanConversion::PixelsPerMm * k;
    // The angle is measured from the vertical: 0 points straight down and positive values lean to
    // the right.
    const float sx = apexX + r * so, sy = apexY + r * co;
    const float start = MarkerLineStartPerZoom * zoom + MarkerLineStart_px;
    CPen marker(PS_SOLID, width, MarkerColour);
    CPen* oldPen = dc->SelectObject(&marker);
    // The hollow brush keeps the picture visible inside the circle; without the draw kit the DC's
    // current brush stays in use.
    CBrush* oldBrush = g_pDrawKit ? dc->SelectObject(&g_pDrawKit->BrushHollow) : nullptr;
    dc->MoveTo(Point(apexX + start * so, apexY + start * co));
    // Stepping back by (tan, 1) times the radius stays on the beam, so the line stops at the
    // circle instead of crossing the sample volume. At an angle of 0 it ends exactly on the
    // circle's top.
    dc->LineTo(Point(sx - MarkerRadius * k * std::tan(omega), sy - MarkerRadius * k));
    const float mr = MarkerRadius * k;
    // GDI leaves out the right and bottom edge of the box, hence the + 1.
    dc->Ellipse(static_cast<int>(sx - mr), static_cast<int>(sy - mr), static_cast<int>(sx + mr) + 1,
                static_cast<int>(sy + mr) + 1);
    // Window x of the bitmap's column 0, matching the final copy in DrawKyviDisplay. Adding it and
    // ImageTopRow turns bitmap positions into the window positions that hit tests need.
    const int left = ImageRight - std::min(ImageWidth, BitmapWidth);
    KyviSvRect = CRect(left + static_cast<int>(sx - mr), ImageTopRow + static_cast<int>(sy - mr),
                       left + static_cast<int>(sx + mr) + 1, ImageTopRow + static_cast<int>(sy + mr) + 1);
    ProbeHandleX = left + static_cast<int>(std::lround(sx));
    ProbeHandleY = ImageTopRow + static_cast<int>(std::lround(sy));
    // Emptied first, so that a handle from an earlier drawing cannot be hit once the correction or
    // mouse mode is off.
    KyviHandleRect.SetRectEmpty();
    if (AngleCorrection) {
        // The correction angle is relative to the beam, so steering the beam turns the bars with
        // it.
        const float J = omega + ImageProbeAngle;
        const float bx = std::sin(J), by = std::cos(J);   // along the flow
        const float nx = std::cos(J), ny = -std::sin(J);  // across it
        const float half = 0.5f * BarLength * k, off = BarOffset * k;
        CPen bars(PS_SOLID, width, CorrectionColour);
        dc->SelectObject(&bars);
        for (float side : {-1.0f, 1.0f}) {
            const float cx = sx + side * off * nx, cy = sy + side * off * ny;
            dc->MoveTo(Point(cx - half * bx, cy - half * by));
            dc->LineTo(Point(cx + half * bx, cy + half * by));
        }
        if (g_MouseMode) {
            // The handle continues the second bar's far end by that end's own offset from S.
            const float ex = sx + off * nx + half * bx, ey = sy + off * ny + half * by;
            // Mirrors S through the bar's end. With J = 0 and k = 1 the end lies at (4.75, 8) from
            // S and the handle at (9.5, 16).
            const float hx = 2.0f * ex - sx, hy = 2.0f * ey - sy;
            const float hr = HandleRadius * k;
            dc->MoveTo(Point(ex, ey));
            dc->LineTo(Point(hx, hy));
            dc->Ellipse(static_cast<int>(hx - hr), static_cast<int>(hy - hr), static_cast<int>(hx + hr) + 1,
                        static_cast<int>(hy + hr) + 1);
            KyviHandleRect =
                CRect(left + static_cast<int>(hx - hr), ImageTopRow + static_cast<int>(hy - hr),
                      left + static_cast<int>(hx + hr) + 1, ImageTopRow + static_cast<int>(hy + hr) + 1);
        }
        if (ShowCorrectionAngle) {
            wchar_t text[16];
            // The sign is dropped and the fraction cut off, so a correction to either side reads
            // the same.
            std::swprintf(text, std::size(text), L"%d\u00b0",
                          static_cast<int>(std::fabs(ImageProbeAngle) * DegreesPerRadianAngleText));
            dc->SetTextColor(AngleTextColour);
            dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
            if (g_pDrawKit)
                dc->SelectObject(&g_pDrawKit->FontAxis);
            dc->TextOut(static_cast<int>(sx + AngleTextOffsetPerZoom * zoom), static_cast<int>(sy), text);
        }
    }
    if (oldBrush)
        dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

void CDopplerView::DrawKyviOutline(CDC* dc, float apexX, float apexY, float k)
{
    int rows = OutlineRows;
    // Two picture rows go for each unit of correction: -18 shortens the outline from 210 to 174
    // rows.
    if (const int c = KyviDepthCorrection(); c < 0)
        rows = std::max(MinOutlineRows, OutlineRows + 2 * c);
    const float inner = OutlineInner_px * k;
    const float outer = (static_cast<float>(rows) - OutlineEndGap_px) * k;
    const float theta = KyviCellField::HalfAngle_rad;
    CPen pen(PS_SOLID, k > ThickPensAbove ? 2 : 1, PowerImage ? OutlinePower : OutlineDirectional);
    CPen* old = dc->SelectObject(&pen);
    auto at = [&](float radius, float angle) {
        return Point(apexX + radius * std::sin(angle), apexY + radius * std::cos(angle));
    };
    // Room for two arcs of 49 points each and the closing point, 99 in all; a change to the loops
    // below must keep to this.
    CPoint points[2 * ArcPoints + 3];
    int n = 0;
    // One closed run: inner arc, right edge, outer arc back, left edge.
    for (int i = 0; i <= ArcPoints; ++i)
        points[n++] = at(inner, -theta + 2.0f * theta * static_cast<float>(i) / ArcPoints);
    // Running the outer arc from right to left lets the polyline draw the right edge as the
    // straight join between the arcs.
    for (int i = ArcPoints; i >= 0; --i)
        points[n++] = at(outer, -theta + 2.0f * theta * static_cast<float>(i) / ArcPoints);
    points[n++] = points[0];
    DrawPolyline(dc, points, n);
    dc->SelectObject(old);
}

void CDopplerView::DrawKyviIcons(CDC* dc, int width, int y0, int height)
{
    const float z = ColourImageScale;
    // The icons are drawn in bitmap coordinates, while the rectangles stored below are in window
    // coordinates.
    const int left = ImageRight - width;
    auto scaled = [&](int v) { return static_cast<int>(static_cast<float>(v) * z); };
    BlitIcon(dc, width / 2 - scaled(16), 0, z, IconStrip::ColourProbe);
    // The button shows the mode now in use, not the one a press would select.
    const IconStrip::Cut& mode = PowerImage ? IconStrip::ColourModePower : IconStrip::ColourModeDirectional;
    const int mx = width - scaled(mode.width), my = 1;
    BlitIcon(dc, mx, my, z, mode);
    KyviModeButtonRect = CRect(left + mx, ImageTopRow + my, left + mx + scaled(mode.width),
                               ImageTopRow + my + scaled(mode.height));
    // Outside mouse mode no grip is drawn, and the empty rectangle keeps its old place from
    // reacting.
    KyviZoomGripRect.SetRectEmpty();
    if (g_MouseMode) {
        const IconStrip::Cut& grip = IconStrip::ColourZoomGrip;
        // The 6 px margin at the bottom keeps the grip clear of the 3 rows that the final copy
        // leaves out.
        const int gx = width - 3 - scaled(grip.width), gy = y0 + height - 6 - scaled(grip.height);
        BlitIcon(dc, gx, gy, z, grip);
        KyviZoomGripRect = CRect(left + gx, ImageTopRow + gy, left + gx + scaled(grip.width),
                                 ImageTopRow + gy + scaled(grip.height));
    }
}

void CDopplerView::DrawKyviFrame(CDC* dc)
{
    if (!ColourImageMode || !CanDraw(dc))
        return;
    const CRect area = KyviAreaRect();
    // The frame reaches down to the panel's bottom when the picture is shorter than the panel.
    const int bottom = std::max(area.bottom - 1, PanelBottom);
    CPen pen(PS_SOLID, 1, FrameColour);
    CPen* old = dc->SelectObject(&pen);
    // The sides run one pixel outside the area, so redrawing the picture does not erase them. The
    // fifth point repeats the first to close the frame.
    const CPoint outline[5] = {CPoint(area.left - 1, bottom), CPoint(area.left - 1, 1),
                               CPoint(area.right + 1, 1), CPoint(area.right + 1, bottom),
                               CPoint(area.left - 1, bottom)};
    dc->Polyline(outline, 5);
    dc->SelectObject(old);
}
