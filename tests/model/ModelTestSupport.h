// Shared helpers of the model tests: one settled model that tests copy, runs and means over
// model time, the state digest.
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "model/CirculationModel.h"

// Model steps per second of model time.
constexpr int StepsPerSecond = 1000;

// A model after Reset and the start-up warm-up (built once per test process, copied by each test).
const CCirculationModel& SettledModel();

// A fresh copy of the settled model on the heap.
std::unique_ptr<CCirculationModel> CopyOfSettled();

void RunSeconds(CCirculationModel& m, float seconds);

// Mean of one compartment's value over the given model time (whole beats at rest).
float MeanOver(CCirculationModel& m, const float (CCirculationModel::*array)[CompartmentCount], int c,
               float seconds);

// Model time in milliseconds.
long long ModelMilliseconds(const CCirculationModel& m);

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
