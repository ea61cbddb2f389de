// The monitoring protocols on the stopped trend: two marks of the averaging
// window's averages give vasomotor reactivity, the breath-holding index,
// static autoregulation, the rate of regulation and the pressure-volume index;
// their results and the regression line are written into the strips.
#include "monitoring/Trd.h"

#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/Helpers.h"
#include "app/kit/Language.h"
#include "app/kit/StatusMessage.h"
#include "model/CirculationModel.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace {

// Indices into a mark's Values. Result side 0 uses channels 1 and 6, side 1 uses 0 and 5 and is
// computed only in the dual display.
constexpr int VelocityChannel = 1, SecondVelocityChannel = 0;
constexpr int PressureChannel = 2, IcpChannel = 3, Co2Channel = 4;
constexpr int RatioChannel = 6, SecondRatioChannel = 5;

constexpr float MinCo2Change_mmHg = 4.0f;          // VMR needs at least this CO2 change
constexpr float MinVelocity_cm_s = 5.0f;           // a side's velocity at a mark
constexpr float MinBreathHold_s = 20.0f;           // BHI needs a hold at least this long
constexpr float BreathCounterSeconds = 0.01f;      // one breath-hold count
constexpr float MinPressureStep_mmHg = 5.0f;       // CAR, ROR: pressure step and
constexpr float MinBaselinePressure_mmHg = 20.0f;  // baseline pressure
constexpr float MinLogIcpChange = 0.005f;          // PVI: change of log10 ICP
constexpr float MinBolus_ml = 0.99f;               // PVI: bolus volume
constexpr float RatioFactor = 0.01f;               // the ratio at mark 1 as P/V in mmHg per cm/s
constexpr float RatioFactorMin = 0.1f, RatioFactorMax = 10.0f;
constexpr int MinRegressionColumns = 10;  // ROR needs more columns than this
constexpr float Percent = 100.0f;

// Window shifts after the first mark, pixels.
constexpr int BhiShiftEntries = 750;  // 30 model seconds of entries, plus two window widths
constexpr int CarShift_px = 256;
constexpr int RorShift_px = 100;
constexpr int PviShift_px = 64;
constexpr int KeepInsideGap_px = 2;
// Result positions right of the second mark, pixels.
constexpr int ResultGap_px = 32;
constexpr int PviResultGap_px = 16;

// Language texts of the refusals.
constexpr int TextNoCo2Change = 52;
constexpr int TextLowVelocity = 53;
constexpr int TextShortHold = 54;
constexpr int TextNoPressureStep = 56;
constexpr int TextNoFirstMark = 57;
constexpr int TextNoIcpChange = 73;
constexpr int TextNoBolus = 74;

// Kinds of DrawChannelValue's value code (the channel is in the low 3 bits).
constexpr int KindVmr = 8, KindBhi = 16, KindCar = 32, KindRor = 64, KindPvi = 128;
constexpr int ChannelBits = 7;

// CAR and ROR need a pressure step from a baseline pressure.
bool PressureStepped(float p1_mmHg, float p2_mmHg)
{
    // The step counts in either direction: 80 to 74 mmHg passes, 80 to 77 does not, and a baseline
    // of 18 fails whatever the step. The baseline limit also keeps p1 away from 0, by which CAR
    // and ROR divide.
    return std::fabs(p2_mmHg - p1_mmHg) >= MinPressureStep_mmHg && p1_mmHg >= MinBaselinePressure_mmHg;
}

bool CanDraw(const CDC* dc) { return dc != nullptr && g_DrawingEnabled && g_pDrawKit != nullptr; }

}  // namespace

// ---------------------------------------------------------------- marks

bool CTrd::BothMarks() const { return MarkNumber[0] > 0 && MarkNumber[1] > 0; }

