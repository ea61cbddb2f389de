// Stepping: pacing by the sound buffer, the step with heart and valves, the slow-task
// rota, per-beat values, the Doppler block and the run modes.
#include "app/kit/Angles.h"
#include "model/CirculationModel.h"

#include <algorithm>
#include <cmath>

#include "model/ModelConstants.h"
#include "model/ModelMath.h"

using namespace ModelConstants;
using namespace Compartment;

namespace {

constexpr float CompressionVolume_ml = 0.003f;  // volume loading per step before an occlusion
// The counter stops here, so a long run cannot overflow it.
constexpr int SinceCompressionMax = 30000;
constexpr float FilterRate = 0.075f;           // atrial and ventricular activation filters
constexpr float LengthMin = 1, LengthMax = 3;  // fibre length limits
// Each pass advances the fibre by a tenth of the step, so this count and the factor 0.1 in
// StepHeart must change together.
constexpr int FibreIterations = 10;
// Per step, so the dashpot weight halves in about 17 steps.
constexpr float DashpotDecay = 0.96f;
// Cerebral CO2 factor of every territory: exp(CO2 x reactivity) x scale, limited to 0..max.
constexpr float Co2Reactivity = 0.036f;  // per mmHg
constexpr float Co2ReactivityScale = 0.26f;
constexpr float Co2FactorMax = 2.5f;

}  // namespace

// ------------------------------------------------------------------ pacing

int CCirculationModel::PacedStepCount(int fillLevel_bytes)
{
    // Negative feedback on the buffer: on target gives 64 steps, 160 bytes too many gives 54, and
    // too few gives more. The result stays within 32 to 192, and the limit at -128 meets the line
    // without a jump.
    const int a = (fillLevel_bytes - TargetFill_bytes) >> 4;
    if (a > 500)
        return 32;
    if (a < -128)
        return 192;
    return std::max(32, 64 - a);
}

// The step count is fixed before the loop. OnSecond may switch FastMode off in the middle of a
// batch, in which case the remaining steps still run and the next call returns to sound pacing.
void CCirculationModel::Advance(CDC* pDC)
{
    if (StopFlag) {
        LastStepCount = 0;
        return;
    }
    int n;
    if (FastMode) {
        n = StepsPerTick * (TurboMode ? TurboFactor : 1);
    } else {
        // Without sound the fill level would not change, so a constant stands in and the model
        // runs at a steady count.
        if (!LinkSoundReady())
            SoundFillLevel = FillWithoutSound_bytes;
        n = PacedStepCount(SoundFillLevel);
    }
    n = std::max(0, n);
    LastStepCount = n;
    for (int i = 0; i < n; ++i) {
        Step();
        if (++BlockCounter >= StepsPerDopplerBlock) {
            if (!TurboMode)
                GenerateDopplerBlock(pDC);
            // Reset in turbo mode too, so blocks resume on schedule when turbo ends.
            BlockCounter = 0;
        }
        FeedDisplays(pDC);
    }
}

// ------------------------------------------------------------------ the step

