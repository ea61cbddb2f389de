#pragma once
// Arithmetic shared by the model's source files.

// v limited to lo..hi (a value that is not a number stays one); written as two selects so that
// the compiler can use min/max instructions in the step's kernels.
inline float Clamp(float v, float lo, float hi)
{
    const float a = v < lo ? lo : v;
    return a > hi ? hi : a;
}

// The non-linear pressure-volume law of the standard segments: from the linear pressure e
// (E V / compliance, mmHg), 0.05 e + 0.0025 (e - 100)^2 above 100, limited to 0..300 mmHg.
// F is float or a vector of floats (every lane alike); always inlined, so that an 8-lane vector
// never crosses a call (it would change the calling convention between the AVX2 and the plain build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template<class F>
[[gnu::always_inline]] inline F SegmentPressure(F e)
{
    const F zero{};
    F above = e - 100.0f;
    above = above < zero ? zero : above;
    const F p = 0.05f * e + 0.0025f * above * above;
    const F limited = p < zero ? zero : p;
    const F top = zero + 300.0f;
    return limited > top ? top : limited;
}
#pragma GCC diagnostic pop
