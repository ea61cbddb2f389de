// Maximum-velocity envelope of the spectrum, beat statistics and pulsatility index.
#include "doppler/DopplerChannel.h"

#include "app/kit/Globals.h"
#include "doppler/DopplerView.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr int Bins = 128;
constexpr int MirrorSumBins = 59;    // bins compared for the bidirectional choice
constexpr int NoiseWindowHalf = 10;  // the noise window spans 21 bins
constexpr int NoiseCentreFirst = 26;
constexpr int NoiseCentreLast = 102;
constexpr int NoiseRank = 4;  // the noise level is the 4th-largest level of the window
constexpr float ThresholdMin = 75.0f;
constexpr float ThresholdMax = 100.0f;
constexpr float ThresholdSlopePerBin = 0.01f;
constexpr float SpikeAdaptLimit = 12.0f;
constexpr float SpikeRepairLimit = 10.0f;
constexpr float BeatMaxReset = -400.0f;
constexpr float BeatMinReset = 400.0f;
constexpr float PiCap = 9.99f;
constexpr float MeanZeroBand_cm_s = 0.01f;
constexpr float SpikeWeights[9] = {-0.125f, -0.125f, -0.125f, -0.125f, 1.0f,
                                   -0.125f, -0.125f, -0.125f, -0.125f};

template<typename T, int N>
void ShiftIn(T (&line)[N], T value)
{
    for (int k = N - 1; k > 0; --k)
        line[k] = line[k - 1];
    line[0] = value;
}

}  // namespace

