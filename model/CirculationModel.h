// Lumped model of the arterial circulation: 110 compartments advanced in
// one-millisecond steps (heart, vessel network, regulation loops, ICP/CSF).
// All state lives by value in fixed arrays; Step() never allocates.
#pragma once

#include <cstdint>
#include <string>

#include "model/CompartmentNames.h"
#include "platform/Random.h"

class CDC;
class CDopplerView;
class CDopplerChannel;
class CWaveDisplay;
class CTrd;
class CAudioOutput;
class CEmb;
class CACmd;
class CSpectrumImage;
class CCbf;

constexpr int SegmentGroupCount = 32;    // segment groups 0..31
constexpr int TerritoryCount = 8;        // cerebral territories
constexpr int RcbfCount = 6;             // territories shown by the rCBF map
constexpr int EffectorCount = 4;         // baroreflex effectors
constexpr int ToneFieldCount = 24;       // floats per tone record
constexpr int TerritoryFieldCount = 14;  // floats per territory record
constexpr int BaroFieldCount = 16;       // floats per effector record
constexpr int AgeRowCount = 7;           // rows of the age table (80 .. 20)
constexpr int AgeColumnCount = 10;       // columns of the age table

// Factors of one segment group (1 = normal); CCP is the critical closing pressure, mmHg.
struct SegmentGroup {
    float L;       // inertance factor
    float C;       // compliance factor
    float R;       // resistance factor
    float Unused;  // 0.25, read by nothing
    float D;       // wall damping factor
    float G;       // outflow conductance factor
    float A;       // area factor
    float CCP;     // critical closing pressure, mmHg
};

// Slider range of a page parameter (filled by GetParamRange).
struct ParamRange {
    float Minimum = 0;
    float Maximum = 0;
    float Value = 0;
    int Style = 0;  // 2 slider without scale, 3 slider with scale
};

class CCirculationModel {
public:
    CCirculationModel();
    ~CCirculationModel();

    // Wiring (raw, not owned; any of them may be null).
    void SetSiblings(CDopplerView* pDopplerView, CDopplerChannel* pChannel1, CDopplerChannel* pChannel2,
                     CDopplerChannel* pSelectedChannel, CWaveDisplay* pWaveDisplay, CTrd* pTrd,
                     CAudioOutput* pAudio, CEmb* pEmb, CACmd* pACmd, CSpectrumImage* pSpectrumImage,
                     CCbf* pCbf);

    // Reset and age
    void Reset();
    void ResetBaroreflex();
    void ResetVesselTone();
    void SetAge(float age);
    int ResetWithAge(CDC* pDC, const wchar_t* text, int pos);

    // Running
    void Advance(CDC* pDC);
    void Step();
    void SetSpeedup(int mode);
    void SetStop(CDC* pDC, int mode);
    // Steps per tick in normal mode for a sound-buffer fill level in bytes.
    static int PacedStepCount(int fillLevel_bytes);
    // Fill level in bytes from the write and play cursors of the 128 KB buffer (folded above 32 KB).
    static int FillLevelFromCursors(int writeCursor_bytes, int playCursor_bytes);

    // Stenoses and geometry
    void SetStenosis(int c, float percent);
    void SetSegmentPathology(float a, int type, int c, float b);
    void ComputeSpasmResistance();
    void RecomputeGroup();
    float StenosisResistance(int c, float percent, float length) const;

    // Names (a pure table; see CompartmentNames.h)
    static int CompartmentFromCommandName(const wchar_t* text);
    static int ParseSegmentValue(const wchar_t* text, float* value);

    // Regulation entry points used by commands
    void StartCsfBolus(int sign);

    // Commands and parameter access (ModelCommands*.cpp, ModelParamAccess.cpp)
    int OnParameterCommand(CDC* pDC, const wchar_t* part, float sliderValue);
    bool OnPathologyCommand(const wchar_t* part, float sliderValue);
    bool OnInterventionCommand(CDC* pDC, const wchar_t* part);
    int OnRegulationCommand(const wchar_t* part, float sliderValue);
    int OnRespirationCommand(const wchar_t* part, float sliderValue);
    int OnIcpCommand(CDC* pDC, const wchar_t* part);
    bool OnSimulationCommand(CDC* pDC, const wchar_t* part);
    std::wstring GetValueText(const wchar_t* command);
    bool GetParamRange(const wchar_t* command, ParamRange* range);
    float GetParamValue(const wchar_t* command);
    int GetCommandState(const wchar_t* command);
    int IsCommandChecked(const wchar_t* command);

