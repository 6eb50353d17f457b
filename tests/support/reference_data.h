// The data file the separate reading (tools/golden_reference, which shares
// no code with the conversion) makes of an input, for the tests that hold
// the program to it. Needs MESHVANE_GOLDEN_REFERENCE, the tool's path.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/run_program.h"

namespace testing_support {

// Run in `scratch`, whose reference.data it leaves there; the input is
// shown to it as in.3ds.
inline std::string ReferenceData(const ScratchRoot& scratch, const fs::path& input) {
  const fs::path data = scratch.Path() / "reference.data";
  const std::string command = "'" + std::string(MESHVANE_GOLDEN_REFERENCE) + "' '" + input.string() + "' '" +
                              data.string() + "' in.3ds > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ReadFile(data);
}

}  // namespace testing_support
