#pragma once
// The Doppler instrument's front panel and controller: settings, the two I/Q rings
// the model fills, the spectrum pass, panel geometry and the "_dop_" commands.

#include "doppler/KyviScanConversion.h"
#include "platform/Gdi.h"

#include <cstdint>
#include <string>
#include <string_view>

class CDopplerChannel;
class CCirculationModel;
class CAudioOutput;
class CSpectrumImage;
class CEmb;
class CACmd;
class CTrd;
class CWaveDisplay;
class CMsg;
class CDC;
class CImg;

constexpr int IqRingSize = 0x80000;  // 16-bit values per ring (262,144 pairs)
constexpr int IqRingMask = IqRingSize - 1;
constexpr int IqPairMask = IqRingSize - 2;  // index of the even (Q) value of a pair
constexpr int PrfCount = 15;
constexpr int SweepRateCount = 7;
constexpr int PowerStepCount = 12;
// Gain index at which the Gain button reads 0 dB.
constexpr int GainReadoutIndex = 28;
constexpr int DefaultPrfIndex = 5;  // 6000 Hz
// PRF before the panel's first reset of its defaults (which takes PrfTable[DefaultPrfIndex]).
constexpr float InitialPrf_Hz = 8000.0f;
constexpr int ButtonCountDefault = 11;
constexpr int ColumnRingSize = 32;
constexpr int ColourBarColumns = 14;         // picture columns of the colour bar at the sweep's end
constexpr int SpectrumRows = 256;            // picture rows of one spectrum band
constexpr int MinSpectrumHeight_px = 64;     // a band shrinks no further on a short client
constexpr float MaxPanelHeightShare = 0.7f;  // of the client height; the rest stays for the anatomy
constexpr int AnatomyGap_px = 7;             // between the buttons and the anatomy picture
constexpr float MinPrf_Hz = 200.0f;          // below this a block holds no pair
constexpr float MaxPrf_Hz = 25599.0f;        // a block holds at most 128 pairs
constexpr float KyviMinZoom = 1.0f;          // zoom of the colour image
constexpr float KyviMaxZoom = 3.0f;
constexpr float KyviImagePxPerZoom = 1.71f;     // screen px per sector-picture px at zoom 1
constexpr int MinColourSpectrumWidth_px = 360;  // of the panel beside the colour image
constexpr float MinFittedKyviZoom = 0.4f;       // the colour image on the narrowest panel
constexpr int ColourImageGap_px = 8;            // between the anatomy pane and the colour image

// Readout codes of DrawReadout: the slot (code & 7), plus ReadoutBoxOnly to clear the slot's box
// without a text (ReadoutPi + ReadoutBoxOnly: the PI readout switched off).
constexpr int ReadoutDepth = 0, ReadoutMean = 1, ReadoutPi = 2;
constexpr int ReadoutBoxOnly = 16;

extern const float PrfTable[PrfCount];              // Hz
extern const float SweepRateTable[SweepRateCount];  // columns per second
extern const float PowerTable[PowerStepCount];      // transmit power
float PrfFromIndex(int index);                      // 2000 for an index outside the table

// Language texts shown in the panel message band
constexpr int TextPrfLimited = 20;
constexpr int TextDepthLimited = 23;
constexpr int TextClickError = 27;
constexpr int TextFreezeRefused = 28;

class CDopplerView {
public:
    // Panel types and constants
    // Button-set descriptors: per button a flag word, 0 = not drawn.
    static constexpr int ButtonDrawn = 1;      // drawn (a plain box without the picture)
    static constexpr int ButtonPicture = 2;    // background picture; the button acts on release
    static constexpr int ButtonHighlight = 4;  // highlighted background picture
    static constexpr int ButtonSetCount = 4;   // normal, M-mode, frozen, frozen M-mode
    static constexpr int MModeGates = 64;      // 1-mm cells of the M-mode picture
    // A short panel text in place, so that the per-beat drawing allocates nothing.
    struct PanelText {
        static constexpr int Room = 80;  // characters, terminator included
        wchar_t Chars[Room] = {};
        int Length = 0;
        void Append(std::wstring_view text);
        void AppendAscii(const char* text);
        void AppendNumber(const char* format, double value);
    };
    // M-mode row fluctuations, start 1.0.
    struct RowGains {
        float v[MModeGates];
        constexpr RowGains()
            : v{}
        {
            for (float& g : v)
                g = 1.0f;
        }
        float& operator[](int i) { return v[i]; }
        float operator[](int i) const { return v[i]; }
    };

    CDopplerView();
    ~CDopplerView() = default;

