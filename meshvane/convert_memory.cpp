#include "meshvane/convert_memory.h"

#include <ostream>
#include <sstream>
#include <streambuf>

#include "meshvane/chunks/readers.h"
#include "meshvane/chunks/report.h"
#include "meshvane/chunks/walker.h"
#include "meshvane/mesh/data_file.h"

namespace meshvane {
namespace {

class NullBuffer : public std::streambuf {
 protected:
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
    outfile.AttachString(&conversion.data);
  } else {
    outfile.AttachNothing();
  }

  infile.OpenMemory(bytes, size);
  fileSize = static_cast<uint32_t>(size);
  conversion.result = Translate();
  (void)outfile.Finish();
  (void)infile.Close();

  outfile.AttachNothing();
  reportStream = previousReport;
  conversion.report = report.str();
  return conversion;
}

}  // namespace meshvane
