// The trend store: the feed with its per-beat interpolation, two-pole filter,
// CO2 delay and decimation into the ring; the strip layouts; the sweep; the
// "_trd_" commands and the tool states.
#include "monitoring/Trd.h"

#include "anatomy/ACmd.h"
#include "anatomy/Img.h"
#include "app/kit/CommandTokens.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/Language.h"
#include "app/kit/StatusMessage.h"
#include "app/kit/ToolStates.h"
#include "doppler/DopplerView.h"
#include "doppler/Emb.h"
#include "model/CirculationModel.h"
#include "monitoring/WaveDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace {

// Model milliseconds per column for the sweep index 0..11.
constexpr int TrendSweepTable[TrendSweepCount] = {2560, 1600, 1280, 800, 640, 400,
                                                  320,  200,  160,  120, 80,  40};
// Cut-off frequencies of the two-pole filter, Hz.
constexpr float TrendFilterTable[TrendFilterCount] = {0.1f, 0.15f, 0.2f, 0.3f, 0.4f, 0.5f,
                                                      0.6f, 0.7f,  0.8f, 1.0f, 1.2f, 1.5f};
constexpr float FilterMinCutoff_Hz = 0.1f;
constexpr float FilterMaxCutoff_Hz = 32.0f;
// The product is 0.2418 per Hz, so a cut-off of 0.5 Hz gives a coefficient of about 0.121 per
// stored entry. It fits the entry rate, so changing the decimation would shift the cut-off.
constexpr float FilterGainPerHz = 4.03f / 20.0f * 1.2f;  // g = fc x this
constexpr float FilterDamping = 1.2325f;                 // of the state a
// One entry is stored every 40 steps of 1 ms, so 25 entries are 1000 steps.
constexpr int Co2Delay_entries = 25;                     // 1 model second
constexpr int Co2Channel = 4;
constexpr int LastUnwrappedPosition = 262127;  // the not-yet-wrapped flag clears above this
// Keeps the ratios from dividing by a velocity at or near 0; below it they are stored as 0.
constexpr float RatioMinVelocity_cm_s = 1.0f;  // ratios only above this velocity
constexpr float RatioScale = 100.0f;           // mmHg per m/s from mmHg per cm/s
constexpr int BoxBeatsFast = 5;                // value boxes every 5 beats in fast mode
constexpr int BoxBeatsTurboFactor = 5;         // and 5 times that in turbo mode
constexpr double StepSeconds = 0.001;          // model time of one step

// Strip layouts: strip count, relative heights and the channels of each strip.
struct StripLayout {
    int strips;
    float height[TrendMaxStrips];
    // A channel stands in at most one strip of a layout, since ApplyLayoutTable turns this into
    // one strip number per channel.
    int channel[TrendMaxStrips];  // -1 none
};
constexpr StripLayout TrendLayouts[TrendLayoutCount] = {
    {1, {0.8f}, {1, -1, -1, -1}},
    {2, {0.7f, 0.3f}, {1, 4, -1, -1}},
    {3, {0.4f, 0.35f, 0.25f}, {2, 1, 4, -1}},
    {4, {0.25f, 0.25f, 0.3f, 0.2f}, {2, 7, 1, 4}},
    {3, {0.3f, 0.3f, 0.4f}, {2, 1, 6, -1}},
    {2, {0.5f, 0.5f}, {2, 1, -1, -1}},
    {3, {0.4f, 0.4f, 0.2f}, {2, 1, 4, -1}},
    {4, {0.3f, 0.3f, 0.3f, 0.1f}, {2, 3, 1, 4}},
    {2, {0.6f, 0.4f}, {-1, -1, -1, -1}},
    {1, {0.8f}, {-1, -1, -1, -1}},
};
constexpr int RatioLayout = 4;  // its ratio strip also shows channel 5 in the dual display

// Initial spans and bottom values (layout, strip, span, bottom); all others 128 / -7.5.
struct TableEntry {
    int layout, strip;
    float span, bottom;
};
constexpr float DefaultSpan = 128.0f;
constexpr float DefaultBottom = -7.5f;
constexpr TableEntry InitialTable[] = {
    {1, 0, 128, -7.5f}, {1, 1, 72, -8},  {2, 0, 100, 32}, {2, 1, 72, 25}, {2, 2, 72, -7},  {3, 0, 60, 60},
    {3, 1, 20, 2},      {3, 2, 60, 25},  {3, 3, 50, -5},  {4, 0, 50, 60}, {4, 1, 40, 35},  {4, 2, 50, 120},
    {4, 3, 72, -7},     {5, 0, 120, 32}, {5, 1, 90, 20},  {6, 0, 80, 32}, {6, 1, 72, 25},  {6, 2, 72, -7},
    {7, 0, 72, 40},     {7, 1, 60, -5},  {7, 2, 72, 25},  {7, 3, 72, -5}, {8, 0, 140, 30}, {8, 1, 70, 0},
};

