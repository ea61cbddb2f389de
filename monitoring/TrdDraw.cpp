// Trend drawing: the scrolling chart, the full redraw from the ring with the
// averaging window and its averages, the value boxes, the frames, scales and
// time axis.
#include "monitoring/Trd.h"

#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/Helpers.h"
#include "app/kit/IconStrip.h"
#include "doppler/DopplerView.h"
#include "model/CirculationModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

constexpr COLORREF Grey = RGB(128, 128, 128);
constexpr COLORREF AxisText = RGB(255, 224, 224);
constexpr COLORREF Silver = RGB(192, 192, 192);
constexpr COLORREF Magenta = RGB(224, 0, 224);
constexpr COLORREF White = RGB(255, 255, 255);
constexpr COLORREF Black = RGB(0, 0, 0);

constexpr int PenLifted = -1;             // a channel's last y while its pen is up
constexpr int NoDataIndex = 5;            // unwrapped entry indexes up to this hold no data
constexpr int UnwrappedNoDataIndex = 10;  // nor do the first entries before the ring first wraps
constexpr int BandBlitExtra_px = 32;      // the band scrolls this much wider than the plot
constexpr int WindowInsideGap_px = 8;     // a window past the plot right is put back this far inside
constexpr int BoxStack_px = 72;           // value boxes of one strip stack by this
constexpr int BoxLine_px = 36;            // two box lines make a value box (at scale 1)
constexpr int BoxRightGap_px = 5;         // value boxes end this far left of the right edge
constexpr int LabelOffset_px = 7;         // time labels below the band top
constexpr int DayLabelOffset_px = 5;      // day numbers below the band top
constexpr int UnitLabelOffset_px = 6;     // time-unit text below the band top
constexpr int SahAxisEndGap_px = 16;      // day ticks end this far left of the split
constexpr int SwitchAbove_px = 53;        // set-switch icon above its reference y
constexpr int ShortTick_px = 4;
constexpr int MinuteTick_px = 6;
constexpr int LongTick_px = 7;
constexpr int ThousandMs = 1000;   // up to this sweep every minute label is written
constexpr int RemainderFall = 50;  // a remainder that falls by more counts as a minute passed
constexpr int TickIntervalSecond = 1, TickIntervalTen = 10, TickIntervalMinute = 60;
constexpr int TenSecondsAbove_ms = 100;  // sweep values above this tick every 10 s
constexpr int MinuteAbove_ms = 700;      // and above this every minute

// Tests the shared drawing switch as well as both pointers, so code that runs after it may
// dereference g_pDrawKit without a further check.
bool CanDraw(const CDC* dc) { return dc != nullptr && g_DrawingEnabled && g_pDrawKit != nullptr; }

// Both limits are exclusive: a sweep of 100 still ticks every second and 700 every ten seconds,
// while 701 ticks every minute. ScrollStep and DrawTimeLabels both ask here, so the scrolled and
// the redrawn axis use the same interval.
int TickInterval(int sweep_ms)
{
    if (sweep_ms > MinuteAbove_ms)
        return TickIntervalMinute;
    return sweep_ms > TenSecondsAbove_ms ? TickIntervalTen : TickIntervalSecond;
}

// Widens byte by byte, which is right for the plain digits and colons of time labels but does not
// decode multibyte text. The cast through unsigned char keeps a byte above 127 from being
// sign-extended. The text must not be null.
std::wstring Widen(const char* text)
{
    std::wstring w;
    for (const char* p = text; *p; ++p)
        w.push_back(static_cast<unsigned char>(*p));
    return w;
}

// Truncates, so a time of 0.9 s becomes 0 and counts as no time wherever the result is tested with
// <= 0.
int WholeSeconds(float t) { return static_cast<int>(t); }

}  // namespace

// While stopped, the chart hangs on DisplayPosition instead of the write position. The result is
// not masked; a caller that indexes the ring with it must apply TrendRingMask.
int CTrd::NewestEntry() const { return Stopped() ? DisplayPosition : WritePosition; }

// Unwrapped index of the entry shown at PlotLeft. With 2 entries per column, a plot 400 px wide
// and a newest position of 1000 it gives 1000 - 1 - 800 = 199, and the column at PlotRight then
// reads 199 + 800 = 999. Early in a recording it is negative, which NoData relies on, so mask only
// when indexing.
int CTrd::FirstColumnEntry() const { return NewestEntry() - 1 - EntriesPerColumn * (PlotRight - PlotLeft); }

COLORREF CTrd::ChannelColour(int channel) const
{
    static constexpr COLORREF colours[TrendChannelCount] = {
        RGB(255, 192, 0),   RGB(0, 240, 0),   RGB(255, 48, 0), RGB(96, 160, 255),
        RGB(255, 160, 255), RGB(255, 192, 0), RGB(0, 240, 0),  RGB(255, 192, 0)};
    // With PiOption on, channel 2 takes the colour of channel 1. ChannelPen makes the same swap,
    // so change both together or the box label and its trace will pick different slots.
    if (channel == 2 && PiOption)
        channel = 1;
    return colours[std::clamp(channel, 0, TrendChannelCount - 1)];
}

