// Slow loops: baroreflex, vessel tone, cerebral territories with autoregulation,
// respiration and CO2, leg-cuff CO2, intracranial pressure and CSF.
#include "app/kit/Angles.h"
#include "model/CirculationModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/ModelConstants.h"
#include "model/ModelMath.h"

using namespace ModelConstants;
using namespace Compartment;

namespace {

constexpr float BaroErrorLimit_mmHg = 25;
constexpr float MinHeartRate_bpm = 1;         // keeps BeatLength finite
constexpr float MinResistanceOutput = 0.01f;  // keeps 1/output finite
constexpr float MinSetpointProduct = 1;       // mmHg, lower bound of TprFactor x FilteredSetpoint
constexpr float EffectorOutputMin = 0.1f;     // effector outputs stay within this range
constexpr float EffectorOutputMax = 5;
constexpr float ToneStep = 0.1f;           // breakpoint spacing above 0
constexpr float ToneStepNegative = 0.05f;  // breakpoint spacing below 0
constexpr int MaxSaturationSteps = 256;    // hard bound of the stepped saturation loops

}  // namespace

// ------------------------------------------------------------------ baroreflex

void CCirculationModel::StepBaroreflex()
{
    // The filter moves a fixed fraction per call, so the slow setting makes a setpoint change take
    // ten times as many calls to settle.
    const float k = SlowSetpoint ? 0.00025f : 0.0025f;
    FilteredSetpoint += (MapSetpoint - FilteredSetpoint) * k;
    // A setpoint driven to zero or below by an unlimited offset must not divide by zero.
    const float denom = TprFactor * FilteredSetpoint;
    // A filtered setpoint below BaseSetpoint raises this factor and one above lowers it; the lower
    // bound also keeps the sign positive.
    PeripheralFactor = BaseSetpoint / std::max(denom, MinSetpointProduct);

    if (BaroOn) {
        float error =
            0.15f * ExerciseLevel + MayerTerm + FilteredSetpoint - (Pressure[Cca1R] + Pressure[Cca1L]) * 0.5f;
        // Limiting the error before the filter stops one extreme pressure reading from dominating
        // BaroError for many calls.
        error = Clamp(error, -BaroErrorLimit_mmHg, BaroErrorLimit_mmHg);
        BaroError += (error - BaroError) * BaroFilter;
        const float e = BaroGain * BaroError;
        for (int i = 0; i < EffectorCount; ++i) {
            // Record layout as used here: 0 rate of change, 1 output, 2 and 3 target limits, 4
            // gain, 5 step rate, 6 damping. With zero error the target is 1, the neutral output,
            // unless the limits exclude it.
            float* b = BaroreflexController[i];
            const float target = Clamp(b[4] * e + 1.0f, b[2], b[3]);
            // The rate is updated before the output, which then uses the new rate; together they
            // form a damped second-order filter that comes to rest where output equals target.
            b[0] = b[0] + (target - b[1] - b[6] * b[0]) * b[5];
            b[1] = b[1] + b[0] * b[5];
            // An unlimited gain or rate constant may make the filter diverge: hold it in range.
            if (!std::isfinite(b[1]) || !std::isfinite(b[0])) {
                b[0] = 0;
                b[1] = 1;
            }
            b[1] = Clamp(b[1], EffectorOutputMin, EffectorOutputMax);
        }
    }

    // The outputs are read even with the reflex off, so the effectors then keep their last values
    // while exercise and setpoint changes still act.
    const float out0 = BaroreflexController[0][1];
    const float out1 = BaroreflexController[1][1];
    const float out2 = BaroreflexController[2][1];
    const float out3 = BaroreflexController[3][1];
    HeartRate = BaseRate * out0 + ExerciseLevel;
    // Step counts this many steps per beat, one per millisecond of the beat: 75 bpm gives 800.
    BeatLength = static_cast<int>(60000.0f / std::max(HeartRate, MinHeartRate_bpm));
    InvResistanceOutput = 1.0f / std::max(out2, MinResistanceOutput);
    Vcemax = 0.04f * ExerciseLevel + BaseVcemax * out1;
    Fmax = 0.05f * ExerciseLevel + BaseFmax * out1;
    VenousFactor = FluctOutput + out3;

    // Exercise above 2 takes over the breathing rate on every tenth call, overwriting what was set
    // as BaseRespRate.
    if (++m_BaroCalls >= 10) {
        m_BaroCalls = 0;
        if (ExerciseLevel > 2) {
            BaseRespRate = RespRate = 0.5f * ExerciseLevel + SetRespRate;
            RespPhaseStep = RespRate * TwoPi / 6000.0f;
        }
    }
}

