/*
 * Turns the vessel hits of an ultrasound beam into blocks of stereo Doppler samples.
 * SynthesizeSamples projects the hits onto the beam, spreads their power over a forward and a
 * reverse oscillator bank, adds a turbulence bank when a tracked vessel calls for it, then runs
 * the oscillators through the embolus tone and wall filter and mixes in background noise. Phases,
 * amplitudes, filter states and the noise position stay in the channel from block to block, so the
 * sound joins without jumps. SetSiblings connects the model whose velocities drive all this; the
 * window and speckle methods keep separate results.
 */
#include "doppler/DopplerChannel.h"

#include "anatomy/Img.h"
#include "app/kit/FloatLanes.h"
#include "doppler/DopplerRandom.h"
#include "doppler/DopplerView.h"
#include "doppler/Emb.h"
#include "model/CirculationModel.h"
#include "platform/Random.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float PhaseTurn = static_cast<float>(PhaseTableSize);  // table steps per turn
constexpr float MinActiveVelocity_cm_s = 1.0f;                   // slower projected velocities play nothing
constexpr float StepPerBinScale = 0.25f;        // oscillator step per pair, per bin of velocity
constexpr float HistogramDecayPerBin = 0.965f;  // power fall per bin below a hit's velocity
constexpr float AmplitudeScale = 0.25f;         // sqrt(power) x SignalAmplitude x this
constexpr float WallFeedback = 1.4f;            // wall-filter recursion constants
constexpr float WallRate = 0.2f;
constexpr float DefaultClipLimit = 50000.0f;  // clip limit without an emboli generator
constexpr float IcsTurbulenceWeight = 0.16f;  // neck ICA murmur weight
constexpr float TurbulenceStepScale = 0.1f;
constexpr float CandidateSmoothing = 0.075f;  // turbulence candidates' velocity smoothing
constexpr float CandidateRiseFactor = 5.0f;   // rising velocities are followed five times faster
constexpr float RatioCurve = 350.0f;          // low-ratio roll-off of the tracked velocity
constexpr float BlendFall = 0.1f;             // broadband-to-tonal blend step per block
// Left orbital candidate: a compartment that no hit list holds, so that approach plays no murmur.
constexpr int OrbitalLeftCandidate = 35;
constexpr float SilentAmplitude = 1e-6f;     // oscillator amplitudes below this are set to 0
constexpr float SilentFilterState = 1e-20f;  // wall-filter states below this are set to 0

// Wraps a phase into 0..4096 table steps (any size, negative too).
inline float WrapPhase(float phase)
{
    // Subtracting whole turns by floor works in both directions: 5000 becomes 904 and -100 becomes
    // 3996.
    if (phase >= PhaseTurn || phase < 0.0f)
        phase -= PhaseTurn * std::floor(phase * (1.0f / PhaseTurn));
    if (!(phase >= 0.0f && phase < PhaseTurn))
        phase = 0.0f;  // NaN or rounding at the top
    return phase;
}

// Stops a NaN or infinity from a model value here, before it can spread into amplitudes and filter
// states that last over many blocks.
inline float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// Float to int with the value limited to +-limit first (NaN gives 0).
inline int ClampToInt(float v, int limit)
{
    // Converting NaN or an out-of-range float to int is undefined in C++, so each of these cases
    // has to leave before the cast.
    if (!(v == v))
        return 0;
    const float l = static_cast<float>(limit);
    if (v > l)
        return limit;
    if (v < -l)
        return -limit;
    return static_cast<int>(v);
}

inline bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

}  // namespace

int DopplerRandom() { return Rand(); }

CDopplerChannel::CDopplerChannel() { Init(); }

void CDopplerChannel::SetSiblings(CCirculationModel* model, CDopplerView* view, CEmb* emb)
{
    Model = model;
    View = view;
    Emb = emb;
    if (model) {
        // Inputs point into the model, so new model values are seen at the next block without
        // copying, and the model has to outlive their use. With a null model the pointers already
        // in Inputs stay as they are.
        Inputs.PeakVelocity = model->PeakVelocity;
        Inputs.ReferenceVelocity = model->ReferenceVelocity;
        Inputs.Flow = model->Flow;
        Inputs.TurbulenceOn = &model->TurbulenceOn;
        Inputs.SpasmFlagR = &model->SpasmFlagR;
        Inputs.SpasmFlagL = &model->SpasmFlagL;
    }
}

// ---------------------------------------------------------------- lifecycle

