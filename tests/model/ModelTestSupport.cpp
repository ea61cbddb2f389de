/*
 * Builds one warmed-up model and offers ways to step it, average over it and reduce its state to
 * text. The measuring helpers change the model they are given: they sample after each step, so
 * callers pass their own copy, and calls made one after another cover successive spans of model
 * time. For the digest, the member list runs through WriteState into StateWriter, which hashes and
 * prints each number as it arrives.
 */
#include "ModelTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

const CCirculationModel& SettledModel()
{
    // A local static is built on the first call and kept until the process ends, so the warm-up is
    // paid once and the returned reference stays valid. The seed is fixed before Reset and the
    // steps, so random draws repeat from run to run.
    static std::unique_ptr<CCirculationModel> model = [] {
        auto m = std::make_unique<CCirculationModel>();
        m->SeedRandom(1234);
        m->Reset();
        for (int i = 0; i < WarmupSteps; ++i)
            m->Step();
        return m;
    }();
    return *model;
}

std::unique_ptr<CCirculationModel> CopyOfSettled()
{
    return std::make_unique<CCirculationModel>(SettledModel());
}

void RunSeconds(CCirculationModel& m, float seconds)
{
    // The cast drops a fraction of a step: 2.5 s are 2500 steps, 0.0004 s are none, and a negative
    // time runs nothing.
    const int steps = static_cast<int>(seconds * StepsPerSecond);
    for (int i = 0; i < steps; ++i)
        m.Step();
}

// The array is chosen by a pointer to member, so one function serves different per-compartment
// values. The time must give at least one step, because the sum is divided by the step count.
float MeanOver(CCirculationModel& m, const float (CCirculationModel::*array)[CompartmentCount], int c,
               float seconds)
{
    const int steps = static_cast<int>(seconds * StepsPerSecond);
    // Summed in double because thousands of float additions would lose low digits.
    double sum = 0;
    for (int i = 0; i < steps; ++i) {
        m.Step();
        sum += (m.*array)[c];
    }
    return static_cast<float>(sum / steps);
}

long long ModelMilliseconds(const CCirculationModel& m)
{
    // Widened before the multiplication: as int the product would overflow after about 2.1 million
    // seconds.
    return static_cast<long long>(m.ModelSeconds) * StepsPerSecond + m.MsCounter;
}

VelocityStats MeasureVelocity(CCirculationModel& m, int c, int steps)
{
    VelocityStats s;
    double sum = 0;
    for (int i = 0; i < steps; ++i) {
        m.Step();
        const double v = m.PeakVelocity[c];
        sum += v;
        // Max starts at -1e9 and Min at 1e9, so the first sample replaces both. The span should
        // cover whole beats, or the mean leans towards one part of the beat.
        s.Max = std::max(s.Max, v);
        s.Min = std::min(s.Min, v);
    }
    s.Mean = sum / steps;
    return s;
}

double MeasurePressure(CCirculationModel& m, int c, int steps)
{
    double sum = 0;
    for (int i = 0; i < steps; ++i) {
        m.Step();
        sum += m.Pressure[c];
    }
    return sum / steps;
}

// Returns at the first value that is infinite or not a number. firstBad gets the compartment but
// not which array it was in, and is left untouched when all is finite or when one of the single
// values at the end fails.
bool AllFinite(const CCirculationModel& m, int* firstBad)
{
    const float* arrays[] = {m.Pressure,     m.Flow,         m.OutFlow,      m.ShuntFlow,    m.Perfusion,
                             m.MeanVelocity, m.PeakVelocity, m.Volume,       m.StenosisDrop, m.Resistance,
                             m.Stenosis,     m.ToneFactor,   m.TonePressure, m.Area,         m.Radius};
    for (const float* a : arrays)
        for (int c = 0; c < CompartmentCount; ++c)
            if (!std::isfinite(a[c])) {
                if (firstBad)
                    *firstBad = c;
                return false;
            }
    return std::isfinite(m.HeartRate) && std::isfinite(m.MeanAbp) && std::isfinite(m.CardiacOutput) &&
        std::isfinite(m.Icp) && std::isfinite(m.PaCO2) && std::isfinite(m.LvPressure);
}