// ------------------------------------------------------------------ vessel tone

void CCirculationModel::StepVesselTone(int c)
{
    if (c < 0 || c >= CompartmentCount)
        return;
    float* f = CompartmentToneRecord[c];
    float d = 1;
    if (c == Leg)
        d = 0.35f * ExerciseLevel + LegExerciseGain;
    else if (c >= AxiPeR && c <= RadPeL)
        d = ArmBedFactor;

    // Dividing by the scaled conductance puts the flow error on a common scale. For a near-zero
    // conductance the tiny value itself is the multiplier, so the error fades out instead of
    // blowing up.
    const float s = OutflowScale[c] * OutflowConductance[c];
    const float inv = s > 0.0001f ? 1.0f / s : s;
    f[6] = f[6] + f[9] * ((f[0] * d - Perfusion[c]) * inv - f[6]);
    // f[15] still holds the value stored at the end of the previous call. Above 1 it slows the
    // tone change and below 1 it speeds it up, by a factor of two at most.
    const float q = Clamp(f[15], 0.5f, 2.0f);
    f[7] = std::max(f[8], f[7] + f[10] * (f[11] * f[6] - f[7]) / q);

    float tp = f[12] * f[7];
    // The sum of tone and closing pressure is kept from going negative.
    if (tp + ClosingPressure[c] < 0)
        tp = -ClosingPressure[c];
    f[5] = TonePressure[c] = tp;

    const float o = std::max(0.0f, 1.0f - f[14] * f[7]);
    float out;
    if (o < 1) {
        // Compresses the constricted range: o of 0 gives about 0.38, and o of 1 gives exactly 1,
        // so the curve joins the branch below.
        out = 1.5f - std::sqrt(1.25f - o);
    } else {
        const float w = o - f[3] * f[2];
        // The knee is where the parabola o - f[13] * w * w becomes flat; past it the output is
        // held at f[2]. Without a positive f[13] the knee is out of reach.
        const float knee = f[13] > 0 ? 0.5f / f[13] : 1e30f;
        if (w > knee)
            out = f[2];
        else if (w > 0)
            out = o - f[13] * w * w;
        else
            out = o;
    }
    f[1] = ToneFactor[c] = out;
    f[15] = o;
}

// ------------------------------------------------------------------ territories

// Tone from the integrated error: breakpoints every 0.1 above 0 with a gain falling by 0.9
// per step, every 0.05 below 0 with a gain growing by 1.05; limited to -1..1.5.
float CCirculationModel::SteppedTone(float l)
{
    if (!std::isfinite(l))
        return 0;
    float level = 0, gain = 1, out = 0;
    if (l > 0) {
        for (int i = 0; i < MaxSaturationSteps && level + ToneStep <= l; ++i) {
            // For l = 0.25 two full steps give 0.1 + 0.09, and the remaining 0.05 at gain 0.81
            // brings the result to 0.2305.
            out += ToneStep * gain;
            gain *= 0.9f;
            level += ToneStep;
        }
        out += (l - level) * gain;
    } else {
        for (int i = 0; i < MaxSaturationSteps && level - ToneStepNegative >= l; ++i) {
            out -= ToneStepNegative * gain;
            gain *= 1.05f;
            level -= ToneStepNegative;
            // The growing gain reaches the limit after 15 steps, near l = -0.75, so larger
            // negative inputs end here.
            if (out <= -1)
                return -1;
        }
        out += (l - level) * gain;
    }
    return Clamp(out, -1, 1.5f);
}

// Vasodilation level: breakpoints every 0.1 above 0 with a gain growing by 1.2 until the sum
// passes 0.25, then shrinking by 0.85; below 0 the level itself. Limited to -1..2.5.
float CCirculationModel::SteppedDilation(float l)
{
    if (!std::isfinite(l))
        return 0;
    if (l <= 0)
        return Clamp(l, -1, 2.5f);
    float level = 0, gain = 1, sum = 0, growth = 1.2f;
    for (int i = 0; i < MaxSaturationSteps && level + ToneStep <= l; ++i) {
        sum += ToneStep * gain;
        // Growth switches before the gain is updated, so the step that crosses 0.25 already
        // shrinks the next one. For l = 0.35 the sum is 0.1, 0.22, 0.364, then 0.05 at gain 1.224
        // gives about 0.425.
        if (sum > 0.25f)
            growth = 0.85f;
        gain *= growth;
        level += ToneStep;
    }
    return Clamp((l - level) * gain + sum, -1, 2.5f);
}

