// Doppler panel: construction, settings keys, layout, the spectrum pass, the panel
// message and freezing.
#include "doppler/DopplerView.h"

#include "anatomy/Img.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/Language.h"
#include "app/kit/Settings.h"
#include "doppler/AudioOutput.h"
#include "doppler/DopplerChannel.h"
#include "doppler/Emb.h"
#include "doppler/SpectrumImage.h"
#include "model/CirculationModel.h"
#include "monitoring/Trd.h"
#include "platform/Gdi.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const float PrfTable[PrfCount] = {2000, 2500,  3000,  4000,  5000,  6000,  7000, 8000,
                                  9000, 10000, 11000, 12000, 13000, 14000, 15000};
const float SweepRateTable[SweepRateCount] = {36, 60, 100, 180, 300, 500, 700};
const float PowerTable[PowerStepCount] = {0, 1.85f, 3.75f, 7, 10, 20, 40, 65, 95, 130, 195, 320};

// An index outside the table gives the first entry, 2000.
float PrfFromIndex(int index) { return index >= 0 && index < PrfCount ? PrfTable[index] : PrfTable[0]; }

namespace {

// A column reads 128 pairs, which are 256 values, so a backlog above 300 always holds a complete
// block.
constexpr int MinColumnLag = 300;       // values of backlog below which no column is due
constexpr int ReaderJumpLag = 0x10000;  // a larger backlog is dropped while running
constexpr int ReaderJumpBack = 512;     // values behind the writer after a jump
constexpr int MaxColumnsPerCall = 9;    // columns per call while running
constexpr int GroupColumns = 8;         // columns copied to the window at a time
// With the cursor shown, 10 columns are copied instead of 8, and offset 9 is the last of them.
constexpr int CursorColumnOffset = 9;   // play-cursor line ahead of the copied group
constexpr uint8_t CursorColour = 24;
constexpr uint8_t SeparatorColour = 52;
constexpr uint8_t FrameColourUpper = 24;
constexpr uint8_t FrameColourLower = 16;

// Returns the fallback when the key is missing. The optional flag reports whether the key exists,
// so a caller can tell a missing key from a value out of range.
int IniValue(const char* key, int fallback, bool* present = nullptr)
{
    int v = fallback;
    const bool found = IniReadInt(key, &v);
    if (present)
        *present = found;
    return found ? v : fallback;
}

int PaletteBaseForMap(int map) { return map == 1 ? 32 : map == 2 ? 192 : 0; }

}  // namespace

CDopplerView::CDopplerView()
{
    std::memset(IqRing1, 0, sizeof IqRing1);
    std::memset(IqRing2, 0, sizeof IqRing2);

    bool present = false;
    const int fft = IniValue("fftsize=", 100, &present);
    // A value of 150 gives scale 1.5 and a missing key gives 1.0 through the fallback. A value out
    // of range selects a scale from the screen width: 1600 px gives 1.6, held between 1 and 2.
    if (fft >= 100 && fft <= 200) {
        SpectrumScale = static_cast<float>(fft) / 100.0f;
    } else if (present) {
        const int screen = g_pDrawKit
            ? (g_pDrawKit->ScreenWidth > 0 ? g_pDrawKit->ScreenWidth : g_pDrawKit->ClientWidth)
            : ClientWidth;
        SpectrumScale = std::clamp(static_cast<float>(screen) / 1000.0f, 1.0f, 2.0f);
    }
    SpectrumScaleCopy = SpectrumScale;
    const int kyvi = IniValue("kyvisize=", 100, &present);
    // Works like the spectrum size, except that a value out of range takes over the spectrum
    // scale.
    if (kyvi >= 100 && kyvi <= 200)
        KyviZoom = ColourImageScale = static_cast<float>(kyvi) / 100.0f;
    else if (present)
        KyviZoom = ColourImageScale = SpectrumScale;
    Bidirectional = IniValue("bidir=", 0) != 0;
    ColourMapPulsed = IniValue("spectpw=", 0);
    ColourMapMMode = IniValue("spectmm=", 0);
    ColourMapColour = IniValue("spectcdi=", 1);
    ColourMapPower = IniValue("spectpwr=", 2);
    UseIcons = IniValue("useicons=", 0) != 0;
    ShowPi = ShowPiSaved = IniValue("showpi=", 0) != 0;

    // The panel starts with the pulsed colour map; a number outside 0 to 2 falls back to map 0.
    ColourMap = ColourMapPulsed >= 0 && ColourMapPulsed < 3 ? ColourMapPulsed : 0;
    PaletteBase = PaletteBaseForMap(ColourMap);
    // This must come before the next line, which divides by the RowScale set here.
    FitSpectrumHeight();
    MessageRows = static_cast<int>(MessageBand / RowScale);
    EnvelopeLeak = 0.025f;
    PeakDecay = 0.004f;
    Refractory = RefractoryColumns = 40;
}

