// The "_dop_" commands, the instrument setters, the mode switches and the tool-state queries.
#include "doppler/DopplerView.h"

#include "anatomy/ACmd.h"
#include "anatomy/Img.h"
#include "app/kit/CommandTokens.h"
#include "app/kit/Globals.h"
#include "app/kit/Msg.h"
#include "app/kit/Settings.h"
#include "app/kit/ToolStates.h"
#include "doppler/AudioOutput.h"
#include "doppler/DopplerChannel.h"
#include "doppler/Emb.h"
#include "doppler/SpectrumImage.h"
#include "model/CirculationModel.h"
#include "monitoring/Trd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string_view>

namespace {

constexpr float MinDepth_mm = 10.0f, MaxDepth_mm = 150.0f;
// The "_depth=" command is held to this narrower range first; SetDepth then applies its own
// 10..150 mm limits, the PRF's limit and the mode's range.
constexpr float CommandMinDepth_mm = 25.0f, CommandMaxDepth_mm = 120.0f;
constexpr float MModeMinDepth_mm = 24.0f, MModeMaxDepth_mm = 88.0f;
constexpr float ImageMinDepth_mm = 24.0f, ImageMaxDepth_mm = 96.0f;
constexpr float DepthChangeLimit_mm = 0.5f;  // a smaller change does not count as a move
// The PRF limit of the sample-volume depth takes the pulse's two-way travel at the round 1500 m/s;
// the velocity scale takes the speed of sound in tissue.
constexpr float PulseTravelSpeed_mm_s = 1.5e6f;
// The echo travels down and back, so only half the speed counts: 750,000 mm/s. With the sample
// volume's length and depth adding up to 100 mm, the highest PRF is 7500 Hz.
constexpr float TravelSpeedHalf_mm_s = PulseTravelSpeed_mm_s / 2;
constexpr float SoundSpeed_m_s = 1560.0f;
// PRF x this / f0 (kHz) = cm/s per FFT bin: v = f c / (2 f0).
constexpr float CmPerBinFactor = SoundSpeed_m_s * 100.0f / (2.0f * FftSize * 1000.0f);
constexpr int MaxHop = 128;
constexpr float MaxEnvelopeRate = 0.55f;
constexpr int MinGainIndex = 8, MaxGainIndex = 28, DefaultGainIndex = 16;
// One index step changes the gain by 12.5 %. Index 16 gives 1.0, index 8 gives 1.125^8 = 2.57 and
// index 28 gives 1.125^-12 = 0.24, so a lower index is louder.
constexpr float GainStep = 1.125f;
constexpr int MaxSampleVolumeGates = 3;
constexpr float ThermalPerPower = 0.0156f;
// The index is the transmit power x 0.0156, so this level is crossed just above a power of 131.
constexpr float TicWarningLevel = 2.05f;
constexpr int MaxBaselineRows = 112;
constexpr float PrfIndexLimit = 16.0f;  // "_prf=" values below this are table indices
// One entry per sweep index. A new sweep rate needs its lag here as well, since a missing entry
// would silently become 0.
constexpr int TraceLagBySweep[SweepRateCount] = {12, 12, 12, 13, 15, 16, 17};

using View = std::wstring_view;

// A command key and the switch it shows; the first key found in a token counts.
struct FlagKey {
    const wchar_t* key;
    // A pointer to member lets one table serve any view object; the flag is read with
    // this->*k->flag.
    int CDopplerView::*flag;
};

// The search follows the order of the table, not of the token. The result points into the caller's
// table, so that table must outlive its use; both callers keep theirs static. Returns null when no
// key matches.
template<size_t N>
const FlagKey* FindFlagKey(View token, const FlagKey (&keys)[N])
{
    for (const FlagKey& k : keys)
        if (HasKey(token, k.key))
            return &k;
    return nullptr;
}

// The spectrum's colour map (0..2, else 0) and the palette base it starts at.
void ApplyColourMap(CDopplerView& v, int map)
{
    // PaletteBase only reaches the picture through the level lookup that StepGain builds, so
    // callers follow this with StepGain(dc, 0).
    v.ColourMap = map >= 0 && map < 3 ? map : 0;
    v.PaletteBase = v.ColourMap == 1 ? 32 : v.ColourMap == 2 ? 192 : 0;
}

std::wstring Format(const char* format, double v)
{
    // Longer results are cut to 31 characters. The char-by-char widening is enough because the
    // formats used here yield plain ASCII digits. The format must take exactly one double.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, v);
    return std::wstring(buffer, buffer + std::strlen(buffer));
}

}  // namespace

void CDopplerView::MarkButtonRedraw(int button)
{
    // Bits 0..30 are usable; bit 31 is the sign bit of the int and is left out. Other numbers are
    // ignored.
    if (button >= 0 && button < 31)
        ButtonRedraw |= 1 << button;
}

// Without an audio output the request is dropped, not remembered.
void CDopplerView::SetVolumeIndex(int index)
{
    if (Audio)
        Audio->SetVolumeIndex(index);
}

// ---------------------------------------------------------------- PRF

