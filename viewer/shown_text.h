// The viewer's outside text (paths, arguments, the display's name, reasons
// built from them) as each standard stream shows it: through the
// converter's rule where that stream is a terminal, byte for byte in a file
// or a pipe.
#pragma once

#include <unistd.h>

#include <string>
#include <string_view>

#include "meshvane/io/terminal_text.h"

namespace viewer {

inline std::string ShownOnOutput(std::string_view text) {
  return meshvane::ShownOn(::isatty(STDOUT_FILENO) == 1, text);
}

inline std::string ShownOnError(std::string_view text) {
  return meshvane::ShownOn(::isatty(STDERR_FILENO) == 1, text);
}

}  // namespace viewer
