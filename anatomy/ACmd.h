#pragma once
// CACmd: the anatomical diagram panel beside the anatomy picture. A scrollable
// picture of the brain-supplying arteries with one navigation region per
// vessel (a click sends "_inson_" to the active anatomy view), pathology
// indicators copied from a sprite picture (refreshed from the model every
// 16th tick), pathology menus opened by holding a region, and the neck
// compression held on a common carotid region. Everything is drawn into the
// main view; input comes through the main view's handlers.

#include "platform/Gdi.h"

#include <cstdint>
#include <memory>
#include <string>

class CDC;
class CDopplerView;
class CTrd;
class CCirculationModel;
class CEmb;
class CWaveDisplay;
class CDopplerChannel;
class CMsg;
class CPicture;
class CImg;

// Records in each region table (".def" file without header).
constexpr int AcmdRegionCount = 128;
// Bytes of one region record in a ".def" file.
constexpr int AcmdRecordSize = 72;
// Bytes of a ".def" file: 128 records, no header.
constexpr int AcmdFileSize = AcmdRegionCount * AcmdRecordSize;
// Characters of a record's label field, the terminating zero included.
constexpr int AcmdLabelChars = 24;
constexpr int AcmdMaxGroups = 32;          // sprite groups of "2.def"
constexpr int AcmdMaxSlots = 8;            // compression slots recorded (two are used)
constexpr int AcmdMaxMenuEntries = 16;     // entry rectangles of an open menu
constexpr int AcmdIndicatorCount = 14;     // compartments with a pathology indicator
constexpr int CompressionLiftBit = 0x200;  // compression id bit: ending it always lifts the occlusion

// One region record of "1.def" (navigation) or "2.def" (indicator sprites and
// menu variants); 72 bytes in the file.
struct AcmdRegionRecord {
    int32_t RecordSize = 0;
    int32_t Shown = 0;  // 1.def: clicked last; 2.def: sprite displayed
    int32_t Used = 0;   // > 0 used; 2.def: also the pathology type
    int32_t Left = 0;   // base-picture px
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    int32_t SpriteX = 0;  // the sprite lies at (left + x, top + y) in the sprite picture
    int32_t SpriteY = 0;
    float Value1 = 0.0f;  // 2.def: first pathology value
    float Value2 = 0.0f;  // 2.def: second pathology value
    int32_t Compartment = 0;
    char Label[AcmdLabelChars] = {};
};
static_assert(sizeof(AcmdRegionRecord) == AcmdRecordSize, "region record is 72 bytes");

// A run of 2.def records of one compartment: the first is the base state.
struct AcmdSpriteGroup {
    int Compartment = 0;
    int First = 0;
    int Count = 0;
    int State = 0;
};

// A common carotid run of 2.def that a hold compresses.
struct AcmdCompressionSlot {
    int Record = 0;
    int Compartment = 0;
    int Active = 0;
};

// Why a ".def" file was refused (empty when it was read).
std::wstring CheckAcmdDefinitions(const AcmdRegionRecord* records, int pictureWidth, int pictureHeight,
                                  int spriteWidth, int spriteHeight, bool spriteTable);
// A record's label as wide text (up to its terminating zero).
std::wstring AcmdLabel(const AcmdRegionRecord& r);

class CACmd {
public:
    CACmd();
    ~CACmd();
    CACmd(const CACmd&) = delete;
    CACmd& operator=(const CACmd&) = delete;

    void SetSiblings(CDopplerView* dopplerView, CTrd* trd, CCirculationModel* model, CEmb* emb,
                     CWaveDisplay* waveDisplay, CDopplerChannel* channel1, CDopplerChannel* channel2,
                     CMsg* msg);
    // Folder of the diagram files; empty = program folder + "Img/".
    void SetDataFolder(const std::wstring& folder) { m_dataFolder = folder; }
    std::wstring DataFolder() const;

    // Hidden dialog window: only marks itself created.
    bool Create();
    void OnCancel();

    // Commands ("_acmd_") and tool states.
    bool OnAcmdCommand(CDC* dc, const wchar_t* part);
    int GetCommandState(const wchar_t* command) const;

    // Layout and drawing (ACmdDraw.cpp).
    void UpdateLayout(int rightEdge);
    void Draw(CDC* dc);
    void ApplyIndicatorSprites(CPicture& base, const CPicture& sprites);
    void ReloadBaseImage(CDC* dc);
    void DrawSelection(CDC* dc);

    // Loading.
    bool LoadDiagram(CDC* dc, const wchar_t* name);
    bool LoadDefinitions(const wchar_t* name);  // false (tables empty, message given) for a bad file
    void MarkAvailableRegions();

