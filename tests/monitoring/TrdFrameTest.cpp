// The trend monitor inside the running simulator: the leg-cuff timeout on the
// trend's own clock, the trend icon of the anatomy views, the side-by-side
// layout against the bilateral display, and every tool of the trend and
// protocol tool sets with the state it shows.

#include "app/FrameFixture.h"

#include "anatomy/Img.h"
#include "anatomy/SegFile.h"
#include "app/ToolPanel.h"
#include "app/kit/ToolStates.h"
#include "platform/Files.h"

#include <cwchar>
#include <functional>

namespace {

class TrendFrame : public FrameFixture {
protected:
    void Start()
    {
        Open();
        RunStartup();
        NormalTicks(6);  // drawing on
    }

    // Model seconds from the inflation to the timeout check that let the cuff go, and to the
    // check before it (the check runs every 16th tick, before the tick's model steps); fast
    // while far from the timeout.
    struct Release {
        double at = -1, checkBefore = -1;
    };
    Release RunUntilCuffRelease(double limit_s)
    {
        CChildView& v = View();
        Release r;
        double elapsed = 0;
        for (int i = 0; i < 40000 && elapsed < limit_s; ++i) {
            if (v.m_model.SkipSeconds == 0)
                v.ExecuteCommand(elapsed < 120 ? L"_velt_speedup=1_" : L"_velt_speedup=0_");
            const double before = elapsed;
            Tick();
            elapsed += v.m_model.LastStepCount * 0.001;
            if (!v.m_model.LegCuffOn) {
                r.at = before;
                return r;
            }
            if (v.m_tickCount % 16 == 0)
                r.checkBefore = before;
        }
        return r;
    }
};

TEST_F(TrendFrame, LegCuffInflatedBeforeTheFirstTickLetsGoAfter150ModelSeconds)
{
    Open();
    RunStartup();
    CChildView& v = View();
    v.ExecuteCommand(L"_intrv_legcuff=1_");
    ASSERT_EQ(v.m_model.LegCuffOn, 1);
    const Release r = RunUntilCuffRelease(200);
    EXPECT_EQ(v.m_model.LegCuffOn, 0);
    EXPECT_GE(r.at, 149.99);
    EXPECT_LE(r.checkBefore, 150.01);
}

TEST_F(TrendFrame, LegCuffLetsGoAfter150ModelSecondsAcrossASkip)
{
    Start();
    CChildView& v = View();
    v.ExecuteCommand(L"_trd_display=1_full=0_");
    NormalTicks(40);
    v.ExecuteCommand(L"_intrv_legcuff=1_");
    v.ExecuteCommand(L"_velt_skip=20_");  // the model clock and the trend start again at its end
    const Release r = RunUntilCuffRelease(200);
    EXPECT_EQ(v.m_model.LegCuffOn, 0);
    EXPECT_GE(r.at, 149.99);
    EXPECT_LE(r.checkBefore, 150.01);
}

// The lessons' aiming buttons ("_img_app=1_&_inson_MCA1-R_") in the middle of a recording:
// on the view already shown they only aim, and the trend goes on; a button that loads another
// view still runs the model fast for a moment, and the trend starts afresh after it.
TEST_F(TrendFrame, AimingWithinTheShownViewKeepsTheRecording)
{
    Start();
    CChildView& v = View();
    CTrd& t = v.m_trd;
    v.ExecuteCommand(L"_img_file:TR-1001_&_trd_display=1_full=0_&_trd_trdsel=2_");
    NormalTicks(200);  // the load's own skip is over, 10 s recorded
    const int recorded = t.WritePosition;
    const int modelSeconds = v.m_model.ModelSeconds;
    ASSERT_GT(recorded, 150);

    v.ExecuteCommand(L"_img_app=1_&_inson_MCA1-R_");
    EXPECT_EQ(v.m_model.SkipRequest, 0);
    NormalTicks(100);  // longer than a skip would last
    EXPECT_EQ(g_pActiveImg->LastInsonCompartment, Compartment::Mca1R);
    EXPECT_GE(t.WritePosition, recorded + 50) << "the recording went on";
    EXPECT_GE(v.m_model.ModelSeconds, modelSeconds + 3);
    EXPECT_GT(t.RingTime[(recorded - 10) & TrendRingMask], 1.0f) << "the older entries are kept";

    v.ExecuteCommand(L"_img_app=2_&_inson_MCA1-L_");  // another window: a new view
    EXPECT_EQ(v.m_model.SkipRequest, 3);
    NormalTicks(120);
    EXPECT_LT(v.m_model.ModelSeconds, modelSeconds);
    EXPECT_EQ(t.RingTime[(recorded - 10) & TrendRingMask], 0.0f);
}

TEST_F(TrendFrame, TrendIconAppearsWithTheFirstTrendCommand)
{
    Start();
    CChildView& v = View();
    CImg* img = g_pActiveImg;
    ASSERT_NE(img, nullptr);
    v.RedrawAll(1);
    EXPECT_EQ(v.m_trd.WindowShown, 0);
    EXPECT_EQ(img->IconRect[3][2], 0) << "no trend icon before any trend command";
    v.ExecuteCommand(L"_trd_display=0_");
    EXPECT_EQ(v.m_trd.WindowShown, 1);
    v.RedrawAll(1);
    EXPECT_GT(img->IconRect[3][2], img->IconRect[3][0]);
    // Its click shows the trend.
    v.OnLButtonDown(MK_LBUTTON,
                    CPoint((img->IconRect[3][0] + img->IconRect[3][2]) / 2,
                           (img->IconRect[3][1] + img->IconRect[3][3]) / 2));
    v.OnLButtonUp(0, CPoint(0, 0));
    EXPECT_EQ(v.m_trd.Shown, 1);
}

TEST_F(TrendFrame, AxialPictureIsOfferedInTheBilateralDisplayButNotBesideTheFollowUpGraph)
{
    Start();
    CChildView& v = View();
    v.ExecuteCommand(L"_dop_dual_");
    ASSERT_EQ(v.m_dopplerView.DualDisplay, 1);
    CImg* img = g_pActiveImg;
    ASSERT_NE(img, nullptr);
    v.ExecuteCommand(L"_img_axial=0_");
    EXPECT_EQ(img->GetCommandState(L"_axial=2_"), ToolStateNormal);
    v.ExecuteCommand(L"_img_axial=1_");
    EXPECT_EQ(img->InvertedPicture, 1);
    EXPECT_EQ(img->GetCommandState(L"_axial=2_"), ToolStateOn);
    v.ExecuteCommand(L"_img_axial=0_");
    v.ExecuteCommand(L"_sah_setup_");
    EXPECT_TRUE(v.m_trd.SideBySide());
    EXPECT_EQ(g_pActiveImg->GetCommandState(L"_axial=2_"), ToolStateDisabled);
}

TEST_F(TrendFrame, FollowUpGraphStandsBesideThePicture)
{
    Start();
    CChildView& v = View();
    v.ExecuteCommand(L"_sah_setup_");
    NormalTicks(4);
    CTrd& t = v.m_trd;
    CImg* img = g_pActiveImg;
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->Shown, 1);
    EXPECT_EQ(t.AreaLeft, img->PicRight);
    EXPECT_EQ(t.SahDaySpacing, (g_pDrawKit->SplitX - t.AreaLeft) / 32);
    // A press right of the picture belongs to the graph, the picture's own presses still work.
    EXPECT_EQ(img->HandleLButtonDown(v.GetViewDC(), img->PicRight + 20, img->PicTop + 20), 0);
    // A picture wider than the split leaves at least one pixel per day, and drawing ends.
    img->PicRight = g_pDrawKit->SplitX + 50;
    t.Layout(TrendAllStrips);
    EXPECT_GE(t.SahDaySpacing, 1);
    t.DrawSahGraph(v.GetViewDC());