// Flow is computed from the tone and back pressure left by the previous call, and the regulation
// then updates both for the next one. With autoregulation off they stay frozen and flow follows
// pressure passively.
void CCirculationModel::UpdateTerritory(int t)
{
    if (t < 0 || t >= TerritoryCount)
        return;
    float* r = TerritoryRecord[t];
    const int c = TerritoryComp[t];
    r[1] = (Pressure[c] - Icp - r[12]) * 0.015f * (r[11] + r[10]);
    r[2] = r[8] * r[1];
    if (!AutoregOn)
        return;
    // Filtered flow deficit: demand is the base flow r[9] times the CO2 factor r[0], which
    // StepSlowTasks refreshes.
    r[3] = r[3] + r[5] * (r[9] * r[0] * HyperperfusionGain - r[1] + BwaveTerm - r[3]);
    r[4] = std::min(5.0f, r[4] + r[6] * (r[7] * r[3] - r[4]));
    const float l = r[4];
    r[10] = SteppedTone(l);
    r[13] = SteppedDilation(l);
    if (r[10] <= 0.45f) {
        // Low tone adds a back pressure that grows with the square: tone -0.05 gives 64 * 0.25 =
        // 16, and tone of -0.55 or less gives the maximum of 64.
        const float m = std::min(1.0f, 0.45f - r[10]);
        r[12] = 64.0f * m * m;
    } else {
        r[12] = 0;
    }
}

// ------------------------------------------------------------------ respiration and CO2

void CCirculationModel::StepRespiration()
{
    if (BaseRespRate < 0.5f)
        LinkTrendBreathHold();

    // The random term spans -110 to 145, so at RateJitter 1 the rate shifts by -0.55 to about
    // +0.73 per minute. The phase step assumes 6000 calls a minute: rate 15 gives 400 calls per
    // breath.
    auto drawRate = [this]() {
        const int r = RandomNumber();
        RespRate = Clamp(BaseRespRate + RateJitter * (static_cast<float>(r & 255) - 110) * 0.005f, 2, 60);
        RespPhaseStep = RespRate * TwoPi / 6000.0f;
    };
    const float before = RespPhase;
    RespPhase += RespPhaseStep;
    if (RespPhase >= TwoPi) {
        RespPhase -= TwoPi;
        // Arms the mid-breath draw, so the rate is redrawn once at the wrap and once at Pi.
        m_RespHalfCycle = 1;
        drawRate();
    } else if (before < Pi && RespPhase >= Pi && m_RespHalfCycle) {
        m_RespHalfCycle = 0;
        drawRate();
    }

    RespSine = std::sin(RespPhase);
    const float g = std::fabs(RespSine) - 1;
    // Flattens the peaks while keeping the sign: a sine of 0.5 gives 0.75 of the full swing.
    PleuralSwing = ThoracicPump * (1 - g * g) * (RespSine < 0 ? -1.0f : 1.0f);
    PleuralPressure = BasePleuralPressure + PleuralSwing;

    float m = Co2SwingAmplitude * RespSine + AlveolarCO2;
    // Expired CO2 cannot exceed this arterial level. Reaching it marks the plateau, and a later
    // fall more than 5 below PaCO2 reports the end of expiration once.
    const float o = PaCO2 + LegCuffCo2Output;
    if (m > o) {
        m_Co2Plateau = 1;
        m = o;
        if (o < PaCO2 - 5) {
            ExpirationEnded = 1;
            m_Co2Plateau = 0;
        }
    } else if (m_Co2Plateau && m < PaCO2 - 5) {
        ExpirationEnded = 1;
        m_Co2Plateau = 0;
    }

    const float d = 0.4f * 0.01f * RespRate;
    Co2Peak += (std::max(AlveolarCO2, m) - Co2Peak) * d;
    EndTidalCO2 += (Co2Peak - EndTidalCO2) * d;
    AlveolarCO2 += RespRate * 0.01f * 0.005f * (InspiredCO2 - AlveolarCO2);
    // Production adds to the store while the two exchange terms scale with the phase step. With a
    // phase step of 0 nothing is exchanged and the store climbs by production alone.
    Co2Store = 0.0002f * ExerciseLevel + 0.0045f + Co2Store - Co2Store * RespPhaseStep * 0.0115f +
        AlveolarCO2 * RespPhaseStep * 0.0115f * 0.75f;
    PaCO2 += (Co2Store - PaCO2) * 0.0015f;

    if (PaCO2 > 38) {
        // Drive adds 8 % of the base rate per mmHg above 38: at 43 a base rate of 15 becomes 21.
        // This replaces the jittered rate drawn above.
        RespRate = Clamp(((PaCO2 - 38) * 0.08f + 1) * BaseRespRate, 0, 60);
        RespPhaseStep = RespRate * TwoPi / 6000.0f;
    }
    // Ends a breath hold by itself once CO2 passes the limit, restoring normal breathing and
    // refreshing the controls.
    if (PaCO2 > BreathHoldLimit && BaseRespRate < 1) {
        RespMode = 0;
        BaseRespRate = RespRate = 10;
        RespPhaseStep = RestPhaseStep;
        RequestToolRefresh();
        PageRefresh = 1;
    }
    PaCO2 = Clamp(PaCO2, 15, 70);
}