// The mark copies the window averages, taken afresh from the ring so that no
// channel is read stale (shown in a strip or not).
void CTrd::TakeMark(int n)
{
    // The window must have its final place before the averages are computed, since the mark stores
    // both and they have to describe the same stretch.
    ApplyAnchor();
    KeepWindowInPlot();
    ComputeWindowAverages(0);
    MarkCount = 2;
    const int slot = n - 1;
    MarkNumber[slot] = n;
    Marks[slot].X = AvgX;
    Marks[slot].Width = AvgWidth;
    const int start = FirstColumnEntry();
    // The window's edges are kept as ring entries besides pixels, so the mark can be found again
    // after scrolling or a sweep change. At 4 entries per column, a window 100 pixels right of
    // PlotLeft begins 400 entries after the first column; the mask wraps the sum at the ring's
    // end.
    Marks[slot].FirstEntry = (start + EntriesPerColumn * (AvgX - PlotLeft)) & TrendRingMask;
    Marks[slot].LastEntry = (start + EntriesPerColumn * (AvgX + AvgWidth - PlotLeft)) & TrendRingMask;
    std::copy(std::begin(AvgValues), std::end(AvgValues), std::begin(Marks[slot].Values));
}

// Where a mark's window lies on the chart as it is drawn now (scrolled back or at another sweep).
int CTrd::MarkLeft(int slot) const
{
    // Turns entries back into pixels at the present sweep. The lower limit of 1 keeps the division
    // defined.
    const int step = std::max(1, EntriesPerColumn);
    // The mask makes the distance right across the ring's wrap, where the mark's entry number can
    // be smaller than the first column's.
    return PlotLeft + ((Marks[slot].FirstEntry - FirstColumnEntry()) & TrendRingMask) / step;
}

int CTrd::MarkWidth(int slot) const
{
    const int step = std::max(1, EntriesPerColumn);
    return ((Marks[slot].LastEntry - Marks[slot].FirstEntry) & TrendRingMask) / step;
}

bool CTrd::MarkInPlot(int slot) const
{
    const int left = MarkLeft(slot);
    return left <= PlotRight && left + MarkWidth(slot) >= PlotLeft;
}

void CTrd::MoveWindowAfterMark(int pixels, bool keepInPlot)
{
    // The optional limit holds the window's right edge 2 pixels inside the plot; the left edge is
    // not checked here.
    AvgX += pixels;
    if (keepInPlot)
        AvgX = std::min(AvgX, PlotRight - AvgWidth - KeepInsideGap_px);
}

void CTrd::Refuse(int text) { PostStatusMessage(GetLangText(text), StatusKindWarning); }

void CTrd::ClearProtocolMarks()
{
    MarkCount = 0;
    std::fill(std::begin(MarkNumber), std::end(MarkNumber), 0);
    // Clearing the flags is enough to take the results off the chart, because DrawResults looks at
    // them before it uses a value.
    VmrValid = BhiValid = CarValid = RorValid = PviValid = 0;
    ManoeuvreState = 0;
    PviState = 0;
}

void CTrd::ClearPviResult()
{
    PviResult = 0.0f;
    PviValid = 0;
}

// Shared start of CAR, ROR and PVI: 0 clears the marks and the results, a negative number changes
// nothing, and both make the caller return. Positive numbers go on to the mark and the
// computation.
bool CTrd::MarkCallEnds(int n)
{
    if (n == 0)
        ClearProtocolMarks();
    return n <= 0;
}

void CTrd::StartManoeuvre(int& state, int startState, int shift_px)
{
    state = startState;
    // Drops the second mark of an earlier run. BothMarks is then false, so the call that takes
    // mark 1 does not compute a result from a new first and an old second mark.
    MarkNumber[1] = 0;
    MoveWindowAfterMark(shift_px, true);
}

// Runs ratioOf for one side, or for two in the dual display, on the velocities of both marks. It
// sets valid but does not clear it, so callers zero the results and the flag first. One good side
// is enough to make the pair valid; the other then keeps its 0.
template<class RatioOf>
void CTrd::SideRatios(const ProtocolMark& m1, const ProtocolMark& m2, float (&result)[2], int& valid,
                      RatioOf ratioOf)
{
    const int sides = DualDisplayShown() ? 2 : 1;
    for (int side = 0; side < sides; ++side) {
        const int c = side == 0 ? VelocityChannel : SecondVelocityChannel;
        const float v1 = m1.Values[c], v2 = m2.Values[c];
        // Without a velocity at either mark the logarithm and the ratio are meaningless.
        if (!(v1 >= MinVelocity_cm_s && v2 >= MinVelocity_cm_s)) {
            // The negated test above also sends a NaN here, since a comparison with NaN is false.
            // The loop goes on, so the other side still gets its result.
            Refuse(TextLowVelocity);
            continue;
        }
        const float r = ratioOf(v1, v2);
        if (std::isfinite(r)) {
            result[side] = r;
            valid = 1;
        }
    }
}

