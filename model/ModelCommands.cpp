// The physiology and pathology command groups of the circulation model:
// "_prm_" (parameters and page sliders), "_patho_" (stenoses, spasm, AVM),
// "_intrv_" (manoeuvres) and "_reg_" (baroreflex and autoregulation).
#include <cmath>
#include <string_view>

#include "app/kit/CommandTokens.h"
#include "app/kit/Language.h"
#include "app/kit/StatusMessage.h"
#include "app/kit/ToolStates.h"
#include "model/CirculationModel.h"
#include "model/ModelConstants.h"

using namespace Compartment;
using ModelConstants::CollateralConductance;

namespace {

// The table in OnParameterCommand starts its range at 0.01 Hz, so a value between this bound and
// 0.01 is raised while a smaller one is dropped: 0.007 sets 0.01, but 0.004 leaves the frequency
// as it is.
constexpr float MayerLowestFrequency_Hz = 0.005f;  // below: "_abpfrq=" does nothing
// Dividing by this stores the conductance in ml/s per mmHg, so a key value of 3 is kept as 0.05.
constexpr float CollateralPerMinute = 60.0f;       // "_gecic" values are ml/min per mmHg
constexpr float AvmMaxValue = 100.0f;              // "_avm=" limit (conductance x 60)
// Close to 1/60: a key value of 60 gives a shunt conductance of about 1, and the limit of 100
// gives about 1.67.
constexpr float AvmConductanceScale = 0.016667f;   // "_avm=" value to shunt conductance
constexpr float ResidualDiameterMax_mm = 10.0f;    // "_diam=", "_a1d=", "_acd=" limit
constexpr float VisualDemandMax = 3.0f;            // "_visual=" limit of the PCA metabolic demand
constexpr float SecondClipBelow = 0.95f;           // "_visual=" below this shows the second clip column
constexpr float SetpointOffsetMin_mmHg = -50.0f;   // "_pbaro=" limits (the slider's range)
constexpr float SetpointOffsetMax_mmHg = 100.0f;
constexpr float HyperOffsetMax_mmHg = 85.0f;  // "_d3H=" limit of the setpoint offset
constexpr float PbaroMarkAbove_mmHg = 20.0f;  // "_pbaro=" steps beyond this mark the trend
constexpr float PbaroRestBelow_mmHg = 2.0f;   // ... when the offset was near zero
constexpr float EffectorGainMax = 1.0f;       // "_k=" limit for one effector
constexpr float EffectorRateMax = 0.1f;       // "_w=" limit for one effector
constexpr float BaroGainMax = 10.0f;          // "_k=" limit of the overall baroreflex gain
constexpr float BaroFilterMax = 0.1f;         // "_w=" limit of the baroreflex error filter
constexpr float AutoregOffTone = 0.8f;        // tone factor of the territories with autoregulation off
constexpr int LegCuffTrendLayoutA = 4;        // trend layouts that already suit the leg-cuff test
constexpr int LegCuffTrendLayoutB = 7;
constexpr int LegCuffTextNumber = 58;   // "trend layout for the leg-cuff test selected"
constexpr int ManoeuvreRorRunning = 2;  // trend manoeuvre state of a leg-cuff test

// Groups the keys for slider commands: a slider reaches the keys of one section, while a typed
// "_prm_" part may hit several. NonLinear is never chosen for a slider, so that toggle needs a
// part without "_ctrl_".
enum class Section { General, Heart, Segment, Fluct, Exercise, NonLinear, Pwdv };

// What a parameter key sees besides its value.
struct KeyContext {
    // Holds the whole part, not just the text behind the key, so an entry can inspect the letters
    // around its key.
    std::wstring_view text;
    int at;  // position of the key
    CDC* dc;
};

// Tells where a typed part holds the number: at the key itself, from position 2 of the part on, or
// nowhere, in which case the value stays 0. A slider command bypasses this and supplies its own
// value.
enum class ValueFrom { Key, PartStart, None };

// One row per key. The apply functions are lambdas without captures, because only those convert to
// a plain function pointer; whatever an entry needs must come in through its three arguments.
struct ParamKey {
    const wchar_t* key;
    // The value is limited to this range before apply sees it, so the entries don't check it
    // again. Rows without a value use 0 to 0, which also turns a slider's number into 0.
    float lo, hi;
    Section section;
    ValueFrom from;
    // False means the key was found but changed nothing, so it does not raise the command's
    // result.
    bool (*apply)(CCirculationModel& m, float v, const KeyContext& k);  // true when applied
};

// Returns a reference into the model, so a write changes the selected group at once. The table
// entries call RecomputeGroup straight after writing; a new entry has to do the same.
SegmentGroup& SelectedFactors(CCirculationModel& m)
{
    // SelectedGroup indexes an array, so a number outside the groups is moved to the nearest valid
    // one instead of reading past the end.
    const int g = LimitInt(m.SelectedGroup, 0, SegmentGroupCount - 1);
    return m.SegmentGroupFactors[g];
}

// The MCAS compartments carry the spasm flags.
bool IsMcas(int c) { return c == McasR || c == McasL; }

// None and CompartmentCount are both outside the valid range, so a number that passes may index
// the per-compartment arrays.
bool IsCompartment(int c) { return c > None && c < CompartmentCount; }

// Relies on the numbering of the compartments: right-hand ones are even and left-hand ones odd.
// Renumbering them would swap the two flags. Callers check IsMcas first, as the parity alone says
// nothing about the vessel.
int& SpasmFlagOf(CCirculationModel& m, int c) { return (c & 1) ? m.SpasmFlagL : m.SpasmFlagR; }

// Compartment named in front of the key at position at (segment-file names, every approach).
int SegmentBeforeKey(const wchar_t* part, int at)
{
    // The name stands before the key, so its start is looked up backwards from the key position.
    // Failure is returned as -1, which callers catch by comparing with None.
    const int c = CompartmentFromSegmentName(AllApproaches, part + SegmentNameStart(at));
    return IsCompartment(c) ? c : -1;
}

// Area stenosis in percent after key for the segment named before it; an MCA
// stem's spasm flag is set to spasm. An unknown name changes nothing.
bool SetAreaStenosisAfterKey(CCirculationModel& m, const wchar_t* part, const wchar_t* key, int spasm)
{
    // The check has to come before the string view is built, because constructing one from a null
    // pointer is undefined.
    if (!part)
        return false;
    const std::wstring_view t = part;
    const int at = FindKey(t, key);
    if (at < 0)
        return false;
    const int c = SegmentBeforeKey(part, at);
    if (c <= None)
        return false;
    // Both callers share this step and differ in the flag: "_spasm=" passes 1, "_%as=" passes 0,
    // so the later of the two commands decides how the stem is treated.
    if (IsMcas(c))
        SpasmFlagOf(m, c) = spasm;
    // The percentage is passed on as an area stenosis without conversion, unlike "_%s=", which
    // goes through AreaFromDiameterStenosis first.
    m.SetStenosis(c, LimitValue(ParseFloatAfterEq(t, at), 0, 100));
    return true;
}

}  // namespace

