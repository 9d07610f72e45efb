// How the process meets the signals that end it. A run stopped by SIGINT, SIGTERM, SIGHUP or
// SIGQUIT leaves what a failure stop leaves: no temporary output file behind, every output that
// was not finished as it was before the run, and the terminal handed back (attributes and scroll
// region reset, cursor below the drawing, echo as at start). The signal is then raised again, so
// the exit status is 128 + its number, as shells expect.
#pragma once

#include <cstddef>

namespace orbelin {

// Installs the handlers for the four ending signals (leaving ignored any that the process was
// started with ignored, as nohup does), and ignores SIGPIPE, SIGXFSZ and SIGTTOU: a write to a
// closed pipe or beyond the file size limit is then a write error like any other (and the exit
// status stays the error number), and a run moved to the background never stops when it draws
// on the terminal or hands it back. Call once, first. Never raises.
void install_signal_handlers();

// Holds the ending signals back for as long as it lives, on the calling thread, so that a step
// the handler must see whole (a temporary file created and recorded, renamed and forgotten) is
// never cut in two; a signal that came meanwhile is handled when it is let go. Never raises.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() noexcept;
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

  // Room for the host's record of which signals were held before (a sigset_t on POSIX, which
  // its implementation checks fits), so that this header names no type of any one host.
  static constexpr std::size_t kSavedMaskBytes = 128;

 private:
  alignas(8) unsigned char before_[kSavedMaskBytes];
};

// For the handler only, each async-signal-safe and working on state prepared beforehand:
// removes the temporary files of outputs still being written (the host files) ...
void remove_temporaries_at_signal() noexcept;
// ... and hands the terminal back when something was drawn on it (the terminal).
void hand_back_terminal_at_signal() noexcept;

}  // namespace orbelin
