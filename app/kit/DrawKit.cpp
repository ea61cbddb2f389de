/*
 * Turns the screen size into layout metrics and a shared set of GDI fonts, pens and brushes, and
 * draws labelled axes with them. Both constructors run Construct, which derives the scale s first,
 * sizes fonts and the Doppler split from it, then makes pens, brushes and fixed fonts. Panel
 * objects, label fonts, page fonts and the icon strip are not made there and need their own calls
 * before use. The axis methods compute pixels per unit, pick label and tick steps from that
 * density and walk the tick values across the pane; the two vertical ones also depend on
 * AxisFontHeight. DeleteGdiObjects releases the objects and is what the destructor runs.
 */
#include "app/kit/DrawKit.h"

#include "app/kit/IconStrip.h"
#include "app/kit/Settings.h"
#include "platform/Picture.h"
#include "platform/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

CDrawKit* g_pDrawKit = nullptr;

namespace {

// Screen size used when the platform reports none.
constexpr int FallbackScreenWidth = 1920;
constexpr int FallbackScreenHeight = 1080;
// Smallest scale s.
constexpr float MinScale = 0.75f;
// Screen sum (width + height) that gives s = 1.
constexpr float ScaleScreenSum = 3000.0f;
// Screens wider than this count as high resolution.
constexpr int HighResolutionWidth = 2500;
// Page line factor grows by this per pixel of text height above 23.
constexpr float LineFactorPerPixel = 0.03f;
constexpr int LineFactorBaseHeight = 23;
// Text heights above this use the light weight.
constexpr int LightTextAbove = 25;

// Brightness climbs from dark red through pure red to pink, then the last entry drops back to pure
// red, the same colour as entry 4.
constexpr COLORREF RedRampTable[RedRampSize] = {
    RGB(96, 0, 0),  RGB(144, 0, 0),   RGB(192, 0, 0),     RGB(224, 0, 0),
    RGB(255, 0, 0), RGB(255, 64, 64), RGB(255, 112, 112), RGB(255, 0, 0),
};

void MakeFont(CFont& font, int height, int weight, bool italic, int quality, int family, const wchar_t* face)
{
    // The old font goes first, so the same CFont can be remade with new settings as often as
    // needed.
    font.DeleteObject();
    font.CreateFont(height, 0, 0, 0, weight, italic ? 1 : 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, static_cast<BYTE>(quality),
                    static_cast<BYTE>(VARIABLE_PITCH | family), face);
}

// A font of the clear (ClearType) swiss kind.
void MakeClearFont(CFont& font, int height, int weight, const wchar_t* face, bool italic = false)
{
    MakeFont(font, height, weight, italic, CLEARTYPE_QUALITY, FF_SWISS, face);
}

// The comparison is made in double. A screen sum of 4470 gives the float nearest 1.49, which lies
// just above the double limit, so that scale already gets the normal weight.
bool BoldAtScale(float scale) { return static_cast<double>(scale) <= BoldFontScaleLimit; }

// Label and tick steps of the depth and time axes.
struct AxisSteps {
    int label;
    int tick;
    // Loop values per axis unit. With 10 the axis loop counts tenths, so a label step of 5 means a
    // label at each half unit.
    int divisor;
    const char* format;
};

// Picks steps from the density d in pixels per unit. The tests run in rising order and the last
// one passed wins: d = 0.8 gives labels at 50 and ticks at 10, d = 5 gives 10 for both, and d = 12
// gives ticks at 1 with labels at 5 for depth or 1 for time.
AxisSteps DepthAxisSteps(float d, bool timeAxis)
{
    AxisSteps s{d < 0.5f ? 100 : (d < 1.0f ? 50 : 20), d < 0.5f ? 50 : 10, 1, "%.0f"};
    if (d > 2.0f)
        s.label = s.tick = 10;
    if (d > 10.0f) {
        s.label = timeAxis ? 1 : 5;
        s.tick = 1;
    }
    if (d > 20.0f) {
        s.label = 5;
        s.tick = 1;
        // From here label and tick count tenths: at d = 25 a tick falls at each 0.1 unit, 2.5
        // pixels apart, and a label at each 0.5 unit.
        s.divisor = 10;
        s.format = "%.1f";
    }
    return s;
}

// Largest axis range drawn (units); larger ones, zero and negative ranges get no ticks.
constexpr float MaxAxisRange = 1.0e7f;

// Callers divide by range before asking, so d can be infinite or NaN for a zero range and negative
// for a reversed pane. The upper limit on range also bounds the start values that the axis loops
// convert to integers.
bool UsableRange(float range, float d)
{
    return range > 0.0f && range <= MaxAxisRange && std::isfinite(d) && d > 0.0f;
}

}  // namespace

