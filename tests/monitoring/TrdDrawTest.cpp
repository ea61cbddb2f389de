// Trend drawing and pointer input: the full redraw from the ring, the scroll
// step, the averaging window and its handles, the value boxes, and the drags
// of traces, scales, the stopped chart and the sweep.

#include "TrdTestRig.h"

#include "app/kit/Globals.h"
#include "app/kit/ToolStates.h"

#include <cmath>

namespace {

constexpr COLORREF Green = RGB(0, 240, 0);  // channel 1's pen

// Only exact matches of the colour count. The right and bottom edges are excluded, so a rectangle
// from x to x + 1 tests a single pixel column.
int CountColour(CDC& dc, const CRect& r, COLORREF c)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += dc.GetPixel(x, y) == c;
    return n;
}

// A rig at one entry per column, with channel 1 recorded flat at 50 cm/s.
struct DrawRig : TrdRig {
    DrawRig()
    {
        // Index 11 is what gives one entry per column; at index 5 ten entries would share a column
        // and a single entry could not be looked up by its x.
        trd.OnTrdCommand(dc(), L"_trd_sweep=11_");
        const float v[TrendChannelCount] = {0, 50, 100, 10, 40, 0, 200, 5};
        Record(0, 400, v, 100.0f);
    }
    // Trace pixels of channel 1 in the column that shows entry e.
    int TraceAt(int e)
    {
        const int s = trd.ChannelStrip[1];
        const int x = ColumnOf(e);
        // The strip's edge rows are left out, so only what is drawn inside the strip counts.
        return CountColour(*kit.dc, CRect(x, trd.StripTop[s] + 1, x + 1, trd.StripBottom[s] - 1), Green);
    }
};

// How many entries at the start of the ring stay unjoined depends on NotWrapped: columns 1 to 7
// are empty while it is set, only 1 to 3 once it is cleared. The entries between the empty and the
// drawn ranges are not checked, since the pen's width reaches into them.
TEST(TrendDraw, FirstEntriesOfTheRingAreNotJoined)
{
    DrawRig rig;
    rig.trd.Draw(rig.dc(), TrendAllStrips, 0);
    // (The 2-pixel pen of the first joined line covers the column before its start.)
    for (int e = 1; e <= 7; ++e)
        EXPECT_EQ(rig.TraceAt(e), 0) << "entry " << e << " before the ring first wraps";
    for (int e = 12; e <= 300; e += 16)
        EXPECT_GT(rig.TraceAt(e), 0) << "entry " << e;
    // Clearing the flag by hand stands for a ring that has been filled once, without recording
    // that many entries.
    rig.trd.NotWrapped = 0;
    rig.trd.Draw(rig.dc(), TrendAllStrips, 0);
    for (int e = 1; e <= 3; ++e)
        EXPECT_EQ(rig.TraceAt(e), 0) << "entry " << e << " after the wrap";
    for (int e = 7; e <= 9; ++e)
        EXPECT_GT(rig.TraceAt(e), 0) << "entry " << e << " after the wrap";
}

TEST(TrendDraw, EntriesWithoutTimeAndValuesOutsideTheStripLiftThePen)
{
    DrawRig rig;
    CTrd& t = rig.trd;
    // A time of 0 marks an entry as not recorded. Its value is still 50, so only the time can keep
    // the trace from being drawn.
    for (int e = 100; e < 120; ++e)
        t.RingTime[e] = 0.0f;  // skipped entries after a reset
    for (int e = 200; e < 220; ++e)
        t.Ring[1][e] = 500.0f;  // above the strip's top
    t.Draw(rig.dc(), TrendAllStrips, 0);
    // Entry 110 is in the middle of the gap, out of reach of the lines at its ends; entry 140
    // shows that the trace starts again afterwards.
    EXPECT_EQ(rig.TraceAt(110), 0);
    EXPECT_GT(rig.TraceAt(140), 0);
    const int s = t.ChannelStrip[1];
    const int x = rig.ColumnOf(210);
    // Unlike TraceAt this includes the strip's top row, because a value limited to the strip would
    // show up right at its edge.
    EXPECT_EQ(CountColour(*rig.kit.dc, CRect(x, t.StripTop[s], x + 1, t.StripBottom[s]), Green), 0)
        << "a limited point is drawn as a lifted pen";
}

