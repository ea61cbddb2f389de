// Pointer input on the anatomy picture: icons, the pane resize grip, the aiming
// knob, the probe drag along the skin surface, picture scroll, the colour-sector
// handle, touch gestures, and the pane width setters.
#include "anatomy/Img.h"
#include "app/kit/Angles.h"
#include "app/kit/ToolStates.h"

#include "anatomy/ACmd.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/Settings.h"
#include "doppler/DopplerView.h"
#include "doppler/Emb.h"
#include "monitoring/Trd.h"
#include "monitoring/WaveDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float KnobGrab_mm = 10.0f;      // a press this close to the knob grabs it
constexpr float ProbeGrab_mm = 20.0f;     // a press this close to the probe grabs it
constexpr float KnobReach = 0.97f;        // the knob stays within 0.97 R of the probe
constexpr float KnobJump_mm = 40.0f;      // farther knob jumps are ignored
constexpr float MinSkinHeight_mm = 1.0f;  // the probe needs skin above this height
// Keeps the asin argument in TrackGate inside its domain even when the gate lies farther sideways
// than its depth.
constexpr float TrackLimit = 0.99f;
// 0.4 pi, or 72 degrees. This is tighter than asin(0.99), about 82 degrees, so it decides the
// steepest tracked aim.
constexpr float TrackAngleLimit_rad = 1.2566371f;
// Loaded at touch down. While the count is above zero, knob and sector drags leave their angles
// unchanged; the handlers here test the count but do not lower it.
constexpr int TouchSettleTicks = 2;
// Divides the gestures: one finger within this distance of the knob aims it and farther away
// scrolls; two fingers centred within it of the probe move the probe and farther away resize the
// pane.
constexpr float TouchGrabLimit_mm = 20.0f;
// Lower bound for the starting finger distance, so that fingers set down close together do not
// make the zoom race: width 400 and a spread from 20 to 200 px gives 800, not 4000.
constexpr float MinFingerDistance_px = 100.0f;
constexpr int SizeMinPercent = 25, SizeMaxPercent = 75, SizeDefaultPercent = 62;
// Stands in for a header scale of zero or less, which would map all pixels to the same model
// point.
constexpr float DefaultInsK = 0.3f;

bool InRect(const int* r, int x, int y)
{
    // The order is left, top, right, bottom, with the right and bottom edges outside. A rectangle
    // of zeros is hit by no point, which HandleTouchDown uses to switch targets off.
    return r[2] > r[0] && x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
}

}  // namespace

// ---------------------------------------------------------------- helpers

void CImg::WindowToModel(int x, int y, float* X, float* Y) const
{
    // The result is in mm from the picture origin with Y growing upwards, against the window's
    // direction. With InsK 0.3 and scale 1.5, a point 50 px right of the origin is at 50 * 0.3 /
    // 1.5 = 10 mm.
    const float insK = m_seg->Header.InsK > 0.0f ? m_seg->Header.InsK : DefaultInsK;
    const float scale = (EqualSize || Scale <= 0.0f) ? 1.0f : Scale;
    // The same top edge that DrawView uses for the picture; if the two differed, presses would
    // miss the knob and probe once the picture is scrolled.
    const float top = static_cast<float>(PicTop - ScrollOffset);
    *X = (static_cast<float>(x - PicLeft) - ScaledOriginX) * insK / scale;
    *Y = (top + ScaledOriginY - static_cast<float>(y)) * insK / scale;
}

// A trend shown side by side leaves the picture usable, so it does not count as covering it.
bool CImg::TrendCoversPicture() const { return m_trend && m_trend->Shown && !m_trend->SideBySide(); }

bool CImg::CoveredByOtherDisplay() const
{
    return TrendCoversPicture() || (m_waveDisplay && m_waveDisplay->Shown) || (m_emb && m_emb->RawShown);
}

// ---------------------------------------------------------------- pane width