// ---------------------------------------------------------------- protocols

int CTrd::ComputeVmr(CDC* dc, int n)
{
    // n = 1 or 2 takes that mark, 0 clears marks and results, and a larger number takes no mark
    // but computes again from the two present ones; the "_log=" command uses this with 8.
    if (n < 0)
        return 0;
    if (n == 0) {
        MarkCount = 0;
        std::fill(std::begin(MarkNumber), std::end(MarkNumber), 0);
        VmrValid = BhiValid = 0;
        return 0;
    }
    // In this phase of a breath hold the second mark belongs to the breath-holding index, so the
    // call is handed over before a VMR mark is taken.
    if (n == 2 && BreathHoldPhase == 2)
        return ComputeBhi(dc, 2);
    if (n <= 2)
        TakeMark(n);
    if (BothMarks()) {
        const ProtocolMark& m1 = Marks[0];
        const ProtocolMark& m2 = Marks[1];
        // Midway between the marks plus one window width: marks at 100 and 300 with a width of 40
        // give 240. DrawChannelValue ends the VMR text near this x, while the other results begin
        // there.
        ResultX = (m1.X + m2.X) / 2 + AvgWidth;
        const float dCo2 = m2.Values[Co2Channel] - m1.Values[Co2Channel];
        // Written as a negated comparison so that a NaN difference is refused too.
        if (!(std::fabs(dCo2) >= MinCo2Change_mmHg)) {
            Refuse(TextNoCo2Change);
        } else {
            // Valid only with a computed side: a refused side leaves no stale result behind.
            VmrResult[0] = VmrResult[1] = 0.0f;
            VmrValid = 0;
            SideRatios(m1, m2, VmrResult, VmrValid, [&](float v1, float v2) {
                // Velocity 50 to 60 with CO2 40 to 45 gives 10 * 100 / (50 * 5) = 4 %/mmHg in the
                // linear form and ln(1.2) * 100 / 5, about 3.6, in the logarithmic one.
                return LogOption ? std::log(v2 / v1) * Percent / dCo2 : (v2 - v1) * Percent / (v1 * dCo2);
            });
        }
    }
    Draw(dc, TrendAllStrips, 0);
    return 1;
}

int CTrd::ComputeBhi(CDC* dc, int n)
{
    if (n <= 0 || n > 2)
        return 0;
    // Cleared before the checks, so a hold that is refused as too short does not leave the former
    // index on show.
    BhiValid = 0;
    TakeMark(n);
    // Moves the window to where the second mark is expected. At 10 entries per column and a width
    // of 40 this is 75 + 80 = 155 pixels. The right edge is not limited here; TakeMark calls
    // KeepWindowInPlot before it reads the averages.
    if (n == 1)
        MoveWindowAfterMark(BhiShiftEntries / std::max(1, EntriesPerColumn) + 2 * AvgWidth, false);
    if (BothMarks()) {
        const ProtocolMark& m1 = Marks[0];
        const ProtocolMark& m2 = Marks[1];
        ResultX = m2.X + m2.Width + ResultGap_px;
        // A count of 2500 is 25 seconds. With velocities of 50 and 65 the index below becomes 15 *
        // 100 / (50 * 25) = 1.2 %/s.
        const float hold_s = static_cast<float>(BreathHoldCounter) * BreathCounterSeconds;
        if (hold_s < MinBreathHold_s) {
            Refuse(TextShortHold);
            // Leaves before the redraw at the end, with BhiValid still 0.
            return 0;
        }
        BhiResult[0] = BhiResult[1] = 0.0f;
        SideRatios(m1, m2, BhiResult, BhiValid,
                   [&](float v1, float v2) { return (v2 - v1) * Percent / (v1 * hold_s); });
    }
    Draw(dc, TrendAllStrips, 0);
    return 1;
}

