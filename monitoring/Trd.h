#pragma once
// The trend monitor: a ring of eight physiological channels fed by the model
// once per step (one stored entry per 40 steps, almost three hours), shown as
// a scrolling strip chart with value boxes, a time axis and an averaging
// window; the monitoring protocols (vasomotor reactivity, breath-holding
// index, autoregulation, rate of regulation, pressure-volume index) that take
// two marks of the window averages; and the follow-up day graph after
// subarachnoid haemorrhage.

#include "platform/Gdi.h"

class CCirculationModel;
class CDopplerView;
class CWaveDisplay;
class CEmb;
class CACmd;
class CChildView;
class CAudioOutput;
class CDopplerChannel;
class CMsg;

// Number of values in one trend sample (and of trend channels).
constexpr int TrendSlotCount = 8;
constexpr int TrendChannelCount = TrendSlotCount;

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

// The averages of one protocol mark, taken from the averaging window.
struct ProtocolMark {
    int X = 0;      // window x, pixels
    int Width = 0;  // window width, pixels
    float Values[TrendChannelCount] = {};
    int FirstEntry = 0;  // ring entries at the window's edges, so the mark follows a scrolled chart
    int LastEntry = 0;
};

// Most follow-up readings kept.
constexpr int SahReadingCapacity = 200;
// Values held by the averaging window (one per channel).
constexpr int TrendAverageCount = TrendChannelCount;
// Model steps per stored trend entry.
constexpr int TrendDecimation = 40;
// Entries of the trend ring (2^18) and the mask that wraps an index into it.
constexpr int TrendRingSize = 1 << 18;
constexpr int TrendRingMask = TrendRingSize - 1;
// Strips, layouts, sweep and filter steps.
constexpr int TrendMaxStrips = 4;
constexpr int TrendLayoutCount = 10;
constexpr int TrendSahLayout = 8;
constexpr int TrendSweepCount = 12;
constexpr int TrendFilterCount = 12;
// Strip argument of Draw, DrawTimeAxis and LayoutChannels meaning every strip.
constexpr int TrendAllStrips = 4;
// Slots of protocol marks (the protocols use the first two).
constexpr int ProtocolMarkSlots = 8;
// Columns the rate-of-regulation collection holds.
constexpr int TrendCollectCapacity = 1024;
// Length of the CO2 delay line, entries.
constexpr int TrendDelayLength = 32;

// The protocols, in the order of their result labels.
enum TrendProtocolIndex {
    ProtocolVmr = 0,
    ProtocolBhi,
    ProtocolCar,
    ProtocolRor,
    ProtocolPvi,
    ProtocolCount
};

class CTrd {
public:
    CTrd();
    ~CTrd() = default;
    CTrd(const CTrd&) = delete;
    CTrd& operator=(const CTrd&) = delete;

    void SetSiblings(CCirculationModel* model, CDopplerView* dopplerView, CWaveDisplay* waveDisplay,
                     CEmb* emb, CACmd* acmd, CChildView* view, CAudioOutput* audio, CDopplerChannel* channel1,
                     CMsg* msg);

    // Hidden dialog window: only marks itself created.
    bool Create();

    // --- store, strips and commands ---
    void Layout(int strip);
    void LayoutChannels(int strip);
    void SetFilter();
    void SetSweep(CDC* dc, int step);
    void HideOtherDisplays();
    void AddSample(CDC* dc, TrendSample* sample, float modelSeconds);
    int OnTrdCommand(CDC* dc, const wchar_t* part);
    int GetCommandState(const wchar_t* command) const;
    bool DualDisplayShown() const;
    // The follow-up graph beside the anatomy picture (the SAH layout) is shown.
    bool SideBySide() const;
    // A manoeuvre began now: the next full redraw places the averaging window
    // at this time, and the leg-cuff timeout counts from here.
    void MarkManoeuvre();
    // Model seconds fed since the last manoeuvre, on the trend's own clock
    // (steady across model clock resets, skips and settle runs).
    double SecondsSinceManoeuvre() const;

    // --- drawing and pointer input ---
    void ScrollStep(CDC* dc, int position);
    void Draw(CDC* dc, int strip, int collect);
    void DrawChannelBox(CDC* dc, int channel, float value);
    void DrawTimeAxis(CDC* dc, int strip);
    void DrawTimeUnitLabel(CDC* dc);
    void DrawAverageWindow(CDC* dc, int x, int width, int withHandles);
    int HandleLButtonDown(CDC* dc, int x, int y);
    void HandleMouseMove(CDC* dc, int x, int y);

