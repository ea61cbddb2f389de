// The respiration, intracranial and simulation command groups of the
// circulation model: "_resp_", "_icp_" and "_velt_".
#include <cmath>
#include <numbers>
#include <string_view>

#include "app/kit/Angles.h"
#include "app/kit/CommandTokens.h"
#include "app/kit/Language.h"
#include "app/kit/StatusMessage.h"
#include "model/CirculationModel.h"

namespace {

// At 10 breaths/min the step is 1/600 of a cycle. A breath of 6 s thus takes 600 steps, which
// makes one phase step 0.01 s.
constexpr float RespPhasePerRate = TwoPi / 6000.0f;  // phase step per breath/min
constexpr float NormalRate_perMin = 10;              // modes 1 and 2
constexpr float HyperventilationRate_perMin = 17;
constexpr float PacedRate_perMin = 15;           // mode 6
constexpr float InhaledCo2_mmHg = 36;            // mode 2
constexpr float BreathHoldLimitLong_mmHg = 55;   // mode 4
constexpr float BreathHoldLimitShort_mmHg = 45;  // mode 5
constexpr int ModeNormal = 1, ModeCo2 = 2, ModeHyper = 3, ModeHoldLong = 4, ModeHoldShort = 5, ModePaced = 6;
constexpr int BreathPhaseCo2 = 1;           // trend breath protocol: CO2 change
constexpr int BreathPhaseHold = 2;          // trend breath protocol: breath-hold
constexpr int SettleStepsPerSecond = 1000;  // "_settle=" N runs N x 1000 + 1 steps
constexpr int SettleMaxSeconds = 600;
constexpr int SkipMaxSeconds = 600;
constexpr int SkipFastUpTo_s = 10;  // longer skips run in turbo mode
constexpr int SkipMessageAbove_s = 60;
constexpr int SkipTextNumber = 25;  // "fast running ..."
constexpr int FastForwardMax_s = 86400;
constexpr int CbfSwitchOffset = 8;  // "_cbf_" reads its switch 8 characters on
constexpr float MayerMaxFrequency_Hz = 0.2f;
constexpr float MayerLowestFrequency_Hz = 0.005f;
constexpr float MayerMaxAmplitude = 50;
constexpr float MusicOffThreshold = 0.86f;  // "_music=" back to the default
constexpr float MusicOnAbove = 0.9f;
// Works as a wrap-around because eight is a power of two; it also handles steps backwards.
constexpr int TerritoryMask = 7;  // "_arisel=" cycles through the eight territories
constexpr int RstvarFirst = Compartment::Cca1R, RstvarLast = Compartment::Basilar;

}  // namespace

// ============================================================================ "_resp_"

void CCirculationModel::SetBreathing(float rate_perMin)
{
    // Base and present rate are set together, so a rate set here replaces both. A rate of 0 makes
    // the phase step 0 and so holds the breathing phase, which the breath-hold modes rely on.
    BaseRespRate = RespRate = rate_perMin;
    RespPhaseStep = rate_perMin * RespPhasePerRate;
}

