/*
 * Turns a 64-bit seed into a repeatable number sequence: Seed fills two state words, and each Rand
 * call advances them. The free functions share g_Random, so their callers draw from one sequence.
 */
#include "platform/Random.h"

namespace {

// splitmix64: spreads a seed over the generator state.
uint64_t SplitMix(uint64_t& x)
{
    x += 0x9E3779B97F4A7C15ull;
    uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t RotL(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

CRandom g_Random;

void CRandom::Seed(uint64_t seed)
{
    uint64_t x = seed;
    m_state[0] = SplitMix(x);
    m_state[1] = SplitMix(x);
    // An all-zero state would stay zero forever under the xors and rotations in Rand.
    if (m_state[0] == 0 && m_state[1] == 0)
        m_state[1] = 1;
}

// xoroshiro128++; the top 31 bits of each output.
int CRandom::Rand()
{
    const uint64_t s0 = m_state[0];
    uint64_t s1 = m_state[1];
    const uint64_t result = RotL(s0 + s1, 17) + s0;
    s1 ^= s0;
    m_state[0] = RotL(s0, 49) ^ s1 ^ (s1 << 21);
    m_state[1] = RotL(s1, 28);
    return static_cast<int>(result >> 33);
}

// Dividing by 2^31 keeps even the largest Rand value below 1.
double CRandom::Uniform() { return Rand() / (static_cast<double>(KyvRandMax) + 1.0); }

void RandSeed(uint64_t seed) { g_Random.Seed(seed); }
int Rand() { return g_Random.Rand(); }