// The anchor is a time that Draw turns into a window position once: AvgX becomes the anchor's
// column minus AvgWidth, and AnchorTime goes back to -1, meaning none. The second draw therefore
// uses the AvgX set by hand.
TEST(TrendDraw, AnchorPlacesTheWindowAndAWindowPastThePlotComesBack)
{
    DrawRig rig;
    CTrd& t = rig.trd;
    rig.Stop();
    t.AnchorTime = t.RingTime[300];
    t.Draw(rig.dc(), TrendAllStrips, 0);
    EXPECT_EQ(t.AvgX + t.AvgWidth, rig.ColumnOf(300)) << "the window's right edge at the anchor";
    EXPECT_EQ(t.AnchorTime, -1.0f);
    // Only 10 pixels are left to the plot's edge, so the window would stick out. Draw moves it
    // back until its right edge is 8 pixels inside: with a width of 80, AvgX becomes PlotRight -
    // 88.
    t.AvgX = t.PlotRight - 10;
    t.Draw(rig.dc(), TrendAllStrips, 0);
    EXPECT_EQ(t.AvgX, t.PlotRight - t.AvgWidth - 8);
}

// The stopped chart scrolled back after a mark: the mark's window has left the chart on its
// right, and neither its frames nor its values reach the value boxes or the page column.
TEST(TrendDraw, MarksScrolledOffTheChartStayOffTheScreen)
{
    DrawRig rig;
    CTrd& t = rig.trd;
    rig.Stop();
    rig.WindowOver(370, 390);
    t.OnTrdCommand(rig.dc(), L"_trd_display=1_");
    t.ComputeCar(rig.dc(), 1);
    // Without a mark the checks below would pass with nothing to draw, so the test stops here.
    ASSERT_EQ(t.MarkNumber[0], 1);
    const COLORREF page = RGB(248, 232, 216);
    // Fills the page column with one known colour; a single pixel drawn right of the split then
    // lowers the count below the column's full area.
    rig.kit.dc->FillSolidRect(CRect(TrdRig::Split_px, 0, 1920, 1000), page);
    const CRect boxes(t.PlotRight + 2, t.FrameTop, t.RightEdge - 6, t.FrameBottom);
    auto boxPixels = [&] {
        int n = 0;
        for (int y = boxes.top; y < boxes.bottom; ++y)
            for (int x = boxes.left; x < boxes.right; ++x)
                n += rig.kit.dc->GetPixel(x, y) == RGB(0, 0, 0);
        return n;
    };
    // The boxes may hold black pixels of their own, so the count before scrolling is the limit and
    // not zero.
    const int boxesBefore = boxPixels();

    // At one entry per column this moves the recorded entries 250 columns to the right, which
    // carries the mark near the newest entries past the plot's right edge.
    t.DisplayPosition = t.WritePosition - 250;  // dragged 250 columns back
    t.Draw(rig.dc(), TrendAllStrips, 0);
    EXPECT_EQ(CountColour(*rig.kit.dc, CRect(TrdRig::Split_px, 0, 1920, 1000), page),
              (1920 - TrdRig::Split_px) * 1000)
        << "the page column is left alone";
    EXPECT_LE(boxPixels(), boxesBefore) << "no black mark frames over the value boxes";

    // Back at the newest entries the mark is framed again, on the chart.
    t.DisplayPosition = t.WritePosition;
    t.Draw(rig.dc(), TrendAllStrips, 0);
    const int s = t.ChannelStrip[1];
    const int x = rig.ColumnOf(370);
    // Looks at five columns around entry 370, where the marked window begins. Asking for more than
    // ten grey pixels keeps a few stray ones from passing as a frame. It also shows that the mark
    // outlived the draw in which it was out of view.
    EXPECT_GT(CountColour(*rig.kit.dc, CRect(x - 2, t.StripTop[s] + 1, x + 3, t.StripBottom[s] - 1),
                          RGB(128, 128, 128)),
              10);
}

// With 1 as its last argument Draw gathers the window's values, counted in CollectCount, without
// painting.
TEST(TrendDraw, CollectModeLeavesTheScreenUntouched)
{
    DrawRig rig;
    rig.Stop();
    rig.trd.Draw(rig.dc(), TrendAllStrips, 0);
    CMemoryDC before(rig.kit.dc->Width(), rig.kit.dc->Height());
    before.BitBlt(0, 0, before.Width(), before.Height(), rig.dc(), 0, 0);
    // The window is moved after the copy was taken, so a draw that did paint would show it in a
    // new place and change pixels.
    rig.trd.AvgX = rig.ColumnOf(200);
    rig.trd.Draw(rig.dc(), TrendAllStrips, 1);
    EXPECT_GT(rig.trd.CollectCount, 10);
    int changed = 0;
    for (int y = 0; y < before.Height(); y += 2)
        for (int x = 0; x < before.Width(); ++x)
            changed += before.GetPixel(x, y) != rig.kit.dc->GetPixel(x, y);
    EXPECT_EQ(changed, 0);
}

