// CImg: the anatomical view of one probe side. Holds the view's pictures, its
// segment model and vessel samples, the probe and beam geometry, the sample-
// volume gates and the hit-list writer of the side's Doppler channel, and the
// M-mode gate table. Two instances live in the main view: right, then left.
#pragma once

#include "anatomy/SegFile.h"
#include "app/kit/Angles.h"
#include "platform/Gdi.h"

#include <memory>
#include <string>
#include <string_view>

class CDC;
class CDopplerView;
class CDopplerChannel;
class CAudioOutput;
class CWaveDisplay;
class CTrd;
class CCirculationModel;
class CACmd;
class CEmb;
class CImg;
class CImgDesignWindow;
struct ImgPictures;
struct KyviCellField;

extern CImg* g_pImgRight;   // right probe (default view "TR-1001")
extern CImg* g_pImgLeft;    // left probe (default view "TL-1001")
extern CImg* g_pActiveImg;  // the side being insonated

constexpr int MaxGates = 5;            // sample-volume gates
constexpr int BeamMarkCount = 8;       // depth marks along the beam
constexpr int ConeCirclePoints = 314;  // probe cone circle
constexpr int MaxVesselMarkers = 125;  // markers for the diagram panel
constexpr int ViewCodeChars = 32;      // room for a view code
constexpr float DefaultGateDepth_mm = 50.0f;
constexpr float DefaultGateLength_mm = 5.0f;
constexpr float DefaultMModeStart_mm = 23.0f;
constexpr float DefaultMModeStep_mm = 1.0f;
constexpr float ImagingHandleRadius_mm = 70.0f;  // aiming handle in colour imaging
constexpr float NormalHandleRadius_mm = 40.0f;

// 64 gates x 8 slots along the beam for the M-mode column (slot = 8 x gate + slot).
struct MModeGateTable {
    static constexpr int GateCount = 64;
    static constexpr int SlotsPerGate = 8;
    static constexpr int SlotCount = GateCount * SlotsPerGate;
    static constexpr float FreeDistance_mm = 1000.0f;

    float Distance[SlotCount] = {};        // mm, 1000 when free
    float VelocityFactor[SlotCount] = {};  // beam . vessel, 1 when free
    float Power[SlotCount] = {};           // 0 when free
    int Compartment[SlotCount] = {};       // 0 = free slot
    float Echo[SlotCount] = {};
    int ControlPoint[SlotCount] = {};
    float GateX[GateCount] = {}, GateY[GateCount] = {}, GateZ[GateCount] = {};
    float GateDepth[GateCount] = {};
};

// A vessel marker for the diagram panel: region index and vessel sample.
struct VesselMarker {
    int Region = 0;
    int Sample = 0;
};

struct Point3 {
    float X = 0.0f, Y = 0.0f, Z = 0.0f;
};

// The vessel sample that a text naming a segment aims at, among the segment's
// samples first..last: the middle one, or first + d x count / 9 for the last
// "_" or "-" followed by a digit d from position `from` on (at most last).
int SegmentTargetSample(std::wstring_view text, size_t from, int first, int last);

// Power factor of a vessel at a depth (mm): 1 up to 40 mm, then 1.888 exp(-0.016 depth), at most 1.
float DepthAttenuation(float depth_mm);

// The pulsed-wave demonstration's animation values, shared by both views.
struct PwDemoAnimation {
    float BurstX = 0.0f, BurstHalf = 0.0f;  // the burst's position and half-height (axial px)
    float RingFront = 0.0f;
    int RingsActive = 0, ClickPending = 0;
    float EchoCosine = 0.0f;  // L, the cosine of the last echo
    float ParticleX = 0.0f, ParticleY = 0.0f;
    int Frames = 0, FramesBeforeSv = 0;
    int BeforeSv = 0, PassedSv = 0;
    int EchoPitch = 200;  // Hz
};

// The approach bit of the token found in text ("_tempr_" 1 ... "_foram_" 16); 0 when none.
int ParseApproachToken(const wchar_t* text);

class CImg {
public:
    CImg();
    ~CImg();
    CImg(const CImg&) = delete;
    CImg& operator=(const CImg&) = delete;

