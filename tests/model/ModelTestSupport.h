// Shared helpers of the model tests: one settled model that tests copy.
#pragma once

#include <cmath>
#include <string>

#include "model/CirculationModel.h"

// A model after Reset and the start-up warm-up (built once, copied by each test).
const CCirculationModel& SettledModel();

// Beat statistics of one compartment's PeakVelocity over a number of steps.
struct VelocityStats {
    double Mean = 0, Max = -1e9, Min = 1e9;
    double Pi() const { return Mean != 0 ? (Max - Min) / Mean : 0; }
};
VelocityStats MeasureVelocity(CCirculationModel& m, int c, int steps);

// Mean of Pressure[c] over a number of steps.
double MeasurePressure(CCirculationModel& m, int c, int steps);

// True when every public per-compartment array holds only finite values.
bool AllFinite(const CCirculationModel& m, int* firstBad = nullptr);

// Digest of the model's complete public state: one line "scenario member hash" per member (FNV-1a
// of the bits). With full given, one line per element (floats as exact hex) is appended to it.
std::string ModelStateDigest(const CCirculationModel& m, const char* scenario, std::string* full = nullptr);