    // --- protocols ---
    // Each takes the mark number N (0 clear, 1 first, 2 second, larger: recompute).
    int ComputeVmr(CDC* dc, int n);
    int ComputeBhi(CDC* dc, int n);
    int ComputeCar(CDC* dc, int n);
    int ComputeRor(CDC* dc, int n);
    int ComputePvi(CDC* dc, int n);
    void DrawChannelValue(CDC* dc, int x, int width, int valueCode, int strip, float value);
    void DrawSlopeLine(CDC* dc, int strip, float intercept, float slope, float duration);
    // Clears the marks, the five valid flags and the manoeuvre and PVI states (model stop, "_rst_").
    void ClearProtocolMarks();
    // Clears the PVI result (the model runs again).
    void ClearPviResult();

    // --- follow-up after subarachnoid haemorrhage ---
    void DrawSahGraph(CDC* dc);
    int OnSahCommand(CDC* dc, const wchar_t* part);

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

    // Window bookkeeping of the hidden dialog; WindowShown is set by the first trend command.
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

    // Ring: eight channels and the model time of every entry.
    float Ring[TrendChannelCount][TrendRingSize] = {};
    float RingTime[TrendRingSize] = {};
    int WritePosition = 0;
    int NotWrapped = 1;

    // Feed: decimation, smoothing and the per-beat means.
    int StepCounter = 0;
    int EntriesSinceBeat = 0;
    int BoxBeatCounter = 0;
    int SampleCount = 0;
    float FilterA[TrendChannelCount] = {};
    float FilterB[TrendChannelCount] = {};
    float Interpolated[TrendChannelCount] = {};
    float Increment[TrendChannelCount] = {};
    float LastMean[TrendChannelCount] = {};
    float PreviousMean[TrendChannelCount] = {};
    float SampleSum[TrendChannelCount] = {};
    float Co2Delay[TrendDelayLength] = {};
    int DelayIndex = 0;
    int FilterIndex = 9;
    float FilterCoefficient = 0;  // g of the two-pole filter

    // Time: the model time of the last sample, the manoeuvre anchor and the trend's own clock.
    float CurrentTime = 0.0f;  // model seconds
    float AnchorTime = -1.0f;  // model seconds, -1 none
    double OwnClock_s = 0;
    double ManoeuvreClock_s = 0;
    float LastFeedTime = 0;
    int ClockStarted = 0;