void CImg::SetPictureSizePercent(int percent)
{
    // Zero or less means "use the stored setting". A stored value out of range falls back to the
    // default, while an argument out of range is limited: a stored 80 gives 62, an argument of 80
    // gives 75.
    if (percent <= 0) {
        int stored = SizeDefaultPercent;
        IniReadInt("insosize=", &stored);
        percent = (stored < SizeMinPercent || stored > SizeMaxPercent) ? SizeDefaultPercent : stored;
    } else {
        percent = std::clamp(percent, SizeMinPercent, SizeMaxPercent);
    }
    // Multiplying before dividing keeps the integer result useful: 62 * 1000 / 100 = 620, whereas
    // 62 / 100 would be 0.
    const int width = percent * SplitX() / 100;
    if (m_dopplerView)
        m_dopplerView->AnatomyPaneWidth = width;
    PaneWidth = width;
    if (g_pDrawKit)
        g_pDrawKit->RelayoutRequest = 1;  // the picture follows at the next layout
}

void CImg::SetPictureHeight(CDC* dc, int width)
{
    const int split = SplitX();
    // std::clamp needs its lower bound not above its upper one, which tiny splits would break. A
    // split of 800 allows widths from 200 to 796.
    if (split > 8)
        width = std::clamp(width, split / 4, split - 4);
    width = std::max(1, width);
    if (m_dopplerView)
        m_dopplerView->AnatomyPaneWidth = width;
    PaneWidth = width;
    // The argument is a pane width, despite the method's name, and takes effect at once, unlike in
    // SetPictureSizePercent, which waits for the next layout.
    ApplyPaneScale(width);
    if (m_dopplerView && m_dopplerView->DualDisplay && m_other)
        m_other->ApplyPaneScale(width);
    // During a pinch beside the picture just the diagram is drawn again; beam geometry and redraw
    // requests are left out for both views.
    if (PinchBeside) {
        if (m_diagram)
            m_diagram->Draw(dc);
        return;
    }
    UpdateBeamGeometry();
    RedrawRequest = 1;
    if (m_dopplerView && m_dopplerView->DualDisplay && m_other) {
        m_other->UpdateBeamGeometry();
        m_other->RedrawRequest = 1;
    }
}

// ---------------------------------------------------------------- mouse

int CImg::HandleLButtonDown(CDC* dc, int x, int y)
{
    // The handler returns 1 when the press was used and 0 when it is left to other displays.
    // Targets are tried in a fixed order and the first hit wins: sector handle, icons,
    // sample-volume design area, then the picture itself.
    if (TrendCoversPicture())
        return 0;
    if (m_trend && m_trend->Shown && x > PicRight)
        return 0;  // side-by-side trend layout: right of the picture is the trend's
    Inside = 0;
    Hover = 0;
    if (m_dopplerView && m_dopplerView->ColourImageMode && InRect(SectorHandleRect, x, y)) {
        SectorGrabbed = 1;
        return 1;
    }
    if (InRect(IconRect[1], x, y)) {
        g_ToolSetIndex = ToggledToolSet(g_ToolSetIndex, ToolSetIns);
        g_ToolStatesChanged = 1;
        return 1;
    }
    if (InRect(IconRect[2], x, y))
        return (m_dopplerView && m_dopplerView->FlipSide(dc)) ? 1 : 0;
    if (InRect(IconRect[3], x, y))
        return (m_trend && m_trend->OnTrdCommand(dc, L"__trd_display=2_")) ? 1 : 0;
    if (InRect(IconRect[0], x, y)) {
        PaneWidthAtPress = (m_dopplerView && m_dopplerView->AnatomyPaneWidth > 0)
            ? m_dopplerView->AnatomyPaneWidth
            : ScaledWidth;
        // Keeps the pane edge at a constant distance from the pointer: a pane of 500 pressed at x
        // 490 gives 10, so moving to 520 asks for 530 and the edge does not jump.
        GripOffset = PaneWidthAtPress - x;
        PressX = x;
        PressY = y;
        PaneResize = 1;
        return 1;
    }
    // Tested before the picture, so a press in the design area picks a control point even where
    // the two overlap.
    if (DesignOpen && DesignMode == DesignModeSampleVolume && InRect(DesignArea, x, y)) {
        PickControlPointSv(dc, x, y);
        return 1;
    }
    if (x >= PicLeft && x < PicRight && y >= PicTop && y < PicBottom) {
        Inside = 1;
        if (DesignOpen && DesignSetOrigo) {
            const float scale = (EqualSize || Scale <= 0.0f) ? 1.0f : Scale;
            // The origin is kept twice and both must change together: in window pixels for
            // WindowToModel, and in unscaled picture pixels in the header. At scale 1.5 a press
            // 300 px from the left stores 200.
            ScaledOriginX = static_cast<float>(x - PicLeft);
            ScaledOriginY = static_cast<float>(y - (PicTop - ScrollOffset));
            m_seg->Header.OriginX_px = ScaledOriginX / scale;
            m_seg->Header.OriginY_px = ScaledOriginY / scale;
            RedrawRequest = 1;
            return 1;
        }
        float X, Y;
        WindowToModel(x, y, &X, &Y);
        const SegFileHeader& h = m_seg->Header;
        // The knob is tried before the probe because its smaller circle can lie within the
        // probe's, which would otherwise take the press. Distances are in mm, so the catch area
        // grows on screen with the picture.
        if (std::hypot(X - Handle.X, Y - Handle.Y) < KnobGrab_mm) {
            KnobGrabbed = 1;
            PictureScrollGrabbed = 0;
            const float k = PixelsPerMm();
            const int knobX = PicLeft + static_cast<int>(ScaledOriginX + Handle.X * k);
            const int knobY = PicTop - ScrollOffset + static_cast<int>(ScaledOriginY - Handle.Y * k);
            // Offset of the press from the knob's centre in pixels. DragAimingHandle subtracts it,
            // so the knob does not leap to the pointer.
            KnobGrabX = x - knobX;
            KnobGrabY = y - knobY;
            return 1;
        }
        if (std::hypot(X - h.ProbeX_mm, Y - h.ProbeY_mm) < ProbeGrab_mm) {
            ProbeGrabbed = 1;
            PictureScrollGrabbed = 0;
            // The probe is dragged by differences between positions, so the press is the first
            // reference.
            LastDragX = x;
            LastDragY = y;
            return 1;
        }
        PictureScrollGrabbed = 1;
        LastScrollY = y;
        return 1;
    }
    return 0;
}

