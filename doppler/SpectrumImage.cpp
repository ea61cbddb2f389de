/*
 * Turns blocks of 128 complex samples into power spectra, and powers into the palette indices and
 * level counts of an 8-bit picture. Transform windows the input into FftRe and FftIm and runs
 * seven butterfly stages over them in place; PowerSpectrum then puts the bit-reversed result into
 * bin order and scales it. The lookup tables stay zero until BuildLevelLookup has run, while the
 * constructor already prepares the window, the palettes and an empty picture. The stages share the
 * two work arrays, so one object can handle one transform at a time.
 */
#include "doppler/SpectrumImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr float FirstColourPower = 39.810717f;  // 10^1.6: the colour starts to rise above this
constexpr float FirstLevelPower = 4.0f;         // the level count starts to rise above this
constexpr float LevelStepFactor = 1.1225f;      // 0.5 dB per level count
constexpr int ColourSteps = 31;                 // palette steps of one colour map

// The spectrum's power scale. The transform is not normalised, so the background
// noise of the channels (uniform +-57, RMS 33 per component) alone would reach
// about 1.3e5 per bin and fill the top colours. A factor of 2^-14 (one half per
// butterfly stage in amplitude) puts the noise near a power of 8, below the first
// colour step (40) at the default gain, while a vessel stays 20 dB or more above it.
constexpr float SpectrumPowerScale = 1.0f / 16384.0f;

// Twiddle factors cos/sin(2 pi k / (2h)) rounded to four decimals.
float Round4(double v) { return static_cast<float>(std::round(v * 10000.0) / 10000.0); }

struct Twiddles {
    float c[64];
    float s[64];
};

struct TwiddleTable {
    Twiddles stage[7];  // spans 64, 32, ..., 1
    TwiddleTable()
    {
        for (int st = 0; st < 7; ++st) {
            const int span = 64 >> st;
            for (int k = 0; k < span; ++k) {
                // Half a turn spread over the span: with span 64, k = 32 is a quarter turn, giving
                // c = 0 and s = 1.
                const double a = 2.0 * std::numbers::pi * k / (2.0 * span);
                stage[st].c[k] = Round4(std::cos(a));
                stage[st].s[k] = Round4(std::sin(a));
            }
        }
    }
};

// Filled during static initialisation, so a transform started from another file's static
// constructor could still find zeros here.
const TwiddleTable g_Twiddles;

// Maps span 64 to stage 0 and span 1 to stage 6. h must be a power of two from 1 to 64, as the
// loop has no other exit.
constexpr int StageOfSpan(int h)
{
    int st = 0;
    while ((64 >> st) != h)
        ++st;
    return st;
}

// One decimation-in-frequency stage of butterfly span h, positive exponent.
template<int h>
inline void Stage(float* re, float* im)
{
    const Twiddles& w = g_Twiddles.stage[StageOfSpan(h)];
    for (int group = 0; group < FftSize; group += 2 * h) {
        for (int k = 0; k < h; ++k) {
            const int a = group + k;
            const int b = a + h;
            // Sums and differences are taken before the stores, because the stage overwrites its
            // own inputs.
            const float ur = re[a] + re[b];
            const float ui = im[a] + im[b];
            const float dr = re[a] - re[b];
            const float di = im[a] - im[b];
            re[a] = ur;
            im[a] = ui;
            // Complex product of the difference with c + i s. The positive exponent mirrors the
            // spectrum: a tone exp(+2 pi i 5 n / 128) lands in bin 123, not 5.
            re[b] = dr * w.c[k] - di * w.s[k];
            im[b] = dr * w.s[k] + di * w.c[k];
        }
    }
}

// Mirrors the seven index bits: 1 becomes 64 and 3 becomes 96.
constexpr int Reverse7(int m)
{
    int r = 0;
    for (int b = 0; b < 7; ++b)
        if (m & (1 << b))
            r |= 1 << (6 - b);
    return r;
}

const PaletteColour ColourMap0[32] = {
    {0, 0, 0},     {0, 0, 60},    {0, 0, 100},   {0, 0, 160},    {0, 0, 240},   {0, 70, 255},  {0, 100, 255},
    {0, 130, 255}, {0, 160, 255}, {0, 180, 255}, {0, 200, 255},  {0, 200, 160}, {0, 200, 128}, {0, 220, 80},
    {0, 240, 0},   {60, 255, 0},  {100, 255, 0}, {130, 255, 0},  {160, 255, 0}, {180, 255, 0}, {200, 255, 0},
    {230, 255, 0}, {255, 210, 0}, {255, 180, 0}, {255, 160, 0},  {255, 130, 0}, {255, 100, 0}, {255, 60, 0},
    {255, 0, 0},   {255, 0, 100}, {255, 0, 200}, {255, 128, 255}};