// Connects the panel to the objects it works with. The pointers are stored as given, and methods
// here test for null before using them. The side index tells each channel which half of the dual
// display it belongs to.
void CDopplerView::SetSiblings(CDopplerChannel* channel1, CDopplerChannel* channel2, CCirculationModel* model,
                               CAudioOutput* audio, CSpectrumImage* spectrum, CEmb* emb, CACmd* acmd,
                               CTrd* trd, CWaveDisplay* wave, CMsg* msg)
{
    Channel1 = channel1;
    Channel2 = channel2;
    MModeChannel = channel1;
    Model = model;
    Audio = audio;
    Spectrum = spectrum;
    Emb = emb;
    ACmd = acmd;
    Trd = trd;
    Wave = wave;
    Msg = msg;
    if (Channel1)
        Channel1->SideIndex = 0;
    if (Channel2)
        Channel2->SideIndex = 1;
}

// ---------------------------------------------------------------- lifecycle

void CDopplerView::Init(CDC* dc)
{
    if (g_pDrawKit)
        g_pDrawKit->CreateLabelFonts(1.0f, 0);
    // The sizes have to exist before anything is drawn or stepped. The argument makes the layout
    // read the pane share from the settings as well.
    Layout(true);
    BuildLabels();
    BuildLevelSteps(MModeLevel, static_cast<int>(std::size(MModeLevel)));
    // A zero in the last table entry is taken to mean that the table is not built yet, so a second
    // Init does not build it again.
    if (Spectrum && Spectrum->PowerToDecibel[MaxPowerIndex] == 0)
        Spectrum->BuildLevelLookup(LevelFactor, static_cast<uint8_t>(PaletteBase));
    if (!Frozen) {
        PrfIndex = std::clamp(PrfIndex, 0, PrfCount - 1);
        Prf = PrfTable[PrfIndex];
        SetPrf(Prf, dc);
    }
    // Steps of zero change no setting; they apply the stored one.
    StepPower(dc, 0);
    if (!Frozen && Audio)
        Audio->SetVolumeIndex(Audio->VolumeIndex);
    LimitPrf();
    BuildKyviScanConversion();
    SampleVolumeGates = 1;
    StepSampleVolume(dc, 0);
    if (CDopplerChannel* c = ActiveChannel())
        SetBaseline(dc, c->BaselineRows, c);
}

void CDopplerView::ResetDefaults(CDC* dc)
{
    // The demo is ended first, before the display mode and the settings below are changed.
    if (g_pActiveImg && g_pActiveImg->DemoState > 0)
        g_pActiveImg->SetPwDemoMode(dc, 0);
    // The M-mode, colour-image and bilateral displays go back to the pulsed display with its layout.
    if (MModeDisplay || ColourImageMode || DualDisplay)
        SetPulsedMode(dc);
    DualDisplay = 0;
    ActiveSide = 0;
    EnvelopeTraceShown = 1;
    PrfIndex = DefaultPrfIndex;
    PowerIndex = 6;
    GainIndex = 16;
    SampleVolumeGates = StoredGates = 1;
    StepPower(dc, 0);
    // While frozen only the index goes back to its default; Prf keeps its value and SetPrf is not
    // called.
    if (!Frozen) {
        Prf = PrfTable[DefaultPrfIndex];
        SetPrf(Prf, dc);
    }
    StepDepth(dc, 0);
    StepGain(dc, 0);
    // Both baselines are reset, not just that of the active side.
    for (CDopplerChannel* c : {Channel1, Channel2}) {
        if (c) {
            c->BaselineRows = 0;
            SetBaseline(dc, 0, c);
        }
    }
    StepSampleVolume(dc, 0);
    if (Audio && Audio->Created)
        Audio->Start();
}