void CImg::HandleMouseMove(CDC* dc, int x, int y)
{
    if (TrendCoversPicture())
        return;
    // The position flags are cleared at each move and set again below for the region the pointer
    // is in now.
    Inside = 0;
    UpperDesignPanel = 0;
    LowerDesignPanel = 0;
    // A resize takes the move for itself, so it goes on even when the pointer is outside the
    // picture.
    if (PaneResize) {
        SetPictureHeight(dc, x + GripOffset);
        return;
    }
    const SegFileHeader& h = m_seg->Header;
    if (DesignOpen && InRect(DesignArea, x, y)) {
        const float dx = static_cast<float>(x - DesignArea[0]), dy = static_cast<float>(y - DesignArea[1]);
        // Entry 3 of the layout is the dividing height between the two panels, in pixels from the
        // top of the design area.
        const bool lower = dy > h.DesignLayout[3];
        LowerDesignPanel = lower ? 1 : 0;
        UpperDesignPanel = lower ? 0 : 1;
        float a = h.AnaK;
        // Horizontal mm change sign for these two approaches. With AnaK 0.5 and a zero line at
        // 100, x 140 reads 20 mm, or -20 for TL and EL.
        if (ApproachMask() == ApproachTL || ApproachMask() == ApproachEL)
            a = -a;
        wchar_t text[160];
        if (lower)
            std::swprintf(text, std::size(text), L" Xmsa: %.0f  Ymsa: %.0f\r\n Zmm: %.0f   Ymm: %.0f",
                          static_cast<double>(dx), static_cast<double>(dy),
                          static_cast<double>((dx - h.DesignLayout[2]) * a),
                          static_cast<double>((h.DesignLayout[1] - dy) * h.AnaK));
        else
            std::swprintf(text, std::size(text), L" Xmsa: %.0f  Ymsa: %.0f\r\n Zmm: %.0f   Xmm: %.0f",
                          static_cast<double>(dx), static_cast<double>(dy),
                          static_cast<double>((dx - h.DesignLayout[2]) * a),
                          static_cast<double>((h.DesignLayout[0] - dy) * a));
        if (DesignMousePos) {
            Readout = text;
            RefreshDesignWindow();
        }
        // Leaving here means that a drag already under way gets no movement while the pointer is
        // over the open design area.
        return;
    }
    if (x >= PicLeft && x < PicRight && y >= PicTop && y < PicBottom) {
        Inside = 1;
        if (DesignOpen) {
            float X, Y;
            WindowToModel(x, y, &X, &Y);
            wchar_t text[160];
            std::swprintf(text, std::size(text), L" Xms: %d  Yms: %d\r\nXmm: %.0f  Ymm: %.0f", x - PicLeft,
                          y - PicTop, static_cast<double>(X), static_cast<double>(Y));
            // The position is stored even when the mouse readout is off; the switch affects just
            // the text.
            ReadoutX_mm = X;
            ReadoutY_mm = Y;
            if (DesignMousePos) {
                Readout = text;
                RefreshDesignWindow();
            }
        }
    }
    if (ProbeGrabbed)
        DragProbe(x, y);
    if (KnobGrabbed)
        DragAimingHandle(x, y);
    if (PictureScrollGrabbed && !PinchBeside && y != LastScrollY) {
        // No limit is applied here; DrawView clamps the offset to the picture's overflow when it
        // draws.
        ScrollOffset += y - LastScrollY;
        LastScrollY = y;
        RedrawRequest = 1;
    }
    if (SectorGrabbed && TouchSettleCount <= 0) {
        // Window y grows downwards, hence centre minus y: a pointer straight right of the centre
        // gives 0 and one straight above gives +90 degrees. Positions left of the centre are held
        // at plus or minus 90.
        SteerAngle = std::clamp(std::atan2(static_cast<float>(SectorHandleCenterY - y),
                                           static_cast<float>(x - SectorHandleCenterX)),
                                -HalfPi, HalfPi);
        if (!Drawing)
            FollowSteer(dc);
        RedrawRequest = 1;
    }
}

