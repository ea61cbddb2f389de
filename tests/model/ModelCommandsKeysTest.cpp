// Keys of the model's command groups: each key's limits, the switches, the
// slider form and the run-control keys.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ModelTestSupport.h"

using namespace Compartment;

namespace {

// Command strings are sent to one handler at a time and the public fields they should change are
// read back. Send hides the handlers' different signatures and return types, so tables can name a
// group, a key and a pointer to the field. Tests begin with a copy of the settled model, which
// keeps them independent of each other. Within a test the commands often build on one another, so
// their order is part of the check. Most fields are read without stepping the model, since the
// handler sets them before it returns.
enum class Group { Prm, Patho, Intrv, Reg, Resp, Icp, Velt };

// Handlers that return bool are mapped to 1 and 0, so callers see one result type. The slider
// reaches just the four handlers that take one and is dropped for the rest.
int Send(CCirculationModel& m, Group g, const wchar_t* text, float slider = 0)
{
    switch (g) {
    case Group::Prm: return m.OnParameterCommand(nullptr, text, slider);
    case Group::Patho: return m.OnPathologyCommand(text, slider) ? 1 : 0;
    case Group::Intrv: return m.OnInterventionCommand(nullptr, text) ? 1 : 0;
    case Group::Reg: return m.OnRegulationCommand(text, slider);
    case Group::Resp: return m.OnRespirationCommand(text, slider);
    case Group::Icp: return m.OnIcpCommand(nullptr, text);
    case Group::Velt: return m.OnSimulationCommand(nullptr, text) ? 1 : 0;
    }
    return 0;
}

using FloatField = float CCirculationModel::*;

// One row of the range test. The test appends the number and a closing underscore to the key, and
// reads the result through the member pointer. A row fits only a key that stores its number
// unscaled in a float field.
struct LimitCase {
    Group group;
    std::wstring key;  // command text up to and including the "="
    FloatField field;
    float lo, hi;  // the key's range
};

}  // namespace

