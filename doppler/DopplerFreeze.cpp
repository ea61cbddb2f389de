// Freezing: the rings are rotated so that the newest shown sample ends at the
// ring's end, the visible sweep is rendered again from them, and a horizontal
// cursor reads a velocity off the frozen spectrum.
#include "doppler/DopplerView.h"

#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/Helpers.h"
#include "doppler/AudioOutput.h"
#include "doppler/DopplerChannel.h"
#include "doppler/Emb.h"
#include "doppler/SpectrumImage.h"
#include "model/CirculationModel.h"
#include "monitoring/Trd.h"
#include "platform/Gdi.h"

#include <algorithm>

namespace {

constexpr int FrozenPrimeColumns = 16;               // columns that prime the envelope before a rebuild
constexpr int RebuildMaxValues = IqRingSize - 1024;  // history a rebuild may read at most
constexpr int FrozenMModeLag = 12;                   // newest M-mode column behind SpectrumColumn
constexpr float CursorBinFactor = 0.504f;            // bins per cursor pixel at scale 1 (two rows a bin)
constexpr float PiCap = 9.99f;
constexpr int MModeFirstRow = ChannelBandRows;  // rows 256..511 hold the M-mode picture

}  // namespace

void CDopplerView::SetFreeze(CDC* dc, int frozen)
{
    frozen = frozen ? 1 : 0;
    // A second freeze would turn the rings again and lose the frozen sweep.
    if (frozen && Frozen)
        return;
    if (frozen && Trd && Trd->Shown && !Trd->SahMode) {
        ShowMessage(dc, LangText(TextFreezeRefused), 2);
        return;
    }
    Frozen = frozen;
    if (Model)
        Model->StopFlag = frozen;
    if (Trd) {
        Trd->AvgGrabbed = -1;
        Trd->AvgX = 0;
    }
    if (!frozen) {
        SpectrumColumn = 0;
        if (Audio && Audio->Created && !(Model && Model->FastMode))
            Audio->Restart();
        RawWindowStart = 0;
        CursorActive = 0;
        // The measuring cursor goes with the freeze; the sweep then writes over the old picture.
        RepaintCursorBand(dc, false);
        if (DualDisplay)
            RepaintCursorBand(dc, true);
        DrawButtonBar(dc);
        if (Trd) {
            Trd->DisplayPosition = Trd->WritePosition;
            Trd->RedrawRequest = 4;
        }
        return;
    }
    DrawButtonBar(dc);
    HistoryIndex = 0;
    const int start = RingReadIndex & IqPairMask;
    RotateRing(IqRing1, start);
    EmbolusRingIndex = (EmbolusRingIndex - start) & IqRingMask;
    if (DualDisplay)
        RotateRing(IqRing2, start);
    if (Emb && Emb->RawShown)
        Emb->DrawRawFrame(dc);
    if (MModeDisplay)
        RearrangeFrozenMMode();
    RebuildFrozen(dc);
    if (Audio) {
        Audio->Stop();
        Audio->Playing = 0;
    }
    if (Trd) {
        Trd->DisplayPosition = Trd->WritePosition;
        if (Trd->Shown)
            Trd->RedrawRequest = 4;
    }
    if (Emb && Emb->RawShown)
        Emb->DrawRawSignal(dc, EmbolusMarkerX + 1);
}

// The M-mode sweep is turned so that its newest column lands at the sweep's last
// column W - 9 and the older ones follow leftward.
void CDopplerView::RearrangeFrozenMMode()
{
    if (!Spectrum)
        return;
    const int W = SweepWidth();
    const int n = W - 8;  // columns 0..W - 9
    if (n <= 0)
        return;
    const int newest = ((SpectrumColumn - FrozenMModeLag) % n + n) % n;
    const int clearFrom = std::max(0, W - 17);
    for (int row = MModeFirstRow; row < SpectrumBitmapHeight; ++row) {
        uint8_t* bits = Spectrum->Row(row);
        std::fill(bits + clearFrom, bits + n, uint8_t{0});
        std::rotate(bits, bits + (newest + 1) % n, bits + n);
    }
}