// Two marker pixels in colours of their own follow the scroll: the one inside the plot has to move
// one column to the left, the one on the scale line has to stay.
TEST(TrendDraw, ScrollStepMovesTheChartAndDrawsTheNewColumn)
{
    DrawRig rig;
    CTrd& t = rig.trd;
    t.Draw(rig.dc(), TrendAllStrips, 0);
    const int s = t.ChannelStrip[1];
    const int y = t.StripTop[s] + 30;
    const int x = t.PlotLeft + 200;
    rig.kit.dc->SetPixel(x, y, RGB(1, 2, 3));
    rig.kit.dc->SetPixel(t.PlotLeft, y, RGB(4, 5, 6));
    // 60 differs from the recorded 50, so the new point has a height that the old trace cannot
    // supply.
    t.Ring[1][t.WritePosition] = 60.0f;
    t.ScrollStep(rig.dc(), t.WritePosition);
    EXPECT_EQ(rig.kit.dc->GetPixel(x - 1, y), RGB(1, 2, 3));
    EXPECT_EQ(rig.kit.dc->GetPixel(t.PlotLeft, y), RGB(4, 5, 6)) << "the scale line at plot left stays";
    // The product is cut to a whole number before it is subtracted: a scale of 4.694 gives 281.64
    // for 60, so the point lies 281 pixels above the zero line.
    const int expectedY = t.StripZeroY[s] - static_cast<int>(t.StripScale[s] * 60.0f);
    EXPECT_EQ(t.LastY[1], expectedY);
    // Three columns by five rows around the expected point leave room for the width of the pen.
    EXPECT_GT(CountColour(*rig.kit.dc, CRect(t.PlotRight - 1, expectedY - 2, t.PlotRight + 2, expectedY + 3),
                          Green),
              0);
    // After a reset the pen stays up for the first columns.
    t.PenUpCount = 2;
    // Each step uses up one of the pen-up columns, so 2 becomes 1; a reset starts the count at 4.
    t.ScrollStep(rig.dc(), t.WritePosition);
    EXPECT_EQ(t.PenUpCount, 1);
}

// The box is drawn twice with the same value. The second call, with the model stopped, has to
// clear the value left by the first one and keep only the label, otherwise both counts would be
// alike.
TEST(TrendDraw, ValueBoxesShowTheValueWhileTheModelRuns)
{
    DrawRig rig;
    CTrd& t = rig.trd;
    t.Draw(rig.dc(), TrendAllStrips, 0);
    const int s = t.ChannelStrip[1];
    const CRect box(t.ValueBoxX + 2, t.StripTop[s] + 2, t.RightEdge - 5, t.StripTop[s] + 74);
    auto coloured = [&] {
        int n = 0;
        // A green part above 150 counts as lit, which catches bright text whatever its exact
        // colour.
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x)
                n += GetGValue(rig.kit.dc->GetPixel(x, y)) > 150;
        return n;
    };
    t.DrawChannelBox(rig.dc(), 1, 64.0f);
    const int running = coloured();
    rig.Stop();
    t.DrawChannelBox(rig.dc(), 1, 64.0f);
    const int stopped = coloured();
    EXPECT_GT(stopped, 0) << "the label";
    EXPECT_GT(running, stopped + 50) << "the value and its unit";
}

// ---------------------------------------------------------------- pointer input

struct InputRig : DrawRig {
    // Runs after DrawRig's constructor and replaces its sweep and its recording. At sweep index 5
    // a column takes 10 entries, so 20000 entries make 2000 columns and leave room to drag the
    // stopped chart back.
    InputRig()
    {
        Stop();
        trd.OnTrdCommand(dc(), L"_trd_sweep=5_");
        const float v[TrendChannelCount] = {0, 50, 100, 10, 40, 0, 200, 5};
        Record(0, 20000, v, 100.0f);
        Stop();
        trd.Draw(dc(), TrendAllStrips, 0);
    }
    // Ends a drag by setting the fields directly; -1 means no strip and no handle. Without it the
    // next press or move would meet the state of the previous drag.
    void Release()
    {
        trd.SelectedStrip = -1;
        trd.DragStarted = 0;
        trd.PlotDrag = 0;
        trd.AvgGrabbed = -1;
    }
};

