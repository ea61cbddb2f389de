#pragma once
// One Doppler channel: the vessels in the sample volume of one probe side turned
// into the quadrature Doppler signal (additive synthesis, every 5 ms of model time),
// plus the envelope, beat and index state of that channel's spectrum.

#include <cstdint>
#include <string_view>

#include "model/CompartmentNames.h"

class CCirculationModel;
class CDopplerView;
class CEmb;
class CDC;

constexpr int HitListCapacity = 2048;          // entries of the main and the neighbourhood list
constexpr int NoiseTableSize = 0x8800;         // 34,816 floats per noise table
constexpr int BackgroundWrapPosition = 32000;  // background read position restarts beyond this
constexpr int PhaseTableSize = 4096;           // entries of the cos/sin tables (one turn)
constexpr int BankSize = 128;                  // oscillators per bank (1..126 used)
constexpr int BankTopOscillator = 126;         // highest oscillator of the direction banks
constexpr int MaxBlockValues = 256;            // values per block at most (128 pairs)
constexpr int EmbolusTrackCapacity = 2048;     // track samples (2047 used)
constexpr int EnvelopeHistorySize = 4096;      // smoothed envelope per column
constexpr int BeatHistorySize = 128;           // frozen-beat means and PIs
constexpr int SpeckleRows = 64;                // colour-image speckle field
constexpr int SpeckleColumns = 80;
constexpr int TurbulenceSlots = 5;  // turbulence candidates: MCA, ACoA, PCoA, ICAS, siphon

// The vessel samples in the sample volume of one channel, written by the anatomy
// view's insonation and read by the synthesis. Parallel arrays with their counts.
struct InsonationHitList {
    int HitCount = 0;                                  // entries in use, 0..2048
    int NearCount = 0;                                 // neighbourhood entries in use, 0..2048
    int HitSample[HitListCapacity] = {};               // vessel sample number in the segment model
    int HitNameIndex[HitListCapacity] = {};            // segment-name index of that sample
    int HitCompartment[HitListCapacity] = {};          // CompartmentIndex
    float HitDistance[HitListCapacity] = {};           // distance from the gate, mm
    float HitPower[HitListCapacity] = {};              // Doppler power summed over the gates, >= 0
    float HitCosine[HitListCapacity] = {};             // beam-vessel cosine, -0.99999..0.99999
    float HitProjectedVelocity[HitListCapacity] = {};  // cosine x model peak velocity, cm/s
    float HitModelVelocity[HitListCapacity] = {};      // model peak velocity, cm/s
    int NearSample[HitListCapacity] = {};
    int NearNameIndex[HitListCapacity] = {};
    int NearCompartment[HitListCapacity] = {};
    float NearDistance[HitListCapacity] = {};  // mm
    float NearPower[HitListCapacity] = {};     // weighted Doppler power
};

// Hits that lie on the current embolus path.
struct EmbolusPathList {
    int Count = 0;
    int HitIndex[HitListCapacity] = {};  // main-list index, -1 when cleared
    int Compartment[HitListCapacity] = {};
    float Power[HitListCapacity] = {};
    float Cosine[HitListCapacity] = {};  // 1.0 when cleared
};

// Interpolated trajectory of the embolus being played.
struct EmbolusTrack {
    int TrackCount = 0;
    float TrackSpacing = 250.0f;  // signal pairs per path step at 5 cm/s
    int TrackFirstHit = 0;
    int TrackPathPosition = 0;  // next path entry to interpolate
    float Power[EmbolusTrackCapacity] = {};
    float ProjectedVelocity[EmbolusTrackCapacity] = {};  // cm/s
    float Cosine[EmbolusTrackCapacity] = {};
    float Speed[EmbolusTrackCapacity] = {};  // |model peak velocity| >= 5 cm/s
    int Compartment[EmbolusTrackCapacity] = {};
};

