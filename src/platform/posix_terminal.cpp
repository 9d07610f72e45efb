#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/terminal.h"

namespace orbelin {

namespace {

constexpr int kInput = 0;
constexpr int kOutput = 1;
constexpr long kPauseBeforeKeyNanoseconds = 200'000'000;

// The terminal's mode at start, for the signal handler: a signal that ends the process must not
// leave the user's shell without echo.
struct termios start_mode;
volatile sig_atomic_t start_mode_saved = 0;
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

extern "C" void restore_mode_and_end(int signal_number) {
  if (start_mode_saved) ::tcsetattr(kInput, TCSANOW, &start_mode);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void install_restoring_handlers() {
  for (const int signal_number : kEndingSignals) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_IGN) continue;  // e.g. nohup: keep ignoring
    struct sigaction handler {};
    handler.sa_handler = restore_mode_and_end;
    ::sigemptyset(&handler.sa_mask);
    ::sigaction(signal_number, &handler, nullptr);
  }
}

// The value of an environment variable, empty when it is unset.
std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

bool term_can_draw() {
  const std::string_view term = environment("TERM");
  return !term.empty() && term != "dumb";
}

void pause_briefly() {
  struct timespec left {
    0, kPauseBeforeKeyNanoseconds
  };
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

class PosixTerminal final : public Terminal {
 public:
  PosixTerminal()
      : input_(::isatty(kInput) == 1),
        output_(::isatty(kOutput) == 1 && term_can_draw()),
        colour_(environment("NO_COLOR").empty()) {}

  bool input_is_terminal() const override { return input_; }
  bool output_is_terminal() const override { return output_; }
  bool colour_wanted() const override { return colour_; }

  void write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(kOutput, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  void set_echo(bool on) override {
    if (!input_) return;
    if (on) {
      if (start_mode_saved) ::tcsetattr(kInput, TCSANOW, &start_mode);
      return;
    }
    // A run started in the background (`orbelin &`) leaves the terminal of the foreground job
    // alone; changing its mode would stop the run with SIGTTOU.
    if (::tcgetpgrp(kInput) != ::getpgrp()) return;
    if (!start_mode_saved) {
      if (::tcgetattr(kInput, &start_mode) != 0) return;
      start_mode_saved = 1;
      install_restoring_handlers();
    }
    struct termios quiet = start_mode;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    ::tcsetattr(kInput, TCSANOW, &quiet);
  }

  void wait_for_key() override {
    if (!input_) return;
    pause_briefly();
    struct termios before;
    if (::tcgetattr(kInput, &before) != 0) return;
    // Any key counts, Ctrl-C and Ctrl-S included, as at a DOS console.
    struct termios raw = before;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(kInput, TCSANOW, &raw);
    ::tcflush(kInput, TCIFLUSH);  // keys typed before the prompt do not count
    char key;
    while (::read(kInput, &key, 1) < 0 && errno == EINTR) {
    }
    ::tcflush(kInput, TCIFLUSH);  // the rest of a key that sends a sequence
    ::tcsetattr(kInput, TCSANOW, &before);
  }

 private:
  const bool input_;
  const bool output_;
  const bool colour_;
};

}  // namespace

Terminal& posix_terminal() {
  static PosixTerminal terminal;
  return terminal;
}

}  // namespace orbelin