    // Wiring (every pointer may be null)
    void SetSiblings(CDopplerChannel* channel1, CDopplerChannel* channel2, CCirculationModel* model,
                     CAudioOutput* audio, CSpectrumImage* spectrum, CEmb* emb, CACmd* acmd, CTrd* trd,
                     CWaveDisplay* wave, CMsg* msg);

    // Lifecycle
    void Init(CDC* dc);
    void ResetDefaults(CDC* dc);
    void Layout(bool rereadPaneShare);
    void SetClientSize(int width, int height);  // the main view's client area

    // Spectrum pass
    void ProcessSpectra(CDC* dc);
    void PutSpectrumColumn(int column, int rowOffset, const float* powers);
    void RedrawSpectrum(CDC* dc);
    int SweepWidth() const;  // columns of one sweep, at most 4096
    // Stores one block at the write index and advances it (values saturate at 16 bits;
    // a null second array stores zeros).
    void StoreSamples(const int* values1, const int* values2, int count);

    // Panel message
    void ShowMessage(CDC* dc, const wchar_t* text, int flags);
    void DrawMessage(CDC* dc);
    // The main view's per-tick count-down. True only on the tick a message that
    // stopped the model runs out while the display is not frozen: then the model
    // is to be set running again.
    bool CountDownMessage();

    // Commands and queries
    int OnDopCommand(CDC* dc, const wchar_t* part);
    int GetCommandState(const wchar_t* token);
    int IsCommandChecked(const wchar_t* token);

    // Mode switches
    void SelectMode(CDC* dc, const wchar_t* part, int position);
    void SetPulsedMode(CDC* dc);
    void SetMModeMode(CDC* dc);
    void SetDualMode(CDC* dc, const wchar_t* part);
    void ReloadViewForLayout(CImg* img, CDC* dc);
    void SetImageMode(CDC* dc, int power);

    // Setters
    void SetPrf(float prf_Hz, CDC* dc);
    bool LimitPrf();
    void SetDepth(float depth_mm, CDC* dc, CDopplerChannel* channel);
    void StepDepth(CDC* dc, int step);
    void StepSampleVolume(CDC* dc, int step);
    void StepGain(CDC* dc, int step);
    void StepPower(CDC* dc, int step);
    void StepSweep(CDC* dc, int step);
    void SetBaseline(CDC* dc, int rows, CDopplerChannel* channel);
    void SetDirection(CDC* dc, int value, CDopplerChannel* channel);
    void SetSpectrumZoom(float factor);
    void SetColourMap(CDC* dc, int map);
    void SetVolumeIndex(int index);

    // Freeze
    void SetFreeze(CDC* dc, int frozen);
    void RebuildFrozen(CDC* dc);

    // Drawing of the panel (frame, scales, readouts, buttons)
    void DrawPanel(CDC* dc);
    void DrawFrame(CDC* dc);
    void DrawTimeAxis(CDC* dc);
    void DrawClock(CDC* dc, int seconds);
    void DrawHeartRate(CDC* dc);
    void DrawReadout(CDC* dc, int side, int slotCode, float value);
    void BuildLabels();
    void DrawProbeIcon(CDC* dc);
    std::wstring GetParamText(int button);
    void DrawParamButton(CDC* dc, int button);
    void DrawButtonBar(CDC* dc);
    void DrawPendingButtons(CDC* dc);  // the buttons marked in ButtonRedraw, then the marks cleared
    void DrawCursor(CDC* dc, int x, int y);
    void RepaintCursorBand(CDC* dc, bool upper);  // band from the picture again, without a cursor line
    void CopySpectrumColumns(CDC* dc, int firstColumn, int width, int sourceRow, int rowCount, int destX,
                             int destY, int destHeight);

    // Pointer input
    bool HandleLButtonDown(CDC* dc, int x, int y);
    void HandleLButtonUp(CDC* dc, int x, int y);
    void HandleMouseMove(CDC* dc, int x, int y);
    bool HandleDrag(CDC* dc, int x, int y);
    bool HandleClick(CDC* dc, int x, int y);
    void HandleTwoFingerMove(CDC* dc, int x1, int y1, int x2, int y2);
    void RotateImageProbe(CDC* dc, int x, int y);
    void HandleButton(CDC* dc, int button, int direction);
    void SelectSide(CDC* dc, int side);
    bool FlipSide(CDC* dc);

    // Helpers
    CDopplerChannel* ActiveChannel() const;  // channel 2 in the dual display with side 1
    float LargestDepth() const;
    // The gain the Gain button shows, dB.
    int GainDecibels() const { return GainReadoutIndex - GainIndex; }
    const wchar_t* LangText(int number) const;