TEST(ModelCommandKeys, ValuesAreLimitedToEachKeysRange)
{
    using M = CCirculationModel;
    // To add a key, give the limits as the field holds them. Some keys need their section word,
    // such as "_lv_" or "_fluct_", and two groups may reach the same field, as both "_exer=" rows
    // do.
    const LimitCase cases[] = {
        {Group::Prm, L"_prm_tpr=", &M::TprFactor, 0.25f, 2.5f},
        {Group::Prm, L"_prm_lv_fmax=", &M::BaseFmax, 1, 20},
        {Group::Prm, L"_prm_lv_vcemax=", &M::BaseVcemax, 0.5f, 5},
        {Group::Prm, L"_prm_lv_rate=", &M::BaseRate, 20, 300},
        {Group::Prm, L"_prm_lv_pla=", &M::FillingPressure, -5, 20},
        {Group::Prm, L"_prm_lv_kdash=", &M::DashpotFactor, 0, 16},
        {Group::Prm, L"_prm_lv_clv=", &M::SeriesCompliance, 0, 4},
        {Group::Prm, L"_prm_lv_vlvm=", &M::MaxLvVolume, 100, 400},
        {Group::Prm, L"_prm_lv_tact=", &M::ActivationTime, 5, 15},
        {Group::Prm, L"_prm_aseg_Cao=", &M::AortaComplianceFactor, 0.4f, 2},
        {Group::Prm, L"_prm_aseg_Cpe=", &M::PeripheralComplianceFactor, 0.4f, 2.5f},
        {Group::Prm, L"_prm_fluct_kbwav=", &M::BwaveGain, 0, 10},
        {Group::Prm, L"_prm_fluct_kpwav=", &M::FluctGain, 0, 10},
        {Group::Prm, L"_prm_fluct_vresf=", &M::RateJitter, 0, 10},
        {Group::Prm, L"_prm_fluct_kthp=", &M::ThoracicPump, 0, 10},
        {Group::Prm, L"_prm_gexer=", &M::LegExerciseGain, 0, 20},
        {Group::Prm, L"_prm_exer=", &M::ExerciseSetting, 0, 70},
        {Group::Prm, L"_prm_pwdv=", &M::DemoVelocity, -1, 1},
        {Group::Intrv, L"_intrv_klegco2=", &M::LegCuffCo2Gain, 0, 10},
        {Group::Intrv, L"_intrv_exer=", &M::ExerciseSetting, 0, 70},
        {Group::Intrv, L"_intrv_3H=", &M::HyperLevel, 0, 100},
        {Group::Reg, L"_reg_pbaro=", &M::SetpointOffset, -50, 100},
        {Group::Reg, L"_reg_ghyp=", &M::HyperperfusionGain, 0.75f, 1.5f},
        {Group::Resp, L"_resp_co2=", &M::InspiredCO2, 0, 50},
        {Group::Resp, L"_resp_freq=", &M::BaseRespRate, 0, 45},
        {Group::Icp, L"_icp_pcsf=", &M::CsfOutflowPressure, 0, 100},
        {Group::Icp, L"_icp_qcsf=", &M::CsfProduction, 0, 2},
        {Group::Icp, L"_icp_cardv=", &M::CardiacVolumeGain, 0, 20},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.key.begin(), c.key.end()));
        // A new copy for each key keeps the effects of earlier rows out, while the five probes of
        // one key share it.
        auto m = CopyOfSettled();
        const float mid = (c.lo + c.hi) / 2;
        const struct {
            // The order matters: before each value beyond a limit the field holds the opposite
            // limit, so a command that was ignored would fail. For "_tpr=" the probes are 1.375,
            // 0.25, 2.5, then -999.75, which must give 0.25, and 1002.5, which must give 2.5.
            float sent, expected;
        } probes[] = {{mid, mid}, {c.lo, c.lo}, {c.hi, c.hi}, {c.lo - 1000, c.lo}, {c.hi + 1000, c.hi}};
        for (const auto& p : probes) {
            // to_wstring writes six decimals, such as "1.375000", which is finer than the
            // tolerance below.
            const std::wstring text = c.key + std::to_wstring(p.sent) + L"_";
            Send(*m, c.group, text.c_str());
            // The tolerance grows with the value: about 0.0001 near zero and 0.03 at 300.
            EXPECT_NEAR((*m).*c.field, p.expected, 1e-4f * (1 + std::fabs(p.expected))) << "sent " << p.sent;
        }
    }
}

TEST(ModelCommandKeys, KeysWithoutStatedRangesAreLimitedToo)
{
    auto m = CopyOfSettled();
    // Arteriovenous malformation: a negative value would give the root of a negative number.
    EXPECT_TRUE(m->OnPathologyCommand(L"_patho_MCA2-R_avm=-50_", 0));
    EXPECT_FLOAT_EQ(m->ShuntConductance[Mca2R], 0.0f);
    EXPECT_FLOAT_EQ(m->VelocityFactor[Mca2R], 1.0f);
    m->OnPathologyCommand(L"_patho_MCA2-R_avm=100000_", 0);
    // The number is first limited to 100 and then scaled, which gives about 1.6667.
    EXPECT_NEAR(m->ShuntConductance[Mca2R], 100 * 0.016667f, 1e-4f);

    // The setpoint can never be driven to or below zero.
    m->OnRegulationCommand(L"_reg_pbaro=-500_", 0);
    EXPECT_FLOAT_EQ(m->SetpointOffset, -50.0f);
    EXPECT_GT(m->MapSetpoint, 0.0f);

    // Effector gain and rate, and the overall gain and filter.
    m->OnRegulationCommand(L"_reg_baro=2_k=1000_w=1000_", 0);
    EXPECT_EQ(m->SelectedEffector, 2);
    EXPECT_LE(m->BaroreflexController[2][4], 1.0f);
    EXPECT_LE(m->BaroreflexController[2][5], 0.1f);
    // 9 names no effector, so the same two keys now act on the overall gain and filter, and the
    // selection stays at 2.
    m->OnRegulationCommand(L"_reg_baro=9_k=-4_w=77_", 0);
    EXPECT_EQ(m->SelectedEffector, 2);
    EXPECT_GE(m->BaroGain, 0.0f);
    EXPECT_LE(m->BaroFilter, 0.1f);
    // The extreme settings from above are still in force; the loop has to run with them without
    // losing the heart rate.
    RunSeconds(*m, 5);
    EXPECT_TRUE(std::isfinite(m->HeartRate));
    EXPECT_GT(m->HeartRate, 0.0f);
}

