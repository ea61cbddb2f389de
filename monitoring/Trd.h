#pragma once
// Trend store and strips. For now this holds the state that the main view,
// the model and the dispatcher reach: the shown and request flags, the feed,
// the averaging window and the follow-up readings. Ring, strips and drawing
// are filled in by the trend work.

#include <string>

class CDC;
class CCirculationModel;
class CDopplerView;
class CWaveDisplay;
class CEmb;
class CACmd;
class CChildView;
class CAudioOutput;
class CDopplerChannel;
class CMsg;

// Number of values in one trend sample.
constexpr int TrendSlotCount = 8;

// The values the model hands over after every displayed step:
// [0] channel-2 velocity, [1] channel-1 velocity, [2] aortic pressure (or PI x 100),
// [3] intracranial pressure, [4] end-tidal CO2, [5] [6] pressure/velocity ratios
// (filled here), [7] cardiac output in l/min.
struct TrendSample {
    float Value[TrendSlotCount] = {};
};

// One follow-up reading after subarachnoid haemorrhage.
struct SahReading {
    int Day = 0;         // 0..128
    int Vessel = 0;      // compartment index
    float Velocity = 0;  // cm/s
};

// Most follow-up readings kept.
constexpr int SahReadingCapacity = 200;
// Values held by the averaging window.
constexpr int TrendAverageCount = 16;
// Model steps per stored trend entry.
constexpr int TrendDecimation = 40;
// Entries of the trend ring (2^18).
constexpr int TrendRingSize = 1 << 18;

class CTrd {
public:
    CTrd();
    ~CTrd() = default;

    void SetSiblings(CCirculationModel* model, CDopplerView* dopplerView, CWaveDisplay* waveDisplay,
                     CEmb* emb, CACmd* acmd, CChildView* view, CAudioOutput* audio, CDopplerChannel* channel1,
                     CMsg* msg);

    // Hidden dialog window: only marks itself created.
    bool Create();

    void Layout(int strip);
    void LayoutChannels(int strip);
    void SetFilter();
    void SetSweep(CDC* dc, int step);
    void HideOtherDisplays();
    void AddSample(CDC* dc, TrendSample* sample, float modelSeconds);

    void Draw(CDC* dc, int strip, int collect);
    void DrawSahGraph(CDC* dc);
    void HandleLButtonDown(CDC* dc, int x, int y);
    void HandleMouseMove(CDC* dc, int x, int y);

    int OnTrdCommand(CDC* dc, const wchar_t* part);
    int OnSahCommand(CDC* dc, const wchar_t* part);
    int GetCommandState(const wchar_t* command) const;
    bool DualDisplayShown() const;

    // Siblings (may be null in tests).
    CCirculationModel* m_pModel = nullptr;
    CDopplerView* m_pDopplerView = nullptr;
    CWaveDisplay* m_pWaveDisplay = nullptr;
    CEmb* m_pEmb = nullptr;
    CACmd* m_pACmd = nullptr;
    CChildView* m_pView = nullptr;
    CAudioOutput* m_pAudio = nullptr;
    CDopplerChannel* m_pChannel1 = nullptr;
    CMsg* m_pMsg = nullptr;

    // Window bookkeeping of the hidden dialog.
    int Created = 0;
    int WindowShown = 0;

    // Flags and requests.
    int Shown = 0;
    int FullScreen = 0;
    int SahMode = 0;
    int PiOption = 0;
    int NewBeatRequest = 0;
    int FullRedrawRequest = 0;
    int RedrawRequest = -1;  // strip 0..3, 4 all, -1 none
    int ToolReloadRequest = 0;
    int PageReopenRequest = 0;
    int PenUpCount = 0;

    // Layout.
    int TrendLayoutIndex = 2;
    int PreviousLayoutIndex = 2;
    int StripCount = 3;
    int AreaLeft = 0;
    int AreaTop = 0;
    int PlotLeft = 56;
    int RightEdge = 0;

    // Feed and time.
    int StepCounter = 0;
    int WritePosition = 0;
    int DisplayPosition = 0;
    int DirectionPoint = 0;
    int LastPoint = 0;
    float CurrentTime = 0.0f;  // model seconds
    float AnchorTime = -1.0f;  // model seconds, -1 none
    int SweepIndex = 5;
    int FilterIndex = 9;

    // Averaging window.
    int AvgGrabbed = -1;
    int AvgX = 0;
    int AvgWidth = 32;
    int AvgGrabOffset = 10;
    int AvgHandleSize = 20;
    float AvgValues[TrendAverageCount] = {};

    // Follow-up readings.
    int SahReadingCount = 0;
    int SahCurrentDay = 0;
    int SahLowestDay = 0;
    int SahHighestDay = 0;
    SahReading SahReadings[SahReadingCapacity] = {};

    // Used by the model's command groups
    // Protocol state that the model's commands write and its tool states read.
    int BreathHoldPhase = 0;    // breath protocol: 1 CO2 change, 2 breath-hold
    int BreathHoldCounter = 0;  // 10 ms units since the breath-hold began
    int ManoeuvreState = 0;     // 1 after the first CAR mark, 2 after the first ROR mark
    int PviState = 0;           // 1 after the first PVI mark
    int CarVariant = 0;         // "_selcar="
    int LogOption = 1;          // the VMR in its logarithmic form
    int MarkNumber[2] = {};     // N of the stored protocol marks (0 = slot empty)
    // Used by the model's calls to its siblings
    // Protocol computations from a mark key with its number N ("_read=" N, "_pvi=" N); stubs
    // until the protocols are built: nothing is computed and 0 is returned.
    int ComputeVmr(CDC* dc, int n);
    int ComputeBhi(CDC* dc, int n);
    int ComputeCar(CDC* dc, int n);
    int ComputeRor(CDC* dc, int n);
    int ComputePvi(CDC* dc, int n);
    // Clears the stored marks and the manoeuvre and PVI states (model stop, "_rst_").
    void ClearProtocolMarks();
    // Clears the PVI result when the model runs again (no result is stored yet).
    void ClearPviResult();
    // Used by the main view (mouse routing and tool panel)
    int SelectedStrip = -1;  // strip of a drag or pinch, -1 none
    int PlotDrag = 0;        // a drag of the plot is under way
    int SahMcaCurve = 1;     // follow-up curves shown (MCA pair, ACA pair)
    int SahAcaCurve = 1;
};
