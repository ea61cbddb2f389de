// The waveform tool set in the running simulator: every tool of "SetWav" does
// what its command says when clicked, and the panel shows its state (selected
// channel and variable, inversion, shown display, the channels' vessel markers).
#include "monitoring/WaveDisplay.h"

#include "app/kit/ToolStates.h"
#include "tests/app/FrameFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>

namespace {

// Clicks go through the view's own mouse handlers, so a test sees a tool act by the same path as
// in the running program.
class WaveToolSet : public FrameFixture {
protected:
    // The set appears only after startup and some ticks, and the asserts make sure its tools are
    // loaded before a test walks through them.
    void StartWithTheSet()
    {
        Open();
        RunStartup();
        NormalTicks(7);
        View().ExecuteCommand(L"_wav_display=1_");
        NormalTicks(3);
        ASSERT_EQ(View().m_toolShownSet, ToolSetWav);
        ASSERT_GT(View().m_tools.Count, 40);
    }
    // Client point of a picture point of the tool panel.
    CPoint ClientOf(int px, int py) const
    {
        // Picture coordinates are scaled, rounded by adding a half, and moved to the panel's
        // origin. At scale 0.5, px 101 gives 50.5 + 0.5, so SplitX + 51.
        const CChildView& v = m_frame->View();
        const float s = v.m_toolPanelScale;
        return CPoint(g_pDrawKit->SplitX + static_cast<int>(px * s + 0.5f),
                      v.m_toolPanelTop + static_cast<int>(py * s + 0.5f));
    }
    // Presses and releases in the middle of the tool's rectangle, then runs one tick before the
    // caller reads any state.
    void Click(const ToolRecord& t)
    {
        const CPoint p = ClientOf((t.Left + t.Right) / 2, (t.Top + t.Bottom) / 2);
        View().OnLButtonDown(MK_LBUTTON, p);
        View().OnLButtonUp(0, p);
        NormalTicks(1);
    }
    static bool Has(const wchar_t* text, const wchar_t* key) { return std::wcsstr(text, key) != nullptr; }
};

// The clicks build on each other without a reset, so each expectation is worked out from the
// values read just before the click.
TEST_F(WaveToolSet, EveryToolWorksAndShowsItsState)
{
    StartWithTheSet();
    CChildView& v = View();
    CWaveDisplay& w = v.m_waveDisplay;
    int vessels = 0, buttons = 0;
    for (int i = 0; i < v.m_tools.Count; ++i) {
        // This is a copy, so the rectangle and compartment are those from before the click. The
        // state is read again from the panel afterwards.
        const ToolRecord t = v.m_tools.Tools[i];
        const wchar_t* c = t.Command;
        SCOPED_TRACE(testing::PrintToString(std::wstring(c)));
        // The back tool would leave the set in the middle of the walk. It and the display tool are
        // checked after the loop.
        if (Has(c, L"set_msg_") || Has(c, L"_display=") || Has(c, L"_backset"))
            continue;
        // A click may select another channel, so the later checks use the one selected before it.
        const int channel = w.SelectedChannel;
        const int sweep = w.StepsPerColumn;
        const float range = w.VerticalRange;
        const int tracking = w.Tracking, inverted = w.Inverted[channel];
        Click(t);
        const int state = v.m_tools.Tools[i].State;
        // The vessel goes to the channel selected before the click, which must then show pressure.
        if (Has(c, L"_art=")) {
            ++vessels;
            ASSERT_GE(t.Compartment, 1);
            EXPECT_EQ(w.Segment[channel], t.Compartment);
            EXPECT_EQ(w.Variable[channel], WavePressure);
        } else if (Has(c, L"_setch=")) {
            ++buttons;
            // The digit stands just before the closing underscore. "_wav_setch=2_" has 13
            // characters, so index 11 holds '2', which gives channel index 1.
            EXPECT_EQ(w.SelectedChannel, c[std::wcslen(c) - 2] - L'1');
            EXPECT_EQ(state, ToolStateSelected);
        } else if (Has(c, L"=inv_")) {
            ++buttons;
            EXPECT_EQ(w.Inverted[channel], 1 - inverted);
            EXPECT_EQ(state, w.Inverted[channel] ? ToolStateOn : ToolStateNormal);
        } else if (Has(c, L"_setv=")) {
            ++buttons;
            // A key not named here falls through to WaveOff.
            const int expected = Has(c, L"=p_") ? WavePressure
                : Has(c, L"=vel_")              ? WaveVelocity
                : Has(c, L"=q_")                ? WaveFlow
                : Has(c, L"=vol_")              ? WaveVolume
                                                : WaveOff;
            EXPECT_EQ(w.Variable[channel], expected);
            EXPECT_EQ(state, ToolStateSelected);
        } else if (Has(c, L"_sweep=0_")) {
            ++buttons;
            // Each click doubles the sweep, and at WaveSweepMax it starts again from 1.
            EXPECT_EQ(w.StepsPerColumn, sweep == WaveSweepMax ? 1 : 2 * sweep);
        } else if (Has(c, L"_scale+_")) {
            ++buttons;
            // The last step is cut short at the limit: from 20 below WaveRangeMax the range grows
            // by 20, not 40.
            EXPECT_FLOAT_EQ(w.VerticalRange, std::min(range + 40.0f, WaveRangeMax));
        } else if (Has(c, L"_scale-_")) {
            ++buttons;
            EXPECT_FLOAT_EQ(w.VerticalRange, std::max(range - 40.0f, WaveRangeMin));
        } else if (Has(c, L"_track=")) {
            ++buttons;
            EXPECT_EQ(w.Tracking, 1 - tracking);
        } else {
            // A tool added to the set fails here until it gets a branch of its own.
            ADD_FAILURE() << "a tool this test does not know";
        }
    }
    // The counts show that the branches above really ran. The button count is exact, so a changed
    // set needs a new number here.
    EXPECT_GT(vessels, 40);
    EXPECT_EQ(buttons, 14);

    // The selected channel's marker beside the vessel it shows, in its colour.
    const int index = [&] {
        for (int i = 0; i < v.m_tools.Count; ++i)
            if (Has(v.m_tools.Tools[i].Command, L"=MCA1-R_"))
                return i;
        return -1;
    }();
    ASSERT_GE(index, 0);
    // The loop has left the channels on whatever was clicked last, so channel 2 is selected and
    // given this vessel anew.
    v.ExecuteCommand(L"_wav_setch=2_");
    NormalTicks(1);
    Click(v.m_tools.Tools[index]);
    const ToolRecord& mca = v.m_tools.Tools[index];
    const float s = v.m_toolPanelScale;
    const int cx = static_cast<int>(static_cast<float>((mca.Left + mca.Right) / 2) * s);
    const int cy = static_cast<int>(static_cast<float>((mca.Top + mca.Bottom) / 2) * s);
    // The truncation comes before the doubling: at scale 1.5, 10.5 becomes 10 and the offset 20.
    const int markerOffset = 2 * static_cast<int>(7.0f * s);  // channel 2: above the centre
    const COLORREF marker =
        v.GetViewDC()->GetPixel(g_pDrawKit->SplitX - 1 + cx, v.m_toolPanelTop + cy - markerOffset);
    EXPECT_EQ(marker, WaveChannelColours[1]);

    // The display tool is on while shown; the back tool leaves the set.
    for (int i = 0; i < v.m_tools.Count; ++i) {
        if (Has(v.m_tools.Tools[i].Command, L"_display=")) {
            EXPECT_EQ(v.m_tools.Tools[i].State, ToolStateOn);
        }
    }
    for (int i = 0; i < v.m_tools.Count; ++i) {
        if (!Has(v.m_tools.Tools[i].Command, L"_backset"))
            continue;
        // Leaving the set can change the tool list, so the loop ends after this click.
        Click(v.m_tools.Tools[i]);
        NormalTicks(1);
        EXPECT_NE(v.m_toolShownSet, ToolSetWav);
        break;
    }
}

}  // namespace