TEST(ModelCommandKeys, BaroEffectorOrOverallGain)
{
    auto m = CopyOfSettled();
    m->OnRegulationCommand(L"_reg_baro=7_k=0.5_", 0);
    EXPECT_FLOAT_EQ(m->BaroGain, 0.5f);
    EXPECT_EQ(m->SelectedEffector, 1);  // unchanged from the reset value
    m->OnRegulationCommand(L"_reg_baro=0_k=0.05_w=0.01_", 0);
    EXPECT_EQ(m->SelectedEffector, 0);
    EXPECT_FLOAT_EQ(m->BaroreflexController[0][4], 0.05f);
    EXPECT_FLOAT_EQ(m->BaroreflexController[0][5], 0.01f);
    // Writing one effector's gain must leave the overall gain from the first command alone.
    EXPECT_FLOAT_EQ(m->BaroGain, 0.5f);
}

TEST(ModelCommandKeys, SwitchesFollowOffOnToggle)
{
    using M = CCirculationModel;
    struct Case {
        Group group;
        std::wstring key;
        int M::*field;
    };
    const Case cases[] = {
        {Group::Intrv, L"_intrv_legcuff=", &M::LegCuffOn}, {Group::Intrv, L"_intrv_cuffR=", &M::ArmCuffR},
        {Group::Intrv, L"_intrv_cuffL=", &M::ArmCuffL},    {Group::Reg, L"_reg_baroreg=", &M::BaroOn},
        {Group::Reg, L"_reg_tbaro=", &M::SlowSetpoint},    {Group::Reg, L"_reg_autoreg=", &M::AutoregOn},
        {Group::Velt, L"_velt_turb=", &M::TurbulenceOn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.key.begin(), c.key.end()));
        auto m = CopyOfSettled();
        // The values run in sequence on one model. 2 is sent twice and must flip the switch both
        // ways. 7 comes after 1, so the 0 shows that it switches off and isn't ignored; -1 then
        // has to stay at 0, which rules out a toggle for odd numbers.
        const struct {
            int n, expected;
        } steps[] = {{1, 1}, {0, 0}, {2, 1}, {2, 0}, {1, 1}, {7, 0}, {-1, 0}};
        for (const auto& s : steps) {
            Send(*m, c.group, (c.key + std::to_wstring(s.n) + L"_").c_str());
            EXPECT_EQ((*m).*c.field, s.expected) << "switch value " << s.n;
        }
    }
}

TEST(ModelCommandKeys, SliderValueReplacesTheNumberAndServesOneSection)
{
    auto m = CopyOfSettled();
    const float tpr = m->TprFactor;
    // The slider's 77 wins over the 10 in the text, and the "_lv_" section is the one served, so
    // "_tpr=2" has no effect.
    EXPECT_EQ(m->OnParameterCommand(nullptr, L"_prm_ctrl_lv_rate=10_tpr=2_", 77), 1);
    EXPECT_FLOAT_EQ(m->BaseRate, 77);
    EXPECT_FLOAT_EQ(m->TprFactor, tpr);  // not in the chosen section
    // The key needs no number of its own here, and the slider value is limited like a typed one:
    // 1000 becomes 300.
    m->OnParameterCommand(nullptr, L"_prm_ctrl_lv_rate=_", 1000);
    EXPECT_FLOAT_EQ(m->BaseRate, 300);

    // No section word: the first general key in table order only.
    m->OnParameterCommand(nullptr, L"_prm_ctrl_abpfrq=_tpr=_", 1.5f);
    EXPECT_FLOAT_EQ(m->TprFactor, 1.5f);
    m->OnParameterCommand(nullptr, L"_prm_ctrl_tpr=_age=_", 0.5f);
    EXPECT_FLOAT_EQ(m->TprFactor, 1.5f);
    // The slider's 0.5 lies below the lowest age and ends at 20.
    EXPECT_FLOAT_EQ(m->Age, 20.0f);

    m->OnParameterCommand(nullptr, L"_prm_ctrl_fluct_vresf=_", 4);
    EXPECT_FLOAT_EQ(m->RateJitter, 4);

    // Without "_prm_" and without a slider nothing happens.
    EXPECT_EQ(m->OnParameterCommand(nullptr, L"_lv_rate=99_", 0), 0);
    EXPECT_FLOAT_EQ(m->BaseRate, 300);

    // "_nonlinear_" only without a slider.
    const int law = m->NonLinearBeds;
    m->OnParameterCommand(nullptr, L"_prm_ctrl_nonlinear_", 1);
    EXPECT_EQ(m->NonLinearBeds, law);
    EXPECT_EQ(m->OnParameterCommand(nullptr, L"_prm_nonlinear_", 0), 1);
    EXPECT_EQ(m->NonLinearBeds, law ? 0 : 1);

    // Inner groups take the whole part.
    m->OnParameterCommand(nullptr, L"_prm_ctrl_resp_freq=_", 12);
    EXPECT_FLOAT_EQ(m->BaseRespRate, 12);
    m->OnParameterCommand(nullptr, L"_prm_ctrl_reg_pbaro=_", 30);
    EXPECT_FLOAT_EQ(m->SetpointOffset, 30);
}