int CCirculationModel::OnRespirationCommand(const wchar_t* part, float sliderValue)
{
    if (!part)
        return 0;
    const std::wstring_view t = part;
    const int from = FindKey(t, L"_resp_");
    const int at = FindKey(t, L"_mode=", from > 0 ? from : 0);
    if (at >= 0) {
        const int m = IntAfterKey(t, at, L"_mode=");
        // Leaves the mode without touching the rate or the inspired CO2, which keep their last
        // values.
        if (m <= 0) {
            RespMode = 0;
        } else if (m == ModeNormal || m == ModeCo2 || m == ModeHyper) {
            SetBreathing(m == ModeHyper ? HyperventilationRate_perMin : NormalRate_perMin);
            // Normal breathing and hyperventilation clear the CO2 left by mode 2 or "_co2=".
            InspiredCO2 = m == ModeCo2 ? InhaledCo2_mmHg : 0;
            if (m != ModeNormal)
                LinkTrendBreathPhase(BreathPhaseCo2);
            RespMode = m;
        } else if (m == ModeHoldLong || m == ModeHoldShort) {
            // Uses the zero rate to stop the phase; the two hold modes differ only in the limit
            // chosen below.
            SetBreathing(0);
            InspiredCO2 = 0;
            BreathHoldLimit = m == ModeHoldLong ? BreathHoldLimitLong_mmHg : BreathHoldLimitShort_mmHg;
            LinkTrendBreathPhase(BreathPhaseHold);
            LinkTrendBreathHoldStart();
            LinkTrendAnchorNow();
            RespMode = m;
        } else {
            // Paced breathing toggles with normal breathing.
            InspiredCO2 = 0;
            LinkTrendAnchorNow();
            // Selecting paced breathing twice returns to mode 1, so the same command serves as
            // start and stop. Numbers above 6 also end up here.
            if (RespMode == ModePaced) {
                SetBreathing(NormalRate_perMin);
                RespMode = ModeNormal;
            } else {
                SetBreathing(PacedRate_perMin);
                RespMode = ModePaced;
            }
        }
        if (m < ModePaced)
            RequestToolRefresh();
        // A mode key finishes the command, so "_co2=" and "_freq=" in the same part are not read.
        return 1;
    }

    int result = 0;
    const int co2 = FindKey(t, L"_co2=");
    if (co2 >= 0) {
        // A CO2 or rate set by hand no longer matches a preset, so the mode drops to 0.
        RespMode = 0;
        InspiredCO2 = LimitValue(ParseFloatAfterEq(t, co2), 0, 50);
        result = 1;
    }
    const int freq = FindKey(t, L"_freq=");
    if (freq >= 0) {
        const float rate = LimitValue(HasKey(t, L"_ctrl_") ? sliderValue : ParseFloatAfterEq(t, freq), 0, 45);
        RespMode = 0;
        // Keeps the rate chosen by hand separately; the preset modes above change the breathing
        // without writing it.
        SetRespRate = rate;
        SetBreathing(rate);
        result = 1;
    }
    return result;
}

// ============================================================================ "_icp_"

int CCirculationModel::OnIcpCommand(CDC* pDC, const wchar_t* part)
{
    if (!part)
        return 0;
    const std::wstring_view t = part;
    int result = 0;
    auto value = [&](int at) { return ParseFloatAfterEq(t, at); };

    int at = FindKey(t, L"_pcsf=");
    if (at >= 0) {
        CsfOutflowPressure = LimitValue(value(at), 0, 100);
        result = 1;
    }
    at = FindKey(t, L"_qcsf=");
    if (at >= 0) {
        CsfProduction = LimitValue(value(at), 0, 2);
        result = 1;
    }
    at = FindKey(t, L"_gcsf=");
    // Zero and negative values are ignored, not raised to the lower limit, so the old conductance
    // stays.
    if (at >= 0 && value(at) > 0) {
        // The key counts in thousandths: 500 is stored as 0.5, and the range becomes 0.001 to 2.
        CsfConductance = LimitValue(value(at), 1, 2000) * 0.001f;
        result = 1;
    }
    at = FindKey(t, L"_eicp=");
    if (at >= 0 && value(at) > 0) {
        IcpElastance = LimitValue(value(at), 0.01f, 0.2f);
        // Chosen so that the scale times exp(65 x elastance) is 10 for each elastance; at 0.1 the
        // scale is about 0.015. Changing the elastance without this line would break that
        // relation.
        IcpScale = 10.0f / std::exp(65.0f * IcpElastance);
        result = 1;
    }
    at = FindKey(t, L"_setpcsf=");
    if (at >= 0) {
        // Both modes are saved because the settling run forces them on, and they are put back
        // afterwards so that the caller's speed is kept.
        const int fast = FastMode, turbo = TurboMode;
        FastMode = TurboMode = 1;
        SettleRun = 1;
        // Set before the loop so that the steps run with the new pressure. The loop runs to its
        // end before the command returns.
        CsfOutflowPressure = LimitValue(value(at), 0, 100);
        for (int i = 0; i < SettleRunSteps; ++i)
            Step();
        SettleRun = 0;
        FastMode = fast;
        TurboMode = turbo;
        result = 1;
    }
    at = FindKey(t, L"_cardv=");
    if (at >= 0) {
        CardiacVolumeGain = LimitValue(value(at), 0, 20);
        result = 1;
    }
    const bool more = HasKey(t, L"_dcsf+"), less = HasKey(t, L"_dcsf-");
    if (more || less) {
        // One unit per command within 0 to 10; at 10 a further "+" changes nothing. If both signs
        // are present, "+" wins.
        BolusVolume = LimitValue(BolusVolume + (more ? 1.0f : -1.0f), 0, 10);
        ReadoutRefresh = 1;
        result = 1;
    }
    if (HasKey(t, L"_csf-")) {
        StartCsfBolus(-1);
        result = 1;
    } else if (HasKey(t, L"_csf+")) {
        StartCsfBolus(1);
        result = 1;
    }
    at = FindKey(t, L"_pvi=");
    if (at >= 0) {
        RequestToolRefresh();
        LinkTrendProtocol(TrendProtocol::Pvi, pDC, IntAfterKey(t, at, L"_pvi="));
    }
    return result;
}

