// Scan conversion of the colour image: the tables that tie the sector picture's
// pixels to the cells of the cell field, and the per-frame weighing of the
// cells' values into the picture (rows 0..209, columns 3901..4095 of the
// spectrum picture).
#include "doppler/KyviScanConversion.h"

#include "anatomy/Img.h"
#include "doppler/DopplerView.h"
#include "doppler/SpectrumImage.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float LevelStart = 7.0f;  // first level threshold
constexpr float LevelFactor = 1.2f;
constexpr int TopLevel = 31;
constexpr float MinCellDistance_px = 0.02f;
constexpr float MinWeightSum = 0.1f;
constexpr float DrawnWeight = 0.1f;  // pixels whose nearest cell weighs less keep their value
constexpr uint8_t PowerPaletteBase = 192;
constexpr uint8_t DirectionPaletteBase = 128;
constexpr int DirectionSteps = 64;  // palette steps of the directional image (wrapping)
constexpr int ZeroVelocityStep = 32;
constexpr float DirectionScale = 1.65f * 32.0f;  // q = this / (velocity range x 0.5)
constexpr float ShownPowerFraction = 0.25f;      // of T: weaker cells show no velocity
constexpr float FullPowerFactor = 2.0f;          // of T: stronger cells show full colour
constexpr float MaxPictureValue = 2047.0f;

// The eight neighbours in the order they are compared (line, row offsets).
constexpr int NeighbourLine[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int NeighbourRow[8] = {0, 1, 1, 1, 0, -1, -1, -1};

bool InField(int line, int row)
{
    return line >= 0 && line < KyviCellField::LineCount && row >= 0 && row < KyviCellField::RowCount;
}

int ToPictureValue(float v)
{
    if (!(v > 0.0f))
        return 0;
    return static_cast<int>(std::min(v, MaxPictureValue));
}

// The record of one pixel: the nearest cell, found by walking from the cell the
// pixel's angle and range name, and the three nearest of that cell's neighbours.
KyviScanConversion::PixelRecord PixelCells(const KyviScanConversion& t, float x, float y, float s0)
{
    KyviScanConversion::PixelRecord record;
    const float angle = std::atan2(x, y);
    const float range_mm = std::hypot(x, y) / KyviScanConversion::PixelsPerMm;
    int line = KyviCellField::AxisLine + static_cast<int>(std::lround(angle / KyviCellField::LinePitch_rad));
    int row = static_cast<int>(std::lround((range_mm - s0) / KyviCellField::RowPitch_mm));
    if (!InField(line, row))
        return record;
    auto distance2 = [&](int n, int r) {
        const int cell = KyviCellField::Cell(n, r);
        const float dx = t.CellX[cell] - x, dy = t.CellY[cell] - y;
        return dx * dx + dy * dy;
    };
    float best = distance2(line, row);
    for (bool moved = true; moved;) {
        moved = false;
        int bestLine = line, bestRow = row;
        for (int i = 0; i < 8; ++i) {
            const int n = line + NeighbourLine[i], r = row + NeighbourRow[i];
            if (!InField(n, r))
                continue;
            const float d = distance2(n, r);
            if (d < best) {
                best = d;
                bestLine = n;
                bestRow = r;
                moved = true;
            }
        }
        line = bestLine;
        row = bestRow;
    }
    struct Near {
        int Line, Row;
        float D2;
    } near[9];
    int count = 0;
    near[count++] = {line, row, best};
    for (int i = 0; i < 8; ++i) {
        const int n = line + NeighbourLine[i], r = row + NeighbourRow[i];
        if (InField(n, r))
            near[count++] = {n, r, distance2(n, r)};
    }
    // Nearest first (an insertion sort of at most eight; equal distances keep their order).
    for (int i = 2; i < count; ++i)
        for (int j = i; j > 1 && near[j].D2 < near[j - 1].D2; --j)
            std::swap(near[j], near[j - 1]);
    const int used = std::min(count, KyviScanConversion::Neighbours);
    float inverse[KyviScanConversion::Neighbours] = {};
    float sum = 0.0f;
    for (int i = 0; i < used; ++i) {
        inverse[i] = 1.0f / std::max(MinCellDistance_px, std::sqrt(near[i].D2));
        sum += inverse[i];
    }
    for (int i = 0; i < used; ++i) {
        record.Line[i] = static_cast<uint8_t>(near[i].Line);
        record.Row[i] = static_cast<uint8_t>(near[i].Row);
        record.Weight[i] = inverse[i] / std::max(MinWeightSum, sum);
    }
    // Unused places keep weight 0 on the nearest cell.
    for (int i = used; i < KyviScanConversion::Neighbours; ++i) {
        record.Line[i] = record.Line[0];
        record.Row[i] = record.Row[0];
    }
    return record;
}

// Every pixel of the sector picture whose nearest cell weighs enough gets the
// palette index colour(record); the others keep their value. Rows are stored
// from the bottom of the spectrum picture, in its last 195 columns.
template<typename Colour>
void ForEachDrawnPixel(const KyviScanConversion& t, CSpectrumImage& spectrum, Colour colour)
{
    for (int y = 0; y < KyviScanConversion::Height; ++y) {
        const int c0 = t.FirstColumn[y];
        if (c0 >= KyviScanConversion::ApexColumn)
            continue;
        uint8_t* out = spectrum.Row(KyviScanConversion::TopBitsRow - y) + KyviScanConversion::FirstBitsColumn;
        const KyviScanConversion::PixelRecord* rec = t.Pixels + KyviScanConversion::Width * y;
        const int c1 = std::min(KyviScanConversion::Width - 1, 2 * KyviScanConversion::ApexColumn - c0);
        for (int c = c0; c <= c1; ++c)
            if (rec[c].Weight[0] > DrawnWeight)
                out[c] = colour(rec[c]);
    }
}

}  // namespace

