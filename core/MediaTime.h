#pragma once

// Media time as the players hand it out: 100-nanosecond units, seconds as doubles.
#include <cstdint>

namespace kiroda {

constexpr int64_t MediaTimePerSecond = 10'000'000;

// Truncates toward zero: 2.00000009 s is 20,000,000 units, not 20,000,001.
constexpr int64_t SecondsToMediaTime(double seconds) { return static_cast<int64_t>(seconds * MediaTimePerSecond); }
constexpr double MediaTimeToSeconds(int64_t time) { return static_cast<double>(time) / MediaTimePerSecond; }

constexpr int64_t MediaTimeToNanoseconds(int64_t time) { return time * 100; }
constexpr int64_t NanosecondsToMediaTime(int64_t ns) { return ns / 100; }

}  // namespace kiroda