TEST(TrendInput, HandlesMoveAndWidenTheWindow)
{
    InputRig rig;
    CTrd& t = rig.trd;
    t.AvgX = 600;
    t.AvgWidth = 32;
    t.Draw(rig.dc(), TrendAllStrips, 0);
    const CRect right = t.HandleRect[1];
    // The press is 5 pixels inside the handle, and this offset is kept during the drag. Moving on
    // to 25 is a drag of 20, which widens the window from 32 to 52.
    EXPECT_EQ(t.HandleLButtonDown(rig.dc(), right.left + 5, right.top + 5), 1);
    EXPECT_EQ(t.AvgGrabbed, 1);
    t.HandleMouseMove(rig.dc(), right.left + 25, right.top + 5);
    EXPECT_EQ(t.AvgWidth, 52);
    EXPECT_EQ(t.RedrawRequest, TrendAllStrips);
    t.HandleMouseMove(rig.dc(), 400, right.top + 5);  // left of the left edge
    // The left edge stays at 600 while the pointer is at 400; the width stops at 1 instead of
    // turning negative.
    EXPECT_EQ(t.AvgWidth, 1);
    rig.Release();

    t.AvgWidth = 32;
    // The handle rectangles come from the last draw, so they have to be renewed after the width
    // was set by hand.
    t.Draw(rig.dc(), TrendAllStrips, 0);
    const CRect left = t.HandleRect[0];
    t.HandleLButtonDown(rig.dc(), left.left + 5, left.top + 5);
    EXPECT_EQ(t.AvgGrabbed, 0);
    t.HandleMouseMove(rig.dc(), left.left + 5, left.top + 5);
    EXPECT_EQ(t.AvgX, 600) << "grabbing does not move the window";
    t.HandleMouseMove(rig.dc(), left.left + 105, left.top + 5);
    // 105 - 5 = 100 pixels of drag move the window from 600 to 700; the left handle shifts the
    // window and leaves its width alone.
    EXPECT_EQ(t.AvgX, 700);
    EXPECT_EQ(t.AvgWidth, 32);
    rig.Release();

    // While the model runs the handles are not there to grab.
    rig.model->StopFlag = 0;
    // The point has moved along with the window by 100 pixels, so it is the stopped model that is
    // missing here, not the handle.
    t.HandleLButtonDown(rig.dc(), left.left + 105, left.top + 5);
    EXPECT_EQ(t.AvgGrabbed, -1);
}

// A press left of the plot drags the scale. The span changes around the value in the strip's
// middle, so the bottom has to follow: at the lower limit of 15 it is the middle minus 7.5, at the
// upper limit of 400 the middle minus 200.
TEST(TrendInput, ScaleDragKeepsTheMiddleAndItsLimits)
{
    InputRig rig;
    CTrd& t = rig.trd;
    const int s = 1;
    const int y = (t.StripTop[s] + t.StripBottom[s]) / 2;
    const float middle = t.StripBottomValue[s] + t.StripSpan[s] / 2;
    EXPECT_EQ(t.HandleLButtonDown(rig.dc(), t.PlotLeft - 20, y), 1);
    EXPECT_EQ(t.SelectedStrip, s);
    EXPECT_EQ(t.PlotDrag, 0);
    t.HandleMouseMove(rig.dc(), t.PlotLeft - 20, y - 40);
    EXPECT_LT(t.StripSpan[s], 72.0f);
    EXPECT_NEAR(t.StripBottomValue[s] + t.StripSpan[s] / 2, middle, 1e-3f);
    // Far more than the limit allows. The middle has to hold here too, so the bottom must be
    // worked out from the limited span.
    t.HandleMouseMove(rig.dc(), t.PlotLeft - 20, y - 4000);
    EXPECT_EQ(t.StripSpan[s], 15.0f);
    EXPECT_NEAR(t.StripBottomValue[s] + t.StripSpan[s] / 2, middle, 1e-3f);
    t.HandleMouseMove(rig.dc(), t.PlotLeft - 20, y + 40000);
    EXPECT_EQ(t.StripSpan[s], 400.0f);
    EXPECT_EQ(t.TrendSpanTable[s][t.TrendLayoutIndex], 400.0f);
    // Only the dragged strip is asked to redraw, while moving a window handle requests all strips.
    EXPECT_EQ(t.RedrawRequest, s);
}