int TextSizeToHeight(int step)
{
    constexpr int heights[11] = {16, 18, 20, 22, 25, 28, 32, 36, 40, 48, 60};
    constexpr int defaultHeight = 22;
    // Steps count from 1, so step 1 reads entry 0. Steps 0 and 12 both give 22, the height of step
    // 4.
    return (step >= 1 && step <= 11) ? heights[step - 1] : defaultHeight;
}

float DrawKitScale(int screenWidth, int screenHeight)
{
    // A 1920 x 1080 screen gives 3000 / 3000 = 1.0; 1280 x 720 would give 0.67 and is raised to
    // 0.75.
    return std::max(MinScale, static_cast<float>(screenWidth + screenHeight) / ScaleScreenSum);
}

float DopplerShareFromPercent(int percent)
{
    // Both limits are included: 51 and 84 are used as shares, while 50 and 85 fall back to the
    // default.
    if (percent >= DopSizeMinPercent && percent <= DopSizeMaxPercent)
        return static_cast<float>(percent * 0.01);  // in double: 60 gives 0.6f, not the float below it
    return DefaultDopplerShare;
}

CDrawKit::CDrawKit()
{
    CSize screen = GetScreenSize();
    // One bad dimension replaces both, so width and height remain a matching pair.
    if (screen.cx <= 0 || screen.cy <= 0)
        screen = CSize(FallbackScreenWidth, FallbackScreenHeight);
    Construct(screen.cx, screen.cy, true);
}

// The size is used as given, without the fallback of the default constructor.
CDrawKit::CDrawKit(int screenWidth, int screenHeight) { Construct(screenWidth, screenHeight, false); }

CDrawKit::~CDrawKit() { DeleteGdiObjects(); }

// The order matters: Scale must be set before CreateScaledFonts reads it, DopplerShare before
// SplitX, SplitX before CbfAnchorX, and LargeFontHeight before CreateFixedFonts.
void CDrawKit::Construct(int screenWidth, int screenHeight, bool readSettings)
{
    ScreenWidth = screenWidth;
    ScreenHeight = screenHeight;
    Scale = DrawKitScale(screenWidth, screenHeight);
    CreateScaledFonts();
    // Both label heights are cut to whole pixels: at s = 1.25 they are 22 and 40.
    SmallLabelHeight = static_cast<int>(18.0f * Scale);
    LargeLabelHeight = static_cast<int>(32.0f * Scale);

    DopplerShare = DefaultDopplerShare;
    if (readSettings) {
        GetProgramFolder();
        GetIniPath();
        // Zero lies outside the accepted 51..84, so a read that leaves percent untouched ends in
        // the default share.
        int percent = 0;
        IniReadInt("dopsize=", &percent);
        DopplerShare = DopplerShareFromPercent(percent);
    }
    // The fraction is dropped: a width of 1920 with share 0.64 gives 1228, and CbfAnchorX then
    // becomes 1224.
    SplitX = static_cast<int>(static_cast<float>(ScreenWidth) * DopplerShare);

    ClientWidth = 1920;
    ClientHeight = 1080;
    PageTop = PageRight = PageBottom = 0;
    // FontLarge30 is made from this height further down; changing the field later does not resize
    // the font by itself.
    LargeFontHeight = 30;
    PaneBottom = 1080;
    CbfAnchorX = SplitX - 4;
    TextHeight = 20;
    HundredthsFlag = 0;
    // The limit itself does not count: a width of 2500 gives 0, 2560 gives 1.
    HighResolution = ScreenWidth > HighResolutionWidth ? 1 : 0;
    RelayoutRequest = 0;
    SizeChanged = 0;
    ClientRect = CRect();
    PageLineFactor = 1.0f;
    // Zero stands until CreateLabelFonts stores the scale it was given.
    LabelFontScale = 0.0f;

    CreatePensAndBrushes();
    CreateFixedFonts();
}

