// State, defaults, age table and reset of the circulation model.
#include "model/CirculationModel.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "app/kit/CommandTokens.h"
#include "model/ModelConstants.h"
#include "model/ModelMath.h"

using namespace ModelConstants;
using namespace Compartment;

// Ages 80, 70 ... 20: aorta compliance, peripheral compliance, MaxLvVolume, Vcemax, Fmax,
// DashpotFactor, FillingPressure, MAP setpoint, SizeFactor, (unused).
const float CCirculationModel::AgeTable[AgeRowCount][AgeColumnCount] = {
    {0.45f, 0.45f, 290, 1.5f, 7.5f, 7, 11, 110, 1.2f, 1},
    {0.5f, 0.5f, 270, 1.6f, 7.5f, 6, 10, 110, 1.15f, 1},
    {0.65f, 0.65f, 250, 1.7f, 7.5f, 5.5f, 9, 108, 1.1f, 1},
    {0.75f, 0.75f, 230, 1.8f, 8, 5, 8, 105, 1.05f, 1},
    {0.9f, 0.9f, 210, 1.9f, 8, 4.5f, 7, 100, 1, 1},
    {1, 1, 190, 2, 9, 4, 6, 95, 0.95f, 1},
    {1.1f, 1.1f, 180, 2.2f, 9, 3, 5, 90, 0.9f, 1},
};

// Gives the members defined values but computes no geometry and no start volumes and runs no step,
// so the vessel network is ready to run only after Reset.
CCirculationModel::CCirculationModel()
{
    // Arrays hold zeros until the first Reset; the scalars take their defaults.
    std::fill(std::begin(Pressure), std::end(Pressure), 0.0f);
    std::fill(std::begin(Flow), std::end(Flow), 0.0f);
    std::fill(std::begin(OutFlow), std::end(OutFlow), 0.0f);
    std::fill(std::begin(ShuntFlow), std::end(ShuntFlow), 0.0f);
    std::fill(std::begin(Perfusion), std::end(Perfusion), 0.0f);
    std::fill(std::begin(MeanVelocity), std::end(MeanVelocity), 0.0f);
    std::fill(std::begin(PeakVelocity), std::end(PeakVelocity), 0.0f);
    std::fill(std::begin(Volume), std::end(Volume), 0.0f);
    std::fill(std::begin(StenosisDrop), std::end(StenosisDrop), 0.0f);
    std::fill(std::begin(IcpCoupling), std::end(IcpCoupling), 0.0f);
    std::fill(std::begin(TerritoryBed), std::end(TerritoryBed), 0);
    // Resistance and area start non-zero. 0.1 and 10 are reciprocals, so InvArea already equals 1
    // / Area before any geometry is computed.
    std::fill(std::begin(Resistance), std::end(Resistance), 0.05f);
    std::fill(std::begin(WallDamping), std::end(WallDamping), 0.0f);
    std::fill(std::begin(OutflowScale), std::end(OutflowScale), 1.0f);
    std::fill(std::begin(Area), std::end(Area), 0.1f);
    std::fill(std::begin(InvArea), std::end(InvArea), 10.0f);
    ResetParameterArrays();
    for (SegmentGroup& g : SegmentGroupFactors)
        g = SegmentGroup{1, 1, 1, 0.25f, 1, 1, 1, 20};
    // The rows of a two-dimensional array lie next to each other, so one fill from the first
    // element covers the whole record table.
    std::fill(&CompartmentToneRecord[0][0], &CompartmentToneRecord[0][0] + CompartmentCount * ToneFieldCount,
              0.0f);
    std::fill(&TerritoryRecord[0][0], &TerritoryRecord[0][0] + TerritoryCount * TerritoryFieldCount, 0.0f);
    std::fill(&BaroreflexController[0][0], &BaroreflexController[0][0] + EffectorCount * BaroFieldCount,
              0.0f);
    AgeLabel.clear();
    GeometryReady = 1;
    // This also calls ResetBaroreflex, so the effector records zeroed above end up with their
    // defaults, while the tone and territory records stay zero until Reset.
    SetScalarDefaults();
}

CCirculationModel::~CCirculationModel() = default;

