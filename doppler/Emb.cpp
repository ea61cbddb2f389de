// Emboli generator settings and their "_emb_" commands, the path table, and
// the raw-signal view: layout, frame, traces, the marker band on the frozen
// spectrum and the view's pointer input.
#include "doppler/Emb.h"

#include "anatomy/ACmd.h"
#include "anatomy/Img.h"
#include "app/kit/CommandTokens.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/IconStrip.h"
#include "doppler/DopplerView.h"
#include "model/CompartmentNames.h"
#include "monitoring/Trd.h"
#include "monitoring/WaveDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

using namespace Compartment;

namespace {

struct EmbPath {
    int length;
    int compartments[5];
};

// Embolus paths by code (low 4 bits): compartments along the course.
constexpr EmbPath EmbPathTable[] = {
    {0, {}},
    {5, {SiphR, IcatR, McasR, Mca1R, Mca2R}},  // siphon, terminal ICA, MCA
    {4, {SiphR, IcatR, Aca1R, Aca2R}},         // siphon, terminal ICA, ACA
    {5, {Va3L, BaS, Basilar, Pca1R, Pca2R}},   // left VA, basilar, right PCA
    {5, {Va3L, BaS, Basilar, Pca1L, Pca2L}},   // left VA, basilar, left PCA
};

// Bit of the path code that selects the left side (paths 1 and 2 only).
constexpr int EmbLeftSideBit = 0x10;

// Generator ranges.
constexpr float MaxRate_per_min = 60.0f;
constexpr float MaxEbr_dB = 30.0f;
constexpr float MinDynamicRange_dB = 20.0f, MaxDynamicRange_dB = 75.0f;
constexpr int MaxRegion = 4;
// Echo amplitude at 0 dB and clip limit at 0 dB (amplitude units of the synthesis).
constexpr float AmplitudeAt0dB = 0.05f;
constexpr float ClipLimitAt0dB = 50.0f;
// "_embdemo_": a shower of clearly audible emboli from both anterior circulations.
constexpr float DemoEbr_dB = 12.0f, DemoRate_per_min = 20.0f;
constexpr int DemoRegion = 1;

// Raw view geometry and input.
constexpr int SelectableFromX = 48;      // a column x at or left of this keeps the last selection
constexpr int MarkersFromX = 64;         // no marker band for a selection left of this
constexpr int MarkerBandLines = 10;      // lines of the marker band at the spectrum's bottom
constexpr int MarkerTopY = 8;            // the marker lines reach up to this y
constexpr int TraceGapBelowButtons = 8;  // px between the button bar and the traces
constexpr int InfoIconSize_px = 50;      // the info icon, drawn 1 px inside the area's corner
constexpr int UnitLabelX = 30;           // x of the "ms" label
constexpr int MinorTick_px = 3, MajorTick_px = 6;
constexpr int MajorTickMs = 5, LabelTickMs = 10;
constexpr int VerticalDragThreshold_px = 4;
constexpr float ScalePerDragPixel = 0.01f;  // relative scale change per pixel of vertical drag
constexpr int ZoomDragStep_px = 40;         // horizontal drag per zoom step
constexpr float MinPinchDy_px = 32.0f;      // smallest vertical finger distance a pinch measures from
constexpr float PinchZoomOut = 0.75f, PinchZoomIn = 1.25f;
// Per cent of the 16-bit half scale per sample unit: the scale's labels.
constexpr float PercentPerUnit = 200.0f / 65535.0f;
constexpr COLORREF TextColour = RGB(255, 224, 224);
constexpr COLORREF FrameColour = RGB(112, 112, 112);
constexpr COLORREF TraceBackColour = RGB(0, 0, 0);
constexpr COLORREF QuadratureColour = RGB(255, 255, 80);
constexpr COLORREF InPhaseColour = RGB(128, 192, 240);
constexpr COLORREF MarkerColour = RGB(255, 160, 0);

using View = std::wstring_view;

bool CanDraw(CDC* dc) { return dc && g_DrawingEnabled; }

int ClientHeight(const CDopplerView* v)
{
    if (g_pDrawKit)
        return g_pDrawKit->ClientHeight;
    return v ? v->ClientHeight : 1080;
}

}  // namespace