    // Panel layout, buttons and readout texts (DopplerPanel*.cpp)
    int ButtonSet() const;                                // descriptor chosen by the display mode and freeze
    int ButtonFlags(int button) const;                    // flag word of a button in the current set
    void FitSpectrumHeight();                             // SpectrumHeight and RowScale for the client height
    int NaturalButtonWidth() const;                       // button width the button scale gives
    int ButtonWidth() const;                              // drawn (and hit-tested) width of one button
    float ButtonFontScale() const;                        // scale of the label fonts for that width
    float ReadoutFit() const;                             // 1, or less where a band is too short for 3 slots
    CFont* ReadoutFont(bool value, float fit);            // the kit's readout fonts, or smaller ones
    CRect ButtonRect(int button) const;                   // drawn rectangle of a button
    int ButtonAt(int x, int y, int* direction) const;     // -1 when the point is on no button
    float CursorVelocityAt(int y, bool upperBand) const;  // cm/s at a cursor row
    PanelText ReadoutValueChars(int slot, float value) const;
    static PanelText ClockChars(int seconds);
    std::wstring ReadoutValueText(int slot, float value) const;  // as the readout shows it
    static std::wstring ClockText(int seconds);                  // "m:ss", or " h:mm:ss" from one hour

    // M-mode (MMode*.cpp)
    bool MModeDepthPick(CDC* dc, int y);  // true when the depth changed
    void ComputeMModeColumn(int x);
    void UpdateMModeNoise();
    float MModeCellValue(int gate) const;  // signed cell value before scaling, |v| <= 2000
    void RearrangeFrozenMMode();

    // Raw signal
    // First ring index of the raw-signal view's traces for a selected spectrum column
    // (always even: the Q value of a pair).
    int RawSignalStart(int selectedX, int traceWidth, int zoom) const;

    // Colour imaging: commands, zoom, clicks and gestures (KyviInput.cpp), the scan
    // conversion (KyviScanConversion.cpp) and the display (KyviDisplay.cpp)
    int OnKyviCommand(CDC* dc, const wchar_t* part);  // 1 when a key was handled
    void SetKyviZoom(float zoom);
    int HandleKyviClick(CDC* dc, int x, int y);      // 1 when the point lies in the imaging area
    int SetKyviSampleVolume(CDC* dc, int x, int y);  // 1 when the point lies in the sector's column
    // A two-finger touch-down with its midpoint in the imaging area: a rotation of the
    // correction angle when the midpoint lies in the sector, else a zoom pinch.
    void BeginKyviGesture(int x0, int y0, int x1, int y1);
    void PaintKyviBackground();
    void BuildKyviScanConversion();
    void ScanConvertKyviPower(const KyviCellField& field, float startDepth_mm);
    void ScanConvertKyviDirectional(const KyviCellField& field, float startDepth_mm);
    int KyviDepthCorrection() const;  // < 0: the PRF reaches that many mm short of the imaging depth
    float KyviDisplayScale() const;   // screen px per sector-picture px
    int KyviApexOffset() const;       // rows above the apex in the display (38 z)
    float KyviApexX() const;          // the apex on screen
    int KyviApexY() const;
    CRect KyviAreaRect() const;  // the imaging area on screen
    void ClearKyviPicture();     // sector picture cleared, colour bar painted again
    void DrawKyviDisplay(CDC* dc);
    void DrawKyviFrame(CDC* dc);

    // Links
    CDopplerChannel* Channel1 = nullptr;
    CDopplerChannel* Channel2 = nullptr;
    CDopplerChannel* MModeChannel = nullptr;
    CCirculationModel* Model = nullptr;
    CAudioOutput* Audio = nullptr;
    CSpectrumImage* Spectrum = nullptr;
    CEmb* Emb = nullptr;
    CACmd* ACmd = nullptr;
    CTrd* Trd = nullptr;
    CWaveDisplay* Wave = nullptr;
    CMsg* Msg = nullptr;

    // Flags
    int DopplerShown = 1;
    int CompactButtons = 0, CompactCopy = -1;
    int UseIcons = 0;
    int PulsedMode = 1;
    int DualDisplay = 0, ActiveSide = 0;
    int MModeDisplay = 0;
    int ColourImageMode = 0, PowerImage = 0;
    int AngleCorrection = 1;
    int ImageDrag = 0, TwoFingerSv = 0;
    int Muted = 0;
    int MModeNoiseFloor = 1;
    int CursorActive = 0;
    int RelayoutRequest = 0;
    int Bidirectional = 0;
    int EnvelopeTraceShown = 1;
    int ShowTic = 0;
    int ShowPi = 0, ShowPiSaved = 0, PiPromptAllowed = 1;
    int Frozen = 0;
    int FrameRedraw = 1;