    // ---------------------------------------------------------------- per-compartment state
    float Pressure[CompartmentCount];      // mmHg; [17] CPP, [18] ICP
    float Flow[CompartmentCount];          // ml/s; [1] mitral flow
    float OutFlow[CompartmentCount];       // ml/s into side branches or bed
    float ShuntFlow[CompartmentCount];     // ml/s through an AVM shunt
    float Perfusion[CompartmentCount];     // OutflowScale x OutFlow
    float MeanVelocity[CompartmentCount];  // cm/s
    float PeakVelocity[CompartmentCount];  // cm/s
    float Volume[CompartmentCount];        // ml; [2] LV volume
    float StenosisDrop[CompartmentCount];  // mmHg, Bernoulli drop
    float IcpCoupling[CompartmentCount];   // 1 for 38..63
    int TerritoryBed[CompartmentCount];    // 1 for the territory beds

    // ---------------------------------------------------------------- per-compartment parameters
    float InvInertance[CompartmentCount];
    float Elastance[CompartmentCount];
    float Resistance[CompartmentCount];
    float Stenosis[CompartmentCount];          // area stenosis, %
    float DiameterStenosis[CompartmentCount];  // %, as entered
    float WallDamping[CompartmentCount];
    float OutflowConductance[CompartmentCount];
    float ToneFactor[CompartmentCount];
    float ShuntConductance[CompartmentCount];
    float VelocityFactor[CompartmentCount];
    float ClosingPressure[CompartmentCount];
    float TonePressure[CompartmentCount];
    float OutflowScale[CompartmentCount];
    float Area[CompartmentCount];  // cm^2
    float InvArea[CompartmentCount];
    float Radius[CompartmentCount];  // mm
    float StenosisLength[CompartmentCount];
    float ReferenceVelocity[CompartmentCount];  // cm/s
    float ProfileFactor[CompartmentCount];

    // ---------------------------------------------------------------- records
    SegmentGroup SegmentGroupFactors[SegmentGroupCount];
    float CompartmentToneRecord[CompartmentCount][ToneFieldCount];
    float TerritoryRecord[TerritoryCount][TerritoryFieldCount];
    float BaroreflexController[EffectorCount][BaroFieldCount];
    static const float AgeTable[AgeRowCount][AgeColumnCount];

    // ---------------------------------------------------------------- time and run control
    float StepSeconds = 0.001f;
    float HalfStep = 0.0005f;
    int SweepsPerStep = 2;
    int MsCounter = 0;
    int ModelSeconds = 0;
    int TimerSeconds = 0;
    int SecondTick = 0;
    int FastMode = 0;
    int TurboMode = 0;
    int StopFlag = 0;
    int SettleRun = 0;
    int DisplaysOff = 0;
    int StepsPerTick = 1000;
    int BlockCounter = 0;
    float BlockPairCarry = 0;  // fraction of a sample pair the last Doppler block left over
    int SlowTaskSlot = 0;
    int SkipSeconds = 0;
    int FastForwardSeconds = 0;
    int SkipRequest = 0;
    int PendingAge = 0;
    int TrendSkipCount = 100;
    int PageRefresh = 0;
    int ReadoutRefresh = 0;
    int WaveLabelRefresh = 0;
    int GeometryReady = 1;
    std::wstring AgeLabel;
    int SoundFillLevel = 9216;  // bytes ahead of the play cursor, last measured
    int LastStepCount = 0;      // steps run by the last Advance

