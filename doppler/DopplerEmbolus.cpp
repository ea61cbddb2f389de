// Embolus passages through the sample volume, and the "_dsim_" diagnostics.
#include "doppler/DopplerChannel.h"

#include "app/kit/CommandTokens.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Helpers.h"
#include "doppler/DopplerRandom.h"
#include "doppler/DopplerView.h"
#include "doppler/Emb.h"
#include "model/CirculationModel.h"
#include "model/CompartmentNames.h"
#include "platform/Gdi.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace {

constexpr int McsR = 42, McsL = 43;     // MCS1-R, MCS1-L
constexpr int AcaR = 52, AcaL = 53;     // ACA1-R, ACA1-L
constexpr int PcaR = 58, PcaL = 59;     // PCA1-R, PCA1-L
constexpr float MinPathPower = 0.005f;  // weakest hit that joins the embolus path
constexpr float MinTrackSpeed_cm_s = 5.0f;
constexpr float MinEmbolusRate = 0.2f;
constexpr float EmbolusRateSpread = 0.32f;
constexpr int TrackLastSlot = EmbolusTrackCapacity - 2;  // 2047 samples at most
constexpr float ReferenceBlockPairs = 30.0f;             // sample pairs of a 5-ms block at 6000 Hz
constexpr int RawLeadValues = 256;  // ring values the raw view shows before an embolus, at zoom 1

bool In(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Region 1 accepts what regions 2, 3 and 4 accept together. Regions 2 and 3 split compartments 38
// to 57 by parity, even for right and odd for left, as in 42 for MCS1-R and 43 for MCS1-L. One
// matching dominant compartment, forward or reverse, is enough, and an unlisted region number lets
// nothing through.
bool Passes(int region, int f, int r)
{
    switch (region) {
    case 1:
        return In(f, 38, 57) || In(r, 38, 57) || In(f, 58, 71) || In(r, 58, 63) || In(f, 70, 76) ||
            In(r, 70, 76);
    case 2: return (In(f, 38, 57) && f % 2 == 0) || (In(r, 38, 57) && r % 2 == 0);
    case 3: return (In(f, 38, 57) && f % 2 == 1) || (In(r, 38, 57) && r % 2 == 1);
    case 4: return In(f, 58, 71) || In(r, 58, 63) || In(f, 70, 76) || In(r, 70, 76);
    default: return false;
    }
}

}  // namespace

