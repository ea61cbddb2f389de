// The colour image's frames: every displayed frame turns the cell field and the
// model's current velocities into a power or a velocity frame over the speckle
// of the channel, and the Doppler panel weighs it into the sector picture.
#include "anatomy/Img.h"
#include "anatomy/KyviCellField.h"
#include "doppler/DopplerChannel.h"
#include "doppler/DopplerView.h"
#include "model/CirculationModel.h"
#include "model/CompartmentNames.h"
#include "platform/Random.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Lower limit of KyviFrameRows, so a large negative depth correction still leaves ten rows to
// draw.
constexpr int MinFrameRows = 10;
constexpr float FullVelocity_cm_s = 8.0f;        // slower flow shows less power (x v / 8)
constexpr float SpeckleWeight = 0.75f;           // power frame: speckle x 0.75 ...
constexpr float SpeckleOffset = 50.0f;           // ... less 50, halved
constexpr float SpeckleContrastOffset = 100.0f;  // (0.75 S + 100) x 0.0075
constexpr float SpeckleContrastScale = 0.0075f;
constexpr float SpeckleHalf = 0.5f;          // velocity frame: 0.5 S ...
constexpr float EmptyPowerOffset = 20.0f;    // ... less 20 where no flow is found
constexpr float MovingVelocity_cm_s = 1.0f;  // slower layers count for neither direction
constexpr float MinDirectedPower = 0.025f;
constexpr int NoiseVelocityMask = 0x7F;  // random velocity 0..127, less 64
constexpr int NoiseVelocityOffset = 64;

float SpeckleOf(const CDopplerChannel& ch, int line, int row) { return ch.Speckle[line][row]; }

float NoiseVelocity() { return static_cast<float>((Rand() & NoiseVelocityMask) - NoiseVelocityOffset); }

}  // namespace

// Gives 0 without a model, for a compartment index out of range and for a value that is not
// finite; an infinite velocity would otherwise reach the weighted sums of the velocity frame.
float CImg::ModelMeanVelocity(int c) const
{
    if (!m_model || c < 0 || c >= CompartmentCount)
        return 0.0f;
    const float v = m_model->MeanVelocity[c];
    return std::isfinite(v) ? v : 0.0f;
}

// Only a negative correction changes the count: -20 gives 60 rows, -75 would give 5 and is raised
// to 10, and a positive one leaves all 80.
int CImg::KyviFrameRows() const
{
    int rows = KyviCellField::RowCount;
    if (m_dopplerView) {
        const int c = m_dopplerView->KyviDepthCorrection();
        if (c < 0)
            rows += c;
    }
    return std::clamp(rows, MinFrameRows, KyviCellField::RowCount);
}

// Common start of both frame kinds. Without an insonated channel it returns null before clearing
// anything, so the previous frames stay as they were. Otherwise both frames are zeroed, which
// leaves the rows beyond KyviFrameRows blank and the velocity frame empty after a power frame.
CDopplerChannel* CImg::BeginKyviFrame()
{
    CDopplerChannel* ch = InsonatedChannel();
    if (!ch)
        return nullptr;
    ch->UpdateSpeckle();
    std::memset(m_kyvi->PowerFrame, 0, sizeof m_kyvi->PowerFrame);
    std::memset(m_kyvi->VelocityFrame, 0, sizeof m_kyvi->VelocityFrame);
    return ch;
}

