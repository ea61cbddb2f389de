#pragma once
// The spectrum picture and its signal path: analysis window, 128-point FFT, power,
// level tables and palettes, and the 4096 x 512 8-bit picture the panel shows.

#include "platform/Gdi.h"

#include <cstdint>

constexpr int FftSize = 128;               // points per spectrum column
constexpr int SpectrumBitmapWidth = 4096;  // columns of the picture
constexpr int SpectrumBitmapHeight = 512;  // rows of the picture (row 0 at the bottom)
constexpr int ChannelBandRows = 256;       // rows of one channel's band
constexpr int PaletteEntries = 224;        // colours used by any pixel
constexpr int PowerTableSize = 131072;     // entries of the power lookup tables
constexpr int MaxPowerIndex = PowerTableSize - 1;

struct PaletteColour {
    uint8_t R = 0, G = 0, B = 0;
};

class CSpectrumImage {
public:
    CSpectrumImage();

    // Set-up
    void BuildPalettes();
    void BuildLevelLookup(float factor, uint8_t paletteBase);

    // One column: window, seven stages, power in natural bin order
    void ApplyWindow(const float* re, const float* im);
    void FftStage1();
    void FftStage2();
    void FftStage3();
    void FftStage4();
    void FftStage5();
    void FftStage6();
    void FftStage7();
    void PowerSpectrum(float* out, float* scratch);
    void Transform(const float* re, const float* im, float* power);  // all of the above

    // Table lookups with the power clamped to 0..131071 (NaN counts as the top)
    static int PowerIndex(float power);
    uint8_t ColourOf(float power) const { return PowerToColour[PowerIndex(power)]; }
    uint8_t LevelOf(float power) const { return PowerToDecibel[PowerIndex(power)]; }

    // Picture
    uint8_t* Row(int row) { return Bits + row * SpectrumBitmapWidth; }
    const uint8_t* Row(int row) const { return Bits + row * SpectrumBitmapWidth; }
    void Clear();
    void ClearRows(int firstRow, int rowCount, int firstColumn, int columnCount);

    float FftRe[FftSize];
    float FftIm[FftSize];
    float WindowRe[FftSize];
    float WindowIm[FftSize];
    PaletteColour Colours[256];  // entries 224..255 black
    BITMAPINFO Bitmapinfo;       // 4096 x 512 bottom-up, 8 bits, the colours above
    uint32_t ColoursArgb[256];   // the same as 0xAARRGGBB
    int Hop = 33;                // sample pairs per display column, 1..128
    uint8_t PowerToColour[PowerTableSize];
    uint8_t PowerToDecibel[PowerTableSize];
    uint8_t Bits[SpectrumBitmapWidth * SpectrumBitmapHeight];
};
