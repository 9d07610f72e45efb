// The console on Windows. The panel is drawn through the console's own calls
// (windows/console_screen.h), which every console has, so it looks the same in a console of
// any Windows and in wine's; a console window too small for it, TERM=dumb or an output that is
// no console gets the plain lines. Text reaches the console as UTF-16, so the panel's box
// characters show whatever the console's code page. The key wait reads one key press with
// ReadConsoleInputW, Ctrl-C included, with earlier presses discarded.
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/windows/console_screen.h"
#include "platform/windows/wide.h"

namespace orbelin {

namespace {

constexpr DWORD kPauseBeforeKeyMilliseconds = 200;

// What the signal handler needs, prepared beforehand.
HANDLE console_input = INVALID_HANDLE_VALUE;
HANDLE console_output = INVALID_HANDLE_VALUE;
DWORD start_input_mode = 0;
volatile LONG start_input_mode_saved = 0;
volatile LONG drawn_on = 0;

// Where a hand-back at Ctrl-C leaves the cursor, as the end of a run would: column 1 of this row
// of the panel (1 to 25), or a new line below row 25 (26); 0 once the console is handed back.
constexpr int kRows = 25;
volatile LONG hand_back_row = kRows + 1;
// The window's top left cell and the colours at start, for that hand-back.
COORD window_origin{0, 0};
WORD start_attributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

bool is_console(HANDLE handle, DWORD& mode) {
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode);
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
    output_ = environment("TERM") != "dumb" && is_console(console_output, mode) &&
              window_holds_panel(console_output);
    colour_ = environment("NO_COLOR").empty();
    if (output_) {
      screen_.emplace(console_output);
      window_origin = screen_->origin();
      start_attributes = screen_->start_attributes();
    }
  }

  bool input_is_terminal() const override { return input_; }
  bool output_is_terminal() const override { return output_; }
  bool colour_wanted() const override { return colour_; }
  void hand_back_below(int row) override { hand_back_row = row; }

  void write(std::string_view bytes) override {
    if (!output_) {
      windows::write_all(console_output, bytes);
      return;
    }
    drawn_on = 1;
    screen_->draw(bytes);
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
  std::optional<windows::ConsoleScreen> screen_;
};

}  // namespace

// Ctrl-C's handler runs on a thread of its own, so the console's calls may be made here.
void hand_back_terminal_at_signal() noexcept {
  const LONG row = hand_back_row;
  if (drawn_on && row != 0) {
    ::SetConsoleTextAttribute(console_output, start_attributes);
    const SHORT below = static_cast<SHORT>(row >= 1 && row <= kRows ? row : kRows);
    ::SetConsoleCursorPosition(
        console_output, COORD{window_origin.X, static_cast<SHORT>(window_origin.Y + below - 1)});
    if (row > kRows) windows::write_all(console_output, "\r\n");
  }
  if (start_input_mode_saved) ::SetConsoleMode(console_input, start_input_mode);
}

Terminal& host_terminal() {
  static WindowsTerminal terminal;
  return terminal;
}

}  // namespace orbelin