// A bank of phase-accumulating oscillators; phases in table steps (0..4096).
struct OscillatorBank {
    float Phase[BankSize] = {};
    float Increment[BankSize] = {};  // phase step per sample pair
    float Amplitude[BankSize] = {};  // the velocity histogram for the direction banks
};

// One WINDOW control point of the active view's segment model: position (mm) and the
// packed word (bits 0..11 radius x 0.1 mm, 16..30 damping x 0.01, bit 31 x 0.1 more).
struct WindowControlPoint {
    float X_mm = 0, Y_mm = 0, Z_mm = 0;
    uint32_t Packed = 0;
};

// How much of the beam an acoustic window passes at rho = the beam's distance from
// the window's centre over its radius: 1 in the middle, 0 from about 1.8 radii on.
float WindowPassFactor(float rho);

// The model arrays and flags a channel reads; set by SetSiblings from the model, or
// directly by tests. Null members read as 0.
struct ChannelModelInputs {
    const float* PeakVelocity = nullptr;       // [110] cm/s
    const float* ReferenceVelocity = nullptr;  // [110] cm/s
    const float* Flow = nullptr;               // [110] ml/s
    const int* TurbulenceOn = nullptr;
    const int* SpasmFlagR = nullptr;
    const int* SpasmFlagL = nullptr;
};

// How much stronger (in summed levels) the other flow direction must be before the bidirectional
// envelope changes side.
constexpr float BidirectionalHold = 1.3f;

class CDopplerChannel {
public:
    CDopplerChannel();

    // Wiring
    void SetSiblings(CCirculationModel* model, CDopplerView* view, CEmb* emb);

    // Lifecycle and hit lists
    void Init();
    void ClearHistory();   // both lists and their counts, every main-list cosine 0
    void ClearNearList();  // the neighbourhood list and its count
    void ClearHitList();   // the main list (cosines 1) and its paths, count kept
    void ClearLists();     // both counts and lists, as after Init

    // Signal
    void ComputeWindowTransmission(const WindowControlPoint* points, int first, int last,
                                   const float probe_mm[3], float beamAngle1, float beamAngle2,
                                   float depth_mm);
    // One block of count values (I/Q pairs) into values[0..count), the rest of the
    // MaxBlockValues zeroed; returns count made even. work is not needed (may be null).
    int SynthesizeSamples(int* values, float* work, int count);
    void BuildVelocityHistogram(int index, const float* velocities, float* amplitudes);
    int PickDominantVessel();
    void BlendSpectrumShapes(int index);
    void TrackEmbolus();
    void InterpolateEmbolus();
    void UpdateSpeckle();

    // Commands
    int OnDsimCommand(CDC* dc, const wchar_t* part);
    void AddDiagnosticHit(std::wstring_view text, int position);
    void DrawDiagnostic(CDC* dc);

    // Envelope, beats and indices (one call per spectrum column)
    float DetectEnvelope(const int* levels);
    void AccumulateEnvelope(float velocity_cm_s, CDC* dc);
    void ShowIndices(float mean_cm_s, float pi, CDC* dc);
    void ResetBeatAccumulators();
    void ClearEnvelopeHistory();

    // Links
    CCirculationModel* Model = nullptr;
    CDopplerView* View = nullptr;
    CEmb* Emb = nullptr;
    ChannelModelInputs Inputs;
    int ApproachMaskOverride = -1;  // tests: approach mask when no anatomy view is active

    // Diagnostic selections of "_dsim_"
    int DiagSide = 0, DiagSideLast = 0;
    int DiagArtery = 42;