TEST(ModelCommandKeys, GeneralKeysReadTheFirstNumberOfThePart)
{
    auto m = CopyOfSettled();
    // Both keys read 1.5, the first number after "_prm_"; the 60 is not used. General keys are
    // therefore best sent one per command, as in the next one.
    m->OnParameterCommand(nullptr, L"_prm_tpr=1.5_age=60_", 0);
    EXPECT_FLOAT_EQ(m->TprFactor, 1.5f);
    EXPECT_FLOAT_EQ(m->Age, 20.0f);  // 1.5 limited to 16 by the key and to 20 by the age table

    m->OnParameterCommand(nullptr, L"_prm_age=35_", 0);
    EXPECT_FLOAT_EQ(m->Age, 35.0f);
    EXPECT_NEAR(m->MaxLvVolume, 200.0f, 1e-3f);
}

TEST(ModelCommandKeys, MayerWaveFrequency)
{
    auto m = CopyOfSettled();
    // This key can't start the wave, only retune a running one; "_velt_abpfrq=" below switches it
    // on.
    EXPECT_EQ(m->OnParameterCommand(nullptr, L"_prm_abpfrq=0.05_", 0), 0);  // wave off: nothing
    EXPECT_FALSE(m->MayerOn);

    m->OnSimulationCommand(nullptr, L"_velt_abpfrq=0.3_");
    EXPECT_EQ(m->MayerOn, 1);
    // The two handlers limit the frequency differently: 0.3 becomes 0.2 here, while 0.5 through
    // "_prm_" further down becomes 0.125.
    EXPECT_FLOAT_EQ(m->MayerFrequency, 0.2f);
    EXPECT_NEAR(m->MayerFactor, 1.9f, 1e-5f);

    // Too low a frequency is refused by "_prm_" and the old one stays. The same 0.003 sent through
    // "_velt_" at the end switches the wave off and sets the frequency to 0.
    EXPECT_EQ(m->OnParameterCommand(nullptr, L"_prm_abpfrq=0.003_", 0), 0);
    EXPECT_FLOAT_EQ(m->MayerFrequency, 0.2f);
    m->OnParameterCommand(nullptr, L"_prm_abpfrq=0.5_", 0);
    EXPECT_FLOAT_EQ(m->MayerFrequency, 0.125f);

    m->OnSimulationCommand(nullptr, L"_velt_abpfrq=0.1_amp=80_");
    EXPECT_FLOAT_EQ(m->MayerAmplitude, 50.0f);
    m->OnSimulationCommand(nullptr, L"_velt_abpfrq=0.003_");
    EXPECT_EQ(m->MayerOn, 0);
    EXPECT_FLOAT_EQ(m->MayerFrequency, 0.0f);
}

