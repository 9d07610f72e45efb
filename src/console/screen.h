// The console's screen: 25 rows by 80 columns of cells, each a code page 437 character and a
// colour attribute, with the current colours and the cursor. Rows and columns count from 1.
//
// Writing a character puts it at the cursor and moves the cursor right; after column 80 the
// cursor stands past the end of its row (cursor_column() == 81) and the next character goes to
// column 1 of the next row. Rows 1 to 24 are the text window: a line feed or a wrap on row 24
// scrolls them up one row and blanks the new row 24 in the current colours. Row 25 never
// scrolls: a line feed there leaves the cursor on row 25, and a wrap there goes to its column 1.
//
// The screen checks nothing: callers keep to the ranges each call states (the console checks the
// values its own callers pass).
#pragma once

#include <array>
#include <cstdint>

namespace orbelin {

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

// The attribute of a character written in these colours: (background mod 8) * 16 +
// (foreground mod 16), plus 128 for a blinking foreground (16 to 31).
// Requires: foreground 0..31, background 0..15.
std::uint8_t colour_attribute(int foreground, int background);

// Told of every change to the cells, after it is made. Cursor moves are not reported: the
// cursor is read from the screen when needed.
class ScreenObserver {
 public:
  virtual ~ScreenObserver() = default;
  virtual void cell_changed(int row, int column) = 0;
  virtual void screen_cleared() = 0;
  virtual void window_scrolled() = 0;
};

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  static constexpr int kWindowRows = 24;  // rows 1 to 24 scroll; row 25 never does
  static constexpr int kPastEnd = kColumns + 1;

  // Blank in light grey on black (7 on 0), cursor at row 1, column 1.
  Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // `observer` (may be null) must outlive the screen or be replaced first.
  void set_observer(ScreenObserver* observer) { observer_ = observer; }

  // Requires: row 1..25, column 1..80.
  const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  std::uint8_t current_attribute() const { return colour_attribute(foreground_, background_); }
  int cursor_row() const { return row_; }
  // 1..80, or kPastEnd after a character was written in column 80.
  int cursor_column() const { return column_; }
  // Whether the row shows nothing: every cell a blank (00h, 20h or FFh) on black.
  bool row_is_blank(int row) const;

  // Requires: foreground 0..31, background 0..15.
  void set_colours(int foreground, int background);
  // Requires: row 1..25, column 1..80.
  void move_cursor(int row, int column);
  // Every cell a blank in the current colours; cursor at row 1, column 1.
  void clear();
  // Writes the character at the cursor in the current colours and moves on.
  void put(std::uint8_t character);
  // Writes the character at the cursor in the colours that cell already has and moves on.
  void put_keeping_colours(std::uint8_t character);
  // Cursor to column 1 of its row.
  void carriage_return();
  // Cursor down one row, same column; scrolls the text window on row 24.
  void line_feed();
  // carriage_return, then line_feed.
  void end_line();

 private:
  static int index(int row, int column) { return (row - 1) * kColumns + (column - 1); }
  void write_cell(std::uint8_t character, std::uint8_t attribute);
  void scroll_window();

  std::array<Cell, kRows * kColumns> cells_;
  int foreground_ = 7;
  int background_ = 0;
  int row_ = 1;
  int column_ = 1;
  ScreenObserver* observer_ = nullptr;
};

}  // namespace orbelin
