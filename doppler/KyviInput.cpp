// Colour imaging in the Doppler panel: its "_dop_" keys, the zoom, clicks in
// the imaging area (mode button, zoom grip, correction handle, sample-volume
// placement) and the start of two-finger gestures over it.
#include "doppler/DopplerView.h"

#include "anatomy/Img.h"
#include "app/kit/Helpers.h"
#include "doppler/DopplerChannel.h"
#include "doppler/SpectrumImage.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

constexpr float DegreesPerRad = 57.296f;
constexpr float MaxRotate_deg = 90.0f;
constexpr float MaxCorrection_deg = 80.0f;
constexpr float MaxZoomStep = 1.0f;  // "zoom=" values are limited to -1..1 (so the zoom becomes 1)
constexpr float MinZoom = 1.0f, MaxZoom = 3.0f;
constexpr int MinPlacementRows_px = 32;    // clicks this close below the apex are ignored
constexpr float MaxPlacementSlope = 0.5f;  // tan of the sector's half-angle
constexpr float SectorSlope = 0.5f;

using View = std::wstring_view;

int After(View text, const wchar_t* key)
{
    const size_t p = text.find(key);
    return p == View::npos ? -1 : static_cast<int>(p + std::char_traits<wchar_t>::length(key));
}

float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

int CDopplerView::OnKyviCommand(CDC* dc, const wchar_t* part)
{
    if (!part)
        return 0;
    const View text(part);
    int handled = 0;
    if (int p = After(text, L"rotate="); p >= 0) {
        const float deg =
            std::clamp(Finite(ParseFloatAfterEq(text, p - 1), 0.0f), -MaxRotate_deg, MaxRotate_deg);
        if (CImg* img = g_pActiveImg) {
            img->SteerAngle = std::clamp(deg / DegreesPerRad, img->SteerMin, img->SteerMax);
            img->UpdateBeamGeometry();
            img->UpdateInsonation();
            img->RedrawRequest = 1;
        }
        handled = 1;
    }
    if (int p = After(text, L"setphi="); p >= 0) {
        const float deg =
            std::clamp(Finite(ParseFloatAfterEq(text, p - 1), 0.0f), -MaxCorrection_deg, MaxCorrection_deg);
        ImageProbeAngle = deg / DegreesPerRad;
        ColourDisplayRedraw = 1;
        handled = 1;
    }
    if (int p = After(text, L"zoom="); p >= 0) {
        const float before = ColourImageScale;
        SetKyviZoom(std::clamp(Finite(ParseFloatAfterEq(text, p - 1), 0.0f), -MaxZoomStep, MaxZoomStep));
        if (ColourImageScale != before)
            RelayoutRequest = 1;
        handled = 1;
    }
    if (int p = After(text, L"corr="); p >= 0) {
        const int v = ParseIntAfterEq(text, p);
        AngleCorrection = v == 1 ? 1 : v == 2 ? !AngleCorrection : 0;
        BuildLabels();
        ColourDisplayRedraw = 1;
        handled = 1;
    }
    if (int p = After(text, L"_kyvi="); p >= 0) {
        const int v = ParseIntAfterEq(text, p);
        const int power = v == 2 ? !PowerImage : v == 0;
        if (power != PowerImage || !ColourImageMode)
            SetImageMode(dc, power);
        if (g_pActiveImg)
            g_pActiveImg->UpdateInsonation();
        handled = 1;
    }
    return handled;
}

void CDopplerView::SetKyviZoom(float zoom)
{
    zoom = std::clamp(Finite(zoom, MinZoom), MinZoom, MaxZoom);
    if (zoom == KyviLastZoom)
        return;
    KyviLastZoom = zoom;
    ColourImageScale = zoom;
    Layout(false);
    ClearKyviPicture();
    ColourDisplayRedraw = 1;
}

int CDopplerView::HandleKyviClick(CDC* dc, int x, int y)
{
    if (!KyviAreaRect().PtInRect(CPoint(x, y)))
        return 0;
    const CPoint point(x, y);
    if (KyviModeButtonRect.PtInRect(point)) {
        SetImageMode(dc, !PowerImage);
        if (g_pActiveImg)
            g_pActiveImg->UpdateInsonation();
    } else if (KyviZoomGripRect.PtInRect(point)) {
        ImageZoomDrag = 1;
    } else if (AngleCorrection && KyviHandleRect.PtInRect(point)) {
        ImageDrag = 1;
    } else {
        SetKyviSampleVolume(dc, x, y);
    }
    return 1;
}

int CDopplerView::SetKyviSampleVolume(CDC* dc, int x, int y)
{
    if (!ColourImageMode)
        return 0;
    CImg* img = g_pActiveImg;
    if (img)
        img->SvPlacedInSector = 0;
    const int top = KyviApexY();
    if (!(x > ImageLeft && x < ImageRight && y > top))
        return 0;
    const float dy = static_cast<float>(y - top);
    if (dy <= static_cast<float>(MinPlacementRows_px))
        return 1;
    const float g = (static_cast<float>(x) - KyviApexX()) / dy;
    if (g < -MaxPlacementSlope || g > MaxPlacementSlope)
        return 1;
    const float omega = std::atan(g);
    const float k = KyviDisplayScale();
    float depth = dy / (std::cos(omega) * k * KyviScanConversion::PixelsPerMm);
    if (img) {
        depth = std::max(depth, img->MModeStart_mm);
        img->SvOffsetAngle = omega;
        img->SvPlacedInSector = 1;
    }
    // The depth as placed (the depth buttons' 2-mm steps would move it off the click).
    SetDepth(depth, dc, ActiveChannel());
    if (img && img->InvertedPicture && !TwoFingerSv)
        img->DrawView(dc);
    else if (img)
        img->RedrawRequest = 1;
    ColourDisplayRedraw = 1;
    return 1;
}

void CDopplerView::BeginKyviGesture(int x0, int y0, int x1, int y1)
{
    if (!ColourImageMode)
        return;
    const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    const float d = std::hypot(static_cast<float>(x1 - x0), static_cast<float>(y1 - y0));
    const float reach = static_cast<float>(my - KyviApexY()) * SectorSlope;
    if (std::fabs(static_cast<float>(mx) - KyviApexX()) <= std::floor(reach)) {
        KyviRotationRef = std::atan2(static_cast<float>(x0 - x1), static_cast<float>(y0 - y1));
        KyviRotationStart = ImageProbeAngle;
        ImageZoomDrag = 0;
    } else {
        ImageZoomDrag = 1;
        ImagePinchRef = d / std::max(MinZoom, ColourImageScale);
    }
}
