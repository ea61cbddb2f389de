// The scan conversion of the colour image: which cells of the sector's cell field
// each pixel of the 195 x 210 sector picture shows, with what weights, and the
// level table of the power image. Built once by the Doppler panel; every frame
// then only weighs the cells' values into the picture.
#pragma once

#include "anatomy/KyviCellField.h"

#include <cstdint>

// Level of a power value 0..2047 in 32 steps: thresholds 7 x 1.2^k (the M-mode
// picture and the power image use the same steps).
void BuildLevelSteps(uint8_t* table, int size);

struct KyviScanConversion {
    static constexpr int Width = 195;  // sector picture, px
    static constexpr int Height = 210;
    static constexpr int PixelCount = Width * Height;
    static constexpr int ApexColumn = 97;         // the beam axis runs down the middle column
    static constexpr float PixelsPerMm = 2.0f;    // picture px per mm of range
    static constexpr int FirstBitsColumn = 3901;  // the picture fills the spectrum picture's last 195 columns
    static constexpr int TopBitsRow = 209;        // of rows 0..209 (picture row y at Bits row 209 - y)
    static constexpr int LevelCount = 2048;
    static constexpr int Neighbours = 4;  // cells weighed into one pixel

    // Position of a pixel's centre relative to the apex, picture px: x across, y down the axis.
    static constexpr float PixelX(int column) { return static_cast<float>(column - ApexColumn); }
    static constexpr float PixelY(int row) { return static_cast<float>(row) + 0.5f; }

    struct PixelRecord {
        uint8_t Line[Neighbours] = {};
        uint8_t Row[Neighbours] = {};
        float Weight[Neighbours] = {};  // 0: no cell (outside the sector)
        int Cell(int i) const { return KyviCellField::Cell(Line[i], Row[i]); }
    };

    uint8_t Level[LevelCount] = {};
    float CellX[KyviCellField::CellCount] = {};  // cell centres relative to the apex, px
    float CellY[KyviCellField::CellCount] = {};
    PixelRecord Pixels[PixelCount];
    int FirstColumn[Height] = {};  // Width for a row without cells
    float StartDepth_mm = -1.0f;   // start depth the tables were built for (-1: not yet)
};
