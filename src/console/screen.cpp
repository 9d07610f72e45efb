/*
 * Both put calls end in write_cell, and wraps and line ends both go through end_line, so scrolling
 * happens in one place. The observer is called after the cells change, because it reads them back
 * from the screen.
 */
#include "console/screen.h"

#include <algorithm>

namespace orbelin {

// For 20 on 9: background 9 mod 8 is 1, giving 16, plus 4, plus 128 for blink, makes 148. The
// background's top bit is dropped, as bit 7 means blink.
std::uint8_t colour_attribute(int foreground, int background) {
  const int blink = foreground >= 16 ? 0x80 : 0;
  return static_cast<std::uint8_t>((background % 8) * 16 + foreground % 16 + blink);
}

Screen::Screen() { cells_.fill(Cell{}); }

bool Screen::row_is_blank(int row) const {
  for (int column = 1; column <= kColumns; ++column) {
    const Cell& here = cell(row, column);
    const bool blank_character =
        here.character == 0x00 || here.character == ' ' || here.character == 0xFF;
    if (!blank_character || (here.attribute & 0x70) != 0) return false;
  }
  return true;
}

void Screen::set_colours(int foreground, int background) {
  foreground_ = foreground;
  background_ = background;
}

void Screen::move_cursor(int row, int column) {
  row_ = row;
  column_ = column;
}

void Screen::clear() {
  cells_.fill(Cell{' ', current_attribute()});
  row_ = 1;
  column_ = 1;
  if (observer_ != nullptr) observer_->screen_cleared();
}

void Screen::put(std::uint8_t character) { write_cell(character, current_attribute()); }

void Screen::put_keeping_colours(std::uint8_t character) {
  // The wrap comes before the lookup: column 81 of row 25 would be index 2000, one past the array.
  if (column_ == kPastEnd) end_line();
  write_cell(character, cell(row_, column_).attribute);
}

void Screen::write_cell(std::uint8_t character, std::uint8_t attribute) {
  if (column_ == kPastEnd) end_line();
  cells_[index(row_, column_)] = Cell{character, attribute};
  if (observer_ != nullptr) observer_->cell_changed(row_, column_);
  ++column_;
}

void Screen::carriage_return() { column_ = 1; }

void Screen::line_feed() {
  if (row_ < kWindowRows) {
    ++row_;
  } else if (row_ == kWindowRows) {
    scroll_window();
  }
}

void Screen::end_line() {
  carriage_return();
  line_feed();
}

void Screen::scroll_window() {
  const auto window_end = cells_.begin() + kWindowRows * kColumns;
  // Copying forward is right for this overlap, since the destination lies before the source.
  std::copy(cells_.begin() + kColumns, window_end, cells_.begin());
  std::fill(window_end - kColumns, window_end, Cell{' ', current_attribute()});
  if (observer_ != nullptr) observer_->window_scrolled();
}

}  // namespace orbelin
