/*
 * Keeps one path in static storage for a signal handler that unlinks it and then lets the signal
 * end the process. Registering and clearing hold the signals off, so the handler never meets a
 * half-written path.
 */
#include "platform/temp_cleanup.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Read by the handler, so a plain buffer: no allocation there.
char tempName[4096];
volatile sig_atomic_t haveTempName = 0;

void RemoveAndDie(int signal) {
  if (haveTempName) (void)::unlink(tempName);
  std::signal(signal, SIG_DFL);
  sigset_t only;
  // A signal is blocked while its own handler runs, so it is unblocked before raise(), which then
  // takes the default action.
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

}  // namespace

SignalsHeld::SignalsHeld() {
  sigset_t held = Signals();
  sigprocmask(SIG_BLOCK, &held, &saved_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

void RegisterTempName(const std::string& path) {
  SignalsHeld held;
  const size_t n = path.size() < sizeof tempName - 1 ? path.size() : sizeof tempName - 1;
  std::memcpy(tempName, path.data(), n);
  tempName[n] = '\0';
  haveTempName = 1;
  for (int s : kSignals) {
    struct sigaction action {};
    action.sa_handler = RemoveAndDie;
    sigemptyset(&action.sa_mask);
    // Keeps a second of these signals from interrupting the handler.
    for (int other : kSignals) sigaddset(&action.sa_mask, other);
    // A signal that the caller ignores stays ignored.
    struct sigaction old {};
    sigaction(s, nullptr, &old);
    if (old.sa_handler != SIG_IGN) sigaction(s, &action, nullptr);
  }
}

// The handlers stay installed; with the flag at 0 they remove nothing and only end the process.
void ClearTempName() {
  SignalsHeld held;
  haveTempName = 0;
  tempName[0] = '\0';
}

}  // namespace platform