void CDopplerChannel::TrackEmbolus()
{
    // A positive EmbolusSample marks a passage already under way, so later calls leave its track
    // alone.
    if (EmbolusSample > 0 || !Emb)
        return;
    if (!Passes(Emb->Region, DominantForwardCompartment, DominantReverseCompartment) || HitList.HitCount <= 0)
        return;
    Track = EmbolusTrack{};
    EmbolusSample = 0;

    int code = Emb->PathCode;
    const int n = code & 15;
    // Low nibbles 2 and 4 are the branched forms of 1 and 3. Stepping back to the unbranched form
    // lets the draw below decide afresh; without it the code could climb from 2 to 3 and change
    // path family.
    if (n == 2 || n == 4)
        code -= 1;
    const bool left = code > 16;
    float num, den;
    // Nibble 3 compares the opposite side's PCA flow with the PCA flow of its own side. The other
    // codes compare ACA with MCA flow on the same side.
    if ((code & 15) == 3) {
        num = FlowOf(left ? PcaR : PcaL);
        den = FlowOf(left ? PcaL : PcaR);
    } else {
        num = FlowOf(left ? AcaL : AcaR);
        den = FlowOf(left ? McsL : McsR);
    }
    // A denominator of 0.1 or less is not divided by but stands in as the ratio itself, which
    // keeps r small and a branch unlikely: 0.05 gives a threshold of 12 in 256.
    const float r = den > 0.1f ? num / den : den;
    int f;
    // f is the branch threshold out of 256. For the ACA case a ratio of 0.4 gives 102, about 40
    // percent, and from 1 upward the branch is certain. In the other case equal flows give 128, an
    // even chance, and a ratio of 2 gives 256 - 64 = 192. The clamps keep the conversion to int in
    // range.
    if ((code & 15) <= 2)
        f = static_cast<int>(std::clamp(r * 256.0f, -1e6f, 1e6f));
    else
        f = r > 1.1f ? 256 - static_cast<int>(128.0f / r)
                     : static_cast<int>(std::clamp(r * 128.0f, -1e6f, 1e6f));
    if (r > 0.01f && (DopplerRandom() & 0xFF) < f)
        code += 1;
    // The path has to be set before the loop below reads Path and PathLength.
    Emb->SetPath(code);

    PathList.Count = 0;
    float pf = 0.0f, pr = 0.0f;
    const int pathLength = std::clamp(Emb->PathLength, 0, EmbPathCapacity);
    const int hits = std::clamp(HitList.HitCount, 0, HitListCapacity);
    // The path is the outer loop, so entries follow the order of travel, and hits within one
    // compartment keep their hit list order. pf and pr meanwhile add up power by the sign of the
    // cosine.
    for (int k = 0; k < pathLength; ++k) {
        const int c = Emb->Path[k];
        for (int j = 0; j < hits && PathList.Count < HitListCapacity; ++j) {
            // Written as a negated comparison so that a NaN power is rejected too.
            if (HitList.HitCompartment[j] != c || !(HitList.HitPower[j] > MinPathPower))
                continue;
            const int e = PathList.Count++;
            PathList.HitIndex[e] = j;
            PathList.Compartment[e] = c;
            PathList.Power[e] = HitList.HitPower[j];
            PathList.Cosine[e] = HitList.HitCosine[j];
            (HitList.HitCosine[j] >= 0 ? pf : pr) += HitList.HitPower[j];
        }
    }
    // With no usable hit EmbolusSample is still 0, so a later call can try again, and the embolus
    // is not counted.
    if (PathList.Count == 0)
        return;

    // On the ACA branch the beam cosine is ramped linearly across the turn, from up to four
    // entries before the first ACA entry to two after it. With j = 6 the ramp runs from entry 2 to
    // entry 8, and entry 5 gets the midpoint. The end values are copied first because the loop
    // overwrites the entries.
    if ((code & 15) == 2) {
        int j = -1;
        for (int e = 1; e < PathList.Count; ++e) {
            if (PathList.Compartment[e] == AcaR || PathList.Compartment[e] == AcaL) {
                j = e;
                break;
            }
        }
        if (j >= 1 && j + 2 < PathList.Count - 1) {
            const int a = std::max(1, j - 4);
            const float c0 = PathList.Cosine[a], c1 = PathList.Cosine[j + 2];
            const int span = j + 2 - a;
            for (int e = a + 1; e <= j + 2; ++e)
                PathList.Cosine[e] = c0 + (c1 - c0) * static_cast<float>(e - a) / static_cast<float>(span);
        }
    }

    Emb->EmbolusCount += 1;
    if (View) {
        View->RawStartIndex = View->RingWriteIndex;
        // The raw view shows the embolus from 256 / zoom values before its start.
        View->RawWindowStart = (View->RingWriteIndex - RawLeadValues / std::max(1, Emb->Zoom)) & IqPairMask;
        View->EmbolusRingIndex = View->RingWriteIndex;
        View->EmbolusMarkerX = -1;
        View->EmbolusMarkerPending = 1;
        View->EmbolusAge = 0;
        View->RawCountdown = 1024;
    }
    EmbolusSample = 1;
    // The rate is redrawn until it lies between 0.2 and 1. TrackSpacing is divided by it, so the
    // lower bound limits the stretching of a track to five times.
    do {
        EmbolusRate = 1.0f - std::fabs(GaussRandom(0.0f, EmbolusRateSpread));
    } while (EmbolusRate < MinEmbolusRate);

    // The magnitudes are sums over the last block's pairs. Taken per pair of a block at
    // the default PRF, the embolus keeps its ratio to the blood signal at every PRF.
    const float perBlock =
        MagnitudePairs > 0 ? ReferenceBlockPairs / static_cast<float>(MagnitudePairs) : 1.0f;
    // A block of 60 pairs gives perBlock = 0.5, which offsets its roughly doubled magnitude sum.
    const float factor = Emb->Amplitude * perBlock;
    // The mean of both directions applies unless one carries at least twice the path power of the
    // other. Powers 3 and 1 select one direction alone, while 3 and 2 keep the mean.
    EmbolusAmplitude = (ForwardMagnitude + ReverseMagnitude) * 0.5f * factor;
    if (pf > pr && pr <= 0.5f * pf)
        EmbolusAmplitude = ForwardMagnitude * factor;
    else if (pr >= pf && pf <= 0.5f * pr)
        EmbolusAmplitude = ReverseMagnitude * factor;
    EmbolusAmplitude = std::isfinite(EmbolusAmplitude) ? EmbolusAmplitude : 0.0f;

    // Dividing this by a speed gives a sample count. At a PRF of 6000 and rate 1 it is 300, so a
    // speed of 60 takes 5 samples; rate 0.5 doubles that to 10.
    Track.TrackSpacing = Prf() * 0.05f / EmbolusRate;
    Track.TrackCount = 0;
    Track.TrackFirstHit = PathList.HitIndex[0];
    Track.TrackPathPosition = 0;
    // Only the first path segment is built here; each further call appends the next one.
    InterpolateEmbolus();
}