// Knob target (mm) -> aiming angles, unless it leaves 0.97 R or jumps more than 40 mm.
static bool AimAt(SegFileHeader& h, const Point3& knob, float tx, float ty)
{
    // A refused target leaves both angles untouched, so the knob stays where it was. The radius
    // test also prevents a division by zero.
    const float R = h.HandleRadius_mm;
    if (R <= 0.0f)
        return false;
    const float dX = h.ProbeX_mm - tx, dY = h.ProbeY_mm - ty;
    if (std::hypot(dX, dY) > KnobReach * R)
        return false;
    if (std::hypot(tx - knob.X, ty - knob.Y) > KnobJump_mm)
        return false;
    // Each angle comes from the sideways distance between probe and knob: with R 50 and the probe
    // 25 mm right of the target, asin(0.5) gives 30 degrees.
    h.A1_rad = std::asin(std::clamp(dX / R, -1.0f, 1.0f));
    h.A2_rad = std::asin(std::clamp(dY / R, -1.0f, 1.0f));
    return true;
}

void CImg::DragAimingHandle(int x, int y)
{
    if (TouchSettleCount > 0 || DemoState > 0)
        return;
    float tx, ty;
    WindowToModel(x - KnobGrabX, y - KnobGrabY, &tx, &ty);
    if (!AimAt(m_seg->Header, Handle, tx, ty))
        return;
    if (Drawing)
        return;  // the angles stay set; the next drawing shows them
    UpdateBeamGeometry();
    UpdateInsonation();
    RedrawRequest = 1;
}

// Re-aims the beam at gate 0 after the probe moved (sample-volume tracking).
static void TrackGate(SegFileHeader& h, const Point3& gate, float depth)
{
    // Without a depth there is no direction to compute, so the angles stay as they are.
    if (depth <= 0.0f)
        return;
    // The difference is gate minus probe, while AimAt uses probe minus knob: the gate lies on the
    // opposite side of the probe from the knob. A gate 30 mm to the right at depth 60 gives 30
    // degrees.
    const float a1 = std::asin(std::clamp((gate.X - h.ProbeX_mm) / depth, -TrackLimit, TrackLimit));
    const float a2 = std::asin(std::clamp((gate.Y - h.ProbeY_mm) / depth, -TrackLimit, TrackLimit));
    h.A1_rad = std::clamp(a1, -TrackAngleLimit_rad, TrackAngleLimit_rad);
    h.A2_rad = std::clamp(a2, -TrackAngleLimit_rad, TrackAngleLimit_rad);
}