// ============================================================================ "_velt_"

bool CCirculationModel::OnSimulationCommand(CDC* pDC, const wchar_t* part)
{
    if (!part)
        return false;
    const std::wstring_view t = part;

    int at = FindKey(t, L"_reset=");
    // "_reset=" has seven characters, so this passes the position just behind the equals sign.
    if (at >= 0)
        ResetWithAge(pDC, part, at + 7);

    if (HasKey(t, L"_rstvar_")) {
        // Covers the compartments by number from first to last, so whatever is numbered between
        // Cca1R and Basilar is cleared too.
        for (int c = RstvarFirst; c <= RstvarLast; ++c)
            Pressure[c] = Flow[c] = Volume[c] = StenosisDrop[c] = 0;
    }

    at = FindKey(t, L"_skip=");
    if (at >= 0) {
        const int n = LimitInt(IntAfterKey(t, at, L"_skip="), 1, SkipMaxSeconds);
        SkipSeconds = n;
        // 10 seconds still use speed 1, 11 use speed 3.
        SetSpeedup(n <= SkipFastUpTo_s ? 1 : 3);
        if (n > SkipMessageAbove_s)
            PostStatusMessage(GetLangText(SkipTextNumber), 0);
    }

    at = FindKey(t, L"_settle=");
    if (at >= 0) {
        const int n = LimitInt(IntAfterKey(t, at, L"_settle="), 1, SettleMaxSeconds);
        TurboMode = FastMode = 1;
        // Sound is stopped for the whole run and restarted only after the last step, because the
        // loop blocks until it has finished: "_settle=5" takes 5001 steps.
        StopSound();
        const int steps = n * SettleStepsPerSecond + 1;
        for (int i = 0; i < steps; ++i)
            Step();
        RestartSound();
        TurboMode = FastMode = 0;
    }

    // Run-control keys end the command.
    at = FindKey(t, L"_ffwd=");
    if (at >= 0) {
        TurboMode = 0;
        FastForwardSeconds = LimitInt(IntAfterKey(t, at, L"_ffwd="), 0, FastForwardMax_s);
        StopSound();
        FastMode = 1;
        RequestToolRefresh();
        // True tells the caller that a run-control key ended the command; the keys further down
        // are not read in that case.
        return true;
    }
    at = FindKey(t, L"_speedup=");
    if (at >= 0) {
        SetSpeedup(IntAfterKey(t, at, L"_speedup="));
        RequestToolRefresh();
        return true;
    }
    at = FindKey(t, L"_stop=");
    if (at >= 0) {
        SetStop(pDC, IntAfterKey(t, at, L"_stop="));
        return true;
    }
    if (HasKey(t, L"_timerst")) {
        TimerSeconds = 0;
        return true;
    }
    if (HasKey(t, L"_ECAcomp_")) {
        EcaFollowsCca = EcaFollowsCca ? 0 : 1;
        return true;
    }

    at = FindKey(t, L"_turb=");
    if (at >= 0)
        TurbulenceOn = SwitchValue(IntAfterKey(t, at, L"_turb="), TurbulenceOn);

    at = FindKey(t, L"_music=");
    if (at >= 0) {
        const float n = static_cast<float>(LimitInt(IntAfterKey(t, at, L"_music="), 75, 125)) / 100.0f;
        // Works as a toggle: from the default 0.86, "_music=95" sets 0.95, and the next "_music="
        // finds a threshold of at least 0.9 and returns to 0.86.
        LinkSetMusicThreshold(LinkMusicThreshold() < MusicOnAbove ? n : MusicOffThreshold);
    }

    at = FindKey(t, L"_cbf_");
    if (at >= 0) {
        const int n = ParseIntAfterEq(t, at + CbfSwitchOffset);
        LinkShowCbf(SwitchValue(n, LinkCbfShown()));
    }

    // A protocol key: "_read=" N computes the protocol (the tool panel refreshed first where
    // asked); where it can be reset, "_rst_" clears it and redraws the trend.
    enum ProtocolRefresh : bool { NoRefresh = false, Refresh = true };
    // An unscoped enum based on bool, like the one above, converts in a plain condition and lets
    // the calls below name their options instead of passing bare true and false.
    enum ProtocolReset : bool { NoReset = false, CanReset = true };
    auto protocolKey = [&](const wchar_t* key, TrendProtocol protocol, ProtocolRefresh refresh,
                           ProtocolReset reset) {
        // Without the protocol's own key nothing happens, since "_read=" and "_rst_" don't say
        // which protocol they mean.
        if (FindKey(t, key) < 0)
            return;
        const int read = FindKey(t, L"_read=");
        if (read >= 0) {
            if (refresh)
                RequestToolRefresh();
            LinkTrendProtocol(protocol, pDC, IntAfterKey(t, read, L"_read="));
        }
        if (reset && HasKey(t, L"_rst_")) {
            LinkTrendClearProtocol(protocol);
            LinkTrendRedraw(pDC);
            RequestToolRefresh();
        }
    };
    protocolKey(L"_vmr_", TrendProtocol::Vmr, Refresh, CanReset);
    if (HasKey(t, L"_rstcar")) {
        LinkTrendClearProtocol(TrendProtocol::Car);
        RequestToolRefresh();
    }
    protocolKey(L"_bhi_", TrendProtocol::Bhi, Refresh, NoReset);
    protocolKey(L"_car_", TrendProtocol::Car, NoRefresh, CanReset);
    protocolKey(L"_ror_", TrendProtocol::Ror, Refresh, NoReset);

    at = FindKey(t, L"_abpfrq=");
    if (at >= 0) {
        const float f = LimitValue(ParseFloatAfterEq(t, at), 0, MayerMaxFrequency_Hz);
        // Stops the wave and clears its present term, so no leftover contribution remains after it
        // ends.
        if (f < MayerLowestFrequency_Hz) {
            MayerOn = 0;
            MayerFrequency = 0;
            MayerTerm = 0;
        } else {
            MayerOn = 1;
            MayerFrequency = f;
            // The amplitude is optional and read only while starting or changing the wave; without
            // it the last one is kept.
            const int amp = FindKey(t, L"_amp=");
            if (amp >= 0)
                MayerAmplitude = LimitValue(ParseFloatAfterEq(t, amp), 0, MayerMaxAmplitude);
            // A straight line through 1 at 0.075 Hz: 0.1 Hz gives 1.18 and the limit of 0.2 Hz
            // gives 1.9.
            MayerFactor = (f - 0.075f) * 7.2f + 1.0f;
        }
    }

    at = FindKey(t, L"_arisel=");
    if (at >= 0) {
        // The mask wraps both ways: from 7 a step of 1 gives 0, and from 0 a step of -1 gives 7.
        SelectedTerritory = (SelectedTerritory + IntAfterKey(t, at, L"_arisel=")) & TerritoryMask;
        LinkPageValuesChanged();
    }

    // Comes last, so the reset runs after the other keys of the part have been applied.
    if (HasKey(t, L"_reset_"))
        Reset();
    // False means that no run-control key ended the command; keys may still have been applied.
    return false;
}