CPen* CTrd::ChannelPen(int channel)
{
    if (channel == 2 && PiOption)
        channel = 1;
    return &m_channelPens[std::clamp(channel, 0, TrendChannelCount - 1)];
}

// ---------------------------------------------------------------- scrolling

void CTrd::ScrollStep(CDC* dc, int position)
{
    if (SahMode || !Shown || !CanDraw(dc))
        return;
    // Safe to dereference only because CanDraw has passed above.
    CDrawKit& kit = *g_pDrawKit;
    const int width = PlotRight - PlotLeft;
    if (width < 3 || BandTop <= AreaTop)
        return;
    const int p = position & TrendRingMask;
    // The traces move one pixel left; the scale line at plot left stays.
    dc->BitBlt(PlotLeft + 1, AreaTop, width - 1, BandTop - AreaTop, dc, PlotLeft + 2, AreaTop);
    // The extra width carries along the right half of a label centred on PlotRight, which reaches
    // past the plot. The second limit keeps the source, which starts one pixel further right, from
    // reading beyond RightEdge. With a plot from 50 to 450 and RightEdge 500 it is min(399 + 32,
    // 448) = 431.
    const int bandWidth = std::min(width - 1 + BandBlitExtra_px, RightEdge - PlotLeft - 2);
    dc->BitBlt(PlotLeft + 1, BandTop, bandWidth, BandHeight, dc, PlotLeft + 2, BandTop);
    // The last source column has been copied left but still holds its old pixels, so it is
    // blacked. One pixel at the top and at the bottom is spared for the band's frame.
    dc->FillSolidRect(PlotLeft + 1 + bandWidth, BandTop + 1, 1, BandHeight - 2, Black);

    // Clearing is a loop of its own because channels can share a strip: done inside the drawing
    // loop, it would wipe the segment another channel had just drawn there. Two columns are
    // cleared since the new segment runs from PlotRight towards PlotRight + 1.
    for (int c = TrendChannelCount - 1; c >= 0; --c) {
        const int s = ChannelStrip[c];
        if (s < 0)
            continue;
        const int top = StripTop[s], bottom = StripBottom[s];
        dc->FillSolidRect(PlotRight, top + 1, 2, std::max(0, bottom - top - 2), Black);
    }
    // An entry without data (skipped after a reset) draws nothing and is not joined.
    const bool noData = WholeSeconds(RingTime[p]) <= 0;
    for (int c = TrendChannelCount - 1; c >= 0; --c) {
        const int s = ChannelStrip[c];
        if (s < 0)
            continue;
        const int top = StripTop[s], bottom = StripBottom[s], zero = StripZeroY[s];
        if (zero < bottom && zero > top)
            dc->SetPixel(PlotRight, zero, Grey);
        // Screen y grows downwards, so the scaled value is subtracted from the zero line: with
        // zero at 200 and 0.5 px per unit, a value of 80 lands at y = 160. StripScale comes from
        // DrawTimeAxis, which must have run for the current strip layout.
        int y = zero - static_cast<int>(StripScale[s] * Ring[c][p]);
        // The inner max keeps the upper limit from falling below the lower one in a very low
        // strip; std::clamp is undefined for reversed limits. A value out of range runs along the
        // strip's edge here, whereas DrawTrace lifts the pen for it.
        y = std::clamp(y, top + 2, std::max(top + 2, bottom - 2));
        if (noData) {
            LastY[c] = PenLifted;
            continue;
        }
        // While PenUpCount is running no segment is drawn, yet LastY is still updated below, so
        // the trace resumes from the latest point and not from the one before the gap.
        if (PenUpCount <= 0 && LastY[c] != PenLifted) {
            dc->SelectObject(ChannelPen(c));
            dc->MoveTo(PlotRight, LastY[c]);
            dc->LineTo(PlotRight + 1, y);
        }
        LastY[c] = y;
    }
    // Counted once per step, after the channel loop, so that the gap is equally long for each
    // channel.
    if (PenUpCount > 0)
        --PenUpCount;

    // Entries without a time (the first ones after a reset) get no tick.
    const int second = WholeSeconds(RingTime[p]);
    // Several entries can fall within one second; only the first of them may draw the tick.
    if (second == LastSecond || second <= 0)
        return;
    const int interval = TickInterval(SweepValue);
    const int remainder = second % interval;
    char label[TimeTextBufferSize];
    const int hoursBefore = HoursPresent;
    dc->SelectObject(&kit.FontFixed17);
    if (interval != TickIntervalSecond) {
        // On a fast-moving axis the entry at exactly second 60 may be missed. A remainder that
        // goes from 58 to 3 has fallen by 55, more than 50, so a minute has passed and the tick is
        // drawn anyway. Remainders of the ten-second interval stay below 10 and cannot fall that
        // far.
        const bool fell = interval == TickIntervalMinute && LastRemainder - remainder > RemainderFall;
        if (remainder == 0 || fell)
            DrawTimeTick(dc, PlotRight, ShortTick_px, nullptr);
        // Above a sweep of 1000 only each fifth minute is labelled: second 301 is in minute 5 and
        // gets a label, second 361 is in minute 6 and does not.
        if ((second % TickIntervalMinute == 0 || fell) &&
            (SweepValue <= ThousandMs || (second / TickIntervalMinute) % 5 == 0)) {
            HoursPresent = FormatHM(label, second) > 0 ? 1 : 0;
            TimeUnitText = HoursPresent ? L"hr:min" : L" min ";
            // Length 0 writes the label alone, as the tick for this minute was drawn just above.
            DrawTimeTick(dc, PlotRight, 0, label);
        }
    } else if (second % 5 == 0) {
        HoursPresent = FormatHMS(label, second) > 0 ? 1 : 0;
        TimeUnitText = HoursPresent ? L"hr:m:s" : L"min:s";
        DrawTimeTick(dc, PlotRight, LongTick_px, second % 10 == 0 ? label : nullptr);
    }
    // The unit text stands left of the plot, where the scroll does not move it, so it needs
    // repainting only when hours appear or disappear.
    if (HoursPresent != hoursBefore)
        DrawTimeUnitLabel(dc);
    LastSecond = second;
    LastRemainder = remainder;
}