// Stores the size used when there is no draw kit. Negative values become 0, and the caller has to
// run Layout for the change to take effect.
void CDopplerView::SetClientSize(int width, int height)
{
    ClientWidth = std::max(0, width);
    ClientHeight = std::max(0, height);
}

// Computes the panel geometry from top to bottom, each value building on earlier ones, so the
// order of the steps matters. It depends on the display mode and the baselines and has to run
// again after either changes.
void CDopplerView::Layout(bool rereadPaneShare)
{
    const int clientWidth = g_pDrawKit ? g_pDrawKit->ClientWidth : ClientWidth;
    const float share = g_pDrawKit ? g_pDrawKit->DopplerShare : DopplerShare;
    // The width is cut to a multiple of 8, for example 1005 to 1000, to suit the copying in groups
    // of 8 columns.
    PanelRight = PanelWidth = static_cast<int>(clientWidth * share) & 0xFFF8;
    // The colour image shares the panel with the spectrum and never reaches into the page column or
    // over the anatomy picture below: its zoom is held where at least MinColourSpectrumWidth_px of
    // the panel stay for the spectrum and the image starts right of the anatomy pane.
    if (ColourImageMode) {
        const int left = std::max(MinColourSpectrumWidth_px, AnatomyPaneWidth + ColourImageGap_px);
        const float room =
            static_cast<float>(PanelWidth - left) / (KyviImagePxPerZoom * KyviScanConversion::Width);
        // KyviZoom keeps the wanted zoom and only the scale in use is reduced, so a wider panel
        // gives the image its size back. The minimum zoom wins even where the room is smaller.
        ColourImageScale = std::min(KyviZoom, std::max(MinFittedKyviZoom, room));
    } else {
        ColourImageScale = KyviZoom;
    }
    ImageWidth = static_cast<int>(ColourImageScale * KyviImagePxPerZoom * KyviScanConversion::Width);
    ImageHeight = static_cast<int>(ColourImageScale * KyviImagePxPerZoom * KyviScanConversion::Height);
    PanelLeft = 0;
    SpectrumColumn = 0;
    ImageTop = 2;
    Channel1Top = 2;
    // Scale 1 gives 56 and scale 1.5 gives 70, cut to 64, so the spectrum also starts on a
    // multiple of 8.
    SpectrumLeft = static_cast<int>((SpectrumScale + 1.0f) * 28.0f) & 0xFFF8;
    ButtonScale = static_cast<float>(PanelRight) / 728.0f;
    // The buttons grow with the panel but not beyond the spectrum scale, and they do not shrink
    // below 1: a panel of 1092 px gives 1.5, which a spectrum scale of 1.25 limits to 1.25.
    ButtonScale = ButtonScale < 1.0f ? 1.0f : std::min(ButtonScale, std::max(1.0f, SpectrumScale));
    // Needs ImageTop and ButtonScale from above and sets the SpectrumHeight and RowScale used
    // below.
    FitSpectrumHeight();
    MessageRows = static_cast<int>(MessageBand / RowScale);
    // With two bands the first channel moves to the lower one, and the upper one shows the M-mode
    // or the second channel.
    if (MModeDisplay || DualDisplay)
        Channel1Top = SpectrumHeight + 2;
    Channel1Bottom = SpectrumHeight + Channel1Top;
    const int b1 = Channel1 ? Channel1->BaselineRows : 0;
    const int b2 = Channel2 ? Channel2->BaselineRows : 0;
    // A positive baseline moves the zero line up: with a height of 256, a top of 2 and 32 rows at
    // RowScale 1, it lies at 2 + 128 - 32 = 98.
    ZeroLine1 = Channel1Top + SpectrumHeight / 2 - static_cast<int>(b1 * RowScale);
    ZeroLine2 = SpectrumHeight / 2 - static_cast<int>(b2 * RowScale) + 2;
    ButtonTop = Channel1Bottom + static_cast<int>(SpectrumScale * 28.0f);
    if (rereadPaneShare) {
        const int percent = IniValue("insosize=", 62);
        // "insosize=" is a percentage of the split x, as the anatomy view and the settings save use it.
        const int splitX = g_pDrawKit && g_pDrawKit->SplitX > 0 ? g_pDrawKit->SplitX : PanelWidth;
        // A share outside 21 to 79 percent counts as 62, so a split at 1000 px gives 620. Without
        // the reread, the earlier pane width stays.
        AnatomyPaneWidth = splitX * (percent >= 21 && percent <= 79 ? percent : 62) / 100;
    }
    ImageLeft = AnatomyPaneWidth + 40;
    ImageRight = ImageLeft + ImageWidth;
    // The image takes its width from the right end of the panel. This comes after the button
    // scale, which uses the full width, and before the compact test and the right margin, which
    // need the reduced one.
    if (ColourImageMode) {
        PanelRight -= ImageWidth;
        ImageLeft = PanelRight;
        ImageRight = ImageLeft + ImageWidth;
    }
    ButtonBottom = ButtonTop + static_cast<int>(ButtonScale * 104.0f);
    AnatomyTop = ButtonBottom + AnatomyGap_px;
    CompactButtons = 72 + static_cast<int>(ButtonCount * ButtonScale * 75.0f) >= PanelRight - SpectrumLeft;
    TimeAxisTop = Channel1Bottom;
    TimeAxisBottom = ButtonTop;
    // The right margin is needed before the first column (frame, readouts, rebuild).
    RightMargin = (PanelRight & 7) + (static_cast<int>((SpectrumScale + 0.75f) / 1.75f * 84.0f) & ~7);
}