// ============================================================================ "_prm_"

int CCirculationModel::OnParameterCommand(CDC* pDC, const wchar_t* part, float sliderValue)
{
    if (!part)
        return 0;
    // The group words are tested in a fixed order and the first match takes the whole part, so
    // parameter keys in a part that also holds, say, "_reg_" are not read here.
    const std::wstring_view t = part;
    if (HasKey(t, L"_patho_"))
        return OnPathologyCommand(part, sliderValue) ? 1 : 0;
    if (HasKey(t, L"_icp_"))
        return OnIcpCommand(pDC, part);
    if (HasKey(t, L"_reg_"))
        return OnRegulationCommand(part, sliderValue);
    if (HasKey(t, L"_resp_"))
        return OnRespirationCommand(part, sliderValue);
    if (HasKey(t, L"_emb_"))
        return LinkEmbGenerator(part, sliderValue);

    using M = CCirculationModel;
    using K = KeyContext;
    // Table order is the order in which the keys of one part are applied.
    static const ParamKey keys[] = {
        {L"_age=", 16, 91, Section::General, ValueFrom::PartStart,
         [](M& m, float v, const K&) { m.SetAge(v); return true; }},
        {L"_tpr=", 0.25f, 2.5f, Section::General, ValueFrom::PartStart,
         [](M& m, float v, const K&) { m.TprFactor = v; return true; }},
        {L"_abpfrq=", 0.01f, 0.125f, Section::General, ValueFrom::PartStart,
         [](M& m, float v, const K&) {
             // Starting and stopping the wave belongs to "_abpfrq=" in OnSimulationCommand, which
             // sets MayerOn. Returning false here keeps the slider from storing a frequency while
             // no wave runs.
             if (!m.MayerOn) return false;   // the frequency of a running Mayer wave only
             m.MayerFrequency = v;
             return true;
         }},
        {L"_gecic", 0, 5, Section::General, ValueFrom::Key,
         [](M& m, float v, const K& k) {
             (HasKey(k.text, L"cr=", k.at + 4) ? m.CollateralConductanceR : m.CollateralConductanceL) =
                 v / CollateralPerMinute;
             // The side comes from the letter after the key: the search for "cr=" starts at the
             // key's fifth character, so "_gecicr=3" sets the right conductance to 0.05 and
             // "_gecicl=3" the left one.
             return true;
         }},
        {L"_fmax=", 1, 20, Section::Heart, ValueFrom::Key,
         [](M& m, float v, const K&) { m.Fmax = m.BaseFmax = v; return true; }},
        {L"_vcemax=", 0.5f, 5, Section::Heart, ValueFrom::Key,
         [](M& m, float v, const K&) { m.Vcemax = m.BaseVcemax = v; return true; }},
        {L"_rate=", 20, 300, Section::Heart, ValueFrom::Key,
         [](M& m, float v, const K&) { m.BaseRate = v; return true; }},
        {L"_pla=", -5, 20, Section::Heart, ValueFrom::Key,
         [](M& m, float v, const K&) { m.FillingPressure = v; return true; }},
        {L"_kdash=", 0, 16, Section::Heart, ValueFrom::Key,
         [](M& m, float v, const K&) { m.DashpotFactor = v; return true; }},
        {L"_clv=", 0, 4, Section::Heart, ValueFrom::Key,
         [](M& m, float v, const K&) { m.SeriesCompliance = v; return true; }},
        {L"_vlvm=", 100, 400, Section::Heart, ValueFrom::Key,
         [](M& m, float v, const K&) { m.MaxLvVolume = v; return true; }},
        {L"_tact=", 5, 15, Section::Heart, ValueFrom::Key,
         [](M& m, float v, const K&) { m.ActivationTime = v; return true; }},
        {L"_Cao=", 0.4f, 2, Section::Segment, ValueFrom::Key,
         [](M& m, float v, const K&) { m.AortaComplianceFactor = m.PeripheralComplianceFactor = v; return true; }},
        {L"_Cpe=", 0.4f, 2.5f, Section::Segment, ValueFrom::Key,
         [](M& m, float v, const K&) { m.PeripheralComplianceFactor = v; return true; }},
        {L"_C=", 0.2f, 5, Section::Segment, ValueFrom::Key,
         [](M& m, float v, const K&) { SelectedFactors(m).C = v; m.RecomputeGroup(); return true; }},
        {L"_L=", 0.2f, 5, Section::Segment, ValueFrom::Key,
         [](M& m, float v, const K&) { SelectedFactors(m).L = v; m.RecomputeGroup(); return true; }},
        {L"_R=", 0.2f, 5, Section::Segment, ValueFrom::Key,
         [](M& m, float v, const K&) { SelectedFactors(m).R = v; m.RecomputeGroup(); return true; }},
        {L"_D=", 0.2f, 5, Section::Segment, ValueFrom::Key,
         [](M& m, float v, const K&) { SelectedFactors(m).D = v; m.RecomputeGroup(); return true; }},
        {L"_G=", 0.2f, 5, Section::Segment, ValueFrom::Key,
         [](M& m, float v, const K&) { SelectedFactors(m).G = v; m.RecomputeGroup(); return true; }},
        {L"_A=", 0.2f, 5, Section::Segment, ValueFrom::Key,
         [](M& m, float v, const K&) { SelectedFactors(m).A = v; m.RecomputeGroup(); return true; }},
        {L"_CCP=", -10, 60, Section::Segment, ValueFrom::Key,
         [](M& m, float v, const K&) { SelectedFactors(m).CCP = v; m.RecomputeGroup(); return true; }},
        {L"_kbwav=", 0, 10, Section::Fluct, ValueFrom::Key,
         [](M& m, float v, const K&) { m.BwaveGain = v; return true; }},
        {L"_kpwav=", 0, 10, Section::Fluct, ValueFrom::Key,
         [](M& m, float v, const K&) { m.FluctGain = v; return true; }},
        {L"_vresf=", 0, 10, Section::Fluct, ValueFrom::Key,
         [](M& m, float v, const K&) { m.RateJitter = v; return true; }},
        {L"_kthp=", 0, 10, Section::Fluct, ValueFrom::Key,
         [](M& m, float v, const K&) { m.ThoracicPump = v; return true; }},
        {L"_reset_", 0, 0, Section::Fluct, ValueFrom::None,
         [](M& m, float, const K&) { m.PageRefresh = 1; return true; }},
        {L"_gexer=", 0, 20, Section::Exercise, ValueFrom::Key,
         [](M& m, float v, const K&) { m.LegExerciseGain = v; m.ArmBedFactor = 0.2f * v + 0.8f; return true; }},
        {L"_exer=", 0, 70, Section::Exercise, ValueFrom::Key,
         [](M& m, float v, const K&) { m.ExerciseSetting = v; return true; }},
        {L"_nonlinear_", 0, 0, Section::NonLinear, ValueFrom::None,
         [](M& m, float, const K&) { m.NonLinearBeds = m.NonLinearBeds ? 0 : 1; return true; }},
        {L"_pwdv=", -1, 1, Section::Pwdv, ValueFrom::Key,
         [](M& m, float v, const K& k) { m.SetDemoVelocity(k.dc, v); return true; }},
    };

    // Either word admits the part to the table: "_ctrl_" takes the value from the slider, "_prm_"
    // alone takes it from the text.
    const bool ctrl = HasKey(t, L"_ctrl_");
    if (!ctrl && !HasKey(t, L"_prm_"))
        return 0;

    // A slider serves one section only, chosen by its first section word.
    Section chosen = Section::General;
    if (ctrl) {
        // The tests run in order of precedence, so "_lv_" wins over a later word. "exer=" is
        // written without its underscore so that it matches both "_exer=" and "_gexer=".
        if (HasKey(t, L"_lv_"))
            chosen = Section::Heart;
        else if (HasKey(t, L"_aseg_"))
            chosen = Section::Segment;
        else if (HasKey(t, L"_fluct_"))
            chosen = Section::Fluct;
        else if (HasKey(t, L"exer="))
            chosen = Section::Exercise;
        else if (HasKey(t, L"_pwdv="))
            chosen = Section::Pwdv;
    }
    // A General slider has no section word to narrow it down, so the loop stops at the first
    // General key found, in table order. With both "_age=" and "_tpr=" in the part, only the age
    // follows the slider.
    const bool firstGeneralOnly = ctrl && chosen == Section::General;

    int result = 0;
    // The order matters where rows write the same field: "_Cao=" also sets the peripheral factor
    // and "_Cpe=" comes later, so "_Cao=1.5_Cpe=0.8_" ends with 1.5 for the aorta and 0.8 for the
    // periphery.
    for (const ParamKey& k : keys) {
        if (ctrl && k.section != chosen)
            continue;
        const int at = FindKey(t, k.key);
        if (at < 0)
            continue;
        // Stays 0 for typed keys without a value, whose entries ignore the number.
        float raw = 0;
        if (ctrl)
            raw = sliderValue;
        else if (k.from == ValueFrom::PartStart)
            raw = ParseFloatAfterEq(t, 2);
        else if (k.from == ValueFrom::Key)
            raw = ParseFloatAfterEq(t, at);
        // Tested on the raw number, since limiting would lift a too low frequency to 0.01 and hide
        // it. The negated comparison also rejects a NaN, for which a plain "less than" would be
        // false. Comparing with a string view compares the text, not the pointers.
        const bool lowMayer = k.key == std::wstring_view(L"_abpfrq=") && !(raw >= MayerLowestFrequency_Hz);
        // A low Mayer value short-circuits the call, so apply doesn't run. Other values arrive
        // limited: "_tpr=9" is applied as 2.5.
        if (!lowMayer && k.apply(*this, LimitValue(raw, k.lo, k.hi), KeyContext{t, at, pDC}))
            result = 1;
        // Reached once a General key was found, even if its entry declined the value; the slider
        // does not move on to the next key.
        if (firstGeneralOnly)
            break;
    }
    return result;
}