// A tick down from the band top at x, and a centred label under it.
void CTrd::DrawTimeTick(CDC* dc, int x, int length, const char* label)
{
    // No font is selected here: the label uses whatever font the caller has put into the DC, which
    // ScrollStep does before its first call.
    if (length > 0) {
        dc->SelectObject(&g_pDrawKit->PenWhite);
        dc->MoveTo(x, BandTop);
        dc->LineTo(x, BandTop + length);
    }
    if (label) {
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(AxisText);
        dc->SetTextAlign(TA_CENTER | TA_TOP);
        dc->TextOut(x, BandTop + LabelOffset_px, Widen(label));
    }
}

// ---------------------------------------------------------------- full redraw

void CTrd::ApplyAnchor()
{
    // Puts the right edge of the averaging window on the first column whose time has reached the
    // anchor: a match at x = 300 with a width of 40 gives AvgX = 260. If no column matches, the
    // window stays where it was.
    if (AnchorTime > 0.0f) {
        const int start = FirstColumnEntry();
        for (int x = PlotLeft; x <= PlotRight; ++x) {
            const int i = (start + EntriesPerColumn * (x - PlotLeft)) & TrendRingMask;
            if (RingTime[i] >= AnchorTime) {
                AvgX = x - AvgWidth;
                break;
            }
        }
    }
    // The anchor is used up by one pass, found or not; otherwise each redraw would pull the window
    // back to it.
    AnchorTime = -1.0f;
}

void CTrd::KeepWindowInPlot()
{
    // Only the right side is checked. With PlotRight 500 and a width of 40, a window at 470 would
    // end at 510 and is moved to 452. A window that starts left of the plot is cut off at PlotLeft
    // when the averages are formed.
    if (AvgX + AvgWidth > PlotRight)
        AvgX = PlotRight - AvgWidth - WindowInsideGap_px;
}

void CTrd::UpdateFrameExtent()
{
    // The frame spans only strips that have a channel assigned. With no channel shown, FrameTop
    // and FrameBottom keep their previous values instead of collapsing to zero.
    int top = 0, bottom = 0;
    bool any = false;
    for (int c = 0; c < TrendChannelCount; ++c) {
        const int s = ChannelStrip[c];
        if (s < 0)
            continue;
        top = any ? std::min(top, StripTop[s]) : StripTop[s];
        bottom = any ? std::max(bottom, StripBottom[s]) : StripBottom[s];
        any = true;
    }
    if (any) {
        FrameTop = top;
        FrameBottom = bottom;
    }
    for (int s = 0; s < TrendMaxStrips; ++s)
        TextLineY[s] = StripTop[s] + 2;
}

