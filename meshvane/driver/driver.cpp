#include "meshvane/driver/driver.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "meshvane/chunks/report.h"
#include "meshvane/driver/console.h"
#include "meshvane/driver/notes.h"
#include "meshvane/driver/shown_text.h"
#include "meshvane/driver/usage.h"
#include "meshvane/driver/viewer_switch.h"
#include "meshvane/state/conversion_state.h"
#include "meshvane/walk/convert.h"
#include "platform/commit/atomic_file.h"
#include "platform/cores/task_pool.h"
#include "platform/file_io.h"
#include "platform/memory/page_backing.h"
#include "platform/root/beos_paths.h"
#include "platform/root/program_trust.h"
#include "platform/root/viewer_wait.h"
#include "platform/streams/file_sink.h"
#include "platform/streams/file_source.h"

namespace meshvane {
namespace {

// Drops the new data; a temporary file that stays says so.
void DropDataFile(platform::AtomicFile& dataFile) {
  if (!dataFile.Discard()) Errors() << LineShownOnError(dataFile.leftover().Line());
}

// On a terminal the converter waits until the viewer is ready: its window
// mapped, or, without a window, its picture drawn and its line said, so a
// person reads that line before the prompt comes back (the teapot takes
// about 0.45 s, a 148 MB model 2.3 s, the most any model may take to draw
// about 10 s); never longer than this.
constexpr int kViewerReadyWaitMilliseconds = 15000;

// Starts the viewer in the held apps unless another user could have planted
// it; `shown` is its path, its argv[0].
void StartViewer(const platform::HeldRoot& root, const std::string& shown) {
  if (!root.apps.valid()) return;
  std::string refusal;
  if (platform::UniqueFd program =
          platform::OpenTrustedProgram(root.apps.get(), root.appsPath, platform::kViewerName, refusal);
      program.valid()) {
    (void)platform::StartAndWaitUntilReady(program.get(), shown, OutputIsTerminal(), kViewerReadyWaitMilliseconds);
  } else if (!refusal.empty()) {
    Errors() << "\tthe viewer was not started: " << ShownOnError(refusal) << "\n";
  }
}

// Why the text stopped short of the file system's reserve.
std::string ReserveReason(uint64_t reserve) {
  const uint64_t mib = (reserve + (uint64_t{1} << 20) - 1) >> 20;
  return "it would take the file system's last " + std::to_string(mib) +
         " MiB, which are kept free (1 %, at least 1 MiB); the previous data file stays";
}

// Standard output's buffer, which remembers a failed write, is written out
// however the run ends.
class ReportOutput {
 public:
  ReportOutput() = default;
  ~ReportOutput() { Output().Flush(); }
  ReportOutput(const ReportOutput&) = delete;
  ReportOutput& operator=(const ReportOutput&) = delete;

