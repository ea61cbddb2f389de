#pragma once
// The drawing kit: screen and pane metrics, the scale s that adapts fonts to the
// screen, the shared fonts, pens and brushes (created once, then only
// selected), the icon strip, and the three labelled axis scales.

#include "platform/Gdi.h"

#include <string>

// The background of the main window: its clears and the erase of a resize.
constexpr COLORREF BackgroundColour = RGB(34, 64, 80);
// Entries of the blue-grey pen ramp and of the red ramp.
constexpr int BlueGreyRampSize = 16;
constexpr int RedRampSize = 8;
// Page text fonts made by CreateTextFonts, label fonts by CreateLabelFonts.
constexpr int PageFontCount = 7;
constexpr int LabelFontCount = 3;
// Doppler share used when "dopsize=" is absent or outside 51..84.
constexpr float DefaultDopplerShare = 0.64f;
constexpr int DopSizeMinPercent = 51;
constexpr int DopSizeMaxPercent = 84;
// Scale above which the small caption and label fonts are no longer bold.
constexpr double BoldFontScaleLimit = 1.49;
// Background of the panels (Doppler panel, tool panel, diagram panel, main view).
constexpr COLORREF PanelColour = RGB(34, 64, 79);
// Size of the icon strip picture (the file stands in for bitmap 310).
constexpr int IconStripWidth = 654;
constexpr int IconStripHeight = 470;

// Indices of the page fonts.
enum PageFont {
    PageFontRegular = 0,
    PageFontBold = 1,
    PageFontItalic = 2,
    PageFontSmall = 3,       // 4/5 of the height
    PageFontTimesSmall = 4,  // Times 8/9 of the height
    PageFontTimes = 5,       // Times 11/10, normal
    PageFontTimesItalic = 6  // Times 11/10, italic
};

// Page text height in pixels for a text size step 1..11 (22 for any other step).
int TextSizeToHeight(int step);

// The scale s = max(0.75, (screen width + screen height) / 3000).
float DrawKitScale(int screenWidth, int screenHeight);

// Doppler share for a "dopsize=" value (0.64 unless 51..84).
float DopplerShareFromPercent(int percent);

// Restores the device context's selected objects and settings when the guard goes.
class DcState {
public:
    explicit DcState(CDC* dc)
        : m_dc(dc)
        , m_saved(dc->SaveDC())
    { }
    ~DcState() { m_dc->RestoreDC(m_saved); }
    DcState(const DcState&) = delete;
    DcState& operator=(const DcState&) = delete;

private:
    CDC* m_dc;
    int m_saved;
};

class CDrawKit {
public:
    // Reads the screen size from the platform (PlatformInit must have run),
    // resolves the program folder and settings file and reads "dopsize=".
    CDrawKit();
    // For tests: a kit for a given screen size, without touching the settings.
    CDrawKit(int screenWidth, int screenHeight);
    ~CDrawKit();
    CDrawKit(const CDrawKit&) = delete;
    CDrawKit& operator=(const CDrawKit&) = delete;

    void DeleteGdiObjects();

    // Re-creates the Doppler panel's three label fonts for a scale.
    void CreateLabelFonts(float scale, int compact);
    // Re-creates the seven page fonts for a text height in pixels; sets
    // TextHeight and PageLineFactor.
    void CreateTextFonts(int height);

    // Loads the icon strip picture (start-up phase 1); false when missing.
    bool LoadIconStrip(const std::wstring& path);
    bool IconStripLoaded() const { return m_iconStripLoaded; }

    // Vertical value axis, ticks pointing left from the right edge; returns
    // pixels per unit.
    float DrawScaleV(CDC* dc, int left, int top, int right, int bottom, int zeroY, float range);
    // Depth axis of the M-mode picture with the unit picture of the icon strip.
    float DrawDepthScale(CDC* dc, int left, int top, int right, int bottom, int zeroY, float range,
                         float sizeFactor);
    // Horizontal time axis, ticks pointing down from the top edge.
    float DrawScaleV2(CDC* dc, int left, int top, int right, int bottom, int zeroX, float range);

