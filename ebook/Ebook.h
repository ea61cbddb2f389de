#pragma once
// The electronic book: the page column of the main window. It opens page
// files (or the generated contents page), runs their "_init_" lines through
// the main view's dispatcher, lays the body out into a retained page bitmap
// with its header, and makes the page's items work as controls. The main view
// owns one by value and hands it mouse input and the tick's refreshes.

#include "ebook/PageCatalogue.h"
#include "ebook/PageTables.h"
#include "platform/Gdi.h"

#include <string>

class CCirculationModel;
class CDopplerView;
class CDopplerChannel;
class CACmd;
class CEmb;
class CWaveDisplay;
class CMsg;
class CMainWindow;

// What the book asks of the main view that owns it.
class CPageHost {
public:
    virtual ~CPageHost() = default;
    // The command dispatcher.
    virtual void ExecuteCommand(const wchar_t* command) = 0;
    // Asks every tool's owner for its state again.
    virtual int UpdateToolStates() = 0;
    // True while the split handle is dragged or a two-finger gesture runs.
    virtual int IsGestureActive() const = 0;
};

// Page-bitmap size, pixels.
constexpr int PageBitmapWidth = 2048;
constexpr int PageBitmapHeight = 4096;
// Side of the page header's buttons, pixels.
constexpr int PageHeaderButtonSize = 74;
// Unscaled page margin, pixels.
constexpr int PageMarginUnscaled = 32;
// Font steps of the page text.
constexpr int MinFontStep = 1;
constexpr int MaxFontStep = 11;
constexpr int DefaultFontStep = 2;
// Opens requested by "_init_" lines that run one after another at most.
constexpr int MaxDeferredPageOpens = 8;

class CEbook {
public:
    CEbook();
    CEbook(const CEbook&) = delete;
    CEbook& operator=(const CEbook&) = delete;

    void SetSiblings(CPageHost* host, CCirculationModel* model, CDopplerView* dopplerView,
                     CDopplerChannel* channel1, CDopplerChannel* channel2, CACmd* acmd, CEmb* emb,
                     CWaveDisplay* waveDisplay, CMsg* msg);
    void SetWindow(CMainWindow* window) { m_pWindow = window; }

    // --- page view (EbookView.cpp) ------------------------------------------------
    // Settings "clicksound=" and "font=", the geometry, the page bitmap, the
    // fonts; clears the item table and the catalogue.
    void InitPageView();
    void LayoutPage();
    void LayoutPageArrows();
    // Copies the visible part of the page to the window, then the arrows.
    void RedrawPage();
    void DrawPageHeader(CDC* dc);
    void DrawBlankPage();
    void DrawPageArrows();

    // --- opening (Ebook.cpp) ---------------------------------------------------------
    // Opens a page file of "Txt/" (or the contents page for a name holding
    // "_TOC_") and shows it; FALSE when the file cannot be opened. Opened
    // while "_init_" lines run, the page opens once the current one is shown.
    BOOL OpenPage(const wchar_t* name);
    // The name that opens the page shown again: the contents page while it
    // is shown, else the last file page.
    std::wstring ShownPageName() const { return ContentsShown ? ContentsPageName : CurrentPageName; }
    void ClearPageItems();
    // Builds the catalogue (with one message for rejected files) and the
    // contents text.
    void ScanPageFiles();
    void BuildContentsPage();

    // --- navigation (EbookNavigation.cpp) -----------------------------------------
    BOOL OnPageArrowClick(int x, int y);
    void StepPage(int step);
    void OpenStartPage();
    void RelayoutPage(int reopen);
    // "_txt_" and "_toc_": page links, "_nxt_", "_TOC_", "page_backlink".
    void OnPageLinkCommand(const wchar_t* command);
    // "_ebook_": font size, click sound, column offset, display save, help.
    void OnEbookCommand(const wchar_t* command);
    void ChangeFontSize(int delta);

    // --- controls (EbookControls.cpp) ---------------------------------------------
    // Window coordinates. Item index, or count, count + 1, count + 2 for the
    // settings, contents and back buttons; -1 elsewhere (and over reload).
    int HitTestPage(int x, int y);
    BOOL IsPageItemClickable(int i);
    int HitTestSlider(int x, int y);
    void OnPageItemClick(int i);
    void OnSliderDrag(int x);
    void RefreshSliders(int force);
    void RefreshValueItems();
    void RefreshRadioItems();
    BOOL DrawSliderItem(CDC* dc, int i, int withNumbers);
    BOOL DrawRadioItem(CDC* dc, int i);
    BOOL DrawSwitchItem(CDC* dc, int i);
    // Every switch item into the page bitmap, the column to the window, the arrows.
    void RedrawSwitchItems();
    // The switches whose state changed since they were drawn (a tool or a button changed it).
    void RefreshSwitchItems();
    BOOL GetSwitchState(int i);
    std::wstring GetValueItemText(int i);