// Geometry, pixels.
constexpr int ScaleColumn_px = 56;     // the strips' scales left of the plot
constexpr int RightEdgeGap_px = 5;     // right edge = split x - this
constexpr int FullScreenTop_px = 1;    // area top in full screen
constexpr int BelowButtons_px = 6;     // area top below the Doppler buttons
constexpr int StripGap_px = 3;         // a strip's bottom lies this far above the next top
constexpr int BandGap_px = 2;          // the time-axis band starts below the last strip
constexpr int SahDaysAcross = 32;      // days that fit the follow-up graph
constexpr int SahMinAreaLeft_px = 10;  // the day spacing follows the area only beyond this
constexpr int WideWindowSweep = 10;    // from this sweep index the window is at least
constexpr int WideWindow_px = 80;      // this wide
constexpr float SpanMin = 15.0f;       // strip spans that a drag or "_span=" can set
constexpr float SpanMax = 400.0f;
constexpr int InitialWindowGap_px = 40;  // window x = split x - this at construction

// Tool sets that "_display=" leaves in place.
bool KeepsToolSet(int set) { return set == ToolSetVmr || set == ToolSetCar || set == ToolSetIcp; }

// Language texts.
constexpr int ChannelLabelText[TrendChannelCount] = {60, 60, 61, 62, 64, 63, 63, 66};
constexpr int ResultLabelText[ProtocolCount] = {67, 68, 69, 70, 72};
constexpr int TextCo2StripAdded = 50;
constexpr int TextPressureStripAdded = 51;

constexpr COLORREF ChannelColours[TrendChannelCount] = {
    RGB(255, 192, 0),   RGB(0, 240, 0),   RGB(255, 48, 0), RGB(96, 160, 255),
    RGB(255, 160, 255), RGB(255, 192, 0), RGB(0, 240, 0),  RGB(255, 192, 0)};
constexpr int ChannelPenWidth = 2;

// Cuts a text that does not fit to size - 1 characters, so the terminating zero has its place.
void CopyText(wchar_t* to, int size, const std::wstring& text)
{
    const int n = std::min(static_cast<int>(text.size()), size - 1);
    std::wmemcpy(to, text.data(), n);
    to[n] = L'\0';
}

}  // namespace

CTrd::CTrd()
{
    for (int c = 0; c < TrendChannelCount; ++c)
        m_channelPens[c].CreatePen(PS_SOLID, ChannelPenWidth, ChannelColours[c]);
    for (int s = 0; s < TrendMaxStrips; ++s)
        for (int l = 0; l < TrendLayoutCount; ++l) {
            // Defaults go in first, then the listed entries replace theirs; the other order would
            // wipe the list.
            TrendSpanTable[s][l] = DefaultSpan;
            TrendBottomTable[s][l] = DefaultBottom;
        }
    for (const TableEntry& e : InitialTable) {
        TrendSpanTable[e.strip][e.layout] = e.span;
        TrendBottomTable[e.strip][e.layout] = e.bottom;
    }
    if (g_pDrawKit)
        AvgX = g_pDrawKit->SplitX - InitialWindowGap_px;
    SetFilter();
    // The filter coefficient, the sweep and the entries per column follow from their indices and
    // must be set before the first sample or layout uses them.
    SweepValue = TrendSweepTable[SweepIndex];
    EntriesPerColumn = SweepValue / TrendDecimation;
}

void CTrd::SetSiblings(CCirculationModel* model, CDopplerView* dopplerView, CWaveDisplay* waveDisplay,
                       CEmb* emb, CACmd* acmd, CChildView* view, CAudioOutput* audio,
                       CDopplerChannel* channel1, CMsg* msg)
{
    // The pointers are kept as given and may be null; the methods here test them before use.
    m_pModel = model;
    m_pDopplerView = dopplerView;
    m_pWaveDisplay = waveDisplay;
    m_pEmb = emb;
    m_pACmd = acmd;
    m_pView = view;
    m_pAudio = audio;
    m_pChannel1 = channel1;
    m_pMsg = msg;
}

