// Pointer input of the Doppler panel: the parameter buttons (mouse buttons act
// on release, touch taps at once), clicks and drags on the spectrum (side
// choice, frozen cursor, M-mode depth pick), the size handle and the sides of
// the dual display.
#include "doppler/DopplerView.h"

#include "anatomy/ACmd.h"
#include "anatomy/Img.h"
#include "app/kit/Angles.h"
#include "app/kit/Globals.h"
#include "app/kit/ToolStates.h"
#include "doppler/AudioOutput.h"
#include "doppler/DopplerChannel.h"
#include "doppler/SpectrumImage.h"

#include <algorithm>
#include <cmath>

namespace {

// A pick outside 24 to 86 mm is moved to the nearer limit, not refused.
constexpr int MModePickMin_mm = 24, MModePickMax_mm = 86;
constexpr float MModePictureRows = 256.0f;
// At 4 rows per millimetre the 256 picture rows span 64 depths, counted from the start depth of
// the image.
constexpr int RowsPerMModeCell = 4;
// Floor for the finger distance that pinch zooms divide by, so a zero reference cannot give an
// infinite zoom.
constexpr float MinPinchRef_px = 16.0f;
constexpr float ProbeAngleLimit_rad = 1.4f;
constexpr float CorrectionHandleAngle_rad =
    0.5357f;                            // atan2(4.75, 8): the handle's angle from the bars' axis
constexpr int DepthButtonStep = 2;      // mm per press
constexpr int BaselineButtonStep = 16;  // rows per press
constexpr int GainButtonStep = 2;       // gain steps per press

// The opposite approach of each flippable one.
struct FlipCommand {
    int approach;
    const wchar_t* command;
};
constexpr FlipCommand FlipCommands[] = {
    {1, L"_img_approach_templ_"}, {2, L"_img_approach_tempr_"}, {4, L"_img_approach_orbl_"},
    {8, L"_img_approach_orbr_"},  {32, L"_img_approach_extl_"}, {64, L"_img_approach_extr_"},
};

// Brings an angle into -Pi to Pi, for example 4.0 to about -2.28. NaN and infinity become 0,
// because a NaN would pass through the std::clamp calls that follow.
float WrapAngle(float a)
{
    if (!std::isfinite(a))
        return 0.0f;
    return std::remainder(a, 2.0f * Pi);
}

}  // namespace

// Turns a pointer row into a depth and returns true only if the depth changed. With RowScale 2 and
// a start of 30 mm, a pointer 100 px below ImageTop is at picture row 50, so 50 / 4 = 12 and the
// depth is 42 mm.
bool CDopplerView::MModeDepthPick(CDC* dc, int y)
{
    if (!MModeDisplay || !Channel1 || y < ImageTop)
        return false;
    const float a = static_cast<float>(y - ImageTop) / RowScale;
    if (a >= MModePictureRows)
        return false;
    const float start = g_pActiveImg ? g_pActiveImg->MModeStart_mm : DefaultMModeStart_mm;
    const int depth = std::clamp(static_cast<int>(a) / RowsPerMModeCell + static_cast<int>(start),
                                 MModePickMin_mm, MModePickMax_mm);
    // A drag within the same 4 rows stops here and does not apply the same depth again.
    if (depth == Channel1->MModePickDepth)
        return false;
    Channel1->Depth = static_cast<float>(depth);
    // The zero step applies the depth just written. The pick is stored afterwards, so it holds the
    // picked value whatever the step does.
    StepDepth(dc, 0);
    Channel1->MModePickDepth = depth;
    return true;
}

bool CDopplerView::HandleLButtonDown(CDC* dc, int x, int y)
{
    if (!DopplerShown)
        return false;
    if (y < ButtonTop && x < PanelRight - RightMargin && HandleClick(dc, x, y))
        return true;
    // HandleClick has already tried the pick for presses left of the right margin; this call also
    // covers presses beyond it.
    if (MModeDepthPick(dc, y))
        return true;
    if (Frozen)
        DrawCursor(dc, x, y);
    if (ColourImageMode && HandleKyviClick(dc, x, y)) {
        // The reference is the pointer row at zoom 1, so the zoom does not jump when the drag
        // starts: y 300 at scale 1.5 gives 200, and moving to y 340 gives zoom 1.7.
        ImageZoomRef = static_cast<float>(static_cast<int>(static_cast<float>(y) / ColourImageScale));
        return true;
    }
    int direction = 0;
    const int button = ButtonAt(x, y, &direction);
    if (button < 0) {
        // The size handle lies right of the last button and is tested only when no button was hit.
        // Starting its drag still returns false.
        if (y > ButtonTop && y < ButtonBottom + 4 && x >= SpectrumLeft + ButtonCount * ButtonWidth() &&
            SizeHandleRect.PtInRect(CPoint(x, y))) {
            SpectrumSizeDrag = 1;
            SpectrumSizeRef = static_cast<float>(static_cast<int>(static_cast<float>(y) / SpectrumScale));
        }
        return false;
    }
    // The press is only remembered here; HandleLButtonUp carries it out with the same direction.
    PressedDirection = direction;
    PressedButton = button;
    DrawParamButton(dc, button);
    return true;
}

