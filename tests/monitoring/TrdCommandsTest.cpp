// The "_trd_" commands, the tool states of the trend's tools and the strip
// geometry of the layouts.

#include "TrdTestRig.h"

#include "app/kit/Globals.h"
#include "app/kit/ToolStates.h"
#include "platform/Files.h"

#include <cmath>

namespace {

// The rows run on one object in order, so the relative commands build on the row before: 5, then +
// to 6, then - back to 5. An absolute index is limited to 0..11, which turns 20 into 11 and -3
// into 0. The entries per column are the sweep value divided by 40, for example 320 / 40 = 8.
// Absolute commands return 1, relative ones 0.
TEST(TrendCommands, SweepStepsAndTheirEntriesPerColumn)
{
    TrdRig rig;
    CTrd& t = rig.trd;
    struct Case {
        const wchar_t* command;
        int index, ms, entries, result;
    };
    const Case cases[] = {
        {L"_trd_sweep=5_", 5, 400, 10, 1},   {L"_trd_sweep+_", 6, 320, 8, 0},
        {L"_trd_sweep-_", 5, 400, 10, 0},    {L"_trd_sweep=20_", 11, 40, 1, 1},
        {L"_trd_sweep=-3_", 0, 2560, 64, 1}, {L"_trd_sweep=9_", 9, 120, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.command));
        EXPECT_EQ(t.OnTrdCommand(rig.dc(), c.command), c.result);
        EXPECT_EQ(t.SweepIndex, c.index);
        EXPECT_EQ(t.SweepValue, c.ms);
        EXPECT_EQ(t.EntriesPerColumn, c.entries);
    }
    // Read after the last row, at index 9; the table has passed through index 11 by then as well.
    EXPECT_GE(t.AvgWidth, 80) << "the fastest sweeps widen the averaging window";
}

// Follows one object through a chain of commands, so each expectation depends on the state left by
// the commands above it.
TEST(TrendCommands, LayoutSelectionSahModeAndDisplay)
{
    TrdRig rig;
    CTrd& t = rig.trd;
    EXPECT_EQ(t.TrendLayoutIndex, 2);
    EXPECT_EQ(t.OnTrdCommand(rig.dc(), L"_trd_trdsel=18_"), 1);
    // 18 is not taken as a layout number: it sets PiOption and leaves layout 2 in place. The next
    // ordinary selection clears the option again.
    EXPECT_EQ(t.TrendLayoutIndex, 2);
    EXPECT_EQ(t.PiOption, 1);
    t.OnTrdCommand(rig.dc(), L"_trd_trdsel=5_");
    EXPECT_EQ(t.PiOption, 0);
    EXPECT_EQ(t.TrendLayoutIndex, 5);
    // ChannelStrip maps a channel to its strip: in layout 5 channel 2 is in strip 0 and channel 1
    // in strip 1, while -1 says that channel 4 has no strip.
    EXPECT_EQ(t.ChannelStrip[2], 0);
    EXPECT_EQ(t.ChannelStrip[1], 1);
    EXPECT_EQ(t.ChannelStrip[4], -1);

    // 8 and 12 enter the follow-up layout (full screen off); 11 keeps it, 1 leaves it.
    for (const wchar_t* command : {L"_trd_trdsel=8_", L"_trd_trdsel=12_"}) {
        SCOPED_TRACE(WideToUtf8(command));
        // Going back to layout 5 makes both commands start outside the follow-up layout, and it is
        // also the layout that display=1 has to restore further down.
        t.OnTrdCommand(rig.dc(), L"_trd_trdsel=5_");
        t.FullScreen = 1;
        t.OnTrdCommand(rig.dc(), command);
        EXPECT_EQ(t.TrendLayoutIndex, TrendSahLayout);
        EXPECT_EQ(t.SahMode, 1);
        EXPECT_EQ(t.FullScreen, 0);
        EXPECT_TRUE(t.SideBySide());
    }
    t.OnTrdCommand(rig.dc(), L"_trd_display=11_");
    EXPECT_EQ(t.SahMode, 1);
    EXPECT_EQ(t.Shown, 1);
    t.OnTrdCommand(rig.dc(), L"_trd_display=1_");
    EXPECT_EQ(t.SahMode, 0);
    EXPECT_EQ(t.TrendLayoutIndex, 5) << "the layout used before";
    EXPECT_FALSE(t.SideBySide());

    // Hiding returns at once with 1 and asks for the tool panel and the anatomy picture.
    t.ToolReloadRequest = 0;
    // The sweep key stands in the same string, after display=0. Had it been read, SweepIndex would
    // be 3 instead of its starting 5.
    EXPECT_EQ(t.OnTrdCommand(rig.dc(), L"_trd_display=0_sweep=3_"), 1);
    EXPECT_EQ(t.Shown, 0);
    EXPECT_EQ(t.ToolReloadRequest, 1);
    EXPECT_EQ(t.SweepIndex, 5) << "keys after a hiding display= are not read";
    EXPECT_EQ(t.WindowShown, 1) << "the first trend command shows the hidden window";
}