void CCirculationModel::Step()
{
    // Two sweeps of half a step add up to one StepSeconds; the two values belong together.
    HalfStep = StepSeconds * 0.5f;
    SweepsPerStep = 2;

    if (SinceCompression < SinceCompressionMax)
        ++SinceCompression;
    if (CompressionCountdown > 0 && CompressedComp >= 0 && CompressedComp < CompartmentCount) {
        // The compartment is loaded with a little volume in each step of the countdown, and the
        // occlusion itself comes at the end.
        Volume[CompressedComp] += CompressionVolume_ml;
        if (--CompressionCountdown == 0) {
            Stenosis[CompressedComp] = 100;
            SinceCompression = 0;
        }
    }

    if (++MsCounter >= StepsPerSecond)
        OnSecond();

    // The old value is tested, so the sync fires on the step that moves the count from 149 to 150,
    // once per beat that gets that far.
    const int before = StepInBeat++;
    if (before == 149)
        LinkWaveBeatSync();
    int newBeat = 0;
    // The comparison is not an equality because StepBaroreflex can shorten BeatLength below the
    // current count in mid-beat.
    if (StepInBeat >= BeatLength) {
        newBeat = 1;
        LinkNewBeat();
        StepInBeat = 0;
        WaveLabelRefresh = 1;
        // Stretches activation with the beat, but less than in proportion: with BeatLength 850 the
        // step is 1 / ActivationTime.
        AtrialPulseStep = 1000.0f / ((static_cast<float>(BeatLength) + 150.0f) * ActivationTime);
        LinkTrendNewBeat();
    }
    // Runs before the heart and the network, so it sums the values the previous step left behind.
    AccumulateBeat(newBeat);

    // atrium
    const float y = (static_cast<float>(StepInBeat) * AtrialPulseStep - 8.0f) * 0.125f;
    // A parabola that peaks at 8 scaled units and is zero outside 0 to 16. StepHeart holds the
    // ventricular pulse off until 16, which sets the delay between the two.
    const float pulse = std::max(0.0f, 1.0f - y * y);
    // Two coupled filters smooth the pulse. At rest m_AtrialDa is 1.7 times m_AtrialA, so a
    // constant pulse passes with gain 1.
    m_AtrialDa += FilterRate * (pulse - m_AtrialA);
    m_AtrialA += FilterRate * (m_AtrialDa - 1.7f * m_AtrialA);
    LaPressure = AtrialGain * m_AtrialA + FillingPressure + (VenousFactor - 1.0f) * 7.5f + PleuralPressure +
        0.025f * ExerciseLevel;
    if (MayerOn)
        LaPressure += 0.2f * MayerTerm;

    // mitral valve
    if (LaPressure > LvPressure) {
        // Opening depends on pressure, closing on volume. Inertia carries the flow on after the
        // pressures reverse, so the valve shuts once the accumulated backflow exceeds
        // MitralCloseVolume.
        MitralBackVolume = 0;
        MitralOpen = 1;
    }
    if (MitralOpen) {
        MitralFlow +=
            (LaPressure - LvPressure - MitralResistance * MitralFlow) * MitralInvInertance * StepSeconds;
        // Backflow weaker than 0.5 is not counted towards closing.
        if (MitralFlow < -0.5f)
            MitralBackVolume += StepSeconds * MitralFlow;
    } else {
        MitralFlow = 0;
    }
    if (MitralBackVolume < -MitralCloseVolume) {
        MitralOpen = 0;
        MitralBackVolume = 0;
    }
    Pressure[LA] = LaPressure;
    Flow[LA] = MitralFlow;

    // StepHeart fills the ventricle with the MitralFlow computed just above, so it has to follow
    // the mitral valve.
    StepHeart();
    for (int i = 0; i < SweepsPerStep; ++i)
        SweepNetwork();

    // beat fluctuation
    if (++FluctFastCounter > FluctFastPeriod) {
        FluctFastCounter = 0;
        // Each filter chases a random target centred on zero; the slow one is drawn less often or
        // more often purely by its period.
        FluctFast += FluctCoefficient * (static_cast<float>(RandomNumber() & 255) - 127.5f - FluctFast);
    }
    if (++FluctSlowCounter > FluctSlowPeriod) {
        FluctSlowCounter = 0;
        FluctSlow += FluctCoefficient * (static_cast<float>(RandomNumber() & 255) - 127.5f - FluctSlow);
        // Both decays happen at the slow draw, which makes the fluctuation return towards zero.
        FluctFast *= 1.0f - FluctDecay;
        FluctSlow *= 1.0f - FluctDecay;
    }
    FluctOutput = (0.5f * FluctFast + 1.5f * FluctSlow) * 0.005f * FluctGain;

    // A CO2 factor renewed here is used by UpdateTerritory in the same step, and StepIntracranial
    // then needs the dilation levels that UpdateTerritory leaves.
    StepSlowTasks();
    for (int t = 0; t < TerritoryCount; ++t)
        UpdateTerritory(t);
    StepIntracranial();
}