void CDopplerView::SetPrf(float prf_Hz, CDC* dc)
{
    // A block holds 1..128 pairs: keep the PRF where that is true.
    Prf = std::isfinite(prf_Hz) ? std::clamp(prf_Hz, MinPrf_Hz, MaxPrf_Hz) : PrfTable[DefaultPrfIndex];
    // The rate is taken from the table again because an earlier LimitPrf may have replaced it with
    // one that fitted the old PRF. An index outside the table gives 180 columns per second.
    SweepRate = SweepIndex >= 0 && SweepIndex < SweepRateCount ? SweepRateTable[SweepIndex] : 180.0f;
    // LimitPrf has to run even when the PRF is within its limit, because it also derives the hop,
    // the velocity scale and the detector's rates from it.
    if (LimitPrf())
        ShowMessage(dc, LangText(TextPrfLimited), 0);
    // The text and the audio rate come after LimitPrf so that they carry the PRF really in use,
    // not the one asked for.
    PrfText = Format("%.0f", Prf);
    if (Audio)
        Audio->SetRate(Prf);
    if (FrameRedraw) {
        DrawFrame(dc);
        DrawTimeAxis(dc);
    }
    MarkButtonRedraw(3);
}

// Lowers the PRF to what the deepest sample volume allows, then recomputes everything that depends
// on PRF and sweep rate. Call it after any change of either. Returns true only if the PRF was
// lowered.
bool CDopplerView::LimitPrf()
{
    bool limited = false;
    const float limit = TravelSpeedHalf_mm_s / (SampleVolumeLength + LargestDepth());
    if (Prf > limit) {
        // The lower bound wins: at a very deep sample volume the PRF stays at MinPrf_Hz even if
        // the limit is below it.
        Prf = std::max(limit, MinPrf_Hz);
        for (int i = 1; i <= 12; ++i) {
            if (PrfTable[i] > limit) {
                PrfIndex = i;
                break;
            }
        }
        limited = true;
    }
    // Written as a negation so that NaN is caught too; the rate is a divisor in the next step.
    if (!(SweepRate > 0.0f))
        SweepRate = 180.0f;
    // Sample pairs per spectrum column, rounded down: 5000 Hz at 180 columns per second gives 27.
    Hop = static_cast<int>(Prf / SweepRate);
    // When the hop leaves 1..128, the sweep rate is changed to fit the clamped hop. For example,
    // 10,000 Hz at 50 columns per second would need 200 pairs, so the hop becomes 128 and the rate
    // 78.1.
    if (Hop > MaxHop) {
        Hop = MaxHop;
        SweepRate = Prf / MaxHop;
    } else if (Hop < 1) {
        Hop = 1;
        SweepRate = Prf;
    }
    if (Spectrum)
        Spectrum->Hop = Hop;
    // Hop / Prf is the duration of one column, so the smoothing per column grows with slower
    // sweeps and keeps about the same speed in time. A hop of 27 at 5000 Hz gives 0.43; the cap of
    // 0.55 takes over at slow sweeps.
    for (CDopplerChannel* c : {Channel1, Channel2})
        if (c)
            c->EnvelopeRate = std::min(MaxEnvelopeRate, Hop * 80.0f / Prf);
    ResetFrozenDetector();
    // The scales build on each other: cm/s per bin first, then its inverse and the full scale of
    // 128 bins, then the turbulence scale.
    VelocityPerBin = Prf * CmPerBinFactor / EmissionFrequency;
    BinsPerVelocity = 1.0f / VelocityPerBin;
    VelocityFullScale = 128.0f * VelocityPerBin;
    TurbulenceScale = BinsPerVelocity * 2000.0f / EmissionFrequency;
    // The pulse period in microseconds x 0.75 mm (half the travel at 1500 m/s), less a 5 mm
    // margin: 5000 Hz gives 200 x 0.75 - 5 = 145 mm. SetDepth enforces this value.
    MaxDepth = 1.0e6f / Prf * 0.75f - 5.0f;
    // These per-column values are times divided by the column rate, so they hold their duration at
    // any sweep. The floor of 20 keeps the leak at 0.25 or less. At 180 columns per second the
    // refractory time of 0.2 s is 36 columns.
    const float m = std::max(20.0f, SweepRate);
    EnvelopeLeak = 5.0f / m;
    PeakDecay = 0.8f / m;
    RefractoryColumns = Refractory = static_cast<int>(0.2f * m);
    return limited;
}

// ---------------------------------------------------------------- depth and sample volume

void CDopplerView::UpdateActiveGates(float depth_mm)
{
    // Depth of the shallowest gate, chosen so that the gates in use lie centred on depth_mm. With
    // 3 gates of 4 mm at 50 mm it is 46, and the gates lie at 46, 50 and 54.
    const float h = depth_mm - (SampleVolumeGates - 1) * GateLength / 2.0f;
    // All five entries are filled whatever the count; those past SampleVolumeGates merely continue
    // the spacing.
    for (int k = 0; k < 5; ++k)
        GateDepths[k] = h + k * GateLength;
    if (g_pActiveImg)
        g_pActiveImg->SetSampleVolume(depth_mm, SampleVolumeGates, GateLength);
}