void CTrd::Draw(CDC* dc, int strip, int collect)
{
    // The request is cleared before the early returns, so it also counts as served while the chart
    // is hidden.
    RedrawRequest = -1;
    if (!Shown)
        return;
    if (SahMode) {
        DrawSahGraph(dc);
        return;
    }
    // Runs before the traces for two reasons: it fills the strips, which would cover anything
    // drawn earlier, and it works out the StripScale values that DrawTrace uses.
    if (!collect)
        DrawTimeAxis(dc, strip);
    // The order matters: the anchor may push the window past the right edge, the next call puts it
    // back, and only then may the averages be taken. The frame extent is needed by
    // DrawAverageWindow and the mark frames.
    ApplyAnchor();
    KeepWindowInPlot();
    UpdateFrameExtent();
    // A collecting pass draws nothing; it refreshes the window averages and fills the Collect
    // arrays.
    if (collect) {
        ComputeWindowAverages(1);
        return;
    }
    const bool drawing = CanDraw(dc);
    const bool stopped = Stopped();
    auto inScope = [&](int c) {
        return ChannelStrip[c] >= 0 && (strip >= TrendAllStrips || ChannelStrip[c] == strip);
    };
    if (drawing && stopped) {
        DrawAverageWindow(dc, AvgX, AvgWidth, 1);
        const DcState keep(dc);  // a mark scrolled off the chart leaves the rest of the screen alone
        dc->IntersectClipRect(PlotLeft + 1, FrameTop, PlotRight + 1, FrameBottom);
        dc->SelectObject(&g_pDrawKit->PenGrey);
        dc->SelectStockObject(NULL_BRUSH);
        for (int m = 0; m < ProtocolMarkSlots; ++m)
            if (MarkNumber[m] > 0)
                dc->Rectangle(MarkLeft(m), FrameTop, MarkLeft(m) + MarkWidth(m) + 1, FrameBottom);
    }
    // Drawn from the highest channel down, so where traces cross in a shared strip the
    // lower-numbered channel ends up on top.
    for (int c = TrendChannelCount - 1; c >= 0; --c)
        if (inScope(c) && drawing)
            DrawTrace(dc, c);
    // Takes in all channels even when a single strip is redrawn, and runs even when drawing is
    // impossible, so AvgValues always belongs to the current window.
    ComputeWindowAverages(0);
    if (!stopped || AvgWidth < 0)
        return;
    for (int c = TrendChannelCount - 1; c >= 0; --c)
        if (inScope(c))
            DrawStripValues(dc, c);
}

// Entries that hold no data: before the start of the ring, with no time, and the
// first few before the ring first wraps.
static bool NoData(const CTrd& t, int unwrapped)
{
    const int i = unwrapped & TrendRingMask;
    // The first test needs the unwrapped index: with a mask of 1023, entry -3 would become 1021
    // and look like an ordinary entry near the end of the ring.
    return unwrapped <= NoDataIndex || WholeSeconds(t.RingTime[i]) <= 0 ||
        (t.NotWrapped && i < UnwrappedNoDataIndex);
}

void CTrd::DrawTrace(CDC* dc, int c)
{
    const int s = ChannelStrip[c];
    const int top = StripTop[s], bottom = StripBottom[s], zero = StripZeroY[s];
    const float scale = StripScale[s];
    const int start = FirstColumnEntry();
    const float* values = Ring[c];
    dc->SelectObject(ChannelPen(c));
    bool lifted = true;
    int y = LastY[c];
    for (int x = PlotLeft; x <= PlotRight; ++x) {
        // Each column shows one entry; with more than one entry per column those in between are
        // skipped, not averaged.
        const int u = start + EntriesPerColumn * (x - PlotLeft);
        y = zero - static_cast<int>(scale * values[u & TrendRingMask]);
        bool limited = false;
        if (y <= top) {
            y = top + 1;
            limited = true;
        } else if (y >= bottom - 1) {
            y = bottom - 2;
            limited = true;
        }
        // A limited point and an entry without data lift the pen for themselves and the next point.
        const bool up = limited || NoData(*this, u);
        // Joining needs two good neighbours. For the points good, limited, good, good the second
        // and third only move the pen, and the line starts again from the third to the fourth.
        if (x == PlotLeft || lifted || up)
            dc->MoveTo(x, y);
        else
            dc->LineTo(x, y);
        lifted = up;
        // Setting only odd columns makes the zero line dotted. It is left out when zero lies on or
        // outside the strip's edges.
        if ((x & 1) && zero < bottom && zero > top)
            dc->SetPixel(x, zero, Grey);
    }
    // Hands the pen over to ScrollStep, which joins its next point to this y, or starts afresh
    // when the last column had the pen up.
    LastY[c] = lifted ? PenLifted : y;
}

