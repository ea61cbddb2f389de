// Random and mutated command strings built from the real keys: whatever the
// text, the model keeps running with finite values.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ModelTestSupport.h"

namespace {

// Pseudo-random command strings are assembled from the tables below, damaged a little, and sent to
// all seven command handlers and the query methods of one model. The model is stepped between
// strings and runs on afterwards, and its arrays, records and scalars are then searched for a
// value that is not finite. Because the same model takes every string, a failure may depend on the
// commands before it, not just on the last one. Keys that start long runs are filtered out and get
// a short test of their own with bad numbers.
constexpr int CommandCount = 3000;  // strings fed to the handlers
constexpr int StepsBetweenCommands = 2;
constexpr float FinalRunSeconds = 10;
// A fixed seed repeats the run, but only with the same standard library, since the distributions'
// algorithms are left to the implementation. Adding or moving a table entry also changes the
// strings that follow from it.
constexpr unsigned FuzzSeed = 20261218u;

// The empty prefix produces text that belongs to no command group.
const wchar_t* const Prefixes[] = {L"_prm_",   L"_patho_", L"_intrv_", L"_reg_", L"_resp_",
                                   L"_icp_",   L"_velt_",  L"_ctrl_",  L"_lv_",  L"_aseg_",
                                   L"_fluct_", L"_emb_",   L""};

// Keys without "=" get a value appended as well, so "_rsts_" can become "_rsts_50".
const wchar_t* const Keys[] = {
    L"_age=",       L"_tpr=",         L"_abpfrq=",  L"_gecicr=",  L"_gecicl=",   L"_fmax=",       L"_vcemax=",
    L"_rate=",      L"_pla=",         L"_kdash=",   L"_clv=",     L"_vlvm=",     L"_tact=",       L"_Cao=",
    L"_Cpe=",       L"_C=",           L"_L=",       L"_R=",       L"_D=",        L"_G=",          L"_A=",
    L"_CCP=",       L"_kbwav=",       L"_kpwav=",   L"_vresf=",   L"_kthp=",     L"_gexer=",      L"_exer=",
    L"_nonlinear_", L"_pwdv=",        L"_diam=",    L"_a1d=",     L"_acd=",      L"_spasm=",      L"_avm=",
    L"_%as=",       L"_%s=",          L"_rsts_",    L"_rstc_",    L"_opos_sup_", L"_opos_stand_", L"_visual=",
    L"_legcuff=",   L"_klegco2=",     L"_cuffR=",   L"_cuffL=",   L"_d3H=",      L"_3H=",         L"_baro=",
    L"_k=",         L"_w=",           L"_pbaro=",   L"_baroreg=", L"_tbaro=",    L"_autoreg=",    L"_ghyp=",
    L"_mode=",      L"_co2=",         L"_freq=",    L"_pcsf=",    L"_qcsf=",     L"_gcsf=",       L"_eicp=",
    L"_cardv=",     L"_dcsf+",        L"_dcsf-",    L"_csf+",     L"_csf-",      L"_pvi=",        L"_rstvar_",
    L"_skip=",      L"_ffwd=",        L"_speedup=", L"_stop=",    L"_timerst",   L"_ECAcomp_",    L"_turb=",
    L"_music=",     L"_cbf_display=", L"_vmr_",     L"_read=",    L"_rst_",      L"_rstcar",      L"_bhi_",
    L"_car_",       L"_ror_",         L"_amp=",     L"_arisel=",  L"_ebr=",      L"_dr=",
};

const wchar_t* const Names[] = {
    L"MCS1-R", L"MCS1-L", L"MCA1-R", L"MCA2-L", L"ACA1-R", L"ACA2-L", L"ACOA",   L"PCA1-R", L"PCA2-L",
    L"PCOA-R", L"BASA",   L"BASS",   L"ICAT-R", L"SIPH-L", L"ICA1-R", L"ICS1-L", L"CCA1-R", L"CCA3-L",
    L"ECA1-R", L"VA1-L",  L"SUBS-R", L"ICP",    L"CPP",    L"AORARC", L"ARAD-L", L"XXXX-R", L"",
};

// Besides ordinary numbers there are integers too long for 64 bits, a value just below the largest
// float, lone signs and points, words such as "nan", and delimiters where a number should stand.
const wchar_t* const Values[] = {
    L"0",
    L"1",
    L"2",
    L"-1",
    L"50",
    L"100",
    L"-100",
    L"0.5",
    L"-0.25",
    L"1e9",
    L"99999999999999999999",
    L"-99999999999999999999999999999999999999999999999",
    L"-",
    L"--5",
    L".",
    L"",
    L"3.4e38",
    L"nan",
    L"inf",
    L"1.5.5",
    L"=",
    L"_",
    L"7&_",
    L"0.004",
    L"85",
    L"600",
};

// Keys whose runs cost seconds (settle runs, resets) are tested on their own, not here.
bool IsCostly(const std::wstring& s)
{
    // The search is for substrings, so a costly key counts wherever it stands in the text. Keys
    // holds none of the three; the filter covers later additions and chance assembly.
    return s.find(L"_settle=") != std::wstring::npos || s.find(L"_setpcsf=") != std::wstring::npos ||
        s.find(L"_reset") != std::wstring::npos;
}

template<class T, std::size_t N>
const T& Pick(std::mt19937& rng, const T (&table)[N])
{
    // Both bounds of the distribution are inclusive, hence N - 1.
    return table[std::uniform_int_distribution<std::size_t>(0, N - 1)(rng)];
}

std::wstring RandomCommand(std::mt19937& rng)
{
    std::wstring s = Pick(rng, Prefixes);
    // Zero items leave the bare prefix, which may itself be empty, so the handlers also get the
    // empty string.
    const int items = std::uniform_int_distribution<int>(0, 4)(rng);
    for (int i = 0; i < items; ++i) {
        if (rng() % 2)
            s += Pick(rng, Names);
        s += Pick(rng, Keys);
        s += Pick(rng, Values);
        // One item in three ends without its underscore, so a following name is glued to the
        // value, as in "50MCA1-R".
        if (rng() % 3)
            s += L"_";
    }
    // Mutations: cut, drop, repeat or replace characters.
    const int mutations = std::uniform_int_distribution<int>(0, 3)(rng);
    // The empty check protects s.size() - 1, which would wrap to a huge index once a cut at
    // position 0 has emptied the string.
    for (int i = 0; i < mutations && !s.empty(); ++i) {
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, s.size() - 1)(rng);
        switch (rng() % 4) {
        case 0: s.resize(at); break;
        case 1: s.erase(at, 1); break;
        case 2: s.insert(at, 1, s[at]); break;
        // 25 is the number of characters in the literal without its terminator; change the two
        // together.
        default: s[at] = static_cast<wchar_t>(L" _=-.%&0123456789abcxyzRL"[rng() % 25]); break;
        }
    }
    return s;
}