void CDopplerView::HandleLButtonUp(CDC* dc, int /*x*/, int /*y*/)
{
    SpectrumSizeDrag = ImageZoomDrag = 0;
    if (PressedButton >= 0) {
        CursorActive = 0;
        // The flags are tested again because the display or the button may have changed since the
        // press. The release position is not looked at.
        if (DopplerShown && (ButtonFlags(PressedButton) & ButtonPicture))
            HandleButton(dc, PressedButton, PressedDirection);
    }
    PressedButton = -1;
    PressedDirection = 0;
}

void CDopplerView::HandleMouseMove(CDC* dc, int x, int y)
{
    // The frozen cursor comes first, then the rotation of the image probe; each ends the move, so
    // no zoom changes along with them.
    if (Frozen && CursorActive) {
        DrawCursor(dc, x, y);
        return;
    }
    if (ColourImageMode && ImageDrag) {
        RotateImageProbe(dc, x, y);
        return;
    }
    if (ImageZoomDrag && ImageZoomRef > 0.0f)
        SetKyviZoom(static_cast<float>(y) / ImageZoomRef);
    if (SpectrumSizeDrag && SpectrumSizeRef > 0.0f)
        SetSpectrumZoom(static_cast<float>(y) / SpectrumSizeRef);
}

bool CDopplerView::HandleDrag(CDC* dc, int x, int y)
{
    if (!DopplerShown || x > PanelRight)
        return false;
    const bool changed = MModeDepthPick(dc, y);
    if (Frozen)
        DrawCursor(dc, x, y);
    return changed;
}

// Acts at once, without waiting for a release. The result is true for a hit on the colour image or
// a button; choosing a side, moving the cursor or picking a depth alone gives false.
bool CDopplerView::HandleClick(CDC* dc, int x, int y)
{
    if (!DopplerShown)
        return false;
    // Taps on the button bar choose no side.
    if (y < ButtonTop) {
        if (Frozen) {
            CursorActive = 1;
            DrawCursor(dc, x, y);
        } else {
            // In the dual display the band above Channel1Top belongs to side 1. In a single
            // display SelectSide turns any choice into side 0.
            SelectSide(dc, y < Channel1Top ? 1 : 0);
        }
    }
    if (ColourImageMode && SetKyviSampleVolume(dc, x, y))
        return true;
    if (MModeDisplay)
        MModeDepthPick(dc, y);
    int direction = 0;
    const int button = ButtonAt(x, y, &direction);
    if (button < 0)
        return false;
    HandleButton(dc, button, direction);
    return true;
}

void CDopplerView::HandleTwoFingerMove(CDC* dc, int x1, int y1, int x2, int y2)
{
    if (!DopplerShown)
        return;
    const float f = std::hypot(static_cast<float>(x1 - x2), static_cast<float>(y1 - y2));
    // A running size drag takes the gesture for itself, so one pinch never resizes the spectrum
    // and moves the sample volume together.
    if (SpectrumSizeDrag) {
        SpectrumPinchRef = std::max(SpectrumPinchRef, MinPinchRef_px);
        SetSpectrumZoom(f / SpectrumPinchRef);
        return;
    }
    if (!ColourImageMode)
        return;
    if (ImageZoomDrag) {
        ImagePinchRef = std::max(ImagePinchRef, MinPinchRef_px);
        SetKyviZoom(f / ImagePinchRef);
        return;
    }
    if (AngleCorrection) {
        const float angle = std::atan2(static_cast<float>(x1 - x2), static_cast<float>(y1 - y2));
        // The probe turns by as much as the finger line has turned: with reference 0.2 and start
        // 0.5, a line at 0.4 gives 0.7. Wrapping is needed because atan2 jumps between Pi and -Pi.
        ImageProbeAngle = std::clamp(WrapAngle(angle - KyviRotationRef + KyviRotationStart),
                                     -ProbeAngleLimit_rad, ProbeAngleLimit_rad);
        KyviAngleSet = 1;
    }
    TwoFingerSv = 1;
    SetKyviSampleVolume(dc, (x1 + x2) / 2, (y1 + y2) / 2);
}