    // ---------------------------------------------------------------- heart
    int StepInBeat = 0;
    int BeatLength = 1000;
    float HeartRate = 60;
    float BaseRate = 60;
    float ActivationTime = 11.6f;
    float AtrialPulseStep = 0.1f;
    float MaxLvVolume = 190;
    float DashpotFactor = 4;
    float Vcemax = 2, BaseVcemax = 2;
    float Fmax = 9, BaseFmax = 9;
    float SeriesCompliance = 0;
    float AtrialGain = 3;
    float FillingPressure = 5;
    float MitralCloseVolume = 0.5f, ValveCloseVolume = 1.25f;
    float MitralResistance = 0.002f, MitralInvInertance = 5000;
    float ValveGain = 250;
    float LaPressure = 10, LvPressure = 0, ValvePressure = 80;
    float LvVolume = 140;
    float MitralFlow = 0, AorticFlow = 0;
    int MitralOpen = 0;
    float MitralBackVolume = 0;
    int AorticValveArmed = 10, AorticValveOpen = 0;
    float ValveBackVolume = 0;
    float PleuralPressure = -2.5f, BasePleuralPressure = -2.5f;
    float Activation = 0;
    float TotalForce = 0, PassiveForce = 0, SeriesForce = 0, LengthDifference = 0, ShorteningVelocity = 0;
    float MuscleLength = 2.2f, LengthMark = 2.2f;

    // ---------------------------------------------------------------- per beat
    int BeatSteps = 0;
    float AbpSum = 95, AbpMax = 120, AbpMin = 75, CoSum = 0;
    float RcbfSum[RcbfCount] = {};
    float RcbfFlow[RcbfCount] = {};  // last beat's perfusion: R MCA, ACA, PCA; L MCA, ACA, PCA
    float MeanAbp = 0, CardiacOutput = 0;
    float SystolicAbp = 0, DiastolicAbp = 0;  // last beat's extremes of the arm pressure
    int RcbfComp[RcbfCount] = {Compartment::Mca2R, Compartment::Mca2L, Compartment::Aca2R,
                               Compartment::Aca2L, Compartment::Pca2R, Compartment::Pca2L};
    int TerritoryComp[TerritoryCount] = {Compartment::Mca2R, Compartment::Mca2L, Compartment::Aca2R,
                                         Compartment::Aca2L, Compartment::Pca2R, Compartment::Pca2L,
                                         Compartment::PicaR, Compartment::PicaL};
    int SelectedTerritory = -1;

    // ---------------------------------------------------------------- regulation
    int BaroOn = 1;
    int AutoregOn = 1;
    int SlowSetpoint = 1;
    int EcaFollowsCca = 1;
    float MapSetpoint = 95, BaseSetpoint = 95, SetpointOffset = 0;
    float FilteredSetpoint = 95;
    float BaroFilter = 0.002f, BaroGain = 0.75f, BaroError = 0;
    float InvResistanceOutput = 1;
    float VenousFactor = 1;
    float PeripheralFactor = 1;
    float TprFactor = 1;
    float HyperLevel = 0, HyperGain = 0.85f;
    float AortaComplianceFactor = 1, PeripheralComplianceFactor = 1;
    float StenosisConstant = 0.0025f;
    float LegExerciseGain = 1, ArmBedFactor = 1;
    float HyperperfusionGain = 1;
    float MinPerfusionPressure = 5;
    float SizeFactor = 1;
    float PerfusionNorm = 0.75f;
    int SelectedEffector = 1, SelectedGroup = 2;
    float Age = 35;
    int TurbulenceOn = 1;
    int NonLinearBeds = 1;  // the non-linear pressure-volume law of the standard segments

    // ---------------------------------------------------------------- intracranial
    float Icp = 5;
    float IntracranialVolume = 0, VolumeScale = 250, VolumeGain = 0.25f;
    float CardiacVolumeGain = 5;
    float PulsatileVolume = 0.1f, FilteredVolumeSum = 0;
    float CsfVolume = 15, CsfProduction = 0.35f, CsfConductance = 0.046666667f, CsfOutflowPressure = 2.5f;
    float IcpElastance = 0.075f, IcpScale = 0.076351f;
    float BolusVolume = 2, BolusTotal = 0, BolusPerStep = 0;
    int BolusCountdown = 0;
    float BolusSteps = 2500;

