// The waveform display on its own: defaults and settings, the "_wav_" commands
// and their limits, tool states, geometry, one sweep of a known waveform,
// labels, label clicks and cursor lines.
#include "monitoring/WaveDisplay.h"

#include "WaveTestKit.h"
#include "app/kit/ToolStates.h"
#include "model/CirculationModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

// Holds none of the chanseg and chanvar keys, so a display created on it shows its built-in
// channels. The font key stands for the unrelated entries a real file also has.
constexpr const char* EmptySettings = "; test\r\nfont=4\r\n[end of settings]\r\n";

// A display laid out under a Doppler panel whose button bar ends at y 393
// (top 400), in a 1920 x 1080 client with the split at 1200, fed by a model
// whose values the test sets by hand.
struct WaveRig {
    WaveTestKit kit;
    std::unique_ptr<CCirculationModel> model = std::make_unique<CCirculationModel>();
    // Declared last, so it is destroyed first, while the model it holds a plain pointer to and the
    // kit are still alive. The order matters because the tests look in the settings file right
    // after the rig's block ends.
    std::unique_ptr<CWaveDisplay> wave;

    // Pass a settings text to start with other channels than the defaults, or a small client
    // height to squeeze the display.
    explicit WaveRig(const std::string& settings = EmptySettings, int clientHeight = 1080)
        : kit(1920, clientHeight)
    {
        // Must come before the display is created, so that its channels can be read from this text
        // and not from whatever file an earlier test left in use.
        WaveTestKit::UseSettings(settings);
        wave = std::make_unique<CWaveDisplay>();
        // Only the model is connected. With no Doppler panel to take the trace's left edge from,
        // tests that depend on it set TraceLeft to 100 themselves.
        wave->SetSiblings(model.get(), nullptr, nullptr, nullptr, nullptr, nullptr);
        kit.kit->SplitX = 1200;
        wave->Layout(kit.dc.get(), 400);
        // The right edge is 1193. The label column of 128 pixels is taken off it, which leaves the
        // traces ending at x 1065.
        wave->SetRightEdge(1200 - 7);
    }
    CDC* dc() { return kit.dc.get(); }
    // Sends a command the way the program does. The result is passed on, but the tests here judge
    // a command by the display's state.
    int Run(const wchar_t* command) { return wave->OnWavCommand(dc(), command); }
    // Channels whose pen colour is in column x at row y (or the row under it: the pens are 2 wide).
    bool ChannelAt(int channel, int x, int y) const
    {
        // The row above counts too, so a trace may lie one pixel to either side of the calculated
        // y. Colours are compared exactly: where another channel's pen has painted over all three
        // pixels, this one counts as absent.
        const COLORREF c = WaveChannelColours[channel];
        return kit.dc->GetPixel(x, y) == c || kit.dc->GetPixel(x, y + 1) == c ||
            kit.dc->GetPixel(x, y - 1) == c;
    }
};