// Each row gives the layout before and after the command. Strips can be added in either order with
// the same end: 0 goes through 5 to 2 with chchk=2 then 4, and through 1 to 2 with chchk=4 then 2.
// Where the layout does not change, no message is posted.
TEST(TrendCommands, AddingStripsPostsItsMessage)
{
    TrdRig rig;
    CTrd& t = rig.trd;
    struct Case {
        int from;
        const wchar_t* command;
        int to;
        int text;  // 0: no message
    };
    const Case cases[] = {
        {0, L"_trd_chchk=2_", 5, 51}, {1, L"_trd_chchk=2_", 2, 51}, {3, L"_trd_chchk=2_", 3, 0},
        {0, L"_trd_chchk=4_", 1, 50}, {5, L"_trd_chchk=4_", 2, 50}, {2, L"_trd_chchk=4_", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.command) + " from " + std::to_string(c.from));
        t.TrendLayoutIndex = c.from;
        // The index was written directly, without a command, so the strips have to be laid out for
        // it before the command runs.
        t.Layout(TrendAllStrips);
        // The rows without a message follow rows with one; an old text left standing would fail
        // them.
        TrdRig::ClearStatus();
        t.OnTrdCommand(rig.dc(), c.command);
        EXPECT_EQ(t.TrendLayoutIndex, c.to);
        if (c.text) {
            EXPECT_EQ(TrdRig::Status(), GetLangText(c.text));
            // Without this check an empty language text would match an empty status line and the
            // row would pass with no message at all.
            EXPECT_FALSE(GetLangText(c.text).empty());
            EXPECT_EQ(g_StatusMessageKind, 1);
        } else {
            EXPECT_TRUE(TrdRig::Status().empty());
        }
    }
}

// Two resets on the same object: one late, at 140 seconds, which also clears the times and the
// clock, and one early, at 7 seconds, which clears the values only.
TEST(TrendCommands, ResetClearsTheRingAndRestartsTheClock)
{
    TrdRig rig;
    CTrd& t = rig.trd;
    const float values[TrendChannelCount] = {0, 60, 90, 10, 40, 0, 150, 5};
    rig.Record(1, 1000, values, 100.0f);
    rig.model->ModelSeconds = 140;
    t.CurrentTime = 140.0f;
    t.AnchorTime = 120.0f;
    // These fields are set away from their reset values first; otherwise the checks after the
    // command would prove nothing.
    t.MarkNumber[0] = 1;
    t.VmrValid = t.PviValid = 1;
    t.ManoeuvreState = 2;
    EXPECT_EQ(t.OnTrdCommand(rig.dc(), L"_trd_resettrd_"), 1);
    // Three columns of 10 entries, less 2: writing resumes at entry 28. The 10 is the entries per
    // column at the starting sweep index 5.
    EXPECT_EQ(t.WritePosition, 3 * 10 - 2);
    EXPECT_EQ(t.PenUpCount, 4);
    EXPECT_EQ(t.Ring[1][500], 0.0f);
    EXPECT_EQ(t.RingTime[500], 0.0f);
    EXPECT_EQ(rig.model->ModelSeconds, 0);
    EXPECT_EQ(t.CurrentTime, 0.0f);
    EXPECT_EQ(t.AnchorTime, -1.0f);
    EXPECT_EQ(t.MarkNumber[0], 0);
    // One sum checks three fields that were set to 1, 1 and 2 above.
    EXPECT_EQ(t.VmrValid + t.PviValid + t.ManoeuvreState, 0);

    // Close to the start the times and the clock stay.
    rig.Record(1, 20, values, 7.0f);
    rig.model->ModelSeconds = 7;
    t.OnTrdCommand(rig.dc(), L"_trd_resettrd_");
    EXPECT_EQ(t.Ring[1][10], 0.0f);
    // The time recorded for entry 10 survives this reset although its value was cleared, whereas
    // the first reset set RingTime[500] to 0.
    EXPECT_GT(t.RingTime[10], 7.0f);
    EXPECT_EQ(rig.model->ModelSeconds, 7);
}