  // The report is the run's output: one that could not be written in full
  // fails the run, though the data file is in place.
  bool Written() {
    Output().Flush();
    if (Output().Error() == 0) return true;
    Errors() << "\tcannot write the report to standard output: " << std::strerror(Output().Error()) << "\n";
    return false;
  }
};

}  // namespace

int RunDriver(int argc, char** argv) {
  platform::OpenStandardDescriptors();
  platform::IgnoreWriteSignals();
  if (const std::optional<int> status = AnswerInfoOption(argc, argv)) return *status;
  ReportOutput report;
  escapeNamesInReport = OutputIsTerminal();
  Output() << "\nMeshvane\nby Tarrow\n";
  if (argc < 2) {
    Errors() << "\nUsage: meshvane [.3DS file to process] " << "\n" << "\n";
    PointAtHelp();
    return kExitUsage;
  }
  NoteIgnoredArguments(argc, argv);
  const char* path = argv[1];
  Output() << "\nAttempting to open 3DS binary file: " << ShownOnOutput(path) << "  ";

  // Only a regular file has a size to compare the Main Chunk with, and the
  // format's offsets are 32-bit.
  int inputFd = -1;
  uint64_t inputSize = 0;
  platform::Failure failure;
  if (!platform::OpenInputFile(path, inputFd, inputSize, failure)) {
    Errors() << "\n\tERROR: Unable to load file " << ShownOnError(path) << "\n" << LineShownOnError(failure.Line());
    PointAtHelpIfOption(path);
    return kExitBadInput;
  }
  // Below 4 GiB: OpenInputFile refuses larger files.
  platform::FileSource source(inputFd, inputSize);

  // Everything about the data path is settled before the walk: a data file
  // that cannot be replaced costs no translation.
  const platform::BeosRootChoice root = platform::ChooseBeosRoot();
  // The root is walked once and held: every step after works relative to
  // its etc and apps, never from its path again.
  platform::HeldRoot held;
  platform::AtomicFile dataFile;
  platform::Failure rootFailure;
  if (!platform::PrepareBeosRoot(root, held, rootFailure)) {
    Errors() << "\aERROR: Unable to create output file.\n";
    if (rootFailure.happened()) Errors() << LineShownOnError(rootFailure.Line());
    Errors() << LineShownOnError(platform::DescribeRootProblem(root, held));
    (void)source.Close();
    return kExitDataFile;
  }
  if (!dataFile.Create(held.etc.get(), held.etcPath, platform::kDataFileName)) {
    // The step that failed, then what is wrong with the root, if anything.
    Errors() << "\aERROR: Unable to create output file.\n" << LineShownOnError(dataFile.failure().Line())
             << LineShownOnError(platform::DescribeRootProblem(root, held));
    (void)source.Close();
    return kExitDataFile;
  }
  platform::PageBacking backing(ConversionMemorySpans(), inputSize);
  // Its threads end with the process: ended one by one here, each giving
  // its stack back, they cost the run about 0.1 ms a thread.
  static platform::TaskPool* pool = nullptr;
  if (platform::TaskPool::PaysFor(inputSize)) pool = new platform::TaskPool;
  Outcome outcome;
  int writeError = 0;
  uint64_t reserveReached = 0;
  {
    // Gone before the data file is committed or dropped: its last piece is
    // written by then, even where the walk stopped early.
    platform::FileSink sink(dataFile.fd());
    outcome = Convert(source, sink, Output(), &backing, pool);
    writeError = sink.Error();
    reserveReached = sink.ReserveReached();
  }
  // Whatever the walk made of it, data that could not be read is no file.
  if (outcome.readFailed) {
    Errors() << "\n\tERROR: Unable to read file " << ShownOnError(path) << ": " << ShownOnError(outcome.readFailure) << "\n";
    (void)source.Close();
    DropDataFile(dataFile);
    return kExitBadInput;
  }
  if (outcome.result == 1) {
    Errors() << "\n*** Error: Unable to Translate file: " << ShownOnError(path) << "\n\n";
    NoteRejection(outcome.rejection);
    (void)source.Close();
    DropDataFile(dataFile);
    return kExitBadInput;
  }

  const bool inputClosed = source.Close();
  const bool written = outcome.written;
  dataFile.SetSource(path);
  if (!written || !dataFile.Commit()) {
    Errors() << "\aERROR: Unable to close output file\n";
    if (!written) {
      // Named for where the data went: the data file, or $TMPDIR when staged.
      platform::Failure writeFailure = dataFile.WriteFailure(writeError);
      if (reserveReached != 0) writeFailure.reason = ReserveReason(reserveReached);
      Errors() << LineShownOnError(writeFailure.Line());
      DropDataFile(dataFile);
    } else {
      if (dataFile.failure().happened()) Errors() << LineShownOnError(dataFile.failure().Line());
      if (dataFile.leftover().happened()) Errors() << LineShownOnError(dataFile.leftover().Line());
    }
    return kExitDataFile;
  }
  if (!inputClosed) {
    // The data was read in full and is committed; only the close complained.
    Output() << "\aERROR: Unable to close input file\n";
    return report.Written() ? kExitSuccess : kExitReport;
  }

  Output() << "\nTranslation Complete.\n\nThe GLTeapot Demo should now run!  :)\n" << "\n";
  if (!report.Written()) return kExitReport;
  NoteIfNo3dsFile(path, outcome.mainChunkFirst, outcome.faces);
  NoteWhereTheDataWent(platform::ResolveBeosPath(root, platform::kDataFilePath), outcome.faces);
  if (ViewerWanted()) StartViewer(held, platform::ResolveBeosPath(root, platform::kViewerPath));
  return kExitSuccess;
}

}  // namespace meshvane
