/*
 * Builds failure records and renders them as one line of text, where a given reason takes
 * precedence over the errno's own wording.
 */
#include "platform/failure.h"

#include <cstring>
#include <utility>

namespace platform {

std::string Failure::Line() const {
  return "\tcannot " + step + " " + path + ": " + (reason.empty() ? std::string(std::strerror(error)) : reason) + "\n";
}

Failure FailureOf(std::string step, std::string path, int error) {
  Failure failure;
  failure.step = std::move(step);
  failure.path = std::move(path);
  failure.error = error;
  return failure;
}

// Leaves `error` at 0, so Line() relies on `reason` not being empty.
Failure FailureWithReason(std::string step, std::string path, std::string reason) {
  Failure failure;
  failure.step = std::move(step);
  failure.path = std::move(path);
  failure.reason = std::move(reason);
  return failure;
}

}  // namespace platform
