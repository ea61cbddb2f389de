// Named constants of the circulation model shared by its source files.
#pragma once

namespace ModelConstants {

constexpr float StartPressure_mmHg = 90;         // pressure of the start volumes after reset
constexpr int StartVolumeIterations = 100;       // refinement steps of the start volumes
constexpr float RestPhaseStep = 0.010471976f;    // respiration phase step at 10 breaths/min
constexpr float CollateralConductance = 0.005f;  // ECA-to-siphon collateral, ml/s per mmHg

constexpr int StepsPerSecond = 1000;                    // one step is one millisecond
constexpr int StepsPerDopplerBlock = 5;                 // a Doppler block every 5th step
constexpr float BlocksPerSecond = 200.0f;               // Doppler blocks per model second (one every 5 ms)
constexpr int TargetFill_bytes = 9216;                  // fill level the pacing keeps
constexpr int FillWithoutSound_bytes = 9216 + 14 * 16;  // 50 steps per 50 ms tick: real time
constexpr int TurboFactor = 5;                          // turbo runs five times the fast step count

constexpr float VelocityLimit_cm_s = 400;  // |MeanVelocity| of stenotic and circle segments
constexpr float BasilarVelocityLimit_cm_s = 500;
constexpr float Occlusion_percent = 98;         // above this a segment carries no flow
constexpr float CirclePathClosed_percent = 95;  // anterior circle paths close above this
constexpr float PcoaClosed_percent = 95.1f;     // posterior communicating artery closes above this

}  // namespace ModelConstants
