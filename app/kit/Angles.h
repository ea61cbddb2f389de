#pragma once
// Angle constants shared by the components.

#include <numbers>

constexpr float Pi = std::numbers::pi_v<float>;
constexpr float HalfPi = Pi / 2;
constexpr float TwoPi = 2 * Pi;

// Degrees per radian, correctly rounded.
constexpr float DegreesPerRadian = static_cast<float>(180.0 / std::numbers::pi);
// The steering commands ("_kyvirotate=") and the probe's side shades convert with 57.3.
constexpr float DegreesPerRadianSteer = 57.3f;
// The insonation-angle texts and the colour image's "rotate=" convert with 57.296.
constexpr float DegreesPerRadianAngleText = 57.296f;