void CDopplerChannel::Init()
{
    BackgroundPosition = 0;
    EmbolusSample = 0;
    SignalAmplitude = 20.0f;
    WindowTransmission = 1.0f;
    WindowGain = 1.0f;
    EmbolusPhase = EmbolusAmplitude = 0;
    EmbolusRate = 1.0f;
    WallS1 = WallS2 = WallC1 = WallC2 = 0;
    ForwardMagnitude = ReverseMagnitude = 0;
    MagnitudePairs = 0;
    DominantCosine = 1.0f;
    DominantCompartment = Compartment::Mca1R;
    // Lies below anything ProjectHits stores, as that starts its search from 0.
    DominantPower = -1.0f;
    Depth = 44.0f;
    EdgeThreshold = 75.0f;
    EnvelopeRate = 0.25f;
    EnvelopeDamping = 1.0f;
    BeatMax = 0;
    BeatMin = 400.0f;

    for (OscillatorBank* bank : {&ForwardBank, &ReverseBank, &TurbulenceBank}) {
        for (int i = 0; i < BankSize; ++i) {
            // Random start phases spread the oscillators over the turn. With equal phases their
            // cosines would all add up at the first pair and give a loud peak.
            bank->Phase[i] = static_cast<float>(DopplerRandom() & 0xFFF);
            bank->Increment[i] = 0;
            bank->Amplitude[i] = 0;
        }
    }
    for (int k = 0; k < PhaseTableSize; ++k) {
        // One full turn over the table, so a quarter turn is a quarter of its length and a phase
        // in table steps can serve as an index.
        const double a = k * 2.0 * std::numbers::pi / PhaseTableSize;
        CosTable[k] = static_cast<float>(std::cos(a));
        SinTable[k] = static_cast<float>(std::sin(a));
    }
    double mean = 0;
    for (int k = 0; k < NoiseTableSize; ++k) {
        // The three draws give about -0.32 to 0.32 for jitter, -57 to 57 for background and 0 to
        // just under 100 for speckle. They come from one random sequence, so changing their order
        // changes every table.
        JitterNoise[k] = ((DopplerRandom() & 0xFF) - 127) * 0.0025f;
        BackgroundNoise[k] = ((DopplerRandom() & 0x7FFF) - 16384) * 0.0035f;
        SpeckleNoise[k] = (DopplerRandom() & 0x7FFF) * 100.0f / 32768.0f;
        mean += BackgroundNoise[k];
    }
    // Removing the mean keeps the background noise from adding a constant offset to both output
    // channels.
    mean /= NoiseTableSize;
    for (float& v : BackgroundNoise)
        v -= static_cast<float>(mean);
    for (int r = 0; r < SpeckleRows; ++r)
        for (int c = 0; c < SpeckleColumns; ++c)
            Speckle[r][c] = SpeckleTarget[r][c] = 0;

    float b = 0;
    BroadbandShape[0] = BroadbandShape[127] = 0;
    // The broadband shape climbs by 0.0095 per bin from bin 126 down, reaches 1 at bin 21 and
    // holds it to bin 11. The next loop takes it down in steps of 0.1, to about 0 at bin 1.
    for (int bin = 126; bin >= 11; --bin) {
        b = std::min(1.0f, b + 0.0095f);
        BroadbandShape[bin] = b;
    }
    for (int bin = 10; bin >= 1; --bin) {
        b = std::max(0.0f, b - 0.1f);
        BroadbandShape[bin] = b;
    }
    std::fill(std::begin(TonalShape), std::end(TonalShape), 0.0f);
    // The tonal shape is two narrow peaks with half-height neighbours: a strong one at bin 41 and
    // a weaker one at bin 83, about twice its frequency because oscillator frequency grows with
    // the bin number.
    TonalShape[40] = 2.2f;
    TonalShape[41] = 4.4f;
    TonalShape[42] = 2.2f;
    TonalShape[82] = 0.8f;
    TonalShape[83] = 1.6f;
    TonalShape[84] = 0.8f;

    Track = EmbolusTrack{};
    ClearLists();
}

void CDopplerChannel::ClearHistory()
{
    InsonationHitList& h = HitList;
    h.HitCount = 0;
    ClearNearList();
    std::fill(std::begin(h.HitSample), std::end(h.HitSample), 0);
    std::fill(std::begin(h.HitNameIndex), std::end(h.HitNameIndex), 0);
    std::fill(std::begin(h.HitCompartment), std::end(h.HitCompartment), 0);
    std::fill(std::begin(h.HitDistance), std::end(h.HitDistance), 0.0f);
    std::fill(std::begin(h.HitPower), std::end(h.HitPower), 0.0f);
    // Cosines become 0 here but 1 in ClearHitList. With HitCount at 0 neither value enters the
    // synthesis.
    std::fill(std::begin(h.HitCosine), std::end(h.HitCosine), 0.0f);
}

void CDopplerChannel::ClearNearList()
{
    InsonationHitList& h = HitList;
    h.NearCount = 0;
    std::fill(std::begin(h.NearSample), std::end(h.NearSample), 0);
    std::fill(std::begin(h.NearNameIndex), std::end(h.NearNameIndex), 0);
    std::fill(std::begin(h.NearCompartment), std::end(h.NearCompartment), 0);
    std::fill(std::begin(h.NearDistance), std::end(h.NearDistance), 0.0f);
    std::fill(std::begin(h.NearPower), std::end(h.NearPower), 0.0f);
}

void CDopplerChannel::ClearLists()
{
    // ClearHitList resets the entries but not this count, so it has to be set here.
    HitList.HitCount = 0;
    ClearNearList();
    ClearHitList();
}

