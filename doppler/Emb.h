#pragma once
// Emboli generator settings and raw-signal view. For now this holds the
// generator settings that the channels and the model read, the path table and
// the raw view's flags; the raw view is drawn by the Doppler work.

#include <string>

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

class CEmb {
public:
    CEmb();

    void SetSiblings(CDopplerView* dopplerView, CSpectrumImage* spectrum, CDopplerChannel* channel1,
                     CDopplerChannel* channel2, CCirculationModel* model, CWaveDisplay* waveDisplay,
                     CTrd* trd, CACmd* acmd);

    int OnEmbCommand(CDC* dc, const wchar_t* part);
    int SetGenerator(const wchar_t* part, float value);
    void SetPath(int code);
    void LayoutRaw();
    void DrawRawFrame(CDC* dc);
    void DrawRawSignal(CDC* dc, int x);
    void DrawRawMarkers(CDC* dc);
    void HandleLButtonDown(CDC* dc, int x, int y);
    void HandleMouseMove(CDC* dc, int x, int y);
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
    int Region = 1;                 // 0..4
    int PathCode = 0;
    int PathLength = 0;
    int Path[EmbPathCapacity] = {};
    int DominantCompartment[2] = {-1, -1};
    int EmbolusCount = 0;
    int SecondCount = 0;

    // Raw-signal view.
    int RawShown = 0;
    int SelectedX = 0;
    int DragFlag = 0;
    int HelpRequest = 0;
    // Used by the main view (mouse routing)
    int RawTop = 0;     // top edge of the raw-signal view
    int ScaleDrag = 0;  // a scale drag of the raw view is under way
};