float CDopplerChannel::DetectEnvelope(const int* levels)
{
    // 1. Two columns summed.
    int A[Bins];
    A[0] = 0;
    for (int i = 1; i < Bins; ++i) {
        A[i] = levels[i] + PrevLevels[i];
        PrevLevels[i] = levels[i];
    }
    // 2. Direction.
    int a[Bins];
    int mirrored = 0;
    std::copy(std::begin(A), std::end(A), std::begin(a));
    // The zero line splits the bins: 1 .. BaselineBin - 1 show flow towards the probe, the bins from
    // BaselineBin on flow away. Each side is judged by its own bins only, so a moved zero line does not
    // count the fast forward flow it shows above the line as reverse flow.
    const int forwardBins = std::clamp(BaselineBin - 1, 0, MirrorSumBins);
    const int reverseBins = std::clamp(Bins - BaselineBin, 0, MirrorSumBins);
    if (View && View->Bidirectional) {
        int reverse = 0, forward = 0;
        for (int i = 1; i <= reverseBins; ++i)
            reverse += A[Bins - i];
        for (int i = 1; i <= forwardBins; ++i)
            forward += A[i];
        // The previous column's side holds until the other side is clearly the stronger, so that two
        // vessels of like strength in the sample volume do not swap the envelope column by column.
        const bool wasMirrored = DirectionLine[0] != 0;
        const float f = static_cast<float>(forward), r = static_cast<float>(reverse);
        const bool mirror = wasMirrored ? f <= r * BidirectionalHold : r > f * BidirectionalHold;
        if (mirror) {
            mirrored = 1;
            a[0] = 0;
            for (int i = 1; i < Bins; ++i)
                a[i] = A[Bins - i];
        }
    }
    // The analysed side's bins from the zero line outward (the edge search starts there).
    const int sideBins = mirrored ? Bins - BaselineBin : BaselineBin;
    const int n = std::min(sideBins, Bins - 5);

    // 3. Noise level: the quietest 21-bin window, its 4th-largest level. The windows lie round the
    // edge of the scale, away from zero velocity; a moved zero line moves that edge, and the windows
    // follow it as far as the column reaches, so that fast flow shown near the edge leaves quiet
    // windows beyond it.
    const int first = std::max(NoiseWindowHalf, NoiseCentreFirst - std::max(0, Bins / 2 - sideBins));
    const int last = std::min(Bins - 1 - NoiseWindowHalf, NoiseCentreLast + std::max(0, sideBins - Bins / 2));
    int sum = 0;
    for (int k = first - NoiseWindowHalf; k <= first + NoiseWindowHalf; ++k)
        sum += a[k];
    int best = sum, j0 = first;
    for (int j = first + 1; j <= last; ++j) {
        sum += a[j + NoiseWindowHalf] - a[j - NoiseWindowHalf - 1];
        if (sum < best) {
            best = sum;
            j0 = j;
        }
    }
    int window[2 * NoiseWindowHalf + 1];
    for (int k = 0; k <= 2 * NoiseWindowHalf; ++k)
        window[k] = a[j0 - NoiseWindowHalf + k];
    int g = 0;
    for (int rank = 0; rank < NoiseRank; ++rank) {
        int* top = std::max_element(std::begin(window), std::end(window));  // first of ties
        g = *top;
        *top = 0;
    }
    for (int k = 0; k < Bins; ++k)
        a[k] = std::max(a[k], g);
    NoiseLevel = g;

    // 4.-6. Edge strength from the zero line outward and the candidate choice.
    float u = EdgeFound ? EdgeLine[0] : 0.0f;
    int found = 0;
    if (n > 1) {
        auto at = [&](int k) { return a[std::clamp(k, 1, Bins - 1)]; };
        int E[Bins];
        for (int j = n; j >= 1; --j)
            E[j] =
                (at(j) + at(j - 1) + at(j - 2) + at(j - 3)) - (at(j + 1) + at(j + 2) + at(j + 3) + at(j + 4));
        int R = E[n];
        for (int j = n - 1; j >= 2; --j) {
            if (E[j] > R) {
                R = E[j];
                if (E[j - 1]<R&& static_cast<float>(R)> EdgeThreshold *
                    (1.0f + ThresholdSlopePerBin * static_cast<float>(n - j))) {
                    u = static_cast<float>(j);
                    found = 1;
                    break;
                }
            }
        }
    }
    if (!found && !EdgeFound)
        u = 0.0f;
    EdgeFound = found;

    // 7.-8. Delay lines and the spike measure.
    ShiftIn(DirectionLine, mirrored);
    ShiftIn(EdgeLine, u);
    float mean = 0.0f;
    for (int k = 0; k <= 8; ++k)
        mean += EdgeLine[k];
    mean /= 9.0f;
    float spike = 0.0f;
    for (int k = 0; k <= 8; ++k)
        spike += SpikeWeights[k] * (EdgeLine[k] - mean);
    ShiftIn(SpikeLine, spike);

    // 9. Threshold adaptation.
    if (EdgeLine[5] > 2 && EdgeLine[6] > 2 && EdgeLine[7] > 2) {
        if (spike > SpikeAdaptLimit)
            EdgeThreshold += 1.0f;
        else if (spike < -SpikeAdaptLimit)
            EdgeThreshold -= 1.0f;
    }
    EdgeThreshold = std::clamp(EdgeThreshold, ThresholdMin, ThresholdMax);

    // 10. Spike repair on the value that is now V10.
    float* V = EdgeLine;
    float* D = SpikeLine;
    const float O = D[6];
    if (std::fabs(O) > SpikeRepairLimit) {
        const float s = O > 0 ? 1.0f : -1.0f;
        bool opposed = false;
        for (int k = 0; k <= 5; ++k)
            if (D[k] * s < 0 && std::fabs(D[k]) > std::fabs(O))
                opposed = true;
        if (!opposed) {
            int c = 1;
            for (int k = 5; k >= 2 && s * D[k] >= SpikeRepairLimit; --k)
                ++c;
            switch (c) {
            case 1: V[10] = (V[11] + V[9]) / 2.0f; break;
            case 2:
                V[10] = (0.5f * V[8] + V[11]) * 0.6667f;
                V[9] = (0.5f * V[11] + V[8]) * 0.6667f;
                break;
            case 3:
                V[10] = 0.75f * V[11] + 0.25f * V[7];
                V[9] = (V[11] + V[7]) / 2.0f;
                V[8] = 0.25f * V[11] + 0.75f * V[7];
                break;
            case 4:
                V[10] = 0.8f * V[11] + 0.2f * V[6];
                V[9] = 0.6f * V[11] + 0.4f * V[6];
                V[8] = 0.4f * V[11] + 0.6f * V[6];
                V[7] = 0.2f * V[11] + 0.8f * V[6];
                break;
            default: break;
            }
            for (int k = 6 - c; k <= 6; ++k)
                D[k] = 0.0f;
        }
    }
    // 11. Threshold relaxation on an empty column.
    if (std::fabs(V[10]) < 2.0f)
        EdgeThreshold -= 1.0f;
    EdgeThreshold = std::clamp(EdgeThreshold, ThresholdMin, ThresholdMax);

    // 12. Display rows, ten columns late.
    const float rows = 2.0f * V[10];
    return DirectionLine[10] == 1 ? -rows : rows;
}