bool CTrd::Create()
{
    Created = 1;
    WindowShown = 0;
    return true;
}

bool CTrd::DualDisplayShown() const { return m_pDopplerView && m_pDopplerView->DualDisplay; }

bool CTrd::SideBySide() const { return Shown && SahMode; }

bool CTrd::Stopped() const { return m_pModel && m_pModel->StopFlag; }

// ---------------------------------------------------------------- clock

void CTrd::MarkManoeuvre()
{
    // Notes the moment in both clocks: the anchor in model time, which can start again at 0, and
    // the own clock, which runs on and so gives the true distance in SecondsSinceManoeuvre.
    AnchorTime = CurrentTime;
    ManoeuvreClock_s = OwnClock_s;
}

double CTrd::SecondsSinceManoeuvre() const { return OwnClock_s - ManoeuvreClock_s; }

// ---------------------------------------------------------------- feed

void CTrd::AddSample(CDC* dc, TrendSample* sample, float modelSeconds)
{
    // The own clock counts fed model time; a model clock that starts again at 0 goes on from there.
    if (ClockStarted)
        OwnClock_s += modelSeconds >= LastFeedTime ? modelSeconds - LastFeedTime : modelSeconds;
    else
        OwnClock_s += StepSeconds;
    ClockStarted = 1;
    LastFeedTime = modelSeconds;

    CurrentTime = modelSeconds;
    // The request is taken and cleared at once but acted on in two places: the interpolation
    // starts here, and the means are formed below after this sample has been added.
    const int beat = NewBeatRequest;
    NewBeatRequest = 0;
    // Sets up a straight run from the older mean to the newer one over as many entries as the
    // finished beat had: 50 to 60 in 20 entries gives 0.5 per entry. TakeBeatMeans comes later in
    // this call, so these are still the means formed at the beat before.
    if (beat && EntriesSinceBeat >= 2) {
        for (int c = 0; c < TrendChannelCount; ++c) {
            Interpolated[c] = PreviousMean[c];
            Increment[c] = (LastMean[c] - PreviousMean[c]) / static_cast<float>(EntriesSinceBeat);
        }
    }
    if (++StepCounter >= TrendDecimation) {
        StepCounter = 0;
        // CO2 is passed as the raw sample; the other channels come from the interpolated means.
        // Without a sample the CO2 input is 0.
        StoreEntry(sample ? sample->Value[Co2Channel] : 0.0f);
    }
    if (sample) {
        // The ratio channels are not measured but read back from the newest ring entry, so that
        // their beat means form like the others. This writes into the caller's sample.
        sample->Value[6] = Ring[6][WritePosition];
        sample->Value[5] = Ring[5][WritePosition];
        for (int c = 0; c < TrendChannelCount; ++c)
            SampleSum[c] += sample->Value[c];
        ++SampleCount;
    }
    if (beat) {
        // A beat with fewer than two samples forms no means, and its sum is carried into the next
        // one.
        if (SampleCount > 1)
            TakeBeatMeans(dc);
        // Reset after the increment above has used the count, because that count is the length of
        // the beat just ended.
        EntriesSinceBeat = 0;
    }
    // The sweep value is in model milliseconds per column and one call is one step, so at 400 the
    // chart advances a column every 400 calls. Nothing is counted while the trend is hidden.
    if (Shown && ++ScrollCounter >= SweepValue) {
        ScrollCounter = 0;
        ScrollStep(dc, WritePosition);
    }
}

// Two chained integrators with feedback. At rest a is 0 and b equals x, so a steady input passes
// unchanged. The order matters: b is advanced with the a just computed.
float CTrd::FilterChannel(int c, float x)
{
    float& a = FilterA[c];
    float& b = FilterB[c];
    a += FilterCoefficient * (x - b - FilterDamping * a);
    b += FilterCoefficient * a;
    return b;
}

