// Pointer input of the Doppler panel: button bar and the dual display's sides.
#include "doppler/DopplerView.h"

#include "anatomy/Img.h"
#include "doppler/AudioOutput.h"
#include "doppler/DopplerChannel.h"

#include <algorithm>

// Turns presses on the panel into setting changes. A press on the button bar only records the
// button and a direction; the release then carries out the action and clears the record. A press
// above the bar selects a side in the dual display. Mouse moves, drags and two-finger moves have
// no effect here.
bool CDopplerView::HandleLButtonDown(CDC* dc, int x, int y) { return HandleClick(dc, x, y); }

void CDopplerView::HandleLButtonUp(CDC* dc, int x, int y)
{
    (void)x;
    (void)y;
    if (PressedButton >= 0)
        HandleButton(dc, PressedButton, PressedDirection);
    // Cleared so that a release without a new press on a button does nothing.
    PressedButton = -1;
}

void CDopplerView::HandleMouseMove(CDC* dc, int x, int y) { (void)dc; (void)x; (void)y; }

bool CDopplerView::HandleDrag(CDC* dc, int x, int y)
{
    (void)dc;
    (void)x;
    (void)y;
    return false;
}

bool CDopplerView::HandleClick(CDC* dc, int x, int y)
{
    if (!DopplerShown || x < PanelLeft || x >= PanelRight || y < ImageTop || y >= ButtonBottom)
        return false;
    if (y >= ButtonTop) {
        // The division truncates: at scale 1 with wide buttons, 160 px from SpectrumLeft gives 160
        // / 75, button 2.
        const float w = (CompactButtons ? 54.0f : 75.0f) * ButtonScale;
        const int button = static_cast<int>((x - SpectrumLeft) / w);
        if (button >= 0 && button < ButtonCount) {
            PressedButton = button;
            const int mid = (ButtonTop + ButtonBottom) / 2;
            // For a bar from 500 to 540, rows above 516 give 1, rows below 524 give -1, and those
            // between give 0, which HandleButton treats as 1.
            PressedDirection = y < mid - 4 ? 1 : y > mid + 4 ? -1 : 0;
        }
        return true;
    }
    if (DualDisplay)
        SelectSide(dc, y < Channel1Top ? 1 : 0);
    return true;
}

void CDopplerView::HandleTwoFingerMove(CDC* dc, int x1, int y1, int x2, int y2)
{
    (void)dc;
    (void)x1;
    (void)y1;
    (void)x2;
    (void)y2;
}

void CDopplerView::RotateImageProbe(CDC* dc, int x, int y) { (void)dc; (void)x; (void)y; }

void CDopplerView::HandleButton(CDC* dc, int button, int direction)
{
    const int d = direction == 0 ? 1 : direction;
    switch (button) {
    case 0: StepDepth(dc, 2 * d); break;
    case 1: StepSampleVolume(dc, d); break;
    case 2:
        if (CDopplerChannel* c = ActiveChannel())
            SetDirection(dc, !c->DirectionInverted, c);
        break;
    case 3:
        if (!Frozen) {
            PrfIndex = std::clamp(PrfIndex + d, 0, PrfCount - 1);
            SetPrf(PrfTable[PrfIndex], dc);
        }
        break;
    case 4:
        if (CDopplerChannel* c = ActiveChannel())
            SetBaseline(dc, c->BaselineRows + 16 * d, c);
        break;
    case 5: StepSweep(dc, d); break;
    // The sign is reversed because the shown gain is 28 - GainIndex: index 16 reads 12 dB, index
    // 14 reads 14 dB.
    case 6: StepGain(dc, -2 * d); break;
    case 7: StepPower(dc, d); break;
    case 8:
        if (Audio && !Frozen)
            SetVolumeIndex(Audio->VolumeIndex + d);
        break;
    case 9: SetFreeze(dc, !Frozen); break;
    // With the default count of 11, button 10 ends here without an action.
    default: break;
    }
}

void CDopplerView::SelectSide(CDC* dc, int side)
{
    if (!DualDisplay)
        return;
    ActiveSide = side ? 1 : 0;
    // Side 1 goes with the left image and side 0 with the right; if that image is null, the active
    // one stays.
    if (ActiveSide == 1 && g_pImgLeft)
        g_pActiveImg = g_pImgLeft;
    else if (ActiveSide == 0 && g_pImgRight)
        g_pActiveImg = g_pImgRight;
    if (Frozen)
        RebuildFrozen(dc);
    RelayoutRequest = 1;
}

bool CDopplerView::FlipSide(CDC* dc)
{
    if (!DualDisplay)
        return false;
    SelectSide(dc, ActiveSide ? 0 : 1);
    return true;
}