void CDopplerChannel::ClearHitList()
{
    InsonationHitList& h = HitList;
    std::fill(std::begin(h.HitSample), std::end(h.HitSample), 0);
    std::fill(std::begin(h.HitNameIndex), std::end(h.HitNameIndex), 0);
    std::fill(std::begin(h.HitCompartment), std::end(h.HitCompartment), 0);
    std::fill(std::begin(h.HitDistance), std::end(h.HitDistance), 0.0f);
    std::fill(std::begin(h.HitPower), std::end(h.HitPower), 0.0f);
    std::fill(std::begin(h.HitProjectedVelocity), std::end(h.HitProjectedVelocity), 0.0f);
    std::fill(std::begin(h.HitModelVelocity), std::end(h.HitModelVelocity), 0.0f);
    std::fill(std::begin(h.HitCosine), std::end(h.HitCosine), 1.0f);
    // An index of 0 would name the first hit, so empty path entries hold -1.
    std::fill(std::begin(PathList.HitIndex), std::end(PathList.HitIndex), -1);
    std::fill(std::begin(PathList.Compartment), std::end(PathList.Compartment), 0);
    std::fill(std::begin(PathList.Power), std::end(PathList.Power), 0.0f);
    std::fill(std::begin(PathList.Cosine), std::end(PathList.Cosine), 1.0f);
    PathList.Count = 0;
}

// ---------------------------------------------------------------- inputs

float CDopplerChannel::PeakVelocityOf(int c) const
{
    // A missing input or a compartment outside the table counts as no movement, so callers can
    // pass hit entries on unchecked. The two readers below follow the same rule.
    if (!Inputs.PeakVelocity || !InRange(c, 0, CompartmentCount - 1))
        return 0.0f;
    return Finite(Inputs.PeakVelocity[c]);
}

float CDopplerChannel::ReferenceVelocityOf(int c) const
{
    if (!Inputs.ReferenceVelocity || !InRange(c, 0, CompartmentCount - 1))
        return 0.0f;
    return Finite(Inputs.ReferenceVelocity[c]);
}

float CDopplerChannel::FlowOf(int c) const
{
    if (!Inputs.Flow || !InRange(c, 0, CompartmentCount - 1))
        return 0.0f;
    return Finite(Inputs.Flow[c]);
}

int CDopplerChannel::CurrentApproachMask() const
{
    // An override of 0 also counts: it selects no approach at all, and a negative one leaves the
    // choice to the active image.
    if (ApproachMaskOverride >= 0)
        return ApproachMaskOverride;
    return g_pActiveImg ? g_pActiveImg->ApproachMask() : 0;
}

float CDopplerChannel::Prf() const { return View ? View->Prf : InitialPrf_Hz; }

float CDopplerChannel::BinsPerVelocity() const { return View ? View->BinsPerVelocity : 0.5f; }

float CDopplerChannel::ClipLimit() const
{
    const float l = Emb ? Emb->ClipLimit : DefaultClipLimit;
    // The cap of 2.0e9 keeps the limit within int for the cast in WriteOutput. A limit that is
    // zero, negative or not finite gives the default.
    return std::isfinite(l) && l > 0 ? std::min(l, 2.0e9f) : DefaultClipLimit;
}

// ---------------------------------------------------------------- window

float WindowPassFactor(float rho)
{
    // rho is the beam's distance from a window point in units of that point's radius. The factor
    // is 1 at the centre and 0.512 at rho = 1, where the other branch takes over at almost the
    // same value; that one reaches 0 near rho = 1.8. Since it is used only past rho = 1, its
    // divisor cannot be zero.
    const float r = std::max(0.0f, rho - 0.4f);
    float t = 1.0f - 0.8f * r * r - 0.2f * rho * rho;
    if (t < 0.512f)
        t = 0.512f / (rho * rho - 0.25f) - 0.17f;
    return std::max(0.0f, Finite(t));
}

void CDopplerChannel::ComputeWindowTransmission(const WindowControlPoint* points, int first, int last,
                                                const float probe_mm[3], float a1, float a2, float depth_mm)
{
    constexpr int MaxFactors = 32;  // factors collected at most (the last slot is reused)
    // In this mode the last transmission is kept, not reset to 1.
    if (View && View->ColourImageMode)
        return;
    // Without window points the beam passes fully. Once there are points, the value starts from 0
    // and has to be earned by one of them.
    WindowTransmission = 1.0f;
    if (first <= 0 || !points || !probe_mm)
        return;
    WindowTransmission = 0.0f;
    float factors[MaxFactors];
    int count = 0;
    // With both angles at 0 the beam points straight along negative Z.
    const float dir[3] = {std::sin(a1), std::sin(a2), -std::cos(a1) * std::cos(a2)};
    for (int k = first; k <= last; ++k) {
        const WindowControlPoint& p = points[k];
        const float d[3] = {p.X_mm - probe_mm[0], p.Y_mm - probe_mm[1], p.Z_mm - probe_mm[2]};
        // g is the distance from probe to window point. The beam is followed for the same length,
        // and h is the gap between its end and the point: from a probe at the origin, a point at
        // (3, 0, -4) has g = 5, the beam ends at (0, 0, -5) and h is about 3.2. A point farther
        // away than depth_mm keeps h = 0 and so gets the full pass factor.
        const float g = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        float h = 0.0f;
        if (g <= depth_mm) {
            const float e[3] = {probe_mm[0] + g * dir[0] - p.X_mm, probe_mm[1] + g * dir[1] - p.Y_mm,
                                probe_mm[2] + g * dir[2] - p.Z_mm};
            h = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
        }
        const uint32_t w = p.Packed;
        // The low 12 bits hold the radius in tenths, bits 16 to 30 the damping in hundredths, and
        // the top bit divides the damping by ten. 0x00640032 therefore means radius 5.0 and
        // damping 1.0; with the top bit set, damping 0.1.
        const float radius = static_cast<float>(w & 0xFFFu) * 0.1f;
        float damping = static_cast<float>((w >> 16) & 0x7FFFu) * 0.01f;
        if (w & 0x80000000u)
            damping *= 0.1f;
        // A radius below 1 counts as 1, which also prevents a division by zero.
        h /= std::max(1.0f, radius);
        const float factor = damping * WindowPassFactor(h);
        factors[std::min(count, MaxFactors - 1)] = factor;
        count = std::min(count + 1, MaxFactors);
    }
    // The best window point alone decides; the factors are not added up.
    for (int k = 0; k < count; ++k)
        WindowTransmission = std::max(WindowTransmission, factors[k]);
}