void CCirculationModel::StepHeart()
{
    // Limits the slope stored at the end of the previous step before the dashpot uses it.
    m_ForceLengthSlope = Clamp(m_ForceLengthSlope, -1, 1);
    if (StepInBeat < 20)
        AorticValveArmed = 10;

    // Normalised filling; d falls as the ventricle fills. With MaxLvVolume 150 and a volume of
    // 140, n and d are both 1 and g is 1.006.
    const float n = Clamp((LvVolume + 10.0f) / std::max(MaxLvVolume, 1.0f), 0, 2);
    const float d = 2.0f - n;
    const float e = d * d;
    const float f = e * e;
    const float g = 1.209f - 0.15f * d - 0.049f * e - 0.004f * f;
    const float h = 2.2f * g;
    if (!m_ForceLengthStarted) {
        // Without this start value the first slope would be a jump from an arbitrary previous
        // length.
        m_PrevForceLength = g;
        m_ForceLengthStarted = 1;
    }

    // activation pulse
    float pulse;
    const float x = m_ActivationX;
    if (static_cast<float>(StepInBeat) * AtrialPulseStep < 16.0f) {
        // Held at the start of the pulse until the atrial window has passed; the increment below
        // then carries it from -1 to just past 1.
        m_ActivationX = -1;
        pulse = 0;
    } else {
        // Rises as a square and falls as a cube, so the pulse stays high longer after its peak and
        // then drops faster. Beyond 1 it is zero, and the value waits there until the next beat.
        pulse = x <= 0 ? std::max(0.0f, 1.0f - x * x) : std::max(0.0f, 1.0f - x * x * x);
    }
    if (m_ActivationX < 1.05f)
        m_ActivationX += 0.057f * AtrialPulseStep;

    m_VentDu += FilterRate * (pulse - m_VentU);
    m_VentU += FilterRate * (m_VentDu - 1.75f * m_VentU);
    // A small residual activation remains in diastole.
    if (m_VentU < 0.005f)
        m_VentU = 0.005f;
    Activation = m_VentU;

    // active force
    float w = 2.15f * g;
    // Stored before the clamp, so it shows the length even outside the range of the force curves.
    LengthMark = w;
    w = Clamp(w, 1.2f, 2.4f);
    const float A = w - 1.7f;
    const float w2 = w - 1.9f;
    const float B = Clamp(h, 1.2f, 2.5f);
    const float C = B - 1.613f;
    const float D = B - 1.95f;
    // Force rises linearly with length, with a quadratic correction at each end: B = 1.8 gives
    // 0.589 from the line alone, while B = 2.2 gives 1.178 - 0.175 = 1.002.
    float fl = 1.472f * (B - 1.4f);
    if (C < 0)
        fl += 1.575f * C * C;
    if (D > 0)
        fl -= 2.803f * D * D;
    const float v = Fmax * m_VentU * std::max(0.0f, fl);

    // passive force
    float E = 0.344f * A;
    if (A > 0)
        E += 1.938f * A * A;
    if (w2 > 0)
        E += 50.0f * w2 * w2 * w2 * A;
    // The steep term starts at w = 1.9 and dominates at the top: w = 2.4 would give about 5.57, so
    // the cap does take effect. Below w = 1.7 the force is slightly negative.
    PassiveForce = std::min(E, 5.0f);

    // StepBaroreflex rewrites Vcemax without a floor, so it is applied here before the velocity is
    // used.
    if (Vcemax < 0.25f)
        Vcemax = 0.25f;

    // fibre length relaxation
    float J = MuscleLength;
    float K = 0, L = 0;
    // Keeps the divisor positive even if SeriesCompliance is set to -1 or below.
    const float seriesScale = 1.0f / (SeriesCompliance + 1.0f > 0.01f ? SeriesCompliance + 1.0f : 0.01f);
    for (int i = 0; i < FibreIterations; ++i) {
        LengthDifference = h - J;
        // Stretch of the series element; its limits bound the cubic spring force to about -2.3 to
        // 25.
        K = Clamp((h - J) * seriesScale, -0.1f, 0.285f);
        K = 910.0f * K * K * K + 14.0f * K;
        // A load above the active force lengthens the fibre linearly, a smaller one shortens it
        // along a hyperbola. With K at most v and v not negative, the divisor is at least 1.
        if (K > v)
            L = 5.0f * Vcemax * (v - K);
        else
            L = 2.0f * Vcemax * (v - K) / (v - 0.5f * K + 1.0f);
        J = Clamp(J - StepSeconds * 0.1f * L, LengthMin, LengthMax);
    }
    SeriesForce = K;
    ShorteningVelocity = L;
    MuscleLength = J;

    // dashpot at valve opening
    TotalForce = K + PassiveForce;
    float weight = m_DashpotWeight;
    // Only the change from closed to open reloads the weight; afterwards it decays, so the damping
    // acts briefly after opening.
    if (AorticValveOpen && !m_ValveWasOpen)
        weight = DashpotFactor;
    m_ValveWasOpen = AorticValveOpen;
    m_DashpotWeight = weight * DashpotDecay;
    TotalForce = weight * m_ForceLengthSlope + TotalForce;

    // Volume is the balance of inflow and outflow; the limits keep it positive and stop a runaway.
    LvVolume = Clamp(LvVolume + (MitralFlow - AorticFlow) * StepSeconds, 10, 400);
    Volume[LV] = LvVolume;
    Flow[LV] = MitralFlow;

    // The polynomial turns wall force into pressure and favours a small ventricle: 10.75 per unit
    // of force at d = 0, about 17.84 at d = 1. Pleural pressure is added unchanged.
    LvPressure = PleuralPressure +
        (4.875f * d + 10.75f - 3.313f * e + 4.844f * e * d + 2.063f * f - 1.375f * f * d) * TotalForce;
    Pressure[LV] = LvPressure;

    // Must follow the dashpot term, which uses the slope of the previous step.
    m_ForceLengthSlope = (g - m_PrevForceLength) * 1000.0f;
    m_PrevForceLength = g;
}