// Heights stay as floats in the members and are cut to whole pixels only for the font calls. At s
// = 1 the axis font is 23 high and the small caption font 16. The axis methods read AxisFontHeight
// again for spacing, so font and field must change together.
void CDrawKit::CreateScaledFonts()
{
    const float s = Scale;
    SmallCaptionFontHeight = 8.0f * s + 8.0f;
    LargeCaptionFontHeight = 16.0f * s + 14.0f;
    AxisFontHeight = 9.0f * s + 14.0f;
    ImageCaptionFontHeight = 12.0f * s + 4.0f;
    ImageLargeFontHeight = 26.0f * s + 8.0f;
    ImageSmallFontHeight = 14.0f * s + 5.0f;
    const int captionWeight = BoldAtScale(s) ? FW_BOLD : FW_NORMAL;
    MakeClearFont(FontSmallCaption, static_cast<int>(SmallCaptionFontHeight), captionWeight, L"Calibri");
    MakeClearFont(FontLargeCaption, static_cast<int>(LargeCaptionFontHeight), FW_NORMAL, L"Calibri");
    MakeClearFont(FontAxis, static_cast<int>(AxisFontHeight), FW_NORMAL, L"Calibri");
    MakeClearFont(FontImageCaption, static_cast<int>(ImageCaptionFontHeight), captionWeight, L"Calibri");
    MakeClearFont(FontImageLarge, static_cast<int>(ImageLargeFontHeight), FW_NORMAL, L"Calibri");
    MakeClearFont(FontImageSmall, static_cast<int>(ImageSmallFontHeight), FW_NORMAL, L"Arial");
    // At s = 1, t is 1.25 and the trend fonts come out 17, 25 and 37 pixels high.
    const float t = 1.25f * s;  // trend fonts grow faster
    MakeClearFont(FontTrendSmall, static_cast<int>(11.0f * t + 4.0f), FW_BOLD, L"Calibri");
    MakeClearFont(FontTrendBold, static_cast<int>(16.0f * t + 5.0f), FW_BOLD, L"Calibri");
    MakeClearFont(FontTrendLarge, static_cast<int>(24.0f * t + 7.0f), FW_NORMAL, L"Calibri");
}

// These heights do not follow the scale s, and the fonts use default quality instead of ClearType.
void CDrawKit::CreateFixedFonts()
{
    MakeFont(FontFixed14Bold, 14, FW_BOLD, false, DEFAULT_QUALITY, FF_SWISS, L"Arial");
    MakeFont(FontFixed16, 16, FW_NORMAL, false, DEFAULT_QUALITY, FF_SWISS, L"Arial");
    MakeFont(FontFixed17, 17, FW_NORMAL, false, DEFAULT_QUALITY, FF_SWISS, L"Arial");
    MakeFont(FontFixed24, 24, FW_NORMAL, false, DEFAULT_QUALITY, FF_SWISS, L"Arial");
    MakeFont(FontFixed30, 30, FW_NORMAL, false, DEFAULT_QUALITY, FF_SWISS, L"Calibri");
    MakeFont(FontLarge30, LargeFontHeight, FW_NORMAL, false, DEFAULT_QUALITY, FF_SWISS, L"Calibri");
}

