/*
 * Follows the spectrum from I/Q pairs to picture columns. The first tests run a bare
 * CSpectrumImage: synthetic tones go through Transform, then the lookup tables and the palette are
 * read back. The later tests use a DopplerRig, whose view writes power columns into its picture
 * and takes pairs out of a ring. They set ring positions, baseline or column directly and compare
 * the state after the next call, so each case must put its own starting state in place first.
 */
#include "DopplerTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// A complex tone I + jQ that turns by -2 pi k / 128 per pair (the channels' forward sense).
void Tone(int bin, float amplitude, bool reverse, float* re, float* im)
{
    for (int n = 0; n < FftSize; ++n) {
        // A whole number of cycles fits into FftSize pairs, which centres the tone on its bin: bin
        // 10 turns by 10 * 360 / 128 = 28.125 degrees per pair.
        const double a = 2.0 * std::numbers::pi * bin * n / FftSize;
        re[n] = static_cast<float>(amplitude * std::cos(a));
        im[n] = static_cast<float>(amplitude * (reverse ? std::sin(a) : -std::sin(a)));
    }
}

// Bin 0 is left out of the search, yet the result is measured from p, so it is a bin number and
// not an offset into the searched range.
int PeakBin(const float* p) { return static_cast<int>(std::max_element(p + 1, p + FftSize) - p); }

TEST(SpectrumTransform, ToneLandsInItsBinForwardAboveReverseBelow)
{
    auto s = std::make_unique<CSpectrumImage>();
    for (int bin : {1, 5, 10, 29, 40, 63}) {
        SCOPED_TRACE(bin);
        float re[FftSize], im[FftSize], p[FftSize];
        Tone(bin, 100.0f, false, re, im);
        s->Transform(re, im, p);
        EXPECT_EQ(PeakBin(p), bin);
        // The mirror bin of the other direction stays far below the peak (away from the
        // window's main lobe around bins 0 and 64).
        if (bin > 2 && bin < 62) {
            EXPECT_LT(p[FftSize - bin], p[bin] * 1e-3f);
        }
        Tone(bin, 100.0f, true, re, im);
        s->Transform(re, im, p);
        // The reverse tone is the complex conjugate of the forward one, so bin 5 comes out at 128
        // - 5 = 123.
        EXPECT_EQ(PeakBin(p), FftSize - bin);
    }
}

TEST(SpectrumTransform, PowerOfAToneAndItsNeighbours)
{
    auto s = std::make_unique<CSpectrumImage>();
    float re[FftSize], im[FftSize], p[FftSize];
    const float a = 100.0f;
    Tone(10, a, false, re, im);
    s->Transform(re, im, p);
    // Window sum 80.85 squared, scaled by 2^-14.
    EXPECT_NEAR(p[10], 6536.2f * a * a / 16384.0f, 0.01f * p[10]);
    // Without a window a tone centred on a bin would leave nothing in its neighbours. The window
    // spreads it evenly to both sides: -9.4 dB is about 0.115 of the peak power.
    EXPECT_NEAR(10.0f * std::log10(p[9] / p[10]), -9.4f, 0.3f);
    EXPECT_NEAR(10.0f * std::log10(p[11] / p[10]), -9.4f, 0.3f);
}

TEST(SpectrumLevels, ColourAndLevelTables)
{
    auto s = std::make_unique<CSpectrumImage>();
    s->BuildLevelLookup(1.3f, 0);
    EXPECT_EQ(s->ColourOf(0.0f), 0);
    EXPECT_EQ(s->ColourOf(39.0f), 0);
    EXPECT_EQ(s->ColourOf(45.0f), 1);
    EXPECT_EQ(s->ColourOf(200000.0f), 31);
    // Negative and not-a-number input takes the top colour, the same as an overflow, and not the
    // background.
    EXPECT_EQ(s->ColourOf(-5.0f), 31);
    EXPECT_EQ(s->ColourOf(std::nanf("")), 31);
    EXPECT_EQ(s->LevelOf(3.0f), 1);
    EXPECT_EQ(s->LevelOf(1000.0f), 49);
    EXPECT_EQ(s->LevelOf(131071.0f), 91);
    for (int p = 1; p < PowerTableSize; ++p) {
        // Both tables may repeat a value but never fall, so more power never shows as a lower
        // colour or level. The assertion ends the test at the first fall instead of reporting each
        // later entry.
        ASSERT_GE(s->PowerToColour[p], s->PowerToColour[p - 1]);
        ASSERT_GE(s->PowerToDecibel[p], s->PowerToDecibel[p - 1]);
    }
    // The second argument is the first palette entry to use: the same 32 steps move from 0..31 to
    // 192..223, and the new table replaces the one built above.
    s->BuildLevelLookup(1.3f, 192);
    EXPECT_EQ(s->ColourOf(0.0f), 192);
    EXPECT_EQ(s->ColourOf(1e9f), 223);
}