// One slot runs per step, so every task runs once in ten steps and its filter constants are tied
// to that interval. Adding or removing a slot changes all their speeds.
void CCirculationModel::StepSlowTasks()
{
    switch (SlowTaskSlot) {
    case 0:
        if (MayerOn) {
            MayerTerm = std::sin(MayerPhase) * MayerAmplitude * MayerFactor;
            // 0.0628 is about a hundredth of a full circle, so a frequency of 0.1 takes about 1000
            // runs per cycle.
            MayerPhase += MayerFrequency * 0.0628f;
            if (MayerPhase > TwoPi)
                MayerPhase -= TwoPi;
        } else {
            MayerPhase = 0;
            MayerTerm = 0;
        }
        break;
    case 1: StepLegCuffCo2(); break;
    case 2: StepEmboli(); break;
    case 3: ExerciseLevel += (ExerciseSetting - ExerciseLevel) * 0.0005f; break;
    case 4:
        StepVesselTone(EcaR);
        StepVesselTone(EcaL);
        break;
    case 5: StepVesselTone(Leg); break;
    case 6: StepVesselTone(Basilar); break;
    case 7:
        // Relies on the arm compartments having consecutive indices from AxiPeR to RadPeL.
        for (int c = AxiPeR; c <= RadPeL; ++c)
            StepVesselTone(c);
        break;
    case 8: {
        StepRespiration();
        // Must follow StepRespiration, which updates PaCO2. The leg-cuff output shifts the CO2
        // seen by the brain without changing PaCO2 itself.
        float f = std::exp((PaCO2 + LegCuffCo2Output) * Co2Reactivity) * Co2ReactivityScale;
        f = Clamp(f, 0, Co2FactorMax);
        for (int t = 0; t < TerritoryCount; ++t)
            TerritoryRecord[t][0] = f;
        break;
    }
    case 9: StepBaroreflex(); break;
    default: break;
    }
    SlowTaskSlot = (SlowTaskSlot + 1) % 10;
}

void CCirculationModel::StepEmboli() { LinkEmboliTask(); }

