#include "monitoring/Cbf.h"

#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/Settings.h"
#include "platform/Picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

int g_CbfShown = 0;

namespace {

constexpr const wchar_t* Caption = L"rCBF ml/min 100g";
constexpr const wchar_t* TissuePicture = L"Img/CBF.png";

// Tissue classes by colour and the weight per class unit.
constexpr int ClassCsf = 1000, ClassWhite = 2000, ClassDeepGrey = 3000, ClassCortex = 4000;
constexpr float WeightPerClass = 0.02f;
constexpr int CsfBlueOverGreen = 65;     // B - G at least this: cerebrospinal fluid
constexpr int WhiteGreenOverRed = 41;    // G - R at least this: white matter
constexpr int CortexRedOverGreen = 101;  // R - G at least this: cortex
constexpr int OutsideMeanBelow = 4;      // a mean below this: outside the brain

// Territories: the midline column, the posterior and anterior boundaries.
constexpr int MidlineX = 64;
constexpr int PosteriorTopY = 75;
constexpr int PosteriorHalfWidth = 28;
constexpr int AnteriorBottomY = 40;
constexpr int AnteriorSlopeDivisor = 3;

// Smoothing: gains of the two-pole recursion and its damping.
constexpr float SmoothGain = 0.25f;
constexpr float SmoothDamping = 0.9f;
// Colour index per smoothed value.
constexpr float ColourPerValue = 0.00588f;

// Image layout (image pixels; rows counted from the bottom).
constexpr int MapImageRowTop = 164;  // map row y goes into image row 164 - y
constexpr int MapImageColumn = 34;   // map column x goes into image column 34 + x
constexpr int BarColumns = 24;       // colour bar: columns 0..23
constexpr int BarFirstRow = 40, BarLastRow = 171;
constexpr int BarRowsPerColour = 4;
constexpr int ImagePixelsPerMetre = 4000;

// Window layout: the image part shown, its place and scale.
constexpr float DrawScale = 1.9f;
constexpr int MapDestX = 20, MapDestY = 0;
constexpr int MapSourceX = 20, MapSourceY = 12;
constexpr int MapSizeInImage = 192;
constexpr int MapSourceSize = MapSizeInImage - 36;  // 156
constexpr int MapDestSize = static_cast<int>(MapSourceSize * DrawScale);
constexpr int LegendMargin = 20;
constexpr int LegendTextRight = 18;
constexpr int LegendBottom = static_cast<int>(MapSourceSize * DrawScale) + 8;
constexpr int LegendSteps = 8;  // 10, 20 .. 80

// Placement: the frame rectangle of the window (caption and borders included).
constexpr int PlacedHeight = static_cast<int>((MapSizeInImage - 40) * DrawScale);  // 288
constexpr int FrameBorders = 6;
constexpr int FrameCaption = 26;

// Where the six flows are written (unscaled), right-aligned for the right
// hemisphere and left-aligned for the left one.
struct FlowLabel {
    int territory;
    int x, y;
    bool rightAligned;
};
constexpr FlowLabel FlowLabels[6] = {
    {CbfRightGroup + CbfMiddle, 160, 68, true},     {CbfRightGroup + CbfAnterior, 136, 8, true},
    {CbfRightGroup + CbfPosterior, 132, 126, true}, {CbfLeftGroup + CbfMiddle, 20, 68, false},
    {CbfLeftGroup + CbfAnterior, 44, 8, false},     {CbfLeftGroup + CbfPosterior, 48, 126, false},
};

constexpr COLORREF FlowTextColour = RGB(255, 240, 240);
constexpr COLORREF LegendTextColour = RGB(240, 240, 240);

// The 32 flow colours, from no flow (black) over blue, cyan, green and yellow to red and white-pink.
constexpr BYTE FlowPalette[CbfFlowColours][3] = {
    {0, 0, 0},       {0, 0, 60},      {0, 0, 100},   {0, 0, 160},   {0, 0, 240},   {0, 70, 255},
    {0, 100, 255},   {0, 130, 255},   {0, 160, 255}, {0, 180, 255}, {0, 200, 255}, {0, 200, 160},
    {0, 200, 128},   {0, 220, 80},    {0, 240, 0},   {60, 255, 0},  {100, 255, 0}, {130, 255, 0},
    {160, 255, 0},   {180, 255, 0},   {200, 255, 0}, {230, 255, 0}, {255, 210, 0}, {255, 180, 0},
    {255, 160, 0},   {255, 130, 0},   {255, 100, 0}, {255, 60, 0},  {255, 40, 50}, {255, 0, 100},
    {255, 100, 200}, {255, 200, 255},
};
constexpr int GreyRampStep = 8;

// One line of the map smoothed in place: count samples from start, stride apart.
void SmoothLine(float* data, int start, int stride, int count)
{
    float s = 0.0f, v = 0.0f;
    for (int i = 0, at = start; i < count; ++i, at += stride) {
        s += (data[at] - v) * SmoothGain;
        v += (s - SmoothDamping * v) * SmoothGain;
        // Limited to 0..8000 (a value that is not a number gives 0).
        v = v > CbfValueMax ? CbfValueMax : (v >= 0.0f ? v : 0.0f);
        data[at] = v;
    }
}

}  // namespace

