/*
 * Checks that the root named by MESHVANE_BEOS_ROOT is prefixed to a BeOS path without doubled
 * slashes, and that an empty variable counts as unset.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/beos_paths.h"

namespace {

TEST(BeosPaths, RootFromTheEnvironment) {
  struct Case {
    const char* root;
    std::string path;
  } cases[] = {
      {"/tmp/emulated", "/tmp/emulated/boot/beos/etc/teapot.data"},
      {"/tmp/emulated//", "/tmp/emulated/boot/beos/etc/teapot.data"},
      {"/", "/boot/beos/etc/teapot.data"},
      {"relative dir", "relative dir/boot/beos/etc/teapot.data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    // Set anew for each case, so a root remembered from the first lookup would fail at "/".
    setenv("MESHVANE_BEOS_ROOT", c.root, 1);
    EXPECT_EQ(platform::ResolveBeosPath("/boot/beos/etc/teapot.data"), c.path);
  }
  // Empty or unset: the root fixed at build time.
  setenv("MESHVANE_BEOS_ROOT", "", 1);
  const std::string fromEmpty = platform::BeosRoot();
  unsetenv("MESHVANE_BEOS_ROOT");
  // Compared with the earlier result, so no particular built-in path is assumed.
  EXPECT_EQ(platform::BeosRoot(), fromEmpty);
  EXPECT_FALSE(fromEmpty.empty());
}

}  // namespace