    // Wiring (all may be null; every call through them is guarded).
    void SetSiblings(CDopplerView* dopplerView, CDopplerChannel* channel1, CDopplerChannel* channel2,
                     CAudioOutput* audio, CWaveDisplay* waveDisplay, CTrd* trend, CCirculationModel* model,
                     CACmd* diagram, CEmb* emb, CImg* other, int sideIndex);
    // Folder that holds the ".seg" files and pictures; empty = program folder + "Ins/".
    void SetDataFolder(const std::wstring& folder) { m_dataFolder = folder; }
    std::wstring DataFolder() const;

    // Loading
    void InitClipPicture(CDC* dc);
    int LoadView(const wchar_t* code, CDC* dc);
    std::wstring MakeApproachViewCode(int approachBit) const;
    void ReadSegFile(CDC* dc);
    void BuildVesselPaths(CDC* dc);
    void SetSampleWeights();
    void PlaceVesselMarkers();
    int FindVesselPointByName(const wchar_t* text) const;

    // Insonation
    void UpdateBeamGeometry();
    float InterpolateProbeSurfaceZ(float x, float y);
    float VesselOverlapPower(float distance_mm, int sample) const;
    void InsonateVessels();
    void UpdateInsonation();
    void MapMModeGates(float a1, float a2);
    void InsonateViaWindow(CDC* dc, const wchar_t* text, int digitPos, int target);
    int InsonateLocation(CDC* dc, int target);
    // Doppler panel's hook: gate depths around depth_mm, beam and insonation.
    void SetSampleVolume(float depth_mm, int gateCount, float gateLength_mm);
    void SetProbe(float x, float y, float z, float a1, float a2);
    CDopplerChannel* InsonatedChannel() const;
    int DominantHitCompartment() const;  // compartment of the strongest main-list hit, -1 none

    // Commands (probe placement and view switches; pointer input comes later)
    int OnImgCommand(CDC* dc, const wchar_t* part);
    int OnInsonCommand(CDC* dc, const wchar_t* part);
    int GetCommandState(const wchar_t* token) const;

    // Drawing (ImgDraw.cpp)
    void DrawView(CDC* dc);
    void BuildSectorOutline(float a2, float a1);

    // Colour imaging: the cell field of the sector in front of the probe (KyviCellField.cpp).
    void ComputeKyviCells(float a1, float a2);
    // After a steer change: the depth applied again (gates, beam, insonation and cells),
    // or, while the Doppler display is frozen, the beam and the cells alone.
    void FollowSteer(CDC* dc);
    const KyviCellField& Kyvi() const { return *m_kyvi; }
    KyviCellField& Kyvi() { return *m_kyvi; }

    // Read access for other components
    const CSegModel& Seg() const { return *m_seg; }
    CSegModel& Seg() { return *m_seg; }
    const SegFileHeader& Header() const { return m_seg->Header; }
    int ApproachMask() const { return m_seg->Header.ApproachMask; }
    const wchar_t* ViewCode() const { return m_viewCode; }
    const wchar_t* RequestedViewCode() const { return m_requestedCode; }
    int SideIndex() const { return m_sideIndex; }
    int SampleCount() const { return m_seg->SampleCount; }
    const VesselSample& Sample(int k) const { return m_seg->Samples[k]; }
    const std::wstring& LastMessage() const { return m_lastMessage; }