// The spectrum bands keep their height (256 rows x SpectrumScale) while the whole panel takes at
// most MaxPanelHeightShare of the client height; below that the bands shrink so that the anatomy
// picture keeps a place under the buttons.
void CDopplerView::FitSpectrumHeight()
{
    SpectrumHeight = static_cast<int>(SpectrumScale * SpectrumRows);
    const int clientHeight =
        g_pDrawKit && g_pDrawKit->ClientHeight > 0 ? g_pDrawKit->ClientHeight : ClientHeight;
    // An unknown client height of 0 leaves the bands at full height.
    if (clientHeight > 0) {
        const int bands = (MModeDisplay || DualDisplay) ? 2 : 1;
        const int fixed = ImageTop + static_cast<int>(SpectrumScale * 28.0f) +
            static_cast<int>(ButtonScale * 104.0f) + AnatomyGap_px;
        const int available = static_cast<int>(clientHeight * MaxPanelHeightShare) - fixed;
        // With 400 px available, two bands of 256 shrink to 200 each and RowScale becomes about
        // 0.78. The minimum height wins even if the panel then takes more than its share.
        if (bands * SpectrumHeight > available)
            SpectrumHeight = std::max(MinSpectrumHeight_px, available / bands);
    }
    RowScale = static_cast<float>(SpectrumHeight) / SpectrumRows;
}

int CDopplerView::SweepWidth() const
{
    // SpectrumLeft is a multiple of 8, and the right margin contains the odd pixels of PanelRight,
    // so the width is a multiple of 8 too: at scale 1 a PanelRight of 1003 has a margin of 83 and
    // ends the sweep at 920.
    const int w = PanelRight - RightMargin - SpectrumLeft;
    return std::clamp(w, 0, SpectrumBitmapWidth);
}

// Falls back to the first channel when the second is missing. The result can still be null, so
// callers have to test it.
CDopplerChannel* CDopplerView::ActiveChannel() const
{
    return DualDisplay && ActiveSide == 1 && Channel2 ? Channel2 : Channel1;
}

float CDopplerView::LargestDepth() const
{
    float d = Channel1 ? Channel1->Depth : 44.0f;
    if (DualDisplay && Channel2)
        d = std::max(d, Channel2->Depth);
    return d;
}

// The text lives in one shared buffer, so the pointer is good only until the next call. Copy it
// before asking for another text.
const wchar_t* CDopplerView::LangText(int number) const
{
    static std::wstring text;
    text = GetLangText(number);
    return text.c_str();
}

// ---------------------------------------------------------------- spectrum pass