// One stored entry (every 40th step). The CO2 channel filters the raw sample
// and is delayed by one second.
void CTrd::StoreEntry(float co2)
{
    if (m_pModel && m_pModel->TrendSkipCount > 0)
        --m_pModel->TrendSkipCount;
    ++EntriesSinceBeat;
    float out[TrendChannelCount];
    for (int c = 0; c < TrendChannelCount; ++c) {
        if (c == Co2Channel) {
            // The filter runs for skipped entries too, so the trace continues without a start-up
            // swing once storing resumes.
            out[c] = FilterChannel(c, co2);
        } else {
            out[c] = FilterChannel(c, Interpolated[c]);
            Interpolated[c] += Increment[c];
        }
    }
    // Written before it is read, with 25 entries between the two places. The mask wraps a negative
    // index: at DelayIndex 10 the read place is -15, which becomes the buffer length minus 15.
    Co2Delay[DelayIndex] = out[Co2Channel];
    out[Co2Channel] = Co2Delay[(DelayIndex - Co2Delay_entries) & (TrendDelayLength - 1)];
    DelayIndex = (DelayIndex + 1) & (TrendDelayLength - 1);

    // Skipped entries keep their times negated: the time goes on, but they are drawn as no data.
    RingTime[WritePosition] = RingTime[WritePosition] < 0.0f ? -CurrentTime : CurrentTime;
    // Advanced before the values go in, so after the call WritePosition stands on the newest
    // entry. AddSample relies on this when it reads the ratios back.
    WritePosition = (WritePosition + 1) & TrendRingMask;
    if (WritePosition > LastUnwrappedPosition)
        NotWrapped = 0;
    if (m_pModel && m_pModel->TrendSkipCount > 0) {
        // A skipped entry gets just its negated time; the channel values at this place are left as
        // they were.
        RingTime[WritePosition] = -CurrentTime;
        return;
    }
    const int p = WritePosition;
    for (int c = 0; c < TrendChannelCount; ++c)
        Ring[c][p] = out[c];
    RingTime[p] = CurrentTime;
    // Uses the filtered values just stored, so channels 1 and 2 must be written first. Pressure 90
    // and velocity 45 give a ratio of 200.
    Ring[6][p] = Ring[1][p] > RatioMinVelocity_cm_s ? RatioScale * Ring[2][p] / Ring[1][p] : 0.0f;
    // Cleared first, so that a former round of the ring does not show through when the dual
    // display is off.
    Ring[5][p] = 0.0f;
    if (DualDisplayShown() && Ring[0][p] > RatioMinVelocity_cm_s)
        Ring[5][p] = RatioScale * Ring[2][p] / Ring[0][p];
}

void CTrd::TakeBeatMeans(CDC* dc)
{
    ++BoxBeatCounter;
    // AddSample calls this with at least two samples, so the division is defined.
    const float n = static_cast<float>(SampleCount);
    for (int c = 0; c < TrendChannelCount; ++c) {
        // The older mean is saved before it is replaced; the pair is what the next beat
        // interpolates between.
        PreviousMean[c] = LastMean[c];
        LastMean[c] = SampleSum[c] / n;
        SampleSum[c] = 0.0f;
    }
    SampleCount = 0;
    // Boxes are redrawn on each beat in normal mode, every 5 beats in fast or turbo mode and every
    // 25 with both. The means themselves are formed at each call.
    int every = 1;
    bool co2Due = false;
    if (m_pModel) {
        if (m_pModel->FastMode)
            every = BoxBeatsFast;
        if (m_pModel->TurboMode)
            every *= BoxBeatsTurboFactor;
        co2Due = m_pModel->ExpirationEnded != 0;
        m_pModel->ExpirationEnded = 0;
    }
    if (BoxBeatCounter < every)
        return;
    for (int c = 0; c < TrendChannelCount; ++c)
        if (c != Co2Channel)
            DrawChannelBox(dc, c, LastMean[c]);
    // The CO2 box shows the model's value at the end of an expiration, not the beat mean, and so
    // is left out of the loop above.
    if (co2Due && m_pModel)
        DrawChannelBox(dc, Co2Channel, m_pModel->PaCO2 + m_pModel->LegCuffCo2Output);
    BoxBeatCounter = 0;
}

void CTrd::SetFilter()
{
    // An index out of range is pulled to the nearest table entry before the lookup.
    FilterIndex = std::clamp(FilterIndex, 0, TrendFilterCount - 1);
    const float fc = std::clamp(TrendFilterTable[FilterIndex], FilterMinCutoff_Hz, FilterMaxCutoff_Hz);
    FilterCoefficient = fc * FilterGainPerHz;
}

// ---------------------------------------------------------------- layout

