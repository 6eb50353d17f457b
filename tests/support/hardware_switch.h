// MESHVANE_TESTS_WITHOUT_HARDWARE=1 makes the tests that need what only some
// processors and kernels have (AVX2, asynchronous syncs) skip as they do on a
// machine without it, so CI can check that its list of such skips names them.
#pragma once

#include <cstdlib>
#include <cstring>

namespace testing_support {

inline bool ActsWithoutHardware() {
  const char* value = std::getenv("MESHVANE_TESTS_WITHOUT_HARDWARE");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace testing_support