void CDopplerView::ComputeColumn(CDC* dc, CDopplerChannel* channel, const int16_t* ring, int rowOffset,
                                 float* power, int* levels)
{
    float re[FftSize], im[FftSize];
    // Reversing the sign of the imaginary part mirrors the spectrum about zero frequency, which
    // swaps the flow directions.
    const float sign = channel && channel->DirectionInverted ? -1.0f : 1.0f;
    // The block starts at the shared read index, which is not advanced here, so both channels
    // analyse the same stretch of time.
    int d = RingReadIndex & IqPairMask;
    for (int i = 0; i < FftSize; ++i) {
        re[i] = ring[d + 1] * SampleGain;
        im[i] = ring[d] * SampleGain * sign;
        d = (d + 2) & IqPairMask;
    }
    if (!Spectrum) {
        std::fill(power, power + FftSize, 0.0f);
        std::fill(levels, levels + FftSize, 0);
        return;
    }
    Spectrum->Transform(re, im, power);
    for (int k = 0; k < FftSize; ++k) {
        const int index = CSpectrumImage::PowerIndex(power[k]);
        // The caller gets the table index back in place of the raw power.
        power[k] = static_cast<float>(index);
        levels[k] = Spectrum->PowerToDecibel[index];
    }
    if (!channel)
        return;
    // The first channel's pass takes the beat and passes it to both channels, so the second
    // channel still finds its flag in the same column.
    if (rowOffset == 0 && g_NewBeat) {
        for (CDopplerChannel* c : {Channel1, Channel2})
            if (c)
                c->BeatFlag = 1;
        g_NewBeat = 0;
    }
    const float y = channel->DetectEnvelope(levels);
    // Two coupled integrators smooth the detected envelope. For a steady input S2 settles at the
    // input and S1 at the damping times it: an input of 40 with damping 1.4 ends at 40 and 56.
    channel->EnvelopeS1 += channel->EnvelopeRate * (y - channel->EnvelopeS2);
    channel->EnvelopeS2 +=
        channel->EnvelopeRate * (channel->EnvelopeS1 - channel->EnvelopeDamping * channel->EnvelopeS2);
    // A NaN or infinity would stay in the feedback for good, so both states start again from zero.
    if (!std::isfinite(channel->EnvelopeS1 + channel->EnvelopeS2))
        channel->EnvelopeS1 = channel->EnvelopeS2 = 0.0f;
    const float v = VelocityPerBin * channel->EnvelopeS2 * 0.5f;
    (rowOffset == 0 ? EnvelopeVelocity1 : EnvelopeVelocity2) = v;
    channel->AccumulateEnvelope(v, dc);
    channel->EnvelopeHistory[HistoryIndex & (EnvelopeHistorySize - 1)] = channel->EnvelopeS2;
}

void CDopplerView::ProcessSpectra(CDC* dc)
{
    const int W = SweepWidth();
    // A frozen pass rebuilds the sweep from its start, so the envelope history is refilled from
    // its first entry.
    if (Frozen)
        HistoryIndex = 0;
    // The mask keeps the distance right after the writer has wrapped to the start of the ring and
    // its index is below the reader's.
    const int lag = (RingWriteIndex - RingReadIndex) & IqPairMask;
    // After a long stall the old samples are skipped so that the picture catches up with the
    // present. The 512 values left are still enough for a column.
    if (lag > ReaderJumpLag && !Frozen)
        RingReadIndex = (RingWriteIndex - ReaderJumpBack) & IqPairMask;
    const bool due = lag > MinColumnLag;
    RingReadIndex &= IqPairMask;
    if (Spectrum)
        Spectrum->Hop = Hop;

    float power[FftSize];
    int levels[FftSize];
    // The loop condition does not change inside, so the loop ends through its breaks: column
    // limit, full frozen sweep or used-up backlog.
    for (int n = 1; due; ++n) {
        // A pending restart counts down in columns, not in calls, and then begins a new sweep at
        // the left.
        if (SweepRestartCountdown > 0 && --SweepRestartCountdown == 0) {
            SpectrumColumn = 0;
            SweepStartIndex = RingReadIndex;
        }
        // What is left over waits for the next call. A frozen display has no such limit, because
        // its picture has to be completed in one pass.
        if (!Frozen && n > MaxColumnsPerCall)
            break;
        ComputeColumn(dc, Channel1, IqRing1, 0, power, levels);
        PutSpectrumColumn(SpectrumColumn, 0, power);
        if (MModeDisplay) {
            UpdateMModeNoise();
            if (!Frozen)
                ComputeMModeColumn(SpectrumColumn);
        }
        if (DualDisplay) {
            // Both channels use the same buffers, so the first column must be in the bitmap before
            // this call overwrites them.
            ComputeColumn(dc, Channel2, IqRing2, ChannelBandRows, power, levels);
            PutSpectrumColumn(SpectrumColumn, ChannelBandRows, power);
        }
        HistoryIndex = (HistoryIndex + 1) & (EnvelopeHistorySize - 1);
        ColumnRing[ColumnRingIndex] = SpectrumColumn;
        ColumnRingIndex = (ColumnRingIndex + 1) & (ColumnRingSize - 1);
        LastColumnDrawn = SpectrumColumn;
        // The window is updated when columns 7, 15, 23 and so on are finished.
        if ((SpectrumColumn & 7) == 7)
            CopyGroup(dc, SpectrumColumn);
        SpectrumColumn += 1;
        if (SpectrumColumn >= W - GroupColumns) {
            if (Frozen)
                break;
            SpectrumColumn = 0;
            SweepStartIndex = RingReadIndex;
        }
        // The step counts pairs, hence the factor 2. A hop of 0 is raised to 1, otherwise the
        // reader would stand still.
        RingReadIndex = (RingReadIndex + 2 * std::max(1, Hop)) & IqPairMask;
        if (((RingWriteIndex - RingReadIndex) & IqPairMask) <= MinColumnLag)
            break;
    }
    if (Frozen && Emb && Emb->RawShown)
        Emb->DrawRawMarkers(dc);
}