    // --- layout (PageLayout.cpp) ---------------------------------------------------
    BOOL DrawPagePicture(CDC* dc, const std::wstring& command, int x, int y, int* width, int* height);

    // --- the open page ---------------------------------------------------------------
    PageItemTable Items;
    PageCatalogue Catalogue;
    std::wstring PageText;  // text of the page being opened (at most 65,536 characters)
    std::wstring CurrentPageName;
    std::wstring ChapterText;
    std::wstring ContentsText;
    std::wstring BackLinkName;
    int BackLinkIndex = FirstPageIndex;
    int CurrentIndex = 0;
    int LastIndex = FirstPageIndex;  // saved as "pagelast=" at shutdown
    int FirstPageThreshold = FirstPageIndex;
    int HelpThreshold = HelpPageIndex;
    int CurrentPosition = 0;
    int HeaderFlags = 1;
    int ContentsShown = 0;
    int PageInitEnabled = 1;  // "_init_" lines run only while set
    int BackLink = 0;         // set while the back-link page opens
    int PagesShown = 0;       // openings that showed a page
    int InitLinesRun = 0;     // "_init_" lines handed to the dispatcher
    int BadFileMessages = 0;  // catalogue messages shown

    // --- geometry (page-bitmap pixels unless said) -------------------------------------
    int FontStep = DefaultFontStep;
    int FontHeight = 18;  // h
    int TextWidth = 0;    // W
    int ColumnHeight = 0;
    int MarginUnscaled = PageMarginUnscaled;
    int Margin = PageMarginUnscaled;  // M
    int RightEdge = 0;                // R
    int HeaderRightEdge = 0;          // beside the header buttons
    int HeaderRightLimit = 0;         // set by the periodic relayout
    int SliderRightEnd = 0;
    int SliderLeftEdge = 128;
    int SliderGrabOffset = 0;
    int ScrollOffset = 0;
    int ContentHeight = 0;
    int BitmapExists = 0;
    int HeaderButtonSize = PageHeaderButtonSize;
    int ArrowCentreY = 0;  // window pixels
    CRect PrevArrowRect;   // window pixels
    CRect NextArrowRect;
    CRect SettingsRect;  // header, page pixels
    CRect ContentsRect;
    CRect BackRect;
    CRect ReloadRect;
    CRect SplitHandleRect;
    int PointerOverReload = 0;
    CBitmap PageBitmap;

private:
    struct LayoutPass;

    BOOL OpenPageNow(const std::wstring& name);
    void RunInitLines(CDC* dc);
    void RenderPage(CDC& dc);
    void ClearPageBitmap(CDC& dc);
    void CopyColumnToWindow();
    void ComputeTextGeometry();
    int FindCatalogueEntry(const std::wstring& name) const;
    void LayOutBody(CDC& dc);
    void LayOutLine(CDC& dc, LayoutPass& p, size_t begin, size_t end);
    size_t HandleTag(CDC& dc, LayoutPass& p, size_t k);
    void StartItem(CDC& dc, LayoutPass& p, size_t k);
    void PlacePicture(CDC& dc, LayoutPass& p, PageItem& item);
    void OutputWord(CDC& dc, LayoutPass& p);
    void FinishLayout(CDC& dc, int y, int pictureExtent);
    void SetUpSliders(CDC& dc);
    void PlaySound();
    CFont* PageFont(int which) const;
    CPoint ToPage(int x, int y) const;

    CPageHost* m_pHost = nullptr;
    CCirculationModel* m_pModel = nullptr;
    CDopplerView* m_pDopplerView = nullptr;
    CDopplerChannel* m_pChannel1 = nullptr;
    CDopplerChannel* m_pChannel2 = nullptr;
    CACmd* m_pACmd = nullptr;
    CEmb* m_pEmb = nullptr;
    CWaveDisplay* m_pWaveDisplay = nullptr;
    CMsg* m_pMsg = nullptr;
    CMainWindow* m_pWindow = nullptr;

    // Opening requested while "_init_" lines run.
    int m_runningInit = 0;
    int m_deferredPending = 0;
    int m_deferredBackLink = 0;
    std::wstring m_deferredName;

    // Drawing objects of the page.
    CPen m_backgroundPen, m_erasePen, m_commandPen, m_linkPen, m_webPen, m_rulePen;
    CPen m_trackPen, m_tickPen, m_radioOnPen, m_radioOffPen, m_switchPen, m_switchTickPen;
    CBrush m_pageBrush, m_commandBrush, m_whiteBrush, m_radioOffBrush;
};