// Each table row ties a member to its look. A new pen or brush needs a row here and an entry in
// the matching list of DeleteGdiObjects. The panel pen and brush are left to CreatePanelObjects.
void CDrawKit::CreatePensAndBrushes()
{
    struct PenSpec {
        CPen* pen;
        int width;
        COLORREF colour;
    };
    const PenSpec pens[] = {
        {&PenBlack, 1, RGB(0, 0, 0)},
        {&PenWhite, 1, RGB(255, 255, 255)},
        {&PenGrey, 1, RGB(128, 128, 128)},
        {&PenDarkGrey, 1, RGB(80, 80, 80)},
        {&PenSilver, 1, RGB(192, 192, 192)},
        {&PenPageFrame, 1, RGB(248, 232, 216)},
        {&PenOrange, 1, RGB(255, 150, 10)},
        {&PenYellow, 1, RGB(255, 255, 80)},
        {&PenMagenta, 1, RGB(224, 0, 224)},
        {&PenPink, 1, RGB(255, 160, 255)},
        {&PenGreen, 1, RGB(0, 240, 0)},
        {&PenDarkGreen, 1, RGB(0, 128, 0)},
        {&PenDeepBlueGrey, 1, RGB(21, 39, 48)},
        {&PenDarkRed, 1, RGB(128, 0, 0)},
        {&PenDarkBlue, 1, RGB(0, 0, 144)},
        {&PenDeepGreen, 1, RGB(0, 80, 0)},
        {&PenLightBlue, 1, RGB(128, 192, 240)},
        {&PenLightBlue2, 2, RGB(128, 192, 240)},
        {&PenWhite2, 2, RGB(255, 255, 255)},
        {&PenGrey2, 2, RGB(160, 160, 160)},
        {&PenLightGrey2, 2, RGB(200, 200, 200)},
        {&PenSlate2, 2, RGB(80, 80, 110)},
        {&PenOrangeRed2, 2, RGB(255, 48, 0)},
        {&PenSkyBlue2, 2, RGB(96, 160, 255)},
        {&PenDarkBlue2, 2, RGB(0, 0, 96)},
        {&PenGreen2, 2, RGB(0, 240, 0)},
        {&PenDarkGreen2, 2, RGB(0, 96, 0)},
        {&PenPink2, 2, RGB(255, 160, 255)},
        {&PenPaleYellow2, 2, RGB(255, 255, 128)},
        {&PenAmber2, 2, RGB(255, 192, 0)},
        {&PenBlack2, 2, RGB(0, 0, 0)},
        {&PenGrey9, 9, RGB(112, 112, 112)},
        {&PenGrey16, 16, RGB(112, 112, 112)},
    };
    for (const PenSpec& p : pens) {
        p.pen->DeleteObject();
        p.pen->CreatePen(PS_SOLID, p.width, p.colour);
    }
    // Entry i is (54 + 10i, 74 + 10i, 114 + 10i); the last entry's blue stops at 255.
    for (int i = 0; i < BlueGreyRampSize; ++i) {
        PenBlueGreyRamp[i].DeleteObject();
        // RGB keeps one byte per channel, so without the limit the blue of entry 15, 264, would
        // wrap to 8.
        PenBlueGreyRamp[i].CreatePen(
            PS_SOLID, 2,
            RGB(std::min(54 + 10 * i, 255), std::min(74 + 10 * i, 255), std::min(114 + 10 * i, 255)));
    }
    // Colour, pen and brush of one index come from the same table entry, so code may mix them by
    // index and still get matching reds.
    for (int i = 0; i < RedRampSize; ++i) {
        RedRampColours[i] = RedRampTable[i];
        PenRedRamp[i].DeleteObject();
        PenRedRamp[i].CreatePen(PS_SOLID, 1, RedRampTable[i]);
        BrushRedRamp[i].DeleteObject();
        BrushRedRamp[i].CreateSolidBrush(RedRampTable[i]);
    }

    struct BrushSpec {
        CBrush* brush;
        COLORREF colour;
    };
    const BrushSpec brushes[] = {
        {&BrushBlack, RGB(0, 0, 0)},           {&BrushWhite, RGB(255, 255, 255)},
        {&BrushBackground, BackgroundColour},  {&BrushLightGrey, RGB(224, 224, 224)},
        {&BrushNearBlack, RGB(32, 32, 32)},    {&BrushPagePaper, RGB(248, 240, 240)},
        {&BrushPageFrame, RGB(248, 232, 216)}, {&BrushOrange, RGB(255, 144, 0)},
        {&BrushOrangeRed, RGB(255, 48, 0)},    {&BrushLightBlue, RGB(96, 160, 255)},
        {&BrushGreen, RGB(0, 240, 0)},         {&BrushPink, RGB(255, 160, 255)},
        {&BrushDarkGreen, RGB(0, 128, 0)},     {&BrushDeepBlueGrey, RGB(21, 39, 48)},
    };
    for (const BrushSpec& b : brushes) {
        b.brush->DeleteObject();
        b.brush->CreateSolidBrush(b.colour);
    }
    // A hollow brush has no colour and so does not fit the table; shapes drawn with it keep what
    // is already inside them.
    BrushHollow.DeleteObject();
    BrushHollow.CreateHollowBrush();
}