    // A reading per day and vessel from the vessel tools; the confirmed reset deletes them.
    v.ExecuteCommand(L"_img_app=1_&_inson_MCA1-R_");
    NormalTicks(60);
    v.ExecuteCommand(L"_sah_day=3_");
    v.ExecuteCommand(L"_sah_read=1_");
    ASSERT_EQ(t.SahReadingCount, 1);
    EXPECT_EQ(t.SahReadings[0].Vessel, Compartment::Mca1R);
    EXPECT_EQ(t.SahReadings[0].Day, 3);
    EXPECT_GT(t.SahReadings[0].Velocity, 30.0f);
    v.ExecuteCommand(L"_sah_rst_");
    EXPECT_EQ(v.m_msg.Action, MsgActionSahReset);
    v.m_msg.OnOK();
    Tick();
    EXPECT_EQ(t.SahReadingCount, 0);
}

// Every tool of the trend and protocol sets: the command, what it must have done,
// and the state the panel then shows for it.
struct ToolCase {
    const wchar_t* command;
    std::function<bool(const CChildView&)> done;
    int state;
};

TEST_F(TrendFrame, EveryToolOfTheTrendSetsWorksAndShowsItsState)
{
    Start();
    CChildView& v = View();
    const CTrd& t = v.m_trd;
    auto layout = [](int l) { return [l](const CChildView& w) { return w.m_trd.TrendLayoutIndex == l; }; };
    auto always = [](const CChildView&) { return true; };
    const ToolCase cases[] = {
        // SetTrd
        {L"_set_trdset_", [](const CChildView&) { return (g_ToolSetIndex & 0xff) == ToolSetTrd; }, 0},
        {L"_trd_display=1_full=1_",
         [](const CChildView& w) {
             return w.m_trd.Shown && w.m_trd.FullScreen && !w.m_dopplerView.DopplerShown;
         },
         3},
        {L"_trd_display=1_full=0_",
         [](const CChildView& w) {
             return w.m_trd.Shown && !w.m_trd.FullScreen && w.m_dopplerView.DopplerShown;
         },
         3},
        {L"_trd_sweep+_", [](const CChildView& w) { return w.m_trd.SweepIndex == 6; }, 0},
        {L"_trd_sweep-_", [](const CChildView& w) { return w.m_trd.SweepIndex == 5; }, 0},
        {L"_trd_trdsel=0_", layout(0), 3},
        {L"_trd_chchk=4_", layout(1), 0},
        {L"_trd_chchk=2_", layout(2), 0},
        {L"_trd_trdsel=5_", layout(5), 3},
        {L"_trd_trdsel=2_", layout(2), 3},
        {L"_trd_trdsel=4_", layout(4), 3},
        {L"_trd_trdsel=7_", layout(7), 3},
        {L"_trd_trdsel=18_",
         [](const CChildView& w) { return w.m_trd.TrendLayoutIndex == 2 && w.m_trd.PiOption; }, 3},
        {L"_trd_trdsel=2_", [](const CChildView& w) { return !w.m_trd.PiOption; }, 3},
        {L"_trd_resettrd_", [](const CChildView& w) { return w.m_trd.PenUpCount > 0; }, 0},
        {L"_velt_stop=2_", [](const CChildView& w) { return w.m_model.StopFlag == 1; }, 3},
        {L"_velt_stop=2_", [](const CChildView& w) { return w.m_model.StopFlag == 0; }, 0},
        {L"_set_vmrset_", [](const CChildView&) { return (g_ToolSetIndex & 0xff) == ToolSetVmr; }, 0},
        // SetVMR
        {L"_trd_display=1_full=0_&_trd_trdsel=2_", layout(2), 3},
        {L"_resp_mode=2_", [](const CChildView& w) { return w.m_model.InspiredCO2 > 30; }, 3},
        {L"_resp_mode=1_", [](const CChildView& w) { return w.m_model.InspiredCO2 == 0; }, 3},
        {L"_velt_vmr_read=1_", always, 5},  // the marks wait for a stopped model
        {L"_trd_log=2_", [](const CChildView& w) { return w.m_trd.LogOption == 0; }, 5},
        {L"_trd_log=2_", [](const CChildView& w) { return w.m_trd.LogOption == 1; }, 5},
        {L"_velt_stop=1_", [](const CChildView& w) { return w.m_model.StopFlag == 1; }, 3},
        {L"_trd_log=2_", [](const CChildView& w) { return w.m_trd.LogOption == 0; }, 0},
        {L"_trd_log=2_", [](const CChildView& w) { return w.m_trd.LogOption == 1; }, 3},
        {L"_velt_vmr_read=1_", [](const CChildView& w) { return w.m_trd.MarkNumber[0] == 1; }, 5},
        {L"_velt_vmr_read=2_", [](const CChildView& w) { return w.m_trd.MarkNumber[1] == 2; }, 0},
        {L"_velt_vmr_rst_", [](const CChildView& w) { return w.m_trd.MarkNumber[0] == 0; }, 0},
        {L"_velt_bhi_read=1_", [](const CChildView& w) { return w.m_trd.MarkNumber[0] == 1; }, 5},
        {L"_velt_stop=0_", [](const CChildView& w) { return w.m_model.StopFlag == 0; }, 0},
        {L"_set_backset_", [](const CChildView&) { return (g_ToolSetIndex & 0xff) == ToolSetTrd; }, 0},
        // SetCAR
        {L"_set_carset_", [](const CChildView&) { return (g_ToolSetIndex & 0xff) == ToolSetCar; }, 0},
        {L"_trd_display=1_full=0_&_trd_trdsel=4_", layout(4), 3},
        {L"_reg_pbaro=-30_", [](const CChildView& w) { return w.m_model.SetpointOffset == -30; }, 3},
        {L"_reg_pbaro=0_", [](const CChildView& w) { return w.m_model.SetpointOffset == 0; }, 3},
        {L"_trd_selcar=2_", [](const CChildView& w) { return w.m_trd.CarVariant == 1; }, 3},
        {L"_intrv_legcuff=2_", [](const CChildView& w) { return w.m_model.LegCuffOn == 1; }, 3},
        {L"_intrv_legcuff=2_", [](const CChildView& w) { return w.m_model.LegCuffOn == 0; }, 0},
        {L"_trd_selcar=2_", [](const CChildView& w) { return w.m_trd.CarVariant == 0; }, 0},
        {L"_velt_stop=1_", always, 3},
        {L"_velt_car_read=1_", [](const CChildView& w) { return w.m_trd.ManoeuvreState == 1; }, 5},
        {L"_velt_car_read=2_", [](const CChildView& w) { return w.m_trd.MarkNumber[1] == 2; }, 0},
        {L"_velt_car_rst_", [](const CChildView& w) { return w.m_trd.MarkNumber[0] == 0; }, 0},
        {L"_velt_stop=0_", always, 0},
        {L"_set_backset_", [](const CChildView&) { return (g_ToolSetIndex & 0xff) == ToolSetTrd; }, 0},
        // SetICP
        {L"_set_icpset_", [](const CChildView&) { return (g_ToolSetIndex & 0xff) == ToolSetIcp; }, 0},
        {L"_trd_display=1_full=0_&_trd_trdsel=7_", layout(7), 3},
        {L"_icp_dcsf+_", [](const CChildView& w) { return w.m_model.BolusVolume == 3; }, 0},
        {L"_icp_dcsf-_", [](const CChildView& w) { return w.m_model.BolusVolume == 2; }, 0},
        {L"_icp_csf+_", [](const CChildView& w) { return w.m_model.BolusPerStep > 0; }, 0},
        {L"_icp_pvi=1_", always, 5},  // while the model runs
        {L"_velt_stop=1_", always, 3},
        {L"_icp_pvi=1_", [](const CChildView& w) { return w.m_trd.PviState == 1; }, 0},
        {L"_icp_pvi=2_", [](const CChildView& w) { return w.m_trd.MarkNumber[1] == 2; }, 0},
        {L"_velt_stop=0_", always, 0},
        {L"_set_backset_", [](const CChildView&) { return (g_ToolSetIndex & 0xff) == ToolSetTrd; }, 0},
        // SetSAH
        {L"_set_sahset_", [](const CChildView&) { return (g_ToolSetIndex & 0xff) == ToolSetSah; }, 0},
        {L"_sah_setup_", [](const CChildView& w) { return w.m_trd.SahMode && w.m_trd.Shown; }, 3},
        {L"_sah_day=5_", [](const CChildView& w) { return w.m_trd.SahCurrentDay == 5; }, 0},
        {L"_img_app=1_&_inson_MCA1-R_",
         [](const CChildView&) { return g_pActiveImg->LastInsonCompartment == Compartment::Mca1R; }, 0},
        {L"_sah_read=1_", [](const CChildView& w) { return w.m_trd.SahReadingCount == 1; }, 0},
        {L"_sah_aca=2_", [](const CChildView& w) { return w.m_trd.SahAcaCurve == 1; }, 3},
        {L"_sah_mca=2_", [](const CChildView& w) { return w.m_trd.SahMcaCurve == 0; }, 0},
        {L"_sah_mca=2_", [](const CChildView& w) { return w.m_trd.SahMcaCurve == 1; }, 3},
        {L"_sah_rst_", [](const CChildView& w) { return w.m_msg.Shown == 1; }, 0},
        {L"_trd_display=0_",
         [](const CChildView& w) { return !w.m_trd.Shown && w.m_dopplerView.DopplerShown; }, 0},
    };
    for (const ToolCase& c : cases) {
        if (std::wcscmp(c.command, L"_sah_setup_") == 0) {
            EXPECT_EQ(v.ToolStateFor(L"_sah_read=1_"), ToolStateDisabled)
                << "no reading before the graph is set up";
        }
        SCOPED_TRACE(WideToUtf8(c.command));
        v.ExecuteCommand(c.command);
        NormalTicks(2);
        EXPECT_TRUE(c.done(v));
        EXPECT_EQ(v.ToolStateFor(c.command), c.state);
    }
    EXPECT_FALSE(t.SahMode);
}

}  // namespace