// Window averages of every channel, shown or not, so that a mark never reads a
// stale value; CO2 takes the window maximum. With collect the ratio columns
// and their times are gathered for the rate of regulation.
void CTrd::ComputeWindowAverages(int collect)
{
    const int start = FirstColumnEntry();
    // Both ends are included, so a width of 40 covers 41 columns. A window wholly outside the plot
    // gives first > last: the loop does not run and each average becomes 0.
    const int first = std::max(PlotLeft, AvgX), last = std::min(PlotRight, AvgX + AvgWidth);
    if (collect)
        CollectCount = 0;
    for (int c = 0; c < TrendChannelCount; ++c) {
        WindowSum[c] = 0.0f;
        WindowCount[c] = 0;
    }
    float co2Max = 0.0f;
    for (int x = first; x <= last; ++x) {
        const int u = start + EntriesPerColumn * (x - PlotLeft);
        // A column without data is skipped for all channels at once, so they share the same number
        // of samples.
        if (NoData(*this, u))
            continue;
        const int i = u & TrendRingMask;
        for (int c = 0; c < TrendChannelCount; ++c) {
            // The first sample sets the maximum instead of being compared with the initial 0, so a
            // window of purely negative values keeps its true maximum.
            if (c == 4)
                co2Max = WindowCount[c] ? std::max(co2Max, Ring[c][i]) : Ring[c][i];
            else
                WindowSum[c] += Ring[c][i];
            ++WindowCount[c];
        }
        // A full buffer only stops the collecting; later columns still count towards the averages.
        // The three arrays share one index, so entry n of each comes from the same column.
        if (collect && CollectCount < TrendCollectCapacity) {
            CollectRatio6[CollectCount] = Ring[6][i];
            CollectRatio5[CollectCount] = Ring[5][i];
            CollectTimes[CollectCount] = RingTime[i];
            ++CollectCount;
        }
    }
    for (int c = 0; c < TrendChannelCount; ++c) {
        // A count of 1 makes the common division below return the maximum unchanged.
        if (c == 4) {
            WindowSum[c] = co2Max;
            WindowCount[c] = WindowCount[c] ? 1 : 0;
        }
        AvgValues[c] = WindowCount[c] ? WindowSum[c] / static_cast<float>(WindowCount[c]) : 0.0f;
    }
}

void CTrd::DrawStripValues(CDC* dc, int c)
{
    // No valid column in the window means no boxes for this channel, not even those of the marks.
    // The caller passes only channels that have a strip, so the index s is valid.
    if (WindowCount[c] <= 0)
        return;
    const int s = ChannelStrip[c];
    DrawChannelValue(dc, AvgX, AvgWidth, c, s, AvgValues[c]);
    // A mark scrolled off the chart shows no values at its edge.
    for (int m = 0; m < ProtocolMarkSlots; ++m)
        if (MarkNumber[m] > 0 && MarkInPlot(m))
            DrawChannelValue(dc, MarkLeft(m), MarkWidth(m), c, s, Marks[m].Values[c]);
    if (MarkNumber[1] > 0 && MarkInPlot(1))
        DrawResults(dc, c, s);
}

// ---------------------------------------------------------------- value boxes

void CTrd::DrawChannelBox(CDC* dc, int channel, float value)
{
    if (!Shown || SahMode || !CanDraw(dc) || channel < 0 || channel >= TrendChannelCount)
        return;
    const int s = ChannelStrip[channel];
    if (s < 0)
        return;
    CDrawKit& kit = *g_pDrawKit;
    // The comparisons add 0 or 1. With channels 0, 1 and 2 in one strip, channel 2 has two boxes
    // above it and shares the strip with three in all.
    int stacked = 0, inStrip = 0;
    for (int c = 0; c < TrendChannelCount; ++c) {
        stacked += c < channel && ChannelStrip[c] == s;
        inStrip += ChannelStrip[c] == s;
    }
    // The box grows with the kit's scale but never shrinks: a scale of 1.5 gives 54 px, a scale
    // below 1 still gives 36.
    const int boxLine = std::max(BoxLine_px, static_cast<int>(static_cast<float>(BoxLine_px) * kit.Scale));
    // The boxes of one strip share its height (above the set switch) when two full boxes do not fit.
    int room = StripBottom[s] - StripTop[s] - 4;
    const int switchTop = IconReferenceY - SwitchAbove_px;
    if (switchTop > StripTop[s] && switchTop < StripBottom[s])
        room = switchTop - StripTop[s] - 4;
    const int fullBox = 2 * boxLine;
    // Take a strip 100 px high without the switch, at scale 1: room is 96, so two channels get 96
    // / 2 - 2 = 46 px each, stacked every 48 px. A single channel would get 94 and is held at the
    // full 72. The lower limit of 1 covers strips with no room left.
    const int boxHeight = std::clamp(room / std::max(1, inStrip) - 2, 1, fullBox);
    const int stack = boxHeight == fullBox ? std::max(BoxStack_px, fullBox) : boxHeight + 2;
    const int top = StripTop[s] + 2 + stack * stacked;
    const int left = ValueBoxX + 2, right = RightEdge - BoxRightGap_px;
    if (right <= left)
        return;
    const bool stopped = Stopped();
    dc->SelectObject(&kit.PenBlack);
    dc->SelectObject(stopped ? &kit.BrushNearBlack : &kit.BrushBlack);
    dc->Rectangle(left, top, right, top + boxHeight);

    wchar_t label[24];
    // The order of the cases matters: PI replaces the label of channel 2 first, and the side
    // letters apply only to channels 0 and 1 of a dual display.
    if (channel == 2 && PiOption)
        std::swprintf(label, 24, L"PI");
    else if (DualDisplayShown() && channel <= 1)
        std::swprintf(label, 24, L"%ls %ls", m_labels[channel], channel == 0 ? L"L" : L"R");
    else
        std::swprintf(label, 24, L"%ls", m_labels[channel]);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextAlign(TA_RIGHT | TA_TOP);
    dc->SetTextColor(ChannelColour(channel));
    const int x = right - 4;
    dc->SelectObject(&kit.FontTrendSmall);
    // Text extents depend on the selected font, so each height is measured after its own font has
    // gone into the DC.
    const int small = dc->GetTextExtent(L"0", 1).cy;
    dc->TextOut(x, top + 1, label, static_cast<int>(std::wcslen(label)));
    // On a stopped chart the box holds only its label; the numbers then come from DrawStripValues
    // for the window and the marks.
    if (stopped)
        return;
    static constexpr const wchar_t* units[TrendChannelCount] = {L"cm/s", L"cm/s",     L"mmHg",     L"mmHg",
                                                                L"mmHg", L"mmHg/m/s", L"mmHg/m/s", L"l/min"};
    static constexpr int decimals[TrendChannelCount] = {0, 0, 0, 1, 0, 0, 0, 1};
    wchar_t text[32];
    if (channel == 2 && PiOption)
        std::swprintf(text, 32, L"%.2f", static_cast<double>(value) * 0.01);
    else
        std::swprintf(text, 32, L"%.*f", decimals[channel], static_cast<double>(value));
    dc->SelectObject(&kit.FontTrendLarge);
    const int large = dc->GetTextExtent(L"0", 1).cy;
    const int valueY = top + small - 2;
    dc->TextOut(x, valueY, text, static_cast<int>(std::wcslen(text)));
    const int unitY = valueY + large - 4;
    // The unit is dropped when the shared box is too low for a third line, with 2 px of tolerance.
    // PI has no unit.
    if (!(channel == 2 && PiOption) && unitY + small <= top + boxHeight + 2) {
        dc->SelectObject(&kit.FontTrendSmall);
        dc->TextOut(x, unitY, units[channel], static_cast<int>(std::wcslen(units[channel])));
    }
}