void CImg::DragProbe(int x, int y)
{
    Inside = 0;
    if (DemoState > 0)
        return;
    // Leaving the picture drops the probe; returning with the button held does not pick it up
    // again.
    if (!(x >= PicLeft && x < PicRight && y >= PicTop && y < PicBottom)) {
        ProbeGrabbed = 0;
        return;
    }
    Inside = 1;
    SegFileHeader& h = m_seg->Header;
    const float insK = h.InsK > 0.0f ? h.InsK : DefaultInsK;
    const float scale = (EqualSize || Scale <= 0.0f) ? 1.0f : Scale;
    const float nx = h.ProbeX_mm + static_cast<float>(x - LastDragX) * insK / scale;
    const float ny = h.ProbeY_mm + static_cast<float>(LastDragY - y) * insK / scale;
    const bool moved = ProbeGrabbed && (x != LastDragX || y != LastDragY);
    // Updated before the skin check, so movement made off the skin is dropped and not added to the
    // next step.
    LastDragX = x;
    LastDragY = y;
    if (!moved)
        return;
    const float z = InterpolateProbeSurfaceZ(nx, ny);
    // A height near zero means there is no skin under the new position; the probe then keeps its
    // old place and all three coordinates stay consistent.
    if (std::fabs(z) <= MinSkinHeight_mm)
        return;  // off the skin surface
    // The gate's place before the move is the target that tracking aims at, so it is taken before
    // UpdateBeamGeometry runs.
    const Point3 gate0 = Gate[0];
    h.ProbeX_mm = nx;
    h.ProbeY_mm = ny;
    h.ProbeZ_mm = z;
    if (SvTracking && !(m_dopplerView && m_dopplerView->ColourImageMode))
        TrackGate(h, gate0, GateDepth_mm[0]);
    UpdateBeamGeometry();
    UpdateInsonation();
    RedrawRequest = 1;
}

// ---------------------------------------------------------------- touch

void CImg::HandleTouchDown(CDC* dc, int x, int y)
{
    // Icon touches reuse the mouse handler. The resize grip and the sector handle are emptied for
    // that call, since they are tested before some icons and could take the touch, and are put
    // back afterwards.
    if (InRect(IconRect[1], x, y) || InRect(IconRect[2], x, y) || InRect(IconRect[3], x, y)) {
        const int savedGrip[4] = {IconRect[0][0], IconRect[0][1], IconRect[0][2], IconRect[0][3]};
        const int savedSector[4] = {SectorHandleRect[0], SectorHandleRect[1], SectorHandleRect[2],
                                    SectorHandleRect[3]};
        for (int i = 0; i < 4; ++i)
            IconRect[0][i] = SectorHandleRect[i] = 0;  // neither is a touch target
        HandleLButtonDown(dc, x, y);
        for (int i = 0; i < 4; ++i) {
            IconRect[0][i] = savedGrip[i];
            SectorHandleRect[i] = savedSector[i];
        }
        return;
    }
    TouchSettleCount = TouchSettleTicks;
    LastScrollY = y;
    // Scrolling is armed for the whole area left of the picture's right edge; HandleTouchMove
    // cancels it if the touch began near the knob.
    if (x < PicRight)
        PictureScrollGrabbed = 1;
    float X, Y;
    WindowToModel(x, y, &X, &Y);
    // Offset from finger to knob in mm, added to later finger positions so that the knob keeps its
    // distance and need not be hidden under the finger.
    TouchGrabX_mm = Handle.X - X;
    TouchGrabY_mm = Handle.Y - Y;
    TouchGrabLength_mm = std::hypot(TouchGrabX_mm, TouchGrabY_mm);
}

void CImg::HandleTouchMove(CDC* /*dc*/, int x, int y)
{
    if (!Shown || DemoState > 0)
        return;
    if (PictureScrollGrabbed && TouchGrabLength_mm > TouchGrabLimit_mm && !PinchBeside && y != LastScrollY) {
        ScrollOffset += y - LastScrollY;
        LastScrollY = y;
        RedrawRequest = 1;
    }
    if (TouchGrabLength_mm > TouchGrabLimit_mm)
        return;
    // From here on the touch began near the knob and aims it, so the picture must not scroll as
    // well.
    PictureScrollGrabbed = 0;
    if (TouchSettleCount > 0)
        return;
    float X, Y;
    WindowToModel(x, y, &X, &Y);
    if (!AimAt(m_seg->Header, Handle, X + TouchGrabX_mm, Y + TouchGrabY_mm))
        return;
    if (Drawing)
        return;
    UpdateBeamGeometry();
    UpdateInsonation();
    RedrawRequest = 1;
}

