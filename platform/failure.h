// What went wrong in a file operation, told the way the driver's second
// message line tells it: "\tcannot <step> <path>: <reason>\n".
#pragma once

#include <string>

namespace platform {

struct Failure {
  std::string step;    // "open", "write the new data file", ...
  std::string path;
  int error = 0;       // errno, used when `reason` is empty
  std::string reason;  // a reason no errno names

  bool happened() const { return !step.empty(); }
  // The line for standard error, ending in a line feed.
  std::string Line() const;
};

Failure FailureOf(std::string step, std::string path, int error);
Failure FailureWithReason(std::string step, std::string path, std::string reason);

}  // namespace platform
