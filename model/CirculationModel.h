// Lumped model of the arterial circulation: 110 compartments advanced in
// one-millisecond steps (heart, vessel network, regulation loops, ICP/CSF).
// All state lives by value in fixed arrays; Step() never allocates.
#pragma once

#include <cstdint>
#include <string>

#include "doppler/DopplerChannel.h"
#include "model/CompartmentNames.h"
#include "platform/Random.h"

class CDC;
class CDopplerView;
class CWaveDisplay;
class CTrd;
class CAudioOutput;
class CEmb;
class CACmd;
class CSpectrumImage;
class CCbf;

constexpr int SegmentGroupCount = 32;  // segment groups 0..31
constexpr int SettleRunSteps = 60001;  // a settle run: the end of Reset, "_setpcsf=", the start-up's last run
constexpr int WarmupSteps = 25000;     // the run after an age reset and the start-up's warm-up
constexpr int TerritoryCount = 8;      // cerebral territories
constexpr int RcbfCount = 6;           // territories shown by the rCBF map
constexpr int EffectorCount = 4;       // baroreflex effectors
constexpr int ToneFieldCount = 24;     // floats per tone record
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

    // Parts of the step (public so that tests and commands can drive them)
    void StepHeart();
    void StepSlowTasks();
    void OnSecond();
    void AccumulateBeat(int newBeat);
    void FeedDisplays(CDC* pDC);
    void GenerateDopplerBlock(CDC* pDC);

    // Network
    void SweepNetwork();
    void UpdateCommunicatingSegment(float pa, float pb, int c);
    void UpdateBasilarOutflow();
    void UpdateSideSegments(int side);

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

    // ---------------------------------------------------------------- per-compartment state
    float Pressure[CompartmentCount];      // mmHg; [CppSlot] CPP, [IcpSlot] ICP
    float Flow[CompartmentCount];          // ml/s; [LA] mitral flow
    float OutFlow[CompartmentCount];       // ml/s into side branches or bed
    float ShuntFlow[CompartmentCount];     // ml/s through an AVM shunt
    float Perfusion[CompartmentCount];     // OutflowScale x OutFlow
    float MeanVelocity[CompartmentCount];  // cm/s
    float PeakVelocity[CompartmentCount];  // cm/s
    float Volume[CompartmentCount];        // ml; [LV] LV volume
    float StenosisDrop[CompartmentCount];  // mmHg, Bernoulli drop
    float IcpCoupling[CompartmentCount];   // 1 for SiphR..PcoaL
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

    // Scalar state. SetScalarDefaults gives the members without an initialiser their defaults, at
    // construction and at every Reset; members with an initialiser keep their value through a reset.

    // ---------------------------------------------------------------- time and run control
    float StepSeconds;
    float HalfStep;
    int SweepsPerStep;
    int MsCounter;
    int ModelSeconds;
    int TimerSeconds;
    int SecondTick;
    int FastMode;
    int TurboMode;
    int StopFlag;
    int SettleRun;
    int DisplaysOff;
    int StepsPerTick;
    int BlockCounter;
    float BlockPairCarry;  // fraction of a sample pair the last Doppler block left over
    int SlowTaskSlot;
    int SkipSeconds;
    int FastForwardSeconds;
    int SkipRequest;
    int PendingAge = 0;
    int TrendSkipCount;
    int PageRefresh;
    int ReadoutRefresh;
    int WaveLabelRefresh;
    int GeometryReady = 1;
    std::wstring AgeLabel;
    int SoundFillLevel = 9216;  // bytes ahead of the play cursor, last measured
    int LastStepCount = 0;      // steps run by the last Advance

    // ---------------------------------------------------------------- heart
    int StepInBeat;
    int BeatLength;
    float HeartRate;
    float BaseRate;
    float ActivationTime;
    float AtrialPulseStep;
    float MaxLvVolume;
    float DashpotFactor;
    float Vcemax, BaseVcemax;
    float Fmax, BaseFmax;
    float SeriesCompliance;
    float AtrialGain;
    float FillingPressure;
    float MitralCloseVolume, ValveCloseVolume;
    float MitralResistance, MitralInvInertance;
    float ValveGain;
    float LaPressure, LvPressure, ValvePressure;
    float LvVolume;
    float MitralFlow, AorticFlow;
    int MitralOpen;
    float MitralBackVolume;
    int AorticValveArmed, AorticValveOpen;
    float ValveBackVolume;
    float PleuralPressure, BasePleuralPressure;
    float Activation;
    float TotalForce, PassiveForce, SeriesForce, LengthDifference, ShorteningVelocity;
    float MuscleLength, LengthMark;

    // ---------------------------------------------------------------- per beat
    int BeatSteps;
    float AbpSum, AbpMax, AbpMin, CoSum;
    float RcbfSum[RcbfCount];
    float RcbfFlow[RcbfCount] = {};  // last beat's perfusion: R MCA, ACA, PCA; L MCA, ACA, PCA
    float MeanAbp = 0, CardiacOutput = 0;
    float SystolicAbp = 0, DiastolicAbp = 0;  // last beat's extremes of the arm pressure
    int RcbfComp[RcbfCount] = {Compartment::Mca2R, Compartment::Mca2L, Compartment::Aca2R,
                               Compartment::Aca2L, Compartment::Pca2R, Compartment::Pca2L};
    int TerritoryComp[TerritoryCount] = {Compartment::Mca2R, Compartment::Mca2L, Compartment::Aca2R,
                                         Compartment::Aca2L, Compartment::Pca2R, Compartment::Pca2L,
                                         Compartment::PicaR, Compartment::PicaL};
    int SelectedTerritory;

    // ---------------------------------------------------------------- regulation
    int BaroOn;
    int AutoregOn;
    int SlowSetpoint;
    int EcaFollowsCca;
    float MapSetpoint, BaseSetpoint, SetpointOffset;
    float FilteredSetpoint;
    float BaroFilter, BaroGain, BaroError;
    float InvResistanceOutput;
    float VenousFactor;
    float PeripheralFactor;
    float TprFactor;
    float HyperLevel, HyperGain;
    float AortaComplianceFactor, PeripheralComplianceFactor;
    float StenosisConstant;
    float LegExerciseGain, ArmBedFactor;
    float HyperperfusionGain;
    float MinPerfusionPressure;
    float SizeFactor;
    float PerfusionNorm;
    int SelectedEffector, SelectedGroup;
    float Age;
    int TurbulenceOn;
    int NonLinearBeds;  // the non-linear pressure-volume law of the standard segments

    // ---------------------------------------------------------------- intracranial
    float Icp;
    float IntracranialVolume, VolumeScale, VolumeGain;
    float CardiacVolumeGain;
    float PulsatileVolume, FilteredVolumeSum;
    float CsfVolume, CsfProduction, CsfConductance, CsfOutflowPressure;
    float IcpElastance, IcpScale;
    float BolusVolume, BolusTotal, BolusPerStep;
    int BolusCountdown;
    float BolusSteps;

    // ---------------------------------------------------------------- respiration, CO2, exercise
    int RespMode;
    float BaseRespRate, RespRate, SetRespRate;
    float RespPhaseStep;
    float RespPhase, RespSine;
    float PaCO2, Co2Store;
    float AlveolarCO2, InspiredCO2, Co2Peak, EndTidalCO2;
    float BreathHoldLimit;
    float Co2SwingAmplitude;
    float PleuralSwing, ThoracicPump, RateJitter;
    int ExpirationEnded;
    float ExerciseSetting, ExerciseLevel;

    // ---------------------------------------------------------------- manoeuvres
    int Posture;
    int LegCuffOn, LegCuffMaxSeconds;
    float LegCuffCo2Level, LegCuffCo2Output, LegCuffCo2Rate, LegCuffCo2State;
    int LegCuffCo2Counter, LegCuffCo2Calls;
    float LegCuffCo2Gain, LegCuffCo2Filter;
    int ArmCuffR, ArmCuffL;
    int CompressedComp, CompressionCountdown, SinceCompression;
    int CompressionPreset, CompressionLiftThreshold;
    int SpasmFlagR, SpasmFlagL;
    float CollateralConductanceR, CollateralConductanceL;
    float CollateralFlowR, CollateralFlowL;

    // ---------------------------------------------------------------- fluctuations
    int MayerOn = 0;
    float MayerFrequency = 0, MayerPhase = 0, MayerTerm = 0, MayerAmplitude = 0, MayerFactor = 0;
    int BwavePeriod, BwavePeriodMax, BwavePeriodMin, BwaveCounter;
    float BwaveDecay, BwaveSmoothing, BwaveState, BwaveSlope, BwaveOutput;
    float BwaveGain, BwaveTerm;
    float FluctFast, FluctSlow;
    int FluctFastCounter, FluctSlowCounter;
    int FluctFastPeriod, FluctSlowPeriod;
    float FluctDecay, FluctCoefficient, FluctOutput, FluctGain;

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

    // Pulsed-wave demonstration velocity ("_pwdv=") and the sign the Doppler depth last followed.
    float DemoVelocity = 0;
    int DemoVelocitySign = 1;

