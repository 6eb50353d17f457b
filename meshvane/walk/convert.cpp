#include "meshvane/walk/convert.h"

#include "meshvane/chunks/chunk_ids.h"
#include "meshvane/chunks/report.h"
#include "meshvane/io/in_memory.h"
#include "meshvane/state/conversion_state.h"
#include "meshvane/walk/walker.h"

namespace meshvane {
namespace {

// Whether the first two bytes name a Main Chunk, read through the stream
// itself and put back at byte 0, so the walk reads them again from its
// buffer. True for an empty input: it has no first chunk to tell of.
bool BeginsWithMainChunk(InputStream& infile) {
  const uint64_t at = infile.Tell();
  const int low = infile.Get();
  const int high = infile.Get();  // -1 past the end: 0xFF, as the walk reads it
  infile.Seek(at);
  return low < 0 || (low | (high & 0xFF) << 8) == static_cast<int>(kMainChunk);
}

}  // namespace

Outcome Convert(InputSource& source, OutputSink& sink, TextWriter& report, MemoryBacking* backing,
                TaskRunner* runner) {
  shared.infile.Open(source);
  // Below 4 GiB, as the caller guarantees.
  shared.fileSize = static_cast<uint32_t>(shared.infile.Size());
  shared.outfile.Attach(sink);
  shared.report = &report;
  shared.backing = backing;
  shared.runner = runner;

  Outcome outcome;
  outcome.mainChunkFirst = BeginsWithMainChunk(shared.infile);
  outcome.result = Translate();
  outcome.faces = shared.facesWritten;
  if (outcome.result == 1) outcome.rejection = LastRejection();
  outcome.readFailed = shared.infile.ReadFailed();
  outcome.readFailure = shared.infile.ReadFailure();
  if (outcome.result == 0 && !outcome.readFailed) outcome.written = shared.outfile.Finish();

  shared.infile.Close();
  shared.backing = nullptr;
  shared.runner = nullptr;
  return outcome;
}

Conversion ConvertInMemory(const uint8_t* bytes, size_t size, bool keepText, size_t largestRead,
                           TaskRunner* runner) {
  Conversion conversion;
  StringSink reportSink(keepText ? &conversion.report : nullptr);
  char reportBuffer[1 << 12];
  TextWriter report(reportSink, reportBuffer);
  MemorySource source(bytes, size, largestRead);
  StringSink sink(keepText ? &conversion.data : nullptr);
  conversion.result = Convert(source, sink, report, nullptr, runner).result;
  report.Flush();
  return conversion;
}

}  // namespace meshvane