    // Settings
    float Prf = InitialPrf_Hz;
    int PrfIndex = DefaultPrfIndex;
    float EmissionFrequency = 2000.0f;  // kHz
    float VelocityPerBin = 2.0f;        // cm/s per FFT bin
    float BinsPerVelocity = 0.5f;
    float TurbulenceScale = 0;
    float VelocityFullScale = 0;
    float MaxDepth = 75.0f;  // mm
    int SweepIndex = 3;
    float SweepRate = 200.0f;  // columns per second
    int Hop = 40;              // sample pairs per column
    int GainIndex = 16;
    float SampleGain = 1.0f;
    int PowerIndex = 6, PowerMaxIndex = 11;
    float TransmitPower = 40.0f;
    float ThermalIndex = 0;
    double TicWarningStart = 0;
    int SampleVolumeGates = 1, StoredGates = 1;
    float GateLength = 5.0f;          // mm
    float SampleVolumeLength = 5.0f;  // mm
    float DepthStep = 2.0f;           // mm
    float ImageMaxDepth = 88.0f;      // mm
    float LevelFactor = 1.3f;
    int PaletteBase = 0;
    int ColourMap = 0;
    int ColourMapPulsed = 0, ColourMapMMode = 0, ColourMapColour = 1, ColourMapPower = 2;
    int DisplayMode = 1;  // 1 pulsed, 2 M-mode, 3 colour, 4 power, 5 dual
    float SpectrumScale = 1.0f, SpectrumScaleCopy = 1.0f;
    float RowScale = 1.0f;  // screen pixels per row of a spectrum band (SpectrumHeight / 256)
    // The colour image's zoom as shown: KyviZoom, or less where the panel is narrow.
    float ColourImageScale = 1.0f;
    float KyviZoom = 1.0f;  // the zoom asked for
    float ButtonScale = 1.0f;
    float GateDepths[5] = {};                                      // the active view's gate depths, mm
    std::wstring DepthText, SampleVolumeText, PrfText, PowerText;  // button value texts
    int ButtonRedraw = 0;                                          // bit per button to be redrawn

    // Rings and indices
    int16_t IqRing1[IqRingSize];
    int16_t IqRing2[IqRingSize];
    int RingWriteIndex = 0;
    int RingReadIndex = 0;
    int SweepStartIndex = 0;
    int SweepRestartCountdown = 0;
    int EmbolusMarkerX = -1;
    int EmbolusMarkerPending = 0;  // an embolus started and is not yet marked
    int EmbolusAge = IqRingSize;   // values stored since the last embolus started (capped: none in the ring)
    int RawWindowStart = 0;
    int RawStartIndex = 0;
    int EmbolusRingIndex = 0;
    int RawCountdown = 0;

    // Geometry (pixels)
    int ClientWidth = 1920, ClientHeight = 1080;
    float DopplerShare = 0.6f;  // the panel's share of the client width
    int PanelLeft = 0, PanelRight = 0, PanelWidth = 0;
    int SpectrumLeft = 0, RightMargin = 0;
    int ImageTop = 2, SpectrumHeight = 256;
    int Channel1Top = 2, Channel1Bottom = 258;
    int ZeroLine1 = 0, ZeroLine2 = 0;
    int ButtonTop = 0, ButtonBottom = 0, PanelBottom = 0, AnatomyTop = 0;
    int ButtonCount = ButtonCountDefault;
    int MessageBand = 30, MessageRows = 30;
    int ImageWidth = 0, ImageHeight = 0, ImageLeft = 0, ImageRight = 0;
    int AnatomyPaneWidth = 0;
    int TimeAxisTop = 0, TimeAxisBottom = 0;

    // Spectrum and envelope bookkeeping
    int SpectrumColumn = 0;
    int ColourBarLeft = -1;  // first picture column of the colour bar last drawn, -1 none
    int LastColumnDrawn = 0;
    int HistoryIndex = 0;
    int ColumnRing[ColumnRingSize] = {};
    int ColumnRingIndex = 0;
    int TraceLag = 12, TraceSkip = 12;
    float EnvelopeVelocity1 = 0, EnvelopeVelocity2 = 0;
    float PiTimes100 = 0;
    float CursorVelocity = 0;

    // Frozen beat detector
    float LastEnvelope = 0;
    float EnvelopeLeak = 0.025f;
    float PeakDecay = 0.004f;
    float PeakLevel = 0;
    float RiseSum = 0;
    int ColumnsSinceBeat = 0;
    int Refractory = 40, RefractoryColumns = 40;

