/*
 * Decides for each standard stream whether text is shown as for a terminal, from an isatty answer
 * kept in a function-local static, so the first call settles it for the rest of the process.
 */
#include "meshvane/driver/shown_text.h"

#include <unistd.h>

#include "meshvane/io/terminal_text.h"

namespace meshvane {

bool OutputIsTerminal() {
  // An isatty call that fails returns 0, so a closed descriptor counts as no terminal.
  static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  return terminal;
}

bool ErrorIsTerminal() {
  static const bool terminal = ::isatty(STDERR_FILENO) == 1;
  return terminal;
}

std::string ShownOnOutput(std::string_view text) { return ShownOn(OutputIsTerminal(), text); }
std::string ShownOnError(std::string_view text) { return ShownOn(ErrorIsTerminal(), text); }
std::string LineShownOnError(std::string_view line) { return LineShownOn(ErrorIsTerminal(), line); }

}  // namespace meshvane