// Compares the change of P/V resistance with the relative pressure change. Like VMR, a number
// above 2 computes again from the marks already taken.
int CTrd::ComputeCar(CDC* dc, int n)
{
    if (MarkCallEnds(n))
        return 0;
    if (n <= 2) {
        TakeMark(n);
        if (n == 1)
            StartManoeuvre(ManoeuvreState, 1, CarShift_px);
    }
    if (BothMarks()) {
        const ProtocolMark& m1 = Marks[0];
        const ProtocolMark& m2 = Marks[1];
        CarResult[0] = CarResult[1] = 0.0f;
        CarValid = 0;
        ResultX = m2.X + m2.Width + ResultGap_px;
        const float p1 = m1.Values[PressureChannel], p2 = m2.Values[PressureChannel];
        if (!PressureStepped(p1, p2)) {
            Refuse(TextNoPressureStep);
        } else {
            const float step = (p2 - p1) / p1;
            SideRatios(m1, m2, CarResult, CarValid, [&](float v1, float v2) {
                const float resistance1 = p1 / v1, resistance2 = p2 / v2;
                // Pressure 100 to 80 gives step = -0.2. If velocity holds at 50, resistance falls
                // from 2 to 1.6, which is -20 % and a result of 100 %. If velocity falls with the
                // pressure to 40, resistance stays 2 and the result is 0 %.
                return (resistance2 - resistance1) / resistance1 * Percent / step;
            });
        }
    }
    Draw(dc, TrendAllStrips, 0);
    return 1;
}

int CTrd::ComputeRor(CDC* dc, int n)
{
    if (MarkCallEnds(n))
        return 0;
    // Checked before TakeMark, so a refused call leaves the marks and the window as they were.
    if (n == 2 && MarkNumber[0] <= 0) {
        Refuse(TextNoFirstMark);
        return 0;
    }
    if (n <= 2)
        TakeMark(n);
    if (n == 1) {
        RorValid = 0;
        StartManoeuvre(ManoeuvreState, 2, RorShift_px);
    } else if (n == 2) {
        // Follows TakeMark, so the window's place is settled and the mark already has its averages
        // when this pass runs.
        ComputeWindowAverages(1);
    }
    if (BothMarks()) {
        const ProtocolMark& m1 = Marks[0];
        const ProtocolMark& m2 = Marks[1];
        for (int side = 0; side < 2; ++side)
            RorResult[side] = RorIntercept[side] = RorSlope[side] = RorDuration[side] = 0.0f;
        RorValid = 0;
        // A quarter of a width past the second window: with its left edge at 200 and a width of 40
        // the text begins near 250.
        ResultX = m2.X + AvgWidth / 4 + AvgWidth;
        const float p1 = m1.Values[PressureChannel], p2 = m2.Values[PressureChannel];
        if (!PressureStepped(p1, p2)) {
            Refuse(TextNoPressureStep);
        } else if (CollectCount > MinRegressionColumns) {
            const float step = (p2 - p1) / p1;
            const int count = CollectCount;
            // Copied out first, because the loop turns CollectTimes[0] itself into 0 in its first
            // turn. With times counted from the window's start, the intercept is the ratio at that
            // start and the last time is the duration.
            const float t0 = CollectTimes[0];
            for (int i = 0; i < count; ++i)
                CollectTimes[i] -= t0;
            const float duration = CollectTimes[count - 1];
            const int sides = DualDisplayShown() ? 2 : 1;
            // The duration test stands in the loop condition, so columns that span no time skip
            // the regression on both sides and RorValid stays 0.
            for (int side = 0; side < sides && duration > 0.0f; ++side) {
                const int c = side == 0 ? RatioChannel : SecondRatioChannel;
                // The ratio channels hold mmHg per m/s: a value of 200 becomes a factor of 2. The
                // limits keep the divisor below away from 0 even when the ratio at the mark is 0.
                const float factor = std::clamp(m1.Values[c] * RatioFactor, RatioFactorMin, RatioFactorMax);
                float r = 0, intercept = 0, slope = 0, meanX = 0, meanY = 0;
                LinearRegression(count, CollectTimes, side == 0 ? CollectRatio6 : CollectRatio5, &r,
                                 &intercept, &slope, &meanX, &meanY);
                // Slope relative to the first ratio and to the pressure step. A ratio of 200 gives
                // factor 2; with step = -0.2 and a slope of -8 per second the result is -8 / -0.4
                // = 20 %/s.
                const float result = slope / (factor * step);
                // A side without a finite fit keeps the zeros set above and does not set the flag.
                if (!std::isfinite(result) || !std::isfinite(intercept))
                    continue;
                RorResult[side] = result;
                RorIntercept[side] = intercept;
                RorSlope[side] = slope;
                RorDuration[side] = duration;
                RorValid = 1;
            }
        }
    }
    Draw(dc, TrendAllStrips, 0);
    return 1;
}

