// Answers of the circulation model about command strings: page placeholders,
// slider ranges and values, tool states and page switches. Nothing here
// changes the model.
#include <cmath>
#include <cwchar>
#include <string_view>

#include "app/kit/CommandTokens.h"
#include "app/kit/Helpers.h"
#include "app/kit/ToolStates.h"
#include "model/CirculationModel.h"

using namespace Compartment;

namespace {

// The first three markers lie far below -50, the lowest slider minimum in GetParamRange, so they
// cannot be mistaken for a setting within its slider range.
constexpr float NoHeartValue = -1000000.0f;    // "_lv_" without a known key
constexpr float NoSegmentValue = -1000000.0f;  // "_aseg_" without a known key
constexpr float NoRegValue = -100000.0f;       // "_reg_" without "_pbaro="
constexpr float NoSectionValue = -1.0f;        // no section word at all
// SegmentFromTail sizes its buffer one char larger than this, which leaves room for the
// terminating zero.
constexpr int SegmentNameChars = 250;          // name text copied for the segment lookup
// GetCommandState compares strictly against these bounds, so an offset of exactly 20, -20, 2 or -2
// belongs to none of the three zones.
constexpr float PbaroHigh_mmHg = 20, PbaroLow_mmHg = -20, PbaroRest_mmHg = 2;
// The comparison is strict too: a gain of exactly 1.0 still counts as off.
constexpr float CheckedAbove = 1.0f;  // fluctuation switches are on above this gain

// The heart's slider keys ("_lv_..."), their models' values and slider ranges.
struct HeartKey {
    const wchar_t* Key;
    // A pointer to member, not a copy: each query reads the live field through this->*, so the
    // table can stay constexpr and serve both the range and the value query.
    float CCirculationModel::*Value;
    float Lo, Hi;
    int Style;
};
// Searched from the top, and the first key found in the text wins. GetParamRange and GetHeartValue
// share the table, so a new row gives a slider its range and its value together.
constexpr HeartKey HeartKeys[] = {
    {L"_rate=", &CCirculationModel::BaseRate, 0, 150, 3},
    {L"_tact=", &CCirculationModel::ActivationTime, 5, 15, 2},
    {L"_vcemax=", &CCirculationModel::BaseVcemax, 0, 5, 3},
    {L"_fmax=", &CCirculationModel::BaseFmax, 0, 22, 3},
    {L"_pla=", &CCirculationModel::FillingPressure, -5, 20, 3},
    {L"_kdash=", &CCirculationModel::DashpotFactor, 0, 16, 2},
    {L"_vlvm=", &CCirculationModel::MaxLvVolume, 100, 400, 2},
    {L"_clv=", &CCirculationModel::SeriesCompliance, 0, 4, 2},
};

// The fluctuation gains' keys ("_fluct_...").
struct FluctKey {
    const wchar_t* Key;
    float CCirculationModel::*Value;
};
// The rows carry no range because GetParamRange gives all of these gains the same one, -0.5 to 10
// with style 3.
constexpr FluctKey FluctKeys[] = {
    {L"_kbwav=", &CCirculationModel::BwaveGain},
    {L"_kthp=", &CCirculationModel::ThoracicPump},
    {L"_vresf=", &CCirculationModel::RateJitter},
    {L"_kpwav=", &CCirculationModel::FluctGain},
};

// The emboli sliders' keys ("_emb_..."): the linked value's index and the slider range.
struct EmbKey {
    const wchar_t* Key;
    // Passed to LinkEmbValue as it stands; it must follow that function's numbering, not the row
    // order here.
    int Value;
    float Lo, Hi;
};
constexpr EmbKey EmbKeys[] = {{L"_freq=", 0, 0, 60}, {L"_ebr=", 1, 0, 30}, {L"_dr=", 2, 20, 70}};

// Returns true so that a caller can fill the record and report success in one return statement.
// The pointer is written without a test, so it must not be null.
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
    // Zero-filled, with one char beyond the copy limit, so the name handed to the lookup stays
    // terminated even when the text is longer than the limit.
    char name[SegmentNameChars + 1] = {};
    CopyToAnsi(tail, SegmentNameStart(at), static_cast<int>(tail.size()) - 1, name, SegmentNameChars);
    const int c = CompartmentFromSegmentName(AllApproaches, name);
    // Every result outside the compartment table becomes -1. Callers test for c > None before they
    // use it as an array index.
    return c > None && c < CompartmentCount ? c : -1;
}