CEmb::CEmb() { SetPath(1); }

void CEmb::SetSiblings(CDopplerView* dopplerView, CSpectrumImage* spectrum, CDopplerChannel* channel1,
                       CDopplerChannel* channel2, CCirculationModel* model, CWaveDisplay* waveDisplay,
                       CTrd* trd, CACmd* acmd)
{
    m_pDopplerView = dopplerView;
    m_pSpectrum = spectrum;
    m_pChannel1 = channel1;
    m_pChannel2 = channel2;
    m_pModel = model;
    m_pWaveDisplay = waveDisplay;
    m_pTrd = trd;
    m_pACmd = acmd;
}

void CEmb::SetPath(int code)
{
    PathCode = code;
    const int path = code & 0x0f;
    std::fill(std::begin(Path), std::end(Path), 0);
    PathLength = 0;
    if (path < 1 || path > 4)
        return;
    const EmbPath& p = EmbPathTable[path];
    const int side = ((code & EmbLeftSideBit) && path <= 2) ? 1 : 0;
    for (int i = 0; i < p.length; ++i)
        Path[i] = p.compartments[i] + side;
    PathLength = p.length;
}

// ---------------------------------------------------------------- commands

int CEmb::SetGenerator(const wchar_t* part, float value)
{
    if (!part)
        return 0;
    const View text(part);
    const bool control = HasKey(text, L"_ctrl_");
    int handled = 0;
    // The number after the key, or the control value.
    auto number = [&](int at, std::wstring_view key) {
        return control ? value : FloatAfterKey(text, at, key);
    };
    if (const int at = FindKey(text, L"_freq="); at >= 0) {
        Rate = LimitValue(number(at, L"_freq="), 0.0f, MaxRate_per_min);
        handled = 1;
        if (control)
            return 1;
    }
    if (const int at = FindKey(text, L"_ebr="); at >= 0) {
        Ebr_dB = LimitValue(number(at, L"_ebr="), 0.0f, MaxEbr_dB);
        Amplitude = std::pow(10.0f, Ebr_dB * 0.05f) * AmplitudeAt0dB;
        handled = 1;
        if (control)
            return 1;
    }
    if (const int at = FindKey(text, L"_dr="); at >= 0) {
        DynamicRange_dB = LimitValue(number(at, L"_dr="), MinDynamicRange_dB, MaxDynamicRange_dB);
        ClipLimit = std::pow(10.0f, DynamicRange_dB * 0.05f) * ClipLimitAt0dB;
        handled = 1;
        if (control)
            return 1;
    }
    if (const int at = FindKey(text, L"_region="); at >= 0) {
        const int n = IntAfterKey(text, at, L"_region=");
        if (n >= 0 && n <= MaxRegion)
            Region = n;
        handled = 1;
    }
    return handled;
}

int CEmb::OnEmbCommand(CDC* dc, const wchar_t* part)
{
    if (!part)
        return 0;
    if (SetGenerator(part, 0.0f))
        return 1;
    const View text(part);
    if (HasKey(text, L"_rstc_")) {
        EmbolusCount = SecondCount = 0;
        return 1;
    }
    if (HasKey(text, L"_decsw_") || HasKey(text, L"_incsw_")) {
        SetZoom(dc, Zoom + (HasKey(text, L"_incsw_") ? 1 : -1));
        return 1;
    }
    if (HasKey(text, L"_incy_") || HasKey(text, L"_decy_")) {
        SetScales(dc, HasKey(text, L"_incy_") ? Scale[0] * 0.5f : Scale[0] * 2.0f);
        return 1;
    }
    if (HasKey(text, L"_noemb_")) {
        Ebr_dB = 0.0f;
        Amplitude = AmplitudeAt0dB;
    }
    if (HasKey(text, L"_redo_"))
        g_ToolRefresh = 1;
    if (HasKey(text, L"_embdemo_")) {
        Ebr_dB = DemoEbr_dB;
        Amplitude = std::pow(10.0f, DemoEbr_dB * 0.05f) * AmplitudeAt0dB;
        Rate = DemoRate_per_min;
        Region = DemoRegion;
    }
    int at = FindKey(text, L"_showraw=");
    const wchar_t* displayKey = L"_showraw=";
    if (at < 0) {
        at = FindKey(text, L"_display=");
        displayKey = L"_display=";
    }
    if (at >= 0) {
        const int n = IntAfterKey(text, at, displayKey);
        const int shown = SwitchValue(n, RawShown);
        const bool otherDisplay = (m_pTrd && m_pTrd->Shown) || (m_pWaveDisplay && m_pWaveDisplay->Shown);
        if (shown && otherDisplay) {
            RawShown = 0;
            if (m_pDopplerView)
                m_pDopplerView->ShowMessage(dc, RawRefusedText, 0);
            return 0;
        }
        SetShown(dc, shown);
        return 1;
    }
    if (const int p = FindKey(text, L"_path="); p >= 0)
        SetPath(IntAfterKey(text, p, L"_path="));
    return 0;
}