// Divides the injected volume by the change of log10 ICP between the marks. The shift after mark 1
// and the dropped second mark work as in CAR.
int CTrd::ComputePvi(CDC* dc, int n)
{
    if (MarkCallEnds(n))
        return 0;
    if (n <= 2) {
        TakeMark(n);
        if (n == 1)
            StartManoeuvre(PviState, 1, PviShift_px);
    }
    if (BothMarks()) {
        const ProtocolMark& m1 = Marks[0];
        const ProtocolMark& m2 = Marks[1];
        ClearPviResult();
        ResultX = m2.X + PviResultGap_px + m2.Width;
        const float icp1 = m1.Values[IcpChannel], icp2 = m2.Values[IcpChannel];
        // Pressures at or below 0 have no logarithm.
        const float d = (icp1 > 0.0f && icp2 > 0.0f) ? std::log10(icp2) - std::log10(icp1) : 0.0f;
        // A withdrawal is a negative volume change.
        float volume = 0.0f;
        // Without a model the volume stays 0 and the call ends in the refusal for a missing bolus.
        if (m_pModel)
            volume = m_pModel->BolusPerStep < 0.0f ? -m_pModel->BolusTotal : m_pModel->BolusTotal;
        if (!(std::fabs(d) >= MinLogIcpChange)) {
            Refuse(TextNoIcpChange);
        } else if (!(std::fabs(volume) > MinBolus_ml)) {
            Refuse(TextNoBolus);
        } else {
            // 4 ml that raise ICP from 10 to 20 mmHg give 4 / 0.301, about 13.3 ml. The two limits
            // tested before keep the divisor away from 0 and the volume meaningful. A withdrawal
            // that lowers ICP has both signs negative and so gives a positive index.
            const float pvi = volume / d;
            if (std::isfinite(pvi)) {
                PviResult = pvi;
                PviValid = 1;
            }
        }
    }
    Draw(dc, TrendAllStrips, 0);
    return 1;
}

// ---------------------------------------------------------------- results on the strips

void CTrd::DrawResults(CDC* dc, int c, int strip)
{
    const bool dual = DualDisplayShown();
    // The results stand where they were written, moved with the second mark's data.
    const int resultX = ResultX + MarkLeft(1) - Marks[1].X;
    // Channel 0 carries results only in the dual display, matching SideRatios, which computes its
    // side only then.
    if (c == VelocityChannel || (c == SecondVelocityChannel && dual)) {
        const int side = c == VelocityChannel ? 0 : 1;
        if (VmrValid)
            DrawChannelValue(dc, resultX, 0, c + KindVmr, strip, VmrResult[side]);
        if (BhiValid)
            DrawChannelValue(dc, resultX, 0, c + KindBhi, strip, BhiResult[side]);
        if (CarValid)
            DrawChannelValue(dc, resultX, 0, c + KindCar, strip, CarResult[side]);
    }
    if ((c == RatioChannel || (c == SecondRatioChannel && dual)) && RorValid) {
        const int side = c == RatioChannel ? 0 : 1;
        DrawChannelValue(dc, resultX, 0, c + KindRor, strip, RorResult[side]);
        DrawSlopeLine(dc, strip, RorIntercept[side], RorSlope[side], RorDuration[side]);
    }
    if (c == IcpChannel && PviValid)
        DrawChannelValue(dc, resultX, 0, c + KindPvi, strip, PviResult);
}