// ---------------------------------------------------------------- synthesis

void CDopplerChannel::ProjectHits(float& vmax, int& maxIndex, float& vmin, int& minIndex)
{
    InsonationHitList& h = HitList;
    // The count is limited to the arrays' capacity before it is used as a loop bound.
    const int n = std::clamp(h.HitCount, 0, HitListCapacity);
    vmax = vmin = 0.0f;
    maxIndex = minIndex = -1;
    float bestPower = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float v = PeakVelocityOf(h.HitCompartment[i]);
        h.HitModelVelocity[i] = v;
        // The sign of the projection separates the directions: cosine -0.5 at 80 gives -40, which
        // competes for vmin and feeds the reverse bank.
        const float t = Finite(h.HitCosine[i] * v);
        h.HitProjectedVelocity[i] = t;
        if (t > 0.0f && t > vmax) {
            vmax = t;
            maxIndex = i;
        }
        if (t < 0.0f && t < vmin) {
            vmin = t;
            minIndex = i;
        }
        // The dominant vessel is the one with the most power, not the fastest. If no hit has power
        // above 0, the compartment and cosine of an earlier block stay, and DominantPower becomes
        // 0.
        if (h.HitPower[i] > bestPower) {
            bestPower = h.HitPower[i];
            DominantCompartment = h.HitCompartment[i];
            DominantCosine = h.HitCosine[i];
        }
    }
    DominantPower = bestPower;
}

void CDopplerChannel::BuildVelocityHistogram(int index, const float* velocities, float* amplitudes)
{
    if (index < 0) {
        // Amplitudes die away; inaudible ones become 0 instead of slow denormals.
        for (int bin = 1; bin <= BankTopOscillator; ++bin) {
            const float a = amplitudes[bin] * (1.0f - HistogramRate);
            amplitudes[bin] = std::fabs(a) < SilentAmplitude ? 0.0f : a;
        }
        return;
    }
    // Flipping the sign lets the reverse direction use the same code with positive velocities. The
    // caller passes -1 for an index whose speed is not above MinActiveVelocity_cm_s, so vref
    // cannot be 0 here.
    const float s = velocities[index] > 0 ? 1.0f : -1.0f;
    const float vref = s * velocities[index];
    // Each hit adds its power at its own bin and, falling by 3.5 % per bin, at every
    // bin below: collect the powers at the top bins, then run the fall downward.
    float top[BankSize] = {};
    const int n = std::clamp(HitList.HitCount, 0, HitListCapacity);
    // The bins are relative to the fastest hit, which lands on the top oscillator; one at half its
    // speed lands half way up. The oscillator step made from vmax or vmin turns the bins back into
    // real frequencies.
    const float binsPerVelocity = BankTopOscillator / vref;
    for (int j = 0; j < n; ++j) {
        const float x = s * velocities[j];
        // Drops hits of the other direction, which are negative after the flip, along with slow
        // ones and NaN.
        if (!(x > MinActiveVelocity_cm_s))
            continue;
        const float fb = std::min(x * binsPerVelocity, static_cast<float>(BankTopOscillator));
        // Bin 0 takes no part in the sound, so the slowest hits go to bin 1.
        const int b = std::max(1, static_cast<int>(fb));
        top[b] += std::max(0.0f, Finite(HitList.HitPower[j]));
    }
    float running = 0.0f;
    const float gain = SignalAmplitude * AmplitudeScale;
    for (int bin = BankTopOscillator; bin >= 1; --bin) {
        // One downward pass serves all hits together: a power of 4 at bin 50 contributes 3.86 at
        // bin 49 and about 3.72 at bin 48.
        running = running * HistogramDecayPerBin + top[bin];
        // The square root turns power into amplitude. Each block moves a HistogramRate share of
        // the way to the target, which avoids a step in loudness between blocks.
        const float a = amplitudes[bin] + (std::sqrt(running) * gain - amplitudes[bin]) * HistogramRate;
        amplitudes[bin] = std::fabs(a) < SilentAmplitude ? 0.0f : a;
    }
}

