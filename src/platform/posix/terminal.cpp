#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string_view>

#include "platform/posix/calls.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace orbelin {

namespace {

constexpr int kInput = 0;
constexpr int kOutput = 1;
constexpr int kError = 2;
constexpr long kPauseBeforeKeyNanoseconds = 200'000'000;

// The terminal's mode at start, for the signal handler: a signal that ends the process must not
// leave the user's shell without echo.
struct termios start_mode;
volatile sig_atomic_t start_mode_saved = 0;
// Set once anything is written to a terminal: from then on a signal hands the screen back.
volatile sig_atomic_t drawn_on = 0;

// What a normal end leaves on the 80x25 panel, for the handler: attributes and scroll region
// reset, then the cursor at column 1 of the row below the drawing (hand_back_row, as the console
// last told it), or on a new line below the last row.
constexpr char kResetAttributes[] = "\x1b[0m\x1b[r";
constexpr char kBelowLastRow[] = "\x1b[25;1H\r\n";
constexpr int kRows = 25;
volatile sig_atomic_t hand_back_row = kRows + 1;

// Writes `length` bytes of `text` to standard output, from the handler.
void write_at_signal(const char* text, std::size_t length) noexcept {
  const ssize_t ignored = ::write(kOutput, text, length);
  (void)ignored;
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

// Whether this process is in the terminal's foreground: a run in the background (started with
// `&`, or moved there with Ctrl-Z and bg) leaves the terminal's mode alone and waits for no key.
bool in_foreground() { return ::tcgetpgrp(kInput) == ::getpgrp(); }

// Whether the window holds the panel (80 columns, rows 1 to 12) and, below it, the report, an
// empty line and the prompt of a stop, with the cursor on the row after: 80 by 16. A window
// whose size the host does not tell is taken to be large enough.
bool window_holds_panel() {
  struct winsize size {};
  if (::ioctl(kOutput, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return true;
  }
  return size.ws_col >= 80 && size.ws_row >= 16;
}

// Whether both descriptors are one terminal device.
bool same_terminal(int first, int second) {
  struct stat one {};
  struct stat other {};
  return ::isatty(second) == 1 && ::fstat(first, &one) == 0 && ::fstat(second, &other) == 0 &&
         one.st_rdev == other.st_rdev;
}

class PosixTerminal final : public Terminal {
 public:
  PosixTerminal()
      : input_(::isatty(kInput) == 1),
        output_(::isatty(kOutput) == 1 && term_can_draw() && window_holds_panel()),
        error_(output_ && same_terminal(kOutput, kError)),
        colour_(environment("NO_COLOR").empty()) {}

  bool input_is_terminal() const override { return input_; }
  bool output_is_terminal() const override { return output_; }
  bool colour_wanted() const override { return colour_; }

  bool error_is_terminal() const override { return error_; }

  void write(std::string_view bytes) override {
    if (output_) drawn_on = 1;
    posix::write_all(kOutput, bytes);
  }

  void write_error(std::string_view bytes) override { posix::write_all(kError, bytes); }

  void hand_back_below(int row) override { hand_back_row = row; }

  void set_echo(bool on) override {
    if (!input_) return;
    if (on) {
      if (start_mode_saved) ::tcsetattr(kInput, TCSANOW, &start_mode);
      return;
    }
    if (!in_foreground()) return;
    if (!start_mode_saved) {
      if (::tcgetattr(kInput, &start_mode) != 0) return;
      start_mode_saved = 1;
    }
    struct termios quiet = start_mode;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    ::tcsetattr(kInput, TCSANOW, &quiet);
  }

  void wait_for_key() override {
    if (!input_ || !in_foreground()) return;
    posix::sleep_nanoseconds(kPauseBeforeKeyNanoseconds);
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
  const bool error_;
  const bool colour_;
};

}  // namespace

void hand_back_terminal_at_signal() noexcept {
  // Row 0: the console has handed the terminal back already.
  if (drawn_on && hand_back_row != 0) {
    write_at_signal(kResetAttributes, sizeof kResetAttributes - 1);
    const int row = hand_back_row;
    if (row >= 1 && row <= kRows) {
      // ESC [ row ; 1 H, the row without a leading zero.
      char move[8];
      std::size_t length = 0;
      move[length++] = '\x1b';
      move[length++] = '[';
      if (row >= 10) move[length++] = static_cast<char>('0' + row / 10);
      move[length++] = static_cast<char>('0' + row % 10);
      move[length++] = ';';
      move[length++] = '1';
      move[length++] = 'H';
      write_at_signal(move, length);
    } else {
      write_at_signal(kBelowLastRow, sizeof kBelowLastRow - 1);
    }
  }
  if (start_mode_saved) ::tcsetattr(kInput, TCSANOW, &start_mode);
}

Terminal& host_terminal() {
  static PosixTerminal terminal;
  return terminal;
}

}  // namespace orbelin
