// Mirrors a Screen onto the host terminal: every change of the cells is drawn as it happens
// (code page 437 as UTF-8, the 16 colours and blink as SGR sequences), and flush() brings the
// terminal's cursor to the screen's. On a terminal of 80x25 or larger the picture then equals
// the screen cell by cell.
//
// What is sent: CUP, CR and CR LF for cursor moves, SGR 0;[5;]fg;bg for colours (bright
// foregrounds as 90-97), ED 2 for clearing, DECSTBM 1;24 and IND for scrolling rows 1 to 24.
// The painter only ever moves the terminal's cursor explicitly: it never lets a character in
// column 80 wrap by itself. When the terminal wants no colour, the only SGR sent is 0, the
// terminal's own colours.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "platform/terminal.h"

namespace orbelin {

class TerminalPainter final : public ScreenObserver {
 public:
  // Requires: `screen` and `terminal` outlive the painter.
  TerminalPainter(const Screen& screen, Terminal& terminal);

  // Limits the terminal's scrolling to rows 1 to 24, as the screen's text window.
  void set_up();

  void cell_changed(int row, int column) override;
  void screen_cleared() override;
  void window_scrolled() override;

  // Moves the terminal's cursor to the screen's and writes everything drawn so far; then tells
  // the terminal where a hand-back at a signal is to leave the cursor (Terminal::hand_back_below).
  void flush();
  // The same through standard error, when it is the terminal drawn on
  // (Terminal::error_is_terminal).
  void flush_to_error();

  // Leaves the terminal clean for the shell: attributes and scroll region reset, the cursor at
  // column 1 of the first row below the last one that shows anything. The screen is unchanged.
  void hand_back();

 private:
  static constexpr int kUnknown = 0;

  // The first row below the last one that shows anything; 26 when row 25 does.
  int row_below_drawing() const;
  void flush_through(void (Terminal::*write)(std::string_view));
  void move_to(int row, int column);
  void use_attribute(std::uint8_t attribute);
  void forget_cursor() { row_ = column_ = kUnknown; }

  const Screen& screen_;
  Terminal& terminal_;
  std::string pending_;
  int row_ = kUnknown;  // where the terminal's cursor is, when known
  int column_ = kUnknown;
  const bool colour_;
  int attribute_ = -1;  // the terminal's current attribute; -1 until the first SGR
  bool window_set_ = false;
};

// The SGR sequence that selects an attribute's colours, starting from the terminal's defaults.
std::string sgr_of_attribute(std::uint8_t attribute);

}  // namespace orbelin