int CDopplerChannel::PickDominantVessel()
{
    // Set first, so that the early return below cannot leave the vessel of an earlier block in
    // place.
    TrackedCompartment = -1;
    const int m = CurrentApproachMask();
    int slots[TurbulenceSlots];
    int candidate[TurbulenceSlots];
    int slotCount = 0;
    const bool spasmR = Inputs.SpasmFlagR && *Inputs.SpasmFlagR;
    const bool spasmL = Inputs.SpasmFlagL && *Inputs.SpasmFlagL;
    // The slot number selects the smoothing memory in CandidateLast and CandidateSmoothed. The
    // right and left side of an approach share their slots, so after a change of side the
    // smoothing goes on from the other side's value.
    auto add = [&](int slot, int c) {
        slots[slotCount] = slot;
        candidate[slotCount++] = c;
    };
    // The groups are tested in a fixed order, so a mask with bits 1 and 4 takes the bit 4 branch.
    // Bit 128 alone adds no candidate and the search ends with -1.
    if (m & (4 | 8 | 128)) {
        if (m & 4)
            add(4, Compartment::SiphR);
        else if (m & 8)
            add(4, OrbitalLeftCandidate);
    } else if (m & (32 | 64)) {
        add(3, (m & 32) ? Compartment::IcasR : Compartment::IcasL);
    } else if (m & (1 | 2)) {
        if (m & 1) {
            // The spasm flag of the side decides which compartment is followed in slot 0; the
            // other two candidates do not depend on it.
            add(0, spasmR ? Compartment::Mca1R : Compartment::McasR);
            add(1, Compartment::Acoa);
            add(2, Compartment::PcoaR);
        } else {
            add(0, spasmL ? Compartment::Mca1L : Compartment::McasL);
            add(1, Compartment::Acoa);
            add(2, Compartment::PcoaL);
        }
    } else {
        return -1;
    }
    int result = -1;
    float best = 0.0f;
    for (int s = 0; s < slotCount; ++s) {
        const int n = slots[s];
        const int c = candidate[s];
        const float a = std::fabs(PeakVelocityOf(c));
        const float d = a - CandidateLast[n];
        CandidateLast[n] = a;
        // A rise covers 0.375 of the gap and a fall or a steady value 0.075. From rest, a jump to
        // 100 gives 37.5, and a second call at 100 about 42.2. This runs for every candidate, even
        // one that is not chosen.
        CandidateSmoothed[n] +=
            (a - CandidateSmoothed[n]) * CandidateSmoothing * (d > 0 ? CandidateRiseFactor : 1.0f);
        const float ref = ReferenceVelocityOf(c);
        // A zero reference makes the ratio large (0/0 counts as 0).
        float g = ref != 0.0f ? CandidateSmoothed[n] / ref : (CandidateSmoothed[n] > 0 ? 1e6f : 0.0f);
        g = Finite(g);
        float g2 = g;
        if (g < 1.0f)
            g2 = g - RatioCurve * (1.0f - g) * (1.0f - g) * (1.0f - g);
        if (std::max(0.0f, g2) <= 0.001f)
            continue;
        const int nearCount = std::clamp(HitList.NearCount, 0, HitListCapacity);
        for (int k = 0; k < nearCount; ++k) {
            // best carries over from one candidate to the next, so the strongest near entry of all
            // of them wins. On equal power the earlier one stays. TrackedRatio receives the ratio
            // before the roll-off.
            if (HitList.NearCompartment[k] == c && HitList.NearPower[k] > best) {
                best = HitList.NearPower[k];
                result = k;
                TrackedVelocity = CandidateSmoothed[n];
                TrackedRatio = g;
                TrackedCompartment = c;
            }
        }
    }
    return result;
}

void CDopplerChannel::BlendSpectrumShapes(int k)
{
    // Cleared first, so a block without a tracked vessel leaves the bank silent.
    std::fill(std::begin(TurbulenceBank.Amplitude), std::end(TurbulenceBank.Amplitude), 0.0f);
    if (k < 0)
        return;
    // One block above MusicThreshold is enough for the full broadband shape, while the way back to
    // the tonal shape takes ten blocks at 0.1 each.
    TurbulenceBlend += TrackedRatio > MusicThreshold ? 1.0f : -BlendFall;
    TurbulenceBlend = std::clamp(TurbulenceBlend, 0.0f, 1.0f);
    const float a = 2.0f * SignalAmplitude * TurbulenceAmplitude;
    const float e = TurbulenceBlend;
    for (int bin = 1; bin <= BankTopOscillator; ++bin)
        TurbulenceBank.Amplitude[bin] += BroadbandShape[bin] * a * e + TonalShape[bin] * a * (1.0f - e);
}