void CDopplerView::RebuildFrozen(CDC* dc)
{
    if (!Frozen)
        return;
    const int W = SweepWidth();
    CursorVelocity = 0;
    EmbolusMarkerX = -1;
    if (Spectrum && W > 8)
        Spectrum->ClearRows(0, ChannelBandRows, 0, W - 8);
    SweepRestartCountdown = FrozenPrimeColumns;
    RingWriteIndex = IqPairMask;
    SpectrumColumn = 0;
    // Never reach back further than the ring holds (wide panels at slow sweeps):
    // the picture then shows only the columns the history has.
    const int span = std::min((FrozenPrimeColumns + W) * std::max(1, Hop) * 2, RebuildMaxValues);
    RingReadIndex = (-span) & IqPairMask;
    // The last embolus is marked again when the rebuilt history holds its start.
    EmbolusMarkerPending =
        EmbolusAge < IqRingSize && ((EmbolusRingIndex - RingReadIndex) & IqRingMask) < span ? 1 : 0;
    for (CDopplerChannel* c : {Channel1, Channel2}) {
        if (!c)
            continue;
        c->ResetBeatAccumulators();
        c->HistoryCount = 0;
    }
    ResetFrozenDetector();
    ProcessSpectra(dc);
    for (CDopplerChannel* c : {Channel1, DualDisplay ? Channel2 : nullptr}) {
        if (c && c->HistoryCount > 1)
            c->ShowIndices(MedianOf(c->MeanHistory, c->HistoryCount),
                           std::min(PiCap, MedianOf(c->PiHistory, c->HistoryCount)), dc);
    }
}

float CDopplerView::CursorVelocityAt(int y, bool upperBand) const
{
    const int zero = upperBand ? ZeroLine2 : ZeroLine1;
    return static_cast<float>(zero - y) * VelocityPerBin * CursorBinFactor / RowScale;
}

// Copies a channel band from the picture to the window again, over the
// cursor's width; that removes a cursor line drawn on it.
void CDopplerView::RepaintCursorBand(CDC* dc, bool upper)
{
    if (!dc || !g_DrawingEnabled || !DopplerShown)
        return;
    const int width = std::min(PanelRight - RightMargin - SpectrumLeft - 16, SpectrumBitmapWidth);
    const int top = upper ? ImageTop : Channel1Top;
    int sourceRow = upper ? ChannelBandRows : 0;
    int rows = ChannelBandRows;
    int height = SpectrumHeight;
    if (!upper && MessageCountdown > 0) {
        sourceRow += MessageRows;
        rows -= MessageRows;
        height -= MessageBand;
    }
    CopySpectrumColumns(dc, 0, width, sourceRow, rows, SpectrumLeft, top, height);
}

void CDopplerView::DrawCursor(CDC* dc, int x, int y)
{
    if (!Frozen || !CursorActive)
        return;
    const int bandTop = DualDisplay ? ImageTop : Channel1Top;
    if (x < SpectrumLeft || x >= PanelRight - RightMargin - 16 || y < bandTop || y > Channel1Bottom)
        return;
    const bool upper = DualDisplay && y < Channel1Top;
    CursorVelocity = CursorVelocityAt(y, upper);
    const int side = upper ? 1 : 0;
    if (dc && g_DrawingEnabled && DopplerShown) {
        // The band again from the picture (that removes the last cursor line), then the line.
        const int width = std::min(PanelRight - RightMargin - SpectrumLeft - 16, SpectrumBitmapWidth);
        RepaintCursorBand(dc, upper);
        const int saved = dc->SaveDC();
        static CPen fallback(PS_SOLID, 1, RGB(255, 255, 80));
        dc->SelectObject(g_pDrawKit && g_pDrawKit->PenYellow.GetSafeHandle() ? &g_pDrawKit->PenYellow
                                                                             : &fallback);
        dc->MoveTo(SpectrumLeft, y);
        dc->LineTo(SpectrumLeft + std::max(0, width), y);
        dc->RestoreDC(saved);
    }
    DrawReadout(dc, side, ReadoutMean, CursorVelocity);
    DrawReadout(dc, side, ReadoutPi, 0.0f);
}

int CDopplerView::RawSignalStart(int selectedX, int traceWidth, int zoom) const
{
    constexpr int PairsBeforeCentre = 128;
    int start = RawWindowStart;
    if (Frozen)
        start = 2 * std::max(1, Hop) * (selectedX - SpectrumLeft) + SweepStartIndex -
            std::max(0, traceWidth) / (2 * std::max(1, zoom));
    // An odd start would swap the quadrature and in-phase traces.
    return (start - PairsBeforeCentre) & IqPairMask;
}