void BuildLevelSteps(uint8_t* table, int size)
{
    int level = 0;
    float threshold = LevelStart;
    for (int v = 0; v < size; ++v) {
        if (static_cast<float>(v) > threshold) {
            level = std::min(level + 1, TopLevel);
            threshold *= LevelFactor;
        }
        table[v] = static_cast<uint8_t>(level);
    }
}

void CDopplerView::BuildKyviScanConversion()
{
    BuildKyviTables(g_pActiveImg ? g_pActiveImg->MModeStart_mm : DefaultMModeStart_mm);
}

void CDopplerView::BuildKyviTables(float s0)
{
    KyviScanConversion& t = KyviTables;
    BuildLevelSteps(t.Level, KyviScanConversion::LevelCount);
    for (int n = 0; n < KyviCellField::LineCount; ++n) {
        const float phi = KyviCellField::LineOffset_rad(n);
        for (int r = 0; r < KyviCellField::RowCount; ++r) {
            const float range = KyviScanConversion::PixelsPerMm * (s0 + static_cast<float>(r));
            const int cell = KyviCellField::Cell(n, r);
            t.CellX[cell] = range * std::sin(phi);
            t.CellY[cell] = range * std::cos(phi);
        }
    }
    for (int y = 0; y < KyviScanConversion::Height; ++y) {
        t.FirstColumn[y] = KyviScanConversion::Width;
        for (int c = 0; c < KyviScanConversion::Width; ++c) {
            KyviScanConversion::PixelRecord& p = t.Pixels[KyviScanConversion::Width * y + c];
            p = PixelCells(t, KyviScanConversion::PixelX(c), KyviScanConversion::PixelY(y), s0);
            if (p.Weight[0] > 0.0f && t.FirstColumn[y] == KyviScanConversion::Width)
                t.FirstColumn[y] = c;
        }
    }
    t.StartDepth_mm = s0;
}

bool CDopplerView::KyviTablesFor(float startDepth_mm)
{
    if (!Spectrum)
        return false;
    // The tables follow the start depth of the view that is imaged.
    if (KyviTables.StartDepth_mm != startDepth_mm)
        BuildKyviTables(startDepth_mm);
    return true;
}

void CDopplerView::ScanConvertKyviPower(const KyviCellField& field, float startDepth_mm)
{
    if (!KyviTablesFor(startDepth_mm))
        return;
    ForEachDrawnPixel(KyviTables, *Spectrum, [&](const KyviScanConversion::PixelRecord& p) {
        float sum = 0.0f;
        for (int i = 0; i < KyviScanConversion::Neighbours; ++i)
            sum += p.Weight[i] * field.PowerFrame[p.Cell(i)];
        return static_cast<uint8_t>(KyviTables.Level[ToPictureValue(2.0f * sum)] + PowerPaletteBase);
    });
}

void CDopplerView::ScanConvertKyviDirectional(const KyviCellField& field, float startDepth_mm)
{
    if (!KyviTablesFor(startDepth_mm))
        return;
    KyviVelocityScale = VelocityFullScale > 0.0f ? DirectionScale / (VelocityFullScale * 0.5f) : 0.0f;
    const float q = KyviVelocityScale;
    const float T = KyviThreshold;
    ForEachDrawnPixel(KyviTables, *Spectrum, [&](const KyviScanConversion::PixelRecord& p) {
        // The nearest cell alone: its velocity, shown only where its power is strong enough.
        const int cell = p.Cell(0);
        const float u = field.PowerFrame[cell];
        int step = ZeroVelocityStep;
        if (u > ShownPowerFraction * T) {
            const float f = u < FullPowerFactor * T ? u / (FullPowerFactor * T) : 1.0f;
            const float v = std::clamp(field.VelocityFrame[cell] * q * f, -1.0e6f, 1.0e6f);
            step = (-static_cast<int>(std::isfinite(v) ? v : 0.0f) - ZeroVelocityStep) & (DirectionSteps - 1);
        }
        return static_cast<uint8_t>(step + DirectionPaletteBase);
    });
}