    // Panel message
    int MessageCountdown = 0;
    int MessageDuration = 64;  // ticks (visible for the first half)
    std::wstring MessageText;
    int MessageStoppedModel = 0;  // the message was shown with flag 4

    uint8_t MModeLevel[2048] = {};  // M-mode cell value to level

    float Readout[2][4] = {};  // last readout values per side: depth, mean, PI, spare
    int ReadoutCode[2][4] = {};

    // Pointer input state
    int PressedButton = -1, PressedDirection = 0;

    // Used by the main view's tick and layout
    int PageRelayoutRequest = 0;         // the split moved: the main view lays the page out again
    int ColourDisplayRedraw = 0;         // the colour display needs drawing
    int ImageZoomDrag = 0;               // a zoom drag of the colour image is under way
    float AngleCorrectionFactor = 1.0f;  // cos of the imaging probe angle while corrected
    float ImageProbeAngle = 0.0f;        // imaging probe angle, rad
    // Used by the main view's mouse routing
    int SpectrumSizeDrag = 0;  // a size drag of the spectrum is under way

    // Panel drawing and M-mode state
    std::wstring ReadoutCaption[4], ReadoutUnit[4];
    std::wstring CursorCaption, HeartRateCaption, HeartRateUnit, TicUnit;  // set with the other labels
    COLORREF ReadoutColour[4] = {};
    const char* ReadoutFormat[4] = {"%.0f", "%.0f", "%.2f", "%.0f"};
    std::wstring ButtonCaption[ButtonCountDefault], ButtonUnit[ButtonCountDefault];
    CRect SizeHandleRect;                          // spectrum-size handle, empty while not drawn
    CFont ReadoutCaptionSmall, ReadoutValueSmall;  // readout fonts of a short band
    int ReadoutSmallCaptionHeight = 0, ReadoutSmallValueHeight = 0;
    float SpectrumSizeRef = 0, ImageZoomRef = 0;
    float SpectrumPinchRef = 100.0f, ImagePinchRef = 100.0f;
    int ProbeHandleX = 0, ProbeHandleY = 0;  // colour-image probe handle, recorded when drawn
    RowGains RowGainForward, RowGainReverse;
    float MModeNoise[MModeGates] = {}, MModeNoiseTarget[MModeGates] = {};
    int MModeNoiseStart = 0, MModeColumnCount = 0;
    int LastClockSeconds = 0;

    // Colour imaging
    KyviScanConversion KyviTables;
    float KyviDisplayGain = 1.0f;
    float KyviThreshold = 100.0f;    // colour threshold T of the directional image
    float KyviVelocityScale = 0.0f;  // q: palette steps per cm/s of the directional image
    int PrfLimitsImageDepth = 1;     // rows beyond the PRF's depth reach are left out
    int ShowCorrectionAngle = 0;     // the correction angle as text beside the sample volume
    int KyviAngleSet = 0;            // the correction angle was set by a gesture
    float KyviRotationRef = 0.0f;    // finger-line angle at a rotation's start
    float KyviRotationStart = 0.0f;  // correction angle at a rotation's start
    float KyviLastZoom = -1.0f;      // the zoom last set through SetKyviZoom (-1: none yet)
    CRect KyviModeButtonRect, KyviZoomGripRect, KyviHandleRect, KyviSvRect;

private:
    // Spectrum
    void ComputeColumn(CDC* dc, CDopplerChannel* channel, const int16_t* ring, int rowOffset, float* power,
                       int* levels);
    void CopyGroup(CDC* dc, int column);
    void DrawEnvelopeTrace(CDC* dc);
    // Settings
    void MarkButtonRedraw(int button);
    void UpdateActiveGates(float depth_mm);
    void ResetFrozenDetector();
    void MarkToolStatesChanged();
    // Modes
    void ClearDisplays();
    void RestartDisplays(CDC* dc, int colourMap);
    // Freeze
    void RotateRing(int16_t* ring, int start);
    // Imaging
    void BuildKyviTables(float startDepth_mm);
    bool KyviTablesFor(float startDepth_mm);  // the tables, rebuilt for another start depth
    void DrawKyviMarker(CDC* dc, float apexX, float apexY, float k);
    void DrawKyviOutline(CDC* dc, float apexX, float apexY, float k);
    void DrawKyviIcons(CDC* dc, int width, int y0, int height);
    void DrawKyviLabels(CDC* dc, int width, int y0, float k);

    CMemoryDC m_kyviBitmap;  // off-screen picture of the display, 1024 x 1280
};