// Construct does not make this pair, so this must run before either is selected. Running it again
// replaces both.
void CDrawKit::CreatePanelObjects()
{
    PenPanel.DeleteObject();
    PenPanel.CreatePen(PS_SOLID, 1, PanelColour);
    BrushPanel.DeleteObject();
    BrushPanel.CreateSolidBrush(PanelColour);
}

// Drawing with the kit afterwards needs the objects made again. None of them should still be
// selected into a device context at this point, since GDI does not delete a selected pen, brush or
// font properly.
void CDrawKit::DeleteGdiObjects()
{
    // The list includes the two tool fonts, which are filled from outside this class but released
    // here with the rest.
    CFont* fonts[] = {&FontFixed14Bold, &FontFixed16,      &FontFixed17,      &FontFixed24,
                      &FontFixed30,     &FontLarge30,      &FontSmallCaption, &FontLargeCaption,
                      &FontAxis,        &FontImageCaption, &FontImageLarge,   &FontImageSmall,
                      &FontTrendSmall,  &FontTrendBold,    &FontTrendLarge,   &FontToolMessage,
                      &FontToolReadout};
    for (CFont* f : fonts)
        f->DeleteObject();
    for (CFont& f : FontLabel)
        f.DeleteObject();
    for (CFont& f : FontPage)
        f.DeleteObject();
    CPen* pens[] = {&PenBlack,     &PenWhite,      &PenGrey,       &PenDarkGrey,     &PenSilver,
                    &PenPanel,     &PenPageFrame,  &PenOrange,     &PenYellow,       &PenMagenta,
                    &PenPink,      &PenGreen,      &PenDarkGreen,  &PenDeepBlueGrey, &PenDarkRed,
                    &PenDarkBlue,  &PenDeepGreen,  &PenLightBlue,  &PenLightBlue2,   &PenWhite2,
                    &PenGrey2,     &PenLightGrey2, &PenSlate2,     &PenOrangeRed2,   &PenSkyBlue2,
                    &PenDarkBlue2, &PenGreen2,     &PenDarkGreen2, &PenPink2,        &PenPaleYellow2,
                    &PenAmber2,    &PenBlack2,     &PenGrey9,      &PenGrey16};
    for (CPen* p : pens)
        p->DeleteObject();
    for (CPen& p : PenBlueGreyRamp)
        p.DeleteObject();
    for (CPen& p : PenRedRamp)
        p.DeleteObject();
    CBrush* brushes[] = {&BrushBlack,     &BrushWhite,     &BrushHollow,    &BrushBackground,
                         &BrushPanel,     &BrushLightGrey, &BrushNearBlack, &BrushPagePaper,
                         &BrushPageFrame, &BrushOrange,    &BrushOrangeRed, &BrushLightBlue,
                         &BrushGreen,     &BrushPink,      &BrushDarkGreen, &BrushDeepBlueGrey};
    for (CBrush* b : brushes)
        b->DeleteObject();
    for (CBrush& b : BrushRedRamp)
        b.DeleteObject();
    // The device context goes before the bitmap because a bitmap cannot be deleted while it is
    // selected. Clearing the flag makes a second call skip this step and DrawDepthScale leave out
    // the unit picture.
    if (m_iconStripLoaded) {
        IconStripDC.DeleteDC();
        IconStrip.DeleteObject();
        m_iconStripLoaded = false;
    }
}

// The scale is the caller's and need not equal the kit's own Scale; it decides both the sizes and
// whether the smallest font is bold.
void CDrawKit::CreateLabelFonts(float scale, int compact)
{
    const int boldWeight = BoldAtScale(scale) ? FW_BOLD : FW_NORMAL;
    MakeClearFont(FontLabel[0], static_cast<int>(11.0f * scale + 4.0f), boldWeight, L"Arial");
    MakeClearFont(FontLabel[1], static_cast<int>(20.0f * scale + 7.0f), FW_NORMAL, L"Arial");
    // Compact mode shrinks only the third font: at scale 1 it is 16 pixels high instead of 19.
    const float third = compact ? 11.0f * scale + 5.0f : 14.0f * scale + 5.0f;
    MakeClearFont(FontLabel[2], static_cast<int>(third), FW_NORMAL, L"Arial");
    LabelFontScale = scale;
    m_labelFontsMade = true;
}