// Pulsed-wave demonstration velocity; the Doppler depth follows a change of sign.
void CCirculationModel::SetDemoVelocity(CDC* pDC, float v)
{
    DemoVelocity = v;
    LinkSetDemoCosine(v);
    // Zero counts as forward, so going from 0.2 to 0 sends nothing, while going from 0 to -0.1
    // does.
    const int sign = v >= 0 ? 1 : -1;
    // Comparing with the stored sign sends the depth command once per reversal. Without it, each
    // slider step would set the depth again and undo a depth chosen in between.
    if (sign != DemoVelocitySign) {
        DemoVelocitySign = sign;
        LinkDopplerCommand(pDC, sign > 0 ? L"_dop_depth=48_" : L"_dop_depth=60_");
    }
}

// ============================================================================ "_patho_"

bool CCirculationModel::OnPathologyCommand(const wchar_t* part, float sliderValue)
{
    if (!part)
        return false;
    const std::wstring_view t = part;
    const bool ctrl = HasKey(t, L"_ctrl_");
    // Collects the outcome of the whole part. The calls below use |=, which evaluates its right
    // side even when the flag is already true, so several keys in one part all take effect.
    bool applied = false;

    // Residual diameter in mm of the segment named before the key.
    static const wchar_t* const diameterKeys[] = {L"_diam=", L"_a1d=", L"_acd="};
    const int pathoAt = FindKey(t, L"_patho_");
    for (int i = 0; i < 3; ++i) {
        // "_diam=" is searched from "_patho_" on, the other two from the start of the part.
        const int at = FindKey(t, diameterKeys[i], i == 0 ? (pathoAt > 0 ? pathoAt : 0) : 0);
        if (at < 0)
            continue;
        const float d_mm =
            LimitValue(ctrl ? sliderValue : ParseFloatAfterEq(t, at), 0, ResidualDiameterMax_mm);
        const int c = SegmentBeforeKey(part, at);
        // The radius is a divisor in the next step, so a compartment without one is skipped rather
        // than divided by zero.
        if (c > None && Radius[c] > 0) {
            // Area goes with the square of the diameter: with a radius of 1.5 mm, a residual
            // diameter of 1.5 mm gives a ratio of 0.5 and a remaining area share of 0.25.
            const float ratio = d_mm / (2.0f * Radius[c]);
            const float g = LimitValue(ratio * ratio, 0, 10);
            if (IsMcas(c))
                SpasmFlagOf(*this, c) = 1;  // a narrowed MCA stem acts as a spasm
            // The stenosis is the missing share, 75 percent in that example. A diameter above the
            // natural one would come out negative and is taken as 0, and a diameter of 0 closes
            // the vessel.
            SetStenosis(c, LimitValue(1.0f - g, 0, 1) * 100.0f);
            applied = true;
        }
        // One diameter per part: the first key found ends the search, even when the name before it
        // was unknown.
        break;
    }

    if (HasKey(t, L"_spasm=", 2))
        applied |= SetSpasm(part);
    if (HasKey(t, L"_avm=", 2))
        applied |= SetAvm(part);
    if (HasKey(t, L"_%as=", 2))
        applied |= SetSegmentAreaStenosis(part);
    // The percentage is worked out here and handed over separately, because a slider command
    // carries it outside the text; the part is still needed for the segment name.
    const int ds = FindKey(t, L"_%s=");
    if (ds >= 0)
        applied |= SetSegmentStenosis(ctrl ? sliderValue : ParseFloatAfterEq(t, ds), part);

    // The reset keys come after the single-segment keys, so in a part that holds both, the reset
    // has the last word for the compartments it lists.
    if (HasKey(t, L"_rsts_")) {
        static const int comps[] = {Cca1R, Cca1L, IcasR,  IcasL,  McasR, McasL,
                                    SiphR, SiphL, SubA1R, SubA1L, BaS};
        for (int c : comps) {
            SetStenosis(c, 0);
            // The entered diameter percentage is stored apart from what SetStenosis receives, so
            // it is cleared too; otherwise it would keep the old figure for an open vessel.
            DiameterStenosis[c] = 0;
        }
        applied = true;
    }
    if (HasKey(t, L"_rstc_")) {
        struct Preset {
            int c;
            float percent;
        };
        // The resting state of the communicating arteries is narrowed, not open: 65 percent for
        // Acoa and 60 for the two PcoA entries, while the others return to 0.
        static const Preset presets[] = {{Aca1R, 0},  {Aca1L, 0}, {Acoa, 65}, {PcoaR, 60},
                                         {PcoaL, 60}, {McasR, 0}, {McasL, 0}};
        for (const Preset& p : presets) {
            SetStenosis(p.c, p.percent);
            DiameterStenosis[p.c] = p.percent;
        }
        // The collaterals return to the constant from ModelConstants, undoing "_gecic".
        CollateralConductanceR = CollateralConductanceL = CollateralConductance;
        applied = true;
    }
    return applied;
}

