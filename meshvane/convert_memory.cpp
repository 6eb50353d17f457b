/*
 * Points the process-wide input, output and report stream at one call's own objects and runs
 * Translate() on the bytes. It then detaches the output and restores the previous report stream,
 * so neither is left using locals that are about to go.
 */
#include "meshvane/convert_memory.h"

#include <ostream>
#include <sstream>
#include <streambuf>

#include "meshvane/chunks/report.h"
#include "meshvane/chunks/walker.h"
#include "meshvane/conversion_state.h"

namespace meshvane {
namespace {

class NullBuffer : public std::streambuf {
 protected:
  // not_eof() turns an end-of-file argument into another value, so the call never reads as a
  // failed write.
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

Conversion ConvertInMemory(const uint8_t* bytes, size_t size, bool keepText) {
  Conversion conversion;
  std::ostringstream report;
  NullBuffer nothing;
  std::ostream discard(&nothing);
  std::ostream* previousReport = reportStream;
  reportStream = keepText ? static_cast<std::ostream*>(&report) : &discard;
  if (keepText) {
    shared.outfile.AttachString(&conversion.data);
  } else {
    shared.outfile.AttachNothing();
  }

  // The cast keeps 32 bits: a size of exactly 4 GiB would arrive as 0.
  shared.OpenInputMemory(bytes, static_cast<uint32_t>(size));
  conversion.result = Translate();
  (void)shared.outfile.Finish();
  (void)shared.infile.Close();

  shared.outfile.AttachNothing();
  reportStream = previousReport;
  conversion.report = report.str();
  return conversion;
}

}  // namespace meshvane
