#include "platform/beos_paths.h"

#include <cstdlib>

#ifndef MESHVANE_DEFAULT_BEOS_ROOT
#error "the build must define MESHVANE_DEFAULT_BEOS_ROOT"
#endif

namespace platform {

std::string BeosRoot() {
  const char* fromEnv = std::getenv("MESHVANE_BEOS_ROOT");
  std::string root = (fromEnv != nullptr && fromEnv[0] != '\0') ? fromEnv : MESHVANE_DEFAULT_BEOS_ROOT;
  // "/" alone stays a root of its own: stripping it would leave "".
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (root == "/") root.clear();
  return root;
}

std::string ResolveBeosPath(const char* beosPath) { return BeosRoot() + beosPath; }

}  // namespace platform
