#pragma once
// Anatomical diagram panel. For now it holds the flags, requests, geometry and
// region tables that the main view, the start-up and the dispatcher reach; the
// diagram itself is loaded and drawn by the anatomy work.

#include <cstdint>
#include <string>

class CDC;
class CDopplerView;
class CTrd;
class CCirculationModel;
class CEmb;
class CWaveDisplay;
class CDopplerChannel;
class CMsg;

// Records in each region table (".def" file without header).
constexpr int AcmdRegionCount = 128;
// Bytes of one region record in a ".def" file.
constexpr int AcmdRecordSize = 72;

// One region record of "1.def" (navigation) or "2.def" (indicator sprites and
// menu variants); 72 bytes in the file.
struct AcmdRegionRecord {
    int32_t RecordSize = 0;
    int32_t Shown = 0;
    int32_t Used = 0;
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    int32_t SpriteX = 0;
    int32_t SpriteY = 0;
    float Value1 = 0.0f;
    float Value2 = 0.0f;
    int32_t Compartment = 0;
    char Label[24] = {};
};
static_assert(sizeof(AcmdRegionRecord) == AcmdRecordSize, "region record is 72 bytes");

class CACmd {
public:
    CACmd() = default;

    void SetSiblings(CDopplerView* dopplerView, CTrd* trd, CCirculationModel* model, CEmb* emb,
                     CWaveDisplay* waveDisplay, CDopplerChannel* channel1, CDopplerChannel* channel2,
                     CMsg* msg);

    // Hidden dialog window: only marks itself created.
    bool Create();
    void OnCancel();

    bool OnAcmdCommand(CDC* dc, const wchar_t* part);
    int GetCommandState(const wchar_t* command) const;
    void UpdateLayout(int rightEdge);
    void Draw(CDC* dc);
    bool LoadDiagram(CDC* dc, const wchar_t* name);
    void SelectNearestSegments(CDC* dc);
    bool UpdateIndicators(CDC* dc);
    void ReloadBaseImage(CDC* dc);
    void Scroll(CDC* dc, int y);
    std::wstring HitTestInsonation(CDC* dc, int x, int y);
    const wchar_t* HitTestMenu(CDC* dc, int holdThreshold, int x, int y);
    int SetCompression(int on, int id);
    bool HandleClick(CDC* dc, int x, int y);

    // Siblings (may be null in tests).
    CDopplerView* m_pDopplerView = nullptr;
    CTrd* m_pTrd = nullptr;
    CCirculationModel* m_pModel = nullptr;
    CEmb* m_pEmb = nullptr;
    CWaveDisplay* m_pWaveDisplay = nullptr;
    CDopplerChannel* m_pChannel1 = nullptr;
    CDopplerChannel* m_pChannel2 = nullptr;
    CMsg* m_pMsg = nullptr;

    // Flags.
    int Created = 0;
    int DialogOpen = 0;
    int Shown = 0;
    int NoRoom = 0;
    int NavigationMarksOn = 1;
    int IndicatorsOn = 1;
    int LocationsOn = 0;
    int BeamLinesOn = 1;
    int DefinitionsLoaded = 0;
    int Pressed = 0;

    // Requests served by the tick.
    int SelectionRefreshRequest = 0;  // nearest-segment request
    int ScrollRedrawArmed = 0;
    int RedrawRequest = 0;
    int ReloadRequest = 0;
    int IndicatorRefreshRequest = 0;
    int HelpRequest = 0;  // info button: open the help page

    // Geometry (pixels).
    int Width = 500;
    int Top = 512;
    int Left = 1000;
    int Right = 500;
    int Bottom = 0;
    int ScrollOffset = 0;
    int DrawnScrollOffset = 0;
    int PressScrollOffset = 0;
    int PictureWidthAtLoad = 400;

    // Press state.
    int HoldCount = 0;
    int HoldThreshold = 16;  // ticks
    int PressX = 0;
    int PressY = 0;

    // Region tables.
    int UsedCount1 = 0;
    int UsedCount2 = 0;
    AcmdRegionRecord Regions1[AcmdRegionCount] = {};
    AcmdRegionRecord Regions2[AcmdRegionCount] = {};

    wchar_t DiagramName[32] = L"ACmd-";
    int DrawCount = 0;
    // Used by the main view (mouse routing)
    int MenuDrawn = 0;      // the pathology menu diagram is drawn
    int ContentHeight = 0;  // diagram height in picture pixels (wheel scroll range)
    float Zoom = 1.0f;
};
