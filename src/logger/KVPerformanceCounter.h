// The performance counter of the logger: a monotonic clock in nanoseconds.
#pragma once

#include <chrono>

#include "platform/com/ComTypes.h"

namespace KVRuntimeLogger {

inline constexpr LONGLONG kPerformanceFrequency = 1'000'000'000;

inline LONGLONG ReadPerformanceCounter() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace KVRuntimeLogger