private:
    void SetScalarDefaults();
    void ResetParameterArrays();
    void ResetStartVolumes();
    void SetGroupParams(int c, const SegmentGroup& g, float bL, float bC, float bR, float bD, float bG,
                        float area, float outflowScale, float closingPressure);
    void ApplyStenosisLaw(int c);
    // Sweep kernels (ModelNetwork.cpp): outflow factor k and 1/compliance precomputed per sweep.
    void SegmentPairStep(float pinR, float pinL, float qoutR, float qoutL, int c, float kR, float kL,
                         float invCompliance);
    void BedPairStep(float pinR, float pinL, float qoutR, float qoutL, int c);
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
    int RandomNumber();  // 15 random bits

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

    // Step internals
    float m_ActivationX;  // ventricular activation phase
    float m_AtrialA, m_AtrialDa;
    float m_VentU, m_VentDu;
    float m_DashpotWeight;
    int m_ValveWasOpen;
    float m_PrevForceLength, m_ForceLengthSlope;
    int m_ForceLengthStarted;
    float m_ValveIntegrator;
    float m_PulsatileRate;
    int m_CsfCounter;
    int m_RespHalfCycle;
    int m_Co2Plateau;
    int m_EmboliSourceIndex;
    int m_BaroCalls;
    CRandom m_Random;          // own generator once SeedRandom was called (tests)
    bool m_OwnRandom = false;  // else the program's generator

    // Doppler block work areas (no allocation in the step)
    int m_Values1[MaxBlockValues] = {};
    int m_Values2[MaxBlockValues] = {};
    float m_Work[MaxBlockValues] = {};
    int16_t m_Frames[MaxBlockValues] = {};
};