// Writes one value into a strip, either a protocol result or, with kind 0, a window average.
// valueCode packs both parts: 6 + 64 = 70 splits into channel 6 and the kind for ROR.
void CTrd::DrawChannelValue(CDC* dc, int x, int width, int valueCode, int strip, float value)
{
    const int channel = valueCode & ChannelBits;
    int kind = valueCode & ~ChannelBits;
    // With the PI option the kind is dropped, so the value is written without a label and placed
    // like an average.
    if (PiOption)
        kind = 0;
    // A channel without entries in the averaging window shows nothing, results included.
    if (WindowCount[channel] <= 0 || strip < 0 || strip >= TrendMaxStrips || !CanDraw(dc))
        return;
    CDrawKit& kit = *g_pDrawKit;
    const wchar_t* label = L"";
    switch (kind) {
    case KindVmr: label = m_resultLabels[ProtocolVmr]; break;
    case KindBhi: label = m_resultLabels[ProtocolBhi]; break;
    case KindCar: label = m_resultLabels[ProtocolCar]; break;
    case KindRor: label = m_resultLabels[ProtocolRor]; break;
    case KindPvi: label = m_resultLabels[ProtocolPvi]; break;
    default: break;
    }
    const bool dual = DualDisplayShown();
    const wchar_t* joint = L"";
    if (dual && channel == 0)
        joint = L" L: ";
    else if (dual && channel == 1)
        joint = L" R: ";
    else if (*label)
        joint = L": ";
    wchar_t number[32];
    const double v = value;
    switch (kind) {
    case KindCar: std::swprintf(number, 32, L"%.0f%%", v); break;
    case KindRor: std::swprintf(number, 32, L"%.1f%%/s", v); break;
    case KindPvi: std::swprintf(number, 32, L"%.1f ml", v); break;
    default:
        // Undoes the factor 100 for the pressure channel under the PI option: 85 is written as
        // 0.85.
        if (channel == PressureChannel && PiOption)
            std::swprintf(number, 32, L"%.2f", v * 0.01);
        else
            std::swprintf(number, 32, value < 5.0f ? L"%.2f" : L"%.1f", v);
        if (kind == KindVmr)
            std::wcscat(number, L"%/mmHg");
        else if (kind == KindBhi)
            std::wcscat(number, L"%/s");
        break;
    }
    wchar_t text[64];
    std::swprintf(text, 64, L"%ls%ls%ls", label, joint, number);
    dc->SelectObject(&kit.FontTrendBold);
    dc->SetBkMode(OPAQUE);
    dc->SetBkColor(RGB(0, 0, 0));
    dc->SetTextColor(ChannelColour(channel));
    // Averages and the VMR end at the anchor, the others begin there; the text stays inside the plot.
    const int n = static_cast<int>(std::wcslen(text));
    const CSize size = dc->GetTextExtent(text, n);
    const int anchor = x + width - 2;
    // With x = 300 and a width of 40 the anchor is 338; an average 50 pixels wide then begins at
    // 288, while a CAR result would begin at 338.
    const int left = (kind == 0 || kind == KindVmr) ? anchor - size.cx : anchor;
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    const int y = TextLineY[strip];
    // The left limit is applied last, so a text wider than the plot still starts at the left edge.
    dc->TextOut(std::max(PlotLeft + 2, std::min(left, PlotRight - 2 - size.cx)), y, text, n);
    // Moves the strip's text line down, so several values in one strip stand below each other
    // instead of covering one another.
    TextLineY[strip] = y + size.cy;
    dc->SetBkMode(TRANSPARENT);
    if (kind == 0)
        DrawChannelBox(dc, channel, value);
}

void CTrd::DrawSlopeLine(CDC* dc, int strip, float intercept, float slope, float duration)
{
    if (!CanDraw(dc) || strip < 0 || strip >= TrendMaxStrips || !(duration > 0.0f))
        return;
    const DcState keep(dc);  // the line stays on the chart
    dc->IntersectClipRect(PlotLeft + 1, StripTop[strip], PlotRight + 1, StripBottom[strip]);
    const float scale = StripScale[strip];
    const int x2 = MarkLeft(1), w2 = MarkWidth(1);
    // Screen y grows downwards, so a positive intercept lies above the zero line.
    const int y0 = StripZeroY[strip] - static_cast<int>(scale * intercept);
    const int s = static_cast<int>(scale * slope);
    // Columns per second: a mark 40 pixels wide over 10 seconds gives 4. The line is drawn one
    // second past the window at both ends, hence k in x and s in y.
    const int k = static_cast<int>(static_cast<float>(w2) / duration);
    dc->SelectObject(&g_pDrawKit->PenWhite);
    dc->MoveTo(x2 - k, y0 + s);
    dc->LineTo(x2 + w2 + k, y0 - static_cast<int>(scale * slope * duration) - s);
}