bool CCirculationModel::SetSpasm(const wchar_t* part)
{
    // Flag 1 marks a named MCA stem as a spasm; for other segments this works like "_%as=".
    return SetAreaStenosisAfterKey(*this, part, L"_spasm=", 1);
}

bool CCirculationModel::SetSegmentAreaStenosis(const wchar_t* part)
{
    // Flag 0 takes back a spasm set earlier on the same MCA stem, so the narrowing counts as a
    // plain stenosis.
    return SetAreaStenosisAfterKey(*this, part, L"_%as=", 0);
}

float CCirculationModel::AreaFromDiameterStenosis(float diameterPercent)
{
    const float d = LimitValue(diameterPercent, 0, 100);
    // Solves (h + h x h) / 2 = 1 - d/100 for h, whose square is the remaining area share. At d = 0
    // the root is 3 and h is 1; at d = 100 the root is 1 and h is 0.
    const float h = (std::sqrt(1.0f + 8.0f * (100.0f - d) / 100.0f) - 1.0f) / 2.0f;
    // For d = 50 the root is 2.236 and h is 0.618, which gives an area stenosis of about 61.8
    // percent. The limits catch rounding at the two ends.
    return LimitValue((1.0f - h * h) * 100.0f, 0, 100);
}

bool CCirculationModel::SetSegmentStenosis(float value, const wchar_t* part)
{
    if (!part)
        return false;
    const std::wstring_view t = part;
    const int at = FindKey(t, L"_%s=");
    if (at < 0)
        return false;
    const int c = SegmentBeforeKey(part, at);
    if (c <= None)
        return false;
    constexpr float MaxDiameterStenosisNarrow = 85;  // CCA1 and MCAS are never closed by "_%s="
    const bool narrow = c == Cca1R || c == Cca1L || IsMcas(c);
    // At the lower limit, 85 percent converts to an area stenosis of about 94, so some flow area
    // remains in these vessels; elsewhere 100 closes the segment.
    const float d = LimitValue(value, 0, narrow ? MaxDiameterStenosisNarrow : 100);
    if (IsMcas(c))
        SpasmFlagOf(*this, c) = 0;
    // Keeps the limited percentage as entered, while SetStenosis gets the converted area value.
    // The two differ for the same vessel, so one must not be copied into the other.
    DiameterStenosis[c] = d;
    SetStenosis(c, AreaFromDiameterStenosis(d));
    return true;
}