    // Strip layout.
    int TrendLayoutIndex = 2;
    int PreviousLayoutIndex = 2;
    int StripCount = 3;
    int ChannelStrip[TrendChannelCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int StripTop[TrendMaxStrips] = {};
    int StripBottom[TrendMaxStrips] = {};
    int StripZeroY[TrendMaxStrips] = {};
    float StripScale[TrendMaxStrips] = {};
    float StripSpan[TrendMaxStrips] = {};
    float StripBottomValue[TrendMaxStrips] = {};
    float TrendSpanTable[TrendMaxStrips][TrendLayoutCount] = {};
    float TrendBottomTable[TrendMaxStrips][TrendLayoutCount] = {};

    // Geometry (pixels).
    int AreaLeft = 0;
    int AreaTop = 0;
    int PlotLeft = 56;
    int PlotRight = 0;
    int RightEdge = 0;
    int ValueBoxX = 0;
    int BandHeight = 32;
    int BandTop = 0;
    int IconReferenceY = 0;
    int SahDaySpacing = 48;  // pixels per day of the follow-up graph

    // Sweep.
    int SweepIndex = 5;
    int SweepValue = 400;  // model milliseconds per column
    int EntriesPerColumn = 10;
    int ScrollCounter = 0;

    // Drawing state.
    int LastY[TrendChannelCount] = {-1, -1, -1, -1, -1, -1, -1, -1};  // -1: pen up
    float WindowSum[TrendChannelCount] = {};
    int WindowCount[TrendChannelCount] = {};
    int LastSecond = 0;
    int LastRemainder = 0;
    int HoursPresent = 0;
    const wchar_t* TimeUnitText = L"min:s";
    int FrameTop = 0;
    int FrameBottom = 0;
    int TextLineY[TrendMaxStrips] = {};
    CRect HandleRect[2];
    CRect SetSwitchRect;
    CRect BandRect;

    // Averaging window.
    int AvgGrabbed = -1;
    int AvgX = 0;
    int AvgWidth = 32;
    int AvgGrabOffset = 10;
    int AvgHandleSize = 20;
    float AvgValues[TrendAverageCount] = {};
    int DisplayPosition = 0;

    // Pointer drags.
    CPoint DownPoint;
    CPoint LastPoint;
    CPoint DirectionPoint;
    int DragStarted = 0;
    int SelectedStrip = -1;  // strip of a drag or pinch, -1 none
    int PlotDrag = 0;        // a drag of the plot (not the scale) is under way
    float SpanCopy[TrendMaxStrips] = {};
    float BottomCopy[TrendMaxStrips] = {};
    int PositionCopy = 0;
    int LastOffset = 1;
    float PinchStartDistance = 100;

    // Rate-of-regulation collection.
    float CollectRatio6[TrendCollectCapacity] = {};
    float CollectRatio5[TrendCollectCapacity] = {};
    float CollectTimes[TrendCollectCapacity] = {};
    int CollectCount = 0;

    // Protocol marks and results; the model's commands write the breath-hold,
    // manoeuvre and PVI states and its tool states read them.
    int MarkCount = 0;
    int MarkNumber[ProtocolMarkSlots] = {};  // 1 or 2; 0 = slot empty
    ProtocolMark Marks[ProtocolMarkSlots];
    float VmrResult[2] = {}, BhiResult[2] = {}, CarResult[2] = {}, RorResult[2] = {};
    float PviResult = 0;
    int VmrValid = 0, BhiValid = 0, CarValid = 0, RorValid = 0, PviValid = 0;
    float RorIntercept[2] = {}, RorSlope[2] = {}, RorDuration[2] = {};
    int ResultX = 0;
    int BreathHoldPhase = 0;    // breath protocol: 1 CO2 change, 2 breath-hold
    int BreathHoldCounter = 0;  // 10 ms units since the breath-hold began
    int ManoeuvreState = 0;     // 1 after the first CAR mark, 2 after the first ROR mark
    int PviState = 0;           // 1 after the first PVI mark
    int CarVariant = 0;         // "_selcar="
    int LogOption = 1;          // the VMR in its logarithmic form

    // Follow-up readings.
    int SahReadingCount = 0;
    int SahCurrentDay = 0;
    int SahLowestDay = 0;
    int SahHighestDay = 0;
    SahReading SahReadings[SahReadingCapacity] = {};
    int SahMcaCurve = 1;  // "_mca=": the MCA tools are offered
    int SahAcaCurve = 0;  // "_aca=": the ACA tools are offered

private:
    // store
    void StoreEntry(float co2);
    float FilterChannel(int channel, float x);
    void TakeBeatMeans(CDC* dc);
    void ApplyLayoutTable();
    void ClearRing();
    bool Stopped() const;
    int NewestEntry() const;
    int FirstColumnEntry() const;
    // drawing
    void ApplyAnchor();
    void KeepWindowInPlot();
    void UpdateFrameExtent();
    void ComputeWindowAverages(int collect);
    void DrawTrace(CDC* dc, int channel);
    void DrawStripValues(CDC* dc, int channel);
    void DrawDayAxis(CDC* dc);
    void DrawTimeLabels(CDC* dc);
    void DrawTimeTick(CDC* dc, int x, int length, const char* label);
    void DrawStripScale(CDC* dc, int strip);
    void DrawSetSwitch(CDC* dc);
    CPen* ChannelPen(int channel);
    COLORREF ChannelColour(int channel) const;
    // protocols
    void TakeMark(int n);
    void MoveWindowAfterMark(int pixels, bool keepInPlot);
    // A mark number below 1 ends a protocol call; 0 clears the marks first.
    bool MarkCallEnds(int n);
    // After a manoeuvre's first mark: its state, the second mark emptied, the window moved on.
    void StartManoeuvre(int& state, int startState, int shift_px);
    // Each shown side's ratio of the velocities at the two marks; a side without velocity is refused.
    template<class RatioOf>
    void SideRatios(const ProtocolMark& m1, const ProtocolMark& m2, float (&result)[2], int& valid,
                    RatioOf ratioOf);
    bool BothMarks() const;
    void Refuse(int text);
    void DrawResults(CDC* dc, int channel, int strip);
    int MarkLeft(int slot) const;
    int MarkWidth(int slot) const;
    bool MarkInPlot(int slot) const;  // some of the mark's window lies on the chart as drawn now

    CPen m_channelPens[TrendChannelCount];
    wchar_t m_labels[TrendChannelCount][16] = {};
    wchar_t m_resultLabels[ProtocolCount][16] = {};
};
