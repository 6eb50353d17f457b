// A named temporary file must not outlive a run that a signal ends: while one
// is registered, SIGINT, SIGTERM, SIGHUP and SIGQUIT remove it and the
// process then dies of the signal as it would have. (An unnamed temporary
// file needs none of this: the kernel drops it with the last descriptor.)
#pragma once

#include <signal.h>

#include <string>

namespace platform {

// Holds those signals off while a named file is being created and
// registered, so no signal falls between the two.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

// Registers `path` as the file to remove on those signals (one at a time).
void RegisterTempName(const std::string& path);
// Forgets it: the file was renamed into place or removed.
void ClearTempName();

}  // namespace platform