    // Geometry state, read by the other panels
    float SteerAngle = 0.0f;  // colour-sector rotation
    float SteerMin = -HalfPi, SteerMax = HalfPi;
    float SectorHalfAngle = 0.4636476f;  // atan 0.5
    float MModeStart_mm = DefaultMModeStart_mm;
    float MModeStep_mm = DefaultMModeStep_mm;
    float GateDepth_mm[MaxGates] = {DefaultGateDepth_mm, DefaultGateDepth_mm, DefaultGateDepth_mm,
                                    DefaultGateDepth_mm, DefaultGateDepth_mm};
    int GateCount = 1;  // active gates, 1..5
    int GateIndex = 0;  // int(depth - start depth), for the M-mode column
    Point3 Gate[MaxGates];
    Point3 MeanGate;
    float BeamMarkDepth_mm[BeamMarkCount] = {35.0f, 60.0f, 98.0f, -15.0f, 87.0f, 0.0f, 0.0f, 0.0f};
    Point3 BeamMark[BeamMarkCount];
    Point3 Handle, Handle07;
    float Tilt = HalfPi, Azimuth = 0.0f;
    float ConeX[ConeCirclePoints] = {}, ConeY[ConeCirclePoints] = {};
    int ConeMinIndex = 0, ConeMaxIndex = 0;
    int ConeScreen[4] = {};
    int SurfacePoint[4] = {-1, -1, -1, -1};  // PROBE points of the last interpolation
    float OutlineA2 = 0.7853982f, OutlineA1 = 0.0f;
    float StrongestCosine = 1.0f;
    float SvOffsetAngle = 0.0f;   // colour sample-volume offset angle (counts in colour imaging only)
    float WindowDepth_mm = 0.0f;  // window depth below the probe of the last "_uw="
    float SavedHandleRadius_mm = NormalHandleRadius_mm;
    float ImagingRadius_mm = ImagingHandleRadius_mm;
    wchar_t PhiCaption[32] = {};
    wchar_t CosPhiCaption[32] = {};

    MModeGateTable MModeGates;
    int SampleCompartment[SampleTableSize] = {};
    int SampleControlPoint[SampleTableSize] = {};
    int SampleTableCount = 0;
    VesselMarker Markers[MaxVesselMarkers];
    int MarkerCount = 0;

    // Picture geometry
    int PicLeft = 1, PicRight = 800, PicTop = 374, PicBottom = 1000;
    int ScaledWidth = 799, ScaledHeight = 626;
    int PicWidth = 626, PicHeight = 626;
    float PicWidthF = 512.0f, PicHeightF = 512.0f;
    float Scale = 1.0f;
    float ScaledOriginX = 100.0f, ScaledOriginY = 100.0f;
    int ScrollOffset = 0, ScrolledAway = 0;
    int PaneWidth = 0;  // the Doppler panel's anatomy pane width (0 = picture width)
    int IconRect[4][4] = {};

    // Flags (0 = off)
    int Shown = 1;
    int DesignOpen = 0;
    int InvertedPicture = 0;
    int RelayoutOnly = 0;
    int DesignRelayout = 0;
    int Extracranial = 0;
    int RedrawRequest = 0;
    int FullRedrawRequest = 0;
    int Drawing = 0;
    int ClipLoaded = 0;
    int ClipOverlay = 1;
    int EqualSize = 0;
    int DemoState = 0;
    int SvTracking = 0;
    int ShowPhi = 0;
    int SvPlacedInSector = 0;
    int BlockedApproaches = 0;  // "_apb=" mask
    wchar_t DemoViewCode[ViewCodeChars] = L"TL-1090";
    // Used by the model's calls to its siblings
    float DemoCosine = 0;  // demonstration value of "_pwdv=", set by the model's commands
    int ClipColumn = 0;    // 1 when the clip overlay shows the second clip column

    // Pulsed-wave demonstration (ImgPwDemo.cpp); DemoState: 0 off, 8 after switching
    // on, counted down by the tick (reload at 5), animated at 1.
    static constexpr int DemoPathCount = 2;
    static constexpr int DemoPathCapacity = 2047;  // samples a path list keeps
    void SetPwDemoMode(CDC* dc, int on);
    void BuildDemoPaths(int side);
    void FindDemoSampleNearSv();
    void AnimatePwDemo(CDC* dc, int draw);
    void SetDemoRangePercent(int percent);  // "_pwdprf=": the burst's range, 50..120 % of the panel
    void ToggleDemoFreeze();                // "_pwfreeze": while the demonstration is active
    void SetDemoParticleStop(int value);    // "_pwstop=": 1 on, 2 toggle, other off, while active
    void ServeDemoOffRequest(CDC* dc);      // the switching off that a view load asked for
    void SwitchPwDemoOff(CDC* dc, bool loadReturnView);
    int DemoPaused = 0;  // 1 after switching off; "_pwfreeze" toggles it
    int DemoParticleStopped = 0;
    int DemoOffRequest = 0;  // a view load switched the demonstration off: the tick finishes it
    float DemoRangeFactor = 1.1f;
    int DemoPath[DemoPathCount][MaxVesselSamples] = {};
    int DemoPathLength[DemoPathCount] = {};
    int DemoNearSample = -1;         // vessel sample nearest the sample volume (-1 none)
    float DemoNearDistance2 = 0.0f;  // its squared distance, mm^2
    int DemoNearList = 0, DemoNearPosition = 0;
    int DemoParticle = 0;  // the particle's position in its path list
    float DemoSubStep = 0.0f;
    int DemoParticleVisible = 0;
    int DemoFrames = 0, DemoFramesBeforeSv = 0;  // of the last burst
    static PwDemoAnimation s_Demo;

