#pragma once
// Waveform display: pressure, velocity, flow or volume of up to four
// compartments as a sweeping trace under the Doppler panel. For now it holds
// the state the main view, the model and the dispatcher reach; the traces are
// drawn by the monitoring work.

#include <string>

class CDC;
class CCirculationModel;
class CDopplerView;
class CTrd;
class CEmb;
class CACmd;
class CImg;

// Channels of the waveform display.
constexpr int WaveChannelCount = 4;

class CWaveDisplay {
public:
    CWaveDisplay();
    ~CWaveDisplay();

    void SetSiblings(CCirculationModel* model, CDopplerView* dopplerView, CTrd* trd, CEmb* emb, CACmd* acmd,
                     CImg* img);

    void Layout(CDC* dc, int top);
    void DrawFrame(CDC* dc);
    void DrawStep(CDC* dc);
    void DrawLabels(CDC* dc);
    void HandleLButtonDown(CDC* dc, int x, int y);
    void HandleLButtonUp(CDC* dc, int x);
    int OnWavCommand(CDC* dc, const wchar_t* part);
    int GetCommandState(const wchar_t* command) const;

    // Siblings (may be null in tests).
    CCirculationModel* m_pModel = nullptr;
    CDopplerView* m_pDopplerView = nullptr;
    CTrd* m_pTrd = nullptr;
    CEmb* m_pEmb = nullptr;
    CACmd* m_pACmd = nullptr;
    CImg* m_pImg = nullptr;

    // Channels: compartment shown (0 off) and WaveVariable.
    int Segment[WaveChannelCount] = {2, 2, 3, 3};
    int Variable[WaveChannelCount] = {1, 1, 1, 2};

    // Display state.
    int Shown = 0;
    int Tracking = 0;
    int SelectedChannel = 0;
    int StepsPerColumn = 2;
    int StepCounter = 0;
    int SweepX = 0;
    int RestartCountdown = 0;
    float VerticalRange = 220.0f;

    // Requests served by the tick.
    int RelayoutRequest = 0;
    int LayoutChanged = 0;
    int FrameRedrawRequest = 0;

    // Geometry (pixels).
    int Left = 0;
    int Right = 0;
    int Width = 600;
    int Top = 0;
    int Bottom = 0;
    int Height = 0;
    // Used by the main view (mouse routing)
    int HeightDrag = 0;  // a drag of the display's height is under way
    int SecondDrag = 0;
    int LastDragY = 0;
    int PreviousToolSet = 0;  // tool set shown before "_wavset"
};