// The tail starts at the word itself, not behind it, because word and key can share an underscore:
// in "_lv_rate=" the key "_rate=" begins with the last character of "_lv_". Without the word the
// whole text is returned. Only the front is cut off, so a terminated text keeps its terminator,
// which GetParamValue relies on.
std::wstring_view TailFrom(std::wstring_view text, std::wstring_view word)
{
    const int at = FindKey(text, word);
    return at >= 0 ? text.substr(static_cast<size_t>(at)) : text;
}

}  // namespace

// ============================================================================ page placeholders

std::wstring CCirculationModel::GetValueText(const wchar_t* command)
{
    const std::wstring_view t = command ? command : L"";
    wchar_t buffer[64];
    // With no territory selected (a negative index) this test fails and the text goes on to the
    // other placeholders, ending at "Not Found" if none fits. An index beyond the table is limited
    // to its last entry.
    if (HasKey(t, L"_arisel_") && SelectedTerritory >= 0)
        return GetCompartmentLabel(TerritoryComp[LimitInt(SelectedTerritory, 0, TerritoryCount - 1)]);
    if (HasKey(t, L"_HR_")) {
        std::swprintf(buffer, 64, L"%.0f", static_cast<double>(HeartRate));
        return buffer;
    }
    if (HasKey(t, L"_ABP_")) {
        std::swprintf(buffer, 64, L"%.0f mmHg", static_cast<double>(MeanAbp));
        return buffer;
    }
    if (HasKey(t, L"_CO_")) {
        // The factor 0.06 is 60 s/min divided by 1000 ml/l, so a flow of 90 ml/s is shown as 5.4
        // l/min.
        std::swprintf(buffer, 64, L"%.1f l/min", static_cast<double>(CardiacOutput * 0.06f));
        return buffer;
    }
    return L"Not Found";
}

// ============================================================================ slider ranges

bool CCirculationModel::GetParamRange(const wchar_t* command, ParamRange* range)
{
    ParamRange local;
    // A null range is allowed: the answer then goes into the local record, and the caller learns
    // just whether the command has a range.
    ParamRange* r = range ? range : &local;
    const std::wstring_view t = command ? command : L"";

    if (HasKey(t, L"_gexer="))
        return Fill(r, 0, 20, 2, LegExerciseGain);
    if (HasKey(t, L"_gecic")) {
        // Whatever does not name "cicl" gets the right-hand conductance. The factor 60 turns a
        // per-second value into a per-minute one, so 0.02 appears as 1.2 on the 0 to 2 slider.
        const float g = HasKey(t, L"cicl", 1) ? CollateralConductanceL : CollateralConductanceR;
        return Fill(r, 0, 2, 3, 60.0f * g);
    }
    // If the section word is there but no table key matches, the search goes on with the keys
    // below instead of failing here. The same holds for "_fluct_", "_aseg_" and "_patho_".
    if (HasKey(t, L"_lv_")) {
        for (const HeartKey& h : HeartKeys)
            if (HasKey(t, h.Key))
                return Fill(r, h.Lo, h.Hi, h.Style, this->*h.Value);
    }
    if (HasKey(t, L"_fluct_")) {
        for (const FluctKey& f : FluctKeys)
            if (HasKey(t, f.Key))
                return Fill(r, -0.5f, 10, 3, this->*f.Value);
    }
    if (HasKey(t, L"_aseg_")) {
        // Writes limits and style but puts the record's own Value back. This is the one place
        // where the function can change the record and still return false.
        Fill(r, 0.25f, 3, 2, r->Value);  // left in the record when no key follows
        // The index is limited to the table, so a negative selection reads the first group and one
        // that is too large reads the last.
        const SegmentGroup& g = SegmentGroupFactors[LimitInt(SelectedGroup, 0, SegmentGroupCount - 1)];
        const struct {
            const wchar_t* key;
            float value;
        } factors[] = {
            {L"_L=", g.L}, {L"_C=", g.C}, {L"_R=", g.R}, {L"_G=", g.G}, {L"_D=", g.D}, {L"_A=", g.A},
        };
        for (const auto& f : factors)
            if (HasKey(t, f.key))
                return Fill(r, 0.2f, 4, 2, f.value);
        // This factor and the next belong to the model as a whole, so they do not change with the
        // selected group, whereas the CCP below is the group's own.
        if (HasKey(t, L"_Cao="))
            return Fill(r, 0, 2.5f, 3, AortaComplianceFactor);
        if (HasKey(t, L"_Cpe="))
            return Fill(r, 0.4f, 2.5f, 2, PeripheralComplianceFactor);
        if (HasKey(t, L"_CCP="))
            return Fill(r, -20, 80, 2, g.CCP);
    }
    if (HasKey(t, L"_exer="))
        return Fill(r, 0, 80, 3, ExerciseSetting);
    if (HasKey(t, L"resp_freq="))
        return Fill(r, 0, 25, 3, BaseRespRate);
    if (HasKey(t, L"_patho_")) {
        // The values for these three keys are fixed starting positions, independent of the
        // compartment. The vessel's present diameter comes from GetPathoValue.
        if (HasKey(t, L"_diam="))
            return Fill(r, 1, 4, 3, 3.6f);
        if (HasKey(t, L"_a1d="))
            return Fill(r, 0, 3, 3, 2.6f);
        if (HasKey(t, L"_acd="))
            return Fill(r, 0, 2.5f, 3, 1.5f);
        if (HasKey(t, L"_%s=")) {
            const int c = CompartmentFromCommandName(command);
            // The array is read only for an index from ThorAo up to the last compartment; any
            // other lookup result shows as 0 percent.
            return Fill(r, 0, 100, 3, c >= ThorAo && c < CompartmentCount ? DiameterStenosis[c] : 0.0f);
        }
    }
    // Both words are required: "_pbaro=" without "_reg_" gets no range from this line, and
    // "_abpfrq=" likewise needs "_velt_".
    if (HasKey(t, L"_reg_") && HasKey(t, L"_pbaro="))
        return Fill(r, -50, 100, 3, SetpointOffset);
    if (HasKey(t, L"_velt_") && HasKey(t, L"_abpfrq="))
        return Fill(r, 0.001f, 0.15f, 3, MayerFrequency);
    if (HasKey(t, L"_age="))
        return Fill(r, -2, 90, 3, Age);
    if (HasKey(t, L"_tpr="))
        return Fill(r, 0, 2.5f, 3, TprFactor);
    if (HasKey(t, L"_pwdv="))
        return Fill(r, -0.5f, 0.5f, 3, LinkDemoCosine());
    if (HasKey(t, L"_emb_")) {
        for (const EmbKey& e : EmbKeys)
            if (HasKey(t, e.Key))
                return Fill(r, e.Lo, e.Hi, 3, LinkEmbValue(e.Value));
    }
    // False tells the caller that no key matched. The record is then untouched, except after
    // "_aseg_".
    return false;
}