void CEmb::SetShown(CDC* /*dc*/, int shown)
{
    const int was = RawShown;
    RawShown = shown;
    if (g_pActiveImg)
        g_pActiveImg->Shown = shown ? 0 : 1;
    if (m_pACmd) {
        // The diagram panel gives the raw view its place and comes back with the picture.
        if (shown && !was) {
            m_diagramWasShown = m_pACmd->Shown;
            m_pACmd->Shown = 0;
        } else if (!shown && was) {
            m_pACmd->Shown = m_diagramWasShown;
            m_diagramWasShown = 0;
        }
    }
    g_LayoutId = 0;
    FullRedrawRequest = 1;
}

void CEmb::SetZoom(CDC* dc, int zoom)
{
    zoom = std::clamp(zoom, RawMinZoom, RawMaxZoom);
    if (zoom == Zoom)
        return;
    Zoom = zoom;
    DrawRawSignal(dc, 0);
}

void CEmb::SetScales(CDC* dc, float scale)
{
    scale = LimitValue(scale, RawMinScale, RawMaxScale);
    if (scale == Scale[0] && scale == Scale[1])
        return;
    Scale[0] = Scale[1] = scale;
    DrawRawSignal(dc, 0);
}

// ---------------------------------------------------------------- raw view

void CEmb::LayoutRaw()
{
    const CDopplerView* v = m_pDopplerView;
    TraceLeft = RawTraceLeft_px;
    TraceRight = v ? v->PanelRight : 0;
    RawTop = (v ? v->ButtonBottom : 0) + TraceGapBelowButtons;
    RawBottom = std::max(RawTop + 2, ClientHeight(v) - TimeBandHeight - 1);
    ZeroLine = (RawTop + RawBottom) / 2;
}

void CEmb::DrawRawFrame(CDC* dc)
{
    if (!RawShown)
        return;
    LayoutRaw();
    MarkerX[0] = MarkerX[1] = 0;
    if (!CanDraw(dc) || TraceRight <= TraceLeft)
        return;
    CPen framePen(PS_SOLID, 1, FrameColour);
    CBrush back(TraceBackColour);
    DcState state(dc);
    dc->SelectObject(&framePen);
    dc->SelectObject(&back);
    dc->Rectangle(TraceLeft, RawTop, TraceRight + 1, RawBottom + 1);
    dc->MoveTo(TraceLeft, ZeroLine);
    dc->LineTo(TraceRight, ZeroLine);
    DrawTimeBand(dc);

    // The scale: per cent of the 16-bit half scale.
    if (g_pDrawKit) {
        CDrawKit& kit = *g_pDrawKit;
        if (kit.BrushPanel.GetSafeHandle())
            dc->SelectObject(&kit.BrushPanel);
        if (kit.FontAxis.GetSafeHandle())
            dc->SelectObject(&kit.FontAxis);
        dc->SetTextColor(TextColour);
        const float range = static_cast<float>(RawBottom - RawTop) / Scale[0] * PercentPerUnit;
        kit.DrawScaleV(dc, 1, RawTop, TraceLeft - 1, RawBottom, ZeroLine, range);
    }

    InfoRect = CRect(TraceRight - InfoIconSize_px - 1, RawBottom - InfoIconSize_px - 1, TraceRight - 1,
                     RawBottom - 1);
    if (g_pDrawKit && g_pDrawKit->IconStripLoaded()) {
        const IconStrip::Cut& c = IconStrip::RawInfo;
        dc->StretchBlt(InfoRect.left, InfoRect.top, InfoRect.Width(), InfoRect.Height(),
                       &g_pDrawKit->IconStripDC, c.x, c.y, c.width, c.height);
    }
}