    // Anatomy design dialog (ImgDesign.cpp): edit modes, the selected control point
    // and the texts the dialog shows. Opened by "_img_design=", hidden by every "_img_" command.
    enum { DesignModeSetOrigo = 0, DesignModeSegment = 1, DesignModeSampleVolume = 2, DesignModeOff = 3 };
    void OpenDesign(CDC* dc, int mode);  // 0 closes, 1 opens, 2 opens in the sample-volume mode
    void CreateDesignWindow();           // the dialog's window, hidden (start-up phase 1)
    CImgDesignWindow* DesignWindow() { return m_designWindow.get(); }
    void RefreshDesignWindow();  // draws the window again while the dialog is open
    void SetDesignMode(int mode);
    int LoadDesignPicture(CDC* dc);
    void PickControlPointSv(CDC* dc, int x, int y);
    void ShowControlPointInfo();
    void ListSegmentNames();
    void MoveAllPoints(int dx, int dy);
    void SetNamesFromDefaults();
    void SetWindowRadius(float radius_mm);
    void SetWindowValue(float value);
    void AddSegmentPoint();                        // "Add New Segment"
    void InsertSegmentPoint();                     // "Insert New Segment"
    void DeleteSegmentPoint();                     // "Delete Segment"
    void MoveToNearestPoint();                     // "Move to Nearest Seg"
    void StepSelectedPoint(int delta);             // the index up-down control, wrapping
    void NudgeSelectedPoint(int axis, int delta);  // the x (0), y (1), z (2) up-down controls
    void SetSelectedName(int nameIndex);           // the name combo box
    void SetInsK(float insK);
    void SetAnaK(float anaK);
    void SetArtPainted(int on);
    void SetArtBlocked(int on);
    void SetApprCode(int code);  // cut to 7 bits; the header keeps its complement
    void RepaintDesign() { RedrawRequest = 1; }
    int DesignMode = DesignModeSegment;
    int SelectedPoint = 0, SelectedName = 0;
    float UsWinR = 0.0f, UsWinD = 0.0f;
    int ApprCode = 0, ArtPainted = 0, ArtBlocked = 0;
    std::wstring DesignTitle, DesignSegText, DesignDSegText, DesignPointText, DesignNameList;

    // Used by the main view's tick and layout
    int TouchSettleCount = 0;  // ticks after a touch lift, counted down by the tick
    int PinchBeside = 0;       // a pinch beside the picture is under way
    int DesignArea[4] = {};    // left, top, right, bottom of the design dialog's picture
    int SavedPaneWidth = 0;    // anatomy pane width that "_axial=" restores
    void ProjectControlPoints();
    void UpdatePwDemo(CDC* dc);
    void ComputeKyviPowerFrame(CDC* dc);     // KyviFrames.cpp
    void ComputeKyviVelocityFrame(CDC* dc);  // KyviFrames.cpp
    void DrawAxialPanel(CDC* dc);
    void BuildProbeOutlines(CDC* dc);

    // Used by the main view (mouse routing and tool panel): grab state and the pointer input it calls
    int Created = 1;
    int KnobGrabbed = 0, ProbeGrabbed = 0, PictureScrollGrabbed = 0;
    int ClickFlag = 0;
    int PaneResize = 0;
    int LastInsonCompartment = 0;                  // compartment of the segment the last "_inson_" went to
    int HandleLButtonDown(CDC* dc, int x, int y);  // ImgInput.cpp
    void HandleMouseMove(CDC* dc, int x, int y);
    void DragProbe(int x, int y);