TEST(ModelCommandKeys, SegmentFactorsChangeTheSelectedGroup)
{
    auto m = CopyOfSettled();
    // The factors belong to the group selected at the time of the command, so its index is read
    // first.
    const int g = m->SelectedGroup;
    m->OnParameterCommand(nullptr, L"_prm_aseg_R=9_", 0);
    EXPECT_FLOAT_EQ(m->SegmentGroupFactors[g].R, 5.0f);
    m->OnParameterCommand(nullptr, L"_prm_aseg_CCP=-40_", 0);
    EXPECT_FLOAT_EQ(m->SegmentGroupFactors[g].CCP, -10.0f);
    m->OnParameterCommand(nullptr, L"_prm_gecicr=3_", 0);
    // The conductance keys store the number divided by 60: 3 gives 0.05. For the left side 30 is
    // first limited to 5, which gives about 0.0833.
    EXPECT_NEAR(m->CollateralConductanceR, 0.05f, 1e-6f);
    m->OnParameterCommand(nullptr, L"_prm_gecicl=30_", 0);
    EXPECT_NEAR(m->CollateralConductanceL, 5.0f / 60, 1e-6f);
}

TEST(ModelCommandKeys, InterventionsAndHypertensionTherapy)
{
    auto m = CopyOfSettled();
    // Posture also sets the filling pressure, 1 standing and 5 supine, so these keys overwrite a
    // value set with "_lv_pla=".
    m->OnInterventionCommand(nullptr, L"_intrv_opos_stand_");
    EXPECT_EQ(m->Posture, 1);
    EXPECT_FLOAT_EQ(m->FillingPressure, 1.0f);
    m->OnInterventionCommand(nullptr, L"_intrv_opos_sup_");
    EXPECT_EQ(m->Posture, 0);
    EXPECT_FLOAT_EQ(m->FillingPressure, 5.0f);

    // The level is a percentage of 85 mmHg: 50 raises the setpoint by 42.5 above its base.
    m->OnInterventionCommand(nullptr, L"_intrv_3H=50_");
    EXPECT_FLOAT_EQ(m->SetpointOffset, 0.85f * 50);
    EXPECT_FLOAT_EQ(m->MapSetpoint, m->BaseSetpoint + 0.85f * 50);
    m->OnInterventionCommand(nullptr, L"_intrv_d3H=500_");  // limited to 85 mmHg
    EXPECT_FLOAT_EQ(m->SetpointOffset, 85.0f);
    // The level follows the offset back: 85 / 0.85 = 100. Both fields have to stay in step
    // whichever of the two keys is used.
    EXPECT_NEAR(m->HyperLevel, 100.0f, 1e-3f);
    m->OnInterventionCommand(nullptr, L"_intrv_d3H=-500_");
    EXPECT_FLOAT_EQ(m->SetpointOffset, 0.0f);

    m->OnInterventionCommand(nullptr, L"_intrv_visual=1.3_");
    // The visual key writes field 9 of territories 4 and 5 together; a negative number ends at 0.
    EXPECT_FLOAT_EQ(m->TerritoryRecord[4][9], 1.3f);
    EXPECT_FLOAT_EQ(m->TerritoryRecord[5][9], 1.3f);
    m->OnInterventionCommand(nullptr, L"_intrv_visual=-7_");
    EXPECT_FLOAT_EQ(m->TerritoryRecord[4][9], 0.0f);
}

