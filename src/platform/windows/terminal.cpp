// The console on Windows. Drawing needs virtual-terminal processing (Windows 10 and later, and
// wine run in a Unix terminal): a console without it counts as no terminal, as TERM=dumb does,
// and gets the plain lines. Text reaches the console as UTF-16 through WriteConsoleW, so the
// panel's box characters show whatever the console's code page. The key wait reads one key
// press with ReadConsoleInputW, Ctrl-C included, with earlier presses discarded.
#include <windows.h>

#include <cstdlib>
#include <string_view>

#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/windows/wide.h"

namespace orbelin {

namespace {

constexpr DWORD kPauseBeforeKeyMilliseconds = 200;

// What the signal handler needs, prepared beforehand.
HANDLE console_input = INVALID_HANDLE_VALUE;
HANDLE console_output = INVALID_HANDLE_VALUE;
DWORD start_input_mode = 0;
volatile LONG start_input_mode_saved = 0;
DWORD start_output_mode = 0;
volatile LONG start_output_mode_saved = 0;
volatile LONG drawn_on = 0;

constexpr char kHandBack[] = "\x1b[0m\x1b[r\x1b[25;1H\r\n";

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

bool is_console(HANDLE handle, DWORD& mode) {
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode);
}

// Virtual-terminal processing turned on, where the console has it; the mode at start is kept
// for the hand-back.
bool draws_sequences(HANDLE output) {
  DWORD mode = 0;
  if (!is_console(output, mode)) return false;
  start_output_mode = mode;
  start_output_mode_saved = 1;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  return ::SetConsoleMode(output,
                          mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING | ENABLE_PROCESSED_OUTPUT) != 0;
}

bool window_holds_panel(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(output, &info)) return true;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (columns <= 0 || rows <= 0) return true;
  return columns >= 80 && rows >= 16;
}

class WindowsTerminal final : public Terminal {
 public:
  WindowsTerminal() {
    console_input = ::GetStdHandle(STD_INPUT_HANDLE);
    console_output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    input_ = is_console(console_input, mode);
    output_ = environment("TERM") != "dumb" && draws_sequences(console_output) &&
              window_holds_panel(console_output);
    colour_ = environment("NO_COLOR").empty();
  }

  // The console keeps its modes after the process ends: drawing's is handed back.
  ~WindowsTerminal() override {
    if (start_output_mode_saved) ::SetConsoleMode(console_output, start_output_mode);
  }
  WindowsTerminal(const WindowsTerminal&) = delete;
  WindowsTerminal& operator=(const WindowsTerminal&) = delete;

  bool input_is_terminal() const override { return input_; }
  bool output_is_terminal() const override { return output_; }
  bool colour_wanted() const override { return colour_; }

  void write(std::string_view bytes) override {
    if (output_) drawn_on = 1;
    windows::write_all(console_output, bytes);
  }

  void write_error(std::string_view bytes) override {
    windows::write_all(::GetStdHandle(STD_ERROR_HANDLE), bytes);
  }

  void set_echo(bool on) override {
    if (!input_) return;
    if (on) {
      if (start_input_mode_saved) ::SetConsoleMode(console_input, start_input_mode);
      return;
    }
    if (!start_input_mode_saved) {
      if (!::GetConsoleMode(console_input, &start_input_mode)) return;
      start_input_mode_saved = 1;
    }
    ::SetConsoleMode(console_input, start_input_mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  }

  void wait_for_key() override {
    if (!input_) return;
    ::Sleep(kPauseBeforeKeyMilliseconds);
    DWORD before = 0;
    if (!::GetConsoleMode(console_input, &before)) return;
    // Any key counts, Ctrl-C included, as at a DOS console.
    ::SetConsoleMode(console_input,
                     before & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                                  ENABLE_ECHO_INPUT));
    ::FlushConsoleInputBuffer(console_input);  // keys pressed before the prompt do not count
    for (;;) {
      INPUT_RECORD record{};
      DWORD read = 0;
      if (!::ReadConsoleInputW(console_input, &record, 1, &read) || read == 0) break;
      if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
          !is_modifier(record.Event.KeyEvent.wVirtualKeyCode)) {
        break;
      }
    }
    ::FlushConsoleInputBuffer(console_input);  // the key's release and anything after it
    ::SetConsoleMode(console_input, before);
  }

 private:
  // Shift, Ctrl and Alt alone are no key press of their own.
  static bool is_modifier(WORD key) {
    return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_CAPITAL;
  }

  bool input_ = false;
  bool output_ = false;
  bool colour_ = true;
};

}  // namespace

void hand_back_terminal_at_signal() noexcept {
  if (drawn_on) {
    DWORD written = 0;
    ::WriteFile(console_output, kHandBack, sizeof kHandBack - 1, &written, nullptr);
  }
  if (start_output_mode_saved) ::SetConsoleMode(console_output, start_output_mode);
  if (start_input_mode_saved) ::SetConsoleMode(console_input, start_input_mode);
}

Terminal& host_terminal() {
  static WindowsTerminal terminal;
  return terminal;
}

}  // namespace orbelin