// ---------------------------------------------------------------- frames, scales, time axis

void CTrd::DrawTimeAxis(CDC* dc, int strip)
{
    if (!Shown)
        return;
    // Any strip number from TrendAllStrips up means the whole chart; a lower one redraws that
    // strip and leaves the panel and the time band alone.
    const bool full = strip >= TrendAllStrips;
    const int first = full ? 0 : std::clamp(strip, 0, TrendMaxStrips - 1);
    const int last = full ? StripCount - 1 : first;
    // Done before the drawing check, so the scales are right even when nothing can be painted. A
    // strip 120 px high with a span of 150 gets 0.8 px per unit. A span or height of zero gives
    // scale 0, which avoids the division and puts values on the zero line.
    for (int s = first; s <= last; ++s) {
        const int h = StripBottom[s] - StripTop[s];
        StripScale[s] = (StripSpan[s] > 0.0f && h > 0) ? static_cast<float>(h) / StripSpan[s] : 0.0f;
    }
    int frameTop = StripTop[first], frameBottom = StripBottom[first];
    for (int s = first; s <= last; ++s) {
        frameTop = std::min(frameTop, StripTop[s]);
        frameBottom = std::max(frameBottom, StripBottom[s]);
    }
    if (full)
        IconReferenceY = StripCount == TrendMaxStrips ? StripBottom[2] : BandTop;
    // In this mode Draw returns before UpdateFrameExtent, so the frame is set here; DrawDayAxis
    // needs FrameTop for its current-day line.
    if (SahMode) {
        FrameTop = frameTop;
        FrameBottom = frameBottom;
    }
    if (!CanDraw(dc))
        return;
    CDrawKit& kit = *g_pDrawKit;
    const bool stopped = Stopped();
    CBrush* fill = stopped ? &kit.BrushNearBlack : &kit.BrushBlack;
    // The panel is painted first because the strips and the band are laid over it.
    if (full) {
        dc->SelectObject(&kit.PenPanel);
        dc->SelectObject(&kit.BrushPanel);
        dc->Rectangle(AreaLeft, frameTop, kit.SplitX, kit.ClientHeight - BandHeight + 40);
    }
    dc->SelectObject(&kit.PenGrey);
    dc->SelectObject(fill);
    for (int s = first; s <= last; ++s)
        dc->Rectangle(AreaLeft + 1, StripTop[s], RightEdge + 1, StripBottom[s]);
    // The marks are filled black against the near-black of a stopped chart. This has to happen
    // before the traces; Draw later adds only hollow outlines.
    if (stopped && !SahMode) {
        const DcState keep(dc);  // mark frames only on the chart
        dc->IntersectClipRect(PlotLeft + 1, frameTop, PlotRight + 1, frameBottom);
        dc->SelectObject(&kit.PenGrey);
        dc->SelectObject(&kit.BrushBlack);
        for (int m = 0; m < ProtocolMarkSlots; ++m)
            if (MarkNumber[m] > 0)
                for (int s = first; s <= last; ++s)
                    dc->Rectangle(MarkLeft(m), StripTop[s], MarkLeft(m) + MarkWidth(m) + 1, StripBottom[s]);
    }
    if (full) {
        BandRect = CRect(AreaLeft + 1, BandTop, RightEdge + 1, BandTop + BandHeight);
        dc->SelectObject(&kit.PenGrey);
        dc->SelectObject(fill);
        dc->Rectangle(BandRect);
        dc->SelectObject(&kit.FontAxis);
        if (SahMode)
            DrawDayAxis(dc);
        else
            DrawTimeLabels(dc);
    }
    for (int s = first; s <= last; ++s)
        DrawStripScale(dc, s);
    // These come last: the fills above would cover them, and the unit label prints the
    // TimeUnitText that the day or time axis has just chosen.
    DrawSetSwitch(dc);
    DrawTimeUnitLabel(dc);
}