void CCirculationModel::OnSecond()
{
    LinkEmboliSecond();
    ++ModelSeconds;
    ++TimerSeconds;
    ++BwaveCounter;
    MsCounter = 0;
    SecondTick = 1;

    // A slope plus zero-mean noise drives a leaky sum, which is then smoothed into the term that
    // UpdateTerritory adds to the flow error.
    BwaveState = BwaveSlope + BwaveState + (static_cast<float>(RandomNumber() & 63) - 31.5f) * 0.025f;
    BwaveState *= 1.0f - BwaveDecay;
    BwaveOutput += (BwaveState - BwaveOutput) * BwaveSmoothing;
    BwaveTerm = BwaveOutput * 0.001f * BwaveGain;

    if (BwaveCounter >= BwavePeriod) {
        BwaveCounter = 0;
        const float s = (static_cast<float>(RandomNumber() & 255) + 50.0f) * 0.002f;
        // Rising and falling phases alternate. A fall is 2.5 times as steep but lasts two fifths
        // of the drawn period, so the drift of both phases is alike on average. The slope must be
        // set before the period is shortened.
        BwaveSlope = BwaveSlope > 0 ? -2.5f * s : s;
        BwavePeriod = BwavePeriodMin +
            static_cast<int>((RandomNumber() & 255) * (BwavePeriodMax - BwavePeriodMin) / 256);
        if (BwaveSlope < 0)
            BwavePeriod = BwavePeriod * 2 / 5;
        if (BwavePeriod < 1)
            BwavePeriod = 1;
    }

    if (FastForwardSeconds > 0) {
        // The countdown ends fast running on its last second and brings the sound back.
        if (--FastForwardSeconds == 0) {
            FastMode = TurboMode = 0;
            RestartSound();
            RequestToolRefresh();
        }
    }

    if (SkipSeconds > 0) {
        --SkipSeconds;
        // Reaching zero marks the end of the skipped stretch: clocks restart at zero and the trend
        // is cleared, so recording begins with a settled model.
        if (SkipSeconds == 0) {
            FastMode = TurboMode = 0;
            RestartSound();
            LinkStatusText(L"", 0);
            ModelSeconds = 0;
            MsCounter = 0;
            TimerSeconds = 0;
            LinkTrendClear();
        } else if (SkipSeconds == 10) {
            // The last ten seconds run fast as well, and in turbo when the trend fills the screen.
            FastMode = 1;
            TurboMode = LinkTrendFullScreen() ? 1 : 0;
            StopSound();
        }
        if (SkipSeconds > 60)
            LinkSkipStatus(SkipSeconds - 10);
    }
}

void CCirculationModel::AccumulateBeat(int newBeat)
{
    // Counted before the early return, so the divisor below is at least 1 even if two beats follow
    // directly.
    ++BeatSteps;
    const float p = Pressure[AxiA1R];
    AbpSum += p;
    AbpMax = std::max(AbpMax, p);
    AbpMin = std::min(AbpMin, p);
    CoSum += AorticFlow;
    for (int i = 0; i < RcbfCount; ++i)
        RcbfSum[i] += Perfusion[RcbfComp[i]];
    if (!newBeat)
        return;

    const float inv = 1.0f / static_cast<float>(BeatSteps);
    // map order: right MCA, ACA, PCA; left MCA, ACA, PCA
    static constexpr int MapOrder[RcbfCount] = {0, 2, 4, 1, 3, 5};
    for (int i = 0; i < RcbfCount; ++i)
        RcbfFlow[i] = RcbfSum[MapOrder[i]] * inv;
    LinkCbfFlows(RcbfFlow);
    MeanAbp = AbpSum * inv;
    CardiacOutput = CoSum * inv;
    SystolicAbp = AbpMax;
    DiastolicAbp = AbpMin;
    AbpSum = CoSum = 0;
    std::fill(std::begin(RcbfSum), std::end(RcbfSum), 0.0f);
    BeatSteps = 0;
    // Start values for the search: pressures between 0 and 300 replace them at the first sample of
    // the new beat.
    AbpMax = 0;
    AbpMin = 300;
    ReadoutRefresh = 1;
}

// ------------------------------------------------------------------ outputs

void CCirculationModel::FeedDisplays(CDC* pDC)
{
    if (DisplaysOff)
        return;
    // The refresh request stays pending until the waveform display reports that it has taken it.
    if (LinkWaveFeed(pDC, WaveLabelRefresh != 0))
        WaveLabelRefresh = 0;

    float sample[8] = {};
    const int dual = LinkDualDisplay();
    // Turbo mode generates no Doppler blocks, so velocities come straight from the model instead
    // of from the envelope.
    if (TurboMode) {
        sample[0] = dual ? LinkModelVelocity(2) : 0.0f;
        sample[1] = LinkModelVelocity(1);
    } else {
        sample[0] = dual ? LinkEnvelopeVelocity(2) : 0.0f;
        sample[1] = LinkEnvelopeVelocity(1);
    }
    sample[2] = LinkTrendPiOption() ? LinkPulsatilityIndex() * 100.0f : Pressure[ArcAo1];
    sample[3] = Icp;
    sample[4] = EndTidalCO2;
    // Converts ml/s to l/min: 90 becomes 5.4.
    sample[7] = CardiacOutput * 0.06f;
    LinkTrendAddSample(pDC, sample,
                       static_cast<float>(ModelSeconds) + static_cast<float>(MsCounter) * 0.001f);
}

