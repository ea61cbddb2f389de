// Answers of the circulation model about command strings: page placeholders,
// slider ranges and values, tool states and page switches. Nothing here
// changes the model.
#include <cmath>
#include <cwchar>
#include <string_view>

#include "app/kit/Helpers.h"
#include "model/CirculationModel.h"
#include "model/CommandText.h"

using namespace cmdtext;
using namespace Compartment;

namespace {

constexpr float NoHeartValue = -1000000.0f;    // "_lv_" without a known key
constexpr float NoSegmentValue = -1000000.0f;  // "_aseg_" without a known key
constexpr float NoRegValue = -100000.0f;       // "_reg_" without "_pbaro="
constexpr float NoSectionValue = -1.0f;        // no section word at all
constexpr int SegmentNameChars = 250;          // name text copied for the segment lookup
constexpr int StateNormal = 0, StateOn = 3, StateDisabled = 5;
constexpr int StateUndecided = -1;
constexpr float PbaroHigh_mmHg = 20, PbaroLow_mmHg = -20, PbaroRest_mmHg = 2;
constexpr float CheckedAbove = 1.0f;  // fluctuation switches are on above this gain

struct RangeRow {
    const wchar_t* key;
    float lo, hi;
    int style;
};

bool Fill(ParamRange* r, float lo, float hi, int style, float value)
{
    r->Minimum = lo;
    r->Maximum = hi;
    r->Style = style;
    r->Value = value;
    return true;
}

// Compartment named in front of the key at position at, looked up in its narrowed copy.
int SegmentFromTail(std::wstring_view tail, int at)
{
    char name[SegmentNameChars + 1] = {};
    CopyToAnsi(tail, NameStart(at), static_cast<int>(tail.size()) - 1, name, SegmentNameChars);
    const int c = CompartmentFromSegmentName(AllApproaches, name);
    return c > None && c < CompartmentCount ? c : -1;
}

std::wstring_view TailFrom(std::wstring_view text, std::wstring_view word)
{
    const int at = Find(text, word);
    return at >= 0 ? text.substr(static_cast<size_t>(at)) : text;
}

}  // namespace

// ============================================================================ page placeholders

std::wstring CCirculationModel::GetValueText(const wchar_t* command)
{
    const std::wstring_view t = command ? command : L"";
    wchar_t buffer[64];
    if (Has(t, L"_arisel_") && SelectedTerritory >= 0)
        return GetCompartmentLabel(TerritoryComp[LimitInt(SelectedTerritory, 0, TerritoryCount - 1)]);
    if (Has(t, L"_HR_")) {
        std::swprintf(buffer, 64, L"%.0f", static_cast<double>(HeartRate));
        return buffer;
    }
    if (Has(t, L"_ABP_")) {
        std::swprintf(buffer, 64, L"%.0f mmHg", static_cast<double>(MeanAbp));
        return buffer;
    }
    if (Has(t, L"_CO_")) {
        std::swprintf(buffer, 64, L"%.1f l/min", static_cast<double>(CardiacOutput * 0.06f));
        return buffer;
    }
    return L"Not Found";
}

// ============================================================================ slider ranges