void CDopplerChannel::ResetBeatAccumulators()
{
    BeatCount = 0;
    BeatSum = 0;
    BeatMax = BeatMaxReset;
    BeatMin = BeatMinReset;
}

void CDopplerChannel::ClearEnvelopeHistory()
{
    std::fill(std::begin(EnvelopeHistory), std::end(EnvelopeHistory), 0.0f);
}

void CDopplerChannel::AccumulateEnvelope(float v, CDC* dc)
{
    if (!std::isfinite(v))
        v = 0.0f;
    BeatSum += v;
    BeatMax = std::max(BeatMax, v);
    BeatMin = std::min(BeatMin, v);
    BeatCount += 1.0f;

    CDopplerView* view = View;
    if (view && SideIndex == 0 && view->Frozen) {
        view->RiseSum = view->RiseSum - view->RiseSum * view->EnvelopeLeak + (v - view->LastEnvelope);
        view->LastEnvelope = v;
        view->PeakLevel = std::max(view->PeakLevel * (1.0f - view->PeakDecay), view->EnvelopeLeak);
        bool seen = false;
        if (view->RiseSum > view->PeakLevel) {
            view->PeakLevel = view->RiseSum;
            seen = true;
        }
        view->ColumnsSinceBeat += 1;
        if (static_cast<float>(view->ColumnsSinceBeat) > 4.0f * view->SweepRate)
            seen = true;
        if (view->Refractory > 0) {
            --view->Refractory;
        } else if (seen) {
            g_NewBeat = 1;
            view->ColumnsSinceBeat = 0;
            view->Refractory = view->RefractoryColumns;
        }
    }

    if (BeatFlag && BeatCount > 1.0f) {
        const float m = BeatSum / BeatCount;
        float pi = 0.0f;
        if (m > MeanZeroBand_cm_s)
            pi = (BeatMax - BeatMin) / m;
        else if (m < -MeanZeroBand_cm_s)
            pi = (BeatMin - BeatMax) / m;
        pi = std::min(PiCap, pi);
        const float peak = m < 0.0f ? BeatMin : BeatMax;
        if (view)
            view->PiTimes100 = pi * 100.0f;
        ResetBeatAccumulators();
        if (view && view->Frozen) {
            MeanHistory[HistoryCount] = m;
            PiHistory[HistoryCount] = pi;
            HistoryCount = (HistoryCount + 1) & (BeatHistorySize - 1);
        } else {
            BeatMean = m;
            BeatPi = pi;
            BeatPeak = peak;
            ShowIndices(m, pi, dc);
        }
        BeatFlag = 0;
    }
}

void CDopplerChannel::ShowIndices(float mean, float pi, CDC* dc)
{
    if (!View)
        return;
    View->DrawReadout(dc, SideIndex, ReadoutDepth, Depth);
    View->DrawReadout(dc, SideIndex, ReadoutMean, mean);
    if (View->ShowPi)
        View->DrawReadout(dc, SideIndex, ReadoutPi, pi);
    else
        View->DrawReadout(dc, SideIndex, ReadoutPi + ReadoutBoxOnly, 0.0f);
}