// Sets a channel's depth through a chain of clamps: the fixed range, the PRF's MaxDepth, then the
// range of the M-mode or image display if one is on. A null channel means the active one. While
// frozen, or for a value that is not finite, nothing changes. The text and the gates are updated
// last, from the clamped depth.
void CDopplerView::SetDepth(float mm, CDC* dc, CDopplerChannel* channel)
{
    if (Frozen || !std::isfinite(mm))
        return;
    if (!channel)
        channel = ActiveChannel();
    if (!channel)
        return;
    const float old = channel->Depth;
    channel->Depth = std::clamp(mm, MinDepth_mm, MaxDepth_mm);
    // Only the PRF's limit is reported to the user; the other clamps act silently.
    if (channel->Depth > MaxDepth) {
        channel->Depth = MaxDepth;
        ShowMessage(dc, LangText(TextDepthLimited), 0);
    }
    if (MModeDisplay)
        channel->Depth = std::clamp(channel->Depth, MModeMinDepth_mm, MModeMaxDepth_mm);
    if (ColourImageMode)
        channel->Depth = std::clamp(channel->Depth, ImageMinDepth_mm, ImageMaxDepth_mm);
    if (std::fabs(old - mm) > DepthChangeLimit_mm && ACmd)
        ACmd->SelectionRefreshRequest = 1;  // the diagram panel's nearest segments, on the next tick
    DepthText = Format("%.0f", channel->Depth);
    MarkButtonRedraw(0);
    UpdateActiveGates(channel->Depth);
}

// Moves the active channel's depth and rounds it. Step 0 is used by the mode switches to bring the
// current depth into the new mode's range, which SetDepth does.
void CDopplerView::StepDepth(CDC* dc, int step)
{
    if (Frozen)
        return;
    CDopplerChannel* c = ActiveChannel();
    if (!c)
        return;
    c->Depth = std::clamp(c->Depth + static_cast<float>(step), MinDepth_mm, MaxDepth_mm);
    const float v = c->Depth + 0.5f;
    // Steps of 2 or more, and 0, snap down to the DepthStep grid after adding 0.5; single steps go
    // to whole millimetres. With a DepthStep of 2, 47 + 2 gives 49.5 and so 48, while 47 + 1 gives
    // 48.5 and so 48.
    const float depth = (step == 0 || std::abs(step) >= 2)
        ? DepthStep * static_cast<float>(static_cast<int>(v / DepthStep))
        : static_cast<float>(static_cast<int>(v));
    SetDepth(depth, dc, c);
}

// Changes the gate count and brings length, text, gate depths and view up to date. Step 0 serves
// as a plain refresh after SampleVolumeGates was set directly.
void CDopplerView::StepSampleVolume(CDC* dc, int step)
{
    if (Frozen)
        return;
    const float d = LargestDepth();
    const bool pulsed = PulsedMode && !MModeDisplay && !ColourImageMode;
    // Only the spectral display lets the user change the count. In the M-mode and image displays
    // the step is ignored, but the refresh below still happens.
    if (pulsed)
        SampleVolumeGates += step;
    SampleVolumeGates = std::clamp(SampleVolumeGates, 1, MaxSampleVolumeGates);
    // Remembered so that SetPulsedMode can bring the count back after M-mode or the image display
    // has forced it to 1.
    if (pulsed)
        StoredGates = SampleVolumeGates;
    SampleVolumeLength = GateLength * SampleVolumeGates;
    SampleVolumeText = Format("%.0f", SampleVolumeLength);
    UpdateActiveGates(d);
    if (ACmd)
        ACmd->ReloadRequest = 1;
    // A null dc updates the state without asking for a button redraw.
    if (dc)
        MarkButtonRedraw(1);
}

// ---------------------------------------------------------------- gain, power, sweep

void CDopplerView::StepGain(CDC* dc, int step)
{
    // The step is subtracted because a lower index is louder: step +1 from index 16 gives 15 and a
    // gain of 1.125.
    GainIndex = std::clamp(GainIndex - step, MinGainIndex, MaxGainIndex);
    // Rebuilt even for step 0, which is how a new palette base takes effect.
    if (Spectrum)
        Spectrum->BuildLevelLookup(LevelFactor, static_cast<uint8_t>(PaletteBase));
    SampleGain = std::pow(GainStep, static_cast<float>(DefaultGainIndex - GainIndex));
    if (Frozen)
        RebuildFrozen(dc);
    MarkButtonRedraw(6);
}

void CDopplerView::StepPower(CDC* dc, int step)
{
    if (Frozen)
        return;
    const float oldIndex = ThermalIndex;
    PowerIndex = std::clamp(PowerIndex + step, 0, PowerMaxIndex);
    // The index is clamped a second time because PowerMaxIndex is a variable and might lie beyond
    // the end of the table.
    TransmitPower = PowerTable[std::clamp(PowerIndex, 0, PowerStepCount - 1)];
    // Signal amplitude goes with the square root of power: a power of 4 gives 20, a power of 100
    // gives 100, so quadrupling the power doubles the signal.
    for (CDopplerChannel* c : {Channel1, Channel2})
        if (c)
            c->SignalAmplitude = std::sqrt(TransmitPower) * 10.0f;
    ThermalIndex = TransmitPower * ThermalPerPower;
    // Small indices get a second decimal so they do not all round to 0.1 or 0.2: a power of 10
    // gives 0.156, shown as 0.16.
    if (ShowTic)
        PowerText = Format(ThermalIndex < 0.2f ? "%.2f" : "%.1f", ThermalIndex);
    else
        PowerText = Format("%.0f", TransmitPower);
    MarkButtonRedraw(7);
    // The start time is taken only when the index rises through the level, so further steps above
    // it do not restart the warning.
    if (oldIndex <= TicWarningLevel && ThermalIndex > TicWarningLevel)
        TicWarningStart = Model ? Model->ModelSeconds : 0;
}