// The prefix doesn't choose the handler: each one gets the text, so it must also cope with
// commands meant for the others. The queries come last and therefore see the state those commands
// left behind.
void SendEverywhere(CCirculationModel& m, const std::wstring& s, float slider)
{
    const wchar_t* t = s.c_str();
    m.OnParameterCommand(nullptr, t, slider);
    m.OnPathologyCommand(t, slider);
    m.OnInterventionCommand(nullptr, t);
    m.OnRegulationCommand(t, slider);
    m.OnRespirationCommand(t, slider);
    m.OnIcpCommand(nullptr, t);
    m.OnSimulationCommand(nullptr, t);
    ParamRange range;
    m.GetParamRange(t, &range);
    EXPECT_TRUE(std::isfinite(range.Minimum) && std::isfinite(range.Maximum) && std::isfinite(range.Value));
    EXPECT_TRUE(std::isfinite(m.GetParamValue(t)));
    // The text isn't compared; the call just has to return.
    m.GetValueText(t);
    const int state = m.GetCommandState(t);
    EXPECT_TRUE(state == 0 || state == 3 || state == 5);
    const int checked = m.IsCommandChecked(t);
    EXPECT_TRUE(checked == 0 || checked == 1);
}

// First element that is not finite in one of the public arrays, or an empty text.
std::string FirstNonFinite(const CCirculationModel& m)
{
    // The loop below reads CompartmentCount elements through each pointer, so an array listed here
    // must have at least that length.
    const struct {
        const char* name;
        const float* values;
    } arrays[] = {
        {"Pressure", m.Pressure},
        {"Flow", m.Flow},
        {"OutFlow", m.OutFlow},
        {"ShuntFlow", m.ShuntFlow},
        {"Perfusion", m.Perfusion},
        {"MeanVelocity", m.MeanVelocity},
        {"PeakVelocity", m.PeakVelocity},
        {"Volume", m.Volume},
        {"StenosisDrop", m.StenosisDrop},
        {"InvInertance", m.InvInertance},
        {"Elastance", m.Elastance},
        {"Resistance", m.Resistance},
        {"Stenosis", m.Stenosis},
        {"DiameterStenosis", m.DiameterStenosis},
        {"WallDamping", m.WallDamping},
        {"OutflowConductance", m.OutflowConductance},
        {"ToneFactor", m.ToneFactor},
        {"ShuntConductance", m.ShuntConductance},
        {"VelocityFactor", m.VelocityFactor},
        {"ClosingPressure", m.ClosingPressure},
        {"TonePressure", m.TonePressure},
        {"OutflowScale", m.OutflowScale},
        {"Area", m.Area},
        {"InvArea", m.InvArea},
        {"Radius", m.Radius},
        {"StenosisLength", m.StenosisLength},
        {"ReferenceVelocity", m.ReferenceVelocity},
        {"ProfileFactor", m.ProfileFactor},
    };
    for (const auto& a : arrays)
        for (int c = 0; c < CompartmentCount; ++c)
            if (!std::isfinite(a.values[c]))
                return std::string(a.name) + "[" + std::to_string(c) + "]";
    for (int t = 0; t < TerritoryCount; ++t)
        for (int f = 0; f < TerritoryFieldCount; ++f)
            if (!std::isfinite(m.TerritoryRecord[t][f]))
                return "TerritoryRecord[" + std::to_string(t) + "]";
    for (int e = 0; e < EffectorCount; ++e)
        for (int f = 0; f < BaroFieldCount; ++f)
            if (!std::isfinite(m.BaroreflexController[e][f]))
                return "BaroreflexController";
    const struct {
        const char* name;
        float value;
    } scalars[] = {
        {"HeartRate", m.HeartRate},
        {"MeanAbp", m.MeanAbp},
        {"CardiacOutput", m.CardiacOutput},
        {"Icp", m.Icp},
        {"PaCO2", m.PaCO2},
        {"EndTidalCO2", m.EndTidalCO2},
        {"LvVolume", m.LvVolume},
        {"LvPressure", m.LvPressure},
        {"RespRate", m.RespRate},
        {"MapSetpoint", m.MapSetpoint},
        {"FilteredSetpoint", m.FilteredSetpoint},
        {"MayerTerm", m.MayerTerm},
        {"IntracranialVolume", m.IntracranialVolume},
        {"CsfVolume", m.CsfVolume},
        {"HyperLevel", m.HyperLevel},
        {"DemoVelocity", m.DemoVelocity},
    };
    for (const auto& s : scalars)
        if (!std::isfinite(s.value))
            return s.name;
    // An empty result means all is finite. Comparing it with "" in the tests makes a failure print
    // the name of the bad field.
    return {};
}

}  // namespace

