#pragma once
// The benches' wall clock: the seconds since a start, as a double.

#include <chrono>

namespace kl::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point Start)
{
    return std::chrono::duration<double>(Clock::now() - Start).count();
}

} // namespace kl::bench