    // ---------------------------------------------------------------- respiration, CO2, exercise
    int RespMode = 0;
    float BaseRespRate = 10, RespRate = 10, SetRespRate = 10;
    float RespPhaseStep = 0.010471976f;
    float RespPhase = 0, RespSine = 0;
    float PaCO2 = 38, Co2Store = 38;
    float AlveolarCO2 = 0, InspiredCO2 = 0, Co2Peak = 0, EndTidalCO2 = 0;
    float BreathHoldLimit = 55;
    float Co2SwingAmplitude = 120;
    float PleuralSwing = 0, ThoracicPump = 0, RateJitter = 0;
    int ExpirationEnded = 0;
    float ExerciseSetting = 0, ExerciseLevel = 0;

    // ---------------------------------------------------------------- manoeuvres
    int Posture = 0;
    int LegCuffOn = 0, LegCuffMaxSeconds = 150;
    float LegCuffCo2Level = 0, LegCuffCo2Output = 0, LegCuffCo2Rate = 0, LegCuffCo2State = 0;
    int LegCuffCo2Counter = 0, LegCuffCo2Calls = 0;
    float LegCuffCo2Gain = 2, LegCuffCo2Filter = 0.0015f;
    int ArmCuffR = 0, ArmCuffL = 0;
    int CompressedComp = Compartment::Cca3R, CompressionCountdown = 0, SinceCompression = 30000;
    int CompressionPreset = 100, CompressionLiftThreshold = 5000;
    int SpasmFlagR = 1, SpasmFlagL = 1;
    float CollateralConductanceR = 0.005f, CollateralConductanceL = 0.005f;
    float CollateralFlowR = 0, CollateralFlowL = 0;

    // ---------------------------------------------------------------- fluctuations
    int MayerOn = 0;
    float MayerFrequency = 0, MayerPhase = 0, MayerTerm = 0, MayerAmplitude = 0, MayerFactor = 0;
    int BwavePeriod = 60, BwavePeriodMax = 100, BwavePeriodMin = 30, BwaveCounter = 0;
    float BwaveDecay = 0.025f, BwaveSmoothing = 0.5f, BwaveState = 0, BwaveSlope = 0, BwaveOutput = 0;
    float BwaveGain = 0, BwaveTerm = 0;
    float FluctFast = 0, FluctSlow = 0;
    int FluctFastCounter = 0, FluctSlowCounter = 0;
    int FluctFastPeriod = 200, FluctSlowPeriod = 2000;
    float FluctDecay = 0.01f, FluctCoefficient = 0.01f, FluctOutput = 0, FluctGain = 0.001f;

    // ---------------------------------------------------------------- tool sets
    int PreviousToolSet[3] = {};

    // ---------------------------------------------------------------- siblings
    CDopplerView* m_pDopplerView = nullptr;
    CDopplerChannel* m_pChannel1 = nullptr;
    CDopplerChannel* m_pChannel2 = nullptr;
    CDopplerChannel* m_pChannel = nullptr;
    CWaveDisplay* m_pWaveDisplay = nullptr;
    CTrd* m_pTrd = nullptr;
    CAudioOutput* m_pAudio = nullptr;
    CEmb* m_pEmb = nullptr;
    CACmd* m_pACmd = nullptr;
    CSpectrumImage* m_pSpectrumImage = nullptr;
    CCbf* m_pCbf = nullptr;

    // Parts of the step (public so that tests and commands can drive them)
    void StepHeart();
    void StepSlowTasks();
    void OnSecond();
    void AccumulateBeat(int newBeat);
    void FeedDisplays(CDC* pDC);
    void GenerateDopplerBlock(CDC* pDC);

    // Network
    void SweepNetwork();
    void UpdateSegment(float pin, float qout, int c);
    void UpdateStenoticSegment(float pin, float qout, int c);
    void UpdatePeripheralBed(float pin, float qout, int c);
    void UpdateCommunicatingSegment(float pa, float pb, int c);
    void UpdateVolumeSegment(float pin, float qout, int c);
    void UpdateAnteriorCircle();
    void UpdateBasilarJunction(float qout);
    void UpdateBasilarOutflow();
    void UpdateSideSegments(int side);
    void UpdateAorticValve();

