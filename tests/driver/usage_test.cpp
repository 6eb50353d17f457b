/*
 * Runs the converter as a child program with different argument lists and compares its exit status
 * and both output streams with the texts expected. An option standing alone must print its text
 * and exit with 0, while the same word in any other argument list must be opened as a file and
 * fail with 2. When standard output cannot be written, even the two printing options must exit
 * with 1. Every test makes its own ScratchRoot and hands it to all its runs.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "tests/support/run_program.h"

namespace {

using namespace testing_support;

const std::string kVersionText = "meshvane " MESHVANE_PROJECT_VERSION
                                 "\nCopyright (c) 2026 the Meshvane developers\n"
                                 "License MIT <https://opensource.org/licenses/MIT>: there is NO WARRANTY\n";
const std::string kLoadHint = "\tfor the usage, run meshvane --help (alone on the command line)\n";

TEST(Usage, HelpAndVersionAsTheSoleArgument) {
  ScratchRoot root;
  const RunResult help = RunConverter({"--help"}, root);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: meshvane [.3DS file to process]\n       meshvane --help | -h | --version\n", 0), 0u)
      << help.out;
  // The second entry is built at run time because the help text names the root in use, which is
  // this test's scratch folder.
  for (const std::string& line : {
           std::string("  /boot/beos/etc/teapot.data   the data file"),
           std::string("  /boot/beos/apps/GLTeapot     the viewer"),
           "In use now: " + root.Path().string() + " (from MESHVANE_BEOS_ROOT)\n",
           std::string("  0  converted"),
           std::string("  1  no file named\n"),
           std::string("  2  the input cannot be opened or read, or the file was rejected\n"),
           std::string("  3  the data file cannot be created, written or closed\n"),
           std::string("MESHVANE_VIEWER=none converts without starting the viewer"),
       }) {
    EXPECT_NE(help.out.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(help.out.find("Meshvane\nby Tarrow"), std::string::npos);  // no conversion started

  const RunResult shortHelp = RunConverter({"-h"}, root);
  EXPECT_EQ(shortHelp.status, 0);
  EXPECT_EQ(shortHelp.out, help.out);

  const RunResult version = RunConverter({"--version"}, root);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, kVersionText);
  EXPECT_EQ(version.err, "");
  // Checked after all three runs, so a data file left by any of them fails here.
  EXPECT_FALSE(fs::exists(root.DataFile()));
}

// Anywhere but alone, an option is the input path, as any first argument is.
TEST(Usage, OptionsElsewhereAreFileNames) {
  ScratchRoot root;
  struct Case {
    std::vector<std::string> args;
    std::string hint;
  } cases[] = {
      {{"--help", "more"}, kLoadHint},
      {{"--version", "--version"}, kLoadHint},
      {{"-h", "file.3ds"}, kLoadHint},
      {{"--verbose"}, kLoadHint},
      {{"-"}, kLoadHint},
      {{"missing.3ds", "--help"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const RunResult run = RunConverter(c.args, root);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "\nMeshvane\nby Tarrow\n\nAttempting to open 3DS binary file: " + c.args[0] + "  ");
    // The count is a literal 1, so a case may hold at most two arguments. {"--help", "more"}
    // expects "ignored 1 argument after --help"; {"-"} expects no such line.
    const std::string ignored = c.args.size() < 2 ? ""
                                : "\tignored 1 argument after " + c.args[0] +
                                      ": a run converts one file (meshvane --help shows batch use)\n";
    EXPECT_EQ(run.err, ignored + "\n\tERROR: Unable to load file " + c.args[0] + "\n\tcannot open " + c.args[0] +
                           ": No such file or directory\n" + c.hint);
  }
}

// A text that cannot be written is not a success.
TEST(Usage, UnwritableOutputIsAFailure) {
  ScratchRoot root;
  const auto toFull = [] {
    // Opening /dev/full succeeds and each write to it fails with ENOSPC, so the error appears only
    // once the text is written out.
    const int full = open("/dev/full", O_WRONLY);
    dup2(full, 1);
  };
  EXPECT_EQ(RunConverter({"--version"}, root, toFull).status, 1);
  EXPECT_EQ(RunConverter({"--help"}, root, toFull).status, 1);
}

}  // namespace