TEST(ModelCommandKeys, RespirationModes)
{
    struct Case {
        const wchar_t* text;
        int mode;
        float rate, inspired;
    };
    // Choosing a mode also sets the breathing rate and the inspired CO2, so values set earlier by
    // hand are replaced. Modes 4 and 5 stop breathing with a rate of 0, and a negative mode acts
    // like 0.
    const Case cases[] = {
        {L"_resp_mode=1_", 1, 10, 0}, {L"_resp_mode=2_", 2, 10, 36}, {L"_resp_mode=3_", 3, 17, 0},
        {L"_resp_mode=4_", 4, 0, 0},  {L"_resp_mode=5_", 5, 0, 0},   {L"_resp_mode=6_", 6, 15, 0},
        {L"_resp_mode=0_", 0, 10, 0}, {L"_resp_mode=-3_", 0, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.text).size() << " chars, mode " << c.mode);
        auto m = CopyOfSettled();
        EXPECT_EQ(m->OnRespirationCommand(c.text, 0), 1);
        EXPECT_EQ(m->RespMode, c.mode);
        EXPECT_FLOAT_EQ(m->BaseRespRate, c.rate);
        EXPECT_FLOAT_EQ(m->InspiredCO2, c.inspired);
        if (c.mode > 0) {
            // At rate 10 the step is about 0.01047, so 600 steps make one full turn of 2 pi. Mode
            // 0 is left out of this check.
            EXPECT_NEAR(m->RespPhaseStep, c.rate * 2 * 3.14159265f / 6000, 1e-7f);
        }
    }
    auto m = CopyOfSettled();
    m->OnRespirationCommand(L"_resp_mode=5_", 0);
    EXPECT_FLOAT_EQ(m->BreathHoldLimit, 45);
    m->OnRespirationCommand(L"_resp_mode=4_", 0);
    EXPECT_FLOAT_EQ(m->BreathHoldLimit, 55);

    // Paced breathing toggles back to normal breathing.
    m->OnRespirationCommand(L"_resp_mode=6_", 0);
    EXPECT_EQ(m->RespMode, 6);
    // With mode 6 active, 9 acts like a second request for it and so returns to mode 1 at rate 10.
    m->OnRespirationCommand(L"_resp_mode=9_", 0);
    EXPECT_EQ(m->RespMode, 1);
    EXPECT_FLOAT_EQ(m->BaseRespRate, 10);

    // "_co2=" only without "_mode=".
    m->OnRespirationCommand(L"_resp_mode=3_co2=40_", 0);
    EXPECT_FLOAT_EQ(m->InspiredCO2, 0);
    // Sent alone, the CO2 key also leaves the current mode: 3 becomes 0.
    m->OnRespirationCommand(L"_resp_co2=40_", 0);
    EXPECT_EQ(m->RespMode, 0);
    EXPECT_FLOAT_EQ(m->InspiredCO2, 40);
    m->OnRespirationCommand(L"_resp_ctrl_freq=3_", 20);
    EXPECT_FLOAT_EQ(m->SetRespRate, 20);
}

TEST(ModelCommandKeys, IntracranialKeys)
{
    auto m = CopyOfSettled();
    // Keep the resting values; the next two commands must leave all three fields as they were.
    const float g = m->CsfConductance, e = m->IcpElastance, scale = m->IcpScale;
    // Zero and negative numbers are refused with a result of 0, not limited. The balance pressure
    // divides production by this conductance, so it must not become zero.
    EXPECT_EQ(m->OnIcpCommand(nullptr, L"_icp_gcsf=0_"), 0);
    EXPECT_EQ(m->OnIcpCommand(nullptr, L"_icp_eicp=-1_"), 0);
    EXPECT_FLOAT_EQ(m->CsfConductance, g);
    EXPECT_FLOAT_EQ(m->IcpElastance, e);
    EXPECT_FLOAT_EQ(m->IcpScale, scale);

    m->OnIcpCommand(nullptr, L"_icp_gcsf=5000_");
    EXPECT_FLOAT_EQ(m->CsfConductance, 2.0f);
    // 0.5 would itself lie between the limits 0.001 and 2, so ending at the lower one shows that
    // the number is converted before it is limited.
    m->OnIcpCommand(nullptr, L"_icp_gcsf=0.5_");
    EXPECT_FLOAT_EQ(m->CsfConductance, 0.001f);
    m->OnIcpCommand(nullptr, L"_icp_eicp=5_");
    EXPECT_FLOAT_EQ(m->IcpElastance, 0.2f);
    // The scale is worked out again from the new elastance: 10 / exp(6.5) is about 0.015. Setting
    // the elastance field directly would leave the two out of step.
    m->OnIcpCommand(nullptr, L"_icp_eicp=0.1_");
    EXPECT_NEAR(m->IcpScale, 10.0f / std::exp(6.5f), 1e-6f);

    // Starting just under the upper limit lets a few key presses reach it. Twelve presses down
    // then go past zero, where the volume has to stop.
    m->BolusVolume = 9;
    for (int i = 0; i < 3; ++i)
        m->OnIcpCommand(nullptr, L"_icp_dcsf+_");
    EXPECT_FLOAT_EQ(m->BolusVolume, 10);
    for (int i = 0; i < 12; ++i)
        m->OnIcpCommand(nullptr, L"_icp_dcsf-_");
    EXPECT_FLOAT_EQ(m->BolusVolume, 0);
    EXPECT_EQ(m->ReadoutRefresh, 1);
    EXPECT_EQ(m->OnIcpCommand(nullptr, L"_icp_pvi=1_"), 0);  // a protocol reading only
}