void CDopplerChannel::UpdateTurbulence(float vmax, float vmin, int& k)
{
    k = PickDominantVessel();
    if (k >= 0) {
        const int c = TrackedCompartment;
        // The same roll-off as in PickDominantVessel, computed again because only the plain ratio
        // is stored there. A reference of 0 gives a large ratio here too.
        float u = ReferenceVelocityOf(c) != 0.0f ? TrackedVelocity / ReferenceVelocityOf(c) : 1e6f;
        u = Finite(u);
        if (u < 1.0f)
            u = u - RatioCurve * (1.0f - u) * (1.0f - u) * (1.0f - u);
        const float x = std::max(0.0f, u);
        double sum = 0;
        const int nearCount = std::clamp(HitList.NearCount, 0, HitListCapacity);
        for (int j = 0; j < nearCount; ++j) {
            if (HitList.NearCompartment[j] == c) {
                // Near entries of the tracked vessel add as the root of their squares: powers 3
                // and 4 with x = 1 give 5.
                const double p = HitList.NearPower[j] * x;
                sum += p * p;
            }
        }
        if (c == Compartment::IcasR || c == Compartment::IcasL)
            sum *= IcsTurbulenceWeight;
        TurbulenceAmplitude = Finite(static_cast<float>(std::sqrt(sum)));
        const float turbulenceScale = View ? View->TurbulenceScale : 0.0f;
        // Without a view the scale is 0, and the oscillators then move by their jitter alone.
        TurbulenceStep = TrackedVelocity * turbulenceScale * TurbulenceStepScale;
        // vmin is never above 0 after ProjectHits, so -vmin is the reverse speed and the faster
        // direction sets the jitter.
        const float spread = std::max(vmax, -vmin);
        for (int i = 1; i <= BankTopOscillator; ++i)
            TurbulenceBank.Increment[i] = JitterNoise[DopplerRandom() & 0x7FFF] * spread + i * TurbulenceStep;
    } else {
        TurbulenceStep = 0.0f;
    }
    // Also called with k below 0, as this is what silences the bank.
    BlendSpectrumShapes(k);
}

void CDopplerChannel::SetDirectionIncrements(float vmax, float stepF, float vmin, float stepR)
{
    for (int i = 1; i <= BankTopOscillator; ++i) {
        // Fresh jitter in each block, in proportion to the speed, keeps the evenly spaced
        // oscillators from sounding like one harmonic tone. vmin and stepR are zero or negative,
        // so the reverse bank turns backwards; that rotation is what marks the direction.
        ForwardBank.Increment[i] = JitterNoise[DopplerRandom() & 0x7FFF] * vmax + i * stepF;
        ReverseBank.Increment[i] = JitterNoise[DopplerRandom() & 0x7FFF] * vmin + i * stepR;
    }
}

namespace {

// Eight oscillators at a time (two SSE or one AVX register); the loops are built for AVX2 as well.
constexpr int RotorLanes = 8;
using RotorF = Lanes<RotorLanes>;
static_assert(BankSize % RotorLanes == 0, "the rotor loops take whole vectors");

// The oscillators i..i+7: their sine and cosine terms (z amp) are added to ss and cc, then each
// turns by its increment (z = z w).
KYV_HOT void TurnRotors(float* zr, float* zi, const float* wr, const float* wi, const float* amp, int i,
                        RotorF::F& ss, RotorF::F& cc)
{
    const RotorF::F r = RotorF::Load(zr + i), m = RotorF::Load(zi + i), a = RotorF::Load(amp + i);
    const RotorF::F pr = RotorF::Load(wr + i), pi = RotorF::Load(wi + i);
    // The sums take the values before the turn, so the first pair uses exactly what Start
    // prepared.
    ss += m * a;
    cc += r * a;
    // Both stores use the loaded r and m. Reading zr again after the first store would mix the old
    // and new position.
    RotorF::Store(zr + i, r * pr - m * pi);
    RotorF::Store(zi + i, r * pi + m * pr);
}

// Sine and cosine sums of one pair, then every oscillator turns.
KYV_SIMD_CLONES void RotorPair(float* zr, float* zi, const float* wr, const float* wi, const float* amp,
                               float& s, float& c)
{
    RotorF::F ss = {}, cc = {};
    for (int i = 0; i < BankSize; i += RotorLanes)
        TurnRotors(zr, zi, wr, wi, amp, i, ss, cc);
    s = RotorF::Sum(ss);
    c = RotorF::Sum(cc);
}

// Sine sum only (the turbulence bank adds it to both components); the cosine sum is dropped.
KYV_SIMD_CLONES float RotorSinePair(float* zr, float* zi, const float* wr, const float* wi, const float* amp)
{
    RotorF::F ss = {}, cc = {};
    for (int i = 0; i < BankSize; i += RotorLanes)
        TurnRotors(zr, zi, wr, wi, amp, i, ss, cc);
    return RotorF::Sum(ss);
}

// The oscillators of one bank for one block: each turns by its increment per pair as a
// complex rotation (z = cos + j sin of the phase), started from the bank's phase.
struct BankRotor {
    // These arrays are rebuilt in each block from the stored phases, so rounding errors in the
    // repeated multiplication cannot build up in the length of z for longer than a block.
    alignas(32) float zr[BankSize];
    alignas(32) float zi[BankSize];
    alignas(32) float wr[BankSize];
    alignas(32) float wi[BankSize];
    alignas(32) float amp[BankSize];

    // cos and sin of a phase in table steps, linearly interpolated in the tables.
    static void CosSin(const float* cosTable, const float* sinTable, float phase, float& c, float& s)
    {
        phase = WrapPhase(phase);
        const int k = static_cast<int>(phase);
        const float f = phase - static_cast<float>(k);
        const int k0 = k & (PhaseTableSize - 1);
        // The neighbour of the last entry is entry 0. A phase of 10.25 takes three quarters of
        // entry 10 and one quarter of entry 11.
        const int k1 = (k + 1) & (PhaseTableSize - 1);
        c = cosTable[k0] + (cosTable[k1] - cosTable[k0]) * f;
        s = sinTable[k0] + (sinTable[k1] - sinTable[k0]) * f;
    }

