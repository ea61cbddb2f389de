// Drawing of the Doppler panel: background, message, envelope trace and the
// spectrum copies.
#include "doppler/DopplerView.h"

#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "doppler/AudioOutput.h"
#include "doppler/DopplerChannel.h"
#include "doppler/SpectrumImage.h"
#include "platform/Gdi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// Paints the Doppler panel, and does nothing when the device context is null or drawing is
// switched off globally. A full repaint fills the background first, because the frame, spectrum,
// buttons and time axis are then laid over it. The envelope trace instead adds a short run of
// recent points, pairing screen columns from one ring with heights from another. Spectrum copies
// are clipped to the bitmap and scaled vertically only.
constexpr COLORREF MessageBackground = RGB(216, 0, 0);
constexpr COLORREF MessageForeground = RGB(255, 255, 255);
constexpr COLORREF EnvelopeColour = RGB(255, 255, 255);
constexpr int TracePoints = 9;

bool CanDraw(CDC* dc) { return dc && g_DrawingEnabled; }
}  // namespace

void CDopplerView::DrawPanel(CDC* dc)
{
    if (!CanDraw(dc))
        return;
    // Set before the DopplerShown test, so the panel's lower edge is updated even while the
    // instrument is hidden.
    PanelBottom = ButtonBottom + 7;
    // The strip right of the panel ends at the page column, which the page draws.
    const int clientWidth = g_pDrawKit && g_pDrawKit->SplitX > 0 ? g_pDrawKit->SplitX : ClientWidth;
    dc->FillSolidRect(CRect(PanelLeft + 1, ImageTop - 1, PanelRight + 2, PanelBottom), PanelColour);
    if (!DopplerShown)
        return;
    // The strip ends at AnatomyPaneWidth if that lies beyond the panel, but not past clientWidth.
    // With PanelRight 1000, a pane of 1500 and a client of 1920, columns 1002 to 1499 are filled.
    if (clientWidth > PanelRight + 2)
        dc->FillSolidRect(
            CRect(PanelRight + 2, ImageTop - 1,
                  std::min(clientWidth, AnatomyPaneWidth > PanelRight ? AnatomyPaneWidth : clientWidth),
                  PanelBottom),
            PanelColour);
    DrawFrame(dc);
    RedrawSpectrum(dc);
    DrawButtonBar(dc);
    DrawTimeAxis(dc);
}

void CDopplerView::DrawMessage(CDC* dc)
{
    // With the default duration of 64 the text is drawn while the countdown is 32 or more.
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
    // Read once per call, so both channels lift the pen for the whole call. From 12, a full call
    // leaves 3, the next leaves 0, and the third draws lines.
    const bool skip = TraceSkip > 0;
    auto trace = [&](const CDopplerChannel* c, int zero, int top, int bottom, bool countSkip) {
        for (int j = 0; j < TracePoints; ++j) {
            // The mask also wraps negative indices, as the ring size is a power of two. With a lag
            // of 12 the points lie 20 to 12 entries back.
            const int x =
                SpectrumLeft + ColumnRing[(ColumnRingIndex - TraceLag - 8 + j) & (ColumnRingSize - 1)];
            if (x > X - 16)
                break;
            const float h = c->EnvelopeHistory[(HistoryIndex - 9 + j) & (EnvelopeHistorySize - 1)];
            const int y = std::clamp(zero - static_cast<int>(h * RowScale), top + 1, bottom - 1);
            // A point at SpectrumLeft starts a new sweep; a line to it would cross the picture.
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
    // The local pen must be deselected before its destructor deletes it.
    dc->SelectObject(old);
}

// The frame, scales, readouts, buttons and cursor are drawn in DopplerPanelDraw.cpp
// and DopplerFreeze.cpp.

void CDopplerView::CopySpectrumColumns(CDC* dc, int firstColumn, int width, int sourceRow, int rowCount,
                                       int destX, int destY, int destHeight)
{
    if (!CanDraw(dc) || !Spectrum)
        return;
    firstColumn = std::clamp(firstColumn, 0, SpectrumBitmapWidth);
    // A start column at the bitmap's right edge leaves width 0, which the test below rejects.
    width = std::min(width, SpectrumBitmapWidth - firstColumn);
    sourceRow = std::clamp(sourceRow, 0, SpectrumBitmapHeight);
    rowCount = std::min(rowCount, SpectrumBitmapHeight - sourceRow);
    if (width <= 0 || rowCount <= 0 || destHeight <= 0)
        return;
    dc->StretchDIBits(destX, destY, width, destHeight, firstColumn, sourceRow, width, rowCount,
                      Spectrum->Bits, &Spectrum->Bitmapinfo, DIB_RGB_COLORS, SRCCOPY);
}