    // Selections and indicators (ACmdInput.cpp).
    void SelectNearestSegments(CDC* dc);
    bool UpdateIndicators(CDC* dc);
    int ClassifyValue(int compartment, int stateCount) const;

    // Input, in panel coordinates (ACmdInput.cpp).
    void Scroll(CDC* dc, int y);
    std::wstring HitTestInsonation(CDC* dc, int x, int y);
    const wchar_t* HitTestMenu(CDC* dc, int holdThreshold, int x, int y);
    int SetCompression(int on, int id);
    bool HandleClick(CDC* dc, int x, int y);

    // Read access.
    const AcmdSpriteGroup* FindGroup(int compartment) const;
    int GroupCount() const { return m_groupCount; }
    const AcmdSpriteGroup& Group(int i) const { return m_groups[i]; }
    // The state group i shows: the index of its last record with the shown flag (0 none).
    int ShownState(int i) const;
    int SlotCount() const { return m_slotCount; }
    const AcmdCompressionSlot& Slot(int i) const { return m_slots[i]; }
    bool HasPictures() const { return m_base && m_sprites; }
    int BaseWidth() const { return m_baseWidth; }
    int BaseHeight() const { return m_baseHeight; }
    const CPicture* BasePicture() const { return m_base.get(); }
    const std::wstring& LastMessage() const { return m_lastMessage; }
    // Panel point (x, y) in base-picture px.
    CPoint PanelToPicture(int x, int y) const;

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
    int NavigationMarksOn = 1;  // "_insonsel="
    int IndicatorsOn = 1;       // "_pathoshow="
    int LocationsOn = 0;        // "_pathoshowloc="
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

    // Selections (1.def region index, -1 none).
    int RightSelection = -1;
    int LeftSelection = -1;

    // Press state.
    int HoldCount = 0;
    int HoldThreshold = 16;  // ticks
    int PressX = 0;
    int PressY = 0;

    // Buttons (1.def indices).
    int PathologyButton = 0;
    int InfoButton = 1;

    // Region tables.
    int UsedCount1 = 0;  // index after the last used record
    int UsedCount2 = 0;
    AcmdRegionRecord Regions1[AcmdRegionCount] = {};
    AcmdRegionRecord Regions2[AcmdRegionCount] = {};
    int Available[AcmdRegionCount] = {};   // 1.def region holds a vessel of the active view
    int Centre1[AcmdRegionCount][2] = {};  // picture px
    int Centre2[AcmdRegionCount][2] = {};

    // The open menu.
    int MenuItem = -1;  // 2.def index, -1 none
    int MenuEntryCount = 0;
    int MenuHorizontal = 0, MenuVertical = 0;  // -1, 0, 1
    CRect MenuRect;
    CRect MenuEntries[AcmdMaxMenuEntries];
    int MenuDrawn = 0;

    float LastAcoaStenosis = 0.0f;  // ACoA stenosis of the last indicator update
    float Zoom = 1.0f;              // panel width / picture width

    wchar_t DiagramName[32] = L"ACmd-";
    int DrawCount = 0;
    int ContentHeight = 0;  // diagram height in picture pixels (wheel scroll range)

private:
    void ShowPanel(CDC* dc);
    // Loading.
    bool ReadTable(const std::wstring& path, AcmdRegionRecord* table, bool spriteTable);
    bool BuildGroups();  // false when the runs are more than the groups
    void ClearTables();
    void ReportFileError(const std::wstring& path, const std::wstring& why);
    // Drawing.
    int ScrollLimit() const;
    void RefreshScaledBase();
    void DrawOverlays(CDC* dc);
    void DrawSelectionMark(CDC* dc, int region, int side);
    void CloseMenu(CDC* dc);
    // Input.
    int NearestRegion(const AcmdRegionRecord* table, const int (*centre)[2], CPoint p, int first, int last,
                      bool availableOnly) const;
    int IndicatorState(int compartment, int count) const;

    std::wstring m_dataFolder;
    std::wstring m_lastMessage;
    std::shared_ptr<CPicture> m_basePristine;  // as read from the file
    std::shared_ptr<CPicture> m_base;          // with the sprites and the menu
    std::shared_ptr<CPicture> m_sprites;
    int m_baseWidth = 0, m_baseHeight = 0;
    int m_baseSerial = 0;  // counts the changes of the base picture
    CMemoryDC m_scaled;    // the base picture at the panel zoom
    int m_scaledSerial = -1, m_scaledWidth = 0;
    AcmdSpriteGroup m_groups[AcmdMaxGroups];
    int m_groupCount = 0;
    AcmdCompressionSlot m_slots[AcmdMaxSlots];
    int m_slotCount = 0;
};