void CCirculationModel::GenerateDopplerBlock(CDC* pDC)
{
    // PRF / 200 sample pairs per 5 ms block on average: the fraction is carried to the next block, so
    // the values written keep pace with the sound buffer also at PRFs that are not multiples of 200 Hz.
    const float exactPairs = std::max(0.0f, LinkPrf() / BlocksPerSecond) + BlockPairCarry;
    // With 25.5 pairs per block the calls alternate between 25 and 26. If the buffer limit cuts
    // the count, the carry is held below one pair and the excess is dropped.
    const int pairs = static_cast<int>(std::min(exactPairs, static_cast<float>(MaxBlockValues / 2)));
    BlockPairCarry = std::clamp(exactPairs - static_cast<float>(pairs), 0.0f, 0.999f);
    const int count = 2 * pairs;
    const int dual = LinkDualDisplay();
    const int n1 = std::clamp(LinkSynthesize(m_pChannel1, m_Values1, m_Work, count), 0, MaxBlockValues);
    if (dual) {
        const int n2 = std::clamp(LinkSynthesize(m_pChannel2, m_Values2, m_Work, count), 0, MaxBlockValues);
        // Pads the second channel with silence so that both hold n1 values for the rings.
        for (int i = n2; i < n1; ++i)
            m_Values2[i] = 0;
    } else {
        std::fill(m_Values2, m_Values2 + MaxBlockValues, 0);
    }

    if (n1 >= 1) {
        LinkWriteRings(m_Values1, m_Values2, n1);
        const int frames = n1 / 2;
        const int* listened = (dual && LinkActiveSide() == 1) ? m_Values2 : m_Values1;
        const int volume = LinkVolumeFactor();
        for (int j = 0; j < 2 * frames; ++j) {
            const int product = listened[j] * volume;
            int sample;
            // Halves the product and limits it to 32000 either way, so the cast to 16 bits cannot
            // wrap.
            if (product >= 64002)
                sample = 32000;
            else if (product < -64000)
                sample = -32000;
            else
                sample = product >> 1;
            m_Frames[j] = static_cast<int16_t>(sample);
        }
        // Fast running would overfill the sound buffer, so its blocks feed the spectra but not the
        // sound.
        if ((!LinkDemoRunning() || LinkDopplerShown()) && !FastMode && LinkSoundReady())
            LinkWriteSound(m_Frames, frames);
        LinkProcessSpectra(pDC);
    }
    LinkEmbolusRawSignal(pDC);
}

// ------------------------------------------------------------------ run modes

void CCirculationModel::SetSpeedup(int mode)
{
    TurboMode = 0;
    if (mode == 0)
        FastMode = 0;
    else if (mode & 1)
        FastMode = 1;
    else if (mode == 2 || mode == 4)
        FastMode = FastMode ? 0 : 1;
    if (FastMode) {
        if (mode > 2 || LinkTrendFullScreen())
            TurboMode = 1;
        StopSound();
    } else {
        RestartSound();
        TurboMode = 0;
    }
}

// Mode 1 stops, 2 toggles and other values run. Either way the speed modes are cleared first, so a
// restart begins at normal pace.
void CCirculationModel::SetStop(CDC* pDC, int mode)
{
    TurboMode = FastMode = 0;
    RestartSound();
    bool stop;
    if (mode == 1)
        stop = true;
    else if (mode == 2)
        stop = !StopFlag;
    else
        stop = false;
    if (stop) {
        StopFlag = 1;
        StopSound();
        LinkTrendStopped(pDC);
    } else {
        StopFlag = 0;
        BolusTotal = 0;
        LinkSetFreeze(0);
        RestartSound();
        LinkTrendRunning(pDC);
    }
    RequestToolRefresh();
}

// ------------------------------------------------------------------ helpers

int CCirculationModel::RandomNumber()
{
    constexpr int RandomMask = 0x7FFF;  // the step uses at most 15 random bits
    // The mask also makes the result non-negative whichever generator is used. A model with its
    // own generator does not disturb the shared sequence.
    return (m_OwnRandom ? m_Random.Rand() : Rand()) & RandomMask;
}

void CCirculationModel::RestartSound() { LinkSoundRestart(); }
void CCirculationModel::StopSound() { LinkSoundStop(); }
void CCirculationModel::RequestToolRefresh() { LinkToolRefresh(); }
void CCirculationModel::NotifyStenosisChanged() { LinkUpdateInsonation(); }
void CCirculationModel::NotifySpasmChanged() { LinkSetSampleWeights(); }