// The span and bottom tables are indexed by strip and then by layout, so each layout has its own
// scales. StripSpan and StripBottomValue hold the values in force for the current layout, and the
// command has to update both places.
TEST(TrendCommands, PanSetsSpanAndBottomWithinLimits)
{
    TrdRig rig;
    CTrd& t = rig.trd;
    const int l = t.TrendLayoutIndex;
    t.OnTrdCommand(rig.dc(), L"_trd_pan=1_span=50_zero=10_");
    EXPECT_EQ(t.TrendSpanTable[1][l], 50.0f);
    EXPECT_EQ(t.TrendBottomTable[1][l], 10.0f);
    EXPECT_EQ(t.StripSpan[1], 50.0f);
    EXPECT_EQ(t.StripBottomValue[1], 10.0f);
    // A span of 0 would make the scale infinite: the drag's limits 15..400 hold.
    t.OnTrdCommand(rig.dc(), L"_trd_pan=7_span=0_zero=0_");
    // Strip 3 is looked up in the table because the three-strip layout in use shows only strips 0
    // to 2.
    EXPECT_EQ(t.TrendSpanTable[3][l], 15.0f) << "strip number limited to 3";
    t.OnTrdCommand(rig.dc(), L"_trd_pan=0_span=0_zero=5_");
    EXPECT_EQ(t.StripSpan[0], 15.0f);
    t.OnTrdCommand(rig.dc(), L"_trd_pan=0_span=9000_zero=5_");
    EXPECT_EQ(t.StripSpan[0], 400.0f);
    // Strip 0 now has the widest span, 400, and thus the smallest scale; it must still be above
    // zero, since a drag converts pixels to values by dividing by it.
    for (int s = 0; s < t.StripCount; ++s) {
        EXPECT_TRUE(std::isfinite(t.StripScale[s]));
        EXPECT_GT(t.StripScale[s], 0.0f);
    }
}

TEST(TrendCommands, FullScreenLogAndCarVariant)
{
    TrdRig rig;
    CTrd& t = rig.trd;
    EXPECT_EQ(t.OnTrdCommand(rig.dc(), L"_trd_full=0_"), 1);
    EXPECT_EQ(t.FullScreen, 0);
    EXPECT_EQ(t.AreaTop, TrdRig::ButtonBottom_px + 6) << "below the Doppler panel's buttons";
    // Full screen was switched off just above, so the change to 1 and the move of AreaTop to the
    // window's top are both visible here.
    t.OnTrdCommand(rig.dc(), L"_trd_full=2_");
    EXPECT_EQ(t.FullScreen, 1);
    EXPECT_EQ(t.AreaTop, 1);

    // The option starts at 1, so log=2 can be seen to turn it off and log=1 to turn it on again.
    EXPECT_EQ(t.LogOption, 1);
    t.OnTrdCommand(rig.dc(), L"_trd_log=2_");
    EXPECT_EQ(t.LogOption, 0);
    t.OnTrdCommand(rig.dc(), L"_trd_log=1_");
    EXPECT_EQ(t.LogOption, 1);
    t.ToolReloadRequest = 0;
    t.OnTrdCommand(rig.dc(), L"_trd_selcar=2_");
    EXPECT_EQ(t.CarVariant, 1);
    EXPECT_EQ(t.ToolReloadRequest, 1);
}

