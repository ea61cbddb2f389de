// The model's complete public state after a fixed run, checked against recorded digests so that
// work on the speed of the step cannot change its results. Set KYV_MODEL_STATE_DUMP=<file> to write
// the full state (hex floats) for a diff, KYV_MODEL_STATE_RECORD=1 to re-record the digests after an
// intended change of the model.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>

#include "model/CirculationModel.h"

namespace {

#define KYV_MODEL_PUBLIC_STATE(X) \
    X(Pressure) X(Flow) X(OutFlow) X(ShuntFlow) X(Perfusion) X(MeanVelocity) X(PeakVelocity) X(Volume) \
    X(StenosisDrop) X(IcpCoupling) X(TerritoryBed) X(InvInertance) X(Elastance) X(Resistance) X(Stenosis) \
    X(DiameterStenosis) X(WallDamping) X(OutflowConductance) X(ToneFactor) X(ShuntConductance) \
    X(VelocityFactor) X(ClosingPressure) X(TonePressure) X(OutflowScale) X(Area) X(InvArea) X(Radius) \
    X(StenosisLength) X(ReferenceVelocity) X(ProfileFactor) X(CompartmentToneRecord) X(TerritoryRecord) \
    X(BaroreflexController) X(StepSeconds) X(HalfStep) X(SweepsPerStep) X(MsCounter) X(ModelSeconds) \
    X(TimerSeconds) X(SecondTick) X(FastMode) X(TurboMode) X(StopFlag) X(SettleRun) X(DisplaysOff) \
    X(StepsPerTick) X(BlockCounter) X(SlowTaskSlot) X(SkipSeconds) X(FastForwardSeconds) X(SkipRequest) \
    X(PendingAge) X(TrendSkipCount) X(PageRefresh) X(ReadoutRefresh) X(WaveLabelRefresh) X(GeometryReady) \
    X(SoundFillLevel) X(LastStepCount) X(StepInBeat) X(BeatLength) X(HeartRate) X(BaseRate) X(ActivationTime) \
    X(AtrialPulseStep) X(MaxLvVolume) X(DashpotFactor) X(Vcemax) X(BaseVcemax) X(Fmax) X(BaseFmax) \
    X(SeriesCompliance) X(AtrialGain) X(FillingPressure) X(MitralCloseVolume) X(ValveCloseVolume) \
    X(MitralResistance) X(MitralInvInertance) X(ValveGain) X(LaPressure) X(LvPressure) X(ValvePressure) \
    X(LvVolume) X(MitralFlow) X(AorticFlow) X(MitralOpen) X(MitralBackVolume) X(AorticValveArmed) \
    X(AorticValveOpen) X(ValveBackVolume) X(PleuralPressure) X(BasePleuralPressure) X(Activation) \
    X(TotalForce) X(PassiveForce) X(SeriesForce) X(LengthDifference) X(ShorteningVelocity) X(MuscleLength) \
    X(LengthMark) X(BeatSteps) X(AbpSum) X(AbpMax) X(AbpMin) X(CoSum) X(RcbfSum) X(RcbfFlow) X(MeanAbp) \
    X(CardiacOutput) X(SystolicAbp) X(DiastolicAbp) X(RcbfComp) X(TerritoryComp) X(SelectedTerritory) \
    X(BaroOn) X(AutoregOn) X(SlowSetpoint) X(EcaFollowsCca) X(MapSetpoint) X(BaseSetpoint) X(SetpointOffset) \
    X(FilteredSetpoint) X(BaroFilter) X(BaroGain) X(BaroError) X(InvResistanceOutput) X(VenousFactor) \
    X(PeripheralFactor) X(TprFactor) X(HyperLevel) X(HyperGain) X(AortaComplianceFactor) \
    X(PeripheralComplianceFactor) X(StenosisConstant) X(LegExerciseGain) X(ArmBedFactor) \
    X(HyperperfusionGain) X(MinPerfusionPressure) X(SizeFactor) X(PerfusionNorm) X(SelectedEffector) \
    X(SelectedGroup) X(Age) X(TurbulenceOn) X(NonLinearBeds) X(Icp) X(IntracranialVolume) X(VolumeScale) \
    X(VolumeGain) X(CardiacVolumeGain) X(PulsatileVolume) X(FilteredVolumeSum) X(CsfVolume) X(CsfProduction) \
    X(CsfConductance) X(CsfOutflowPressure) X(IcpElastance) X(IcpScale) X(BolusVolume) X(BolusTotal) \
    X(BolusPerStep) X(BolusCountdown) X(BolusSteps) X(RespMode) X(BaseRespRate) X(RespRate) X(SetRespRate) \
    X(RespPhaseStep) X(RespPhase) X(RespSine) X(PaCO2) X(Co2Store) X(AlveolarCO2) X(InspiredCO2) X(Co2Peak) \
    X(EndTidalCO2) X(BreathHoldLimit) X(Co2SwingAmplitude) X(PleuralSwing) X(ThoracicPump) X(RateJitter) \
    X(ExpirationEnded) X(ExerciseSetting) X(ExerciseLevel) X(Posture) X(LegCuffOn) X(LegCuffMaxSeconds) \
    X(LegCuffCo2Level) X(LegCuffCo2Output) X(LegCuffCo2Rate) X(LegCuffCo2State) X(LegCuffCo2Counter) \
    X(LegCuffCo2Calls) X(LegCuffCo2Gain) X(LegCuffCo2Filter) X(ArmCuffR) X(ArmCuffL) X(CompressedComp) \
    X(CompressionCountdown) X(SinceCompression) X(CompressionPreset) X(CompressionLiftThreshold) \
    X(SpasmFlagR) X(SpasmFlagL) X(CollateralConductanceR) X(CollateralConductanceL) X(CollateralFlowR) \
    X(CollateralFlowL) X(MayerOn) X(MayerFrequency) X(MayerPhase) X(MayerTerm) X(MayerAmplitude) \
    X(MayerFactor) X(BwavePeriod) X(BwavePeriodMax) X(BwavePeriodMin) X(BwaveCounter) X(BwaveDecay) \
    X(BwaveSmoothing) X(BwaveState) X(BwaveSlope) X(BwaveOutput) X(BwaveGain) X(BwaveTerm) X(FluctFast) \
    X(FluctSlow) X(FluctFastCounter) X(FluctSlowCounter) X(FluctFastPeriod) X(FluctSlowPeriod) X(FluctDecay) \
    X(FluctCoefficient) X(FluctOutput) X(FluctGain) X(PreviousToolSet) X(DemoVelocity) X(DemoVelocitySign)

// Every element of one member, flattened: name[i] = value, floats as exact hex.
class StateWriter {
public:
    void Begin(const char* name) {
        m_Name = name;
        m_Index = 0;
        m_Hash = kFnvOffset;
    }
    void Add(float v) { AddBits(&v, sizeof v, "%a", static_cast<double>(v)); }
    void Add(int v) { AddBits(&v, sizeof v, "%d", v); }
    template <class T, std::size_t N>
    void Add(const T (&a)[N]) {
        for (const T& x : a) Add(x);
    }
    void End() {
        char line[160];
        std::snprintf(line, sizeof line, "%s %s %016llx\n", m_Scenario.c_str(), m_Name.c_str(),
                      static_cast<unsigned long long>(m_Hash));
        Digests += line;
    }
    void SetScenario(const char* s) { m_Scenario = s; }
    std::string Digests;   // one line per member: scenario, name, FNV-1a of the bits
    std::string Full;      // one line per element

private:
    static constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
    static constexpr uint64_t kFnvPrime = 0x100000001b3ull;
    template <class V>
    void AddBits(const void* p, std::size_t n, const char* format, V v) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) m_Hash = (m_Hash ^ b[i]) * kFnvPrime;
        char value[64];
        std::snprintf(value, sizeof value, format, v);
        Full += m_Scenario + " " + m_Name + "[" + std::to_string(m_Index++) + "] " + value + "\n";
    }
    std::string m_Scenario, m_Name;
    int m_Index = 0;
    uint64_t m_Hash = kFnvOffset;
};