    // Geometry
    void ComputeAortaParams();
    void ComputeLegParams();
    void ComputeNeckParams();
    void ComputeEcaParams();
    void ComputeIcaParams();
    void ComputeMcaParams();
    void ComputeAcaParams();
    void ComputePcaParams();
    void ComputePicaParams();
    void ComputeVertebralParams();
    void ComputeArmParams();
    void ComputeArmBedParams();
    void ComputeJunctions();

    // Regulation
    void StepBaroreflex();
    void StepVesselTone(int c);
    void UpdateTerritory(int t);
    void StepRespiration();
    void StepLegCuffCo2();
    void StepIntracranial();
    void StepEmboli();
    static float SteppedTone(float level);
    static float SteppedDilation(float level);

private:
    void ResetParameterArrays();
    void ResetStartVolumes();
    void SetGroupParams(int c, const SegmentGroup& g, float bL, float bC, float bR, float bD, float bG,
                        float area, float outflowScale, float closingPressure);
    void ApplyStenosisLaw(int c);
    // Sweep kernels (ModelNetwork.cpp): outflow factor k and 1/compliance precomputed per sweep.
    void SegmentStep(float pin, float qout, int c, float k, float invCompliance);
    void SegmentPairStep(float pinR, float pinL, float qoutR, float qoutL, int c, float kR, float kL,
                         float invCompliance);
    void StenoticStep(const float* pin, const float* qout, int c, int lanes);
    void BedPairStep(float pinR, float pinL, float qoutR, float qoutL, int c);
    void VolumeStep(const float* pin, const float* qout, int c, int lanes);
    // The vertebral and arm segments as one run in two passes (see ModelNetwork.cpp).
    void UpdateVertebralArmRun(float kVertebral, float kArm, float kArmBedR, float kArmBedL,
                               float invCompliance);
    void UpdateAortaRun(float kPeripheral, float kAbdominal, float kLeg, float kLegBed, float aortaCompliance,
                        float peripheralCompliance);
    float StepAorticValve();
    void NotifyStenosisChanged();
    void NotifySpasmChanged();
    void RestartSound();
    void StopSound();
    void RequestToolRefresh();

    // Sibling hooks (ModelLinks.cpp; each safe with a null or absent sibling)
    int LinkSynthesize(CDopplerChannel* pChannel, int* values, float* work, int count);
    float LinkPrf() const;
    int LinkDualDisplay() const;
    int LinkActiveSide() const;
    int LinkDopplerShown() const;
    int LinkDemoRunning() const;
    void LinkWriteRings(const int* values1, const int* values2, int count);
    void LinkProcessSpectra(CDC* pDC);
    void LinkEmbolusRawSignal(CDC* pDC);
    int LinkSoundReady() const;
    int LinkVolumeFactor() const;
    void LinkWriteSound(const int16_t* frames, int frameCount);
    void LinkSoundRestart();
    void LinkSoundStop();
    float LinkEnvelopeVelocity(int channel) const;
    float LinkModelVelocity(int channel) const;
    float LinkPulsatilityIndex() const;
    int LinkTrendPiOption() const;
    int LinkTrendFullScreen() const;
    void LinkTrendAddSample(CDC* pDC, const float* values, float seconds);
    void LinkTrendNewBeat();
    void LinkTrendBreathHold();
    void LinkTrendClear();
    bool LinkWaveFeed(CDC* pDC, bool labels);
    void LinkWaveBeatSync();
    void LinkCbfFlows(const float* flows);
    void LinkEmboliTask();
    void LinkUpdateInsonation();
    void LinkSetSampleWeights();
    void LinkToolRefresh();
    void LinkStatusText(const wchar_t* text, int kind);
    void LinkSetFreeze(int on);
    void LinkResetViewExtras();
    void LinkTrendReset(CDC* pDC);
    void LinkEmboliSecond();
    void LinkSkipDone();
    void LinkSkipStatus(int seconds);
    void LinkNewBeat();
    void LinkTrendStopped(CDC* pDC);
    void LinkTrendRunning(CDC* pDC);
    void LinkBolusBusy();

