// The targets' own checks: a broken expectation aborts, which libFuzzer
// reports as a crash with the input that caused it.
#pragma once

#include <cstdlib>

namespace KVFuzz {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace KVFuzz