void CDopplerView::StepSweep(CDC* dc, int step)
{
    // Step 0 just validates SweepIndex, which "_sweep=" writes unchecked; the clamp must come
    // before the table reads below.
    SweepIndex = std::clamp(SweepIndex + step, 0, SweepRateCount - 1);
    SweepRate = SweepRateTable[SweepIndex];
    ResetFrozenDetector();
    TraceLag = TraceLagBySweep[SweepIndex];
    RawWindowStart = 0;
    // Must follow the new SweepRate: it derives the hop from it and may replace the rate if the
    // hop does not fit.
    LimitPrf();
    if (FrameRedraw)
        DrawTimeAxis(dc);
    if (Frozen)
        RebuildFrozen(dc);
}

// ---------------------------------------------------------------- baseline, direction, zoom, colours

void CDopplerView::SetBaseline(CDC* dc, int rows, CDopplerChannel* channel)
{
    if (!channel)
        channel = ActiveChannel();
    if (!channel)
        return;
    channel->BaselineRows = std::clamp(rows, -MaxBaselineRows, MaxBaselineRows);
    // Two rows make one bin, so the baseline moves the zero bin from 64 by up to 56: +112 rows
    // give bin 8, -112 give bin 120.
    channel->BaselineBin = 64 - (channel->BaselineRows >> 1);
    // Both zero lines are recomputed whichever channel changed; a channel that does not exist
    // counts as an unshifted baseline.
    const int b1 = Channel1 ? Channel1->BaselineRows : 0;
    const int b2 = Channel2 ? Channel2->BaselineRows : 0;
    ZeroLine1 = Channel1Top + SpectrumHeight / 2 - static_cast<int>(b1 * RowScale);
    ZeroLine2 = ImageTop + SpectrumHeight / 2 - static_cast<int>(b2 * RowScale);
    // With a null dc only the state changes and nothing is drawn.
    if (dc) {
        if (FrameRedraw)
            DrawFrame(dc);
        if (Frozen)
            RebuildFrozen(dc);
    }
}

void CDopplerView::SetDirection(CDC* dc, int value, CDopplerChannel* channel)
{
    // The default here is the first channel, not the active one as in SetBaseline and SetDepth.
    if (!channel)
        channel = Channel1;
    if (!channel)
        return;
    channel->DirectionInverted = value ? 1 : 0;
    DrawFrame(dc);
    if (Frozen)
        RebuildFrozen(dc);
    MarkButtonRedraw(2);
}

void CDopplerView::SetSpectrumZoom(float factor)
{
    SpectrumScale = std::isfinite(factor) ? std::clamp(factor, 1.0f, 2.0f) : 1.0f;
    // The copy holds the factor of the last layout, so repeating the same zoom costs no new
    // layout. "_fftzoom=" sets both values itself.
    if (SpectrumScale != SpectrumScaleCopy) {
        Layout(false);
        if (Trd && Trd->Shown)
            Trd->OnTrdCommand(nullptr, L"__trd_display=11_");
        RelayoutRequest = 1;
    }
    SpectrumScaleCopy = SpectrumScale;
}

void CDopplerView::SetColourMap(CDC* dc, int map)
{
    // Each display mode remembers its own map and saves it under its own settings key, so a choice
    // made in one mode leaves the others alone. The image display has two, for power and for
    // colour.
    if (ColourImageMode) {
        if (PowerImage) {
            ColourMapPower = std::max(0, map);
            IniWriteInt("spectpwr=", ColourMapPower);
        } else {
            ColourMapColour = std::max(0, map);
            IniWriteInt("spectcdi=", ColourMapColour);
        }
    } else if (MModeDisplay) {
        ColourMapMMode = std::max(0, map);
        IniWriteInt("spectmm=", ColourMapMMode);
    } else {
        ColourMapPulsed = std::max(0, map);
        IniWriteInt("spectpw=", ColourMapPulsed);
    }
    ApplyColourMap(*this, map);
    // Rebuilds the level lookup from the palette base just set; it has to come before the redraw.
    StepGain(dc, 0);
    RedrawSpectrum(dc);
    MarkToolStatesChanged();
}

// ---------------------------------------------------------------- mode switches

void CDopplerView::SelectMode(CDC* dc, const wchar_t* part, int position)
{
    const View text = part ? View(part) : View();
    // Only the low three bits count, so 9 acts as 1, and 0 also becomes 1. The values 6 and 7 are
    // stored as the display mode but switch nothing.
    int m = ParseIntAfterEq(text, position) & 7;
    if (m == 0)
        m = 1;
    for (CImg* img : {g_pImgRight, g_pImgLeft})
        if (img)
            img->BlockedApproaches = 0;
    ShowPi = ShowPiSaved;
    EnvelopeTraceShown = 1;
    // Leaving fast mode also ends turbo mode, and the audio output is restarted for the change of
    // pace.
    if (Model && Model->FastMode) {
        Model->FastMode = 0;
        Model->TurboMode = 0;
        if (Audio)
            Audio->Restart();
    }
    // Choosing the mode already shown does not rebuild its displays, but it still resets the trace
    // and PI switches, unfreezes and starts the model again.
    if (m != DisplayMode) {
        DisplayMode = m;
        switch (m) {
        case 1: SetPulsedMode(dc); break;
        case 2: SetMModeMode(dc); break;
        case 3: SetImageMode(dc, 0); break;
        case 4: SetImageMode(dc, 1); break;
        // The "_default" text makes SetDualMode load its two standard views instead of looking for
        // file names.
        case 5: SetDualMode(dc, L"_default "); break;
        default: break;
        }
    }
    if (Frozen)
        SetFreeze(dc, 0);
    if (Model)
        Model->SetStop(dc, 0);
    FrameRedraw = 1;
}