// Millisecond ticks under the traces: one millisecond is zoom x PRF / 1000 pixels.
void CEmb::DrawTimeBand(CDC* dc)
{
    const float prf = m_pDopplerView ? m_pDopplerView->Prf : 6000.0f;
    const float msStep = std::max(1.0f, static_cast<float>(Zoom) * prf / 1000.0f);
    const int bandTop = RawBottom + 1;
    static CPen tickPen(PS_SOLID, 1, TextColour);
    dc->SelectObject(&tickPen);
    dc->SetTextColor(TextColour);
    dc->SetBkMode(TRANSPARENT);
    if (g_pDrawKit && g_pDrawKit->FontSmallCaption.GetSafeHandle())
        dc->SelectObject(&g_pDrawKit->FontSmallCaption);
    dc->SetTextAlign(TA_CENTER | TA_TOP);
    int ms = 0;
    for (float fx = static_cast<float>(TraceLeft); fx < static_cast<float>(TraceRight); fx += msStep, ++ms) {
        const int x = static_cast<int>(fx);
        const int length = ms % MajorTickMs == 0 ? MajorTick_px : MinorTick_px;
        dc->MoveTo(x, bandTop);
        dc->LineTo(x, bandTop + length);
        if (ms % LabelTickMs == 0)
            dc->TextOut(x, bandTop + MajorTick_px, std::to_wstring(ms));
    }
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    dc->TextOut(UnitLabelX, bandTop + MajorTick_px, std::wstring(L"ms"));
}

// First ring index of the traces: around the selected column of the frozen
// spectrum, else around the last embolus.
int CEmb::RingStart() const
{
    const CDopplerView* v = m_pDopplerView;
    if (!v)
        return 0;
    return v->RawSignalStart(SelectedX, TraceRight - TraceLeft, Zoom);
}

void CEmb::DrawTrace(CDC* dc, int parity, float scale, CPen* pen)
{
    const CDopplerView* v = m_pDopplerView;
    int position = (RingStart() + parity) & IqRingMask;
    int n = 0;
    m_trace[n++] = CPoint(TraceLeft, ZeroLine);
    for (int x = TraceLeft; x < TraceRight && n < RawMaxTracePoints; x += Zoom) {
        const float value = static_cast<float>(v->IqRing1[position]);
        const int y = std::clamp(ZeroLine - static_cast<int>(value * scale), RawTop + 1, RawBottom - 1);
        m_trace[n++] = CPoint(x, y);
        position = (position + 2) & IqRingMask;
    }
    dc->SelectObject(pen);
    dc->Polyline(m_trace, n);
}

void CEmb::DrawRawSignal(CDC* dc, int x)
{
    if (!RawShown)
        return;
    if (x > SelectableFromX)
        SelectedX = x;
    DrawRawFrame(dc);
    CDopplerView* v = m_pDopplerView;
    if (!v)
        return;
    if (CanDraw(dc) && TraceRight > TraceLeft) {
        CPen quadrature(PS_SOLID, 1, QuadratureColour);
        CPen inPhase(PS_SOLID, 1, InPhaseColour);
        DcState state(dc);
        DrawTrace(dc, 0, Scale[0], &quadrature);
        DrawTrace(dc, 1, Scale[1], &inPhase);
    }
    if (v->Frozen) {
        if (SelectedX > TraceLeft) {
            const int half = (TraceRight / (Zoom * std::max(1, v->Hop))) / 2;
            MarkerX[0] = SelectedX - half;
            MarkerX[1] = SelectedX + half;
        } else {
            MarkerX[0] = MarkerX[1] = 0;
        }
        v->RebuildFrozen(dc);
    } else {
        MarkerX[0] = MarkerX[1] = 0;
    }
}

