#pragma once
// The main view: the one window in which the whole simulator is drawn, and the
// owner of every component (embedded by value, wired with sibling pointers).
// Its methods are spread over several files:
//   ChildView.cpp        construction, wiring, start-up, shutdown, splash
//   ChildViewTick.cpp    the timer tick and its periodic work
//   ChildViewLayout.cpp  layout, full redraw, paint and size handling
//   ChildViewInput.cpp   touch routing
//   InputRouting.cpp     mouse and wheel routing
//   ToolPanel.cpp        tool sets and tool panel
//   ChildViewPages.cpp   the page column's entry points, handed to the book (ebook/)
//   ChildViewCommands.cpp  the command dispatcher (the language itself: CommandLanguage.h)

#include "platform/Gdi.h"
#include "platform/Window.h"

#include "anatomy/ACmd.h"
#include "anatomy/Img.h"
#include "app/ToolPanel.h"  // input routing and tool panel
#include "app/kit/Msg.h"
#include "doppler/AudioOutput.h"
#include "doppler/DopplerChannel.h"
#include "doppler/DopplerView.h"
#include "doppler/Emb.h"
#include "doppler/SpectrumImage.h"
#include "ebook/Ebook.h"
#include "model/CirculationModel.h"
#include "monitoring/Cbf.h"
#include "monitoring/Trd.h"
#include "monitoring/WaveDisplay.h"
#include "platform/Picture.h"  // input routing and tool panel

#include <memory>
#include <string>

// Start-up countdown values.
constexpr int StartupPhase1Due = 4;  // set by OnCreate
constexpr int StartupPhase2Due = 1;  // a splash click sets this
// Timer periods of window timer 1, ms.
constexpr UINT CreateTimerPeriod_ms = 100;
constexpr UINT SplashTimerPeriod_ms = 2000;
constexpr UINT TickPeriod_ms = 50;
// Id of the one window timer.
constexpr UINT MainTimerId = 1;
// Normal ticks from the end of start-up phase 2 to the first full paint.
constexpr int FirstPaintTicks = 5;

class CChildView : public CWndHandler, public CPageHost {
public:
    CChildView();
    ~CChildView() override;
    CChildView(const CChildView&) = delete;
    CChildView& operator=(const CChildView&) = delete;

    // Window
    // Creation: hands the window to the components, starts timer 1 at
    // 100 ms and the start-up countdown. Returns 0 (-1 without a window).
    int OnCreate(CMainWindow* window);
    // Kills the timer (before the destructor's shutdown work).
    void OnDestroy();
    // Device context of the window (the retained surface); null without one.
    CDC* GetViewDC() const;
    CMainWindow* GetWindow() const { return m_pWindow; }

    // Start-up and shutdown (ChildView.cpp)
    void StartupPhase1();
    void StartupPhase2();
    void SaveSettings();
    void DrawSplash(CDC* dc);
    void LoadLanguageFile();

    // Tick (ChildViewTick.cpp)
    void OnTimer(UINT id) override;
    void PeriodicTasks();
    void ProcessPendingRedraws(CDC* dc);

