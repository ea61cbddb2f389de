// The seedable pseudo-random generator.
// Provides:
//  - CRandom: Seed(n) and Rand() in 0..KyvRandMax (31 random bits per call, the low bits as good as
//    the high ones); the same seed gives the same sequence on every machine.
//  - g_Random with the free functions RandSeed / Rand (the program's one generator).
#pragma once

#include <cstdint>

constexpr int KyvRandMax = 0x7FFFFFFF;  // largest value of Rand()

class CRandom {
public:
    explicit CRandom(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed);
    int Rand();        // 0..KyvRandMax
    double Uniform();  // [0, 1)

private:
    uint64_t m_state[2] = {};
};

extern CRandom g_Random;
void RandSeed(uint64_t seed);
int Rand();
