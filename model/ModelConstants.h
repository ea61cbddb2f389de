// Named constants of the circulation model shared by its source files.
#pragma once

namespace model_constants {

constexpr float kStartPressure_mmHg = 90;         // pressure of the start volumes after reset
constexpr int kStartVolumeIterations = 100;       // refinement steps of the start volumes
constexpr int kResetSettleSteps = 60001;          // settle run at the end of Reset
constexpr int kWarmupSteps = 25000;               // extra steps of an age reset and of start-up
constexpr float kRestPhaseStep = 0.010471976f;    // respiration phase step at 10 breaths/min
constexpr float kCollateralConductance = 0.005f;  // ECA-to-siphon collateral, ml/s per mmHg

constexpr int kStepsPerSecond = 1000;                    // one step is one millisecond
constexpr int kStepsPerDopplerBlock = 5;                 // a Doppler block every 5th step
constexpr int kMaxBlockValues = 256;                     // values per channel and block
constexpr float kBlocksPerSecond = 200.0f;               // Doppler blocks per model second (one every 5 ms)
constexpr int kTargetFill_bytes = 9216;                  // fill level the pacing keeps
constexpr int kFillWithoutSound_bytes = 9216 + 14 * 16;  // 50 steps per 50 ms tick: real time
constexpr int kTurboFactor = 5;                          // turbo runs five times the fast step count

constexpr float kVelocityLimit_cm_s = 400;  // |MeanVelocity| of stenotic and circle segments
constexpr float kBasilarVelocityLimit_cm_s = 500;
constexpr float kOcclusion_percent = 98;         // above this a segment carries no flow
constexpr float kCirclePathClosed_percent = 95;  // anterior circle paths close above this
constexpr float kPcoaClosed_percent = 95.1f;     // posterior communicating artery closes above this

}  // namespace model_constants
