// Small helpers the benchmark programs share.
#pragma once

#include <chrono>
#include <string>

namespace corvenzia::bench {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

inline double seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// `v` with leading zeros to `width` digits: generated codes and row numbers.
// Kept apart from the runtime's STRZERO so the timed loops stay as cheap as
// plain text work.
inline std::string zero(long v, int width) {
    std::string s = std::to_string(v);
    return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

}  // namespace corvenzia::bench