namespace {

// Every public member of the model, in declaration order.
// clang-format off
#define KYV_MODEL_PUBLIC_STATE(X) \
    X(Pressure) X(Flow) X(OutFlow) X(ShuntFlow) X(Perfusion) X(MeanVelocity) X(PeakVelocity) X(Volume) \
    X(StenosisDrop) X(IcpCoupling) X(TerritoryBed) X(InvInertance) X(Elastance) X(Resistance) X(Stenosis) \
    X(DiameterStenosis) X(WallDamping) X(OutflowConductance) X(ToneFactor) X(ShuntConductance) X(VelocityFactor) \
    X(ClosingPressure) X(TonePressure) X(OutflowScale) X(Area) X(InvArea) X(Radius) X(StenosisLength) \
    X(ReferenceVelocity) X(ProfileFactor) X(CompartmentToneRecord) X(TerritoryRecord) X(BaroreflexController) \
    X(StepSeconds) X(HalfStep) X(SweepsPerStep) X(MsCounter) X(ModelSeconds) X(TimerSeconds) X(SecondTick) \
    X(FastMode) X(TurboMode) X(StopFlag) X(SettleRun) X(DisplaysOff) X(StepsPerTick) X(BlockCounter) \
    X(SlowTaskSlot) X(SkipSeconds) X(FastForwardSeconds) X(SkipRequest) X(PendingAge) X(TrendSkipCount) \
    X(PageRefresh) X(ReadoutRefresh) X(WaveLabelRefresh) X(GeometryReady) X(SoundFillLevel) X(LastStepCount) \
    X(StepInBeat) X(BeatLength) X(HeartRate) X(BaseRate) X(ActivationTime) X(AtrialPulseStep) X(MaxLvVolume) \
    X(DashpotFactor) X(Vcemax) X(BaseVcemax) X(Fmax) X(BaseFmax) X(SeriesCompliance) X(AtrialGain) \
    X(FillingPressure) X(MitralCloseVolume) X(ValveCloseVolume) X(MitralResistance) X(MitralInvInertance) \
    X(ValveGain) X(LaPressure) X(LvPressure) X(ValvePressure) X(LvVolume) X(MitralFlow) X(AorticFlow) \
    X(MitralOpen) X(MitralBackVolume) X(AorticValveArmed) X(AorticValveOpen) X(ValveBackVolume) \
    X(PleuralPressure) X(BasePleuralPressure) X(Activation) X(TotalForce) X(PassiveForce) X(SeriesForce) \
    X(LengthDifference) X(ShorteningVelocity) X(MuscleLength) X(LengthMark) X(BeatSteps) X(AbpSum) \
    X(AbpMax) X(AbpMin) X(CoSum) X(RcbfSum) X(RcbfFlow) X(MeanAbp) X(CardiacOutput) X(SystolicAbp) \
    X(DiastolicAbp) X(RcbfComp) X(TerritoryComp) X(SelectedTerritory) X(BaroOn) X(AutoregOn) X(SlowSetpoint) \
    X(EcaFollowsCca) X(MapSetpoint) X(BaseSetpoint) X(SetpointOffset) X(FilteredSetpoint) X(BaroFilter) \
    X(BaroGain) X(BaroError) X(InvResistanceOutput) X(VenousFactor) X(PeripheralFactor) X(TprFactor) \
    X(HyperLevel) X(HyperGain) X(AortaComplianceFactor) X(PeripheralComplianceFactor) X(StenosisConstant) \
    X(LegExerciseGain) X(ArmBedFactor) X(HyperperfusionGain) X(MinPerfusionPressure) X(SizeFactor) \
    X(PerfusionNorm) X(SelectedEffector) X(SelectedGroup) X(Age) X(TurbulenceOn) X(NonLinearBeds) \
    X(Icp) X(IntracranialVolume) X(VolumeScale) X(VolumeGain) X(CardiacVolumeGain) X(PulsatileVolume) \
    X(FilteredVolumeSum) X(CsfVolume) X(CsfProduction) X(CsfConductance) X(CsfOutflowPressure) X(IcpElastance) \
    X(IcpScale) X(BolusVolume) X(BolusTotal) X(BolusPerStep) X(BolusCountdown) X(BolusSteps) X(RespMode) \
    X(BaseRespRate) X(RespRate) X(SetRespRate) X(RespPhaseStep) X(RespPhase) X(RespSine) X(PaCO2) \
    X(Co2Store) X(AlveolarCO2) X(InspiredCO2) X(Co2Peak) X(EndTidalCO2) X(BreathHoldLimit) X(Co2SwingAmplitude) \
    X(PleuralSwing) X(ThoracicPump) X(RateJitter) X(ExpirationEnded) X(ExerciseSetting) X(ExerciseLevel) \
    X(Posture) X(LegCuffOn) X(LegCuffMaxSeconds) X(LegCuffCo2Level) X(LegCuffCo2Output) X(LegCuffCo2Rate) \
    X(LegCuffCo2State) X(LegCuffCo2Counter) X(LegCuffCo2Calls) X(LegCuffCo2Gain) X(LegCuffCo2Filter) \
    X(ArmCuffR) X(ArmCuffL) X(CompressedComp) X(CompressionCountdown) X(SinceCompression) X(CompressionPreset) \
    X(CompressionLiftThreshold) X(SpasmFlagR) X(SpasmFlagL) X(CollateralConductanceR) X(CollateralConductanceL) \
    X(CollateralFlowR) X(CollateralFlowL) X(MayerOn) X(MayerFrequency) X(MayerPhase) X(MayerTerm) \
    X(MayerAmplitude) X(MayerFactor) X(BwavePeriod) X(BwavePeriodMax) X(BwavePeriodMin) X(BwaveCounter) \
    X(BwaveDecay) X(BwaveSmoothing) X(BwaveState) X(BwaveSlope) X(BwaveOutput) X(BwaveGain) X(BwaveTerm) \
    X(FluctFast) X(FluctSlow) X(FluctFastCounter) X(FluctSlowCounter) X(FluctFastPeriod) X(FluctSlowPeriod) \
    X(FluctDecay) X(FluctCoefficient) X(FluctOutput) X(FluctGain) X(PreviousToolSet) X(DemoVelocity) \
    X(DemoVelocitySign)
// clang-format on

// Every element of one member, flattened: name[i] = value, floats as exact hex.
class StateWriter {
public:
    // Restarting the hash makes each digest line depend on one member alone, so a changed line
    // names the member that changed.
    void Begin(const char* name)
    {
        m_Name = name;
        m_Index = 0;
        m_Hash = FnvOffset;
    }
    // The float's own bits are hashed, so 0 and -0 give different digests. The text form needs a
    // double, and %a prints it without rounding.
    void Add(float v) { AddBits(&v, sizeof v, "%a", static_cast<double>(v)); }
    void Add(int v) { AddBits(&v, sizeof v, "%d", v); }
    // Calls itself for nested arrays, so a two-dimensional member is written row by row under one
    // running index: element [1][0] of a [2][3] array becomes name[3].
    template<class T, std::size_t N>
    void Add(const T (&a)[N])
    {
        for (const T& x : a)
            Add(x);
    }
    void End()
    {
        // Holds 140 characters of scenario and name together, beside two spaces, 16 hash digits,
        // the line feed and the terminator; snprintf cuts off what goes beyond.
        char line[160];
        std::snprintf(line, sizeof line, "%s %s %016llx\n", m_Scenario.c_str(), m_Name.c_str(),
                      static_cast<unsigned long long>(m_Hash));
        Digests += line;
    }
    void SetScenario(const char* s) { m_Scenario = s; }
    std::string Digests;  // one line per member: scenario, name, FNV-1a of the bits
    std::string Full;     // one line per element

private:
    static constexpr uint64_t FnvOffset = 0xcbf29ce484222325ull;
    static constexpr uint64_t FnvPrime = 0x100000001b3ull;
    // Each byte is XORed in first and the hash then multiplied, wrapping modulo 2^64. The bytes
    // come in memory order, so digests compare only between machines of the same byte order.
    template<class V>
    void AddBits(const void* p, std::size_t n, const char* format, V v)
    {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i)
            m_Hash = (m_Hash ^ b[i]) * FnvPrime;
        char value[64];
        std::snprintf(value, sizeof value, format, v);
        Full += m_Scenario + " " + m_Name + "[" + std::to_string(m_Index++) + "] " + value + "\n";
    }
    std::string m_Scenario, m_Name;
    int m_Index = 0;
    uint64_t m_Hash = FnvOffset;
};

void WriteState(StateWriter& w, const CCirculationModel& m)
{
#define X(name)                                                                                              \
    w.Begin(#name);                                                                                          \
    w.Add(m.name);                                                                                           \
    w.End();
    KYV_MODEL_PUBLIC_STATE(X)
#undef X
    w.Begin("SegmentGroupFactors");
    for (const SegmentGroup& g : m.SegmentGroupFactors) {
        // SegmentGroup is a struct, for which StateWriter has no Add, so its fields are listed
        // here. Their order fixes the index: a group takes eight numbers, so D of group 1 is
        // element 8 + 4 = 12.
        for (float f : {g.L, g.C, g.R, g.Unused, g.D, g.G, g.A, g.CCP})
            w.Add(f);
    }
    w.End();
}

}  // namespace

std::string ModelStateDigest(const CCirculationModel& m, const char* scenario, std::string* full)
{
    StateWriter w;
    w.SetScenario(scenario);
    WriteState(w, m);
    // Appended, not assigned, so the element lines of several scenarios can gather in one string.
    if (full)
        *full += w.Full;
    return w.Digests;
}