// Appends samples to both rings, two values per pair, with count in single values. Values beyond
// 16 bits are limited instead of wrapping round. A missing source writes zeros so that the rings
// stay in step.
void CDopplerView::StoreSamples(const int* values1, const int* values2, int count)
{
    auto to16 = [](int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); };
    int index = RingWriteIndex & IqPairMask;
    for (int i = 0; i < count; ++i) {
        IqRing1[index] = values1 ? to16(values1[i]) : 0;
        IqRing2[index] = values2 ? to16(values2[i]) : 0;
        index = (index + 1) & IqRingMask;
    }
    RingWriteIndex = index;
    // The age stops at the ring size; by then the samples of the event have been overwritten.
    EmbolusAge = std::min(EmbolusAge + std::max(0, count), IqRingSize);
}

void CDopplerView::PutSpectrumColumn(int x, int rowOffset, const float* p)
{
    if (!Spectrum)
        return;
    CSpectrumImage& s = *Spectrum;
    const CDopplerChannel* channel = rowOffset == 0 ? Channel1 : Channel2;
    const int band = rowOffset == 0 ? 0 : ChannelBandRows;
    x = std::clamp(x, 0, SpectrumBitmapWidth - 1);
    const int b = channel ? std::clamp(channel->BaselineRows, -112, 112) : 0;
    // This is the row of zero frequency: 128 without a shift and 144 with a baseline of 16. Rows
    // wrap within the band, so the upper half of the bins, the negative frequencies, lands below
    // it.
    const int r0 = (b - 128) & 255;
    uint8_t* bits = s.Bits;
    auto put = [&](int row, uint8_t colour) {
        bits[(band + (row & 255)) * SpectrumBitmapWidth + x] = colour;
    };
    int index[FftSize];
    for (int k = 0; k < FftSize; ++k)
        index[k] = CSpectrumImage::PowerIndex(p[k]);
    const uint8_t* lut = s.PowerToColour;
    // Bin 0 is not shown; its two rows take the colour of bin 1.
    put(r0, lut[index[1]]);
    put(r0 + 1, lut[index[1]]);
    for (int i = 2; i < FftSize; ++i) {
        // Each bin gets one row of its own, with the mean of two neighbours in the row before it.
        // For i = 2 these are r0 + 3 and r0 + 2.
        put(r0 + 2 * i - 2, lut[(index[i] + index[i - 1]) / 2]);
        put(r0 + 2 * i - 1, lut[index[i]]);
    }
    put(r0 + 254, lut[index[127]]);
    put(r0 + 255, lut[0]);

    auto at = [&](int row) -> uint8_t& { return bits[row * SpectrumBitmapWidth + x]; };
    if (MModeDisplay)
        at(255) = SeparatorColour;
    if (DualDisplay) {
        at(255) = SeparatorColour;
        // The frame of the active side is part of the bitmap, so it has to be written again with
        // each column that overwrites it.
        if (ActiveSide == 1) {
            for (int r : {256, 257, 258, 509, 510, 511})
                at(r) = FrameColourUpper;
            if (x < 4)
                for (int r = 259; r <= 509; ++r)
                    at(r) = FrameColourUpper;
        } else {
            for (int r : {0, 1, 2, 252, 253, 254})
                at(r) = FrameColourLower;
            if (x < 4)
                for (int r = 3; r <= 251; ++r)
                    at(r) = FrameColourLower;
        }
    }
}

