/*
 * Turns the viewer off for the exact word none, case included: "None" gets a line on standard
 * error and the viewer still starts.
 */
#include "meshvane/driver/viewer_switch.h"

#include <cstdlib>
#include <string_view>

#include "meshvane/driver/console.h"
#include "meshvane/driver/shown_text.h"

namespace meshvane {

bool ViewerWanted() {
  const char* value = std::getenv(kViewerVariable);
  // The null test has to come first, as getenv returns null for an unset variable.
  if (value == nullptr || value[0] == '\0') return true;
  if (std::string_view(value) == "none") return false;
  Errors() << "\t" << kViewerVariable << "=" << ShownOnError(value)
           << " is not understood (only \"none\" is, to start no viewer); the viewer is started\n";
  return true;
}

}  // namespace meshvane
