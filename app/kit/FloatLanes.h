#pragma once
// Float lanes for the hot loops of the model and the Doppler chain: vector types of 2, 4 and 8
// floats (GCC vector extension, built by gcc and clang alike), their load, store, splat, select,
// clamp and sum, and the attribute that builds a loop for AVX2 as well.
//
// A loop marked KYV_SIMD_CLONES is built twice, for AVX2 and for the plain target, and the version
// is chosen at start-up by the CPU. FMA stays off, so both versions give the same results bit for
// bit. An 8-lane vector goes into and out of the functions such a loop calls by reference only:
// passed by value between the AVX2 version and a plain function it would change the calling
// convention (clang refuses that). So the loop calls KYV_HOT kernels that take their vectors by
// reference, and only those kernels use the by-value helpers below.

#include <cstring>

#define KYV_SIMD_CLONES [[gnu::target_clones("avx2", "default")]]
// A kernel inlined into the loop that calls it.
#define KYV_HOT [[gnu::always_inline]] inline

// Lane values pass by value only between inlined kernels (above), so the compilers' note on the
// calling convention of 32-byte vectors does not apply; it is off in every file that includes this.
#pragma GCC diagnostic ignored "-Wpsabi"

// Vector types of N lanes (the extension's vector_size cannot depend on N directly).
template<int N>
struct VectorOf;
template<>
struct VectorOf<2> {
    typedef float F __attribute__((vector_size(8)));
    typedef int M __attribute__((vector_size(8)));
};
template<>
struct VectorOf<4> {
    typedef float F __attribute__((vector_size(16)));
    typedef int M __attribute__((vector_size(16)));
};
template<>
struct VectorOf<8> {
    typedef float F __attribute__((vector_size(32)));
    typedef int M __attribute__((vector_size(32)));
};

// N lanes of floats (F) with their comparison masks (M), and the helpers of the lane kernels.
template<int N>
struct Lanes {
    using F = typename VectorOf<N>::F;
    using M = typename VectorOf<N>::M;
    static_assert(sizeof(F) == N * sizeof(float), "F must hold N lanes");

    // N floats from p, or to p (any alignment).
    static F Load(const float* p)
    {
        F v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void Store(float* p, F v) { std::memcpy(p, &v, sizeof v); }

    // x in every lane.
    static F Splat(float x)
    {
        F v;
        for (int i = 0; i < N; ++i)
            v[i] = x;
        return v;
    }

    // a where the mask is set, else b.
    static F Select(M m, F a, F b) { return m ? a : b; }

    // v limited to lo..hi lane by lane (a NaN lane stays NaN).
    static F Clamp(F v, float lo, float hi)
    {
        const F l = Splat(lo), h = Splat(hi);
        const F a = Select(v < l, l, v);
        return Select(a > h, h, a);
    }

    // Sum of the lanes, added from lane 0 up.
    static float Sum(const F& v)
    {
        float s = 0.0f;
        for (int i = 0; i < N; ++i)
            s += v[i];
        return s;
    }
};