void CDrawKit::CreateTextFonts(int height)
{
    // Normal is weight 400 and light is 300, so the doubled weight of the bold page font is 800 up
    // to height 25 and 600 above it.
    const int w = height <= LightTextAbove ? FW_NORMAL : FW_LIGHT;
    MakeClearFont(FontPage[PageFontRegular], height, w, L"Calibri");
    MakeClearFont(FontPage[PageFontBold], height, 2 * w, L"Calibri");
    MakeClearFont(FontPage[PageFontItalic], height, w, L"Calibri", true);
    // Multiplying before the integer division keeps precision: height 22 gives 88 / 5 = 17 here,
    // 19 for the small Times font and 24 for the large ones.
    MakeClearFont(FontPage[PageFontSmall], (4 * height) / 5, w, L"Calibri");
    MakeClearFont(FontPage[PageFontTimesSmall], (8 * height) / 9, w, L"Times");
    MakeFont(FontPage[PageFontTimes], (11 * height) / 10, FW_NORMAL, false, DEFAULT_QUALITY, FF_ROMAN,
             L"Times");
    MakeFont(FontPage[PageFontTimesItalic], (11 * height) / 10, FW_NORMAL, true, DEFAULT_QUALITY, FF_ROMAN,
             L"Times");
    TextHeight = height;
    // Height 28 gives 1 + 0.03 * 5 = 1.15. The factor starts from 1 at height 23, so there is no
    // jump at the threshold.
    PageLineFactor = height > LineFactorBaseHeight
        ? 1.0f + LineFactorPerPixel * static_cast<float>(height - LineFactorBaseHeight)
        : 1.0f;
    m_textFontsMade = true;
}

bool CDrawKit::LoadIconStrip(const std::wstring& path)
{
    std::shared_ptr<CPicture> picture = CPicture::FromFile(path);
    // Leaving before anything is changed keeps a strip loaded earlier in use when the new picture
    // fails.
    if (!picture || picture->IsNull())
        return false;
    // The old device context still has the old bitmap selected, so it is dropped before IconStrip
    // is replaced.
    if (m_iconStripLoaded)
        IconStripDC.DeleteDC();
    IconStrip = picture->Bitmap();
    IconStripDC.CreateCompatibleDC(nullptr);
    // The strip stays selected from here on; DrawDepthScale copies straight from this device
    // context.
    IconStripDC.SelectObject(&IconStrip);
    m_iconStripLoaded = true;
    return true;
}

COLORREF CDrawKit::TickPenColourAt(CDC* dc, int x, int y) const
{
    // A light background (blue above 128) gets black ticks, a dark one white ticks.
    constexpr int lightBlue = 128;
    // This samples what is already painted, so the background must be there before the call. Only
    // blue is tested: the main window's (34, 64, 80) gives white ticks. Callers compare the result
    // with black to choose between PenBlack and PenWhite.
    const COLORREF background = dc->GetPixel(x, y);
    return GetBValue(background) > lightBlue ? RGB(0, 0, 0) : RGB(255, 255, 255);
}

