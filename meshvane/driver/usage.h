// The informational options: --help, -h and --version, each answered only
// when it is the whole command line. Every other command line is the
// converter's own (its first argument is the input path, whatever it looks
// like).
#pragma once

#include <optional>

namespace meshvane {

// When argv is exactly one of the informational options, writes its text to
// standard output and returns the exit status (0, or 1 when the text could
// not be written). Otherwise writes nothing and returns no value.
[[nodiscard]] std::optional<int> AnswerInfoOption(int argc, char** argv);

// After the usage line of a bare `meshvane`: where the usage is explained.
void PointAtHelp();

// After "Unable to load file": an input path that looks like an option gets a
// line on standard error pointing at --help.
void PointAtHelpIfOption(const char* path);

}  // namespace meshvane