// A new display mode: empty displays, new layout, sample volume and gain, and the
// mode's colour map.
void CDopplerView::RestartDisplays(CDC* dc, int colourMap)
{
    // The caller must set the mode flags and the gate count before this call, because
    // StepSampleVolume reads both.
    ClearDisplays();
    Layout(false);
    StepSampleVolume(dc, 0);
    MarkButtonRedraw(1);
    ApplyColourMap(*this, colourMap);
    StepGain(dc, 0);
}

// The view is loaded again with its code as a relayout only: its picture follows the panel's new
// height. The diagram panel then finds the segments nearest the sample volume again.
void CDopplerView::ReloadViewForLayout(CImg* img, CDC* dc)
{
    if (img) {
        img->RelayoutOnly = 1;
        const std::wstring code = img->ViewCode();
        img->LoadView(code.c_str(), dc);
    }
    if (ACmd)
        ACmd->SelectionRefreshRequest = 1;
}

void CDopplerView::SetPulsedMode(CDC* dc)
{
    // PulsedMode alone is not enough to return early, since dual mode sets it as well. DisplayMode
    // is not tested because SelectMode has already changed it.
    if (PulsedMode && !DualDisplay && !MModeDisplay && !ColourImageMode)
        return;
    if (g_pImgRight)
        g_pActiveImg = g_pImgRight;
    DisplayMode = 1;
    PulsedMode = 1;
    ColourImageMode = MModeDisplay = DualDisplay = ActiveSide = 0;
    // Restored after the mode flags and before RestartDisplays, which computes the sample volume
    // from it.
    SampleVolumeGates = StoredGates;
    RestartDisplays(dc, ColourMapPulsed);
    ReloadViewForLayout(g_pImgRight, dc);
    BuildLabels();
    RelayoutRequest = 1;
}

void CDopplerView::SetMModeMode(CDC* dc)
{
    if (MModeDisplay)
        return;
    // Has to be set before RestartDisplays; otherwise StepSampleVolume would take the display for
    // pulsed and overwrite StoredGates with the single gate set here.
    MModeDisplay = 1;
    DualDisplay = ActiveSide = PulsedMode = ColourImageMode = PowerImage = 0;
    DisplayMode = 2;
    SampleVolumeGates = 1;
    RestartDisplays(dc, ColourMapMMode);
    ReloadViewForLayout(g_pActiveImg, dc);
    BuildLabels();
    RelayoutRequest = 1;
}

void CDopplerView::SetImageMode(CDC* dc, int power)
{
    // Changing between the colour and the power image keeps steering angle, layout and depth;
    // these are set up only when the image display is entered from another mode.
    const bool wasOff = !ColourImageMode;
    ColourImageMode = 1;
    PowerImage = power ? 1 : 0;
    KyviRotationRef = KyviRotationStart = 0.0f;
    if (wasOff && g_pActiveImg) {
        // The sector starts straight ahead of the probe.
        CImg& img = *g_pActiveImg;
        img.Seg().Header.A1_rad = 0.0f;
        img.SteerAngle = 0.0f;
        img.RedrawRequest = 1;
    }
    SampleVolumeGates = 1;
    ApplyColourMap(*this, power ? ColourMapPower : ColourMapColour);
    MModeDisplay = DualDisplay = ActiveSide = PulsedMode = 0;
    DisplayMode = power ? 4 : 3;
    ClearDisplays();
    if (wasOff) {
        Layout(false);
        // Works only because ColourImageMode is already 1: SetDepth then clamps to 24..96 mm.
        StepDepth(dc, 0);  // the depth within the imaging range
    }
    StepSampleVolume(dc, 0);  // gates, beam and insonation with the cell field
    StepGain(dc, 0);
    if (Spectrum)
        Spectrum->Clear();
    PaintKyviBackground();
    ColourDisplayRedraw = 1;
    if (wasOff)
        RelayoutRequest = 1;
    if (ACmd) {
        ACmd->SelectionRefreshRequest = 1;
        ACmd->RedrawRequest = 1;
    }
    BuildLabels();
}