void CImg::HandleTwoFingerDown(int x1, int y1, int x2, int y2)
{
    const int mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
    const float g = std::hypot(static_cast<float>(x2 - x1), static_cast<float>(y2 - y1));
    const int pane = (m_dopplerView && m_dopplerView->AnatomyPaneWidth > 0) ? m_dopplerView->AnatomyPaneWidth
                                                                            : ScaledWidth;
    // The midpoint of the fingers picks the gesture: right of the picture the pinch sizes the pane
    // from outside, otherwise the distance to the probe decides.
    if (mx > PicRight) {
        PinchBeside = 1;
        FingerStartDistance = g;
        PaneZoomStartWidth = pane;
        return;
    }
    float X, Y;
    WindowToModel(mx, my, &X, &Y);
    const SegFileHeader& h = m_seg->Header;
    FingerOffsetX_mm = h.ProbeX_mm - X;
    FingerOffsetY_mm = h.ProbeY_mm - Y;
    FingerOffsetLength_mm = std::hypot(FingerOffsetX_mm, FingerOffsetY_mm);
    if (m_dopplerView && m_dopplerView->ColourImageMode) {
        // The y difference is negated so that turning the fingers counterclockwise counts as
        // positive, the same direction as in the sector handle drag.
        FingerStartAngle = std::atan2(-static_cast<float>(y2 - y1), static_cast<float>(x2 - x1));
        FingerStartSteer = SteerAngle;
    }
    // Far from the probe the fingers resize the pane; at exactly 20 mm or closer they move the
    // probe instead.
    if (FingerOffsetLength_mm > TouchGrabLimit_mm) {
        PaneResize = 1;
        FingerStartDistance = g;
        PaneZoomStartWidth = pane;
    }
}

void CImg::HandleTwoFingerMove(CDC* dc, int x1, int y1, int x2, int y2)
{
    if (DemoState > 0)
        return;
    const float g = std::hypot(static_cast<float>(x2 - x1), static_cast<float>(y2 - y1));
    const float d0 = std::max(MinFingerDistance_px, FingerStartDistance);
    if (PinchBeside) {
        // Beside the picture the ratio is inverted, so spreading the fingers widens their own side
        // and narrows the picture: 600 px with a spread from 200 to 300 becomes 400. A distance of
        // zero is skipped because it is the divisor.
        if (g > 0.0f)
            SetPictureHeight(dc, static_cast<int>(static_cast<float>(PaneZoomStartWidth) * d0 / g));
        return;
    }
    if (FingerOffsetLength_mm > TouchGrabLimit_mm) {
        // On the picture spreading widens it: 600 px with a spread from 200 to 300 asks for 900,
        // which SetPictureHeight then limits.
        SetPictureHeight(dc, static_cast<int>(g * static_cast<float>(PaneZoomStartWidth) / d0));
        return;
    }
    float X, Y;
    WindowToModel((x1 + x2) / 2, (y1 + y2) / 2, &X, &Y);
    SegFileHeader& h = m_seg->Header;
    const float nx = X + FingerOffsetX_mm, ny = Y + FingerOffsetY_mm;
    const float z = InterpolateProbeSurfaceZ(nx, ny);
    const Point3 gate0 = Gate[0];
    // Off the skin the probe stays put, but steering or tracking below still runs, so the fingers
    // can go on turning the sector.
    if (std::fabs(z) > MinSkinHeight_mm) {
        h.ProbeX_mm = nx;
        h.ProbeY_mm = ny;
        h.ProbeZ_mm = z;
    }
    if (m_dopplerView && m_dopplerView->ColourImageMode) {
        float rotation =
            std::atan2(-static_cast<float>(y2 - y1), static_cast<float>(x2 - x1)) - FingerStartAngle;
        // Brings the turn back to within half a circle when the angle crosses 180 degrees: from
        // 170 to -170 the difference is -340, which becomes +20. Without this the steering would
        // jump to its limit.
        while (rotation > Pi)
            rotation -= 2.0f * Pi;
        while (rotation < -Pi)
            rotation += 2.0f * Pi;
        FingerRotation = rotation;
        // Computed from the angle at touch down and not from the last move, so the clamp loses
        // nothing: turning back brings the angle back from the limit at the same finger position.
        SteerAngle = std::clamp(FingerStartSteer + rotation, -HalfPi, HalfPi);
    } else if (SvTracking) {
        TrackGate(h, gate0, GateDepth_mm[0]);
    }
    UpdateBeamGeometry();
    UpdateInsonation();
    RedrawRequest = 1;
}
