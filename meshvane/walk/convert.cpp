#include "meshvane/walk/convert.h"

#include <ostream>
#include <sstream>
#include <streambuf>

#include "meshvane/io/in_memory.h"
#include "meshvane/state/conversion_state.h"
#include "meshvane/walk/walker.h"

namespace meshvane {
namespace {

class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

Outcome Convert(InputSource& source, OutputSink& sink, std::ostream& report, MemoryBacking* backing) {
  shared.infile.Open(source);
  // Below 4 GiB, as the caller guarantees.
  shared.fileSize = static_cast<uint32_t>(shared.infile.Size());
  shared.outfile.Attach(sink);
  shared.report = &report;
  shared.backing = backing;

  Outcome outcome;
  outcome.result = Translate();
  outcome.readFailed = shared.infile.ReadFailed();
  outcome.readFailure = shared.infile.ReadFailure();
  if (outcome.result == 0 && !outcome.readFailed) outcome.written = shared.outfile.Finish();

  shared.infile.Close();
  shared.backing = nullptr;
  return outcome;
}

Conversion ConvertInMemory(const uint8_t* bytes, size_t size, bool keepText, size_t largestRead) {
  Conversion conversion;
  std::ostringstream report;
  NullBuffer nothing;
  std::ostream discard(&nothing);
  MemorySource source(bytes, size, largestRead);
  StringSink sink(keepText ? &conversion.data : nullptr);
  conversion.result = Convert(source, sink, keepText ? static_cast<std::ostream&>(report) : discard).result;
  conversion.report = report.str();
  return conversion;
}

}  // namespace meshvane