void CTrd::Layout(int strip)
{
    // The follow-up mode is derived from the layout index here, so callers switch modes by setting
    // the index and calling Layout. Full screen is dropped in that mode because the anatomy
    // picture takes the left part.
    TrendLayoutIndex = std::clamp(TrendLayoutIndex, 0, TrendLayoutCount - 1);
    SahMode = TrendLayoutIndex == TrendSahLayout ? 1 : 0;
    if (SahMode)
        FullScreen = 0;
    // The labels are fetched again in each layout, so they follow a change of language.
    for (int c = 0; c < TrendChannelCount; ++c)
        CopyText(m_labels[c], 16, GetLangText(ChannelLabelText[c]));
    for (int r = 0; r < ProtocolCount; ++r)
        CopyText(m_resultLabels[r], 16, GetLangText(ResultLabelText[r]));

    const CDrawKit* kit = g_pDrawKit;
    const int split = kit ? kit->SplitX : 0;
    // In the follow-up mode the trend begins right of the picture; otherwise it uses the whole
    // width left of the split.
    AreaLeft = (SahMode && g_pActiveImg) ? std::max(0, g_pActiveImg->PicRight) : 0;
    PlotLeft = AreaLeft + ScaleColumn_px;
    RightEdge = split - RightEdgeGap_px;
    ValueBoxX = RightEdge - (m_pDopplerView ? m_pDopplerView->RightMargin : 0) - 1;
    PlotRight = ValueBoxX;
    AreaTop =
        FullScreen ? FullScreenTop_px : (m_pDopplerView ? m_pDopplerView->ButtonBottom : 0) + BelowButtons_px;
    BandHeight = kit ? kit->LargeLabelHeight : 32;
    // A picture wider than the split leaves no room: at least one pixel per day.
    if (AreaLeft > SahMinAreaLeft_px)
        SahDaySpacing = std::max(1, (split - AreaLeft) / SahDaysAcross);
    // Comes last because the strip heights are computed from AreaTop and BandHeight set above.
    LayoutChannels(strip);
}

void CTrd::ApplyLayoutTable()
{
    const StripLayout& l = TrendLayouts[TrendLayoutIndex];
    StripCount = l.strips;
    // A channel that the layout does not name keeps -1, so assignments of the previous layout do
    // not linger.
    std::fill(std::begin(ChannelStrip), std::end(ChannelStrip), -1);
    for (int s = 0; s < l.strips; ++s)
        if (l.channel[s] >= 0)
            ChannelStrip[l.channel[s]] = s;
    if (DualDisplayShown()) {
        // The second velocity shares the first one's strip, and in the ratio layout the second
        // ratio joins the first in the same way. Without a strip for the first, the second gets -1
        // as well.
        ChannelStrip[0] = ChannelStrip[1];
        if (TrendLayoutIndex == RatioLayout)
            ChannelStrip[5] = ChannelStrip[6];
    }
}

// Stacks the strips from AreaTop down to the time-axis band and derives scale and zero line from
// span and bottom value. A single strip number renews that strip alone.
void CTrd::LayoutChannels(int strip)
{
    TrendLayoutIndex = std::clamp(TrendLayoutIndex, 0, TrendLayoutCount - 1);
    if (TrendLayoutIndex != TrendSahLayout) {
        SahMode = 0;
    } else {
        SahMode = 1;
        FullScreen = 0;
    }
    ApplyLayoutTable();
    const StripLayout& l = TrendLayouts[TrendLayoutIndex];
    const int clientHeight = g_pDrawKit ? g_pDrawKit->ClientHeight : 0;
    const int available = clientHeight - BandHeight - AreaTop;
    int y = AreaTop;
    for (int s = 0; s < l.strips; ++s) {
        // A window too small for the strips gives empty strips, never negative heights.
        const int h = std::max(0, static_cast<int>(l.height[s] * static_cast<float>(available)));
        if (strip >= TrendAllStrips || strip == s) {
            // Taken from the tables, so a drag or command that changes a strip must write its
            // table entry before calling Layout.
            StripSpan[s] = TrendSpanTable[s][TrendLayoutIndex];
            StripBottomValue[s] = TrendBottomTable[s][TrendLayoutIndex];
            StripTop[s] = y;
            StripBottom[s] = y + h - StripGap_px;
            // Pixels per unit: 200 pixels for a span of 100 give 2. A span of 0 gives scale 0,
            // which the drag code tests before dividing.
            StripScale[s] = StripSpan[s] > 0.0f ? static_cast<float>(h) / StripSpan[s] : 0.0f;
            // The zero line may lie outside the strip: a bottom value of 30 at 2 pixels per unit
            // puts it 60 pixels below the strip's bottom, so that 30 is drawn at the bottom.
            StripZeroY[s] = StripBottom[s] + static_cast<int>(StripBottomValue[s] * StripScale[s]);
        }
        // Advances for untouched strips too, since the place of a later strip depends on the
        // heights above it.
        y += h;
    }
    BandTop = StripBottom[l.strips - 1] + BandGap_px;
}

