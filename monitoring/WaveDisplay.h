#pragma once
// Waveform display: pressure, velocity, flow or volume of up to four
// compartments as a sweeping oscilloscope trace under the Doppler panel, with a
// column of labels (vessel, quantity, mean over the last beat). The model feeds
// it one step at a time and re-arms each sweep from the heart beat; the "_wav_"
// commands and label clicks choose what the channels show.

#include "platform/Gdi.h"

#include <string>
#include <string_view>

class CCirculationModel;
class CDopplerView;
class CTrd;
class CEmb;
class CACmd;
class CImg;

// Channels of the waveform display.
constexpr int WaveChannelCount = 4;

// What a channel shows (its WaveVariable).
enum WaveVariable { WaveOff = 0, WavePressure = 1, WaveVelocity = 2, WaveFlow = 3, WaveVolume = 4 };
constexpr int WaveVariableCount = 5;

// Pen and text colours of channels 1..4 (also the tool panel's channel markers).
constexpr COLORREF WaveChannelColours[WaveChannelCount] = {RGB(255, 48, 0), RGB(0, 240, 0), RGB(96, 160, 255),
                                                           RGB(255, 160, 255)};

// Vertical range: units over the trace height.
constexpr float WaveRangeDefault = 220.0f;
constexpr float WaveRangeMin = 100.0f;
constexpr float WaveRangeMax = 440.0f;
// Sweep: model steps per pixel column.
constexpr int WaveSweepDefault = 2;
constexpr int WaveSweepMax = 8;
// Steps from the sweep's trigger at the beat to its start.
constexpr int WaveRestartSteps = 50;

class CWaveDisplay {
public:
    // Defaults, then "chanseg1=".."chanseg4=" and "chanvar1=".."chanvar4=" from the settings.
    CWaveDisplay();
    // Writes the eight channel settings back while the display is shown.
    ~CWaveDisplay();

    void SetSiblings(CCirculationModel* model, CDopplerView* dopplerView, CTrd* trd, CEmb* emb, CACmd* acmd,
                     CImg* img);

    // Geometry from the top y (height, zero line, label column width, scales).
    void Layout(CDC* dc, int top);
    // The box's right edge (the main view: split x - 7); the label column ends there.
    void SetRightEdge(int right);
    // Clears and frames the display, draws both scales and the set-switch icon,
    // and stops the sweep until the next trigger.
    void DrawFrame(CDC* dc);
    // One model step: counts, and draws a column every sweep steps.
    void DrawStep(CDC* dc);
    // The label column with the channels' means since the last labels.
    void DrawLabels(CDC* dc);
    void HandleLButtonDown(CDC* dc, int x, int y);
    void HandleLButtonUp(CDC* dc, int x);
    int OnWavCommand(CDC* dc, const wchar_t* part);
    int GetCommandState(const wchar_t* command) const;

    // Left edge of the label column, where the trace ends.
    int TraceRight() const { return Right - LabelWidth; }
    // The sweep has reached the trace's right edge and waits for its trigger.
    bool SweepWaiting() const { return SweepX >= TraceRight(); }
    // The value a channel shows now (0 for an off channel or without a model).
    float ChannelValue(int channel) const;
    // Label row under a y (0..3), -1 outside the four rows.
    int LabelRowAt(int y) const;
    // The text of a channel's value line ("BP : 95.3"), as the labels show it.
    std::wstring ValueText(int channel) const;

    // Siblings (may be null in tests).
    CCirculationModel* m_pModel = nullptr;
    CDopplerView* m_pDopplerView = nullptr;
    CTrd* m_pTrd = nullptr;
    CEmb* m_pEmb = nullptr;
    CACmd* m_pACmd = nullptr;
    CImg* m_pImg = nullptr;

    // Channels: compartment shown (0 off), WaveVariable, inversion, pixels per unit,
    // the last y drawn, and the value sum and mean since the last labels.
    int Segment[WaveChannelCount] = {2, 2, 3, 3};
    int Variable[WaveChannelCount] = {WavePressure, WavePressure, WavePressure, WaveVelocity};
    int Inverted[WaveChannelCount] = {};
    float Scale[WaveChannelCount] = {1.0f, 1.0f, 1.0f, 1.0f};
    int LastY[WaveChannelCount] = {};
    float ValueSum[WaveChannelCount] = {};
    float Average[WaveChannelCount] = {};
    // Compartment and variable the sums were taken of (a change restarts the mean).
    int SummedSegment[WaveChannelCount] = {};
    int SummedVariable[WaveChannelCount] = {};

    // Display state.
    int Shown = 0;
    int Tracking = 0;
    float SumCount = 0.0f;  // samples in the sums
    int SelectedChannel = 0;
    int LastVariable = WaveOff;  // variable last chosen by "_setv=" or a label click
    int StepsPerColumn = WaveSweepDefault;
    int StepCounter = 0;
    int SweepX = 0;  // column being drawn
    int RestartCountdown = 0;
    int SweepCycle = 0;  // 0..3, colours the column ticks
    float VerticalRange = WaveRangeDefault;

    // Geometry (pixels): the box is Left..Right, Top..Bottom; the trace runs
    // from TraceLeft to TraceRight(), the label column from there to Right.
    int Left = 1;
    int Right = 0;
    int Width = 0;  // Right - Left
    int Top = 0;
    int Bottom = 0;
    int Height = 0;  // trace height, a multiple of 8
    int ZeroY = 0;
    int TraceLeft = 56;
    int LabelWidth = 128;
    int RowHeight = 1;
    int TimeBandHeight = 30;
    CRect SetSwitchRect;

    // Cursor lines (x, 0 none) and the one that moves next.
    int Cursor[2] = {};
    int NextCursor = 0;

    // Mouse: the button-down point left of the labels; while HeightDrag is set the
    // main view drags the vertical range, and ClickPending stays set until it does.
    int HeightDrag = 0;
    int ClickPending = 0;
    int LastDragY = 0;
    CPoint DownPoint;

    // Requests served by the tick.
    int RelayoutRequest = 0;
    int LayoutChanged = 0;
    int PreviousToolSet = 0;  // tool set shown before "_wavset"

private:
    // Settings.
    void ReadSettings();
    void WriteSettings() const;
    // Drawing.
    void SetScales();
    void DrawTimeScale(CDC* dc) const;
    void DrawTraceStep(CDC* dc, int channel, int x, int from, int to);
    void DrawColumnGrid(CDC* dc, int x) const;
    void DrawCursorLines(CDC* dc) const;
    void PaintLabels(CDC* dc) const;
    void RestartChangedSum(int channel);
    // Input.
    int VariableCycle(int channel) const;
    void MoveCursor(int x);
    // Commands.
    void ShowDisplay(bool show);
    bool OnChannelCommand(std::wstring_view part, int at);

    CPen m_tracePens[WaveChannelCount];  // 1-pixel pens of the channel colours
};
