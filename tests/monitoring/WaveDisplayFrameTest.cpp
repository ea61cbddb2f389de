// The waveform display in the running simulator: shown by its command in the
// place of the anatomy picture, swept in step with the beat, following a
// stenosis, answering clicks and drags through the main view, and keeping its
// channels in the settings file.
#include "monitoring/WaveDisplay.h"

#include "tests/app/FrameFixture.h"

#include <gtest/gtest.h>

namespace {

class WaveFrame : public FrameFixture {
protected:
    void StartShown()
    {
        Open();
        RunStartup();
        NormalTicks(6);  // past the first full paint
        View().ExecuteCommand(L"_wav_display=1_");
        NormalTicks(2);
    }
    // Pixels of a channel's colour in the trace area.
    int ChannelPixels(int channel)
    {
        const CWaveDisplay& w = View().m_waveDisplay;
        CDC* dc = View().GetViewDC();
        int n = 0;
        for (int y = w.Top + 1; y < w.Bottom; y += 2)
            for (int x = w.TraceLeft + 1; x < w.TraceRight(); x += 3)
                n += dc->GetPixel(x, y) == WaveChannelColours[channel];
        return n;
    }
};

TEST_F(WaveFrame, ShownInThePlaceOfTheAnatomyAndSweptWithTheBeat)
{
    StartShown();
    CChildView& v = View();
    CWaveDisplay& w = v.m_waveDisplay;
    ASSERT_EQ(w.Shown, 1);
    EXPECT_EQ(g_pActiveImg->Shown, 0);
    EXPECT_EQ(v.m_acmd.Shown, 0);
    EXPECT_EQ(v.m_dopplerView.DopplerShown, 1);
    EXPECT_EQ(g_ToolSetIndex & ToolSetNumberMask, ToolSetWav);
    // Its box under the Doppler panel, up to the split less 7.
    EXPECT_EQ(w.Top, v.m_dopplerView.ButtonBottom + 7);
    EXPECT_EQ(w.Right, g_pDrawKit->SplitX - 7);
    EXPECT_EQ(w.Left, 1);
    EXPECT_EQ(w.TraceLeft, v.m_dopplerView.SpectrumLeft);
    EXPECT_GT(w.TraceRight() - w.TraceLeft, 600);

    // The relayout's frame stops the sweep; a beat starts the next one.
    bool started = false;
    for (int i = 0; i < 40 && !started; ++i) {
        NormalTicks(1);
        started = !w.SweepWaiting();
    }
    EXPECT_TRUE(started);
    NormalTicks(60);
    // Channels 1 and 2 show the left ventricle's pressure, 3 the aortic pressure, 4 the aortic velocity.
    EXPECT_GT(ChannelPixels(1), 200);
    EXPECT_GT(ChannelPixels(2), 200);
    EXPECT_GT(ChannelPixels(3), 200);
    EXPECT_GT(w.Average[2], 60.0f) << "mean aortic pressure on the label";
    EXPECT_LT(w.Average[2], 130.0f);

    // Hidden again: the anatomy picture and the diagram come back.
    v.ExecuteCommand(L"_wav_display=0_");
    NormalTicks(2);
    EXPECT_EQ(w.Shown, 0);
    EXPECT_EQ(g_pActiveImg->Shown, 1);
    EXPECT_EQ(v.m_acmd.Shown, 1);
    EXPECT_EQ(g_ToolSetIndex & ToolSetNumberMask, ToolSetDef);
}

TEST_F(WaveFrame, AStenosisShowsInTheTraceMeans)
{
    StartShown();
    CChildView& v = View();
    CWaveDisplay& w = v.m_waveDisplay;
    v.ExecuteCommand(L"_wav_ch=1_MCA1-R_v_");
    v.ExecuteCommand(L"_wav_ch=2_MCA1-L_v_");
    NormalTicks(60);
    const float right = w.Average[0], left = w.Average[1];
    EXPECT_NEAR(right, left, 0.1f * left);
    v.ExecuteCommand(L"_patho_ICA1-R_%s=95_");
    NormalTicks(120);
    EXPECT_LT(w.Average[0], 0.8f * w.Average[1]) << "damped velocity behind the stenosis";
    EXPECT_GT(w.Average[1], 0.8f * left);
}

TEST_F(WaveFrame, ClicksAndDragsThroughTheMainView)
{
    StartShown();
    CChildView& v = View();
    CWaveDisplay& w = v.m_waveDisplay;
    NormalTicks(2);
    // A label click selects channel 3.
    const CPoint label(w.TraceRight() + 30, w.Top + 5 + 2 * w.RowHeight + w.RowHeight / 2);
    v.OnLButtonDown(MK_LBUTTON, label);
    v.OnLButtonUp(0, label);
    EXPECT_EQ(w.SelectedChannel, 2);
    // A click in the traces places a cursor line.
    const CPoint trace((w.TraceLeft + w.TraceRight()) / 2, (w.Top + w.Bottom) / 2);
    v.OnLButtonDown(MK_LBUTTON, trace);
    v.OnLButtonUp(0, trace);
    EXPECT_EQ(w.Cursor[0], trace.x);
    EXPECT_EQ(w.HeightDrag, 0);
    // A vertical drag in the traces changes the range (down: larger), within its limits, and
    // places no line.
    const float range = w.VerticalRange;
    v.OnLButtonDown(MK_LBUTTON, CPoint(trace.x + 100, trace.y));
    v.OnMouseMove(MK_LBUTTON, CPoint(trace.x + 100, trace.y + 30));
    v.OnMouseMove(MK_LBUTTON, CPoint(trace.x + 100, trace.y + 60));
    v.OnLButtonUp(0, CPoint(trace.x + 100, trace.y + 60));
    EXPECT_FLOAT_EQ(w.VerticalRange, range + 60.0f);
    EXPECT_EQ(w.Cursor[1], 0);
    EXPECT_NEAR(w.Scale[0], static_cast<float>(w.Height) / w.VerticalRange, 1e-4f);
    v.OnLButtonDown(MK_LBUTTON, CPoint(trace.x, trace.y));
    for (int dy = 30; dy <= 900; dy += 30)
        v.OnMouseMove(MK_LBUTTON, CPoint(trace.x, trace.y + dy));
    v.OnLButtonUp(0, CPoint(trace.x, trace.y + 900));
    EXPECT_FLOAT_EQ(w.VerticalRange, WaveRangeMax);
}

TEST_F(WaveFrame, ChannelsRoundTripThroughTheSettingsFile)
{
    StartShown();
    View().ExecuteCommand(L"_wav_ch=1_MCA1-R_v_");
    View().ExecuteCommand(L"_wav_ch=3_ICA1-L_q_");
    View().ExecuteCommand(L"_wav_ch=4_ICA1-L_off_");
    Close();
    EXPECT_EQ(SettingsValue("chanseg1="), 44);
    EXPECT_EQ(SettingsValue("chanvar1="), 2);
    EXPECT_EQ(SettingsValue("chanseg2="), 2);
    EXPECT_EQ(SettingsValue("chanvar2="), 1);
    EXPECT_EQ(SettingsValue("chanseg3="), 33);
    EXPECT_EQ(SettingsValue("chanvar3="), 3);
    EXPECT_EQ(SettingsValue("chanseg4="), 33);
    EXPECT_EQ(SettingsValue("chanvar4="), 0);

    // The next start shows the same channels; hidden at shutdown, the file keeps them.
    Open();
    RunStartup();
    EXPECT_EQ(View().m_waveDisplay.Segment[0], 44);
    EXPECT_EQ(View().m_waveDisplay.Variable[2], WaveFlow);
    View().ExecuteCommand(L"_wav_ch=1_MCA1-L_p_");
    Close();
    EXPECT_EQ(SettingsValue("chanseg1="), 44);
}

}  // namespace