    void Start(const OscillatorBank& bank, int top, const float* cosTable, const float* sinTable)
    {
        for (int i = 0; i < BankSize; ++i) {
            // The vector loops run over the whole bank, so oscillator 0 and those above top are
            // muted by amplitude, not left out.
            const bool used = i >= 1 && i <= top;
            amp[i] = used ? bank.Amplitude[i] : 0.0f;
            // The first pair already sits one increment past the stored phase.
            CosSin(cosTable, sinTable, bank.Phase[i] + bank.Increment[i], zr[i], zi[i]);
            // The increment's own cosine and sine form the factor w, and multiplying by it turns z
            // by one pair.
            CosSin(cosTable, sinTable, bank.Increment[i], wr[i], wi[i]);
        }
    }

    void Pair(float& s, float& c) { RotorPair(zr, zi, wr, wi, amp, s, c); }
    float SinePair() { return RotorSinePair(zr, zi, wr, wi, amp); }
};

// The bank's phases after the block, in table steps.
void AdvancePhases(OscillatorBank& bank, int pairs)
{
    // The last pair of the block sat at this phase. The next Start adds one increment to it, so
    // the following block continues without a gap or a repeated sample.
    for (int i = 0; i < BankSize; ++i)
        bank.Phase[i] = WrapPhase(bank.Phase[i] + static_cast<float>(pairs) * bank.Increment[i]);
}

}  // namespace

void CDopplerChannel::RunOscillators(int pairs, bool turbulence, float* qOut, float* iOut)
{
    const float gain = WindowGain;
    // A floor of 1 protects the division in the embolus step.
    const float prf = std::max(1.0f, Prf());
    BankRotor forwardRotor, reverseRotor, turbulenceRotor;
    forwardRotor.Start(ForwardBank, BankTopOscillator, CosTable, SinTable);
    reverseRotor.Start(ReverseBank, BankTopOscillator, CosTable, SinTable);
    if (turbulence)
        turbulenceRotor.Start(TurbulenceBank, BankTopOscillator - 1, CosTable, SinTable);
    double forward = 0, reverse = 0;
    for (int p = 0; p < pairs; ++p) {
        float sf, cf, sr, cr;
        forwardRotor.Pair(sf, cf);
        // The magnitudes are taken before turbulence, embolus and wall filter are added, so they
        // describe the two flow directions alone.
        forward += std::fabs(cf) + std::fabs(sf);
        reverseRotor.Pair(sr, cr);
        reverse += std::fabs(cr) + std::fabs(sr);
        float c = cf + cr;
        float s = sf + sr;
        if (turbulence) {
            // The same value goes into both components. With no phase difference between them the
            // murmur favours neither direction.
            const float w = turbulenceRotor.SinePair();
            c += w;
            s += w;
        }
        // An EmbolusSample of 0 means that no embolus is sounding; otherwise it is the position in
        // the track.
        if (EmbolusSample > 0) {
            int e = EmbolusSample;
            if (e + 8 > Track.TrackCount)
                InterpolateEmbolus();
            e = std::min(e, EmbolusTrackCapacity - 1);
            const float amp = 2.0f * Track.Power[e] * EmbolusAmplitude;
            // Dividing by the PRF makes the step per pair smaller as pairs come faster, so the
            // pitch stays the same. The sign of the cosine gives the direction of turning.
            EmbolusPhase =
                WrapPhase(EmbolusPhase + Track.Speed[e] * Track.Cosine[e] * EmbolusRate * 100000.0f / prf);
            const int j = static_cast<int>(EmbolusPhase) & (PhaseTableSize - 1);
            c += CosTable[j] * amp;
            s += SinTable[j] * amp;
            e += 1;
            // Going back to 0 at the end of the track switches the embolus tone off.
            EmbolusSample = (e >= Track.TrackCount || e > 2046) ? 0 : e;
        }
        // Wall filter: second-order high-pass, the same recursion for both sums.
        WallS1 = (s - WallFeedback * WallS1 - WallS2) * WallRate + WallS1;
        // The order matters, as this uses the WallS1 just updated. For a constant input WallS1
        // settles at 0 and WallS2 at the input, so the difference sent out goes to 0: slow wall
        // movement is removed. An input of 1 from rest gives 0.96 at the first pair.
        WallS2 = WallRate * WallS1 + WallS2;
        WallC1 = (c - WallFeedback * WallC1 - WallC2) * WallRate + WallC1;
        WallC2 = WallRate * WallC1 + WallC2;
        qOut[p] = (s - WallS2) * gain;
        iOut[p] = (c - WallC2) * gain;
        // The countdown moves once per pair and stops at 1.
        if (View && View->RawCountdown > 1)
            --View->RawCountdown;
    }
    AdvancePhases(ForwardBank, pairs);
    AdvancePhases(ReverseBank, pairs);
    if (turbulence)
        AdvancePhases(TurbulenceBank, pairs);
    // A runaway filter state (NaN from bad input) starts again from rest; a dying one
    // goes to 0 instead of into slow denormals.
    if (!std::isfinite(WallS1 + WallS2 + WallC1 + WallC2))
        WallS1 = WallS2 = WallC1 = WallC2 = 0.0f;
    for (float* state : {&WallS1, &WallS2, &WallC1, &WallC2})
        if (std::fabs(*state) < SilentFilterState)
            *state = 0.0f;
    // The block's magnitude sums, scaled by the output gain once per block.
    MagnitudePairs = pairs;
    ForwardMagnitude = Finite(static_cast<float>(forward) * gain);
    ReverseMagnitude = Finite(static_cast<float>(reverse) * gain);
}