// Every pointer is overwritten on each call, so passing null disconnects a sibling that was set
// before. Nothing is copied or freed.
void CCirculationModel::SetSiblings(CDopplerView* pDopplerView, CDopplerChannel* pChannel1,
                                    CDopplerChannel* pChannel2, CDopplerChannel* pSelectedChannel,
                                    CWaveDisplay* pWaveDisplay, CTrd* pTrd, CAudioOutput* pAudio, CEmb* pEmb,
                                    CACmd* pACmd, CSpectrumImage* pSpectrumImage, CCbf* pCbf)
{
    m_pDopplerView = pDopplerView;
    m_pChannel1 = pChannel1;
    m_pChannel2 = pChannel2;
    m_pChannel = pSelectedChannel;
    m_pWaveDisplay = pWaveDisplay;
    m_pTrd = pTrd;
    m_pAudio = pAudio;
    m_pEmb = pEmb;
    m_pACmd = pACmd;
    m_pSpectrumImage = pSpectrumImage;
    m_pCbf = pCbf;
}

int CCirculationModel::CompartmentFromCommandName(const wchar_t* text)
{
    return CompartmentFromCommandNameText(text);
}

// The result packs what was found: a plain compartment number when no percentage follows, the
// number with 0x400 when *value was filled, a region number with 0x800, or 0 for neither. Callers
// must mask off the flag bits before using the number as an index.
int CCirculationModel::ParseSegmentValue(const wchar_t* text, float* value)
{
    float dummy = 0;
    // A null value pointer is redirected to a local, so the code below can write its result
    // without testing again. The output is 0 on every path that finds no percentage.
    float& out = value ? *value : dummy;
    out = 0;
    if (!text)
        return 0;
    const int c = CompartmentFromCommandName(text);
    if (c > None) {
        // The key is searched for literally: "%s" is part of the command text here, not a format
        // specifier.
        const wchar_t* key = std::wcsstr(text, L"_%s=");
        if (!key)
            return c;
        // The offset 2 skips "_%" and leaves the position on the "s" just before the equals sign;
        // the 6 used for "_region=" below likewise lands on its "n".
        const float v = ParseFloatAfterEq(text, static_cast<int>(key - text) + 2);
        const float x = (100.0f - v) * 0.01f;
        // h solves h * h + h = 2x, which treats the entry as the mean of a diameter and an area
        // stenosis, h being the open part of the diameter. For 62.5, x = 0.375, d = 2 and h = 0.5,
        // so the area stenosis is 75 %; the matching diameter stenosis is 50 %, and their mean is
        // 62.5. The lower bound keeps the root from a negative argument when the entry exceeds
        // 112.5.
        const float d = std::sqrt(std::max(0.0f, 8.0f * x + 1.0f));
        const float h = (d - 1.0f) * 0.5f;
        out = (1.0f - h * h) * 100.0f;
        return c | 0x400;
    }
    const wchar_t* region = std::wcsstr(text, L"_region=");
    // Reached only when the text names no compartment, so a compartment name takes precedence over
    // a region. Region 3 returns 0x803.
    if (region)
        return ParseIntAfterEq(text, static_cast<int>(region - text) + 6) | 0x800;
    return 0;
}

// Gives all compartments the same parameters; Reset must call it before writing its special
// values, or they would be lost. Resistance, WallDamping, OutflowScale, Area and InvArea are not
// touched here.
void CCirculationModel::ResetParameterArrays()
{
    for (int c = 0; c < CompartmentCount; ++c) {
        // ResetStartVolumes gives no volume to a compartment whose elastance is still 1 or less,
        // so this default also acts as a "not set" mark.
        Elastance[c] = 1;
        InvInertance[c] = 1;
        Stenosis[c] = 0;
        DiameterStenosis[c] = 0;
        StenosisLength[c] = 1;
        Radius[c] = 1.5f;
        ClosingPressure[c] = 8;
        OutflowConductance[c] = 0.001f;
        ToneFactor[c] = 1;
        ShuntConductance[c] = 0;
        VelocityFactor[c] = 1;
        TonePressure[c] = 0;
        ReferenceVelocity[c] = 180;
        ProfileFactor[c] = 1.6f;
    }
}

