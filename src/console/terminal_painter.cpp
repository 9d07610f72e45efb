#include "console/terminal_painter.h"

#include <algorithm>
#include <array>
#include <string>

#include "textio/cp437.h"

namespace orbelin {

namespace {

// The CGA colours 0 to 7 (black, blue, green, cyan, red, magenta, brown, light grey) as ANSI
// colour numbers, whose order is black, red, green, yellow, blue, magenta, cyan, white.
constexpr std::array<int, 8> kAnsiOfCga = {0, 4, 2, 6, 1, 5, 3, 7};

std::string cursor_position(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace

std::string sgr_of_attribute(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  const bool blink = (attribute & 0x80) != 0;
  const int foreground_code = (foreground < 8 ? 30 : 90) + kAnsiOfCga[foreground % 8];
  std::string sgr = "\x1b[0;";
  if (blink) sgr += "5;";
  sgr += std::to_string(foreground_code) + ";" + std::to_string(40 + kAnsiOfCga[background]) + "m";
  return sgr;
}

TerminalPainter::TerminalPainter(const Screen& screen, Terminal& terminal)
    : screen_(screen), terminal_(terminal), colour_(terminal.colour_wanted()) {}

void TerminalPainter::set_up() {
  pending_ += "\x1b[1;24r";  // also homes the cursor
  forget_cursor();
  window_set_ = true;
}

void TerminalPainter::cell_changed(int row, int column) {
  const Cell& cell = screen_.cell(row, column);
  move_to(row, column);
  use_attribute(cell.attribute);
  pending_ += cp437_utf8(cell.character);
  // After column 80 a terminal holds its cursor in a wrap-pending state that terminals treat
  // differently; the next move is made explicitly.
  if (column < Screen::kColumns) {
    ++column_;
  } else {
    forget_cursor();
  }
}

void TerminalPainter::screen_cleared() {
  use_attribute(screen_.current_attribute());
  pending_ += "\x1b[2J";  // erases in the current background, leaving the cursor where it is
}

void TerminalPainter::window_scrolled() {
  if (!window_set_) set_up();
  move_to(Screen::kWindowRows, 1);
  // Index: at the bottom of the scroll region it scrolls the region.
  pending_ += {'\x1b', 'D'};
  for (int column = 1; column <= Screen::kColumns; ++column) {
    cell_changed(Screen::kWindowRows, column);
  }
}

void TerminalPainter::flush() { flush_through(&Terminal::write); }

void TerminalPainter::flush_to_error() { flush_through(&Terminal::write_error); }

void TerminalPainter::flush_through(void (Terminal::*write)(std::string_view)) {
  move_to(screen_.cursor_row(), std::min(screen_.cursor_column(), Screen::kColumns));
  if (pending_.empty()) return;
  (terminal_.*write)(pending_);
  pending_.clear();
  terminal_.hand_back_below(row_below_drawing());
}

int TerminalPainter::row_below_drawing() const {
  int last_shown = 0;
  for (int row = 1; row <= Screen::kRows; ++row) {
    if (!screen_.row_is_blank(row)) last_shown = row;
  }
  return last_shown + 1;
}

void TerminalPainter::hand_back() {
  pending_ += "\x1b[0m\x1b[r";  // resetting the scroll region homes the cursor
  attribute_ = -1;
  window_set_ = false;
  const int below = row_below_drawing();
  if (below <= Screen::kRows) {
    pending_ += cursor_position(below, 1);
  } else {
    pending_ += cursor_position(Screen::kRows, 1) + "\r\n";
  }
  forget_cursor();
  terminal_.write(pending_);
  pending_.clear();
  terminal_.hand_back_below(0);
}

void TerminalPainter::move_to(int row, int column) {
  if (row == row_ && column == column_) return;
  if (row_ != kUnknown && row == row_ && column == 1) {
    pending_ += "\r";
  } else if (row_ != kUnknown && row == row_ + 1 && column == 1 && row_ < Screen::kWindowRows) {
    pending_ += "\r\n";  // cannot scroll: the cursor is above the last row of the window
  } else {
    pending_ += cursor_position(row, column);
  }
  row_ = row;
  column_ = column;
}

void TerminalPainter::use_attribute(std::uint8_t attribute) {
  // Without colour every attribute is drawn as the terminal's default one.
  constexpr int kDefault = 0x100;
  const int wanted = colour_ ? attribute : kDefault;
  if (wanted == attribute_) return;
  pending_ += colour_ ? sgr_of_attribute(attribute) : "\x1b[0m";
  attribute_ = wanted;
}

}  // namespace orbelin