bool CCirculationModel::GetParamRange(const wchar_t* command, ParamRange* range)
{
    ParamRange local;
    ParamRange* r = range ? range : &local;
    const std::wstring_view t = command ? command : L"";

    if (Has(t, L"_gexer="))
        return Fill(r, 0, 20, 2, LegExerciseGain);
    if (Has(t, L"_gecic")) {
        const float g = Has(t, L"cicl", 1) ? CollateralConductanceL : CollateralConductanceR;
        return Fill(r, 0, 2, 3, 60.0f * g);
    }
    if (Has(t, L"_lv_")) {
        const struct {
            const wchar_t* key;
            float lo, hi;
            int style;
            float value;
        } heart[] = {
            {L"_rate=", 0, 150, 3, BaseRate},       {L"_tact=", 5, 15, 2, ActivationTime},
            {L"_vcemax=", 0, 5, 3, BaseVcemax},     {L"_fmax=", 0, 22, 3, BaseFmax},
            {L"_pla=", -5, 20, 3, FillingPressure}, {L"_kdash=", 0, 16, 2, DashpotFactor},
            {L"_vlvm=", 100, 400, 2, MaxLvVolume},  {L"_clv=", 0, 4, 2, SeriesCompliance},
        };
        for (const auto& h : heart)
            if (Has(t, h.key))
                return Fill(r, h.lo, h.hi, h.style, h.value);
    }
    if (Has(t, L"_fluct_")) {
        const struct {
            const wchar_t* key;
            float value;
        } fluct[] = {
            {L"_kbwav=", BwaveGain},
            {L"_kthp=", ThoracicPump},
            {L"_vresf=", RateJitter},
            {L"_kpwav=", FluctGain},
        };
        for (const auto& f : fluct)
            if (Has(t, f.key))
                return Fill(r, -0.5f, 10, 3, f.value);
    }
    if (Has(t, L"_aseg_")) {
        Fill(r, 0.25f, 3, 2, r->Value);  // left in the record when no key follows
        const SegmentGroup& g = SegmentGroupFactors[LimitInt(SelectedGroup, 0, SegmentGroupCount - 1)];
        const struct {
            const wchar_t* key;
            float value;
        } factors[] = {
            {L"_L=", g.L}, {L"_C=", g.C}, {L"_R=", g.R}, {L"_G=", g.G}, {L"_D=", g.D}, {L"_A=", g.A},
        };
        for (const auto& f : factors)
            if (Has(t, f.key))
                return Fill(r, 0.2f, 4, 2, f.value);
        if (Has(t, L"_Cao="))
            return Fill(r, 0, 2.5f, 3, AortaComplianceFactor);
        if (Has(t, L"_Cpe="))
            return Fill(r, 0.4f, 2.5f, 2, PeripheralComplianceFactor);
        if (Has(t, L"_CCP="))
            return Fill(r, -20, 80, 2, g.CCP);
    }
    if (Has(t, L"_exer="))
        return Fill(r, 0, 80, 3, ExerciseSetting);
    if (Has(t, L"resp_freq="))
        return Fill(r, 0, 25, 3, BaseRespRate);
    if (Has(t, L"_patho_")) {
        if (Has(t, L"_diam="))
            return Fill(r, 1, 4, 3, 3.6f);
        if (Has(t, L"_a1d="))
            return Fill(r, 0, 3, 3, 2.6f);
        if (Has(t, L"_acd="))
            return Fill(r, 0, 2.5f, 3, 1.5f);
        if (Has(t, L"_%s=")) {
            const int c = CompartmentFromCommandName(command);
            return Fill(r, 0, 100, 3, c >= ThorAo && c < CompartmentCount ? DiameterStenosis[c] : 0.0f);
        }
    }
    if (Has(t, L"_reg_") && Has(t, L"_pbaro="))
        return Fill(r, -50, 100, 3, SetpointOffset);
    if (Has(t, L"_velt_") && Has(t, L"_abpfrq="))
        return Fill(r, 0.001f, 0.15f, 3, MayerFrequency);
    if (Has(t, L"_age="))
        return Fill(r, -2, 90, 3, Age);
    if (Has(t, L"_tpr="))
        return Fill(r, 0, 2.5f, 3, TprFactor);
    if (Has(t, L"_pwdv="))
        return Fill(r, -0.5f, 0.5f, 3, LinkDemoCosine());
    if (Has(t, L"_emb_")) {
        if (Has(t, L"_freq="))
            return Fill(r, 0, 60, 3, LinkEmbValue(0));
        if (Has(t, L"_ebr="))
            return Fill(r, 0, 30, 3, LinkEmbValue(1));
        if (Has(t, L"_dr="))
            return Fill(r, 20, 70, 3, LinkEmbValue(2));
    }
    return false;
}

// ============================================================================ slider values