// Restores the effector records and the controller's scalars. MapSetpoint goes back to 95 whatever
// the age, while BaseSetpoint and SetpointOffset are left to SetScalarDefaults and SetAge.
void CCirculationModel::ResetBaroreflex()
{
    // rate state, output, min, max, k, w, damping
    static constexpr float Effectors[EffectorCount][7] = {
        {0, 1, 0.6f, 1.5f, 0.025f, 0.005f, 1},
        {0, 1, 0.6f, 1.5f, 0.015f, 0.002f, 1},
        {0, 1, 0.6f, 1.5f, 0.01f, 0.001f, 2},
        {0, 1, 0.5f, 1.5f, 0.02f, 0.0005f, 2},
    };
    for (int k = 0; k < EffectorCount; ++k) {
        // Only the first seven fields have defaults in the table; clearing the whole record first
        // drops whatever the others held.
        std::fill(BaroreflexController[k], BaroreflexController[k] + BaroFieldCount, 0.0f);
        for (int f = 0; f < 7; ++f)
            BaroreflexController[k][f] = Effectors[k][f];
    }
    MapSetpoint = 95;
    BaroError = 0;
    BaroFilter = 0.002f;
    BaroGain = 0.75f;
}

// Writes a general record for each compartment, then overrides single fields for the external
// carotid, leg and arm bed groups. A field that a branch does not name keeps its general value:
// the arm beds, for example, keep 1/150 in field 9, while the leg replaces it.
void CCirculationModel::ResetVesselTone()
{
    for (int c = 0; c < CompartmentCount; ++c) {
        float* f = CompartmentToneRecord[c];
        // Fields 5 to 7 and 17 to 23 get no value below, so this fill is what returns them to
        // zero.
        std::fill(f, f + ToneFieldCount, 0.0f);
        f[0] = 48;
        f[1] = 1;
        f[2] = 1.4f;
        f[3] = 0.75f;
        f[4] = 1;
        f[8] = -75;
        f[9] = 1.0f / 150;
        f[10] = 0.0004f;
        f[11] = -20;
        f[12] = 0;
        f[13] = 5.0f / 7;
        f[14] = 0;
        f[15] = 1;
        f[16] = 1.75f;
        if (c == EcaR || c == EcaL) {
            f[0] = 4;
            f[2] = 2;
            f[3] = 0.6f;
            f[8] = -180;
            f[11] = -5;
            f[13] = 0.3125f;
            f[16] = 2.8f;
        } else if (c == Leg) {
            f[0] = 4;
            f[2] = 4;
            f[3] = 0.5f;
            f[8] = -500;
            f[9] = 0.004f;
            f[10] = 1.0f / 7500;
            f[11] = -16;
            f[12] = 0.75f;
            f[13] = 0.125f;
            f[14] = 0.01f;
            f[16] = 6;
        } else if (c >= AxiPeR && c <= RadPeL) {
            // The range test and this split rely on the numbering of the compartments: those up to
            // BraPeL get 2.5 and the rest up to RadPeL get 4. Reordering the names would move
            // compartments between the groups.
            f[0] = (c <= BraPeL) ? 2.5f : 4;
            f[2] = 4;
            f[3] = 0.5f;
            f[8] = -500;
            f[10] = 0.0002f;
            f[11] = -8;
            f[12] = 0.5f;
            f[13] = 0.125f;
            f[14] = 0.01f;
            f[16] = 6;
        }
    }
}