// ============================================================================ slider values

float CCirculationModel::GetHeartValue(const wchar_t* tail)
{
    const std::wstring_view t = tail ? tail : L"";
    for (const HeartKey& h : HeartKeys)
        if (HasKey(t, h.Key))
            return this->*h.Value;
    // Known values are returned unlimited, so a field set outside its slider range is reported as
    // it is.
    return NoHeartValue;
}

float CCirculationModel::GetSegmentFactorValue(const wchar_t* tail)
{
    const std::wstring_view t = tail ? tail : L"";
    // The two model-wide factors are answered before the group is looked up, since they do not
    // depend on the selection.
    if (HasKey(t, L"_Cao="))
        return AortaComplianceFactor;
    if (HasKey(t, L"_Cpe="))
        return PeripheralComplianceFactor;
    // The selected group as it stands (kept inside the table for safety).
    const SegmentGroup& g = SegmentGroupFactors[LimitInt(SelectedGroup, 0, SegmentGroupCount - 1)];
    if (HasKey(t, L"_L="))
        return g.L;
    if (HasKey(t, L"_C="))
        return g.C;
    if (HasKey(t, L"_R="))
        return g.R;
    if (HasKey(t, L"_D="))
        return g.D;
    if (HasKey(t, L"_G="))
        return g.G;
    if (HasKey(t, L"_A="))
        return g.A;
    if (HasKey(t, L"_CCP="))
        return g.CCP;
    return NoSegmentValue;
}