void CDopplerView::CopyGroup(CDC* dc, int c)
{
    const int W = SweepWidth();
    const int X = PanelRight - RightMargin;
    // The copy runs one group behind: column 15 sends columns 0 to 7. Column 7 gives the last
    // group of the sweep, which the test against W - 16 keeps off the window.
    const int x0 = c == 7 ? W - GroupColumns : ((c - GroupColumns) & 0xFF8);
    // The wrapped distance is below half the ring once the reader has reached the event. The
    // marker is then placed once, near the group being copied.
    if (EmbolusMarkerX < 0 && EmbolusMarkerPending &&
        ((RingReadIndex - EmbolusRingIndex) & IqRingMask) < IqRingSize / 2) {
        EmbolusMarkerX = SpectrumLeft + ((c - GroupColumns) & 0xFF8) + 10;
        EmbolusMarkerPending = 0;
    }
    if (!Spectrum || x0 < 0)
        return;
    const bool tall = DualDisplay || MModeDisplay;
    const int rows = tall ? SpectrumBitmapHeight : ChannelBandRows;
    int destHeight = SpectrumHeight * (tall ? 2 : 1);
    const bool cursor = Audio && Audio->Playing;
    int width = cursor ? GroupColumns + 2 : GroupColumns;
    width = std::min({width, X - (SpectrumLeft + x0), SpectrumBitmapWidth - x0});

    uint8_t saved[SpectrumBitmapHeight];
    const int cursorColumn = x0 + CursorColumnOffset;
    const bool paintCursor = cursor && cursorColumn < SpectrumBitmapWidth;
    // The cursor line is painted into the bitmap just for the copy. The saved column is put back
    // below, so the cursor leaves no trace in the spectrum.
    if (paintCursor) {
        for (int r = 0; r < rows; ++r) {
            saved[r] = Spectrum->Row(r)[cursorColumn];
            Spectrum->Row(r)[cursorColumn] = CursorColour;
        }
    }
    if (DopplerShown && g_DrawingEnabled && dc && x0 < W - 16 && width > 0) {
        int sourceRow = 0;
        // A message keeps its band at the lower edge of the picture. As many source rows are left
        // out as the band covers, so the rest keeps its scale.
        if (MessageCountdown > 0) {
            sourceRow = MessageRows;
            destHeight -= MessageBand;
        }
        dc->StretchDIBits(SpectrumLeft + x0, ImageTop, width, destHeight, x0, sourceRow, width,
                          rows - sourceRow, Spectrum->Bits, &Spectrum->Bitmapinfo, DIB_RGB_COLORS, SRCCOPY);
    }
    if (paintCursor)
        for (int r = 0; r < rows; ++r)
            Spectrum->Row(r)[cursorColumn] = saved[r];
    // The trace comes after the copy, which would otherwise paint over it.
    if (EnvelopeTraceShown)
        DrawEnvelopeTrace(dc);
}