// Interpolates linearly between two neighbouring decades of AgeTable. Age 35 gives d = 3 and b =
// 5, hence rows 5 and 4 (ages 30 and 40), and MaxLvVolume becomes (190 * 5 + 210 * 5) * 0.1 = 200.
// Ages outside 20..80 take the values of the nearer end.
void CCirculationModel::SetAge(float age)
{
    age = std::clamp(age, 20.0f, 80.0f);
    Age = age;
    const int d = std::clamp(static_cast<int>(age * 0.1f), 2, 8);
    // The clamp keeps both weights within 0..10 even if the multiplication by 0.1 rounds across a
    // decade boundary.
    const float b = std::clamp(age - 10.0f * d, 0.0f, 10.0f);
    const int lower = 8 - d;                   // row of decade d (row 6 = age 20)
    const int upper = std::max(0, lower - 1);  // next older row (80 stays 80)
    float v[AgeColumnCount];
    for (int k = 0; k < AgeColumnCount; ++k)
        v[k] = (AgeTable[lower][k] * (10.0f - b) + AgeTable[upper][k] * b) * 0.1f;
    // Column 0 (the aorta compliance) is not applied: column 1 sets both compliance factors.
    AortaComplianceFactor = PeripheralComplianceFactor = v[1];
    MaxLvVolume = v[2];
    // Only the base values of Vcemax and Fmax follow the age here; the working values Vcemax and
    // Fmax are left as they are.
    BaseVcemax = v[3];
    BaseFmax = v[4];
    DashpotFactor = v[5];
    FillingPressure = v[6];
    MapSetpoint = BaseSetpoint = v[7];
    SetpointOffset = 0;
    // Scales inversely with the setpoint relative to 95 mmHg: age 30 gives exactly 1, and age 80,
    // with 110 mmHg, about 0.86.
    PeripheralFactor = 95.0f / v[7];
    SizeFactor = v[8];
}

// Needs the elastances, so the geometry must be computed first. The flows and pressures are only
// zeroed; the volumes carry the start state into the first step.
void CCirculationModel::ResetStartVolumes()
{
    for (int c = 0; c < CompartmentCount; ++c) {
        Pressure[c] = Flow[c] = OutFlow[c] = ShuntFlow[c] = Perfusion[c] = 0;
        MeanVelocity[c] = PeakVelocity[c] = Volume[c] = StenosisDrop[c] = 0;
        // Skipped compartments keep a volume of zero, and the division below never meets a zero
        // elastance.
        if (Elastance[c] <= 1)
            continue;
        // Volume whose non-linear pressure is the start pressure.
        float v = 2.0f * StartPressure_mmHg / Elastance[c];
        for (int i = 0; i < StartVolumeIterations; ++i) {
            const float p = SegmentPressure(v * Elastance[c]);
            // Each pass corrects the volume in proportion to the pressure error: a pressure 20
            // mmHg too low enlarges it by 10 %. The number of passes is fixed, with no test for
            // convergence.
            v = v * (1.0f + 0.005f * (StartPressure_mmHg - p));
        }
        Volume[c] = v;
    }
}

