#pragma once
// Emboli generator settings and the raw-signal view. The generator's settings
// (rate, embolus-to-blood ratio, dynamic range, source region, the path of the
// current embolus) are read by the model's emboli task and by channel 1's
// embolus tracking; the raw-signal view draws channel 1's quadrature and
// in-phase samples under the spectrum, around an embolus or a chosen column of
// the frozen spectrum.

#include "platform/Gdi.h"

class CDC;
class CDopplerView;
class CSpectrumImage;
class CDopplerChannel;
class CCirculationModel;
class CWaveDisplay;
class CTrd;
class CACmd;

// Most compartments on one embolus path.
constexpr int EmbPathCapacity = 32;
// Horizontal zoom of the raw view: pixels per sample pair.
constexpr int RawMinZoom = 1;
constexpr int RawMaxZoom = 4;
// Vertical scale of the raw traces: pixels per sample unit.
constexpr float RawMinScale = 0.005f;
constexpr float RawMaxScale = 0.16f;
// Height of the time band under the traces, px.
constexpr int RawTimeBand_px = 32;
// Left edge of the traces (the scale lies left of it), px.
constexpr int RawTraceLeft_px = 56;
// Most points of one trace (one per zoom step across the widest panel).
constexpr int RawMaxTracePoints = 4100;
// Message shown when the raw view cannot be switched on.
constexpr const wchar_t* RawRefusedText = L"Cannot Show Raw Doppler when Trend or Wave is active";

class CEmb {
public:
    CEmb();

    void SetSiblings(CDopplerView* dopplerView, CSpectrumImage* spectrum, CDopplerChannel* channel1,
                     CDopplerChannel* channel2, CCirculationModel* model, CWaveDisplay* waveDisplay,
                     CTrd* trd, CACmd* acmd);

    // --- commands -------------------------------------------------------------
    // The "_emb_" group; 1 when a display key (or a counter, zoom or scale key) was handled.
    int OnEmbCommand(CDC* dc, const wchar_t* part);
    // Generator keys "_freq=", "_ebr=", "_dr=", "_region="; with "_ctrl_" in the part the
    // first of the first three takes value instead of its number. 1 when a key was found.
    int SetGenerator(const wchar_t* part, float value);
    // Fills the path's compartments from the path code (low 4 bits the path, 0x10 the left side).
    void SetPath(int code);

    // --- raw-signal view ----------------------------------------------------------
    void LayoutRaw();
    void DrawRawFrame(CDC* dc);
    // Centred on spectrum column x when x > 48, else on the last selected column.
    void DrawRawSignal(CDC* dc, int x);
    // The band on the frozen spectrum that the raw view shows.
    void DrawRawMarkers(CDC* dc);

    // --- input from the main view -----------------------------------------------
    void HandleLButtonDown(CDC* dc, int x, int y);
    void HandleMouseMove(CDC* dc, int x, int y);
    // A two-finger gesture over the view begins: midpoint, finger distances, scale and zoom kept.
    void StartPinch(int x0, int y0, int x1, int y1);
    void HandleTwoFingerMove(CDC* dc, int x1, int y1, int x2, int y2);

    // Siblings (may be null in tests).
    CDopplerView* m_pDopplerView = nullptr;
    CSpectrumImage* m_pSpectrum = nullptr;
    CDopplerChannel* m_pChannel1 = nullptr;
    CDopplerChannel* m_pChannel2 = nullptr;
    CCirculationModel* m_pModel = nullptr;
    CWaveDisplay* m_pWaveDisplay = nullptr;
    CTrd* m_pTrd = nullptr;
    CACmd* m_pACmd = nullptr;

    // Generator settings.
    float Rate = 10.0f;             // emboli per minute, 0..60
    float Ebr_dB = 0.0f;            // embolus-to-blood ratio, 0..30
    float Amplitude = 0.05f;        // 10^(EBR/20) x 0.05
    float DynamicRange_dB = 60.0f;  // 20..75
    float ClipLimit = 50000.0f;     // 10^(DR/20) x 50
    int Region = 1;                 // 0..4: row of the model's source-path table
    int PathCode = 0;
    int PathLength = 0;
    int Path[EmbPathCapacity] = {};
    int DominantCompartment[2] = {-1, -1};  // forward, reverse: written by the channel's synthesis
    int EmbolusCount = 0;                   // emboli that passed the sample volume
    int SecondCount = 0;                    // model seconds counted by the model

    // Raw-signal view.
    int RawShown = 0;
    int SelectedX = 0;                // spectrum column (window x) the view is centred on
    int MarkerX[2] = {0, 0};          // left and right edge of the marker band on the spectrum
    int Zoom = 2;                     // pixels per sample pair, 1..4
    float Scale[2] = {0.08f, 0.08f};  // pixels per sample unit of the Q and I traces
    int TraceLeft = RawTraceLeft_px;
    int TraceRight = 0;
    int RawTop = 0;     // top edge of the traces' area
    int RawBottom = 0;  // bottom edge of the traces' area
    int ZeroLine = 0;   // zero line of both traces
    int TimeBandHeight = RawTimeBand_px;
    CRect InfoRect{0, 0, 0, 0};  // the info icon, empty until drawn
    int HelpRequest = 0;         // the next tick opens the view's teaching page
    int FullRedrawRequest = 0;   // the next tick redraws the whole main view

    // Input state (the main view clears ScaleDrag on button-up and touch-up).
    int ScaleDrag = 0;  // a drag or pinch of the raw view is under way
    CPoint Down{0, 0};  // press point, moved by zoom steps and pinches
    float KeptScale = 0.08f;
    int KeptZoom = 2;
    float PinchStartDy = 100.0f;  // vertical finger distance at the pinch start, px (at least 32)
    float PinchLastDx = 100.0f;   // horizontal finger distance at the last zoom step, px

private:
    void SetScales(CDC* dc, float scale);
    void SetZoom(CDC* dc, int zoom);
    void SetShown(CDC* dc, int shown);
    int RingStart() const;
    void DrawTimeBand(CDC* dc);
    void DrawTrace(CDC* dc, int parity, float scale, CPen* pen);

    int m_diagramWasShown = 0;  // the diagram panel was shown when the raw view hid it
    CPoint m_trace[RawMaxTracePoints];
};