    // Drawing, commands and pointer input (ImgDraw.cpp, ImgCommands.cpp, ImgInput.cpp)
    static constexpr int ProbeOutlinePoints = 152;  // points of each probe outline table
    int OutlineCount = 0;
    PointF ProbeOutline[ProbeOutlinePoints];  // mm, face of the phased-array probe
    PointF ProbeEllipse[ProbeOutlinePoints];  // mm, 9 x 5.76 ellipse
    PointF ProbeCircle[ProbeOutlinePoints];   // mm, 3 mm circle
    static int s_ProbeShade[4];               // side shades A, B, C, D (0..31), shared by both views
    int ProbeScreenX = 0, ProbeScreenY = 0;   // px in the picture of the last probe drawing
    int KnobScreenX = 0, KnobScreenY = 0;
    int SectorHandleRect[4] = {};                          // left, top, right, bottom (window px)
    int SectorHandleCenterX = 0, SectorHandleCenterY = 0;  // the probe point it turns around
    int LeftView = 0;                                      // 1 for the left-side instance (orange knob)
    int DrawOriginX = 0, DrawOriginY = 0;  // window position of the picture corner while drawing
    // Axial panel
    float AxialBounds[4] = {};   // x, y, width, height of the axial picture (px at scale 1)
    float AxialScale = 1.0f;     // panel width / axial picture width
    float AxialFactor = 3.45f;   // axial picture px per mm
    int AxialPanelRect[4] = {};  // left, top, right, bottom (window px)
    int AxialPanelWidth = 0, AxialPanelHeight = 0;
    int AxialRowCut = 0;  // 0 or 100 rows left out at the top
    int AxialProbe[2] = {}, AxialKnob[2] = {}, Axial07[2] = {}, AxialGate[2] = {};
    int AxialMark[4][2] = {};
    int AxialConeFull[ConeCirclePoints][2] = {};
    int AxialConeSmall[ConeCirclePoints][2] = {};
    int AxialConeMaxIndex = 0, AxialConeMinIndex = 0;
    float SampleAxialX[MaxVesselSamples] = {}, SampleAxialY[MaxVesselSamples] = {};
    float SampleDrawSize[MaxVesselSamples] = {};
    float SamplePicX[MaxVesselSamples] = {}, SamplePicY[MaxVesselSamples] = {};
    int SampleDark[MaxVesselSamples] = {};
    int PathDrawMode = 0;  // 0 forward, 1 forward (first pass), 2 backward
    // Pointer state
    int Inside = 0, Hover = 0, SectorGrabbed = 0;
    int UpperDesignPanel = 0, LowerDesignPanel = 0;
    int DesignSetOrigo = 0, DesignMousePos = 0;  // design dialog modes
    int GripOffset = 0, PaneWidthAtPress = 0, PressX = 0, PressY = 0;
    int KnobGrabX = 0, KnobGrabY = 0;  // press point - knob (px)
    int LastDragX = 0, LastDragY = 0, LastScrollY = 0;
    float TouchGrabX_mm = 0.0f, TouchGrabY_mm = 0.0f, TouchGrabLength_mm = 100.0f;
    float FingerOffsetX_mm = 0.0f, FingerOffsetY_mm = 0.0f, FingerOffsetLength_mm = 0.0f;
    float FingerStartAngle = 0.0f, FingerStartSteer = 0.0f, FingerRotation = 0.0f;
    float FingerStartDistance = 100.0f;
    int PaneZoomStartWidth = 0;
    std::wstring Readout;
    float ReadoutX_mm = 0.0f, ReadoutY_mm = 0.0f, ReadoutZ_mm = 0.0f;

