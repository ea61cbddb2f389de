#pragma once
// Regional cerebral blood flow map: a small modeless window beside the main
// window. For now it keeps the flows the model hands over and the window
// bookkeeping; the map itself is drawn by the monitoring work.

class CCirculationModel;

// The rCBF window is shown.
extern int g_CbfShown;

// Territory flows kept (0..2 one hemisphere, 4..6 the other).
constexpr int CbfTerritoryCount = 8;

class CCbf {
public:
    CCbf() = default;

    void SetSiblings(CCirculationModel* model) { m_pModel = model; }

    // Hidden modeless window: only marks itself created.
    bool Create();
    void InitPalette();
    void PlaceWindow(int leftX);
    void ShowWindow(int show);
    void UpdateMap();

    CCirculationModel* m_pModel = nullptr;

    int Created = 0;
    int WindowLeft = 0;
    int WindowTop = 0;
    int WindowWidth = 326;   // pixels
    int PlaceCountdown = 2;  // only the first two placements act
    int PaletteReady = 0;
    int MapUpdates = 0;
    float TerritoryFlow[CbfTerritoryCount] = {};
};
