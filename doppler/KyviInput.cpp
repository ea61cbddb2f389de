// Colour imaging in the Doppler panel: its "_dop_" keys, the zoom, clicks in
// the imaging area (mode button, zoom grip, correction handle, sample-volume
// placement) and the start of two-finger gestures over it.
#include "doppler/DopplerView.h"

#include "anatomy/Img.h"
#include "app/kit/Angles.h"
#include "app/kit/CommandTokens.h"
#include "doppler/DopplerChannel.h"
#include "doppler/SpectrumImage.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// Turns command text, clicks and two-finger starts into changes of the colour image's state.
// Handlers mostly store values and raise redraw or layout flags instead of painting. A click or
// gesture picks one action by its position: a drag flag, a rotation reference or a new sample
// volume. The active image may be null, so each handler tests it before use.
constexpr float MaxRotate_deg = 90.0f;
constexpr float MaxCorrection_deg = 80.0f;
constexpr float MaxZoomStep = 1.0f;        // "zoom=" values are limited to -1..1 (so the zoom becomes 1)
constexpr int MinPlacementRows_px = 32;    // clicks this close below the apex are ignored
constexpr float MaxPlacementSlope = 0.5f;  // tan of the sector's half-angle
constexpr float SectorSlope = 0.5f;

using View = std::wstring_view;

}  // namespace

// Looks up each key on its own, so one text can carry several; they take effect in the order of
// the code, not of the text. Returns 1 once a key is found, even if its value changes nothing.
int CDopplerView::OnKyviCommand(CDC* dc, const wchar_t* part)
{
    if (!part)
        return 0;
    const View text(part);
    int handled = 0;
    if (const int at = FindKey(text, L"rotate="); at >= 0) {
        const float deg = LimitValue(FloatAfterKey(text, at, L"rotate="), -MaxRotate_deg, MaxRotate_deg);
        if (CImg* img = g_pActiveImg) {
            // Limited twice: 120 is first cut to 90 degrees, then the converted angle is held
            // within the image's own steering range.
            img->SteerAngle = LimitValue(deg / DegreesPerRadianAngleText, img->SteerMin, img->SteerMax);
            img->UpdateBeamGeometry();
            img->UpdateInsonation();
            img->RedrawRequest = 1;
        }
        handled = 1;
    }
    if (const int at = FindKey(text, L"setphi="); at >= 0) {
        ImageProbeAngle =
            LimitValue(FloatAfterKey(text, at, L"setphi="), -MaxCorrection_deg, MaxCorrection_deg) /
            DegreesPerRadianAngleText;
        ColourDisplayRedraw = 1;
        handled = 1;
    }
    if (const int at = FindKey(text, L"zoom="); at >= 0) {
        const float before = ColourImageScale;
        SetKyviZoom(LimitValue(FloatAfterKey(text, at, L"zoom="), -MaxZoomStep, MaxZoomStep));
        if (ColourImageScale != before)
            RelayoutRequest = 1;
        handled = 1;
    }
    if (const int at = FindKey(text, L"corr="); at >= 0) {
        AngleCorrection = SwitchValue(IntAfterKey(text, at, L"corr="), AngleCorrection);
        BuildLabels();
        ColourDisplayRedraw = 1;
        handled = 1;
    }
    if (const int at = FindKey(text, L"_kyvi="); at >= 0) {
        // 0 power image, 1 directional image, 2 the other one.
        const int v = IntAfterKey(text, at, L"_kyvi=");
        // Values other than 0 and 2 select the directional image. While the power image shows, 2
        // gives !1 = 0, directional.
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
    zoom = LimitValue(zoom, KyviMinZoom, KyviMaxZoom);
    // An unchanged zoom ends here, which spares a layout and keeps the picture from being cleared.
    if (zoom == KyviLastZoom)
        return;
    KyviLastZoom = zoom;
    KyviZoom = ColourImageScale = zoom;
    Layout(false);
    ClearKyviPicture();
    ColourDisplayRedraw = 1;
}

// Returns 0 only for clicks outside the area; inside it the click counts as used even when the
// placement is refused. The first match wins, and with angle correction off a click on the handle
// places the sample volume.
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
    // Cleared before the position tests, so a refused click leaves no placement marked.
    if (img)
        img->SvPlacedInSector = 0;
    const int top = KyviApexY();
    if (!(x > ImageLeft && x < ImageRight && y > top))
        return 0;
    const float dy = static_cast<float>(y - top);
    // Uses up the click without placing anything, and keeps dy above 32 for the division below.
    if (dy <= static_cast<float>(MinPlacementRows_px))
        return 1;
    const float g = (static_cast<float>(x) - KyviApexX()) / dy;
    if (g < -MaxPlacementSlope || g > MaxPlacementSlope)
        return 1;
    const float omega = std::atan(g);
    const float k = KyviDisplayScale();
    // Distance along the slanted beam. A click 50 px right of and 200 px below the apex gives g =
    // 0.25 and 206.2 px; at k = 1 and 2 px per mm that is 103.1 mm.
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
    // Half the sector's width at the midpoint's height, 50.5 px at 101 rows below the apex. Above
    // the apex it is negative, so the gesture becomes a zoom.
    const float reach = static_cast<float>(my - KyviApexY()) * SectorSlope;
    if (std::fabs(static_cast<float>(mx) - KyviApexX()) <= std::floor(reach)) {
        KyviRotationRef = std::atan2(static_cast<float>(x0 - x1), static_cast<float>(y0 - y1));
        KyviRotationStart = ImageProbeAngle;
        ImageZoomDrag = 0;
    } else {
        ImageZoomDrag = 1;
        // Finger distance that corresponds to scale 1: 200 px apart at scale 2 stores 100.
        ImagePinchRef = d / std::max(KyviMinZoom, ColourImageScale);
    }
}