    void UpdateProbeShades();
    int ProbeShadeForOutlinePoint(int j) const;
    void DrawViewOverlays(CDC* dc);  // vessels, marker, probe and icons over the picture
    void DrawProbeSymbol(CDC* dc);
    void PlaceProbeOnScreen(float pixelsPerMm);
    void DrawRectangularProbe(CDC* dc);
    void DrawProbeCable(int knobX, int knobY, CDC* dc, int radius);
    void DrawVesselPath(CDC* dc, int path, int layer);
    void DrawForaminalVessels(CDC* dc);
    void DrawSvMarker(CDC* dc);
    void DrawIcons(CDC* dc);
    void LoadAxialPicture(CDC* dc);
    void DrawAxialBeam(CDC* dc);
    void DrawAxialProbe(CDC* dc);
    void DrawAxialVesselPath(CDC* dc, int path, int layer);
    // One layer of a path by draw; a path with flag 8 goes forward and then backward.
    void DrawPathLayer(CDC* dc, int path, int layer, void (CImg::*draw)(CDC*, int, int));
    void SetPictureSizePercent(int percent);
    void SetPictureHeight(CDC* dc, int width);
    // Scale and scaled geometry for a pane of the given width: the picture as wide as the pane, or
    // less where the height between the picture's top and the pane's bottom is the limit.
    void ApplyPaneScale(int paneWidth);
    void DragAimingHandle(int x, int y);
    void HandleTouchDown(CDC* dc, int x, int y);
    void HandleTouchMove(CDC* dc, int x, int y);
    void HandleTwoFingerDown(int x1, int y1, int x2, int y2);
    void HandleTwoFingerMove(CDC* dc, int x1, int y1, int x2, int y2);
    // Window px to model mm (x, y) of the picture as drawn.
    void WindowToModel(int x, int y, float* X, float* Y) const;
    float PixelsPerMm() const;  // picture scale / InsK
    bool TrendCoversPicture() const;
    // The trend, the waveform display or the raw-signal view holds the picture's place.
    bool CoveredByOtherDisplay() const;
    bool PaneTakenByOtherDisplay() const;  // waveform, trend or raw-signal view shown
    int SplitX() const;
    bool SwitchApproach(CDC* dc, int approachBit);  // true when it loaded a view
    // The pictures with their vessel tubes, kept per load, scale and option (drawn once, blitted after).
    struct TubeCacheKey {
        int Serial = -1, Width = 0, Height = 0, Inverted = 0, Demo = 0;
        bool operator==(const TubeCacheKey&) const = default;
    };
    CMemoryDC TubeCache, AxialCache;
    TubeCacheKey TubeCacheState, AxialCacheState;
    int LoadSerial = 0;       // counts the loads, so a cache knows its view
    void DrawTubes(CDC* dc);  // every tube of the view at the draw origin
    void DrawForaminalTubes(CDC* dc);
    void DrawAxialTubes(CDC* dc);

private:
    void AfterPointListEdit();  // design dialog: projections, segment order, readouts
    // Loading
    bool FindSegmentFile(const wchar_t* code, std::wstring* usedCode) const;
    bool LoadPictures(const std::wstring& base);
    void BuildSampleTables();
    void SetGateDepths(float depth_mm, int gateCount, float gateLength_mm);
    // Insonation
    void BeamDirection(float* u, float* w, float* c) const;
    float EffectiveOmega() const;
    bool DopplerFrozen() const;
    bool ColourImagingOn() const;
    bool MModeOn() const;
    void HandDepthToDopplerPanel(CDC* dc, float depth_mm);
    void FollowPlacedProbe(CDC* dc, float depth_mm);
    float ModelDiameter(int compartment) const;
    float ModelStenosis(int compartment) const;
    float ModelMeanVelocity(int compartment) const;
    int KyviFrameRows() const;          // rows of each line within the PRF's depth reach
    CDopplerChannel* BeginKyviFrame();  // speckle renewed and both frames cleared; null without a channel

    std::unique_ptr<CSegModel> m_seg;
    std::unique_ptr<ImgPictures> m_pictures;
    std::unique_ptr<KyviCellField> m_kyvi;
    std::unique_ptr<CImgDesignWindow> m_designWindow;
    std::wstring m_dataFolder;
    std::wstring m_lastMessage;

    CDopplerView* m_dopplerView = nullptr;
    CDopplerChannel* m_channel1 = nullptr;
    CDopplerChannel* m_channel2 = nullptr;
    CAudioOutput* m_audio = nullptr;
    CWaveDisplay* m_waveDisplay = nullptr;
    CTrd* m_trend = nullptr;
    CCirculationModel* m_model = nullptr;
    CACmd* m_diagram = nullptr;
    CEmb* m_emb = nullptr;
    CImg* m_other = nullptr;
    int m_sideIndex = 0;

    wchar_t m_viewCode[ViewCodeChars] = {};
    wchar_t m_requestedCode[ViewCodeChars] = {};
    wchar_t m_picturePath[256] = {};
};