// The scalar state's defaults: its values after construction and after Reset.
void CCirculationModel::SetScalarDefaults()
{
    // manoeuvres, switches and factors
    ArmCuffR = ArmCuffL = 0;
    CompressedComp = Cca3R;
    CompressionCountdown = 0;
    SinceCompression = 30000;
    CompressionPreset = 100;
    CompressionLiftThreshold = 5000;
    LegCuffOn = 0;
    LegCuffMaxSeconds = 150;
    LegCuffCo2Level = LegCuffCo2Output = LegCuffCo2Rate = LegCuffCo2State = 0;
    LegCuffCo2Counter = LegCuffCo2Calls = 0;
    LegCuffCo2Gain = 2;
    LegCuffCo2Filter = 0.0015f;
    Posture = 0;
    SpasmFlagR = SpasmFlagL = 1;
    BaroOn = 1;
    TurbulenceOn = 1;
    AutoregOn = SlowSetpoint = EcaFollowsCca = 1;
    InvResistanceOutput = VenousFactor = PeripheralFactor = TprFactor = 1;
    AortaComplianceFactor = PeripheralComplianceFactor = 1;
    HyperperfusionGain = LegExerciseGain = ArmBedFactor = 1;
    HyperLevel = 0;
    HyperGain = 0.85f;
    BolusVolume = 2;
    BolusTotal = 0;
    BolusPerStep = 0;
    BolusCountdown = 0;
    BolusSteps = 2500;
    DashpotFactor = 4;
    SizeFactor = 1;
    NonLinearBeds = 1;
    CollateralConductanceR = CollateralConductanceL = CollateralConductance;

    // run control
    TrendSkipCount = 100;
    StepSeconds = 0.001f;
    // Must stay half of StepSeconds, because the two are stored separately.
    HalfStep = 0.0005f;
    SweepsPerStep = 2;
    // The age is only recorded; SetAge is not called. MaxLvVolume below is therefore 190, whereas
    // SetAge(35) would give 200.
    Age = 35;
    MsCounter = ModelSeconds = TimerSeconds = SecondTick = 0;
    FastMode = TurboMode = StopFlag = SettleRun = DisplaysOff = 0;
    StepsPerTick = 1000;
    BlockCounter = SlowTaskSlot = 0;
    BlockPairCarry = 0;
    SkipSeconds = FastForwardSeconds = SkipRequest = 0;
    PageRefresh = ReadoutRefresh = WaveLabelRefresh = 0;
    MinPerfusionPressure = 5;
    SelectedGroup = 2;
    SelectedTerritory = -1;
    SelectedEffector = 1;
    StenosisConstant = 0.0025f;
    PerfusionNorm = 0.75f;

    // heart, respiration, exercise, fluctuations
    StepInBeat = 0;
    BeatLength = 1000;
    BaseRate = 60;
    HeartRate = 60;
    ActivationTime = 11.6f;
    AtrialPulseStep = 0.1f;
    MaxLvVolume = 190;
    Vcemax = BaseVcemax = 2;
    Fmax = BaseFmax = 9;
    SeriesCompliance = 0;
    AtrialGain = 3;
    FillingPressure = 5;
    MitralCloseVolume = 0.5f;
    ValveCloseVolume = 1.25f;
    MitralResistance = 0.002f;
    MitralInvInertance = 5000;
    ValveGain = 250;
    PleuralPressure = BasePleuralPressure = -2.5f;
    Activation = 0;

    RespMode = 0;
    BaseRespRate = RespRate = SetRespRate = 10;
    RespPhaseStep = RestPhaseStep;
    RespPhase = RespSine = 0;
    PaCO2 = Co2Store = 38;
    AlveolarCO2 = InspiredCO2 = Co2Peak = EndTidalCO2 = 0;
    BreathHoldLimit = 55;
    Co2SwingAmplitude = 120;
    PleuralSwing = ThoracicPump = RateJitter = 0;
    ExpirationEnded = 0;
    ExerciseSetting = ExerciseLevel = 0;

    BwavePeriod = 60;
    BwavePeriodMax = 100;
    BwavePeriodMin = 30;
    BwaveCounter = 0;
    BwaveDecay = 0.025f;
    BwaveSmoothing = 0.5f;
    BwaveState = BwaveSlope = BwaveOutput = 0;
    BwaveGain = 0;
    BwaveTerm = 0;
    FluctFast = FluctSlow = 0;
    FluctFastCounter = FluctSlowCounter = 0;
    FluctFastPeriod = 200;
    FluctSlowPeriod = 2000;
    FluctDecay = 0.01f;
    FluctCoefficient = 0.01f;
    FluctOutput = 0;
    FluctGain = 0.001f;

    // baroreflex
    ResetBaroreflex();
    BaseSetpoint = 95;
    SetpointOffset = 0;
    // Has to follow ResetBaroreflex, which sets MapSetpoint, so that the filtered value starts at
    // its target instead of drifting towards it.
    FilteredSetpoint = MapSetpoint;

    // intracranial state
    Icp = 5;
    IntracranialVolume = 0;
    VolumeScale = 250;
    VolumeGain = 0.25f;
    CardiacVolumeGain = 5;
    PulsatileVolume = 0.1f;
    FilteredVolumeSum = 0;
    CsfVolume = 15;
    CsfProduction = 0.35f;
    CsfConductance = 0.046666667f;
    CsfOutflowPressure = 2.5f;
    IcpElastance = 0.075f;
    // Ties the scale to the elastance so that IcpScale * exp(65 * IcpElastance) equals 10. With
    // 0.075 the scale is about 0.076, and changing IcpElastance alone would break the relation.
    IcpScale = 10.0f / std::exp(65.0f * IcpElastance);

    // heart and valves, beat accumulators
    AorticValveArmed = 10;
    MitralOpen = 0;
    AorticValveOpen = 0;
    LaPressure = 10;
    ValvePressure = 80;
    LvPressure = 0;
    LvVolume = 140;
    MitralFlow = AorticFlow = 0;
    MitralBackVolume = ValveBackVolume = 0;
    TotalForce = PassiveForce = SeriesForce = LengthDifference = ShorteningVelocity = 0;
    MuscleLength = LengthMark = 2.2f;
    BeatSteps = 0;
    AbpSum = 95;
    AbpMax = 120;
    AbpMin = 75;
    CoSum = 0;
    std::fill(std::begin(RcbfSum), std::end(RcbfSum), 0.0f);
    CollateralFlowR = CollateralFlowL = 0;
    // Step internals start afresh, so that every reset gives the same state.
    m_ActivationX = -1;
    m_AtrialA = m_AtrialDa = 0;
    m_VentU = m_VentDu = 0;
    m_DashpotWeight = 0;
    m_ValveWasOpen = 0;
    m_PrevForceLength = m_ForceLengthSlope = 0;
    m_ForceLengthStarted = 0;
    m_ValveIntegrator = 0;
    m_PulsatileRate = 0;
    m_CsfCounter = 0;
    m_RespHalfCycle = 0;
    m_Co2Plateau = 0;
    m_EmboliSourceIndex = 0;
    m_BaroCalls = 10;
}