void CDopplerChannel::WriteOutput(int* values, int pairs, const float* q, const float* in)
{
    // The position is checked once per block and not inside the loop, so BackgroundWrapPosition
    // has to leave room for a whole block of noise before the end of the table.
    if (BackgroundPosition > BackgroundWrapPosition || BackgroundPosition < 0)
        BackgroundPosition = 0;
    const int limit = static_cast<int>(ClipLimit());
    int pos = BackgroundPosition;
    for (int p = 0; p < pairs; ++p) {
        // The quadrature sum goes out with its sign turned and the in-phase sum does not. Changing
        // one sign alone would swap the apparent flow directions.
        values[2 * p] = ClampToInt(BackgroundNoise[pos] - q[p], limit);
        values[2 * p + 1] = ClampToInt(BackgroundNoise[pos + 1] + in[p], limit);
        pos += 2;
    }
    BackgroundPosition = pos;
}

int CDopplerChannel::SynthesizeSamples(int* values, float* /*work*/, int count)
{
    // Values come in stereo pairs, so an odd count is rounded down: 7 gives 6.
    count = std::clamp(count, 0, MaxBlockValues) & ~1;
    // The caller's array needs room for MaxBlockValues whatever count says, because the rest is
    // filled with zeros.
    std::fill(values + count, values + MaxBlockValues, 0);  // the block's own values are all written

    float vmax, vmin;
    int fi, ri;
    // Has to run first: it fills the projected velocities that both histograms read.
    ProjectHits(vmax, fi, vmin, ri);
    const float bpv = BinsPerVelocity();
    float stepF = 0.0f, stepR = 0.0f;
    if (vmax > MinActiveVelocity_cm_s)
        stepF = vmax * bpv * StepPerBinScale;
    else
        fi = -1;
    // With fi at -1 the forward amplitudes fade over several blocks, so flow that stops does not
    // end in a click.
    BuildVelocityHistogram(fi, HitList.HitProjectedVelocity, ForwardBank.Amplitude);
    if (vmin < -MinActiveVelocity_cm_s)
        stepR = vmin * bpv * StepPerBinScale;
    else
        ri = -1;
    BuildVelocityHistogram(ri, HitList.HitProjectedVelocity, ReverseBank.Amplitude);
    DominantForwardCompartment = fi >= 0 ? HitList.HitCompartment[fi] : 0;
    DominantReverseCompartment = ri >= 0 ? HitList.HitCompartment[ri] : 0;
    if (Emb) {
        Emb->DominantCompartment[0] = DominantForwardCompartment;
        Emb->DominantCompartment[1] = DominantReverseCompartment;
    }

    // Stays at -1 when turbulence is off or no vessel qualifies; the third bank is then neither
    // run nor advanced.
    int turbulenceIndex = -1;
    if (Inputs.TurbulenceOn && *Inputs.TurbulenceOn)
        UpdateTurbulence(vmax, vmin, turbulenceIndex);
    SetDirectionIncrements(vmax, stepF, vmin, stepR);

    const int pairs = count / 2;
    // Large enough because count was limited to MaxBlockValues above.
    float q[MaxBlockValues / 2];
    float in[MaxBlockValues / 2];
    RunOscillators(pairs, turbulenceIndex >= 0, q, in);
    WriteOutput(values, pairs, q, in);
    return count;
}

// ---------------------------------------------------------------- speckle

void CDopplerChannel::UpdateSpeckle()
{
    // New targets are drawn on every second call, while the smoothing below runs on each one.
    if ((++SpeckleCalls & 1) == 0) {
        SpeckleStart = (SpeckleStart + 1) & 0x7FFF;
        int index = SpeckleStart;
        for (int r = 0; r < SpeckleRows; ++r) {
            for (int c = 0; c < SpeckleColumns; ++c) {
                SpeckleTarget[r][c] = SpeckleNoise[index];
                // A random stride through the table keeps neighbouring cells from following the
                // table's order, and the mask brings the index back to its start.
                index = (index + (DopplerRandom() & 0x511)) & 0x7FFF;
            }
        }
    }
    // Each call closes 40 percent of the remaining gap: from 0 towards 100 a cell goes to 40, then
    // 64. The pattern drifts instead of flickering.
    for (int r = 0; r < SpeckleRows; ++r)
        for (int c = 0; c < SpeckleColumns; ++c)
            Speckle[r][c] += (SpeckleTarget[r][c] - Speckle[r][c]) * 0.4f;
}
