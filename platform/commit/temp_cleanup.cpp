#include "platform/commit/temp_cleanup.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Read by the handler, so plain buffers: no allocation there.
struct Registered {
  char name[256];
  int dirFd;
  volatile sig_atomic_t used;
};
Registered registered[2];

void RemoveAndDie(int signal) {
  for (const Registered& file : registered)
    if (file.used) (void)::unlinkat(file.dirFd, file.name, 0);
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
}

sigset_t Signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  return set;
}

void InstallHandlers() {
  for (int s : kSignals) {
    struct sigaction action {};
    action.sa_handler = RemoveAndDie;
    sigemptyset(&action.sa_mask);
    for (int other : kSignals) sigaddset(&action.sa_mask, other);
    // A signal that the caller ignores stays ignored: set back at once, in
    // one call more only then; asking first took 4 of the 122 system calls
    // an empty input made. The caller holds the signals meanwhile, and one
    // pending is dropped by SIG_IGN as it would have been.
    struct sigaction old {};
    if (sigaction(s, &action, &old) == 0 && old.sa_handler == SIG_IGN) sigaction(s, &old, nullptr);
  }
}

}  // namespace

SignalsHeld::SignalsHeld() {
  sigset_t held = Signals();
  sigprocmask(SIG_BLOCK, &held, &saved_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

int RegisterTempName(int dirFd, const std::string& name) {
  SignalsHeld held;
  if (name.size() >= sizeof registered[0].name) return -1;
  for (int slot = 0; slot < 2; ++slot) {
    Registered& file = registered[slot];
    if (file.used) continue;
    std::memcpy(file.name, name.c_str(), name.size() + 1);
    file.dirFd = dirFd;
    file.used = 1;
    InstallHandlers();
    return slot;
  }
  return -1;
}

void ClearTempName(int slot) {
  if (slot < 0 || slot >= 2) return;
  SignalsHeld held;
  registered[slot].used = 0;
  registered[slot].name[0] = '\0';
}

}  // namespace platform