// Sets the fields directly instead of sending commands, so that GetCommandState is tested on its
// own.
TEST(TrendCommands, ToolStates)
{
    TrdRig rig;
    CTrd& t = rig.trd;
    CCirculationModel& m = *rig.model;
    struct Case {
        const wchar_t* command;
        int shown, full, sah, layout, pi, stopped, phase, variant, log;
        // In these rows 3 means that the setting named by the command is in force and 0 that it is
        // not. 5 overrides both: selcar=2 with variant 1 gives 3 while the model runs but 5 once
        // it is stopped, and log=2 gives 5 until the model is stopped.
        int state;
    };
    // shown, full, sah, layout, pi, stopped, breath phase, CAR variant, log option
    const Case cases[] = {
        {L"_trd_display=1_full=1_", 1, 1, 0, 2, 0, 0, 0, 0, 1, 3},
        {L"_trd_display=1_full=1_", 1, 0, 0, 2, 0, 0, 0, 0, 1, 0},
        {L"_trd_display=1_full=1_", 0, 1, 0, 2, 0, 0, 0, 0, 1, 0},
        {L"_trd_display=1_full=0_", 1, 0, 0, 2, 0, 0, 0, 0, 1, 3},
        {L"_trd_display=1_full=0_&_trd_trdsel=7_", 1, 0, 0, 2, 0, 0, 0, 0, 1, 3},
        {L"_trd_trdsel=2_", 1, 0, 0, 2, 0, 0, 0, 0, 1, 3},
        {L"_trd_trdsel=5_", 1, 0, 0, 2, 0, 0, 0, 0, 1, 0},
        {L"_trd_trdsel=2_", 1, 0, 1, 8, 0, 0, 0, 0, 1, 0},
        {L"_trd_trdsel=2_", 0, 0, 0, 2, 0, 0, 0, 0, 1, 0},
        {L"_trd_trdsel=18_", 1, 0, 0, 2, 1, 0, 0, 0, 1, 3},
        {L"_trd_trdsel=18_", 1, 0, 0, 2, 0, 0, 0, 0, 1, 0},
        {L"_trd_trdsel=2_", 1, 0, 0, 2, 1, 0, 0, 0, 1, 0},
        {L"_trd_resettrd_", 0, 0, 0, 2, 0, 0, 0, 0, 1, 5},
        {L"_trd_resettrd_", 1, 0, 0, 2, 0, 0, 0, 0, 1, 0},
        {L"_trd_selcar=2_", 1, 0, 0, 4, 0, 1, 0, 1, 1, 5},
        {L"_trd_selcar=2_", 1, 0, 0, 4, 0, 0, 0, 1, 1, 3},
        {L"_trd_selcar=2_", 1, 0, 0, 4, 0, 0, 0, 0, 1, 0},
        {L"_trd_log=2_", 1, 0, 0, 2, 0, 0, 0, 0, 1, 5},
        {L"_trd_log=2_", 1, 0, 0, 2, 0, 1, 2, 0, 1, 5},
        {L"_trd_log=2_", 1, 0, 0, 2, 0, 1, 1, 0, 1, 3},
        {L"_trd_log=2_", 1, 0, 0, 2, 0, 1, 0, 0, 0, 0},
        {L"_sah_setup_", 1, 0, 1, 8, 0, 0, 0, 0, 1, 3},
        {L"_sah_setup_", 1, 0, 0, 2, 0, 0, 0, 0, 1, 0},
        {L"_sah_read=1_", 1, 0, 0, 2, 0, 0, 0, 0, 1, 5},
        {L"_sah_read=1_", 1, 0, 1, 8, 0, 0, 0, 0, 1, 0},
        {L"_trd_sweep+_", 1, 0, 0, 2, 0, 0, 0, 0, 1, 0},
        {L"_trd_display=0_", 1, 0, 0, 2, 0, 0, 0, 0, 1, 0},
    };
    // Two kinds of row are easy to misread. With display=1_full=0 followed by trdsel=7 the state
    // comes from the first command, so layout 2 still gives 3. With PiOption set, trdsel=2 gives 0
    // even in layout 2, because the option belongs to trdsel=18.
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.command));
        // All nine fields are written for each row, so the rows do not depend on their order.
        t.Shown = c.shown;
        t.FullScreen = c.full;
        t.SahMode = c.sah;
        t.TrendLayoutIndex = c.layout;
        t.PiOption = c.pi;
        m.StopFlag = c.stopped;
        t.BreathHoldPhase = c.phase;
        t.CarVariant = c.variant;
        t.LogOption = c.log;
        EXPECT_EQ(t.GetCommandState(c.command), c.state);
    }
    // The follow-up curve switches; the ACA curves start off.
    EXPECT_EQ(t.GetCommandState(L"_sah_mca=2_"), 3);
    EXPECT_EQ(t.GetCommandState(L"_sah_aca=2_"), 0);
    // Both switches go through OnSahCommand, but GetCommandState answers for either prefix. The
    // mca curve is switched off with 0 and still queried with 2.
    t.OnSahCommand(rig.dc(), L"_sah_aca=2_");
    t.OnSahCommand(rig.dc(), L"_sah_mca=0_");
    EXPECT_EQ(t.GetCommandState(L"_sah_aca=2_"), 3);
    EXPECT_EQ(t.GetCommandState(L"_sah_mca=2_"), 0);
}