// ---------------------------------------------------------------- sweep

void CTrd::SetSweep(CDC* dc, int step)
{
    // A step of 0 limits and applies an index that the caller has just set, which is how "_sweep="
    // works. At either end of the table a further step leaves the index unchanged.
    SweepIndex = std::clamp(SweepIndex + step, 0, TrendSweepCount - 1);
    SweepValue = TrendSweepTable[SweepIndex];
    // 640 ms per column makes 16 entries, the fastest sweep of 40 ms makes 1. The table's values
    // are multiples of 40, so nothing is lost and the result stays at 1 or more.
    EntriesPerColumn = SweepValue / TrendDecimation;
    // Fast sweeps put little time into a column: at index 10 the 80 pixels cover 6.4 seconds. The
    // window is widened here and not narrowed again when the sweep slows.
    if (SweepIndex >= WideWindowSweep)
        AvgWidth = std::max(AvgWidth, WideWindow_px);
    if (Shown) {
        Draw(dc, TrendAllStrips, 0);
        DrawTimeUnitLabel(dc);
    }
}

void CTrd::HideOtherDisplays()
{
    // Works on the new state, so Shown must be set before the call.
    if (!Shown)
        return;
    // The Doppler view stays beside the trend except in full screen, where there is no room for
    // it.
    if (m_pDopplerView)
        m_pDopplerView->DopplerShown = FullScreen ? 0 : 1;
    if (g_pImgRight)
        g_pImgRight->DesignOpen = 0;
    if (g_pImgLeft)
        g_pImgLeft->DesignOpen = 0;
    if (m_pWaveDisplay)
        m_pWaveDisplay->Shown = 0;
    if (m_pEmb)
        m_pEmb->RawShown = 0;
    FullRedrawRequest = 1;
    CImg* side = (m_pDopplerView && m_pDopplerView->ActiveSide == 1) ? g_pImgLeft : g_pImgRight;
    if (side)
        side->FullRedrawRequest = 1;
}

void CTrd::ClearRing()
{
    // Clears the values alone; times and write position are handled separately by "_resettrd".
    for (auto& channel : Ring)
        std::fill(std::begin(channel), std::end(channel), 0.0f);
}

// ---------------------------------------------------------------- commands

