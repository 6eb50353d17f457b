/*
 * Answers a command line that asks for information and points a lost user at the help. RunDriver
 * calls AnswerInfoOption before it prints the banner or opens a file, and ends with its status if
 * there is one; no value means the run goes on as a conversion. The help goes to standard output,
 * the pointers to standard error.
 */
#include "meshvane/driver/usage.h"

#include <string_view>

#include "meshvane/driver/console.h"
#include "meshvane/driver/driver.h"
#include "platform/root/beos_paths.h"


namespace meshvane {

namespace {

// The two paths and the root in use are filled in when the text is written, so the rest of the
// literal has to be kept in step with the code by hand, the exit statuses with driver.h above all.
void WriteHelp(TextWriter& out) {
  out << "Usage: meshvane [.3DS file to process]\n"
         "       meshvane --help | -h | --version\n"
         "\n"
         "Converts one 3D Studio binary mesh file (.3ds) into the plain-text data file\n"
         "of the GLTeapot viewer and then starts the viewer in the background. The\n"
         "chunk report goes to standard output, errors to standard error. An empty\n"
         "file, and most files that are not 3DS files (their first bytes read as an\n"
         "unknown chunk running past the end), convert to an empty model; a line on\n"
         "standard error says when a file does not begin with a Main Chunk.\n"
         "\n"
         "Files, fixed BeOS paths under the emulated root:\n"
         "  " << platform::kDataFilePath << "   the data file, replaced only by a run that succeeds\n"
         "  " << platform::kViewerPath << "     the viewer, started after a successful run\n"
         "\n"
         "The emulated root is $MESHVANE_BEOS_ROOT when set (it must hold boot/beos/etc),\n"
         "else the build tree's beos-root for a binary run from its build tree, else\n"
         "${XDG_DATA_HOME:-$HOME/.local/share}/meshvane/beos-root, made on first use.\n"
         "In use now: " << platform::DescribeBeosRoot() << "\n"
         "\n"
         "MESHVANE_VIEWER=none converts without starting the viewer, for batch use.\n"
         "A run converts one file, and the data file's place is fixed: copy it away\n"
         "after each run, and give parallel runs a MESHVANE_BEOS_ROOT each (see the\n"
         "EXAMPLES of meshvane(1)).\n"
         "\n"
         "Exit status:\n"
         "  0  converted (also when only closing the input reported an error)\n"
         "  1  no file named\n"
         "  2  the input cannot be opened or read, or the file was rejected\n"
         "  3  the data file cannot be created, written or closed\n"
         "  4  converted, but the report could not be written to standard output\n";
}

}  // namespace

std::optional<int> AnswerInfoOption(int argc, char** argv) {
  // One argument makes argc 2. With "--help a.3ds" it is 3, so --help is then taken as the input
  // path.
  if (argc != 2) return std::nullopt;
  const std::string_view option = argv[1];
  if (option == "--help" || option == "-h") {
    WriteHelp(Output());
  } else if (option == "--version") {
    Output() << "meshvane " MESHVANE_VERSION "\n"
                "Copyright (c) 2026 the Meshvane developers\n"
                "License MIT <https://opensource.org/licenses/MIT>: there is NO WARRANTY\n";
  } else {
    return std::nullopt;
  }
  // Flushed before the check, since buffered text can fail as late as this; RunDriver returns
  // before its ReportOutput exists, so that one does not flush for it.
  Output().Flush();
  return Output().Error() == 0 ? kExitSuccess : kExitUsage;
}

void PointAtHelp() { Errors() << "\tfor the usage, run meshvane --help\n"; }

void PointAtHelpIfOption(const char* path) {
  // An empty path is fine here: its first character is the terminating zero. "Alone" is said
  // because an option followed by another argument ends up here when it cannot be opened as a
  // file.
  if (path[0] == '-') Errors() << "\tfor the usage, run meshvane --help (alone on the command line)\n";
}

}  // namespace meshvane