TEST(ModelCommandFuzz, RandomAndMutatedCommandsKeepTheModelFinite)
{
    auto m = CopyOfSettled();
    std::mt19937 rng(FuzzSeed);
    std::uniform_real_distribution<float> sliderDist(-1000, 1000);
    int sent = 0;
    while (sent < CommandCount) {
        const std::wstring s = RandomCommand(rng);
        // A skipped string isn't counted, so CommandCount strings really reach the model.
        if (IsCostly(s))
            continue;
        // About one slider value in eight is NaN, which passes through limits written as plain
        // comparisons, because every ordering comparison with it is false.
        const float slider = (rng() % 8 == 0) ? std::nanf("") : sliderDist(rng);
        SendEverywhere(*m, s, slider);
        for (int i = 0; i < StepsBetweenCommands; ++i)
            m->Step();
        ++sent;
        // Stop at the first failure; later strings would act on a model that is already broken and
        // bury the cause.
        if (HasFailure())
            break;
    }
    // Checked before the final run as well as after it, to tell a value a command spoiled from one
    // that diverges later.
    const std::string during = FirstNonFinite(*m);
    EXPECT_EQ(during, "") << "after the commands";
    RunSeconds(*m, FinalRunSeconds);
    EXPECT_EQ(FirstNonFinite(*m), "") << "after 10 model seconds";
}

TEST(ModelCommandFuzz, CostlyKeysWithBadNumbers)
{
    const wchar_t* texts[] = {
        L"_velt_settle=-5_",
        L"_velt_settle=abc_",
        L"_velt_settle=99999999999_",
        L"_icp_setpcsf=-1e9_",
        L"_icp_setpcsf=99999999999999999999999_",
        L"_velt_reset=99999999999_",
        L"_velt_reset=-7_",
        L"_velt_reset_",
    };
    auto m = CopyOfSettled();
    for (const wchar_t* t : texts) {
        // Each text goes to both handlers, so the "_icp_" keys also pass through the simulation
        // handler and the "_velt_" keys through the other.
        m->OnIcpCommand(nullptr, t);
        m->OnSimulationCommand(nullptr, t);
        EXPECT_EQ(FirstNonFinite(*m), "");
        // Both flags must be clear again when the handler returns, even if the number was
        // unreadable or out of range.
        EXPECT_EQ(m->FastMode, 0);
        EXPECT_EQ(m->SettleRun, 0);
    }
    // Whatever number followed the reset key, the age has to end within 20 to 80.
    EXPECT_GE(m->Age, 20);
    EXPECT_LE(m->Age, 80);
}