    // Signal state
    int BackgroundPosition = 0;
    int EmbolusSample = 0;            // 0 = no embolus playing
    float SignalAmplitude = 20.0f;    // sqrt(transmit power) x 10
    float WindowTransmission = 1.0f;  // acoustic-window transmission, 0..1
    float WindowGain = 1.0f;          // output gain, 0..2
    float EmbolusPhase = 0, EmbolusAmplitude = 0, EmbolusRate = 1.0f;
    float WallS1 = 0, WallS2 = 0, WallC1 = 0, WallC2 = 0;
    float ForwardMagnitude = 0, ReverseMagnitude = 0;
    int MagnitudePairs = 0;  // sample pairs summed into the magnitudes of the last block
    float DominantCosine = 1.0f;
    int DominantCompartment = Compartment::Mca1R;
    float DominantPower = -1.0f;
    int DominantForwardCompartment = 0, DominantReverseCompartment = 0;

    InsonationHitList HitList;
    EmbolusPathList PathList;
    EmbolusTrack Track;

    float BackgroundNoise[NoiseTableSize];
    float JitterNoise[NoiseTableSize];
    float SpeckleNoise[NoiseTableSize];
    float Speckle[SpeckleRows][SpeckleColumns];
    float SpeckleTarget[SpeckleRows][SpeckleColumns];
    int SpeckleStart = 0;  // first noise entry of the next speckle refresh
    int SpeckleCalls = 0;  // the speckle refreshes on every second call
    float CosTable[PhaseTableSize];
    float SinTable[PhaseTableSize];
    OscillatorBank ForwardBank, ReverseBank, TurbulenceBank;
    float BroadbandShape[BankSize];
    float TonalShape[BankSize];

    // Turbulence: the candidates' last and smoothed velocities and the broadband-to-tonal blend
    float CandidateLast[TurbulenceSlots] = {};
    float CandidateSmoothed[TurbulenceSlots] = {};
    float TurbulenceBlend = 0;
    int TrackedCompartment = -1;
    float TrackedVelocity = 0;
    float MusicThreshold = 0.86f;
    float TrackedRatio = 0;
    float TurbulenceStep = 0;
    float TurbulenceAmplitude = 0;
    float HistogramRate = 0.2f;
    float MModeNoiseWeight = 0.1f;

    // Probe-side settings
    int SideIndex = 0;
    int DirectionInverted = 0;
    float Depth = 44.0f;      // sample-volume depth, mm
    int MModePickDepth = 44;  // mm
    int BaselineRows = 0;     // -112..112
    int BaselineBin = 65;

    // Envelope detector
    int PrevLevels[128] = {};
    int NoiseLevel = 0;
    int EdgeFound = 0;
    float EdgeThreshold = 75.0f;
    int DirectionLine[11] = {};
    float EdgeLine[13] = {};
    float SpikeLine[9] = {};
    float EnvelopeS1 = 0, EnvelopeS2 = 0;
    float EnvelopeRate = 0.25f;
    float EnvelopeDamping = 1.0f;
    float EnvelopeHistory[EnvelopeHistorySize] = {};

    // Beat statistics
    float BeatSum = 0, BeatMax = 0, BeatMin = 400.0f, BeatCount = 0;
    int BeatFlag = 0;
    float BeatMean = 0, BeatPi = 0;
    // Envelope extreme of the last finished beat (the maximum, the minimum for flow away).
    float BeatPeak = 0;
    float MeanHistory[BeatHistorySize] = {};
    float PiHistory[BeatHistorySize] = {};
    int HistoryCount = 0;

private:
    float PeakVelocityOf(int compartment) const;
    float ReferenceVelocityOf(int compartment) const;
    float FlowOf(int compartment) const;
    int CurrentApproachMask() const;
    float Prf() const;
    float BinsPerVelocity() const;
    float ClipLimit() const;
    void ProjectHits(float& vmax, int& maxIndex, float& vmin, int& minIndex);
    void UpdateTurbulence(float vmax, float vmin, int& turbulenceIndex);
    void SetDirectionIncrements(float vmax, float stepF, float vmin, float stepR);
    void RunOscillators(int pairs, bool turbulence, float* qOut, float* iOut);
    void WriteOutput(int* values, int pairs, const float* q, const float* in);
};