void CTrd::DrawDayAxis(CDC* dc)
{
    TimeUnitText = L"Day#";
    CPen silver(PS_SOLID, 1, Silver), magenta(PS_SOLID, 1, Magenta);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(AxisText);
    dc->SetTextAlign(TA_CENTER | TA_TOP);
    // A spacing of 0 would keep x from ever reaching the end and the loop from stopping.
    const int spacing = std::max(1, SahDaySpacing);
    const int end = g_pDrawKit->SplitX - SahAxisEndGap_px;
    for (int d = 0;; ++d) {
        const int x = PlotLeft + 2 + d * spacing;
        if (x >= end)
            break;
        dc->SelectObject(&silver);
        dc->MoveTo(x, BandTop);
        dc->LineTo(x, BandTop + ShortTick_px);
        if (d % 2 == 0) {
            const std::wstring n = std::to_wstring(d);
            dc->TextOut(x, BandTop + DayLabelOffset_px, n);
        }
        // The current day's line runs from the band up through the strips to the top of the frame.
        if (d == SahCurrentDay) {
            dc->SelectObject(&magenta);
            dc->MoveTo(x, BandTop);
            dc->LineTo(x, FrameTop);
        }
    }
}

void CTrd::DrawTimeLabels(CDC* dc)
{
    const int interval = TickInterval(SweepValue);
    const int p0 = NewestEntry() & TrendRingMask;
    // The nearest whole minute at or before the newest entry.
    int minute = -1;
    // If no such entry is found, minute stays -1 and the test s < minute below draws no minute
    // ticks.
    for (int i = p0; i >= 0; --i) {
        const int s = WholeSeconds(RingTime[i]);
        if (s > 0 && s % TickIntervalMinute == 0) {
            minute = s;
            break;
        }
    }
    char label[TimeTextBufferSize];
    const int hours = FormatHM(label, WholeSeconds(RingTime[p0]));
    if (interval == TickIntervalSecond)
        TimeUnitText = hours > 0 ? L"hr:m:s" : L"min:s";
    else
        TimeUnitText = hours > 0 ? L"hr:min" : L" min ";
    HoursPresent = hours > 0 ? 1 : 0;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(White);
    dc->SetTextAlign(TA_CENTER | TA_TOP);
    // A label is written only where it does not reach over the strips' scales.
    auto labelAt = [&](int x, const char* text) {
        const std::wstring w = Widen(text);
        // The label is centred on x, so half its width reaches left. With PlotLeft at 50 and a
        // label 40 px wide, x must be above 71.
        if (x - dc->GetTextExtent(w).cx / 2 > PlotLeft + 1)
            dc->TextOut(x, BandTop + LabelOffset_px, w);
    };
    const int start = FirstColumnEntry();
    int right = WholeSeconds(RingTime[p0]);
    // Walks from right to left, comparing each column's time s with p, the time of the column to
    // its right. A tick belongs where the two differ, and it is labelled from p, the later time.
    for (int x = PlotRight; x > PlotLeft; --x) {
        const int entry = (start + EntriesPerColumn * (x - PlotLeft)) & TrendRingMask;
        const int s = WholeSeconds(RingTime[entry]);
        const int p = right;
        right = s;
        if (s == p || p <= 0)
            continue;
        auto tick = [&](int length) {
            dc->SelectObject(&g_pDrawKit->PenWhite);
            dc->MoveTo(x, BandTop);
            dc->LineTo(x, BandTop + length);
        };
        if (interval == TickIntervalMinute) {
            // Catches a minute even if no column falls exactly on it. With minute at 300 and
            // neighbouring columns at 302 and 299, the column at 299 gets the tick, the label is
            // formed from 302, and the next boundary is 240.
            if (s < minute) {
                minute -= TickIntervalMinute;
                tick(MinuteTick_px);
                FormatHM(label, p);
                const size_t n = std::strlen(label);
                const char lastDigit = n ? label[n - 1] : ' ';
                if (SweepValue <= ThousandMs || lastDigit == '0' || lastDigit == '5')
                    labelAt(x, label);
                if (minute < 0)
                    break;
            }
        } else if (p % interval == 0) {
            tick(ShortTick_px);
            // With p = 120 and s = 119 the column gets a ten-second tick and, as 120 is a whole
            // minute, also a label.
            if (interval == TickIntervalTen && p % TickIntervalMinute == 0) {
                FormatHM(label, p);
                labelAt(x, label);
            }
            if (interval == TickIntervalSecond && p % 5 == 0) {
                if (p % 10 == 0) {
                    FormatHMS(label, p);
                    labelAt(x, label);
                }
                // Drawn over the short tick at the same x, which it simply lengthens.
                tick(LongTick_px);
            }
        }
    }
}