void CEmb::DrawRawMarkers(CDC* dc)
{
    if (SelectedX < MarkersFromX || !CanDraw(dc) || !m_pDopplerView)
        return;
    const CDopplerView& v = *m_pDopplerView;
    CPen pen(PS_SOLID, 1, MarkerColour);
    DcState state(dc);
    dc->SelectObject(&pen);
    const int bottom = v.Channel1Bottom;
    for (int k = 1; k <= MarkerBandLines; ++k) {
        dc->MoveTo(MarkerX[0], bottom - k);
        dc->LineTo(MarkerX[1], bottom - k);
    }
    for (int x : MarkerX) {
        dc->MoveTo(x, bottom - MarkerBandLines);
        dc->LineTo(x, MarkerTopY);
    }
}

// ---------------------------------------------------------------- input

void CEmb::HandleLButtonDown(CDC* /*dc*/, int x, int y)
{
    if (!RawShown)
        return;
    Down = CPoint(x, y);
    if (InfoRect.Width() > 0 && InfoRect.PtInRect(CPoint(x, y))) {
        HelpRequest = 1;
        return;
    }
    // A press on the view itself starts a drag; one above it (spectrum, buttons) does not.
    if (x < TraceRight && y > RawTop) {
        ScaleDrag = 1;
        KeptScale = Scale[0];
        KeptZoom = Zoom;
    }
}

void CEmb::HandleMouseMove(CDC* dc, int x, int y)
{
    if (!RawShown || !ScaleDrag)
        return;
    const int dx = x - Down.x, dy = y - Down.y;
    if (std::abs(dy) > VerticalDragThreshold_px && std::abs(dx) < std::abs(dy)) {
        if (x < TraceRight && y > RawTop)
            SetScales(dc, KeptScale * (1.0f - static_cast<float>(dy) * ScalePerDragPixel));
        return;
    }
    if (std::abs(dx) > std::abs(dy) && std::abs(dx) > ZoomDragStep_px) {
        SetZoom(dc, Zoom + (dx < 0 ? -1 : 1));
        Down = CPoint(x, y);
    }
}

void CEmb::StartPinch(int x0, int y0, int x1, int y1)
{
    if (!RawShown)
        return;
    Down = CPoint((x0 + x1) >> 1, (y0 + y1) >> 1);
    PinchLastDx = static_cast<float>(std::abs(x1 - x0));
    PinchStartDy = std::max(static_cast<float>(std::abs(y1 - y0)), MinPinchDy_px);
    KeptScale = Scale[0];
    KeptZoom = Zoom;
    ScaleDrag = 1;
}

void CEmb::HandleTwoFingerMove(CDC* dc, int x1, int y1, int x2, int y2)
{
    if (!RawShown || !ScaleDrag)
        return;
    const int split = g_pDrawKit ? g_pDrawKit->SplitX : TraceRight;
    if (x1 >= split || x2 >= split)
        return;
    Down = CPoint((x1 + x2) >> 1, (y1 + y2) >> 1);
    const float dx = static_cast<float>(std::abs(x2 - x1));
    const float dy = static_cast<float>(std::abs(y2 - y1));
    if (dy > dx) {
        SetScales(dc, KeptScale * dy / PinchStartDy);
        return;
    }
    // Fingers on one vertical line give no distance to compare with: the next one counts.
    if (PinchLastDx < 1.0f) {
        PinchLastDx = dx;
        return;
    }
    const float ratio = dx / PinchLastDx;
    if (ratio < PinchZoomOut || ratio > PinchZoomIn) {
        SetZoom(dc, Zoom + (ratio < PinchZoomOut ? -1 : 1));
        PinchLastDx = dx;
    }
}