// Answers in two units: a diameter for the first three keys, a percentage for "_%s=". A failed
// lookup gives 0 rather than one of the large negative markers, so 0 can also mean that nothing
// was found.
float CCirculationModel::GetPathoValue(const wchar_t* tail)
{
    const std::wstring_view t = tail ? tail : L"";
    for (const wchar_t* key : {L"_diam=", L"_a1d=", L"_acd="}) {
        const int at = FindKey(t, key);
        if (at < 0)
            continue;
        const int c = SegmentFromTail(t, at);
        if (c > None) {
            // Stenosis is a percentage of the cross-section, so the diameter shrinks with the
            // square root of the open share. At 75 percent, open is 0.25 and its root 0.5, which
            // leaves half of the full diameter 2 * Radius. Limiting open to 0..1 keeps the root
            // from turning into NaN when the percentage exceeds 100.
            const float open = std::fmin(1.0f, std::fmax(0.0f, 1.0f - Stenosis[c] / 100.0f));
            return std::sqrt(open) * 2.0f * Radius[c];
        }
        // The first key present decides. If its compartment is unknown, the other two diameter
        // keys are not tried and the text goes on to the "_%s=" test.
        break;
    }
    const int at = FindKey(t, L"_%s=");
    if (at < 0)
        return 0;
    const int c = SegmentFromTail(t, at);
    return c > None ? LimitValue(DiameterStenosis[c], 0, 100) : 0.0f;
}

// The limits applied here are not the slider ranges of GetParamRange: the breathing rate is cut at
// 45 while its slider ends at 25, and MayerFrequency is held to 0.01..0.125 while its slider spans
// 0.001..0.15. An unknown key gives 0.
float CCirculationModel::GetControlValue(const wchar_t* tail)
{
    const std::wstring_view t = tail ? tail : L"";
    for (const FluctKey& f : FluctKeys)
        if (HasKey(t, f.Key))
            return this->*f.Value;
    if (HasKey(t, L"_age="))
        return Age;
    if (HasKey(t, L"_tpr="))
        return TprFactor;
    if (HasKey(t, L"_simspeed="))
        return static_cast<float>(StepsPerTick);
    if (HasKey(t, L"_pwdv="))
        return LimitValue(LinkDemoCosine(), -200, 200);
    if (HasKey(t, L"_gexer="))
        return LimitValue(LegExerciseGain, 0, 20);
    if (HasKey(t, L"_gecic")) {
        const float g = HasKey(t, L"cicl=", 1) ? CollateralConductanceL : CollateralConductanceR;
        return LimitValue(60.0f * g, 0, 5);
    }
    if (HasKey(t, L"_exer="))
        return LimitValue(ExerciseSetting, 0, 80);
    if (HasKey(t, L"resp_freq="))
        return LimitValue(BaseRespRate, 0, 45);
    if (HasKey(t, L"_abpfrq="))
        return LimitValue(MayerFrequency, 0.01f, 0.125f);
    return 0;
}

// The first section word found picks the helper, and its answer is final: an unknown key inside a
// section does not lead on to the next section. The helpers see the text from the section word
// onwards, so keys in front of it cannot match.
float CCirculationModel::GetParamValue(const wchar_t* command)
{
    const std::wstring_view t = command ? command : L"";
    // Passing data() as a plain string works because the view runs to the end of the command and
    // its terminator. It points into the caller's text, so nothing may keep it after the call.
    auto tailOf = [&](std::wstring_view word) { return TailFrom(t, word).data(); };
    if (HasKey(t, L"_lv_"))
        return GetHeartValue(tailOf(L"_lv_"));
    if (HasKey(t, L"_aseg_"))
        return GetSegmentFactorValue(tailOf(L"_aseg_"));
    if (HasKey(t, L"_reg_"))
        return HasKey(t, L"_pbaro=") ? SetpointOffset : NoRegValue;
    if (HasKey(t, L"_patho_"))
        return GetPathoValue(tailOf(L"_patho_"));
    if (HasKey(t, L"_emb_")) {
        for (const EmbKey& e : EmbKeys)
            if (HasKey(t, e.Key))
                return LinkEmbValue(e.Value);
        return 0;
    }
    if (HasKey(t, L"_ctrl_"))
        return GetControlValue(tailOf(L"_ctrl_"));
    return NoSectionValue;
}

// ============================================================================ tool states

namespace {

// The protocol reading tools "_vmr_read=" and "_bhi_read=": marks are taken in order.
int BreathReadState(int n, bool firstMark, bool secondMark, bool blockingPhase)
{
    // Tool 2 opens once the first mark is set, and tool 1 closes as soon as either mark exists.
    // Without marks and outside the blocking phase, 1 is usable and 2 is not; after the first mark
    // it is the other way round.
    if (n == 2)
        return (!firstMark || blockingPhase) ? ToolStateDisabled : ToolStateNormal;
    if (n == 1)
        return (firstMark || secondMark || blockingPhase) ? ToolStateDisabled : ToolStateNormal;
    return ToolStateNormal;
}

// The first mark alone decides, so exactly one of tools 1 and 2 is usable at a time. Other numbers
// are not restricted.
int PressureReadState(int n, bool firstMark)
{
    if (n == 2)
        return firstMark ? ToolStateNormal : ToolStateDisabled;
    if (n == 1)
        return firstMark ? ToolStateDisabled : ToolStateNormal;
    return ToolStateNormal;
}

}  // namespace

