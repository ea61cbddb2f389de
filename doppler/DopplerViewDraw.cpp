// Drawing of the Doppler panel: background, message, envelope trace and the simple
// frame, readouts and button bar (the full artwork comes with the panel drawing work).
#include "doppler/DopplerView.h"

#include "app/DrawKit.h"
#include "app/Globals.h"
#include "doppler/AudioOutput.h"
#include "doppler/DopplerChannel.h"
#include "doppler/SpectrumImage.h"
#include "platform/Gdi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
constexpr COLORREF MessageBackground = RGB(216, 0, 0);
constexpr COLORREF MessageForeground = RGB(255, 255, 255);
constexpr COLORREF PanelBackground = RGB(34, 64, 79);
constexpr COLORREF ValueColour = RGB(248, 248, 208);
constexpr COLORREF EnvelopeColour = RGB(255, 255, 255);
constexpr int TracePoints = 9;

bool CanDraw(CDC* dc) { return dc && g_DrawingEnabled; }
}  // namespace

void CDopplerView::DrawPanel(CDC* dc)
{
    if (!CanDraw(dc))
        return;
    PanelBottom = ButtonBottom + 7;
    const int clientWidth = g_pDrawKit ? g_pDrawKit->ClientWidth : ClientWidth;
    dc->FillSolidRect(CRect(PanelLeft + 1, ImageTop - 1, PanelRight + 2, PanelBottom), PanelBackground);
    if (!DopplerShown)
        return;
    if (clientWidth > PanelRight + 2)
        dc->FillSolidRect(CRect(PanelRight + 2, ImageTop - 1, std::min(clientWidth, AnatomyPaneWidth > PanelRight ? AnatomyPaneWidth : clientWidth), PanelBottom), PanelBackground);
    DrawFrame(dc);
    RedrawSpectrum(dc);
    DrawButtonBar(dc);
    DrawTimeAxis(dc);
}

void CDopplerView::DrawMessage(CDC* dc)
{
    if (!CanDraw(dc) || MessageCountdown < MessageDuration / 2 || MessageText.empty())
        return;
    const int oldMode = dc->SetBkMode(OPAQUE);
    const COLORREF oldBk = dc->SetBkColor(MessageBackground);
    const COLORREF oldText = dc->SetTextColor(MessageForeground);
    const UINT oldAlign = dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
    CFont* oldFont = g_pDrawKit ? dc->SelectObject(&g_pDrawKit->FontFixed17) : nullptr;
    dc->TextOut(SpectrumLeft + 4, Channel1Bottom, MessageText);
    if (oldFont)
        dc->SelectObject(oldFont);
    dc->SetTextAlign(oldAlign);
    dc->SetTextColor(oldText);
    dc->SetBkColor(oldBk);
    dc->SetBkMode(oldMode);
}

void CDopplerView::DrawEnvelopeTrace(CDC* dc)
{
    if (!CanDraw(dc) || !DopplerShown || !Channel1)
        return;
    const int X = PanelRight - RightMargin;
    CPen pen(PS_SOLID, 1, EnvelopeColour);
    CPen* old = dc->SelectObject(&pen);
    const bool skip = TraceSkip > 0;
    auto trace = [&](const CDopplerChannel* c, int zero, int top, int bottom, bool countSkip) {
        for (int j = 0; j < TracePoints; ++j) {
            const int x = SpectrumLeft + ColumnRing[(ColumnRingIndex - TraceLag - 8 + j) & (ColumnRingSize - 1)];
            if (x > X - 16)
                break;
            const float h = c->EnvelopeHistory[(HistoryIndex - 9 + j) & (EnvelopeHistorySize - 1)];
            const int y = std::clamp(zero - static_cast<int>(h * SpectrumScale), top + 1, bottom - 1);
            if (j == 0 || x == SpectrumLeft || skip)
                dc->MoveTo(x, y);
            else
                dc->LineTo(x, y);
            if (countSkip && TraceSkip > 0)
                --TraceSkip;
        }
    };
    trace(Channel1, ZeroLine1, Channel1Top, Channel1Bottom, true);
    if (DualDisplay && Channel2)
        trace(Channel2, ZeroLine2, ImageTop, Channel1Top, false);
    dc->SelectObject(old);
}