TEST(WaveDisplay, DefaultsAndChannelSettings)
{
    {
        WaveRig rig;
        const CWaveDisplay& w = *rig.wave;
        // Channels 1 and 2 both start with the pressure of compartment 2, channel 3 with the
        // pressure of compartment 3 and channel 4 with its velocity.
        const int segments[] = {2, 2, 3, 3}, variables[] = {1, 1, 1, 2};
        for (int i = 0; i < WaveChannelCount; ++i) {
            EXPECT_EQ(w.Segment[i], segments[i]);
            EXPECT_EQ(w.Variable[i], variables[i]);
            EXPECT_EQ(w.Inverted[i], 0);
        }
        EXPECT_EQ(w.StepsPerColumn, 2);
        EXPECT_EQ(w.VerticalRange, 220.0f);
        EXPECT_EQ(w.Shown, 0);
        EXPECT_EQ(w.SelectedChannel, 0);
        EXPECT_EQ(w.LastVariable, 0);
    }
    // Read values; values that name no compartment or variable keep the defaults; the perfusion
    // and intracranial pressure compartments always show pressure.
    WaveRig rig("chanseg1=44\r\nchanvar1=2\r\nchanseg2=500\r\nchanvar2=9\r\nchanseg3=18\r\nchanvar3=2\r\n"
                "chanseg4=-3\r\nchanvar4=0\r\n[end of settings]\r\n");
    // Each key is judged by itself: for channel 4 the segment -3 is refused and stays 3, while the
    // variable 0 from the same pair is valid and means off. For channel 3 both values are valid,
    // but compartment 18 turns velocity into pressure.
    const CWaveDisplay& w = *rig.wave;
    EXPECT_EQ(w.Segment[0], 44);
    EXPECT_EQ(w.Variable[0], WaveVelocity);
    EXPECT_EQ(w.Segment[1], 2);
    EXPECT_EQ(w.Variable[1], WavePressure);
    EXPECT_EQ(w.Segment[2], 18);
    EXPECT_EQ(w.Variable[2], WavePressure);
    EXPECT_EQ(w.Segment[3], 3);
    EXPECT_EQ(w.Variable[3], WaveOff);
}

TEST(WaveDisplay, ChannelSettingsAreWrittenOnlyWhileShown)
{
    const std::string settings = "font=4\r\n[end of settings]\r\n";
    std::filesystem::path file;
    {
        WaveRig rig(settings);
        // Called again after the rig is built, this time for the path of the file that will be in
        // use when the rig is torn down.
        file = WaveTestKit::UseSettings(settings);
        rig.Run(L"_wav_ch=1_MCA1-R_v_");
    }
    // The file is read after the rig's block, since the channels are written when the display
    // goes. The whole text is compared, so an added key would fail as well as a changed one.
    EXPECT_EQ(WaveTestKit::ReadText(file), settings) << "hidden at shutdown: the file keeps its keys";
    {
        WaveRig rig(settings);
        file = WaveTestKit::UseSettings(settings);
        // Set directly and not by command, so that the tool set and the layout stay out of this
        // test.
        rig.wave->Shown = 1;
        rig.Run(L"_wav_ch=1_MCA1-R_v_");
        rig.Run(L"_wav_ch=4_ICA1-L_q_");
    }
    const std::string written = WaveTestKit::ReadText(file);
    EXPECT_NE(written.find("chanseg1=44"), std::string::npos) << written;
    EXPECT_NE(written.find("chanvar1=2"), std::string::npos) << written;
    EXPECT_NE(written.find("chanseg4=33"), std::string::npos) << written;
    EXPECT_NE(written.find("chanvar4=3"), std::string::npos) << written;
    // ... and read back by the next start.
    WaveRig next(written);
    // Channels 1 and 4 come back as they were set by command, and channel 2, which no command
    // touched, still has its default compartment.
    EXPECT_EQ(next.wave->Segment[0], 44);
    EXPECT_EQ(next.wave->Variable[0], WaveVelocity);
    EXPECT_EQ(next.wave->Segment[3], 33);
    EXPECT_EQ(next.wave->Variable[3], WaveFlow);
    EXPECT_EQ(next.wave->Segment[1], 2);
}