void CTrd::DrawStripScale(CDC* dc, int s)
{
    CDrawKit& kit = *g_pDrawKit;
    // The flag is shared state in the kit that DrawScaleV is meant to see for this strip only, so
    // it is cleared right after the call; left set, it would carry over to the next scale.
    kit.HundredthsFlag = (s == 0 && PiOption) ? 1 : 0;
    dc->SelectObject(&kit.FontAxis);
    dc->SetTextColor(AxisText);
    dc->SelectStockObject(NULL_PEN);
    dc->SelectObject(Stopped() ? &kit.BrushNearBlack : &kit.BrushBlack);
    kit.DrawScaleV(dc, AreaLeft + 1, StripTop[s] + 1, PlotLeft, StripBottom[s] - 2, StripZeroY[s],
                   StripSpan[s]);
    kit.HundredthsFlag = 0;
    dc->SelectObject(&kit.PenGrey);
    // ScrollStep starts its copy one pixel right of this line, so the line survives scrolling and
    // is drawn only here.
    dc->MoveTo(PlotLeft, StripTop[s]);
    dc->LineTo(PlotLeft, StripBottom[s]);
}

void CTrd::DrawSetSwitch(CDC* dc)
{
    const IconStrip::Cut k = IconStrip::TrendSetSwitch;
    const int x = RightEdge - k.width, y = IconReferenceY - SwitchAbove_px;
    // The rectangle is stored even when the icon strip is not loaded, so SetSwitchRect follows the
    // layout whether or not the icon is visible.
    SetSwitchRect = CRect(x, y, RightEdge, y + k.height);
    if (g_pDrawKit->IconStripLoaded())
        dc->BitBlt(x, y, k.width, k.height, &g_pDrawKit->IconStripDC, k.x, k.y);
}

void CTrd::DrawTimeUnitLabel(CDC* dc)
{
    if (!Shown || !CanDraw(dc))
        return;
    dc->SelectObject(&g_pDrawKit->FontFixed17);
    // Opaque text paints its own black background, so a new unit overwrites the old one without a
    // separate erase.
    dc->SetBkMode(OPAQUE);
    dc->SetBkColor(Black);
    dc->SetTextColor(AxisText);
    dc->SetTextAlign(TA_CENTER | TA_TOP);
    dc->TextOut((AreaLeft + PlotLeft) / 2 - 2, BandTop + UnitLabelOffset_px, TimeUnitText,
                static_cast<int>(std::wcslen(TimeUnitText)));
    // Labels drawn later on this DC would otherwise get black boxes behind them.
    dc->SetBkMode(TRANSPARENT);
}

// ---------------------------------------------------------------- averaging window

void CTrd::DrawAverageWindow(CDC* dc, int x, int width, int withHandles)
{
    const int b = StripBottom[0];
    const int h = AvgHandleSize;
    // Set before the drawing check, so the handles follow the window even when nothing is painted.
    // With x = 200, width 40 and a handle size of 16, the left one spans 184 to 201 and the right
    // one 240 to 256, each sharing a column with the window's edge.
    HandleRect[0] = CRect(x - h, b - h, x + 1, b);
    HandleRect[1] = CRect(x + width, b - h, x + width + h, b);
    if (!CanDraw(dc))
        return;
    CDrawKit& kit = *g_pDrawKit;
    dc->SelectObject(&kit.PenGrey);
    dc->SelectStockObject(NULL_BRUSH);
    // Rectangle leaves out its right and bottom edge, so the + 1 puts the right line on x + width,
    // the last column that is averaged. The null brush leaves the inside untouched.
    dc->Rectangle(x, FrameTop + 1, x + width + 1, FrameBottom - 1);
    if (!withHandles)
        return;
    const IconStrip::Cut k = IconStrip::TrendWindowHandle;
    for (const CRect& r : HandleRect) {
        // The icon is stretched to the handle's size less one pixel on each side, which leaves
        // room for the grey outline drawn next.
        if (kit.IconStripLoaded())
            dc->StretchBlt(r.left + 1, r.top + 1, r.Width() - 2, r.Height() - 2, &kit.IconStripDC, k.x, k.y,
                           k.width, k.height);
        dc->SelectObject(&kit.PenGrey);
        dc->SelectStockObject(NULL_BRUSH);
        dc->Rectangle(r);
    }
}