float CCirculationModel::GetHeartValue(const wchar_t* tail)
{
    const std::wstring_view t = tail ? tail : L"";
    if (Has(t, L"_rate="))
        return BaseRate;
    if (Has(t, L"_tact="))
        return ActivationTime;
    if (Has(t, L"_vcemax="))
        return BaseVcemax;
    if (Has(t, L"_fmax="))
        return BaseFmax;
    if (Has(t, L"_pla="))
        return FillingPressure;
    if (Has(t, L"_kdash="))
        return DashpotFactor;
    if (Has(t, L"_vlvm="))
        return MaxLvVolume;
    if (Has(t, L"_clv="))
        return SeriesCompliance;
    return NoHeartValue;
}

float CCirculationModel::GetSegmentFactorValue(const wchar_t* tail)
{
    const std::wstring_view t = tail ? tail : L"";
    if (Has(t, L"_Cao="))
        return AortaComplianceFactor;
    if (Has(t, L"_Cpe="))
        return PeripheralComplianceFactor;
    // The selected group as it stands (kept inside the table for safety).
    const SegmentGroup& g = SegmentGroupFactors[LimitInt(SelectedGroup, 0, SegmentGroupCount - 1)];
    if (Has(t, L"_L="))
        return g.L;
    if (Has(t, L"_C="))
        return g.C;
    if (Has(t, L"_R="))
        return g.R;
    if (Has(t, L"_D="))
        return g.D;
    if (Has(t, L"_G="))
        return g.G;
    if (Has(t, L"_A="))
        return g.A;
    if (Has(t, L"_CCP="))
        return g.CCP;
    return NoSegmentValue;
}

float CCirculationModel::GetPathoValue(const wchar_t* tail)
{
    const std::wstring_view t = tail ? tail : L"";
    for (const wchar_t* key : {L"_diam=", L"_a1d=", L"_acd="}) {
        const int at = Find(t, key);
        if (at < 0)
            continue;
        const int c = SegmentFromTail(t, at);
        if (c > None) {
            const float open = std::fmin(1.0f, std::fmax(0.0f, 1.0f - Stenosis[c] / 100.0f));
            return std::sqrt(open) * 2.0f * Radius[c];
        }
        break;
    }
    const int at = Find(t, L"_%s=");
    if (at < 0)
        return 0;
    const int c = SegmentFromTail(t, at);
    return c > None ? Limit(DiameterStenosis[c], 0, 100) : 0.0f;
}

float CCirculationModel::GetControlValue(const wchar_t* tail)
{
    const std::wstring_view t = tail ? tail : L"";
    if (Has(t, L"_kbwav="))
        return BwaveGain;
    if (Has(t, L"_kthp="))
        return ThoracicPump;
    if (Has(t, L"_vresf="))
        return RateJitter;
    if (Has(t, L"_kpwav="))
        return FluctGain;
    if (Has(t, L"_age="))
        return Age;
    if (Has(t, L"_tpr="))
        return TprFactor;
    if (Has(t, L"_simspeed="))
        return static_cast<float>(StepsPerTick);
    if (Has(t, L"_pwdv="))
        return Limit(LinkDemoCosine(), -200, 200);
    if (Has(t, L"_gexer="))
        return Limit(LegExerciseGain, 0, 20);
    if (Has(t, L"_gecic")) {
        const float g = Has(t, L"cicl=", 1) ? CollateralConductanceL : CollateralConductanceR;
        return Limit(60.0f * g, 0, 5);
    }
    if (Has(t, L"_exer="))
        return Limit(ExerciseSetting, 0, 80);
    if (Has(t, L"resp_freq="))
        return Limit(BaseRespRate, 0, 45);
    if (Has(t, L"_abpfrq="))
        return Limit(MayerFrequency, 0.01f, 0.125f);
    return 0;
}