int CTrd::OnTrdCommand(CDC* dc, const wchar_t* text)
{
    if (text == nullptr)
        return 0;
    // The keys are tested in turn, so one text can hold several of them. Later blocks see the
    // layout and sweep that earlier ones have set.
    const std::wstring_view part(text);
    WindowShown = 1;
    int result = 0;
    int at;

    if ((at = FindKey(part, L"_display=")) >= 0) {
        int n = IntAfterKey(part, at, L"_display=");
        // From 10 up the switch value is n - 10 and the follow-up layout is kept: 11 acts as 1.
        // Smaller numbers first return from the follow-up layout to the one noted on entry.
        if (n >= 10) {
            n -= 10;
        } else if (TrendLayoutIndex == TrendSahLayout) {
            TrendLayoutIndex = PreviousLayoutIndex;
            SahMode = 0;
            Layout(TrendAllStrips);
            Draw(dc, TrendAllStrips, 0);
        }
        const int shown = SwitchValue(n, Shown);
        if (shown != Shown) {
            // Set before Layout and HideOtherDisplays, since the latter does nothing while the
            // trend is hidden.
            Shown = shown;
            g_LayoutId = 0;
            if (Shown) {
                Layout(TrendAllStrips);
                HideOtherDisplays();
                if (!KeepsToolSet(g_ToolSetIndex & ToolSetNumberMask))
                    g_ToolSetIndex = WithToolSet(g_ToolSetIndex, ToolSetTrd);
                if (m_pACmd)
                    m_pACmd->Shown = 0;
                if (g_pActiveImg)
                    g_pActiveImg->Shown = 0;
            } else {
                if (m_pACmd)
                    m_pACmd->Shown = 1;
                if (g_pActiveImg) {
                    g_pActiveImg->Shown = 1;
                    g_pActiveImg->FullRedrawRequest = 1;
                }
                if (m_pDopplerView)
                    m_pDopplerView->DopplerShown = 1;
                FullRedrawRequest = 1;
                ToolReloadRequest = 1;
                // Hiding the trend ends the call, so further keys in the same text are not carried
                // out.
                return 1;
            }
        }
    }
    if (HasKey(part, L"_sweep+_"))
        SetSweep(dc, 1);
    if (HasKey(part, L"_sweep-_"))
        SetSweep(dc, -1);
    if ((at = FindKey(part, L"_sweep=")) >= 0) {
        SweepIndex = IntAfterKey(part, at, L"_sweep=");
        SetSweep(dc, 0);
        result = 1;
    }
    if ((at = FindKey(part, L"_trdsel=")) >= 0) {
        int n = IntAfterKey(part, at, L"_trdsel=");
        // Cleared for each selection, so choosing a plain layout also ends the PI display.
        PiOption = 0;
        // Numbers from 17 up carry the PI option in addition to the layout: 20 & 15 selects layout
        // 4 with the option set.
        if (n >= 17) {
            n &= 15;
            PiOption = 1;
        }
        n = std::clamp(n, 0, TrendSahLayout);
        if (n != TrendLayoutIndex || PiOption) {
            // Noted only when entering the follow-up layout, so that "_display=" has a normal
            // layout to go back to.
            if (n == TrendSahLayout && TrendLayoutIndex != TrendSahLayout)
                PreviousLayoutIndex = TrendLayoutIndex;
            TrendLayoutIndex = n;
            Layout(TrendAllStrips);
            Draw(dc, TrendAllStrips, 0);
        }
        result = 1;
    }
    if ((at = FindKey(part, L"_pan=")) >= 0) {
        const int s = std::clamp(IntAfterKey(part, at, L"_pan="), 0, TrendMaxStrips - 1);
        int v;
        // Searched from the "_pan=" key onwards, so the span and zero found belong to this strip
        // and not to something earlier in the text.
        if ((v = FindKey(part, L"_span=", at)) >= 0) {
            // A span of 0 would give an infinite scale: the drag's limits hold here too.
            const float span =
                std::clamp(static_cast<float>(IntAfterKey(part, v, L"_span=")), SpanMin, SpanMax);
            TrendSpanTable[s][TrendLayoutIndex] = span;
            StripSpan[s] = span;
        }
        if ((v = FindKey(part, L"_zero=", at)) >= 0) {
            const float bottom = static_cast<float>(IntAfterKey(part, v, L"_zero="));
            TrendBottomTable[s][TrendLayoutIndex] = bottom;
            StripBottomValue[s] = bottom;
            // Scale and zero line are computed here, after span and bottom value are in the
            // tables, so a text with both keys takes effect in a single redraw.
            Layout(TrendAllStrips);
            Draw(dc, TrendAllStrips, 0);
        }
    }
    if ((at = FindKey(part, L"_chchk=")) >= 0) {
        const int n = IntAfterKey(part, at, L"_chchk=");
        int layout = TrendLayoutIndex, text = 0;
        // Adds a missing channel by changing to a layout that contains it. For pressure, velocity
        // alone (0) becomes 5, and velocity with CO2 (1) becomes 2. For CO2, 0 becomes 1 and 5
        // becomes 2. In other layouts text stays 0 and nothing happens.
        if (n == 2 && (layout == 0 || layout == 1)) {
            layout = layout == 0 ? 5 : 2;
            text = TextPressureStripAdded;
        } else if (n == 4 && (layout == 0 || layout == 5)) {
            layout = layout == 0 ? 1 : 2;
            text = TextCo2StripAdded;
        }
        if (text) {
            TrendLayoutIndex = layout;
            Layout(TrendAllStrips);
            Draw(dc, TrendAllStrips, 0);
            PostStatusMessage(GetLangText(text), 1);
        }
    }
    if (HasKey(part, L"_resettrd")) {
        ClearRing();
        // Times and model clock start again only once more than three columns of entries have been
        // written; the values are cleared in either case.
        if (WritePosition > 3 * EntriesPerColumn) {
            std::fill(std::begin(RingTime), std::end(RingTime), 0.0f);
            NotWrapped = 1;
            if (m_pModel) {
                m_pModel->ModelSeconds = 0;
                m_pModel->MsCounter = 0;
            }
            CurrentTime = 0.0f;
            AnchorTime = -1.0f;
        }
        // The marks point to ring entries that have just been cleared, so they and their results
        // have to go as well.
        ClearProtocolMarks();
        // Just short of three columns in. With at least one entry per column the position is 1 or
        // more.
        WritePosition = 3 * EntriesPerColumn - 2;
        PenUpCount = 4;
        Draw(dc, TrendAllStrips, 0);
        result = 1;
    }
    if ((at = FindKey(part, L"_full=")) >= 0) {
        g_LayoutId = 0;
        const int full = SwitchValue(IntAfterKey(part, at, L"_full="), FullScreen);
        if (full != FullScreen) {
            FullScreen = full;
            // The area's top depends on full screen, so the strips are laid out again before the
            // redraw.
            Layout(TrendAllStrips);
            if (Shown) {
                Draw(dc, TrendAllStrips, 0);
                if (m_pDopplerView) {
                    if (FullScreen)
                        m_pDopplerView->OnDopCommand(dc, L"_dop_display=0_");
                    else if (!m_pDopplerView->DopplerShown)
                        m_pDopplerView->OnDopCommand(dc, L"_dop_display=1_");
                }
            }
        }
        result = 1;
    }
    if ((at = FindKey(part, L"_log=")) >= 0) {
        LogOption = SwitchValue(IntAfterKey(part, at, L"_log="), LogOption);
        // 8 is above 2, so no mark is taken and the result is computed again from the present
        // marks with the new formula.
        if (VmrValid && BothMarks())
            ComputeVmr(dc, 8);
    }
    if ((at = FindKey(part, L"_selcar=")) >= 0) {
        CarVariant = SwitchValue(IntAfterKey(part, at, L"_selcar="), CarVariant);
        ToolReloadRequest = 1;
    }
    return result;
}