TEST(ModelCommandKeys, RunControl)
{
    auto m = CopyOfSettled();
    // A skip lasts 1 to 600 seconds. The one-second skip leaves turbo mode off and the longest
    // switches it on.
    m->OnSimulationCommand(nullptr, L"_velt_skip=0_");
    EXPECT_EQ(m->SkipSeconds, 1);
    EXPECT_EQ(m->FastMode, 1);
    EXPECT_EQ(m->TurboMode, 0);
    m->OnSimulationCommand(nullptr, L"_velt_skip=5000_");
    EXPECT_EQ(m->SkipSeconds, 600);
    EXPECT_EQ(m->TurboMode, 1);

    EXPECT_TRUE(m->OnSimulationCommand(nullptr, L"_velt_ffwd=20_"));
    EXPECT_EQ(m->FastForwardSeconds, 20);
    EXPECT_EQ(m->FastMode, 1);
    // The skip before left turbo mode on, so this shows that fast forward turns it off.
    EXPECT_EQ(m->TurboMode, 0);
    m->OnSimulationCommand(nullptr, L"_velt_ffwd=7_");  // a second one restarts the countdown
    EXPECT_EQ(m->FastForwardSeconds, 7);
    m->OnSimulationCommand(nullptr, L"_velt_ffwd=-9_");
    EXPECT_EQ(m->FastForwardSeconds, 0);

    EXPECT_TRUE(m->OnSimulationCommand(nullptr, L"_velt_speedup=0_"));
    EXPECT_EQ(m->FastMode, 0);
    EXPECT_TRUE(m->OnSimulationCommand(nullptr, L"_velt_stop=1_"));
    EXPECT_EQ(m->StopFlag, 1);
    EXPECT_TRUE(m->OnSimulationCommand(nullptr, L"_velt_stop=0_"));
    EXPECT_EQ(m->StopFlag, 0);

    // Set by hand so that the reset to 0 is visible.
    m->TimerSeconds = 12;
    EXPECT_TRUE(m->OnSimulationCommand(nullptr, L"_velt_timerst_turb=0_"));
    EXPECT_EQ(m->TimerSeconds, 0);
    EXPECT_EQ(m->TurbulenceOn, 1);  // the command ended at "_timerst"
    const int eca = m->EcaFollowsCca;
    EXPECT_TRUE(m->OnSimulationCommand(nullptr, L"_velt_ECAcomp_"));
    EXPECT_EQ(m->EcaFollowsCca, eca ? 0 : 1);

    m->SelectedTerritory = -1;
    // The number is a step, not an index: -1 + 1 gives 0, and one step back from 0 wraps round to
    // 7. The handler returns false here although the selection changed.
    EXPECT_FALSE(m->OnSimulationCommand(nullptr, L"_velt_arisel=1_"));
    EXPECT_EQ(m->SelectedTerritory, 0);
    m->OnSimulationCommand(nullptr, L"_velt_arisel=-1_");
    EXPECT_EQ(m->SelectedTerritory, 7);
}

TEST(ModelCommandKeys, ResetKeyPutsTheModelBack)
{
    auto m = CopyOfSettled();
    // Both factors are moved away from 1 directly, without a command, so the reset alone accounts
    // for their return. It reports false even though it acted.
    m->TprFactor = 2.0f;
    m->HyperperfusionGain = 0.5f;
    EXPECT_FALSE(m->OnSimulationCommand(nullptr, L"_velt_reset_"));
    EXPECT_FLOAT_EQ(m->TprFactor, 1.0f);
    EXPECT_FLOAT_EQ(m->HyperperfusionGain, 1.0f);
}

