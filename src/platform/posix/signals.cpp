#include <pthread.h>
#include <signal.h>

#include "platform/signals.h"

namespace orbelin {

namespace {

constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

extern "C" void stop_at_signal(int signal_number) {
  remove_temporaries_at_signal();
  hand_back_terminal_at_signal();
  // SA_RESETHAND has put the default action back: once this handler returns, the signal
  // (blocked while it runs) ends the process with it.
  ::raise(signal_number);
}

sigset_t ending_signals() {
  sigset_t set;
  ::sigemptyset(&set);
  for (const int signal_number : kEndingSignals) ::sigaddset(&set, signal_number);
  return set;
}

}  // namespace

void install_signal_handlers() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGTTOU, SIG_IGN);
  for (const int signal_number : kEndingSignals) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_IGN) continue;  // e.g. nohup: keep ignoring
    struct sigaction handler {};
    handler.sa_handler = stop_at_signal;
    handler.sa_flags = SA_RESETHAND;
    handler.sa_mask = ending_signals();
    ::sigaction(signal_number, &handler, nullptr);
  }
}

static_assert(sizeof(sigset_t) <= EndingSignalsHeld::kSavedMaskBytes && alignof(sigset_t) <= 8);

namespace {
// How many holds are alive on this thread: only the outermost changes the mask.
thread_local int holds = 0;
}  // namespace

EndingSignalsHeld::EndingSignalsHeld() noexcept {
  if (holds++ > 0) return;
  const sigset_t ending = ending_signals();
  ::pthread_sigmask(SIG_BLOCK, &ending, reinterpret_cast<sigset_t*>(before_));
}

EndingSignalsHeld::~EndingSignalsHeld() {
  if (--holds > 0) return;
  ::pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(before_), nullptr);
}

}  // namespace orbelin