// Uses the size of the mean velocity without VelocityFactor, so neither the direction of flow nor
// its angle to the beam changes the power.
void CImg::ComputeKyviPowerFrame(CDC* /*dc*/)
{
    CDopplerChannel* ch = BeginKyviFrame();
    if (!ch)
        return;
    KyviCellField& f = *m_kyvi;
    const int rows = KyviFrameRows();
    const float gain = m_dopplerView ? m_dopplerView->KyviDisplayGain : 1.0f;
    const float w = ch->WindowGain * ch->SignalAmplitude;
    for (int n = 0; n < KyviCellField::LineCount; ++n) {
        for (int r = 0; r < rows; ++r) {
            const int cell = KyviCellField::Cell(n, r);
            float p = 0.0f;
            // ComputeKyviCells resets only the layer counts, so slots at or beyond the count can
            // hold values of an earlier field and must not be read.
            for (int layer = 0; layer < f.Layers[cell]; ++layer) {
                const int slot = KyviCellField::Slot(cell, layer);
                const float flow =
                    std::min(1.0f, std::fabs(ModelMeanVelocity(f.Compartment[slot])) / FullVelocity_cm_s);
                // The strongest layer stands for the cell; layers are not added. At 4 cm/s a layer
                // of power 0.5 counts as 0.25.
                p = std::max(p, flow * f.Power[slot]);
            }
            const float S = SpeckleOf(*ch, n, r);
            const float value = ((SpeckleWeight * S - SpeckleOffset) * 0.5f + p * w) * gain;
            // Speckle enters twice, as an offset to the flow and as a contrast factor. With S =
            // 100, gain 1 and no flow, value is 12.5 and the factor 1.3125, giving about 16.4;
            // without flow, S below about 66.7 gives 0.
            f.PowerFrame[cell] =
                std::max(0.0f, value) * (SpeckleWeight * S + SpeckleContrastOffset) * SpeckleContrastScale;
        }
    }
    if (m_dopplerView)
        m_dopplerView->ScanConvertKyviPower(f, MModeStart_mm);
}

void CImg::ComputeKyviVelocityFrame(CDC* /*dc*/)
{
    CDopplerChannel* ch = BeginKyviFrame();
    if (!ch)
        return;
    KyviCellField& f = *m_kyvi;
    const int rows = KyviFrameRows();
    const float gain = m_dopplerView ? m_dopplerView->KyviDisplayGain : 1.0f;
    const float w = ch->WindowGain * ch->SignalAmplitude;
    for (int n = 0; n < KyviCellField::LineCount; ++n) {
        for (int r = 0; r < rows; ++r) {
            const int cell = KyviCellField::Cell(n, r);
            const float S = SpeckleOf(*ch, n, r);
            float velocity = 0.0f, power = 0.0f;
            float towardPower = 0.0f, towardSum = 0.0f, awayPower = 0.0f, awaySum = 0.0f;
            for (int layer = 0; layer < f.Layers[cell]; ++layer) {
                const int slot = KyviCellField::Slot(cell, layer);
                // Positive is flow towards the probe, since VelocityFactor is the negated
                // projection on a beam that points away from it.
                const float v = ModelMeanVelocity(f.Compartment[slot]) * f.VelocityFactor[slot];
                const float p = f.Power[slot];
                if (v > MovingVelocity_cm_s) {
                    towardPower += p;
                    towardSum += p * v;
                } else if (v < -MovingVelocity_cm_s) {
                    awayPower += p;
                    awaySum += p * v;
                }
            }
            // Both sides get the same speckle share, so it raises the shown power without
            // favouring a direction; equal sums count as away.
            const float Tw = towardPower * w + SpeckleHalf * S;
            const float Aw = awayPower * w + SpeckleHalf * S;
            const bool toward = Tw > Aw;
            const float chosen = toward ? towardPower : awayPower;
            // The threshold also keeps the division below away from zero: a cell whose layers are
            // all too slow has a chosen power of 0 and is drawn as noise.
            if (f.Layers[cell] > 0 && chosen > MinDirectedPower) {
                power = toward ? Tw : Aw;
                // Power-weighted mean of the winning direction only: layers of power 0.2 at 10
                // cm/s and 0.1 at 4 cm/s give 2.4 / 0.3 = 8 cm/s.
                velocity = (toward ? towardSum : awaySum) / chosen;
            } else {
                velocity = NoiseVelocity();
                power = SpeckleHalf * S - EmptyPowerOffset;
            }
            power *= gain;
            // Velocity is cleared along with power, so that a dark cell carries no random
            // velocity; in cells without flow this happens for S below 40 at a positive gain.
            if (power < 0.0f)
                power = velocity = 0.0f;
            f.PowerFrame[cell] = power;
            f.VelocityFrame[cell] = velocity;
        }
    }
    // Row 0 lies at MModeStart_mm, the same start depth from which ComputeKyviCells places its
    // rows.
    if (m_dopplerView)
        m_dopplerView->ScanConvertKyviDirectional(f, MModeStart_mm);
}
