// The model's answers to pages and the tool panel: placeholders, slider
// ranges and values, tool states and page switches.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ModelTestSupport.h"
#include "monitoring/Cbf.h"
#include "monitoring/Trd.h"

// Sends text commands to the model as the pages and the tool panel do, and checks its answers:
// display texts, slider records and values, tool states and switch marks. Each test sets the
// fields that matter on its own model copy and then queries it. Tool states depend on the run
// state and, for the protocol tools, on a trend monitor attached through SetSiblings; where a
// command changes that state, the fields or queries that should reflect it are read right after.
TEST(ParamAccess, ValueTexts)
{
    auto m = CopyOfSettled();
    m->HeartRate = 61.6f;
    m->MeanAbp = 93.4f;
    // Shown in litres per minute: 100 x 60 / 1000 gives the 6.0 expected below.
    m->CardiacOutput = 100;
    // With no territory selected (-1) the territory text is "Not Found", the same answer as for an
    // unknown, empty or null command.
    m->SelectedTerritory = -1;
    struct Case {
        const wchar_t* command;
        std::wstring text;
    };
    const Case cases[] = {
        {L"_velt_get_HR_", L"62"},         {L"_velt_get_ABP_", L"93 mmHg"},  {L"_velt_get_CO_", L"6.0 l/min"},
        {L"_velt_get_xyz_", L"Not Found"}, {L"_velt_arisel_", L"Not Found"}, {L"", L"Not Found"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m->GetValueText(c.command), c.text);
    m->SelectedTerritory = 1;  // left MCA territory
    EXPECT_EQ(m->GetValueText(L"_velt_arisel_"), L"MCA2 L");
    EXPECT_EQ(m->GetValueText(nullptr), L"Not Found");
}

TEST(ParamAccess, SliderRanges)
{
    auto m = CopyOfSettled();
    m->BaseRate = 66;
    m->SetpointOffset = 12;
    struct Case {
        const wchar_t* command;
        float lo, hi, value;
        int style;
    };
    // The _aseg_ sliders for CCP and R show the group chosen by SelectedGroup, and the last slider
    // shows 60 times the stored conductance.
    const Case cases[] = {
        {L"_prm_ctrl_lv_rate=_", 0, 150, 66, 3},
        {L"_prm_ctrl_lv_tact=_", 5, 15, m->ActivationTime, 2},
        {L"_prm_ctrl_aseg_CCP=_", -20, 80, m->SegmentGroupFactors[m->SelectedGroup].CCP, 2},
        {L"_prm_ctrl_aseg_R=_", 0.2f, 4, m->SegmentGroupFactors[m->SelectedGroup].R, 2},
        {L"_prm_ctrl_fluct_vresf=_", -0.5f, 10, m->RateJitter, 3},
        {L"_prm_ctrl_patho_MCS1-R_diam=_", 1, 4, 3.6f, 3},
        {L"_prm_ctrl_patho_ACA1-R_a1d=_", 0, 3, 2.6f, 3},
        {L"_prm_ctrl_patho_ACOA_acd=_", 0, 2.5f, 1.5f, 3},
        {L"_prm_ctrl_reg_pbaro=_", -50, 100, 12, 3},
        {L"_prm_ctrl_velt_abpfrq=_", 0.001f, 0.15f, m->MayerFrequency, 3},
        {L"_prm_ctrl_age=_", -2, 90, m->Age, 3},
        {L"_prm_ctrl_resp_freq=_", 0, 25, m->BaseRespRate, 3},
        {L"_prm_ctrl_gexer=_", 0, 20, m->LegExerciseGain, 2},
        {L"_prm_ctrl_gecicl=_", 0, 2, 60 * m->CollateralConductanceL, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case with value " << c.value);
        ParamRange r;
        ASSERT_TRUE(m->GetParamRange(c.command, &r));
        EXPECT_FLOAT_EQ(r.Minimum, c.lo);
        EXPECT_FLOAT_EQ(r.Maximum, c.hi);
        EXPECT_FLOAT_EQ(r.Value, c.value);
        EXPECT_EQ(r.Style, c.style);
    }
    // "_%s=" is a literal part of the command, not a format. The 40 is taken from the text
    // although the second argument is 0, and the slider then reads it back.
    m->OnPathologyCommand(L"_patho_ICA1-R_%s=40_", 0);
    ParamRange r;
    ASSERT_TRUE(m->GetParamRange(L"_prm_ctrl_patho_ICA1-R_%s=_", &r));
    EXPECT_FLOAT_EQ(r.Value, 40);

    // An "_aseg_" command without a known key leaves its preset and fails; so does "_emb_".
    ParamRange a;
    // The preset range is filled in although the call returns false, so a caller must go by the
    // result and not by the record.
    EXPECT_FALSE(m->GetParamRange(L"_prm_ctrl_aseg_Q=_", &a));
    EXPECT_FLOAT_EQ(a.Minimum, 0.25f);
    EXPECT_FLOAT_EQ(a.Maximum, 3);
    EXPECT_EQ(a.Style, 2);
    EXPECT_FALSE(m->GetParamRange(L"_prm_ctrl_emb_zz=_", &a));
    EXPECT_FALSE(m->GetParamRange(L"_prm_ctrl_nothing_", &a));
    EXPECT_TRUE(m->GetParamRange(L"_prm_lv_rate=_", nullptr));  // a missing record is not written
}

TEST(ParamAccess, SliderValuesAndTheirSentinels)
{
    auto m = CopyOfSettled();
    m->RateJitter = 2.5f;
    m->SetpointOffset = -7;
    // Answered as 45 below: the value is limited when it is read.
    m->BaseRespRate = 80;
    struct Case {
        const wchar_t* command;
        float value;
    };
    // An unknown key is answered differently by family: -1000000 for _lv_ and _aseg_, -100000 for
    // _reg_, and 0 for a command of no known family. A real setting may be negative, as -7 shows,
    // so these sentinels lie far outside the slider ranges.
    const Case cases[] = {
        {L"_prm_ctrl_fluct_vresf=_", 2.5f},
        {L"_prm_ctrl_lv_rate=_", m->BaseRate},
        {L"_prm_ctrl_lv_nokey=_", -1000000},
        {L"_prm_ctrl_aseg_nokey=_", -1000000},
        {L"_prm_ctrl_reg_ghyp=_", -100000},
        {L"_prm_ctrl_reg_pbaro=_", -7},
        {L"_prm_ctrl_resp_freq=_", 45},
        {L"_prm_age=_", -1},
        {L"_prm_ctrl_simspeed=_", 1000},
        {L"_prm_ctrl_unknown=_", 0},
        {L"_prm_ctrl_aseg_Cpe=_", m->PeripheralComplianceFactor},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(m->GetParamValue(c.command), c.value) << c.value;
}

TEST(ParamAccess, ToolStatesWithoutTrendMonitor)
{
    auto m = CopyOfSettled();
    m->StopFlag = 0;
    m->FastMode = 0;
    m->RespMode = 0;
    m->SetpointOffset = 25;
    struct Case {
        const wchar_t* command;
        int state;
    };
    // State 0 is a usable tool, 3 one that is switched on and 5 a disabled one. With the offset at
    // 25 its own tool is on and the opposite one disabled, while 0 stays usable as the way back.
    // The leg cuff is disabled for want of a trend monitor.
    const Case running[] = {
        {L"_velt_speedup=1_", 0},  {L"_velt_stop=2_", 0},  {L"_velt_vmr_rst_", 5},  {L"_resp_mode=4_", 0},
        {L"_velt_vmr_read=1_", 5}, {L"_reg_pbaro=25_", 3}, {L"_reg_pbaro=-25_", 5}, {L"_reg_pbaro=0_", 0},
        {L"_intrv_legcuff=2_", 5}, {L"_icp_csf+_", 0},     {L"_icp_pvi=1_", 5},     {L"_icp_dcsf+_", 0},
        {L"_velt_dev1=4_", 5},     {L"_velt_other_", 0},
    };
    for (const Case& c : running)
        EXPECT_EQ(m->GetCommandState(c.command), c.state) << c.state;

    m->FastMode = 1;
    m->SkipSeconds = 0;
    EXPECT_EQ(m->GetCommandState(L"_velt_speedup=1_"), 3);
    // Fast mode during a skip countdown does not show the tool as switched on.
    m->SkipSeconds = 5;
    EXPECT_EQ(m->GetCommandState(L"_velt_speedup=1_"), 0);
    m->RespMode = 4;
    EXPECT_EQ(m->GetCommandState(L"_resp_mode=4_"), 3);
    EXPECT_EQ(m->GetCommandState(L"_resp_mode=2_"), 0);
    // The offset need not match the tool's number: -30 switches on the tool for -25.
    m->SetpointOffset = -30;
    EXPECT_EQ(m->GetCommandState(L"_reg_pbaro=25_"), 5);
    EXPECT_EQ(m->GetCommandState(L"_reg_pbaro=-25_"), 3);

    m->StopFlag = 1;
    // Being stopped outranks being on: fast mode, breath mode 4 and the offset are still set, yet
    // their tools answer 5. _icp_pvi=1_ goes the other way and is usable only now.
    const Case stopped[] = {
        {L"_velt_speedup=1_", 5}, {L"_velt_stop=2_", 3}, {L"_resp_mode=4_", 5}, {L"_icp_csf+_", 5},
        {L"_icp_dcsf-_", 5},      {L"_icp_pvi=1_", 0},   {L"_icp_pvi=2_", 5},   {L"_reg_pbaro=0_", 5},
    };
    for (const Case& c : stopped)
        EXPECT_EQ(m->GetCommandState(c.command), c.state) << c.state;
}

TEST(ParamAccess, PageSwitches)
{
    // A global that outlives the model, so it is set here whatever earlier tests left in it.
    g_CbfShown = 0;
    auto m = CopyOfSettled();
    m->FastMode = 1;
    m->StopFlag = 0;
    m->Posture = 1;
    m->SlowSetpoint = 1;
    m->RespRate = 0;
    m->BwaveGain = 2;
    m->FluctGain = 0.5f;
    struct Case {
        const wchar_t* command;
        int checked;
    };
    const Case cases[] = {
        {L"_velt_speedup=2_", 1},        {L"_velt_stop=2_", 0},
        {L"_intrv_opos_stand_", 1},      {L"_intrv_opos_sup_", 0},
        {L"_reg_tbaro=2_", 0},           {L"_resp_mode=5_", 1},
        {L"_resp_mode=6_", 0},           {L"_prm_kbwav=2_", 1},
        {L"_prm_kpwav=2_", 0},           {L"_velt_turb=2_", m->TurbulenceOn},
        {L"_reg_baroreg=2_", m->BaroOn}, {L"_nothing_", 0},
        {L"_velt_music=100_", 0},        {L"_velt_cbf_display=2_", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m->IsCommandChecked(c.command), c.checked) << c.checked;

    // As a command, =1 shows the map and =2 toggles it; as a query, the =2 form reads the state
    // without changing it. The toggle at the end also leaves the global at 0.
    m->OnSimulationCommand(nullptr, L"_velt_cbf_display=1_");
    EXPECT_EQ(m->IsCommandChecked(L"_velt_cbf_display=2_"), 1);
    EXPECT_EQ(m->GetCommandState(L"_velt_cbf_display=2_"), 3);
    m->OnSimulationCommand(nullptr, L"_velt_cbf_display=2_");
    EXPECT_EQ(m->IsCommandChecked(L"_velt_cbf_display=2_"), 0);
}

TEST(ParamAccess, ProtocolToolStatesFollowTheTrendMonitor)
{
    auto m = CopyOfSettled();
    auto trdOwner = std::make_unique<CTrd>();  // the ring is too large for the stack
    CTrd& trd = *trdOwner;
    // The sixth pointer is the trend monitor. The model keeps the pointer, so later writes to trd
    // show in its answers.
    m->SetSiblings(nullptr, nullptr, nullptr, nullptr, nullptr, &trd, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
    trd.Shown = 1;
    m->StopFlag = 1;

    struct Case {
        const wchar_t* command;
        int marks;  // stored marks: 0 none, 1 the first, 2 both
        int breathPhase, manoeuvre, carVariant;
        int state;
    };
    // Readings go in order: number 1 needs an empty first mark, number 2 a stored one. Breath
    // phase 2 disables _vmr_read=2_ and enables _bhi_read=2_, and the variant chooses between the
    // _car_ and _ror_ readings. Manoeuvre state 2 blocks _car_read=1_, state 1 blocks
    // _ror_read=1_.
    const Case cases[] = {
        {L"_velt_vmr_read=1_", 0, 0, 0, 0, 0}, {L"_velt_vmr_read=2_", 0, 0, 0, 0, 5},
        {L"_velt_vmr_read=1_", 1, 0, 0, 0, 5}, {L"_velt_vmr_read=2_", 1, 0, 0, 0, 0},
        {L"_velt_vmr_read=2_", 1, 2, 0, 0, 5}, {L"_velt_vmr_read=3_", 1, 0, 0, 0, 0},
        {L"_velt_bhi_read=2_", 1, 1, 0, 0, 5}, {L"_velt_bhi_read=2_", 1, 2, 0, 0, 0},
        {L"_velt_car_read=1_", 0, 0, 0, 0, 0}, {L"_velt_car_read=2_", 0, 0, 0, 0, 5},
        {L"_velt_car_read=2_", 1, 0, 0, 0, 0}, {L"_velt_car_read=1_", 0, 0, 2, 0, 5},
        {L"_velt_car_read=1_", 0, 0, 0, 1, 5}, {L"_velt_ror_read=1_", 0, 0, 0, 0, 5},
        {L"_velt_ror_read=1_", 0, 0, 0, 1, 0}, {L"_velt_ror_read=1_", 0, 0, 1, 1, 5},
        {L"_velt_ror_read=2_", 1, 0, 2, 1, 0}, {L"_velt_vmr_rst_", 0, 0, 0, 0, 0},
        {L"_velt_car_rst_", 2, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A mark's number is its slot plus 1, with 0 for an empty slot. All five fields are
        // written for each case, so nothing carries over from the one before.
        trd.MarkNumber[0] = c.marks >= 1 ? 1 : 0;
        trd.MarkNumber[1] = c.marks >= 2 ? 2 : 0;
        trd.BreathHoldPhase = c.breathPhase;
        trd.ManoeuvreState = c.manoeuvre;
        trd.CarVariant = c.carVariant;
        EXPECT_EQ(m->GetCommandState(c.command), c.state)
            << "marks " << c.marks << " phase " << c.breathPhase << " manoeuvre " << c.manoeuvre
            << " variant " << c.carVariant;
    }

    // While the model runs the readings are disabled; the leg-cuff tool needs the CAR variant.
    m->StopFlag = 0;
    trd.CarVariant = 1;
    EXPECT_EQ(m->GetCommandState(L"_velt_vmr_read=1_"), 5);
    EXPECT_EQ(m->GetCommandState(L"_velt_ror_read=1_"), 5);
    EXPECT_EQ(m->GetCommandState(L"_intrv_legcuff=2_"), 0);
    // Usable in a running model without a monitor, the setpoint tool is disabled under this
    // variant.
    EXPECT_EQ(m->GetCommandState(L"_reg_pbaro=0_"), 5);
    EXPECT_EQ(m->IsCommandChecked(L"_trd_display=2_"), 1);
    trd.LogOption = 0;
    EXPECT_EQ(m->IsCommandChecked(L"_trd_log=2_"), 0);

    // The manoeuvre commands write the protocol state and place the averaging window.
    trd.CurrentTime = 42;
    trd.AnchorTime = -1;
    m->OnInterventionCommand(nullptr, L"_intrv_legcuff=1_");
    EXPECT_EQ(m->GetCommandState(L"_intrv_legcuff=2_"), 3);
    EXPECT_EQ(trd.ManoeuvreState, 2);
    EXPECT_FLOAT_EQ(trd.AnchorTime, 42);

    trd.CurrentTime = 50;
    trd.BreathHoldCounter = 99;
    m->OnRespirationCommand(L"_resp_mode=4_", 0);
    EXPECT_EQ(trd.BreathHoldPhase, 2);
    EXPECT_EQ(trd.BreathHoldCounter, 0);
    EXPECT_FLOAT_EQ(trd.AnchorTime, 50);
    // 1000 steps at one count per 10 make about 100, so the bound of 90 leaves some room.
    RunSeconds(*m, 1);
    EXPECT_GT(trd.BreathHoldCounter, 90);  // one count per 10 ms while the breath is held
    m->OnRespirationCommand(L"_resp_mode=3_", 0);
    EXPECT_EQ(trd.BreathHoldPhase, 1);

    trd.MarkNumber[0] = 1;
    trd.MarkNumber[1] = 2;
    trd.PviState = 1;
    m->OnSimulationCommand(nullptr, L"_velt_vmr_rst_");
    EXPECT_EQ(trd.MarkNumber[0], 0);
    EXPECT_EQ(trd.MarkNumber[1], 0);
    EXPECT_EQ(trd.ManoeuvreState, 0);
    EXPECT_EQ(trd.PviState, 0);

    // A big step of the setpoint from rest marks the trend; a slider does not.
    trd.CurrentTime = 60;
    // Put back to 0 before each command so that both make the same step of 30. Only the form
    // differs: the first carries the number in its text, the slider passes it as the argument and
    // leaves the anchor at 60.
    m->SetpointOffset = 0;
    m->OnRegulationCommand(L"_reg_pbaro=30_", 0);
    EXPECT_FLOAT_EQ(trd.AnchorTime, 60);
    trd.CurrentTime = 70;
    m->SetpointOffset = 0;
    m->OnRegulationCommand(L"_reg_ctrl_pbaro=_", 30);
    EXPECT_FLOAT_EQ(trd.AnchorTime, 60);
    // The monitor is declared after the model and so destroyed before it; the model must let go of
    // the pointer first.
    m->SetSiblings(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
}
