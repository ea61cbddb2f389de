// Pointer input on the trend: the set switch, the averaging window's handles,
// dragging a strip's traces up and down, stretching its scale, scrolling the
// stopped chart back and changing the sweep while it runs.
#include "monitoring/Trd.h"

#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/ToolStates.h"
#include "model/CirculationModel.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int SweepDrag_px = 64;  // a horizontal drag longer than this steps the sweep
constexpr float SpanMin = 15.0f;  // a scale drag holds the span within these
constexpr float SpanMax = 400.0f;

}  // namespace

// Returns 1 when the press belongs to the trend and 0 when the trend is hidden or x lies outside
// AreaLeft to the split. The set switch is tested first, then the window handles, then the strips.
int CTrd::HandleLButtonDown(CDC* /*dc*/, int x, int y)
{
    const int split = g_pDrawKit ? g_pDrawKit->SplitX : 0;
    if (!Shown || x < AreaLeft || x >= split)
        return 0;
    DownPoint = DirectionPoint = CPoint(x, y);
    if (SetSwitchRect.PtInRect(CPoint(x, y))) {
        const int own = SahMode ? ToolSetSah : ToolSetTrd;
        g_ToolSetIndex = ToggledToolSet(g_ToolSetIndex, own);
        g_ToolStatesChanged = 1;
        return 1;
    }
    AvgGrabbed = -1;
    if (Stopped()) {
        if (HandleRect[0].PtInRect(CPoint(x, y))) {
            AvgGrabbed = 0;
            // With right = 200 and a press at 195 the offset is 4, so a move to 195 gives AvgX =
            // 199 and the window does not jump.
            AvgGrabOffset = HandleRect[0].right - 1 - x;  // the handle's last column is the window's x
        } else if (HandleRect[1].PtInRect(CPoint(x, y))) {
            AvgGrabbed = 1;
            AvgGrabOffset = x - HandleRect[1].left;
        }
        if (AvgGrabbed >= 0)
            return 1;
    }
    SelectedStrip = -1;
    for (int s = StripCount - 1; s >= 0; --s)
        if (StripTop[s] < y && y < StripBottom[s]) {
            SelectedStrip = s;
            break;
        }
    // Drags add the distance since the press to these copies, so errors do not pile up from one
    // move to the next.
    for (int s = 0; s < TrendMaxStrips; ++s) {
        SpanCopy[s] = StripSpan[s];
        BottomCopy[s] = StripBottomValue[s];
    }
    DragStarted = SelectedStrip >= 0 ? 1 : 0;
    // Right of PlotLeft a drag moves traces or time; on the scale column it stretches the span.
    PlotDrag = x > PlotLeft ? 1 : 0;
    PositionCopy = DisplayPosition;
    return 1;
}

void CTrd::HandleMouseMove(CDC* dc, int x, int y)
{
    if (!Shown || x < AreaLeft)
        return;
    // A grabbed handle moves the window whichever strip the last drag used.
    if (AvgGrabbed >= 0 && Stopped()) {
        if (AvgGrabbed == 0)
            AvgX = x + AvgGrabOffset;
        else
            AvgWidth = std::max(1, x - AvgGrabOffset - AvgX);
        RedrawRequest = TrendAllStrips;
        return;
    }
    if (SelectedStrip < 0 || SelectedStrip >= StripCount)
        return;
    const int s = SelectedStrip;
    if (!DragStarted) {
        LastPoint = DirectionPoint = CPoint(x, y);
        return;
    }
    const float scale = StripScale[s];
    if (PlotDrag) {
        const int dx = x - DirectionPoint.x, dy = y - DirectionPoint.y;
        const int offset = y - DownPoint.y;
        if (offset != LastOffset && std::abs(dx) <= std::abs(dy) && scale > 0.0f) {
            // At 2 pixels per unit, 20 pixels down raise the bottom value by 10, which lowers the
            // zero line by the same 20 pixels.
            StripBottomValue[s] = BottomCopy[s] + static_cast<float>(offset) / scale;
            // Layout reloads the strip's value from this table, so a value left out of it would be
            // lost in the next call.
            TrendBottomTable[s][TrendLayoutIndex] = StripBottomValue[s];
            Layout(s);
            RedrawRequest = s;
            LastOffset = offset;
            LastPoint = CPoint(x, y);
        }
        if (Stopped()) {
            if (std::abs(dx) > std::abs(dy)) {
                // Dragging right goes back in time: 10 columns at 10 entries each subtract 100
                // entries from the position held at the press.
                const int position = PositionCopy - (x - DownPoint.x) * EntriesPerColumn;
                if (position > 0 && position < WritePosition) {
                    DisplayPosition = position;
                    LastPoint = CPoint(x, y);
                    RedrawRequest = TrendAllStrips;
                }
            }
        } else if (std::abs(x - DownPoint.x) > SweepDrag_px) {
            SetSweep(dc, x < DownPoint.x ? 1 : -1);
            // Restarts the distance, so the next sweep step needs another full drag.
            DownPoint.x = x;
        }
        return;
    }
    const int offset = DownPoint.y - y;
    if (offset == LastOffset || scale <= 0.0f)
        return;
    const float span = std::clamp(SpanCopy[s] - static_cast<float>(offset) / scale, SpanMin, SpanMax);
    StripSpan[s] = span;
    // Half of the span change goes to the bottom, which keeps the middle value in place: span 100
    // to 80 moves the bottom from 20 to 30, and the middle stays 70.
    StripBottomValue[s] = BottomCopy[s] - (span - SpanCopy[s]) / 2.0f;
    TrendSpanTable[s][TrendLayoutIndex] = span;
    TrendBottomTable[s][TrendLayoutIndex] = StripBottomValue[s];
    Layout(s);
    RedrawRequest = s;
    LastOffset = offset;
}