void CDopplerView::DrawFrame(CDC* dc)
{
    if (!CanDraw(dc) || !DopplerShown)
        return;
    // Zero lines of the spectrum bands.
    CPen pen(PS_SOLID, 1, RGB(128, 128, 128));
    CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(SpectrumLeft - 6, ZeroLine1);
    dc->LineTo(SpectrumLeft, ZeroLine1);
    if (DualDisplay) {
        dc->MoveTo(SpectrumLeft - 6, ZeroLine2);
        dc->LineTo(SpectrumLeft, ZeroLine2);
    }
    dc->SelectObject(old);
}

void CDopplerView::DrawTimeAxis(CDC* dc) { (void)dc; }

void CDopplerView::DrawClock(CDC* dc, int seconds) { (void)dc; (void)seconds; }

void CDopplerView::DrawReadout(CDC* dc, int side, int slotCode, float value)
{
    const int s = std::clamp(side, 0, 1);
    const int slot = slotCode == 18 ? 2 : std::clamp(slotCode, 0, 3);
    Readout[s][slot] = value;
    ReadoutCode[s][slot] = slotCode;
    if (!CanDraw(dc) || !DopplerShown)
        return;
    char text[32] = "";
    if (slotCode == 18)
        text[0] = 0;
    else if (slot == 2 && value >= 9.985f && value < 9.9999f)
        std::snprintf(text, sizeof text, ">%.2f", value);
    else
        std::snprintf(text, sizeof text, slot == 2 ? "%.2f" : "%.0f", value);
    const int x = PanelRight - RightMargin + 6;
    const int bandTop = (DualDisplay && s == 1) ? ImageTop : Channel1Top;
    const int y = bandTop + 8 + slot * 28;
    dc->FillSolidRect(CRect(x, y, PanelRight, y + 24), PanelBackground);
    const COLORREF oldText = dc->SetTextColor(ValueColour);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    std::wstring w(text, text + std::strlen(text));
    dc->TextOut(x, y, w);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldText);
}

void CDopplerView::BuildLabels() {}

void CDopplerView::DrawProbeIcon(CDC* dc) { (void)dc; }

std::wstring CDopplerView::GetParamText(int button)
{
    switch (button) {
    case 0: return DepthText;
    case 1: return SampleVolumeText;
    case 3: return PrfText;
    case 6: return std::to_wstring(28 - GainIndex);
    case 7: return PowerText;
    case 8: return Muted ? L"Muted" : std::to_wstring(Audio ? Audio->VolumeIndex : 0);
    default: return L"";
    }
}

void CDopplerView::DrawParamButton(CDC* dc, int button) { (void)dc; (void)button; }

void CDopplerView::DrawButtonBar(CDC* dc)
{
    if (!CanDraw(dc) || !DopplerShown)
        return;
    dc->FillSolidRect(CRect(SpectrumLeft, ButtonTop, PanelRight, ButtonBottom), RGB(80, 88, 96));
    ButtonRedraw = 0;
}

void CDopplerView::DrawCursor(CDC* dc, int x, int y) { (void)dc; (void)x; (void)y; }

void CDopplerView::CopySpectrumColumns(CDC* dc, int firstColumn, int width, int sourceRow, int rowCount, int destX,
                                       int destY, int destHeight)
{
    if (!CanDraw(dc) || !Spectrum)
        return;
    firstColumn = std::clamp(firstColumn, 0, SpectrumBitmapWidth);
    width = std::min(width, SpectrumBitmapWidth - firstColumn);
    sourceRow = std::clamp(sourceRow, 0, SpectrumBitmapHeight);
    rowCount = std::min(rowCount, SpectrumBitmapHeight - sourceRow);
    if (width <= 0 || rowCount <= 0 || destHeight <= 0)
        return;
    dc->StretchDIBits(destX, destY, width, destHeight, firstColumn, sourceRow, width, rowCount, Spectrum->Bits,
                      &Spectrum->Bitmapinfo, DIB_RGB_COLORS, SRCCOPY);
}