CCbf::CCbf() { InitPalette(); }

CCbf::~CCbf() { m_window.Destroy(); }

bool CCbf::Create()
{
    if (Created)
        return true;
    if (!m_window.Create(Caption, WindowWidth, WindowHeight, this))
        return false;
    m_window.Show(false);
    Created = 1;
    return true;
}

void CCbf::InitPalette()
{
    BITMAPINFOHEADER& h = ImageInfo.bmiHeader;
    h = BITMAPINFOHEADER{};
    h.biWidth = CbfImageSize;
    h.biHeight = CbfImageSize;
    h.biPlanes = 1;
    h.biBitCount = 8;
    h.biCompression = BI_RGB;
    h.biXPelsPerMeter = h.biYPelsPerMeter = ImagePixelsPerMetre;
    h.biClrUsed = CbfPaletteSize;
    for (RGBQUAD& q : ImageInfo.bmiColors)
        q = RGBQUAD{};
    for (int i = 0; i < CbfFlowColours; ++i) {
        ImageInfo.bmiColors[i].rgbRed = FlowPalette[i][0];
        ImageInfo.bmiColors[i].rgbGreen = FlowPalette[i][1];
        ImageInfo.bmiColors[i].rgbBlue = FlowPalette[i][2];
    }
    for (int i = CbfFlowColours; i < CbfPaletteSize; ++i) {
        const BYTE grey =
            static_cast<BYTE>(i == CbfPaletteSize - 1 ? 255 : (i - CbfFlowColours) * GreyRampStep);
        ImageInfo.bmiColors[i].rgbRed = ImageInfo.bmiColors[i].rgbGreen = ImageInfo.bmiColors[i].rgbBlue =
            grey;
    }

    std::fill(std::begin(Image), std::end(Image), uint8_t{0});
    // The colour bar reads at most the last flow colour (its top rows would reach past it).
    for (int row = BarFirstRow; row <= BarLastRow; ++row) {
        const int index = std::min((row - BarFirstRow) / BarRowsPerColour, CbfFlowColours - 1);
        std::fill_n(Image + row * CbfImageSize, BarColumns, static_cast<uint8_t>(index));
    }
    PaletteReady = 1;
}

// ---------------------------------------------------------------- window

void CCbf::PlaceWindow(int leftX)
{
    if (PlaceCountdown <= 0)
        return;
    --PlaceCountdown;
    WindowLeft = leftX;
    WindowTop = 0;
    if (!Created)
        return;
    // The frame rectangle (left, 0) - (left + 6 + h + 38, h + 26) around a client of the window's size.
    const int frameWidth = FrameBorders + PlacedHeight + static_cast<int>(LegendMargin * DrawScale);
    const int frameHeight = PlacedHeight + FrameCaption;
    const CRect client = g_pDrawKit ? g_pDrawKit->ClientRect : CRect();
    m_window.MoveWindow(client.left + WindowLeft, client.top + WindowTop, frameWidth - FrameBorders,
                        frameHeight - FrameCaption);
    m_window.Show(g_CbfShown && !IsHeadless());
}

void CCbf::ShowWindow(int show)
{
    g_CbfShown = show ? 1 : 0;
    if (Created)
        m_window.Show(g_CbfShown && !IsHeadless());
}

void CCbf::OnPaint(CDC& dc)
{
    if (!TissueRead)
        LoadTissueMap();
    DrawMap(&dc);
    DrawLegend(&dc);
}

BOOL CCbf::OnClose()
{
    g_CbfShown = 0;
    g_ToolRefresh = 1;
    return TRUE;
}

// ---------------------------------------------------------------- tissue

int CCbf::TissueClass(int red, int green, int blue)
{
    if (blue - green >= CsfBlueOverGreen)
        return ClassCsf;
    if (green - red >= WhiteGreenOverRed)
        return ClassWhite;
    if (red - green >= CortexRedOverGreen)
        return ClassCortex;
    if ((red + green + blue) / 3 < OutsideMeanBelow)
        return 0;
    return ClassDeepGrey;
}