bool CCirculationModel::SetAvm(const wchar_t* part)
{
    if (!part)
        return false;
    const std::wstring_view t = part;
    const int at = FindKey(t, L"_avm=");
    if (at < 0)
        return false;
    const float v = LimitValue(ParseFloatAfterEq(t, at), 0, AvmMaxValue);
    // The factor falls with the root of the value: 0 gives 1, 25 gives about 0.95 and 100 gives
    // about 0.91. "_avm=0" therefore removes the shunt and restores the factors to 1.
    const float d = 1.0f / (std::sqrt(v) * 0.01f + 1.0f);
    // A power below 1 pulls the factor back towards 1, so vessels further upstream change less:
    // 0.91 becomes about 0.93.
    const float dUp = std::pow(d, 0.75f);

    // The order carries meaning: even entries are right and odd ones left, and the first four take
    // the carotid branch below while the last two take the vertebrobasilar one.
    static const wchar_t* const names[] = {L"MCA2-R", L"MCA2-L", L"ACA2-R", L"ACA2-L", L"PCA2-R", L"PCA2-L"};
    bool applied = false;
    for (int i = 0; i < 6; ++i) {
        if (!HasKey(t, names[i]))
            continue;
        const int c = CompartmentFromCommandName(names[i]);
        if (!IsCompartment(c))
            continue;
        ShuntConductance[c] = v * AvmConductanceScale;
        VelocityFactor[c] = d;
        applied = true;
        if (i < 4) {
            // Added to a right-hand compartment, this gives the left one, which requires each pair
            // to be numbered right first and left directly after.
            const int s = i & 1;
            for (int k : {Mca1R, McasR})
                VelocityFactor[k + s] = d;  // MCA1, MCAS
            for (int k : {IcatR, SiphR, IcaR, IcasR})
                VelocityFactor[k + s] = dUp;  // ICAT, siphon, ICA, ICAS
        } else {
            // These vessels are changed on both sides and in the midline, whichever PCA2 was
            // named.
            for (int k : {BasCR, BasCL, BaC, Basilar})
                VelocityFactor[k] = d;  // BasC R and L, BaC, basilar
            // Walks the numbers from Va1R to Va3L, so the vertebral compartments must stay
            // consecutive.
            for (int k = Va1R; k <= Va3L; ++k)
                VelocityFactor[k] = dUp;  // VA1 to VA3
            break;
        }
    }
    return applied;
}