TEST(WaveDisplay, CommandsAndTheirLimits)
{
    struct Case {
        const char* what;
        // Puts the fresh display into the state the command starts from; it runs after the layout
        // and before the command.
        std::function<void(CWaveDisplay&)> before;
        const wchar_t* command;
        std::function<bool(const CWaveDisplay&)> expected;
    };
    auto none = [](CWaveDisplay&) {};
    // Three kinds of limit are told apart. Sweep and scale values out of range are ignored, a
    // channel number for selection is limited to 1 to 4, and _wav_ch with a wrong channel changes
    // nothing. The scale buttons move by 20 and may pass what _wav_scale= accepts: 420 goes to
    // 440, yet a typed 400 is refused. Commands count channels from 1, the arrays from 0.
    const Case cases[] = {
        {"sweep set", none, L"_wav_sweep=5_", [](const CWaveDisplay& w) { return w.StepsPerColumn == 5; }},
        {"sweep 9 ignored", none, L"_wav_sweep=9_",
         [](const CWaveDisplay& w) { return w.StepsPerColumn == 2; }},
        {"sweep -1 ignored", none, L"_wav_sweep=-1_",
         [](const CWaveDisplay& w) { return w.StepsPerColumn == 2; }},
        {"sweep 0 from 8 wraps", [](CWaveDisplay& w) { w.StepsPerColumn = 8; }, L"_wav_sweep=0_",
         [](const CWaveDisplay& w) { return w.StepsPerColumn == 1; }},
        {"sweep 0 from 3 to the next double", [](CWaveDisplay& w) { w.StepsPerColumn = 3; }, L"_wav_sweep=0_",
         [](const CWaveDisplay& w) { return w.StepsPerColumn == 4; }},
        {"sweep 0 from 6 stays in range", [](CWaveDisplay& w) { w.StepsPerColumn = 6; }, L"_wav_sweep=0_",
         [](const CWaveDisplay& w) { return w.StepsPerColumn == 8; }},
        {"scale + at the top", [](CWaveDisplay& w) { w.VerticalRange = 420; }, L"_wav_scale+_",
         [](const CWaveDisplay& w) { return w.VerticalRange == 440.0f; }},
        {"scale - at the bottom", [](CWaveDisplay& w) { w.VerticalRange = 120; }, L"_wav_scale-_",
         [](const CWaveDisplay& w) { return w.VerticalRange == 100.0f; }},
        {"scale set", none, L"_wav_scale=250_",
         [](const CWaveDisplay& w) { return w.VerticalRange == 250.0f; }},
        {"scale 400 ignored", none, L"_wav_scale=400_",
         [](const CWaveDisplay& w) { return w.VerticalRange == 220.0f; }},
        {"scale 99 ignored", none, L"_wav_scale=99.5_",
         [](const CWaveDisplay& w) { return w.VerticalRange == 220.0f; }},
        {"channel selected", none, L"_wav_setch=3_",
         [](const CWaveDisplay& w) { return w.SelectedChannel == 2; }},
        {"channel limited above", none, L"_wav_setch=9_",
         [](const CWaveDisplay& w) { return w.SelectedChannel == 3; }},
        {"channel limited below", [](CWaveDisplay& w) { w.SelectedChannel = 2; }, L"_wav_setch=-2_",
         [](const CWaveDisplay& w) { return w.SelectedChannel == 0; }},
        {"variable chosen", [](CWaveDisplay& w) { w.SelectedChannel = 1; }, L"_wav_setv=vel_",
         [](const CWaveDisplay& w) {
             // The choice goes to the selected channel and is also remembered in LastVariable.
             return w.Variable[1] == WaveVelocity && w.LastVariable == WaveVelocity;
         }},
        {"volume", none, L"_wav_setv=vol_",
         [](const CWaveDisplay& w) { return w.Variable[0] == WaveVolume; }},
        {"off", none, L"_wav_setv=off_", [](const CWaveDisplay& w) { return w.Variable[0] == WaveOff; }},
        {"inversion keeps the variable", [](CWaveDisplay& w) { w.SelectedChannel = 3; }, L"_wav_setv=inv_",
         [](const CWaveDisplay& w) { return w.Inverted[3] == 1 && w.Variable[3] == WaveVelocity; }},
        {"channel of a segment", none, L"_wav_ch=2_MCA1-R_v_",
         [](const CWaveDisplay& w) { return w.Segment[1] == 44 && w.Variable[1] == WaveVelocity; }},
        {"channel 0 is the selected one", [](CWaveDisplay& w) { w.SelectedChannel = 2; },
         L"_wav_ch=0_ICA1-L_q_",
         [](const CWaveDisplay& w) { return w.Segment[2] == 33 && w.Variable[2] == WaveFlow; }},
        {"off flag last", none, L"_wav_ch=1_MCA1-L_v_off_",
         [](const CWaveDisplay& w) { return w.Segment[0] == 45 && w.Variable[0] == WaveOff; }},
        {"unknown name: channel off", none, L"_wav_ch=3_QQQQQQ_p_",
         [](const CWaveDisplay& w) { return w.Segment[2] == 0; }},
        {"channel 5 ignored", none, L"_wav_ch=5_MCA1-R_v_",
         [](const CWaveDisplay& w) { return w.Segment[3] == 3 && w.Variable[3] == WaveVelocity; }},
        {"negative channel ignored", none, L"_wav_ch=-1_MCA1-R_v_",
         [](const CWaveDisplay& w) { return w.Segment[0] == 2 && w.Variable[0] == WavePressure; }},
        {"short part ignored", none, L"_wav_ch=2_MCA1",
         [](const CWaveDisplay& w) { return w.Segment[1] == 2 && w.Variable[1] == WavePressure; }},
        {"tracking on", none, L"_wav_track=1_", [](const CWaveDisplay& w) { return w.Tracking == 1; }},
        {"tracking off takes channel 3's scale", [](CWaveDisplay& w) { w.Tracking = 1, w.Scale[3] = 9; },
         L"_wav_track=0_", [](const CWaveDisplay& w) { return w.Tracking == 0 && w.Scale[3] == w.Scale[2]; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig for each case, so no case sees the channels or scales left by the one before.
        WaveRig rig;
        c.before(*rig.wave);
        rig.Run(c.command);
        EXPECT_TRUE(c.expected(*rig.wave));
    }
}

TEST(WaveDisplay, SweepZeroDoublesThroughFourValues)
{
    WaveRig rig;
    // Starts at 1, as the default is 2. The fifth command shows that the cycle begins again after
    // 8 has wrapped to 1.
    rig.wave->StepsPerColumn = 1;
    const int expected[] = {2, 4, 8, 1, 2};
    for (int e : expected) {
        rig.Run(L"_wav_sweep=0_");
        EXPECT_EQ(rig.wave->StepsPerColumn, e);
    }
}

TEST(WaveDisplay, ShowingAndHidingSwitchTheOtherDisplays)
{
    WaveRig rig;
    // The 0x100 lies outside the tool set number and must survive both switches. The layout id
    // starts at 64 so that its clearing can be seen.
    g_ToolSetIndex = 0x100 | ToolSetDop;
    g_LayoutId = 64;
    rig.Run(L"_wav_display=1_");
    EXPECT_EQ(rig.wave->Shown, 1);
    EXPECT_EQ(g_ToolSetIndex, 0x100 | ToolSetWav);
    EXPECT_EQ(g_LayoutId, 0);
    EXPECT_EQ(rig.wave->RelayoutRequest, 1);
    // Cleared by hand, so that the 1 expected below can only come from hiding.
    rig.wave->RelayoutRequest = 0;
    // The value 2 toggles: the display is shown here, so it is hidden. The tool set then becomes
    // the default one, not the Doppler set that was active at the start.
    rig.Run(L"_wav_display=2_");
    EXPECT_EQ(rig.wave->Shown, 0);
    EXPECT_EQ(g_ToolSetIndex, 0x100 | ToolSetDef);
    EXPECT_EQ(rig.wave->RelayoutRequest, 1);
}

TEST(WaveDisplay, ToolStates)
{
    WaveRig rig;
    CWaveDisplay& w = *rig.wave;
    // Index 1 is channel 2 in the commands, so _wav_setch=2_ is the one reported as selected.
    w.SelectedChannel = 1;
    w.Variable[1] = WaveVelocity;
    struct Case {
        const wchar_t* command;
        int state;
    };
    const Case hidden[] = {
        {L"_wav_display=2_", ToolStateNormal}, {L"_wav_setch=2_", ToolStateSelected},
        {L"_wav_setch=1_", ToolStateNormal},   {L"_wav_setv=vel_", ToolStateSelected},
        {L"_wav_setv=p_", ToolStateNormal},    {L"_wav_setv=inv_", ToolStateNormal},
        {L"_wav_sweep=0_", ToolStateNormal},   {L"_wav_scale+_", ToolStateNormal},
    };
    for (const Case& c : hidden)
        EXPECT_EQ(w.GetCommandState(c.command), c.state) << testing::PrintToString(std::wstring(c.command));
    w.Shown = 1;
    w.Inverted[1] = 1;
    EXPECT_EQ(w.GetCommandState(L"_wav_display=2_"), ToolStateOn);
    EXPECT_EQ(w.GetCommandState(L"_wav_setv=inv_"), ToolStateOn);
    // A stopped model outranks the shown state: the same command that was on a moment ago is now
    // disabled.
    rig.model->StopFlag = 1;
    EXPECT_EQ(w.GetCommandState(L"_wav_display=2_"), ToolStateDisabled);
}

TEST(WaveDisplay, GeometryAndATinyWindow)
{
    {
        WaveRig rig;
        const CWaveDisplay& w = *rig.wave;
        // 1080 - 400 - 32 is 648, already 81 x 8, so nothing is rounded off. The zero line is then
        // 1048 - 81 = 967.
        EXPECT_EQ(w.Height, 648);  // 1080 - 400 - 32, a multiple of 8
        EXPECT_EQ(w.Bottom, 1048);
        EXPECT_EQ(w.ZeroY, 967);  // an eighth of the height above the bottom
        EXPECT_EQ(w.RowHeight, 141);
        EXPECT_EQ(w.LabelWidth, 128);
        EXPECT_EQ(w.Right, 1193);
        EXPECT_EQ(w.TraceRight(), 1065);
        EXPECT_TRUE(w.SweepWaiting()) << "the sweep waits for its trigger";
        // Pixels per unit: the height over the default range of 220, about 2.945. The pixel
        // positions in the sweep tests follow from this value and the zero line at 967.
        EXPECT_NEAR(w.Scale[0], 648.0f / 220.0f, 1e-5f);
    }
    // A client lower than the display's top: still a trace height, a row height and no
    // division by zero in the clicks.
    WaveRig rig(EmptySettings, 300);
    CWaveDisplay& w = *rig.wave;
    // Without a lower limit the height would be 300 - 400 - 32 = -132, and the row height that
    // clicks are divided by would not be positive either.
    EXPECT_GT(w.Height, 0);
    EXPECT_GE(w.RowHeight, 1);
    w.Shown = 1;
    // Rows 390 to 419 run across the display's top at 400, with x 1150 and 300 taken from the
    // label column and the traces of the normal layout. Nothing is checked after the calls: the
    // test passes by getting through them.
    for (int y = 390; y < 420; ++y) {
        w.HandleLButtonDown(rig.dc(), 1150, y);
        w.HandleLButtonDown(rig.dc(), 300, y);
        w.HandleLButtonUp(rig.dc(), 300);
    }
    w.DrawFrame(rig.dc());
    for (int i = 0; i < 100; ++i)
        w.DrawStep(rig.dc());
    w.DrawLabels(rig.dc());
}

TEST(WaveDisplay, OneSweepOfAKnownWaveformLandsAtItsPixels)
{
    WaveRig rig;
    CWaveDisplay& w = *rig.wave;
    w.Shown = 1;
    // The four channels use different compartments and constant values, so each trace is a level
    // line whose row can be worked out beforehand.
    w.Segment[0] = 44, w.Variable[0] = WavePressure;  // 100 mmHg: 967 - int(100 x 648 / 220) = 673
    w.Segment[1] = 45, w.Variable[1] = WaveVelocity;  // 50 cm/s: 967 - 147 = 820
    w.Segment[2] = 46, w.Variable[2] = WaveFlow;      // summed, never drawn
    w.Segment[3] = 47, w.Variable[3] = WavePressure;  // 1000 mmHg: limited to top + 2 = 402
    w.Inverted[1] = 0;
    rig.model->Pressure[44] = 100.0f;
    rig.model->PeakVelocity[45] = 50.0f;
    rig.model->Flow[46] = 5.0f;
    rig.model->Pressure[47] = 1000.0f;
    w.TraceLeft = 100;
    w.DrawFrame(rig.dc());  // the trace left stays (no Doppler panel)
    ASSERT_TRUE(w.SweepWaiting());
    // The start needs exactly WaveRestartSteps steps: after one fewer the sweep must still be
    // waiting, and the next step releases it.
    w.RestartCountdown = WaveRestartSteps;  // the model's trigger
    for (int i = 0; i < WaveRestartSteps - 1; ++i)
        w.DrawStep(rig.dc());
    EXPECT_TRUE(w.SweepWaiting());
    w.DrawStep(rig.dc());
    EXPECT_GE(w.SweepX, 100);  // the trace left, or its first column when the step also draws
    EXPECT_LE(w.SweepX, 101);
    int steps = 0;
    // The limit ends the test if a sweep never finishes. A normal one takes 2 x (1065 - 100) =
    // 1930 steps.
    while (!w.SweepWaiting() && steps < 10000) {
        w.DrawStep(rig.dc());
        ++steps;
    }
    // One column every 2 steps, from the trace left to the trace right.
    EXPECT_NEAR(steps, 2 * (w.TraceRight() - 100), 2);
    // Columns near the start, in the middle and near the end of the trace, which runs from 100 to
    // 1065.
    for (int x : {110, 500, 1000}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(rig.ChannelAt(0, x, 673));
        EXPECT_TRUE(rig.ChannelAt(1, x, 820));
        EXPECT_TRUE(rig.ChannelAt(3, x, 402));
        // The flow would lie 14 pixels above the zero line, in row 953, if it were drawn.
        EXPECT_FALSE(rig.ChannelAt(2, x, 967 - static_cast<int>(5.0f * 648.0f / 220.0f)));
        // Row 600 lies between the grid rows for 120 and 130 units, at 614 and 585, so a black
        // pixel is expected even in columns that carry dots.
        EXPECT_EQ(rig.dc()->GetPixel(x, 600), RGB(0, 0, 0)) << "erased between the traces";
    }
    // Grid dots in every 4th column, every 10 units up from the zero line; the column ticks.
    EXPECT_EQ(rig.dc()->GetPixel(500, 967 - static_cast<int>(2 * 10 * 648.0f / 220.0f)), RGB(192, 192, 192));
    // The same grid row, 967 - 58 = 909, one column further on: dots stand only in every 4th
    // column.
    EXPECT_EQ(rig.dc()->GetPixel(501, 967 - static_cast<int>(2 * 10 * 648.0f / 220.0f)), RGB(0, 0, 0));
    EXPECT_NE(rig.dc()->GetPixel(500, w.Bottom - 2), RGB(0, 0, 0));
    // The mean of the flow channel in ml/min on its label, with no trace.
    w.DrawLabels(rig.dc());
    // The model's 5.0 is multiplied by 60 for ml/min. Flow is written without decimals, pressure
    // and velocity with one.
    EXPECT_EQ(w.ValueText(2), L"BF : 300");
    EXPECT_EQ(w.ValueText(0), L"BP : 100.0");
    EXPECT_EQ(w.ValueText(1), L"FV : 50.0");
}

TEST(WaveDisplay, InvertedChannelDrawsBelowTheZeroLine)
{
    WaveRig rig;
    CWaveDisplay& w = *rig.wave;
    w.Shown = 1;
    w.Segment[0] = 44, w.Variable[0] = WaveVelocity, w.Inverted[0] = 1;
    // Compartment 0 switches the other three channels off, so no other trace can cover the one
    // being looked for.
    w.Segment[1] = w.Segment[2] = w.Segment[3] = 0;
    rig.model->PeakVelocity[44] = 20.0f;  // 967 + int(20 x 648 / 220) = 1025
    w.TraceLeft = 100;
    w.DrawFrame(rig.dc());
    // The next step starts the sweep. At 2 steps per column the 200 steps then cover about 100
    // columns, well past the checked column 150.
    w.RestartCountdown = 1;
    for (int i = 0; i < 200; ++i)
        w.DrawStep(rig.dc());
    EXPECT_TRUE(rig.ChannelAt(0, 150, 1025));
}

TEST(WaveDisplay, LabelsForcePressureAndFollowTheChannels)
{
    WaveRig rig;
    CWaveDisplay& w = *rig.wave;
    w.Shown = 1;
    // Compartments 17 and 18 have pressure only. A velocity asked for is changed to pressure, but
    // a channel that is off is not switched on by it.
    w.Segment[0] = 17, w.Variable[0] = WaveVelocity;
    w.Segment[1] = 18, w.Variable[1] = WaveOff;
    rig.model->Pressure[17] = 72.5f;
    w.DrawFrame(rig.dc());
    for (int i = 0; i < 10; ++i)
        w.DrawStep(rig.dc());
    w.DrawLabels(rig.dc());
    EXPECT_EQ(w.Variable[0], WavePressure);
    EXPECT_EQ(w.Variable[1], WaveOff) << "off stays off";
    // The label has no short name before the colon for this compartment, unlike the "BP" of an
    // ordinary vessel.
    EXPECT_EQ(w.ValueText(0), L" : 72.5");
    EXPECT_EQ(w.ValueText(1), L"Off ");
    // Drawing the labels closes the mean and clears the count, so the next mean begins with the
    // steps after it.
    EXPECT_EQ(w.SumCount, 0.0f);

    // A channel switched to another vessel shows that vessel's value at once, not a mix.
    w.Segment[2] = 44, w.Variable[2] = WavePressure;
    rig.model->Pressure[44] = 100.0f;
    rig.model->Pressure[3] = 0.0f;
    for (int i = 0; i < 10; ++i)
        w.DrawStep(rig.dc());
    // Switched with ten samples of 100 mmHg already summed and no step afterwards. The old sum has
    // to be dropped: the label must give 0, the present pressure of compartment 3, and not 100.
    w.Segment[2] = 3;
    w.DrawLabels(rig.dc());
    EXPECT_EQ(w.Average[2], 0.0f);

    // Tracking: channel 4's scale gives its mean the height of channel 3's.
    w.Segment[2] = 44, w.Variable[2] = WaveVelocity;
    w.Segment[3] = 45, w.Variable[3] = WaveVelocity;
    rig.model->PeakVelocity[44] = 60.0f;
    rig.model->PeakVelocity[45] = 30.0f;
    rig.Run(L"_wav_track=1_");
    for (int i = 0; i < 10; ++i)
        w.DrawStep(rig.dc());
    w.DrawLabels(rig.dc());
    // Means of 60 and 30: channel 4 needs twice the pixels per unit for its 30 to reach as high as
    // the 60 of channel 3.
    EXPECT_NEAR(w.Scale[3], 2.0f * w.Scale[2], 1e-4f);
}

TEST(WaveDisplay, LabelClicksCycleTheVariable)
{
    struct Case {
        int segment;
        int cycle[5];
    };
    // The first click gives 1, the value the channel had already, and the following ones go on
    // from there. Compartment 2 has a variable 4 before off; compartment 44 goes from 3 straight
    // to off.
    const Case cases[] = {{2, {1, 2, 3, 4, 0}}, {44, {1, 2, 3, 0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        WaveRig rig;
        CWaveDisplay& w = *rig.wave;
        w.Shown = 1;
        w.Segment[0] = c.segment;
        const int labelX = w.TraceRight() + 20;
        // The middle of the first label row; the rows begin 5 pixels below the display's top.
        const int rowY = w.Top + 5 + w.RowHeight / 2;
        for (int expected : c.cycle) {
            w.HandleLButtonDown(rig.dc(), labelX, rowY);
            EXPECT_EQ(w.Variable[0], expected);
        }
    }
    // A click on another row selects that channel and takes its variable as the last chosen.
    WaveRig rig;
    CWaveDisplay& w = *rig.wave;
    w.Shown = 1;
    g_ToolRefresh = 0;
    // The fourth row, while channel 1 is selected. This click only selects: channel 4 keeps its
    // velocity, and the toolbar is asked to redraw.
    w.HandleLButtonDown(rig.dc(), w.TraceRight() + 20, w.Top + 5 + 3 * w.RowHeight + 10);
    EXPECT_EQ(w.SelectedChannel, 3);
    EXPECT_EQ(w.LastVariable, WaveVelocity);
    EXPECT_EQ(g_ToolRefresh, 1);
    // A global flag, put back so that it does not reach the tests that follow.
    g_ToolRefresh = 0;
    EXPECT_EQ(w.Variable[3], WaveVelocity);
}

TEST(WaveDisplay, CursorLinesTakeTurnsSnapAndGo)
{
    WaveRig rig;
    CWaveDisplay& w = *rig.wave;
    w.Shown = 1;
    w.TraceLeft = 100;
    // The line is placed on release, and only while the press still counts as a click, so both
    // calls are needed.
    auto click = [&](int x) {
        w.HandleLButtonDown(rig.dc(), x, 600);
        w.HandleLButtonUp(rig.dc(), x);
        w.HeightDrag = 0;  // the main view ends the drag
    };
    click(300);
    click(600);
    EXPECT_EQ(w.Cursor[0], 300);
    EXPECT_EQ(w.Cursor[1], 600);
    // Only 6 pixels from the line at 600, so that line moves and the one at 300 stays, whichever
    // is next in turn.
    click(606);  // within 8 pixels of the second line
    EXPECT_EQ(w.Cursor[1], 606);
    EXPECT_EQ(w.Cursor[0], 300);
    click(900);  // far from both: the first line's turn
    EXPECT_EQ(w.Cursor[0], 900);
    EXPECT_EQ(w.Cursor[1], 606);
    EXPECT_EQ(rig.dc()->GetPixel(900, 700), RGB(128, 128, 128));
    // A press that became a drag of the range places no line.
    w.HandleLButtonDown(rig.dc(), 400, 600);
    // Stands in for the main view, which withdraws the click once the mouse has moved far enough
    // to change the range.
    w.ClickPending = 0;
    w.HandleLButtonUp(rig.dc(), 400);
    w.HeightDrag = 0;
    EXPECT_EQ(w.Cursor[0], 900);
    click(50);  // left of the trace: both lines go
    EXPECT_EQ(w.Cursor[0], 0);
    EXPECT_EQ(w.Cursor[1], 0);
}

TEST(WaveDisplay, SetSwitchIconTogglesTheWaveformToolSet)
{
    WaveRig rig;
    CWaveDisplay& w = *rig.wave;
    w.Shown = 1;
    w.DrawFrame(rig.dc());
    // Taken after DrawFrame, so that the rectangle belongs to the frame just drawn.
    const CPoint icon = w.SetSwitchRect.CenterPoint();
    g_ToolSetIndex = 0x100 | ToolSetDef;
    w.HandleLButtonDown(rig.dc(), icon.x, icon.y);
    EXPECT_EQ(g_ToolSetIndex, 0x100 | ToolSetWav);
    w.HandleLButtonDown(rig.dc(), icon.x, icon.y);
    EXPECT_EQ(g_ToolSetIndex, 0x100 | ToolSetDef);
    // A press on the icon is used up by the switch and does not begin a drag of the vertical
    // range.
    EXPECT_EQ(w.HeightDrag, 0);
}

}  // namespace