TEST(TrendGeometry, StripsOfTheThreeStripLayout)
{
    // Full screen (top 1), client height 1000, band int(32 x 1.0) = 32: H = 967.
    TrdRig rig(1000);
    CTrd& t = rig.trd;
    // The numbers below are worked out for this band height, so a different one ends the test here
    // instead of failing row after row.
    ASSERT_EQ(t.BandHeight, 32);
    struct Case {
        int top, bottom, zero;
        float scale;
    };
    const Case cases[] = {{1, 384, 507, 3.86f}, {387, 722, 839, 4.694f}, {725, 963, 940, 3.347f}};
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(t.StripTop[s], cases[s].top);
        EXPECT_EQ(t.StripBottom[s], cases[s].bottom);
        // The zero line may lie outside its strip. Strip 0 has it at 507, below the bottom at 384,
        // so its lowest value is about 123 / 3.86 = 32. Strip 2 has it at 940, above the bottom at
        // 963, so values slightly below zero fit in.
        EXPECT_EQ(t.StripZeroY[s], cases[s].zero);
        EXPECT_NEAR(t.StripScale[s], cases[s].scale, 0.001f);
    }
    EXPECT_EQ(t.BandTop, 965) << "2 pixels below the last strip";
    EXPECT_EQ(t.PlotLeft, 56);
    EXPECT_EQ(t.RightEdge, TrdRig::Split_px - 5);
    EXPECT_EQ(t.PlotRight, t.RightEdge - TrdRig::ValueColumn_px - 1) << "the value boxes right of the traces";
    // The frame drawn from the strips: scale = drawn height / span.
    t.DrawTimeAxis(rig.dc(), TrendAllStrips);
    // Strip 0 is 384 - 1 = 383 pixels high, which gives 3.83 over a span of 100. The 3.86 before
    // came from 386 pixels, the distance to the top of strip 1 with the gap of 3 included.
    EXPECT_NEAR(t.StripScale[0], 3.83f, 0.001f);
}

// A client height of 20 is less than the band alone takes, so no height is left for the strips. A
// scale of 0 is accepted here, but a drag that divided by it would put infinite values into the
// tables.
TEST(TrendGeometry, TinyWindowGivesNoInfiniteScaleAndDragsStayFinite)
{
    TrdRig rig(20);
    CTrd& t = rig.trd;
    for (int s = 0; s < t.StripCount; ++s) {
        EXPECT_TRUE(std::isfinite(t.StripScale[s]));
        EXPECT_GE(t.StripScale[s], 0.0f);
    }
    t.Draw(rig.dc(), TrendAllStrips, 0);
    // The drag is set up by hand, without a button press on a strip.
    t.SelectedStrip = 0;
    t.DragStarted = 1;
    // 1 drags the traces and 0 drags the scale. Both start from y = 10, go 20 pixels down and then
    // to 30 pixels above the start, outside the window.
    for (int plot : {1, 0}) {
        t.PlotDrag = plot;
        t.DownPoint = CPoint(300, 10);
        t.HandleMouseMove(rig.dc(), 300, 30);
        t.HandleMouseMove(rig.dc(), 300, -20);
    }
    // Runs over all table rows, including strips that the layout does not show.
    for (int s = 0; s < TrendMaxStrips; ++s) {
        EXPECT_TRUE(std::isfinite(t.TrendSpanTable[s][t.TrendLayoutIndex]));
        EXPECT_TRUE(std::isfinite(t.TrendBottomTable[s][t.TrendLayoutIndex]));
    }
}

}  // namespace
