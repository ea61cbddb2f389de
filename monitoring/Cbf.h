#pragma once
// Regional cerebral blood flow map: a small modeless window beside the main
// window with an axial slice of brain tissue coloured by the flow of the three
// arterial territories of each hemisphere, the six flows written beside it and
// a colour legend. The model hands over the flows at every beat; the tick
// recomputes the map every 10th tick while the window is shown.

#include "platform/Gdi.h"
#include "platform/Window.h"

#include <cstdint>

class CCirculationModel;

// The rCBF window is shown.
extern int g_CbfShown;

// Territory flows kept: 0..2 the right hemisphere's middle, anterior and
// posterior cerebral artery territories, 4..6 the left one's (3 and 7 unused).
constexpr int CbfTerritoryCount = 8;
constexpr int CbfRightGroup = 0;
constexpr int CbfLeftGroup = 4;
enum CbfTerritory { CbfMiddle = 0, CbfAnterior = 1, CbfPosterior = 2 };

// The tissue picture and the map: 128 x 128 pixels, row by row from the top.
constexpr int CbfMapSize = 128;
// The 8-bit image the map is drawn into (rows from the bottom, as stored).
constexpr int CbfImageSize = 256;
// Colours of the palette: 32 flow colours, then a grey ramp.
constexpr int CbfFlowColours = 32;
constexpr int CbfPaletteSize = 64;
// Smoothed values at or above this many show the last flow colour.
constexpr float CbfValueMax = 8000.0f;

class CCbf : public CWndHandler {
public:
    CCbf();
    ~CCbf() override;

    void SetSiblings(CCirculationModel* model) { m_pModel = model; }

    // Creates the hidden window (start-up phase 1); Created is set on success.
    bool Create();
    // The palette, the image header with its colour table, the cleared image and its colour bar.
    void InitPalette();
    // Places the window at the given left x (client pixels of the main view), top 0;
    // only the first two calls act.
    void PlaceWindow(int leftX);
    // Shows or hides the window (stays hidden headless) and sets g_CbfShown.
    void ShowWindow(int show);
    // Computes the map from the territory flows and draws it with the flows.
    void UpdateMap();
    // Reads "Img/CBF.png" into the tissue weights; false (weights unchanged) when it cannot.
    bool LoadTissueMap();
    // The flow scale in the window's left margin.
    void DrawLegend(CDC* dc);

    // Steps of the map, for tests.
    static int TissueClass(int red, int green, int blue);
    static int TerritoryAt(int x, int y);  // index into TerritoryFlow
    static int ColourIndex(float value);
    void ComputeMap();
    // The window's surface (the map as last drawn).
    CDC* WindowDC() { return m_window.GetDC(); }
    bool WindowVisible() const { return m_window.IsVisible(); }

    // Window events.
    void OnPaint(CDC& dc) override;
    BOOL OnClose() override;

    CCirculationModel* m_pModel = nullptr;

    int Created = 0;
    int PaletteReady = 0;
    int TissueRead = 0;  // the tissue picture was read (or tried) once
    int WindowLeft = 0;
    int WindowTop = 0;
    int WindowWidth = 326;   // client width, pixels
    int WindowHeight = 288;  // client height, pixels
    int PlaceCountdown = 2;  // only the first two placements act
    int MapUpdates = 0;
    float TerritoryFlow[CbfTerritoryCount] = {};
    float TissueWeight[CbfMapSize * CbfMapSize] = {};
    float MapValue[CbfMapSize * CbfMapSize] = {};  // smoothed flow x weight
    uint8_t Image[CbfImageSize * CbfImageSize] = {};
    BITMAPINFO ImageInfo;

private:
    void DrawMap(CDC* dc) const;
    void DrawFlows(CDC* dc) const;

    CPopupWindow m_window;
};