TEST(TrendInput, PlotDragMovesTracesAndScrollsTheStoppedChart)
{
    InputRig rig;
    CTrd& t = rig.trd;
    const int s = 0;
    const int y = (t.StripTop[s] + t.StripBottom[s]) / 2;
    const float bottom = t.StripBottomValue[s];
    const float scale = t.StripScale[s];
    t.HandleLButtonDown(rig.dc(), 500, y);
    EXPECT_EQ(t.PlotDrag, 1);
    t.HandleMouseMove(rig.dc(), 500, y + 40);
    // Pulling the traces down raises the value at the strip's bottom by the pixels divided by the
    // scale: 40 pixels at 3.83 per unit are about 10.4 units.
    EXPECT_NEAR(t.StripBottomValue[s], bottom + 40 / scale, 0.001f);
    EXPECT_EQ(t.TrendBottomTable[s][t.TrendLayoutIndex], t.StripBottomValue[s]);
    rig.Release();

    // Horizontal: the display position moves by the columns dragged, only inside the ring's data.
    const int position = t.DisplayPosition;
    t.HandleLButtonDown(rig.dc(), 500, y);
    t.HandleMouseMove(rig.dc(), 600, y);
    // Dragging right shows older entries: 100 columns of 10 entries take the position back by
    // 1000.
    EXPECT_EQ(t.DisplayPosition, position - 100 * t.EntriesPerColumn);
    // 5000 columns would be 50000 entries, more than were recorded. A refused move keeps the last
    // accepted position and does not go to the nearest end.
    t.HandleMouseMove(rig.dc(), 500 + 5000, y);  // before the ring's start: refused
    EXPECT_EQ(t.DisplayPosition, position - 100 * t.EntriesPerColumn);
    t.HandleMouseMove(rig.dc(), 400, y);  // past the write position: refused
    EXPECT_EQ(t.DisplayPosition, position - 100 * t.EntriesPerColumn);
}

// While the model runs, a horizontal drag steps the sweep instead of scrolling. A step needs more
// than 64 pixels and makes the pointer's place the new start: 800 to 735 is 65 and steps, 735 to
// 670 is 65 and steps again, and 670 to 740 is 70 the other way and steps back.
TEST(TrendInput, HorizontalDragChangesTheSweepWhileRunning)
{
    InputRig rig;
    CTrd& t = rig.trd;
    rig.model->StopFlag = 0;
    const int y = (t.StripTop[0] + t.StripBottom[0]) / 2;
    t.HandleLButtonDown(rig.dc(), 800, y);
    t.HandleMouseMove(rig.dc(), 736, y);  // 64 pixels: nothing
    EXPECT_EQ(t.SweepIndex, 5);
    t.HandleMouseMove(rig.dc(), 735, y);  // 65 to the left: faster
    EXPECT_EQ(t.SweepIndex, 6);
    t.HandleMouseMove(rig.dc(), 680, y);  // 55 more from the new start: nothing
    EXPECT_EQ(t.SweepIndex, 6);
    t.HandleMouseMove(rig.dc(), 670, y);
    EXPECT_EQ(t.SweepIndex, 7);
    t.HandleMouseMove(rig.dc(), 740, y);  // 70 to the right: slower
    EXPECT_EQ(t.SweepIndex, 6);
}

TEST(TrendInput, SetSwitchTogglesTheTrendToolSet)
{
    InputRig rig;
    CTrd& t = rig.trd;
    // The tool set is a global that outlives this test, so it is put back at the end.
    const int saved = g_ToolSetIndex;
    // The bit 0x100 has to survive both switches; only the part that names the set may change.
    g_ToolSetIndex = 0x100 | ToolSetDef;
    const CPoint p = t.SetSwitchRect.CenterPoint();
    EXPECT_EQ(t.HandleLButtonDown(rig.dc(), p.x, p.y), 1);
    EXPECT_EQ(g_ToolSetIndex, 0x100 | ToolSetTrd);
    t.HandleLButtonDown(rig.dc(), p.x, p.y);
    EXPECT_EQ(g_ToolSetIndex, 0x100 | ToolSetDef);
    // A result of 0 means the press was not taken, although its height is that of the switch.
    EXPECT_EQ(t.HandleLButtonDown(rig.dc(), TrdRig::Split_px + 5, p.y), 0) << "right of the split";
    g_ToolSetIndex = saved;
}

}  // namespace