void CDopplerView::RotateImageProbe(CDC* /*dc*/, int x, int y)
{
    if (!ColourImageMode)
        return;
    // The handle stays under the pointer: it lies at the correction angle plus its own
    // angle from the sample volume, on the sample volume's line.
    const float omega = g_pActiveImg ? g_pActiveImg->SvOffsetAngle : 0.0f;
    const float angle =
        std::atan2(static_cast<float>(x - ProbeHandleX), static_cast<float>(y - ProbeHandleY)) -
        CorrectionHandleAngle_rad - omega;
    ImageProbeAngle = std::clamp(WrapAngle(angle), -ProbeAngleLimit_rad, ProbeAngleLimit_rad);
    ColourDisplayRedraw = 1;
}

void CDopplerView::HandleButton(CDC* dc, int button, int d)
{
    // Buttons shown as plain boxes (for instance the signal buttons while frozen) do nothing.
    if (!(ButtonFlags(button) & ButtonPicture)) {
        DrawParamButton(dc, button);
        return;
    }
    // Only the sign of the direction counts. The stepping buttons ignore 0, while the toggles 2, 9
    // and 10 ignore the direction.
    d = d > 0 ? 1 : d < 0 ? -1 : 0;
    switch (button) {
    case 0:
        if (d)
            StepDepth(dc, DepthButtonStep * d);
        break;
    case 1:
        if (d)
            StepSampleVolume(dc, d);
        break;
    case 2:
        if (CDopplerChannel* c = ActiveChannel()) {
            c->DirectionInverted = !c->DirectionInverted;
            DrawFrame(dc);
            // ComputeColumn applies the direction while transforming, so finished columns keep the
            // old one. A running sweep overwrites them, a frozen one has to be rebuilt.
            if (Frozen)
                RebuildFrozen(dc);
        }
        break;
    case 3:
        if (d && !Frozen) {
            PrfIndex = std::clamp(PrfIndex + d, 0, PrfCount - 1);
            Prf = PrfTable[PrfIndex];
            SetPrf(Prf, dc);
        }
        break;
    case 4:
        // Each spectrum bin covers two rows, so a press moves the baseline by 8 bins.
        if (CDopplerChannel* c = ActiveChannel(); c && d)
            SetBaseline(dc, c->BaselineRows + BaselineButtonStep * d, c);
        break;
    case 5:
        if (d)
            StepSweep(dc, d);
        break;
    case 6:
        if (d)
            StepGain(dc, GainButtonStep * d);
        break;
    case 7:
        if (d)
            StepPower(dc, d);
        break;
    case 8:
        if (d && !Frozen && Audio)
            SetVolumeIndex(Audio->VolumeIndex + d);
        break;
    case 9: SetFreeze(dc, !Frozen); break;
    case 10: {
        g_ToolSetIndex = ToggledToolSet(g_ToolSetIndex, ToolSetDop);
        g_ToolStatesChanged = 1;
        g_ToolRefresh = 1;
        break;
    }
    default: break;
    }
    g_ToolStatesChanged = 1;  // the tool panel shows freeze, direction and the like
    DrawParamButton(dc, button);
}

void CDopplerView::SelectSide(CDC* dc, int side)
{
    side = (DualDisplay && side) ? 1 : 0;
    // Repeated clicks on the active side must not clear the running spectrum.
    if (side == ActiveSide)
        return;
    // The side is set before the calls below because ActiveChannel reads it.
    ActiveSide = side;
    DrawFrame(dc);
    // Side 1 uses the left image and side 0 the right. If that image is missing, the active image
    // stays as it was.
    if (CImg* img = side ? g_pImgLeft : g_pImgRight) {
        g_pActiveImg = img;
        img->Shown = 1;
        img->RedrawRequest = 1;
    }
    StepDepth(dc, 0);
    if (!Frozen) {
        if (ACmd)
            ACmd->ReloadRequest = 1;
        if (Spectrum)
            Spectrum->Clear();
        RedrawSpectrum(dc);
    } else {
        RebuildFrozen(dc);
    }
    RelayoutRequest = 1;
}

bool CDopplerView::FlipSide(CDC* dc)
{
    if (DualDisplay) {
        SelectSide(dc, 1 - ActiveSide);
        return true;
    }
    CImg* img = g_pActiveImg;
    if (!img)
        return false;
    const int approach = img->ApproachMask();
    // The first matching bit decides. A mask of 16 matches no entry, so the method returns false
    // and the side stays.
    for (const FlipCommand& flip : FlipCommands) {
        if (approach & flip.approach) {
            img->OnImgCommand(dc, flip.command);
            ActiveSide = 0;
            return true;
        }
    }
    return false;
}
