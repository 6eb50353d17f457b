#include "meshvane/driver/viewer_switch.h"

#include <cstdlib>
#include <iostream>
#include <string_view>

#include "meshvane/driver/shown_text.h"

namespace meshvane {

bool ViewerWanted() {
  const char* value = std::getenv(kViewerVariable);
  if (value == nullptr || value[0] == '\0') return true;
  if (std::string_view(value) == "none") return false;
  std::cerr << "\t" << kViewerVariable << "=" << ShownOnError(value)
            << " is not understood (only \"none\" is, to start no viewer); the viewer is started\n";
  return true;
}

}  // namespace meshvane