// ============================================================================ "_intrv_"

bool CCirculationModel::OnInterventionCommand(CDC* pDC, const wchar_t* part)
{
    if (!part)
        return false;
    const std::wstring_view t = part;
    bool applied = false;

    int at = FindKey(t, L"_opos_", 2);
    if (at >= 0) {
        // Both postures overwrite the filling pressure that "_pla=" sets, 5 lying and 1 standing,
        // so a value chosen before is lost. "_opos_" without either word changes nothing.
        if (HasKey(t, L"_sup_", at)) {
            Posture = 0;
            FillingPressure = 5;
            applied = true;
        } else if (HasKey(t, L"_stand_", at)) {
            Posture = 1;
            FillingPressure = 1;
            applied = true;
        }
    }

    at = FindKey(t, L"_visual=", 2);
    if (at >= 0) {
        const float v = LimitValue(ParseFloatAfterEq(t, at), 0, VisualDemandMax);
        TerritoryRecord[4][9] = TerritoryRecord[5][9] = v;  // PCA2 R and L
        // The comparison is strict: 0.9 selects the second column, 0.95 does not.
        LinkClipOverlay(v < SecondClipBelow ? 1 : 0);
        applied = true;
    }

    at = FindKey(t, L"_legcuff=", 2);
    if (at >= 0) {
        LegCuffOn = SwitchValue(IntAfterKey(t, at, L"_legcuff="), LegCuffOn);
        const int layout = LinkTrendLayout();
        // The layout is changed only in the CAR tool set, and a layout that already suits the test
        // is kept along with the message being left out.
        if (LinkToolSet() == ToolSetCar && layout != LegCuffTrendLayoutA && layout != LegCuffTrendLayoutB) {
            LinkTrendCommand(pDC, L"_trd_trdsel=4_");
            PostStatusMessage(GetLangText(LegCuffTextNumber), 0);
        }
        LinkTrendAnchorNow();
        LinkTrendManoeuvre(ManoeuvreRorRunning);
        RequestToolRefresh();
        applied = true;
    }

    at = FindKey(t, L"_klegco2=", 2);
    if (at >= 0) {
        LegCuffCo2Gain = LimitValue(ParseFloatAfterEq(t, at), 0, 10);
        applied = true;
    }
    at = FindKey(t, L"_exer=", 2);
    if (at >= 0) {
        // The same field and range as the "_exer=" row in OnParameterCommand; change both limits
        // together.
        ExerciseSetting = LimitValue(ParseFloatAfterEq(t, at), 0, 70);
        applied = true;
    }
    at = FindKey(t, L"_cuffR=", 2);
    if (at >= 0) {
        ArmCuffR = SwitchValue(IntAfterKey(t, at, L"_cuffR="), ArmCuffR);
        applied = true;
    }
    at = FindKey(t, L"_cuffL=", 2);
    if (at >= 0) {
        ArmCuffL = SwitchValue(IntAfterKey(t, at, L"_cuffL="), ArmCuffL);
        applied = true;
    }

    at = FindKey(t, L"_d3H=", 2);
    if (at >= 0) {
        // A step relative to the present offset, including one set by "_pbaro=". With a gain of 2,
        // an offset of 80 and a step of 5, the sum of 90 is cut to 85.
        const float o =
            LimitValue(ParseFloatAfterEq(t, at) * HyperGain + SetpointOffset, 0, HyperOffsetMax_mmHg);
        // The level is worked back from the limited offset so that the two agree, 42.5 in that
        // example. A gain of 0 would divide by zero, so the level is then 0.
        HyperLevel = HyperGain > 0 ? o / HyperGain : 0;
        SetpointOffset = o;
        MapSetpoint = BaseSetpoint + o;
        ReadoutRefresh = 1;
        applied = true;
    }
    at = FindKey(t, L"_3H=", 2);
    if (at >= 0) {
        HyperLevel = LimitValue(ParseFloatAfterEq(t, at), 0, 100);
        // Here the level is given absolutely and replaces the present offset instead of adding to
        // it.
        SetpointOffset = HyperGain * HyperLevel;
        MapSetpoint = BaseSetpoint + SetpointOffset;
        ReadoutRefresh = 1;
        applied = true;
    }
    return applied;
}