// Starts the sweep again at the left, writes the colour bar into the last columns and copies the
// bitmap in one go. The spectrum columns already in it are kept; a caller that wants an empty
// picture clears it first.
void CDopplerView::RedrawSpectrum(CDC* dc)
{
    if (!DopplerShown || !Spectrum)
        return;
    const int W = SweepWidth();
    SpectrumColumn = 0;
    TraceSkip = TraceLag + 2;
    // A bar drawn for another sweep width would stay inside the picture.
    const int barLeft = std::max(0, W - ColourBarColumns);
    if (ColourBarLeft >= 0 && ColourBarLeft != barLeft)
        Spectrum->ClearRows(0, SpectrumBitmapHeight, ColourBarLeft, ColourBarColumns);
    ColourBarLeft = barLeft;
    for (int x = barLeft; x < W; ++x) {
        // The 256 rows are divided into 32 colours of 8 rows each, so row 255 shows PaletteBase +
        // 31.
        for (int r = 0; r < ChannelBandRows; ++r)
            Spectrum->Row(r)[x] = static_cast<uint8_t>(PaletteBase + r / 8);
        if (MModeDisplay) {
            for (int r = 386; r <= 509; ++r)
                Spectrum->Row(r)[x] = static_cast<uint8_t>(64 + (r - 386) / 4);
            // The bar's blue half stays inside the M-mode palette (96..127).
            for (int r = 386; r >= 257; --r)
                Spectrum->Row(r)[x] = static_cast<uint8_t>(std::min(127, 96 + (386 - r) / 4));
        }
        // Over both bands the same 32 colours take 16 rows each.
        if (DualDisplay)
            for (int r = 0; r < SpectrumBitmapHeight; ++r)
                Spectrum->Row(r)[x] = static_cast<uint8_t>(PaletteBase + r / 16);
    }
    const bool tall = DualDisplay || MModeDisplay;
    const int rows = tall ? SpectrumBitmapHeight : ChannelBandRows;
    const int width = std::min(W - 1, SpectrumBitmapWidth);
    if (dc && g_DrawingEnabled && width > 0)
        dc->StretchDIBits(SpectrumLeft + 1, ImageTop, width, SpectrumHeight * (tall ? 2 : 1), 0, 0, width,
                          rows, Spectrum->Bits, &Spectrum->Bitmapinfo, DIB_RGB_COLORS, SRCCOPY);
    if (Frozen && Emb && Emb->RawShown)
        Emb->DrawRawMarkers(dc);
}

// ---------------------------------------------------------------- panel message

void CDopplerView::ShowMessage(CDC* dc, const wchar_t* text, int flags)
{
    if (flags & 2)
        MessageBeep(MB_ICONHAND);
    MessageCountdown = MessageDuration;
    MessageText = text ? text : L"";
    MessageStoppedModel = 0;
    // Remembered so that CountDownMessage can ask for a restart when the message ends.
    if ((flags & 4) && Model) {
        Model->SetStop(dc, 1);
        MessageStoppedModel = 1;
    }
    DrawMessage(dc);
}

// Counts one step per call and returns true at most once per message, on the step that reaches
// zero. The model is not started here; that is left to the caller.
bool CDopplerView::CountDownMessage()
{
    if (MessageCountdown <= 0)
        return false;
    if (--MessageCountdown > 0)
        return false;
    // A message that did not stop the model, or a frozen display, leaves the model as it is.
    const bool restart = MessageStoppedModel && !Frozen;
    MessageStoppedModel = 0;
    return restart;
}

// ---------------------------------------------------------------- freeze

void CDopplerView::RotateRing(int16_t* ring, int start)
{
    // The value at start moves to index 0 and the one before it becomes the last. Start has to be
    // even to keep the pairs together, and stored ring indices must be shifted by the same amount.
    start &= IqRingMask;
    std::rotate(ring, ring + start, ring + IqRingSize);
}

// SetFreeze and RebuildFrozen are in DopplerFreeze.cpp.

void CDopplerView::ResetFrozenDetector()
{
    // Detection over a frozen sweep must not depend on levels left from the running signal.
    LastEnvelope = 0;
    PeakLevel = 0;
    RiseSum = 0;
    ColumnsSinceBeat = 0;
    Refractory = RefractoryColumns;
}

void CDopplerView::MarkToolStatesChanged() { g_ToolStatesChanged = 1; }

// Empties the spectrum, the envelope histories and the column list. The sample rings and the read
// index stay, so the next column continues with the current signal at the left edge.
void CDopplerView::ClearDisplays()
{
    SpectrumColumn = 0;
    std::fill(std::begin(ColumnRing), std::end(ColumnRing), 0);
    for (CDopplerChannel* c : {Channel1, Channel2})
        if (c)
            c->ClearEnvelopeHistory();
    if (Spectrum)
        Spectrum->Clear();
    if (Trd)
        Trd->Layout(4);
}