    // Step internals
    float m_ActivationX = -1;  // ventricular activation phase
    float m_AtrialA = 0, m_AtrialDa = 0;
    float m_VentU = 0, m_VentDu = 0;
    float m_DashpotWeight = 0;
    int m_ValveWasOpen = 0;
    float m_PrevForceLength = 0, m_ForceLengthSlope = 0;
    int m_ForceLengthStarted = 0;
    float m_ValveIntegrator = 0;
    float m_PulsatileRate = 0;
    int m_CsfCounter = 0;
    int m_RespHalfCycle = 0;
    int m_Co2Plateau = 0;
    int m_EmboliSourceIndex = 0;
    int m_BaroCalls = 10;
    CRandom m_Random;          // own generator once SeedRandom was called (tests)
    bool m_OwnRandom = false;  // else the program's generator
    int RandomNumber();        // 15 random bits

    // Doppler block work areas (no allocation in the step)
    int m_Values1[256] = {};
    int m_Values2[256] = {};
    float m_Work[256] = {};
    int16_t m_Frames[256] = {};

public:
    // Gives the model a generator of its own with this seed (tests); by default it draws from the
    // program's generator.
    void SeedRandom(uint32_t seed)
    {
        m_Random.Seed(seed);
        m_OwnRandom = true;
    }

    // Used by the model's command groups
    // Pathology setters of the "_patho_" keys (true when a compartment was found).
    bool SetSegmentAreaStenosis(const wchar_t* part);
    bool SetSegmentStenosis(float value, const wchar_t* part);
    bool SetSpasm(const wchar_t* part);
    bool SetAvm(const wchar_t* part);
    // Area stenosis in percent of a diameter stenosis in percent.
    static float AreaFromDiameterStenosis(float diameterPercent);
    // Section getters of GetParamValue (each takes the command's tail from its section word).
    float GetHeartValue(const wchar_t* tail);
    float GetSegmentFactorValue(const wchar_t* tail);
    float GetPathoValue(const wchar_t* tail);
    float GetControlValue(const wchar_t* tail);
    // Pulsed-wave demonstration velocity ("_pwdv=") and the sign the Doppler depth last followed.
    float DemoVelocity = 0;
    int DemoVelocitySign = 1;

private:
    enum class TrendProtocol { Vmr, Bhi, Car, Ror, Pvi };
    // What the tool states read of the trend monitor's protocols.
    struct TrendProtocolState {
        bool shown = false;
        bool firstMark = false, secondMark = false;
        int breathPhase = 0;
        int manoeuvre = 0;
        int carVariant = 0;
        int pviState = 0;
        int logOption = 0;
    };
    void SetDemoVelocity(CDC* pDC, float v);
    void SetBreathing(float rate_perMin);
    // Sibling hooks of the commands (ModelCommandLinks.cpp; each safe with a null sibling).
    int LinkEmbGenerator(const wchar_t* part, float value);
    float LinkEmbValue(int which) const;  // 0 rate, 1 EBR, 2 DR
    void LinkSetDemoCosine(float v);
    float LinkDemoCosine() const;
    void LinkDopplerCommand(CDC* pDC, const wchar_t* command);
    void LinkClipOverlay(int secondColumn);
    int LinkToolSet() const;
    int LinkClickSound() const;
    int LinkWaveShown() const;
    int LinkCbfShown() const;
    void LinkShowCbf(int on);
    void LinkPageValuesChanged();
    float LinkMusicThreshold() const;
    void LinkSetMusicThreshold(float v);
    float LinkMModeNoiseWeight() const;
    int LinkTrendLayout() const;
    void LinkTrendCommand(CDC* pDC, const wchar_t* command);
    void LinkTrendAnchorNow();
    void LinkTrendManoeuvre(int state);
    void LinkTrendBreathPhase(int phase);
    void LinkTrendBreathHoldStart();
    void LinkTrendProtocol(TrendProtocol protocol, CDC* pDC, int n);
    void LinkTrendClearProtocol(TrendProtocol protocol);
    void LinkTrendRedraw(CDC* pDC);
    TrendProtocolState LinkTrendState() const;
};