// With a null dc nothing is drawn and only the pixels per unit come back, so a caller can get the
// scale alone. zeroY is the pixel row of value 0 and may lie outside the pane.
float CDrawKit::DrawScaleV(CDC* dc, int left, int top, int right, int bottom, int zeroY, float range)
{
    const float d = static_cast<float>(bottom - top) / range;
    if (dc == nullptr)
        return d;
    dc->SetTextAlign(TA_RIGHT | TA_TOP);
    dc->SetBkMode(TRANSPARENT);
    // The frame uses the pen and brush the caller has selected. Rectangle excludes its right and
    // bottom edges, so the visible right border lies at right - 1, where the ticks begin.
    dc->Rectangle(left, top - 1, right, bottom + 2);
    if (!UsableRange(range, d)) {
        // The black pen is left selected here and at the normal end. Alignment and background mode
        // also stay changed; a DcState around the call restores them.
        dc->SelectObject(&PenBlack);
        return d;
    }

    // The step thresholds grow with the axis font so that labels keep their distance. At s = 1 the
    // font is 23 high and e is 1.28, so d = 3 passes the 2e test and gives labels 10 units, or 30
    // pixels, apart.
    const float e = AxisFontHeight / 18.0f;
    int labelStep = d < e ? 50 : 20;
    int tickStep = d < 0.5f * e ? 50 : 10;
    if (d > 2.0f * e)
        labelStep = tickStep = 10;
    if (d > 5.0f * e)
        labelStep = tickStep = 5;
    if (d > 10.0f * e) {
        labelStep = 2;
        tickStep = 1;
    }
    if (d > 30.0f * e)
        labelStep = tickStep = 1;
    long long start;
    if (d > 30.0f * e) {
        start = 40LL * static_cast<long long>(range);
    } else {
        // k is the range rounded down to a whole number of ticks, and multiplying it keeps the
        // start on the tick grid. Starting well above the range covers a zero line below the pane,
        // where larger values become visible.
        const long long k = static_cast<long long>(range / static_cast<float>(tickStep)) * tickStep;
        start = labelStep < 5 ? 40 * k : 10 * k;
    }

    const COLORREF tickColour = TickPenColourAt(dc, left + 4, top + 4);
    dc->SelectObject(tickColour == RGB(0, 0, 0) ? &PenBlack : &PenWhite);
    // m is the gap between label and right edge, n the lift that sets the text about level with
    // its tick. A font height of 23 gives 7 and 13.
    const int m = static_cast<int>(0.33f * AxisFontHeight);
    const int n = static_cast<int>(0.6f * AxisFontHeight);
    // Values above the top give no tick: begin near the top, on the same step grid.
    const long long topValue = static_cast<long long>(std::floor((zeroY - top + 1) / d)) + tickStep;
    // Skips the invisible values in one step. With top 100, zeroY 400, d = 3 and step 10, topValue
    // is 100 + 10 = 110, and a start of 1000 drops by 89 ticks to 110.
    if (start > topValue)
        start -= ((start - topValue) / tickStep) * tickStep;
    char text[32];
    // Values fall, so y moves down the pane and the first tick at or below the bottom ends the
    // loop. The limit of -range ends it when the bottom is not reached.
    for (long long v = start; static_cast<float>(v) > -range; v -= tickStep) {
        const int y = zeroY - static_cast<int>(static_cast<float>(v) * d);
        if (y >= bottom)
            break;
        if (y < top)
            continue;
        int length = (2 * m) / 3;
        // The remainder is 0 for negative multiples as well, so labels continue below the zero
        // line.
        if (v % labelStep == 0) {
            length += 2;
            // Within 8 pixels of either end the tick is drawn without its label, which would stick
            // out of the pane.
            if (y >= top + 8 && y < bottom - 8) {
                // The flag changes only the text: value 50 is shown as 0.50 while steps and
                // positions stay the same.
                if (HundredthsFlag)
                    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v) / 100.0);
                else
                    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(v));
                const std::wstring label(text, text + std::char_traits<char>::length(text));
                dc->TextOut(right - m, y - n, label);
            }
        }
        dc->MoveTo(right - 1, y);
        dc->LineTo(right - length, y);
    }
    dc->SelectObject(&PenBlack);
    return d;
}