// Acts on every tenth call. With the cuff on the level climbs towards 1 while the output state is
// held; after release the level falls twice as fast, and the state starts to respond after 30
// further runs.
void CCirculationModel::StepLegCuffCo2()
{
    if (++LegCuffCo2Calls < 10)
        return;
    LegCuffCo2Calls = 0;
    if (LegCuffOn) {
        LegCuffCo2Rate = 0;
        LegCuffCo2Counter = 0;
        LegCuffCo2Level += (1 - LegCuffCo2Level) * LegCuffCo2Filter;
    } else {
        ++LegCuffCo2Counter;
        LegCuffCo2Level -= 2 * LegCuffCo2Filter * LegCuffCo2Level;
        if (LegCuffCo2Counter > 30) {
            LegCuffCo2Rate += 0.0075f * (LegCuffCo2Level - LegCuffCo2State);
            LegCuffCo2State += 0.0075f * (LegCuffCo2Rate - 1.3f * LegCuffCo2State);
        }
    }
    LegCuffCo2Output = LegCuffCo2Gain * LegCuffCo2State;
}

// ------------------------------------------------------------------ intracranial pressure

void CCirculationModel::StepIntracranial()
{
    float m = 0, dilation = 0;
    for (int t = 0; t < TerritoryCount; ++t) {
        const int c = TerritoryComp[t];
        // The floor keeps both divisions finite for a territory whose outflow is scaled to almost
        // nothing.
        const float scale = OutflowScale[c] > 0.001f ? OutflowScale[c] : 0.001f;
        m += Volume[c] / scale;
        dilation += TerritoryRecord[t][13] / scale * 10.0f;
    }
    FilteredVolumeSum += (m - FilteredVolumeSum) * 0.004f;

    const float k = StepSeconds * 100.0f;
    // Critically damped second-order follower of the dilation sum, with time measured in units of
    // 10 ms.
    m_PulsatileRate += (CardiacVolumeGain * dilation - PulsatileVolume - 2.0f * m_PulsatileRate) * k;
    PulsatileVolume += m_PulsatileRate * k;

    if (SettleRun) {
        // Settling integrates in every step at 6000 times the normal pace, so the CSF volume soon
        // nears the point where outflow equals production.
        CsfVolume += (CsfProduction - (Icp - CsfOutflowPressure) * CsfConductance) * StepSeconds * 100.0f;
    } else if (++m_CsfCounter >= 60) {
        m_CsfCounter = 0;
        // Adding one StepSeconds per 60 steps makes production and outflow act as rates per
        // minute.
        CsfVolume += (CsfProduction - (Icp - CsfOutflowPressure) * CsfConductance) * StepSeconds;
    }

    if (BolusCountdown >= 1) {
        --BolusCountdown;
        CsfVolume += BolusPerStep;
    } else {
        BolusPerStep = 0;
    }

    IntracranialVolume = (VolumeGain * m + FilteredVolumeSum) * VolumeScale + CsfVolume + PulsatileVolume;
    // A non-finite volume counts as the upper limit, and the range bounds the exponent below.
    const float v = Clamp(std::isfinite(IntracranialVolume) ? IntracranialVolume : 100.0f, 10, 100);
    Icp = std::exp(v * IcpElastance) * IcpScale;
    if (!std::isfinite(Icp))
        Icp = 0;
    // Published as pressure slots next to the compartments. UpdateTerritory runs earlier in the
    // step, so it sees this value one step later.
    Pressure[IcpSlot] = Icp;
    Pressure[CppSlot] = Pressure[IcaR] - Icp;
}

// Spreads the volume evenly over the steps that StepIntracranial counts down; a sign of -1
// withdraws it. A request during a running bolus changes nothing and is reported as busy.
void CCirculationModel::StartCsfBolus(int sign)
{
    if (BolusCountdown < 1) {
        const float steps = BolusSteps >= 1 ? BolusSteps : 1;
        BolusCountdown = static_cast<int>(steps);
        BolusTotal = BolusVolume;
        BolusPerStep = BolusVolume * static_cast<float>(sign) / steps;
    } else {
        LinkBolusBusy();
    }
}