// Keys are tested in order and the first branch that returns decides. Some branches return only
// for certain values; the rest run on to the final Normal, which is also the answer for unknown
// commands.
int CCirculationModel::GetCommandState(const wchar_t* command)
{
    const std::wstring_view t = command ? command : L"";
    const bool stopped = StopFlag != 0;
    const TrendProtocolState trend = LinkTrendState();
    // Protocol marks need a visible trend and a stopped simulation.
    const bool reading = trend.shown && stopped;
    // Called only after HasKey has confirmed the same key, so FindKey has a position to deliver.
    auto number = [&](std::wstring_view key) { return IntAfterKey(t, FindKey(t, key), key); };

    if (HasKey(t, L"_speedup="))
        return stopped ? ToolStateDisabled : (FastMode && SkipSeconds <= 0 ? ToolStateOn : ToolStateNormal);
    if (HasKey(t, L"_stop="))
        return stopped ? ToolStateOn : ToolStateNormal;
    if (HasKey(t, L"_vmr_rst_") || HasKey(t, L"_car_rst_"))
        return reading ? ToolStateNormal : ToolStateDisabled;
    if (HasKey(t, L"_cbf_display="))
        return LinkCbfShown() ? ToolStateOn : ToolStateNormal;
    if (HasKey(t, L"_resp_mode=")) {
        if (stopped)
            return ToolStateDisabled;
        // In mode 0 no button lights up. In any other mode the button with the matching number is
        // on and the others fall through to Normal.
        if (RespMode == 0)
            return ToolStateNormal;
        if (number(L"_resp_mode=") == RespMode)
            return ToolStateOn;
    }
    // This tool and "_bhi_read=" share the mark logic but are blocked in different breath phases:
    // 2 here, 1 there.
    if (HasKey(t, L"_vmr_read=")) {
        if (!reading)
            return ToolStateDisabled;
        return BreathReadState(number(L"_vmr_read="), trend.firstMark, trend.secondMark,
                               trend.breathPhase == 2);
    }
    if (HasKey(t, L"_bhi_read=")) {
        if (!reading)
            return ToolStateDisabled;
        return BreathReadState(number(L"_bhi_read="), trend.firstMark, trend.secondMark,
                               trend.breathPhase == 1);
    }
    if (HasKey(t, L"_car_read=")) {
        // carVariant separates this tool from "_ror_read=", which requires it to be set, so the
        // two are not usable together. Each is also blocked by its own bit of manoeuvre.
        if (!reading || (trend.manoeuvre & 2) || trend.carVariant)
            return ToolStateDisabled;
        return PressureReadState(number(L"_car_read="), trend.firstMark);
    }
    if (HasKey(t, L"_ror_read=")) {
        if (!trend.shown || (trend.manoeuvre & 1) || !stopped || !trend.carVariant)
            return ToolStateDisabled;
        return PressureReadState(number(L"_ror_read="), trend.firstMark);
    }
    if (HasKey(t, L"_pbaro=")) {
        if (stopped || trend.carVariant)
            return ToolStateDisabled;
        const int n = number(L"_pbaro=");
        const float x = SetpointOffset;
        // The button on the side of the present offset is on and the opposite one is locked, so
        // the way across leads through the middle. With x = 30, a button of 40 is on, -40 is
        // disabled and 0 is Normal.
        if (x > PbaroHigh_mmHg)
            return n > 20 ? ToolStateOn : (n < -20 ? ToolStateDisabled : ToolStateNormal);
        if (x < PbaroLow_mmHg)
            return n > 20 ? ToolStateDisabled : (n < -20 ? ToolStateOn : ToolStateNormal);
        // Near zero the 0 button is on. Offsets from 2 to 20 on either side match no zone, so
        // every button ends as Normal.
        if (x > -PbaroRest_mmHg && x < PbaroRest_mmHg)
            return n == 0 ? ToolStateOn : ToolStateNormal;
    }
    if (HasKey(t, L"_legcuff=")) {
        if (stopped || !trend.carVariant)
            return ToolStateDisabled;
        return LegCuffOn ? ToolStateOn : ToolStateNormal;
    }
    // Tested before the general "_icp_" branch; this command and the "_dcsf" steps need a running
    // simulation, while "_pvi=" needs a stopped one.
    if (HasKey(t, L"_icp_csf"))
        return stopped ? ToolStateDisabled : ToolStateNormal;
    const int icp = FindKey(t, L"_icp_");
    if (icp >= 0) {
        // Cutting the text here means that just keys behind "_icp_" count.
        const std::wstring_view tail = t.substr(static_cast<size_t>(icp));
        const int pvi = FindKey(tail, L"_pvi=");
        if (pvi >= 0) {
            const int n = IntAfterKey(tail, pvi, L"_pvi=");
            // Number 2 additionally waits until pviState has reached 1.
            return (!stopped || (n == 2 && trend.pviState < 1)) ? ToolStateDisabled : ToolStateNormal;
        }
        if (HasKey(tail, L"_dcsf-") || HasKey(tail, L"_dcsf+"))
            return stopped ? ToolStateDisabled : ToolStateNormal;
    }
    if (HasKey(t, L"_dev1="))
        return ToolStateDisabled;
    return ToolStateNormal;
}