// Depth grows downwards: values below the zero line are negative in the loop and printed with the
// sign turned. With a null dc only the pixels per unit come back.
float CDrawKit::DrawDepthScale(CDC* dc, int left, int top, int right, int bottom, int zeroY, float range,
                               float sizeFactor)
{
    const float d = static_cast<float>(bottom - top) / range;
    if (dc == nullptr)
        return d;
    dc->SetTextAlign(TA_RIGHT | TA_TOP);
    dc->SetBkMode(TRANSPARENT);
    dc->SelectObject(&PenGrey);
    dc->Rectangle(left, top - 1, right, bottom + 2);
    // The unit picture is drawn before the range check, so frame and unit appear even when no
    // ticks can be.
    if (m_iconStripLoaded) {
        constexpr IconStrip::Cut unit = IconStrip::DepthUnit;
        dc->StretchBlt(left + 1, top + static_cast<int>(90.0f * sizeFactor),
                       static_cast<int>(static_cast<float>(unit.width) * sizeFactor),
                       static_cast<int>(static_cast<float>(unit.height) * sizeFactor), &IconStripDC, unit.x,
                       unit.y, unit.width, unit.height);
    }
    if (!UsableRange(range, d))
        return d;

    const AxisSteps steps = DepthAxisSteps(d, false);
    const int q = steps.divisor;
    // Counted in 1/q units like the loop. Range 16 at d = 25 has q = 10 and tick 1, so the start
    // is 16 * 10 * 1 * 4 = 640; with zeroY at top it is then cut to 1.
    long long start = static_cast<long long>(range / static_cast<float>(steps.tick)) * q * steps.tick * 4;
    const COLORREF tickColour = TickPenColourAt(dc, left + 4, top + 4);
    dc->SelectObject(tickColour == RGB(0, 0, 0) ? &PenBlack : &PenWhite);
    const int labelRight = right - static_cast<int>(0.33f * AxisFontHeight);
    const int labelLift = static_cast<int>(0.5f * AxisFontHeight);
    const long long topValue = static_cast<long long>(std::floor((zeroY - top + 1) * q / d)) + steps.tick;
    if (start > topValue)
        start -= ((start - topValue) / steps.tick) * steps.tick;
    char text[32];
    // The limit reaches twice the range below zero, which leaves room for a zero line above the
    // pane.
    for (long long v = start; static_cast<float>(v) > -2.0f * range * static_cast<float>(q);
         v -= steps.tick) {
        // The product is cut to whole pixels before the division by q. At d = 25 with q = 10, v =
        // -5 gives -125 / 10 = -12, so the label 0.5 sits 12 pixels below zeroY.
        const int y = zeroY - static_cast<int>(static_cast<float>(v) * d) / q;
        if (y >= bottom)
            break;
        if (y < top)
            continue;
        int length = 4;
        if (v % steps.label == 0) {
            length = 6;
            if (y >= top + 8 && y < bottom - 8) {
                std::snprintf(text, sizeof text, steps.format, static_cast<double>(-v) / q);  // 0, never "-0"
                const std::wstring label(text, text + std::char_traits<char>::length(text));
                dc->TextOut(labelRight, y - labelLift, label);
            }
        }
        dc->MoveTo(right - 1, y);
        dc->LineTo(right - length, y);
    }
    return d;
}

float CDrawKit::DrawScaleV2(CDC* dc, int left, int top, int right, int bottom, int zeroX, float range)
{
    // The range spans zeroX to right, not the full width; the strip from left to zeroX gets no
    // ticks.
    const float d = static_cast<float>(right - zeroX) / range;
    if (dc == nullptr)
        return d;
    dc->SetTextAlign(TA_CENTER | TA_TOP);
    dc->SetBkMode(TRANSPARENT);
    // The pixel is read before the frame is drawn, so it shows the earlier background; the
    // vertical axes read theirs after the frame.
    const COLORREF tickColour = TickPenColourAt(dc, left + 4, top + 4);
    dc->Rectangle(left, top, right + 1, bottom);
    if (!UsableRange(range, d))
        return d;

    const AxisSteps steps = DepthAxisSteps(d, true);
    const int q = steps.divisor;
    dc->SelectObject(tickColour == RGB(0, 0, 0) ? &PenBlack : &PenWhite);
    long long start = static_cast<long long>(-4.0f * range * static_cast<float>(q));
    // Values left of the zero x give no tick: begin just before them on the same grid.
    const long long leftValue = -static_cast<long long>(std::ceil(q / d)) - steps.tick;
    // With d = 250 and q = 10, leftValue is -1 - 1 = -2, so for range 4 the start moves from -160
    // to -2 and two values are skipped before zero.
    if (start < leftValue)
        start += ((leftValue - start) / steps.tick) * steps.tick;
    char text[32];
    // Values rise, so x moves right and the first tick at or past the right edge ends the loop.
    for (long long v = start; static_cast<float>(v) < range * static_cast<float>(q); v += steps.tick) {
        const int x = zeroX + static_cast<int>(static_cast<float>(v) * d) / q;
        if (x >= right)
            break;
        if (x < zeroX)
            continue;
        int length = 4;
        if (v % steps.label == 0) {
            length = 6;
            // The left margin counts from left, not zeroX, so the zero label appears once zeroX is
            // at least 8 pixels inside the frame.
            if (x >= left + 8 && x < right - 8) {
                std::snprintf(text, sizeof text, steps.format, static_cast<double>(v) / q);
                const std::wstring label(text, text + std::char_traits<char>::length(text));
                // Centred alignment makes x the middle of the text, which puts the label right
                // under its tick.
                dc->TextOut(x, top + 5, label);
            }
        }
        dc->MoveTo(x, top);
        dc->LineTo(x, top + length);
    }
    return d;
}