bool CCbf::LoadTissueMap()
{
    TissueRead = 1;
    const std::shared_ptr<CPicture> picture = CPicture::FromFile(GetProgramFolder() + TissuePicture, true);
    if (!picture || picture->IsNull())
        return false;
    const int w = picture->GetWidth(), h = picture->GetHeight();
    for (int y = 0; y < CbfMapSize; ++y) {
        for (int x = 0; x < CbfMapSize; ++x) {
            // The picture scaled to 128 x 128 over black (nearest pixel).
            const ARGB c = picture->GetPixel(x * w / CbfMapSize, y * h / CbfMapSize);
            const int a = GetAlpha(c);
            const int r = static_cast<int>((c >> 16) & 0xFF) * a / 255;
            const int g = static_cast<int>((c >> 8) & 0xFF) * a / 255;
            const int b = static_cast<int>(c & 0xFF) * a / 255;
            TissueWeight[y * CbfMapSize + x] = static_cast<float>(TissueClass(r, g, b)) * WeightPerClass;
        }
    }
    return true;
}

// ---------------------------------------------------------------- map

int CCbf::TerritoryAt(int x, int y)
{
    const int c = std::abs(x - MidlineX);
    const int group = x < MidlineX ? CbfLeftGroup : CbfRightGroup;
    int territory = CbfMiddle;
    if (y > PosteriorTopY && c < PosteriorHalfWidth)
        territory = CbfPosterior;
    else if (y < AnteriorBottomY - c / AnteriorSlopeDivisor)
        territory = CbfAnterior;
    return group + territory;
}

int CCbf::ColourIndex(float value)
{
    const float v = value > CbfValueMax ? CbfValueMax : (value >= 0.0f ? value : 0.0f);
    return std::min(static_cast<int>(v * ColourPerValue), CbfFlowColours - 1);
}

void CCbf::ComputeMap()
{
    for (int y = 0; y < CbfMapSize; ++y)
        for (int x = 0; x < CbfMapSize; ++x)
            MapValue[y * CbfMapSize + x] =
                TerritoryFlow[TerritoryAt(x, y)] * TissueWeight[y * CbfMapSize + x];
    for (int x = 0; x < CbfMapSize; ++x)
        SmoothLine(MapValue, x, CbfMapSize, CbfMapSize);
    for (int y = 0; y < CbfMapSize; ++y)
        SmoothLine(MapValue, y * CbfMapSize, 1, CbfMapSize);
    for (int y = 0; y < CbfMapSize; ++y)
        SmoothLine(MapValue, y * CbfMapSize + CbfMapSize - 1, -1, CbfMapSize);
    for (int y = 0; y < CbfMapSize; ++y) {
        uint8_t* row = Image + (MapImageRowTop - y) * CbfImageSize + MapImageColumn;
        for (int x = 0; x < CbfMapSize; ++x)
            row[x] = static_cast<uint8_t>(ColourIndex(MapValue[y * CbfMapSize + x]));
    }
}

void CCbf::UpdateMap()
{
    ++MapUpdates;
    // Headless the window is never painted, so the first map reads the tissue picture too.
    if (!TissueRead)
        LoadTissueMap();
    ComputeMap();
    if (!Created)
        return;
    DrawMap(m_window.GetDC());
    m_window.Present();
}

void CCbf::DrawMap(CDC* dc) const
{
    if (!dc || !dc->GetSafeHdc())
        return;
    dc->SetStretchBltMode(COLORONCOLOR);
    dc->StretchDIBits(MapDestX, MapDestY, MapDestSize, MapDestSize, MapSourceX, MapSourceY, MapSourceSize,
                      MapSourceSize, Image, &ImageInfo, DIB_RGB_COLORS, SRCCOPY);
    DrawFlows(dc);
}

void CCbf::DrawFlows(CDC* dc) const
{
    if (g_pDrawKit)
        dc->SelectObject(&g_pDrawKit->FontAxis);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(FlowTextColour);
    for (const FlowLabel& label : FlowLabels) {
        dc->SetTextAlign((label.rightAligned ? TA_RIGHT : TA_LEFT) | TA_TOP);
        const float flow = TerritoryFlow[label.territory];
        const std::wstring text = std::to_wstring(std::isfinite(flow) ? static_cast<int>(flow) : 0);
        dc->TextOut(static_cast<int>(label.x * DrawScale), static_cast<int>(label.y * DrawScale), text);
    }
}

void CCbf::DrawLegend(CDC* dc)
{
    if (!dc || !dc->GetSafeHdc() || !g_pDrawKit)
        return;
    CDrawKit& kit = *g_pDrawKit;
    dc->SelectObject(&kit.PenBlack);
    for (int x = 0; x <= LegendMargin; ++x) {
        dc->MoveTo(x, 0);
        dc->LineTo(x, LegendBottom + 1);
    }
    dc->SelectObject(&kit.FontSmallCaption);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(LegendTextColour);
    dc->SetTextAlign(TA_RIGHT | TA_TOP);
    for (int k = 1; k <= LegendSteps; ++k) {
        const int y = static_cast<int>(static_cast<float>(MapSourceSize - 16 * k - 20) * DrawScale) + 1;
        dc->TextOut(LegendTextRight, y, std::to_wstring(10 * k));
    }
}