uint8_t Ramp(double v)
{
    // The negated test sends NaN to 0 together with the negative values.
    if (!(v > 0))
        return 0;
    return static_cast<uint8_t>(std::min(255.0, std::floor(v)));
}

PaletteColour Rgb(double r, double g, double b) { return {Ramp(r), Ramp(g), Ramp(b)}; }

}  // namespace

CSpectrumImage::CSpectrumImage()
{
    // Half a sine wave: 0 at both ends of the block and highest between samples 63 and 64, which
    // reduces leakage from the block's edges.
    for (int i = 0; i < FftSize; ++i)
        WindowRe[i] = WindowIm[i] = static_cast<float>(std::sin(std::numbers::pi * i / 127.0));
    std::fill(std::begin(FftRe), std::end(FftRe), 0.0f);
    std::fill(std::begin(FftIm), std::end(FftIm), 0.0f);
    std::memset(PowerToColour, 0, sizeof PowerToColour);
    std::memset(PowerToDecibel, 0, sizeof PowerToDecibel);
    Clear();
    BuildPalettes();
}

// Lays out seven maps of 32 colours, starting at entries 0, 32, ..., 192, then derives both system
// forms of the table from them.
void CSpectrumImage::BuildPalettes()
{
    for (PaletteColour& c : Colours)
        c = {};
    for (int k = 0; k < 32; ++k)
        Colours[k] = ColourMap0[k];
    for (int k = 0; k < 32; ++k)
        Colours[32 + k] = Rgb(8 * k, 8 * k, 8 * k);
    // The grey ramp stops at 8 * 31 = 248, so its last entry is raised to full white.
    Colours[63] = {255, 255, 255};
    for (int k = 0; k <= 16; ++k)
        Colours[64 + k] = Rgb(16 * k, 0, 0);
    for (int k = 17; k < 32; ++k)
        Colours[64 + k] = Rgb(255, 16 * (k - 16), 16 * (k - 16));
    Colours[96] = {0, 0, 0};
    Colours[97] = {0, 0, 32};
    for (int k = 3; k <= 14; ++k)
        Colours[96 + k - 1] = Rgb(0, 0, 16 * k);
    Colours[110] = {0, 0, 240};
    Colours[111] = Colours[112] = {0, 0, 255};
    Colours[113] = {10, 10, 255};
    Colours[114] = {20, 20, 255};
    for (int k = 19; k <= 31; ++k)
        Colours[96 + k] = Rgb(16 * (k - 16), 16 * (k - 16), 255);
    // Stored backwards: n = 0 puts the dark (32, 0, 0) at entry 159, n = 31 the bright (255, 242,
    // 0) at entry 128.
    for (int n = 0; n < 32; ++n)
        Colours[159 - n] = Rgb(32 + 9.333 * n, 13.473684 * std::max(0, n - 13), 0);
    Colours[160] = {0, 0, 0};
    for (int i = 1; i < 32; ++i)
        Colours[160 + i] = Rgb(0, 13.473684 * std::max(0, i - 13), 40 + 9 * (i - 1));
    for (int j = 0; j < 32; ++j)
        Colours[192 + j] = Rgb(16 + 8.571428 * j, 12.8 * std::max(0, j - 11), 21 * std::max(0, j - 23));

    // A positive height means bottom row first, matching Row(). The width is a multiple of 4, so
    // rows need no padding and Bits already has the bitmap's layout.
    BITMAPINFOHEADER& h = Bitmapinfo.bmiHeader;
    h.biSize = 40;
    h.biWidth = SpectrumBitmapWidth;
    h.biHeight = SpectrumBitmapHeight;
    h.biPlanes = 1;
    h.biBitCount = 8;
    h.biCompression = BI_RGB;
    h.biSizeImage = 0;
    h.biXPelsPerMeter = h.biYPelsPerMeter = 4000;
    h.biClrUsed = h.biClrImportant = 0;
    for (int k = 0; k < 256; ++k) {
        const PaletteColour& c = Colours[k];
        Bitmapinfo.bmiColors[k] = RGBQUAD{c.B, c.G, c.R, 0};
        ColoursArgb[k] = 0xFF000000u | (uint32_t(c.R) << 16) | (uint32_t(c.G) << 8) | c.B;
    }
}