float CCirculationModel::GetParamValue(const wchar_t* command)
{
    const std::wstring_view t = command ? command : L"";
    auto tailOf = [&](std::wstring_view word) { return TailFrom(t, word).data(); };
    if (Has(t, L"_lv_"))
        return GetHeartValue(tailOf(L"_lv_"));
    if (Has(t, L"_aseg_"))
        return GetSegmentFactorValue(tailOf(L"_aseg_"));
    if (Has(t, L"_reg_"))
        return Has(t, L"_pbaro=") ? SetpointOffset : NoRegValue;
    if (Has(t, L"_patho_"))
        return GetPathoValue(tailOf(L"_patho_"));
    if (Has(t, L"_emb_")) {
        if (Has(t, L"_freq="))
            return LinkEmbValue(0);
        if (Has(t, L"_ebr="))
            return LinkEmbValue(1);
        if (Has(t, L"_dr="))
            return LinkEmbValue(2);
        return 0;
    }
    if (Has(t, L"_ctrl_"))
        return GetControlValue(tailOf(L"_ctrl_"));
    return NoSectionValue;
}

// ============================================================================ tool states

namespace {

// The protocol reading tools "_vmr_read=" and "_bhi_read=": marks are taken in order.
int BreathReadState(int n, bool firstMark, bool secondMark, bool blockingPhase)
{
    if (n == 2)
        return (!firstMark || blockingPhase) ? StateDisabled : StateNormal;
    if (n == 1)
        return (firstMark || secondMark || blockingPhase) ? StateDisabled : StateNormal;
    return StateNormal;
}

int PressureReadState(int n, bool firstMark)
{
    if (n == 2)
        return firstMark ? StateNormal : StateDisabled;
    if (n == 1)
        return firstMark ? StateDisabled : StateNormal;
    return StateNormal;
}

}  // namespace

int CCirculationModel::GetCommandState(const wchar_t* command)
{
    const std::wstring_view t = command ? command : L"";
    const bool stopped = StopFlag != 0;
    const TrendProtocolState trend = LinkTrendState();
    const bool reading = trend.shown && stopped;
    auto number = [&](std::wstring_view key) { return IntAfter(t, Find(t, key), key); };

    if (Has(t, L"_speedup="))
        return stopped ? StateDisabled : (FastMode && SkipSeconds <= 0 ? StateOn : StateNormal);
    if (Has(t, L"_stop="))
        return stopped ? StateOn : StateNormal;
    if (Has(t, L"_vmr_rst_") || Has(t, L"_car_rst_"))
        return reading ? StateNormal : StateDisabled;
    if (Has(t, L"_cbf_display="))
        return LinkCbfShown() ? StateOn : StateNormal;
    if (Has(t, L"_resp_mode=")) {
        if (stopped)
            return StateDisabled;
        if (RespMode == 0)
            return StateNormal;
        if (number(L"_resp_mode=") == RespMode)
            return StateOn;
    }
    if (Has(t, L"_vmr_read=")) {
        if (!reading)
            return StateDisabled;
        return BreathReadState(number(L"_vmr_read="), trend.firstMark, trend.secondMark,
                               trend.breathPhase == 2);
    }
    if (Has(t, L"_bhi_read=")) {
        if (!reading)
            return StateDisabled;
        return BreathReadState(number(L"_bhi_read="), trend.firstMark, trend.secondMark,
                               trend.breathPhase == 1);
    }
    if (Has(t, L"_car_read=")) {
        if (!reading || (trend.manoeuvre & 2) || trend.carVariant)
            return StateDisabled;
        return PressureReadState(number(L"_car_read="), trend.firstMark);
    }
    if (Has(t, L"_ror_read=")) {
        if (!trend.shown || (trend.manoeuvre & 1) || !stopped || !trend.carVariant)
            return StateDisabled;
        return PressureReadState(number(L"_ror_read="), trend.firstMark);
    }
    if (Has(t, L"_pbaro=")) {
        if (stopped || trend.carVariant)
            return StateDisabled;
        const int n = number(L"_pbaro=");
        const float x = SetpointOffset;
        if (x > PbaroHigh_mmHg)
            return n > 20 ? StateOn : (n < -20 ? StateDisabled : StateNormal);
        if (x < PbaroLow_mmHg)
            return n > 20 ? StateDisabled : (n < -20 ? StateOn : StateNormal);
        if (x > -PbaroRest_mmHg && x < PbaroRest_mmHg)
            return n == 0 ? StateOn : StateNormal;
    }
    if (Has(t, L"_legcuff=")) {
        if (stopped || !trend.carVariant)
            return StateDisabled;
        return LegCuffOn ? StateOn : StateNormal;
    }
    if (Has(t, L"_icp_csf"))
        return stopped ? StateDisabled : StateNormal;
    const int icp = Find(t, L"_icp_");
    if (icp >= 0) {
        const std::wstring_view tail = t.substr(static_cast<size_t>(icp));
        const int pvi = Find(tail, L"_pvi=");
        if (pvi >= 0) {
            const int n = IntAfter(tail, pvi, L"_pvi=");
            return (!stopped || (n == 2 && trend.pviState < 1)) ? StateDisabled : StateNormal;
        }
        if (Has(tail, L"_dcsf-") || Has(tail, L"_dcsf+"))
            return stopped ? StateDisabled : StateNormal;
    }
    if (Has(t, L"_dev1="))
        return StateDisabled;
    return StateNormal;
}