void WriteState(StateWriter& w, const CCirculationModel& m) {
#define X(name)         \
    w.Begin(#name);     \
    w.Add(m.name);      \
    w.End();
    KYV_MODEL_PUBLIC_STATE(X)
#undef X
    w.Begin("SegmentGroupFactors");
    for (const SegmentGroup& g : m.SegmentGroupFactors) {
        for (float f : {g.L, g.C, g.R, g.Unused, g.D, g.G, g.A, g.CCP}) w.Add(f);
    }
    w.End();
}

constexpr int kRunSteps = 3000;   // three beats after the reset

// Scenarios that take the step through its branches: the resting state, stenoses up to occlusion
// with the fluctuations, cuffs and exercise, and the linear bed law.
void SetUpPathology(CCirculationModel& m) {
    m.SetStenosis(30, 80);    // right ICA: turbulent drop
    m.SetStenosis(43, 60);    // left MCA
    m.SetStenosis(25, 100);   // left CCA occluded
    m.SetStenosis(59, 40);    // left PCA1
    m.SetStenosis(53, 70);    // left ACA1
    m.MayerOn = 1;
    m.MayerFrequency = 0.1f;
    m.MayerAmplitude = 5;
    m.MayerFactor = 1;
    m.ArmCuffL = 1;
    m.LegCuffOn = 1;
    m.ExerciseSetting = 50;
    m.ShuntConductance[47] = 0.5f;   // AVM in the left MCA bed
}

void SetUpLinear(CCirculationModel& m) {
    m.NonLinearBeds = 0;
    m.SetStenosis(63, 100);   // left PCoA closed
    m.SetStenosis(54, 100);   // ACoA closed
    m.CompressedComp = 24;
    m.CompressionCountdown = 500;
}

std::string RecordedStates() {
    const auto base = std::make_unique<CCirculationModel>();
    base->SeedRandom(7);
    base->Reset();
    struct Scenario {
        const char* name;
        void (*setUp)(CCirculationModel&);
    };
    const Scenario scenarios[] = {
        {"rest", nullptr}, {"pathology", SetUpPathology}, {"linear", SetUpLinear}};
    StateWriter w;
    for (const Scenario& s : scenarios) {
        auto m = std::make_unique<CCirculationModel>(*base);
        if (s.setUp) s.setUp(*m);
        const char* steps = std::getenv("KYV_MODEL_STATE_STEPS");   // other run lengths for a dump
        const int n = steps ? std::atoi(steps) : kRunSteps;
        for (int i = 0; i < n; ++i) m->Step();
        w.SetScenario(s.name);
        WriteState(w, *m);
    }
    if (const char* path = std::getenv("KYV_MODEL_STATE_DUMP")) std::ofstream(path) << w.Full;
    return w.Digests;
}

std::string DigestPath() { return std::string(KYV_TEST_SOURCE_DIR) + "/tests/model/data/ModelStateDigests.txt"; }

}  // namespace

TEST(ModelState, StepResultsMatchTheRecordedDigests) {
    const std::string digests = RecordedStates();
    if (std::getenv("KYV_MODEL_STATE_RECORD")) {
        std::ofstream(DigestPath()) << digests;
        GTEST_SKIP() << "digests recorded in " << DigestPath();
    }
    std::ifstream in(DigestPath());
    ASSERT_TRUE(in) << DigestPath();
    std::stringstream recorded;
    recorded << in.rdbuf();
    // Line by line, so that a failure names the members that changed.
    std::istringstream a(recorded.str()), b(digests);
    std::string expected, actual;
    int mismatches = 0;
    while (std::getline(a, expected)) {
        ASSERT_TRUE(std::getline(b, actual)) << "fewer members than recorded";
        if (expected != actual && ++mismatches <= 20) ADD_FAILURE() << "recorded " << expected << "\nnow      " << actual;
    }
    EXPECT_FALSE(std::getline(b, actual)) << "more members than recorded";
    EXPECT_EQ(mismatches, 0);
}