// Rebuilds the state in order of dependence: scalars, records, parameters, geometry, stenosis
// resistances, start volumes, age and finally a settle run. Moving a stage forward would let it
// read values from before the reset or have its results overwritten.
void CCirculationModel::Reset()
{
    // Must be read before SetScalarDefaults, which clears all three flags; the end of Reset needs
    // to know how they stood on entry.
    const bool soundWasHeld = FastMode || TurboMode || StopFlag;

    SetScalarDefaults();

    // records and couplings
    std::fill(std::begin(IcpCoupling), std::end(IcpCoupling), 0.0f);
    std::fill(std::begin(TerritoryBed), std::end(TerritoryBed), 0);
    for (int c = SiphR; c <= PcoaL; ++c)
        IcpCoupling[c] = 1;
    for (int c : {Mca2R, Mca2L, Aca2R, Aca2L, Pca2R, Pca2L})
        TerritoryBed[c] = 1;
    for (int g = 0; g < SegmentGroupCount; ++g) {
        float ccp = 20;
        // Groups 20 to 22 get a closing pressure of 36 and groups 5 to 9 get 5; the ranges do not
        // overlap, and the remaining groups keep 20.
        if (g >= 20 && g <= 22)
            ccp = 36;
        if (g >= 5 && g <= 9)
            ccp = 5;
        SegmentGroupFactors[g] = SegmentGroup{1, 1, 1, 0.25f, 1, 1, 1, ccp};
    }
    ResetVesselTone();
    // The entries follow the order of TerritoryComp: 4.2 for the Mca2 pair, 1 for the Aca2 and
    // Pca2 pairs and 0.4 for the Pica pair.
    static constexpr float TerritoryConductance[TerritoryCount] = {4.2f, 4.2f, 1, 1, 1, 1, 0.4f, 0.4f};
    for (int t = 0; t < TerritoryCount; ++t) {
        float* r = TerritoryRecord[t];
        std::fill(r, r + TerritoryFieldCount, 0.0f);
        r[0] = 1;
        r[1] = 1;
        r[5] = 0.0006f;
        r[6] = 0.000055f;
        r[7] = 4;
        r[8] = TerritoryConductance[t];
        r[9] = 1;
        r[11] = 1;
        r[12] = 8;
    }

    // compartment defaults and special values
    ResetParameterArrays();
    // These special values replace the uniform 1.6 just written, so they have to stay below
    // ResetParameterArrays.
    for (int c = AscAo; c <= Femoral; ++c)
        ProfileFactor[c] = 1.25f;
    for (int c = Innominate; c <= Cca1L; ++c)
        ProfileFactor[c] = 1.25f;
    ProfileFactor[Cca2R] = ProfileFactor[Cca2L] = 1.3f;
    for (int c : {Cca3R, Cca3L, IcasR, IcasL, IcaR, IcaL})
        ProfileFactor[c] = 1.35f;
    for (int c : {BaC, BaS, Basilar})
        ProfileFactor[c] = 1.4f;
    ReferenceVelocity[McasR] = ReferenceVelocity[McasL] = 180;
    ReferenceVelocity[IcasR] = ReferenceVelocity[IcasL] = 130;
    ReferenceVelocity[SiphR] = ReferenceVelocity[SiphL] = 140;
    StenosisLength[Pca1R] = StenosisLength[Pca1L] = 0.15f;
    StenosisLength[PcoaR] = StenosisLength[PcoaL] = 1.15f;
    StenosisLength[Aca1R] = StenosisLength[Aca1L] = 1.25f;
    StenosisLength[Acoa] = StenosisLength[AcoaMirror] = 1;
    // SiphL mirrors SiphR; 35 takes part in no update.
    const int shortStenoses[] = {BaS, SiphR, SiphL, 35};
    for (int c : shortStenoses)
        StenosisLength[c] = 0.75f;
    Stenosis[Acoa] = Stenosis[AcoaMirror] = 65;
    Stenosis[PcoaR] = Stenosis[PcoaL] = 60;

    // geometry
    ComputeAortaParams();
    ComputeLegParams();
    ComputeArmBedParams();
    ComputeArmParams();
    // The flag is down while the segments from the neck to the PICA are rebuilt and goes up again
    // just before ComputeJunctions, which runs once all of them are done.
    GeometryReady = 0;
    ComputeNeckParams();
    ComputeIcaParams();
    ComputeEcaParams();
    ComputeMcaParams();
    ComputeAcaParams();
    ComputeVertebralParams();
    ComputePcaParams();
    ComputePicaParams();
    GeometryReady = 1;
    ComputeJunctions();

    // stenosis law of ICAS and MCAS
    for (int c : {IcasR, IcasL, McasR, McasL})
        ApplyStenosisLaw(c);
    ComputeSpasmResistance();

    // start volumes
    ResetStartVolumes();

    // pending age
    if (PendingAge != 0) {
        // Applied after SetScalarDefaults, which would otherwise overwrite the age's values.
        // SetAge narrows the range further to 20..80. Clearing PendingAge makes the request count
        // once, so a later plain Reset returns to the default age.
        SetAge(static_cast<float>(std::clamp(PendingAge, 10, 100)));
        PendingAge = 0;
    }

    // settle run
    FastMode = TurboMode = 1;
    SettleRun = 1;
    // At one millisecond per step this is about a minute of model time, in which the start volumes
    // can settle into a running circulation.
    for (int i = 0; i < SettleRunSteps; ++i)
        Step();
    SettleRun = 0;
    FastMode = TurboMode = 0;
    // Sound is restarted only if one of the modes was on at entry; a reset during normal running
    // leaves it alone.
    if (soundWasHeld)
        RestartSound();
}