void CDopplerView::SetDualMode(CDC* dc, const wchar_t* part)
{
    DisplayMode = 5;
    PulsedMode = 1;
    DualDisplay = 1;
    ActiveSide = 0;
    ColourImageMode = MModeDisplay = 0;
    SampleVolumeGates = 1;
    RestartDisplays(dc, ColourMapPulsed);
    for (CImg* img : {g_pImgRight, g_pImgLeft})
        if (img)
            img->Shown = 1;
    const View text = part ? View(part) : View();
    std::wstring right = L"TR-1005", left = L"TL-1005";
    if (!HasKey(text, L"_default")) {
        // The first "_file:" names the right view and the second the left. With only one given,
        // the left keeps its standard view. The 6 is the length of "_file:".
        const size_t first = text.find(L"_file:");
        if (first != View::npos) {
            right = GetTokenText(text, static_cast<int>(first + 6), 0);
            const size_t second = text.find(L"_file:", first + 6);
            if (second != View::npos)
                left = GetTokenText(text, static_cast<int>(second + 6), 0);
        }
    }
    if (g_pImgRight)
        g_pImgRight->LoadView(right.c_str(), dc);
    if (g_pImgLeft)
        g_pImgLeft->LoadView(left.c_str(), dc);
    // The left side is handled first so that the right one ends up active. Each side is made
    // active in turn because StepDepth works on the active channel and SetDepth passes the gates
    // to the active view.
    if (g_pImgLeft) {
        ActiveSide = 1;
        g_pActiveImg = g_pImgLeft;
        StepDepth(dc, 0);
        // The left side's diagram selection now; the refresh request below serves the right one.
        if (ACmd)
            ACmd->SelectNearestSegments(dc);
    }
    ActiveSide = 0;
    if (g_pImgRight)
        g_pActiveImg = g_pImgRight;
    StepDepth(dc, 0);
    if (ACmd)
        ACmd->SelectionRefreshRequest = 1;
    BuildLabels();
    RelayoutRequest = 1;
}

// ---------------------------------------------------------------- commands