void CDopplerChannel::InterpolateEmbolus()
{
    const int k = Track.TrackPathPosition;
    if (k >= PathList.Count || k < 0)
        return;
    // The last entry has no successor and is blended with itself, so its values stay constant.
    const int k2 = k + 1 < PathList.Count ? k + 1 : k;
    // The speed floor keeps the division below finite and bounds the segment length, for example
    // to 60 samples at a spacing of 300.
    const float b = std::max(MinTrackSpeed_cm_s, std::fabs(PeakVelocityOf(PathList.Compartment[k])));
    const float c = std::max(MinTrackSpeed_cm_s, std::fabs(PeakVelocityOf(PathList.Compartment[k2])));
    // Only the speed at the segment's start sets its length. A very fast segment can round to 0
    // samples; the loop is then skipped, but the path position still advances.
    const int n = std::clamp(static_cast<int>(Track.TrackSpacing / b + 0.5f), 0, EmbolusTrackCapacity);
    for (int s = 0; s < n; ++s) {
        // h stops short of 1, because the next segment starts with the end point's own values.
        const float h = static_cast<float>(s) / static_cast<float>(n);
        // Once the track is full, further samples overwrite the last slot and the count stays put.
        const int slot = std::min(Track.TrackCount, TrackLastSlot);
        // The projected velocities of the two ends are blended, which is not the same as
        // multiplying the blended speed by the blended cosine.
        Track.ProjectedVelocity[slot] = h * c * PathList.Cosine[k2] + (1.0f - h) * b * PathList.Cosine[k];
        Track.Speed[slot] = h * c + (1.0f - h) * b;
        Track.Cosine[slot] = h * PathList.Cosine[k2] + (1.0f - h) * PathList.Cosine[k];
        Track.Power[slot] = h * PathList.Power[k2] + (1.0f - h) * PathList.Power[k];
        Track.Compartment[slot] = PathList.Compartment[k];
        Track.TrackCount = std::min(Track.TrackCount + 1, TrackLastSlot + 1);
    }
    Track.TrackPathPosition = k + 1;
}

// ---------------------------------------------------------------- "_dsim_"

int CDopplerChannel::OnDsimCommand(CDC* dc, const wchar_t* part)
{
    if (!part)
        return 0;
    const std::wstring_view text(part);
    if (const int p = FindKey(text, L"_side="); p >= 0) {
        DiagSideLast = DiagSide;
        DiagSide = SwitchValue(IntAfterKey(text, p, L"_side="), DiagSide);
    }
    if (const int p = FindKeyEnd(text, L"_art="); p >= 0) {
        const std::wstring name = GetTokenText(text, p, 0);
        const int c = CCirculationModel::CompartmentFromCommandName(name.c_str());
        if (c > Compartment::None && c < CompartmentCount)  // the lookup gives 0 for names it does not know
            DiagArtery = c;
    }
    // Clearing comes before adding and painting, so one command can empty the history, insert a
    // hit and draw.
    if (HasKey(text, L"_clear_"))
        ClearHistory();
    if (const int p = FindKeyEnd(text, L"_hit="); p >= 0)
        AddDiagnosticHit(text, p);
    if (HasKey(text, L"_paint_"))
        DrawDiagnostic(dc);
    return 0;
}