TEST(ModelCommandKeys, SettleRunsTheirStepCount)
{
    auto m = CopyOfSettled();
    // Start with both modes off, so that a settle run that leaves either one on is noticed.
    m->FastMode = m->TurboMode = 0;
    struct Case {
        const wchar_t* text;
        long long steps;
    };
    const Case cases[] = {
        {L"_velt_settle=0_", 1001}, {L"_velt_settle=-4_", 1001}, {L"_velt_settle=2_", 2001}};
    for (const Case& c : cases) {
        const long long before = ModelMilliseconds(*m);
        m->OnSimulationCommand(nullptr, c.text);
        EXPECT_EQ(ModelMilliseconds(*m) - before, c.steps);
        EXPECT_EQ(m->FastMode, 0);
        EXPECT_EQ(m->TurboMode, 0);
    }

    const long long before = ModelMilliseconds(*m);
    m->OnIcpCommand(nullptr, L"_icp_setpcsf=20_");
    // Setting the outflow pressure includes a settle run of 60 seconds, again with one extra step,
    // so this command is far slower than "_icp_pcsf=".
    EXPECT_EQ(ModelMilliseconds(*m) - before, 60001);
    EXPECT_FLOAT_EQ(m->CsfOutflowPressure, 20);
    EXPECT_EQ(m->SettleRun, 0);
    EXPECT_EQ(m->FastMode, 0);
    // The settled balance: outflow pressure plus production over conductance.
    EXPECT_NEAR(m->Icp, 20 + m->CsfProduction / m->CsfConductance, 3.0f);
}

TEST(ModelCommandKeys, UnknownAndMalformedTextChangesNothing)
{
    // Each text lacks something a command needs: the prefix, a key, a number or a known
    // compartment. "_prm_lv_ratex_" contains "_rate" but not "_rate=", so it must not match.
    const wchar_t* texts[] = {
        L"",
        L"_",
        L"_prm_",
        L"_prm_lv_",
        L"_patho_%s=50_",
        L"%s=5",
        L"_spasm=9",
        L"_patho_XYZ9-Q_spasm=50_",
        L"_patho_XYZ9-Q_%s=70_",
        L"_patho_qq_%as=100_",
        L"_patho_nobody_diam=1_",
        L"_resp_",
        L"_icp_",
        L"_velt_",
        L"_reg_",
        L"_intrv_",
        L"_prm_lv_ratex_",
        L"_baro=",
        L"=",
        L"_%s=",
    };
    for (const wchar_t* text : texts) {
        SCOPED_TRACE(testing::Message() << "text of " << std::wstring(text).size() << " chars");
        // A new pair of copies for each text ties a change to the text that caused it.
        auto m = CopyOfSettled();
        const auto before = std::make_unique<CCirculationModel>(*m);
        m->OnParameterCommand(nullptr, text, 0);
        m->OnPathologyCommand(text, 0);
        m->OnInterventionCommand(nullptr, text);
        m->OnRegulationCommand(text, 0);
        m->OnRespirationCommand(text, 0);
        m->OnIcpCommand(nullptr, text);
        m->OnSimulationCommand(nullptr, text);
        for (int c = 0; c < CompartmentCount; ++c) {
            // Exact comparison is right here, because the model isn't stepped and an untouched
            // field keeps its very value.
            EXPECT_EQ(m->Stenosis[c], before->Stenosis[c]) << "compartment " << c;
            EXPECT_EQ(m->Resistance[c], before->Resistance[c]) << "compartment " << c;
            EXPECT_EQ(m->DiameterStenosis[c], before->DiameterStenosis[c]) << "compartment " << c;
        }
        EXPECT_EQ(m->SpasmFlagR, before->SpasmFlagR);
        EXPECT_EQ(m->SpasmFlagL, before->SpasmFlagL);
        EXPECT_EQ(m->BaseRate, before->BaseRate);
        // Equal model time shows that none of the texts started a settle run.
        EXPECT_EQ(ModelMilliseconds(*m), ModelMilliseconds(*before));
    }
}