// ============================================================================ "_reg_"

int CCirculationModel::OnRegulationCommand(const wchar_t* part, float sliderValue)
{
    if (!part)
        return 0;
    const std::wstring_view t = part;
    const bool ctrl = HasKey(t, L"_ctrl_");
    int result = 0;

    // The leading underscore and the equals sign keep this key apart from "_pbaro=", "_tbaro=" and
    // "_baroreg=".
    int at = FindKey(t, L"_baro=");
    if (at >= 0) {
        const int n = IntAfterKey(t, at, L"_baro=");
        // A valid number picks one effector and directs "_k=" and "_w=" to its record. Other
        // numbers leave the selection alone and direct them to the overall gain and error filter,
        // whose limits differ.
        const bool effector = n >= 0 && n < EffectorCount;
        if (effector)
            SelectedEffector = n;
        float* record = BaroreflexController[LimitInt(SelectedEffector, 0, EffectorCount - 1)];
        const int k = FindKey(t, L"_k=");
        if (k >= 0) {
            const float v = ParseFloatAfterEq(t, k);
            if (effector)
                record[4] = LimitValue(v, 0, EffectorGainMax);
            else
                BaroGain = LimitValue(v, 0, BaroGainMax);
        }
        const int w = FindKey(t, L"_w=");
        if (w >= 0) {
            const float v = ParseFloatAfterEq(t, w);
            if (effector)
                record[5] = LimitValue(v, 0, EffectorRateMax);
            else
                BaroFilter = LimitValue(v, 0, BaroFilterMax);
        }
    }

    at = FindKey(t, L"_pbaro=");
    if (at >= 0) {
        const float v = LimitValue(ctrl ? sliderValue : ParseFloatAfterEq(t, at), SetpointOffsetMin_mmHg,
                                   SetpointOffsetMax_mmHg);
        // Must run before the new offset is stored, as it compares with the old one. A typed step
        // from 0 to -30 marks the trend, one from 5 to 30 does not, and slider movements are left
        // out.
        if (!ctrl && std::fabs(v) > PbaroMarkAbove_mmHg && std::fabs(SetpointOffset) < PbaroRestBelow_mmHg)
            LinkTrendAnchorNow();
        SetpointOffset = v;
        // The setpoint is the base plus the offset; every place here that changes the offset
        // recomputes it.
        MapSetpoint = BaseSetpoint + v;
    }

    at = FindKey(t, L"_baroreg=");
    if (at >= 0) {
        BaroOn = SwitchValue(IntAfterKey(t, at, L"_baroreg="), BaroOn);
        if (!BaroOn)
            ResetBaroreflex();
        result = 1;
    }
    at = FindKey(t, L"_tbaro=");
    if (at >= 0) {
        SlowSetpoint = SwitchValue(IntAfterKey(t, at, L"_tbaro="), SlowSetpoint);
        // The filtered value starts again from the present setpoint, so switching does not resume
        // from an older one.
        FilteredSetpoint = MapSetpoint;
        result = 1;
    }
    at = FindKey(t, L"_autoreg=", 2);
    if (at >= 0) {
        AutoregOn = SwitchValue(IntAfterKey(t, at, L"_autoreg="), AutoregOn);
        if (!AutoregOn) {
            FilteredSetpoint = MapSetpoint;
            // Each territory gets the same fixed tone. Switching autoregulation on again does not
            // touch the factors here.
            for (int c : TerritoryComp)
                ToneFactor[c] = AutoregOffTone;
        }
        result = 1;
    }
    at = FindKey(t, L"_ghyp=", 2);
    if (at >= 0) {
        HyperperfusionGain = LimitValue(ctrl ? sliderValue : ParseFloatAfterEq(t, at), 0.75f, 1.5f);
        result = 1;
    }
    return result;
}
