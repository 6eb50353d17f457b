// Maps the fixed BeOS locations the converter uses onto the emulated root
// directory of this machine. Pure string work: nothing here touches the disk.
#pragma once

#include <string>

namespace platform {

// The emulated root: $MESHVANE_BEOS_ROOT when set and not empty, otherwise the
// root fixed at build time. Never ends in '/'.
std::string BeosRoot();

// `beosPath` is an absolute BeOS path such as "/boot/beos/etc/teapot.data";
// the result is that path under BeosRoot().
std::string ResolveBeosPath(const char* beosPath);

}  // namespace platform
