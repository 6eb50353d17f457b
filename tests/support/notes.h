// What the converter's notes on standard error must say, worked out from
// what a test already has: the report (for a rejection's reason) or the
// input and its data file (for a file that is no 3DS file).
#pragma once

#include <string>

#include "tests/support/data_file_check.h"
#include "tools/chunk_builder.h"

namespace testing_support {

// Standard error of a rejected run: the error, then the reason, which is the
// warning the report gave last (before its detail line).
inline std::string RejectionErr(const std::string& path, const std::string& out) {
  const std::string marker = "\n*** Warning: ";
  const size_t detail = out.rfind(marker);
  const size_t warning = detail == std::string::npos || detail == 0 ? std::string::npos : out.rfind(marker, detail - 1);
  std::string reason = warning == std::string::npos ? "<no warning in the report>"
                                                     : out.substr(warning + marker.size(), detail - warning - marker.size());
  return "\n*** Error: Unable to Translate file: " + path + "\n\n\t" + reason + "\n";
}

// The faces in a data file: half its triangle lines.
inline unsigned long FacesIn(const std::string& data) {
  const auto lines = Lines(data);
  unsigned long faces = 0;
  for (size_t at = 0; at < lines.size();) {
    at += std::stoul(lines[at]) + 2;  // the vertex count, its lines, the empty line
    const unsigned long triangles = std::stoul(lines[at]);
    faces += triangles / 2;
    at += triangles + 1;
  }
  return faces;
}

// Standard error (not a terminal) of a run that succeeded on `bytes`.
inline std::string SuccessErr(const std::string& path, const tds::Bytes& bytes, const std::string& data) {
  if (bytes.empty() || (bytes[0] == 0x4D && bytes.size() >= 2 && bytes[1] == 0x4D)) return "";
  const unsigned long faces = FacesIn(data);
  return "\t" + path + " does not look like a 3DS file (it does not begin with a Main Chunk, 0x4D4D); " +
         (faces == 0 ? std::string("the model is empty\n")
                     : std::to_string(faces) + (faces == 1 ? " face was" : " faces were") + " found in it all the same\n");
}

}  // namespace testing_support