int CTrd::GetCommandState(const wchar_t* command) const
{
    if (command == nullptr)
        return ToolStateNormal;
    const std::wstring_view c(command);
    // Each tool's state follows from the first key that matches, so the tests for longer
    // combinations come before those for single switches.
    auto on = [](bool b) { return b ? ToolStateOn : ToolStateNormal; };
    int at;
    if (HasKey(c, L"play=1_full=1"))
        return on(Shown && FullScreen);
    if (HasKey(c, L"play=1_full=0"))
        return on(Shown && !FullScreen);
    if (HasKey(c, L"_icpset") || HasKey(c, L"_carset") || HasKey(c, L"_vmrset"))
        return ToolStateNormal;
    // A layout tool is on while its layout (with its PI option) is shown.
    if ((at = FindKey(c, L"_trdsel=")) >= 0) {
        int n = IntAfterKey(c, at, L"_trdsel=");
        const bool pi = n >= 17;
        // Decodes the number as the "_trdsel=" command does: 20 means layout 4 with the PI option.
        // A tool for plain layout 4 therefore stays off while the option is set.
        n = std::clamp(pi ? n & 15 : n, 0, TrendSahLayout);
        return on(Shown && !SahMode && n == TrendLayoutIndex && pi == (PiOption != 0));
    }
    if (HasKey(c, L"_resettrd_"))
        return Shown ? ToolStateNormal : ToolStateDisabled;
    // The variant is a switch: its tool shows it while the model runs.
    if (HasKey(c, L"_selcar="))
        return Stopped() ? ToolStateDisabled : on(CarVariant != 0);
    if (HasKey(c, L"_log=")) {
        // The choice of formula applies to marks on the stopped trend, and it is closed from
        // breath-hold phase 2 on, when the second mark yields the breath-holding index.
        if (!Stopped() || BreathHoldPhase > 1)
            return ToolStateDisabled;
        return on(LogOption != 0);
    }
    if (HasKey(c, L"_sah_")) {
        if (HasKey(c, L"_setup"))
            return on(SahMode != 0);
        if (HasKey(c, L"_read="))
            return SahMode ? ToolStateNormal : ToolStateDisabled;
        if (HasKey(c, L"_mca="))
            return on(SahMcaCurve != 0);
        if (HasKey(c, L"_aca="))
            return on(SahAcaCurve != 0);
    }
    return ToolStateNormal;
}
