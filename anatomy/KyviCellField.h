// The colour-imaging cell field of one anatomy view: 64 beam lines across the
// sector by 80 depth cells of 1 mm, up to 8 vessel layers per cell, the window
// factor of every line, and the power and velocity frames made from it for each
// displayed frame. The sector geometry here is the one the Doppler panel's scan
// conversion uses too, so cells and pixels meet.
#pragma once

#include <algorithm>
#include <cmath>
#include <iterator>

struct KyviCellField {
    static constexpr int LineCount = 64;  // beam lines across the sector
    static constexpr int RowCount = 80;   // depth cells along a line
    static constexpr int CellCount = LineCount * RowCount;
    static constexpr int MaxLayers = 8;  // vessel layers per cell
    static constexpr int LayerSlots = CellCount * MaxLayers;
    static constexpr int MaxWindows = 16;               // acoustic windows the lines look through
    static constexpr int AxisLine = 32;                 // the line on the beam axis
    static constexpr float HalfAngle_rad = 0.4636476f;  // sector half-angle, atan 0.5
    static constexpr float LinePitch_rad = HalfAngle_rad / 32.0f;
    static constexpr float RowPitch_mm = 1.0f;  // row r lies at start depth + r

    // Cell index of (line, row) and layer slot of a cell's layer.
    static constexpr int Cell(int line, int row) { return RowCount * line + row; }
    static constexpr int Slot(int cell, int layer) { return MaxLayers * cell + layer; }
    // Angle of a line from the beam axis.
    static constexpr float LineOffset_rad(int line)
    {
        return static_cast<float>(line - AxisLine) * LinePitch_rad;
    }
    // The line nearest to an angle from the beam axis, limited to the sector.
    static int LineOfOffset(float offset_rad)
    {
        if (!std::isfinite(offset_rad))
            return AxisLine;
        const float n = std::round(std::clamp(offset_rad / LinePitch_rad, -1000.0f, 1000.0f));
        return std::clamp(AxisLine + static_cast<int>(n), 0, LineCount - 1);
    }

    int Layers[CellCount] = {};  // 0..8; 0 for a cell no vessel reaches
    int Compartment[LayerSlots] = {};
    float VelocityFactor[LayerSlots] = {};  // power-weighted mean of -(beam . vessel direction)
    float Power[LayerSlots] = {};           // root of the layer's sum of squared contributions
    float WindowFactor[LineCount] = {};     // transmission of each line's acoustic window
    float PowerFrame[CellCount] = {};       // per displayed frame
    float VelocityFrame[CellCount] = {};    // cm/s, per displayed frame (directional image)

    KyviCellField() { std::fill(std::begin(WindowFactor), std::end(WindowFactor), 1.0f); }
};