    // Layout and painting (ChildViewLayout.cpp)
    void RecalcLayout(int pageFlag);
    void FollowSplitWithAnatomyPane();
    void RedrawAll(int full);
    void OnPaint(CDC& dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnMove(int x, int y) override;

    // Mouse (InputRouting.cpp) and touch input
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    BOOL OnMouseWheel(UINT flags, short zDelta, CPoint point) override;
    void OnTouch(const TOUCHINPUT* inputs, int count) override;
    BOOL OnSetCursor() override;
    BOOL OnClose() override;

    // Tool sets and tool panel (ToolPanel.cpp)
    void UpdateToolPanel();
    void LoadToolSet();
    int UpdateToolStates() override;
    void DrawToolPanel();
    void DrawToolHint(CDC* dc, int show);
    void DrawReadouts();
    int GetCommandState(const wchar_t* tail);
    void ScanToolCommands();
    int ToolStateFor(const wchar_t* command);
    CRect ToolScreenBox(int tool) const;

    // Page column: the book's entry points (ChildViewPages.cpp)
    void InitPageView();
    void LayoutPage();
    void LayoutPageArrows();
    void RelayoutPage(int pageFlag);
    void ScanPageFiles();
    void ClearPageItems();
    BOOL OpenPage(const wchar_t* name);
    void OpenStartPage();
    void RedrawPage();
    void DrawPageArrows();
    void DrawSwitchItem(CDC* dc, int item);
    void RefreshRadioItems();
    void RefreshSliders(int force);
    void RefreshValueItems();
    int ReadPageIndex(const wchar_t* text);
    void OnPageLinkCommand(const wchar_t* part);
    void OnEbookCommand(const wchar_t* part);
    int OnPageArrowClick(int x, int y);
    int HitTestSlider(int x, int y);
    int HitTestPage(int x, int y);
    int IsPageItemClickable(int item);
    void OnPageItemClick(int item);
    void OnSliderDrag(int x);
    int IsGestureActive() const override { return m_gestureActive; }

    // Command dispatcher (app/ChildViewCommands.cpp)
    void ExecuteCommand(const wchar_t* command) override;
    void ApplyLayout(int layout);
    void OnToolSetCommand(const wchar_t* part);
    void ExecuteCommandPart(const wchar_t* part, CImg* img, CDC* dc);
    void OnLayoutCommand(const wchar_t* part);
    void OnAxiCommand(const wchar_t* part);

    // Components, in construction order
    CSpectrumImage m_spectrumImage;
    CDopplerChannel m_channel1;  // serves the right side
    CDopplerChannel m_channel2;  // serves the left side
    CDopplerView m_dopplerView;
    CCirculationModel m_model;
    CWaveDisplay m_waveDisplay;
    CTrd m_trd;
    CAudioOutput m_audioOutput;
    CImg m_imgRight;
    CImg m_imgLeft;
    CMsg m_msg;
    CEmb m_emb;
    CACmd m_acmd;
    CCbf m_cbf;
    CEbook m_ebook;

    // The view's own state
    CMainWindow* m_pWindow = nullptr;

    int m_timerId = 0;
    int m_startupCountdown = 0;
    int m_firstPaintCountdown = 0;
    int m_tickCount = 0;
    int m_touchLockout = 0;
    int m_touchLockoutTicks = 8;
    int m_touchActive = 0;
    int m_touchHold = 0;
    int m_buttonDown = 0;
    int m_gestureActive = 0;
    int m_splitDragStart = 1500;
    int m_splitDragOffset = 0;
    CPoint m_windowOrigin{1, 23};
    CPoint m_lastMouse{0, 0};
    int m_movesSinceClick = 0;
    int m_cursorMode = 0;  // 0 arrow, 1 hand, 2 horizontal sizing
    int m_lastMouseMode = 1;
    int m_hoverTool = -1;
    int m_hoverTicks = 0;
    int m_hintDelay = 8;
    int m_hintShown = 0;
    int m_fullRedrawRequest = 0;
    int m_laidOut = 0;
    int m_layoutSplitX = 0;     // split x of the last layout; 0 before the page column was laid out
    int m_layoutPaneWidth = 0;  // anatomy pane width the last layout set
    double m_anatomyShare = 0;  // anatomy pane width / split x
    int m_cursorArrow = 0;      // cursors are platform kinds; kept as loaded flags
    int m_cursorHand = 0;
    int m_cursorSizeWE = 0;
    int m_splashClicks = 0;  // clicks that shortened the splash wait

    // Tool panel
    int m_toolSetLoaded = -1;  // set number shown, -1 none
    int m_toolReadoutCount = 0;
    int m_toolMessageIndex = -1;
    float m_toolPanelHeight = -2.0f;
    CRect m_toolPanelRect;
    ToolSetTable m_tools;
    std::wstring m_toolHints[MaxTools];
    std::wstring m_toolTitle;
    std::shared_ptr<CPicture> m_toolPicture;  // the shown set's picture; null before the first load
    CBitmap m_toolBitmap;                     // off-screen panel, grown to the panel's size
    int m_toolShownSet = -1;                  // set whose tools are in the table, -1 none
    float m_toolPanelWidth = 0.0f;
    float m_toolPanelScale = 1.0f;
    int m_toolPanelTop = 1 << 30;                     // no panel until it is drawn
    int m_toolReadoutKind[MaxToolReadouts + 1] = {};  // slots 1..8
    int m_toolReadoutTool[MaxToolReadouts + 1] = {};
    int m_readoutFontHeight = 0;  // pixel height the readout font was made for
    int m_toolMessageKind = 0;
    std::wstring m_toolMessageText;
    COLORREF m_toolMessageColour = RGB(192, 192, 192);
    int m_toolPendingText = 0;
    int m_toolWarningHold = 0;
    int m_toolHandCursor = 0;
    int m_toolLoadFailures = 0;  // refused loads (tests)

    // Mouse routing
    int m_pageDragActive = 0;
    int m_pageDragLastY = 0;
    int m_pageDragStartY = 0;
    int m_splitFroze = 0;  // the split drag froze the spectrum
    int m_pageSliderHover = 0;

    // Touch routing
    int m_touchCount = 0;  // points of the last frame read, at most 7
    int m_touchX[MaxTouchContacts] = {};
    int m_touchY[MaxTouchContacts] = {};
    DWORD m_touchId[MaxTouchContacts] = {};
    DWORD m_touchFlags[MaxTouchContacts] = {};
    int m_touchLast[6] = {};  // the last one-finger point, the last two and three points of a gesture
    float m_twoFingerStartDistance = 100.0f;
    CPoint m_touchDragStart{0, 0};  // start of a touch drag of the page; y 0: none
    int m_touchOnPicture = 0;       // the one-finger touch began on the anatomy picture

private:
    // Start-up
    void WireComponents();
    void RestartSound();
    void CreateDialogs();
    void PresetDiagramRegions();
    void RunModelSteps(int count);
    // Tick
    void ServePulsedWaveDemo();
    void ServeConfirmedAction();
    void PlaceDesignArea();
    // Mouse (InputRouting.cpp)
    // A press during the splash wait shortens it; false while the start-up runs (no routing).
    bool PressPassesStartup();
    // A press on the diagram panel (left of the split) clicks it and starts its hold.
    void PressDiagram(CDC* dc, int x, int y, int split);
    // The page's buttons after its items (HitTestPage's count, count + 1, count + 2).
    enum class PageButton { None, Help, Contents, Back };
    PageButton PressPageButton(int item);
    void BeginPageDrag(int y);
    void DragSplit(int x);
    void MoveSplit(int splitX);  // the split to splitX, the page reflowed at the new width
    void BeginSplitMove(CDC* dc);
    void DragWaveRange(CDC* dc, int y);
    void ReloadActiveViewLayout(CDC* dc);
    void EndPointerDrags();
    void ReleaseDiagramHold(CDC* dc, int x, int y);
    void EndSplitDrag(CDC* dc);
    void SetViewCursor(int kind);
    // Layout (ChildViewLayout.cpp)
    void LayoutWaveDisplay(CDC* dc);      // the waveform display below the Doppler buttons
    void RelayoutBelowSpectrum(CDC* dc);  // after the spectrum or image was resized
    // Touch (ChildViewInput.cpp)
    void OnTouchDown(int x, int y);
    void OnTouchMove(int x, int y);
    void OnTouchUp(int x, int y);
    void OnTwoFingerDown(int x0, int y0, int x1, int y1);
    void OnTwoFingerMove(int x0, int y0, int x1, int y1);
    void OnThreeFingerMove();
    void RouteTouchDown(int x, int y);
    void TouchPageItem(int x, int y);
    void ResetPictureTouch(CImg* img);
    int TouchPictureTop() const;
    bool TouchPointsMoved(int points) const;
    void RememberTouchPoints(int points);
    bool TrendBesidePicture() const;
    void BeginTrendPinch(int x0, int y0, int x1, int y1);
    void MoveTrendPinch(int x0, int y0, int x1, int y1);
    // Tools (ToolPanel.cpp)
    void OnToolPanelMouseMove(CDC* dc, int x, int y);
    void OnToolPanelClick(int x, int y);
    void DrawToolMessage(CDC* dc, const std::wstring& text, COLORREF colour);
    void DrawReadoutText(CDC* dc, int tool, const std::wstring& text, COLORREF colour);
    bool ToolPanelHolds(int x, int y) const;
};