// ============================================================================ page switches

int CCirculationModel::IsCommandChecked(const wchar_t* command)
{
    const std::wstring_view t = command ? command : L"";
    if (Has(t, L"_speedup="))
        return FastMode ? 1 : 0;
    if (Has(t, L"_velt_stop="))
        return StopFlag ? 1 : 0;
    if (Has(t, L"_trd_display="))
        return LinkTrendState().shown ? 1 : 0;
    if (Has(t, L"_wav_display="))
        return LinkWaveShown() ? 1 : 0;
    if (Has(t, L"_cbf_display="))
        return LinkCbfShown() ? 1 : 0;
    if (Has(t, L"_turb="))
        return TurbulenceOn ? 1 : 0;
    if (Has(t, L"_music="))
        return LinkMusicThreshold() > 0.9f ? 1 : 0;
    if (Has(t, L"_legcuff="))
        return LegCuffOn ? 1 : 0;
    if (Has(t, L"_cuffR="))
        return ArmCuffR ? 1 : 0;
    if (Has(t, L"_cuffL="))
        return ArmCuffL ? 1 : 0;
    if (Has(t, L"_autoreg="))
        return AutoregOn ? 1 : 0;
    if (Has(t, L"_mmnoise_"))
        return LinkMModeNoiseWeight() != 0 ? 1 : 0;
    if (Has(t, L"_nonlinear_"))
        return NonLinearBeds ? 1 : 0;
    if (Has(t, L"_tbaro"))
        return SlowSetpoint ? 0 : 1;
    if (Has(t, L"_ECAcomp_"))
        return EcaFollowsCca ? 1 : 0;
    if (Has(t, L"_clicksound_"))
        return LinkClickSound() ? 1 : 0;
    const int opos = Find(t, L"_opos_");
    if (opos >= 0)
        return ((Has(t, L"_sup_", opos) && Posture == 0) || (Has(t, L"_stand_", opos) && Posture == 1)) ? 1
                                                                                                        : 0;
    if (Has(t, L"_trd_log="))
        return LinkTrendState().logOption ? 1 : 0;
    if (Has(t, L"_baroreg="))
        return BaroOn ? 1 : 0;
    if (Has(t, L"_resp_mode=5"))
        return RespRate < 0.5f ? 1 : 0;
    if (Has(t, L"_resp_mode=6"))
        return RespRate > 14 ? 1 : 0;
    if (Has(t, L"_kbwav="))
        return BwaveGain > CheckedAbove ? 1 : 0;
    if (Has(t, L"_kpwav="))
        return FluctGain > CheckedAbove ? 1 : 0;
    if (Has(t, L"_vresf="))
        return RateJitter > CheckedAbove ? 1 : 0;
    return 0;
}
