// Outside text as each standard stream shows it. The report (standard
// output) and the messages (standard error) each follow their own stream:
// escaped where that stream is a terminal, byte for byte where it is a file
// or a pipe, whatever the other one is.
#pragma once

#include <string>
#include <string_view>

namespace meshvane {

// Whether standard output, or standard error, is a terminal: asked once a
// run (a run never moves its streams).
bool OutputIsTerminal();
bool ErrorIsTerminal();

// A path, name or value as standard output or standard error shows it.
std::string ShownOnOutput(std::string_view text);
std::string ShownOnError(std::string_view text);

// A whole message line of the platform's ("\tcannot ... PATH: ...\n") as
// standard error shows it.
std::string LineShownOnError(std::string_view line);

}  // namespace meshvane
