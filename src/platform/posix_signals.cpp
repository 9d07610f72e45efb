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

}  // namespace

void install_signal_handlers() {
  ::signal(SIGPIPE, SIG_IGN);
  for (const int signal_number : kEndingSignals) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_IGN) continue;  // e.g. nohup: keep ignoring
    struct sigaction handler {};
    handler.sa_handler = stop_at_signal;
    handler.sa_flags = SA_RESETHAND;
    ::sigemptyset(&handler.sa_mask);
    for (const int other : kEndingSignals) ::sigaddset(&handler.sa_mask, other);
    ::sigaction(signal_number, &handler, nullptr);
  }
}

}  // namespace orbelin
