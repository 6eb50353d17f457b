#include "meshvane/driver/driver.h"

#include <iostream>

#include "meshvane/driver/memory_layout.h"
#include "meshvane/driver/usage.h"
#include "meshvane/walk/convert.h"
#include "platform/atomic_file.h"
#include "platform/beos_paths.h"
#include "platform/file_io.h"
#include "platform/file_sink.h"
#include "platform/file_source.h"
#include "platform/page_backing.h"
#include "platform/spawn.h"

namespace meshvane {
namespace {

// Drops the new data; a temporary file that stays says so.
void DropDataFile(platform::AtomicFile& dataFile) {
  if (!dataFile.Discard()) std::cerr << dataFile.leftover().Line();
}

}  // namespace

int RunDriver(int argc, char** argv) {
  platform::OpenStandardDescriptors();
  platform::IgnoreWriteSignals();
  if (const std::optional<int> status = AnswerInfoOption(argc, argv)) return *status;
  std::cout << "\nMeshvane\nby Tarrow\n";
  if (argc < 2) {
    std::cerr << "\nUsage: meshvane [.3DS file to process] " << std::endl << std::endl;
    return kExitUsage;
  }
  const char* path = argv[1];
  std::cout << "\nAttempting to open 3DS binary file: " << path << "  ";

  // Only a regular file has a size to compare the Main Chunk with, and the
  // format's offsets are 32-bit.
  int inputFd = -1;
  uint64_t inputSize = 0;
  platform::Failure failure;
  if (platform::OpenInputFile(path, inputFd, inputSize, failure) != platform::OpenInputResult::kOk) {
    std::cerr << "\n\tERROR: Unable to load file " << path << "\n" << failure.Line();
    PointAtHelpIfOption(path);
    return kExitBadInput;
  }
  // Below 4 GiB: OpenInputFile refuses larger files.
  platform::FileSource source(inputFd, inputSize);

  // Everything about the data path is settled before the walk: a data file
  // that cannot be replaced costs no translation.
  platform::AtomicFile dataFile;
  if (!platform::PrepareBeosRoot()) {
    std::cerr << "\aERROR: Unable to create output file.\n" << platform::DescribeRootProblem();
    (void)source.Close();
    return kExitDataFile;
  }
  if (!dataFile.Create(platform::ResolveBeosPath(kDataFilePath))) {
    // The step that failed, then what is wrong with the root, if anything.
    std::cerr << "\aERROR: Unable to create output file.\n" << dataFile.failure().Line()
              << platform::DescribeRootProblem();
    (void)source.Close();
    return kExitDataFile;
  }
  platform::FileSink sink(dataFile.fd());
  platform::PageBacking backing(ConversionBlockLayout(), inputSize);

  const Outcome outcome = Convert(source, sink, std::cout, &backing);
  // Whatever the walk made of it, data that could not be read is no file.
  if (outcome.readFailed) {
    std::cerr << "\n\tERROR: Unable to read file " << path << ": " << outcome.readFailure << "\n";
    (void)source.Close();
    DropDataFile(dataFile);
    return kExitBadInput;
  }
  if (outcome.result == 1) {
    std::cerr << "\n*** Error: Unable to Translate file: " << path << "\n\n";
    (void)source.Close();
    DropDataFile(dataFile);
    return kExitBadInput;
  }

  const bool inputClosed = source.Close();
  const bool written = outcome.written;
  if (!written || !dataFile.Commit()) {
    std::cerr << "\aERROR: Unable to close output file\n";
    if (!written) {
      std::cerr << platform::FailureOf("write the new data for", dataFile.target(), sink.Error()).Line();
      DropDataFile(dataFile);
    } else {
      if (dataFile.failure().happened()) std::cerr << dataFile.failure().Line();
      if (dataFile.leftover().happened()) std::cerr << dataFile.leftover().Line();
    }
    return kExitDataFile;
  }
  if (!inputClosed) {
    // The data was read in full and is committed; only the close complained.
    std::cout << "\aERROR: Unable to close input file\n";
    return kExitSuccess;
  }

  std::cout << "\nTranslation Complete.\n\nThe GLTeapot Demo should now run!  :)\n" << std::endl;
  (void)platform::StartInBackground(platform::ResolveBeosPath(kViewerPath));
  return kExitSuccess;
}

}  // namespace meshvane
