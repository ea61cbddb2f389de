// The monotonic clock.
// Provides: GetTickMs() / GetTickUs(), milliseconds (microseconds) since an arbitrary start that
// never go backwards.
#pragma once

#include <chrono>
#include <cstdint>

inline uint64_t GetTickUs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

inline uint64_t GetTickMs() { return GetTickUs() / 1000; }