// Walks the powers upward and raises the colour whenever a threshold is passed, then multiplies
// the threshold by the factor. With 1.3 the first steps come at powers 40 and 52, and the 31st
// near 104,300, so the map just fills the table.
void CSpectrumImage::BuildLevelLookup(float factor, uint8_t paletteBase)
{
    // A factor of 1 or less would not move the threshold up, and the colours would run to the top
    // at once; NaN is caught too.
    if (!(factor > 1.0f))
        factor = 1.3f;
    float t1 = std::min(1000.0f, std::max(1.0f, FirstColourPower));
    float t2 = FirstLevelPower;
    int colour = paletteBase;
    const int top = std::min(255, paletteBase + ColourSteps);
    int count = 1;
    for (int p = 0; p < PowerTableSize; ++p) {
        const float pf = static_cast<float>(p);
        if (pf > t1) {
            colour = std::min(colour + 1, top);
            t1 *= factor;
        }
        // At most one step per entry: near power 5 the thresholds lie closer than 1 apart, so the
        // count rises by one per entry until about 18. It ends near 91, well below the byte limit.
        if (pf > t2) {
            t2 *= LevelStepFactor;
            count += 1;
        }
        PowerToColour[p] = static_cast<uint8_t>(colour);
        PowerToDecibel[p] = static_cast<uint8_t>(std::min(count, 255));
    }
}

void CSpectrumImage::ApplyWindow(const float* re, const float* im)
{
    for (int i = 0; i < FftSize; ++i) {
        FftRe[i] = re[i] * WindowRe[i];
        FftIm[i] = im[i] * WindowIm[i];
    }
}

// The stages must run from span 64 down to span 1, each on the result of the one before.
void CSpectrumImage::FftStage1() { Stage<64>(FftRe, FftIm); }
void CSpectrumImage::FftStage2() { Stage<32>(FftRe, FftIm); }
void CSpectrumImage::FftStage3() { Stage<16>(FftRe, FftIm); }
void CSpectrumImage::FftStage4() { Stage<8>(FftRe, FftIm); }
void CSpectrumImage::FftStage5() { Stage<4>(FftRe, FftIm); }
void CSpectrumImage::FftStage6() { Stage<2>(FftRe, FftIm); }
void CSpectrumImage::FftStage7() { Stage<1>(FftRe, FftIm); }

void CSpectrumImage::PowerSpectrum(float* out, float* scratch)
{
    static constexpr auto reverse = [] {
        struct Table {
            int v[FftSize];
        } t{};
        for (int m = 0; m < FftSize; ++m)
            t.v[m] = Reverse7(m);
        return t;
    }();
    // The stages leave bin m at the bit-reversed index, so bin 1 is read from element 64. scratch
    // needs room for 128 values and keeps the unscaled powers.
    for (int m = 0; m < FftSize; ++m) {
        const int r = reverse.v[m];
        scratch[m] = FftRe[r] * FftRe[r] + FftIm[r] * FftIm[r];
    }
    for (int m = 0; m < FftSize; ++m)
        out[m] = scratch[m] * SpectrumPowerScale;
}

void CSpectrumImage::Transform(const float* re, const float* im, float* power)
{
    float scratch[FftSize];
    ApplyWindow(re, im);
    FftStage1();
    FftStage2();
    FftStage3();
    FftStage4();
    FftStage5();
    FftStage6();
    FftStage7();
    PowerSpectrum(power, scratch);
}

int CSpectrumImage::PowerIndex(float power)
{
    // Above the table, below 0 and NaN all map like the top entry.
    if (!(power >= 0.0f) || power > static_cast<float>(MaxPowerIndex))
        return MaxPowerIndex;
    // Truncates, so 40.9 reads entry 40. The range test has to come first, since converting an
    // out-of-range float to int is undefined.
    return static_cast<int>(power);
}

void CSpectrumImage::Clear() { std::memset(Bits, 0, sizeof Bits); }

// Clears a rectangle cut to the picture, without wrapping: first column 4090 with a count of 10
// clears the 6 columns up to 4095.
void CSpectrumImage::ClearRows(int firstRow, int rowCount, int firstColumn, int columnCount)
{
    const int r0 = std::clamp(firstRow, 0, SpectrumBitmapHeight);
    const int r1 = std::clamp(firstRow + rowCount, 0, SpectrumBitmapHeight);
    const int c0 = std::clamp(firstColumn, 0, SpectrumBitmapWidth);
    const int c1 = std::clamp(firstColumn + columnCount, 0, SpectrumBitmapWidth);
    // A negative width would turn into a huge size_t in the memset.
    if (c1 <= c0)
        return;
    for (int r = r0; r < r1; ++r)
        std::memset(Row(r) + c0, 0, static_cast<size_t>(c1 - c0));
}