// ============================================================================ page switches

int CCirculationModel::IsCommandChecked(const wchar_t* command)
{
    const std::wstring_view t = command ? command : L"";
    if (HasKey(t, L"_speedup="))
        return FastMode ? 1 : 0;
    if (HasKey(t, L"_velt_stop="))
        return StopFlag ? 1 : 0;
    if (HasKey(t, L"_trd_display="))
        return LinkTrendState().shown ? 1 : 0;
    if (HasKey(t, L"_wav_display="))
        return LinkWaveShown() ? 1 : 0;
    if (HasKey(t, L"_cbf_display="))
        return LinkCbfShown() ? 1 : 0;
    if (HasKey(t, L"_turb="))
        return TurbulenceOn ? 1 : 0;
    // The switch has no flag of its own; a threshold above 0.9 counts as on.
    if (HasKey(t, L"_music="))
        return LinkMusicThreshold() > 0.9f ? 1 : 0;
    if (HasKey(t, L"_legcuff="))
        return LegCuffOn ? 1 : 0;
    if (HasKey(t, L"_cuffR="))
        return ArmCuffR ? 1 : 0;
    if (HasKey(t, L"_cuffL="))
        return ArmCuffL ? 1 : 0;
    if (HasKey(t, L"_autoreg="))
        return AutoregOn ? 1 : 0;
    if (HasKey(t, L"_mmnoise_"))
        return LinkMModeNoiseWeight() != 0 ? 1 : 0;
    if (HasKey(t, L"_nonlinear_"))
        return NonLinearBeds ? 1 : 0;
    // Inverted: the box is checked while SlowSetpoint is off.
    if (HasKey(t, L"_tbaro"))
        return SlowSetpoint ? 0 : 1;
    if (HasKey(t, L"_ECAcomp_"))
        return EcaFollowsCca ? 1 : 0;
    if (HasKey(t, L"_clicksound_"))
        return LinkClickSound() ? 1 : 0;
    const int opos = FindKey(t, L"_opos_");
    if (opos >= 0)
        return ((HasKey(t, L"_sup_", opos) && Posture == 0) || (HasKey(t, L"_stand_", opos) && Posture == 1))
            ? 1
            : 0;
    if (HasKey(t, L"_trd_log="))
        return LinkTrendState().logOption ? 1 : 0;
    if (HasKey(t, L"_baroreg="))
        return BaroOn ? 1 : 0;
    // Modes 5 and 6 are judged by the breathing rate itself, not by RespMode: below 0.5 checks the
    // first, above 14 the second, and a rate between them neither.
    if (HasKey(t, L"_resp_mode=5"))
        return RespRate < 0.5f ? 1 : 0;
    if (HasKey(t, L"_resp_mode=6"))
        return RespRate > 14 ? 1 : 0;
    if (HasKey(t, L"_kbwav="))
        return BwaveGain > CheckedAbove ? 1 : 0;
    if (HasKey(t, L"_kpwav="))
        return FluctGain > CheckedAbove ? 1 : 0;
    if (HasKey(t, L"_vresf="))
        return RateJitter > CheckedAbove ? 1 : 0;
    return 0;
}