// Resets the model, with the age read from the text if there is one, and then runs a warm-up. Null
// text or a parsed 0 means a reset without an age: the label is cleared and the result is 0
// instead of 1.
int CCirculationModel::ResetWithAge(CDC* pDC, const wchar_t* text, int pos)
{
    // Leaving fast mode here means that Reset finds FastMode and TurboMode off and does not
    // restart the sound a second time, unless StopFlag is set.
    if (FastMode) {
        FastMode = TurboMode = 0;
        RestartSound();
    }
    LinkResetViewExtras();
    // The Mayer members have initialisers and are not part of SetScalarDefaults, so Reset alone
    // would let a running wave continue.
    MayerOn = 0;
    MayerFrequency = 0.1f;
    MayerPhase = 0;
    MayerTerm = 0;
    MayerAmplitude = 15;
    MayerFactor = 1;
    const int n = text ? ParseIntAfterEq(text, pos) : 0;
    if (n != 0) {
        // Has to be stored before Reset, which consumes it. The label shows this value, while the
        // model uses at most 80: a request of 95 is labelled 90 and computed as 80.
        PendingAge = std::clamp(n, 15, 90);
        AgeLabel = L"Age: " + std::to_wstring(PendingAge);
    } else {
        AgeLabel.clear();
    }
    Reset();
    // Reset ends with fast and turbo mode off, so they are switched on again for these 25 seconds
    // of model time, now with DisplaysOff as well.
    FastMode = TurboMode = DisplaysOff = 1;
    TrendSkipCount = 100;
    for (int i = 0; i < WarmupSteps; ++i)
        Step();
    FastMode = TurboMode = DisplaysOff = 0;
    // Set again so that the count starts in full after the warm-up, whatever the steps did to it.
    TrendSkipCount = 100;
    LinkTrendReset(pDC);
    return n != 0 ? 1 : 0;
}