    // --- metrics ---
    int ClientWidth = 1920;
    int ClientHeight = 1080;
    int ScreenWidth = 0;
    int ScreenHeight = 0;
    int SplitX = 0;      // boundary of the Doppler column and the page column
    int PageTop = 0;     // page column top
    int PageRight = 0;   // page column right edge
    int PageBottom = 0;  // page column bottom above the tool panel
    int LargeFontHeight = 30;
    int PaneBottom = 1080;     // bottom edge of the panes
    int CbfAnchorX = 0;        // rCBF window anchor (its left = anchor - width - 10)
    int TextHeight = 20;       // page text font height
    int LargeLabelHeight = 0;  // int(32 s): time-axis band of trend and waveform
    int SmallLabelHeight = 0;  // int(18 s)
    int HundredthsFlag = 0;    // DrawScaleV labels value / 100 while set
    int HighResolution = 0;    // screen width above 2500
    int RelayoutRequest = 0;   // served by the next tick
    int SizeChanged = 0;       // set by the size handler, cleared by the layout
    CRect ClientRect;          // client area in screen coordinates
    float PageLineFactor = 1.0f;
    float Scale = 1.0f;  // s
    float DopplerShare = DefaultDopplerShare;
    float AxisFontHeight = 0;          // 9 s + 14
    float SmallCaptionFontHeight = 0;  // 8 s + 8
    float LargeCaptionFontHeight = 0;  // 16 s + 14
    float ImageCaptionFontHeight = 0;  // 12 s + 4
    float ImageSmallFontHeight = 0;    // 14 s + 5
    float ImageLargeFontHeight = 0;    // 26 s + 8
    float LabelFontScale = 0;          // scale of the last CreateLabelFonts

    // --- icon strip ---
    CBitmap IconStrip;
    CDC IconStripDC;  // holds IconStrip selected once loaded

    // --- fonts ---
    CFont FontFixed14Bold;   // Arial 14 bold
    CFont FontFixed16;       // Arial 16
    CFont FontFixed17;       // Arial 17
    CFont FontFixed24;       // Arial 24
    CFont FontFixed30;       // Calibri 30
    CFont FontLarge30;       // Calibri, LargeFontHeight
    CFont FontSmallCaption;  // Calibri 8 s + 8, bold up to s 1.49
    CFont FontLargeCaption;  // Calibri 16 s + 14
    CFont FontAxis;          // Calibri 9 s + 14
    CFont FontImageCaption;  // Calibri 12 s + 4, bold up to s 1.49
    CFont FontImageLarge;    // Calibri 26 s + 8
    CFont FontImageSmall;    // Arial 14 s + 5
    CFont FontTrendSmall;    // Calibri 11 t + 4 bold, t = 1.25 s
    CFont FontTrendBold;     // Calibri 16 t + 5 bold
    CFont FontTrendLarge;    // Calibri 24 t + 7
    CFont FontLabel[LabelFontCount];
    CFont FontPage[PageFontCount];
    CFont FontToolMessage;  // made by the tool panel
    CFont FontToolReadout;  // made by the tool panel

    // --- pens (width 1 unless the name ends in the width) ---
    CPen PenBlack, PenWhite, PenGrey, PenDarkGrey, PenSilver;
    CPen PenPanel;  // PanelColour, created in start-up phase 1
    CPen PenPageFrame, PenOrange, PenYellow, PenMagenta, PenPink, PenGreen, PenDarkGreen;
    CPen PenDeepBlueGrey, PenDarkRed, PenDarkBlue, PenDeepGreen;
    CPen PenLightBlue, PenLightBlue2;  // (128, 192, 240)
    CPen PenWhite2, PenGrey2, PenLightGrey2, PenSlate2, PenOrangeRed2;
    CPen PenSkyBlue2;   // (96, 160, 255)
    CPen PenDarkBlue2;  // (0, 0, 96)
    CPen PenGreen2, PenDarkGreen2, PenPink2, PenPaleYellow2, PenAmber2, PenBlack2;
    CPen PenGrey9, PenGrey16;  // (112, 112, 112)
    CPen PenBlueGreyRamp[BlueGreyRampSize];
    CPen PenRedRamp[RedRampSize];

    // --- brushes ---
    CBrush BrushBlack, BrushWhite, BrushHollow;
    CBrush BrushBackground;  // (34, 64, 80)
    CBrush BrushPanel;       // PanelColour, created in start-up phase 1
    CBrush BrushLightGrey, BrushNearBlack, BrushPagePaper, BrushPageFrame;
    CBrush BrushOrange, BrushOrangeRed, BrushLightBlue, BrushGreen, BrushPink;
    CBrush BrushDarkGreen, BrushDeepBlueGrey;
    CBrush BrushRedRamp[RedRampSize];
    COLORREF RedRampColours[RedRampSize] = {};

    // Panel pen and brush (start-up phase 1).
    void CreatePanelObjects();

private:
    void Construct(int screenWidth, int screenHeight, bool readSettings);
    void CreateScaledFonts();
    void CreatePensAndBrushes();
    void CreateFixedFonts();
    COLORREF TickPenColourAt(CDC* dc, int x, int y) const;

    bool m_iconStripLoaded = false;
    bool m_labelFontsMade = false;
    bool m_textFontsMade = false;
};

// The one kit (built in main after the platform has started).
extern CDrawKit* g_pDrawKit;