int CDopplerView::OnDopCommand(CDC* dc, const wchar_t* part)
{
    if (!part)
        return 0;
    const View text(part);
    // Most keys are looked for from "_dop_" onward, so text in front of it is not taken for a
    // command. Without "_dop_" the search starts at 0. The tests below are independent: one text
    // can carry several keys, and they run in the order of this code, not of the text. Returns 1
    // if at least one was handled.
    const int from = std::max(0, FindKey(text, L"_dop_"));
    int result = 0;
    auto key = [&](const wchar_t* k) { return FindKeyEnd(text, k, from); };
    auto intAt = [&](int p) { return ParseIntAfterEq(text, p); };
    auto realAt = [&](int p) { return ParseFloatAfterEq(text, p - 1); };

    // Runs before the other keys, so settings in the same text are applied on top of the defaults.
    if (HasKey(text, L"_rstdefault")) {
        ResetDefaults(dc);
        result = 1;
    }
    if (int p = FindKeyEnd(text, L"_reset"); p >= 0) {
        SelectMode(dc, part, p);
        result = 1;
    }
    // This short key also matches longer ones such as "_kyvizoom=", so it counts as handled only
    // if OnKyviCommand says so.
    if (key(L"_kyvi") >= 0 && OnKyviCommand(dc, part))
        result = 1;
    if (int p = key(L"_vmax="); p >= 0) {
        EnvelopeTraceShown = SwitchValue(intAt(p), EnvelopeTraceShown);
        result = 1;
    }
    if (int p = key(L"_bidir="); p >= 0) {
        Bidirectional = SwitchValue(intAt(p), Bidirectional);
        result = 1;
    }
    if (int p = key(L"_display="); p >= 0) {
        DopplerShown = SwitchValue(intAt(p), DopplerShown);
        // The Doppler display back on ends the pulsed-wave demonstration.
        if (DopplerShown && g_pActiveImg && g_pActiveImg->DemoState > 0)
            g_pActiveImg->SetPwDemoMode(dc, 0);
        // While the trend display fills the screen, the Doppler display stays off even if it was
        // just asked for.
        if (Trd && Trd->Shown && Trd->FullScreen)
            DopplerShown = 0;
        RelayoutRequest = 1;
        result = 1;
    }
    if (int p = key(L"_freeze="); p >= 0) {
        const int want = SwitchValue(intAt(p), Frozen);
        // SetFreeze is called only for a real change, so repeating the command has no further
        // effect.
        if (want != Frozen)
            SetFreeze(dc, want);
        result = 1;
    }
    if (int p = key(L"_tic="); p >= 0) {
        ShowTic = SwitchValue(intAt(p), ShowTic);
        StepPower(dc, 0);
        result = 1;
    }
    if (int p = key(L"_pi="); p >= 0) {
        ShowPi = SwitchValue(intAt(p), ShowPi);
        // The question whether to save the setting is asked once; PiPromptAllowed is cleared with
        // it.
        if (HasKey(text, L"_perm_") && PiPromptAllowed && Msg) {
            Msg->AskConfirmation(MsgActionSavePi);
            PiPromptAllowed = 0;
        }
        result = 1;
    }
    if (int p = key(L"_icons="); p >= 0) {
        UseIcons = SwitchValue(intAt(p), UseIcons);
        DrawButtonBar(dc);
        IniWriteInt("useicons=", UseIcons);
        result = 1;
    }
    if (int p = key(L"_kyvizoom="); p >= 0) {
        SetKyviZoom(LimitValue(realAt(p), -1.0f, 1.0f));
        result = 1;
    }
    if (key(L"_mmode_") >= 0) {
        SetMModeMode(dc);
        result = 1;
    }
    if (key(L"_pulsed_") >= 0) {
        SetPulsedMode(dc);
        result = 1;
    }
    if (key(L"_dual_") >= 0) {
        SetDualMode(dc, part);
        result = 1;
    }
    if (key(L"_mmnoise_") >= 0) {
        MModeNoiseFloor = !MModeNoiseFloor;
        result = 1;
    }
    if (int p = key(L"_prf="); p >= 0) {
        const float v = realAt(p);
        float hz = v;
        // "_prf=5" picks table entry 5, while "_prf=5000" is a frequency in Hz. Negative values
        // give entry 0. NaN fails this test and reaches SetPrf, which then takes the default PRF.
        if (v < PrfIndexLimit) {
            // Clamped as a float first: a huge negative value never reaches the int conversion.
            PrfIndex = static_cast<int>(std::clamp(v, 0.0f, static_cast<float>(PrfCount - 1)));
            hz = PrfTable[PrfIndex];
        }
        SetPrf(hz, dc);
        result = 1;
    }
    if (int p = key(L"_yzero="); p >= 0) {
        if (CDopplerChannel* c = ActiveChannel()) {
            c->BaselineRows = intAt(p);
            SetBaseline(dc, c->BaselineRows, c);
        }
        result = 1;
    }
    if (int p = key(L"_sv="); p >= 0) {
        SampleVolumeGates = std::clamp(intAt(p), 1, 5);
        StepSampleVolume(dc, 0);
        result = 1;
    }
    if (int p = key(L"_pwr="); p >= 0) {
        PowerIndex = intAt(p);
        StepPower(dc, 0);
        result = 1;
    }
    if (int p = key(L"_sweep="); p >= 0) {
        SweepIndex = intAt(p);
        StepSweep(dc, 0);
        result = 1;
    }
    if (int p = key(L"_audio="); p >= 0) {
        if (Audio && Audio->Created) {
            if (intAt(p) != 0)
                Audio->Start();
            else
                Audio->Stop();
        }
        result = 1;
    }
    if (int p = key(L"_depth="); p >= 0) {
        const float mm = std::clamp(static_cast<float>(intAt(p)), CommandMinDepth_mm, CommandMaxDepth_mm);
        SetDepth(mm, dc, ActiveChannel());
        result = 1;
    }
    if (int p = key(L"_dir="); p >= 0) {
        // "_slave_" selects the second channel only when it stands before "_dir=" in the text;
        // otherwise the first channel is meant.
        const size_t slave = text.find(L"_slave_");
        CDopplerChannel* c = (slave != View::npos && slave < static_cast<size_t>(p)) ? Channel2 : Channel1;
        if (c) {
            const int want = SwitchValue(intAt(p), c->DirectionInverted);
            if (want != c->DirectionInverted)
                SetDirection(dc, want, c);
        }
        result = 1;
    }
    if (int p = key(L"_spect="); p >= 0) {
        SetColourMap(dc, intAt(p));
        result = 1;
    }
    if (int p = key(L"_fftgain="); p >= 0) {
        GainIndex = std::clamp(intAt(p), -8, 24);
        StepGain(dc, 0);
        result = 1;
    }
    if (int p = FindKeyEnd(text, L"_uwin="); p >= 0) {
        const float v = realAt(p);
        // A value that is not finite gives the neutral gain 1. The gain applies to both channels.
        const float gain = std::isfinite(v) ? std::clamp(v, 0.0f, 2.0f) : 1.0f;
        for (CDopplerChannel* c : {Channel1, Channel2})
            if (c)
                c->WindowGain = gain;
        result = 1;
    }
    if (int p = key(L"_mute="); p >= 0) {
        Muted = SwitchValue(intAt(p), Muted);
        MarkButtonRedraw(8);
        result = 1;
    }
    if (HasKey(text, L"_clickerr")) {
        ShowMessage(dc, LangText(TextClickError), 0);
        result = 1;
    }
    if (int p = key(L"_fftzoom="); p >= 0) {
        // The value is a percentage: 150 gives 1.5, and results outside 1..2 are clamped. Writing
        // the copy too keeps a later SetSpectrumZoom with the same factor from laying out again.
        SpectrumScale = std::clamp(static_cast<float>(intAt(p)) / 100.0f, 1.0f, 2.0f);
        SpectrumScaleCopy = SpectrumScale;
        Layout(false);
        if (Trd && Trd->Shown)
            Trd->OnTrdCommand(dc, L"__trd_display=11_");
        RelayoutRequest = 1;
        result = 1;
    }
    // Value 2 selects the second side and any other value the first; outside the dual display the
    // key is not handled.
    if (int p = key(L"_dop="); p >= 0 && DualDisplay) {
        SelectSide(dc, intAt(p) == 2 ? 1 : 0);
        result = 1;
    }
    if (HasKey(text, L"_flip") && DualDisplay) {
        FlipSide(dc);
        result = 1;
    }
    MarkToolStatesChanged();
    return result;
}

