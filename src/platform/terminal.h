// The host terminal behind one interface: whether standard input and output are terminals
// (recorded once, when the terminal is first asked for), whether colour is wanted, bytes to
// standard output, echo, and the single key read of the failure stop.
#pragma once

#include <string_view>

namespace orbelin {

class Terminal {
 public:
  virtual ~Terminal() = default;

  virtual bool input_is_terminal() const = 0;
  // Whether standard output is a terminal the program can draw on. A terminal that the
  // environment declares unable to move the cursor (TERM unset, empty or "dumb", as in an
  // editor's shell buffer), or whose window is too small for the panel and the report below it
  // (fewer than 80 columns or 16 rows), counts as none, as a redirected output does.
  virtual bool output_is_terminal() const = 0;
  // Whether drawing may use colours; false when the user has asked for none (NO_COLOR set and
  // not empty, as no-color.org has it).
  virtual bool colour_wanted() const { return true; }
  // Whether standard error is the very terminal that standard output draws on (the same
  // device), so that what is written there lands in the drawing.
  virtual bool error_is_terminal() const { return false; }

  // Writes the bytes to standard output unchanged and flushes them. Never raises; a failed write
  // to standard output has nowhere to be reported.
  virtual void write(std::string_view bytes) = 0;
  // The same for standard error.
  virtual void write_error(std::string_view bytes) = 0;

  // Where a hand-back at an ending signal leaves the cursor (platform/signals.h), as the end of
  // a run would: at column 1 of `row`, the first row below everything drawn (1 to 25), or, for
  // 26, on a new line below row 25; 0 once the terminal has been handed back, when a signal
  // moves the cursor no more. Until told, 26.
  virtual void hand_back_below(int row) { (void)row; }

  // Turns echo of typed keys off (false) or back to how it was at start (true); does nothing when
  // standard input is not a terminal. While echo is off, a signal that ends the process first
  // gives the terminal its start-up mode back (with the handlers of platform/signals.h).
  virtual void set_echo(bool on) = 0;

  // Waits for one key press at the terminal: a short pause (a sleep, not a busy loop), keys typed
  // ahead discarded, then one key read in raw mode without echo (the rest of a key that sends
  // several bytes discarded too); the terminal's mode is restored afterwards. Returns at once
  // when standard input is not a terminal or is closed.
  virtual void wait_for_key() = 0;
};

// The terminal of this process (standard input and output), through the host's calls.
Terminal& host_terminal();

}  // namespace orbelin
