// A named temporary file must not outlive a run that a signal ends: while one
// is registered, SIGINT, SIGTERM, SIGHUP and SIGQUIT remove it and the
// process then dies of the signal as it would have. (An unnamed temporary
// file needs none of this: the kernel drops it with the last descriptor.)
// What SIGKILL or a power cut leaves, abandoned_temps.h removes later.
#pragma once

#include <signal.h>

#include <string>

namespace platform {

// Holds those signals off while a named file is being created and
// registered, so no signal falls between the two, and for the whole of an
// in-place copy, so none lands part-way (in_place_copy.h); a held signal is
// acted on when the mask is restored.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

// Registers `name` in the folder `dirFd` as a file to remove on those
// signals, beside at most one other (the new data and the previous content
// of a file rewritten in place). Returns the registration, -1 when none is
// free or the name does not fit.
int RegisterTempName(int dirFd, const std::string& name);
// Forgets registration `slot` (-1 is ignored): the file was renamed into
// place or removed.
void ClearTempName(int slot);

}  // namespace platform