// Tells how a tool is to be drawn: disabled, on or normal. The first matching key decides, so the
// order of the tests matters, and the fallback at the end must stay last.
int CDopplerView::GetCommandState(const wchar_t* token)
{
    if (!token)
        return ToolStateNormal;
    const View t(token);
    auto value = [&](const wchar_t* k) { return ParseIntAfterEq(t, FindKeyEnd(t, k)); };
    if (HasKey(t, L"_kyvizoom=")) {
        if (!ColourImageMode)
            return ToolStateDisabled;
        const float v = ParseFloatAfterEq(t, FindKeyEnd(t, L"_kyvizoom=") - 1);
        // At either end of the zoom range the step that way is disabled.
        return (v < 0.0f && ColourImageScale <= KyviMinZoom + 0.001f) ||
                (v > 0.0f && ColourImageScale >= KyviMaxZoom - 0.001f)
            ? ToolStateDisabled
            : ToolStateNormal;
    }
    if (HasKey(t, L"_display=")) {
        if (!(Trd && Trd->Shown))
            return ToolStateDisabled;
        return DopplerShown ? ToolStateOn : ToolStateNormal;
    }
    if (HasKey(t, L"rotate_")) {
        if (!ColourImageMode)
            return ToolStateDisabled;
        const float v = ParseFloatAfterEq(t, FindKeyEnd(t, L"rotate_"));
        const CImg* img = g_pActiveImg;
        // A step is disabled only in the direction whose steering limit has been reached; the
        // other way stays open. Without an active image both stay enabled.
        if (img &&
            ((v < 0.0f && img->SteerAngle <= img->SteerMin) ||
             (v > 0.0f && img->SteerAngle >= img->SteerMax)))
            return ToolStateDisabled;
        return ToolStateNormal;
    }
    if (HasKey(t, L"_kyvicorr="))
        return ColourImageMode ? (AngleCorrection ? ToolStateOn : ToolStateNormal) : ToolStateDisabled;
    static constexpr FlagKey lit[] = {
        {L"_freeze=", &CDopplerView::Frozen},      {L"_tic=", &CDopplerView::ShowTic},
        {L"_pi=", &CDopplerView::ShowPi},          {L"_icons=", &CDopplerView::UseIcons},
        {L"_mmode_", &CDopplerView::MModeDisplay}, {L"_mute=", &CDopplerView::Muted},
    };
    if (const FlagKey* k = FindFlagKey(t, lit))
        return this->*k->flag ? ToolStateOn : ToolStateNormal;
    if (HasKey(t, L"_showraw=")) {
        if (Trd && Trd->Shown)
            return ToolStateDisabled;
        return Emb && Emb->RawShown ? ToolStateOn : ToolStateNormal;
    }
    // Dual mode sets PulsedMode too, so the pulsed tool has to exclude DualDisplay, or both tools
    // would light together.
    if (HasKey(t, L"_dual_"))
        return DualDisplay && !ColourImageMode && !MModeDisplay ? ToolStateOn : ToolStateNormal;
    if (HasKey(t, L"_pulsed_"))
        return PulsedMode && !ColourImageMode && !MModeDisplay && !DualDisplay ? ToolStateOn
                                                                               : ToolStateNormal;
    if (HasKey(t, L"_kyvi=")) {
        // The colour and the power tool each light for their own image; the toggle for either.
        const int want = value(L"_kyvi=");
        // Value 2 lights for either image. Value 0 lights when PowerImage is set, and other values
        // when it is not: for value 1 with the colour image, false == false gives true.
        const bool shown = ColourImageMode && (want == 2 || (want == 0) == (PowerImage != 0));
        return shown ? ToolStateOn : ToolStateNormal;
    }
    if (HasKey(t, L"_spect="))
        return value(L"_spect=") == ColourMap ? ToolStateOn : ToolStateNormal;
    // The bidirectional choice concerns the envelope trace, so its tool never lights while the
    // trace is hidden.
    if (HasKey(t, L"_bidir="))
        return EnvelopeTraceShown ? SwitchToolState(value(L"_bidir="), Bidirectional) : ToolStateNormal;
    // What is left is compared with the envelope trace switch: "_vmax=" first, then a token with
    // any other "=". A token without "=" is normal.
    int p = FindKeyEnd(t, L"_vmax=");
    if (p < 0)
        p = FindKeyEnd(t, L"=");
    if (p < 0)
        return ToolStateNormal;
    return SwitchToolState(ParseIntAfterEq(t, p), EnvelopeTraceShown);
}

int CDopplerView::IsCommandChecked(const wchar_t* token)
{
    // A null token is treated as empty text.
    const View t = token ? View(token) : View();
    static constexpr FlagKey checked[] = {
        {L"_display=", &CDopplerView::DopplerShown},
        {L"_freeze=", &CDopplerView::Frozen},
        {L"_bidir=", &CDopplerView::Bidirectional},
        {L"_vmax=", &CDopplerView::EnvelopeTraceShown},
        {L"_tic=", &CDopplerView::ShowTic},
        {L"_icons=", &CDopplerView::UseIcons},
        {L"_mmode_", &CDopplerView::MModeDisplay},
        {L"_pulsed_", &CDopplerView::PulsedMode},
        {L"_mmnoise_", &CDopplerView::MModeNoiseFloor},
        {L"_kyvicorr=", &CDopplerView::AngleCorrection},
        // The PI readout and the mute switch show their own flags too.
        {L"_pi=", &CDopplerView::ShowPi},
        {L"_mute=", &CDopplerView::Muted},
    };
    // Returns the flag's own value, unlike GetCommandState, which turns it into a tool state.
    if (const FlagKey* k = FindFlagKey(t, checked))
        return this->*k->flag;
    if (t.substr(0, 6) == L"_kyvi=")
        return 0;
    // Tokens that match nothing above report whether the power image is selected.
    return PowerImage;
}