TEST(SpectrumLevels, PaletteEntries)
{
    struct Case {
        int entry;
        int r, g, b;
    };
    const Case cases[] = {{0, 0, 0, 0},        {14, 0, 240, 0},     {16, 100, 255, 0},   {24, 255, 160, 0},
                          {31, 255, 128, 255}, {40, 64, 64, 64},    {52, 160, 160, 160}, {63, 255, 255, 255},
                          {80, 255, 0, 0},     {95, 255, 240, 240}, {98, 0, 0, 48},      {110, 0, 0, 240},
                          {128, 255, 242, 0},  {159, 32, 0, 0},     {160, 0, 0, 0},      {161, 0, 0, 40},
                          {191, 0, 242, 255},  {192, 16, 0, 0},     {223, 255, 255, 168}};
    auto s = std::make_unique<CSpectrumImage>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(s->Colours[c.entry].R, c.r);
        EXPECT_EQ(s->Colours[c.entry].G, c.g);
        EXPECT_EQ(s->Colours[c.entry].B, c.b);
        // The bitmap carries a colour table of its own next to Colours, and the two have to agree.
        EXPECT_EQ(s->Bitmapinfo.bmiColors[c.entry].rgbRed, c.r);
    }
    EXPECT_EQ(s->Bitmapinfo.bmiHeader.biWidth, 4096);
    EXPECT_EQ(s->Bitmapinfo.bmiHeader.biHeight, 512);
}

TEST(SpectrumColumn, RowsOfBinsAroundTheBaseline)
{
    DopplerRig rig;
    float p[FftSize];
    std::fill(p, p + FftSize, 0.0f);
    p[10] = 1e6f;  // top colour
    struct Case {
        int baseline;
        int zeroRow;
        int binRow;
    };
    // Each bin takes two rows, so bin 10 lies 20 rows past the zero row: 127 + 20 = 147. With
    // baseline 112 the zero row is 127 + 112 = 239, and 259 wraps at 256 to row 3.
    const Case cases[] = {{0, 127, 147}, {112, 239, 259 - 256}, {-112, 15, 35}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baseline);
        // The cases all write column 100, so marks of the previous baseline must go first.
        rig.spectrum->Clear();
        rig.view->SetBaseline(nullptr, c.baseline, rig.ch1.get());
        rig.view->PutSpectrumColumn(100, 0, p);
        EXPECT_EQ(rig.spectrum->Row(c.zeroRow)[100], 0);
        EXPECT_EQ(rig.spectrum->Row(c.binRow)[100], 31);
        EXPECT_EQ(rig.ch1->BaselineBin, 64 - (c.baseline >> 1));
    }
    // Columns beyond the picture land in its last column.
    rig.view->SetBaseline(nullptr, 0, rig.ch1.get());
    rig.view->PutSpectrumColumn(5000, 0, p);
    EXPECT_EQ(rig.spectrum->Row(147)[4095], 31);
}

TEST(SpectrumPass, ColumnsAreDueAboveALagOf300Values)
{
    DopplerRig rig;
    CDopplerView& v = *rig.view;
    struct Case {
        int lag;
        int columns;
    };
    // A hop of 33 pairs is 66 values. From 600 the lag runs 600, 534, 468, 402, 336 and stops at
    // 270, giving five columns; 302 gives one, and exactly 300 gives none.
    const Case cases[] = {{300, 0}, {302, 1}, {600, 5}};  // hop 33 pairs at 6000 Hz
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lag);
        v.RingReadIndex = 1000;
        v.RingWriteIndex = 1000 + c.lag;
        const int before = v.HistoryIndex;
        v.ProcessSpectra(nullptr);
        // The history index wraps at 4096, so the difference is masked to stay right across the
        // wrap.
        EXPECT_EQ((v.HistoryIndex - before) & 4095, c.columns);
    }
    // A backlog above 65,536 values is dropped while running: the reader restarts 512 behind.
    v.RingReadIndex = 0;
    v.RingWriteIndex = 0x20000;
    v.ProcessSpectra(nullptr);
    EXPECT_LE((v.RingWriteIndex - v.RingReadIndex) & IqPairMask, 512);
    // At most nine columns per call while running.
    v.RingReadIndex = 0;
    // 32,768 values stay under the limit for dropping the backlog but would be enough for 492
    // columns, so only the cap per call can hold the count at nine.
    v.RingWriteIndex = 0x8000;
    const int before = v.HistoryIndex;
    v.ProcessSpectra(nullptr);
    EXPECT_EQ((v.HistoryIndex - before) & 4095, 9);
}

TEST(SpectrumPass, WidePanelsStayInsideThePicture)
{
    DopplerRig rig;
    rig.view->SetClientSize(12000, 2000);
    rig.view->Layout(false);
    EXPECT_LE(rig.view->SweepWidth(), SpectrumBitmapWidth);
    // Six columns short of the right edge, so that a column index running on past the picture
    // would show up.
    rig.view->SpectrumColumn = 4090;
    rig.RunBlocks(100);
    EXPECT_LT(rig.view->SpectrumColumn, SpectrumBitmapWidth);
}

}  // namespace