// "_hit=NAME" puts a vessel into the main list: "_cos=" beam cosine (0.9), "_pwr="
// Doppler power (1.0), "_n=" number of samples (1), so the chain runs without an
// anatomy view.
void CDopplerChannel::AddDiagnosticHit(std::wstring_view text, int position)
{
    constexpr float DefaultCosine = 0.9f;
    constexpr float DefaultPower = 1.0f;
    const std::wstring name = GetTokenText(text, position, 0);
    const int c = CCirculationModel::CompartmentFromCommandName(name.c_str());
    if (c <= Compartment::None || c >= CompartmentCount)  // 0: a name the lookup does not know
        return;
    // A missing key and a value that is not finite both yield the fallback.
    auto real = [&](const wchar_t* key, float fallback) {
        const int p = FindKey(text, key);
        if (p < 0)
            return fallback;
        const float v = ParseFloatAfterEq(text, p);
        return std::isfinite(v) ? v : fallback;
    };
    const float cosine = std::clamp(real(L"_cos=", DefaultCosine), -0.99999f, 0.99999f);
    const float power = std::max(0.0f, real(L"_pwr=", DefaultPower));
    const int n = std::clamp(static_cast<int>(real(L"_n=", 1.0f)), 1, HitListCapacity);
    for (int k = 0; k < n && HitList.HitCount < HitListCapacity; ++k) {
        const int i = HitList.HitCount++;
        HitList.HitSample[i] = i;
        HitList.HitNameIndex[i] = 0;
        HitList.HitCompartment[i] = c;
        HitList.HitDistance[i] = 0.0f;
        // The power is shared among the n samples, so 1.0 over 4 gives 0.25 each. TrackEmbolus
        // ignores shares of 0.005 or less, so a large n can keep the vessel off the path.
        HitList.HitPower[i] = power / static_cast<float>(n);
        HitList.HitCosine[i] = cosine;
    }
}

void CDopplerChannel::DrawDiagnostic(CDC* dc)
{
    constexpr int Margin = 32, Top = 400, Bottom = 800, BaseRow = 792;
    if (!dc)
        return;
    const int width = g_pDrawKit ? g_pDrawKit->ClientWidth : (View ? View->ClientWidth : 1920);
    const int left = Margin, right = width - Margin;
    CPen frame(PS_SOLID, 1, RGB(200, 200, 200));
    CPen* old = dc->SelectObject(&frame);
    CBrush back(RGB(0, 0, 0));
    CBrush* oldBrush = dc->SelectObject(&back);
    dc->Rectangle(left, Top, right, Bottom);
    for (int row : {BaseRow, 500, 600, 700}) {
        dc->MoveTo(left, row);
        dc->LineTo(right, row);
    }
    // Pens by compartment: MCA, ACA and the ICA segments each have their own colour.
    auto penColour = [](int c) {
        switch (c) {
        case Compartment::SiphR: return RGB(255, 128, 0);
        case Compartment::IcatR: return RGB(255, 255, 0);
        case Compartment::McasR: return RGB(0, 255, 0);
        case Compartment::Mca1R: return RGB(0, 200, 255);
        case Compartment::Aca1R: return RGB(255, 0, 255);
        default: return RGB(255, 255, 255);
        }
    };
    // One pixel column per sample; samples beyond the right edge are not drawn.
    const int n = std::min(Track.TrackCount, right - left);
    // The traces are power, projected velocity and cosine, with larger values higher up. A power
    // of 0.5 lands on row 691, a velocity of 80 on row 519 and a cosine of 0.5 on row 551. Cosine
    // is always grey, while the other two take the colour of the sample's compartment.
    for (int trace = 0; trace < 3; ++trace) {
        for (int k = 1; k < n; ++k) {
            auto y = [&](int j) {
                switch (trace) {
                case 0:
                    return BaseRow - 1 -
                        static_cast<int>(std::clamp(Track.Power[j] * 200.0f, -400.0f, 400.0f));
                case 1:
                    return 599 - static_cast<int>(std::clamp(Track.ProjectedVelocity[j], -400.0f, 400.0f));
                default: return 601 - static_cast<int>(std::clamp(Track.Cosine[j] * 100.0f, -400.0f, 400.0f));
                }
            };
            CPen pen(PS_SOLID, 1, trace < 2 ? penColour(Track.Compartment[k]) : RGB(160, 160, 160));
            dc->SelectObject(&pen);
            dc->MoveTo(left + k - 1, y(k - 1));
            dc->LineTo(left + k, y(k));
        }
    }
    dc->SelectObject(oldBrush);
    dc->SelectObject(old);
}
