/*
 * Runs the text console on a Screen held in memory and, when standard output is a terminal, a
 * TerminalPainter that observes it. Drawing calls change the screen first and then flush, which
 * lets the painter bring the terminal up to date; without a painter the flush does nothing.
 * Reports and error lines go through the screen only when they will appear on that terminal, and
 * otherwise straight to their stream.
 */
#include "console/console.h"

#include <array>
#include <string>

#include "platform/run_error.h"

namespace orbelin {

namespace {

// The panel's texts, as code page 437 bytes: C9h/BBh top corners, C8h/BCh bottom corners,
// CDh the border, BAh the side bar; each box line is 44 characters wide.
std::string box_border(char left_corner, char right_corner) {
  // One corner, 42 border characters and the other corner make the 44 columns of the box.
  return left_corner + std::string(42, '\xCD') + right_corner;
}

constexpr std::string_view kTitle = "            OrbelinTally v1.0               ";
constexpr std::array<std::string_view, 5> kUpperBoxLines = {
    "\xBA  This utility is for the use of making   \xBA",
    "\xBA   ANSI & ASCII bulletins for SPITFIRE    \xBA",
    "\xBA           version 3.0 or 3.1.            \xBA",
    "\xBA   Written by the OrbelinTally project    \xBA",
    "\xBA      Keep the Spitfire spirit goin!      \xBA",
};
constexpr std::string_view kCredit = "        Released by the OrbelinTally project ";
constexpr std::string_view kStatusBox = "\xBA                                          \xBA";

constexpr int kWhite = 15;
constexpr int kBlack = 0;
constexpr int kMagenta = 5;
constexpr int kYellow = 14;
// Counted from a panel that starts at row 1: title 1, upper box 2 to 8, credit 9, lower box 10 to
// 12, so its text row is 11. Column 2 is the first inside the side bar.
constexpr int kStatusRow = 11;
constexpr int kStatusColumn = 2;

// An omitted value passes, as it stands for the current one.
bool in_range(std::optional<int> value, int lowest, int highest) {
  return !value || (*value >= lowest && *value <= highest);
}

}  // namespace

Console::Console(Terminal& terminal) : terminal_(terminal) {
  if (terminal_.output_is_terminal()) {
    painter_.emplace(screen_, terminal_);
    // The screen keeps a pointer into painter_, so the painter must stay where it is; the console
    // can't be copied.
    screen_.set_observer(&*painter_);
  }
}

void Console::set_text_mode() {
  if (painter_) painter_->set_up();
  flush();
}

void Console::clear_screen() {
  screen_.clear();
  flush();
}

void Console::set_colour(std::optional<int> foreground, std::optional<int> background,
                         Location where) {
  // Both values are checked before either is set, so a failed call leaves the colours as they
  // were.
  if (!in_range(foreground, 0, 31) || !in_range(background, 0, 15)) {
    raise_error(kIllegalFunctionCall, where);
  }
  screen_.set_colours(foreground.value_or(screen_.foreground()),
                      background.value_or(screen_.background()));
}

void Console::move_cursor(std::optional<int> row, std::optional<int> column, Location where) {
  if (!in_range(row, 1, Screen::kRows) || !in_range(column, 1, Screen::kColumns)) {
    raise_error(kIllegalFunctionCall, where);
  }
  screen_.move_cursor(row.value_or(screen_.cursor_row()), column.value_or(screen_.cursor_column()));
  flush();
}

void Console::print_line(std::string_view text) {
  // The cast keeps codes above 7Fh at 128 to 255 where char is signed.
  for (const char byte : text) screen_.put(static_cast<std::uint8_t>(byte));
  // A text that ends in column 80 leaves the cursor past the end of its row, not on the next, so
  // ending the line adds no empty row.
  screen_.end_line();
  flush();
}

void Console::show_intro_panel() {
  screen_.set_colours(kWhite, kBlack);
  show_panel_row(kTitle);
  screen_.set_colours(kBlack, kMagenta);
  show_panel_row(box_border('\xC9', '\xBB'));
  for (const std::string_view line : kUpperBoxLines) show_panel_row(line);
  show_panel_row(box_border('\xC8', '\xBC'));
  screen_.set_colours(kWhite, kBlack);
  show_panel_row(kCredit);
  screen_.set_colours(kBlack, kMagenta);
  show_panel_row(box_border('\xC9', '\xBB'));
  show_panel_row(kStatusBox);
  show_panel_row(box_border('\xC8', '\xBC'));
  flush();
}

void Console::show_status(std::string_view text) {
  screen_.set_colours(kYellow, kMagenta);
  screen_.move_cursor(kStatusRow, kStatusColumn);
  // 42 characters fill columns 2 to 43 and leave the side bar in column 44 standing.
  print_line(text);
}

void Console::write_report(std::string_view bytes) {
  if (!painter_) {
    terminal_.write(bytes);
    return;
  }
  for (const char byte : bytes) {
    if (byte == '\r') {
      screen_.carriage_return();
    } else if (byte == '\n') {
      // A line feed alone keeps the column; only a CR returns it to 1.
      screen_.line_feed();
    } else {
      screen_.put_keeping_colours(static_cast<std::uint8_t>(byte));
    }
  }
  flush();
}

void Console::write_error(std::string_view lines) {
  // Both streams must be terminals: the painter exists only for standard output, and lines sent
  // elsewhere must not be drawn.
  if (!painter_ || !terminal_.error_is_terminal()) {
    terminal_.write_error(lines);
    return;
  }
  for (const char byte : lines) {
    if (byte == '\n') {
      screen_.end_line();
    } else {
      screen_.put_keeping_colours(static_cast<std::uint8_t>(byte));
    }
  }
  // Sends the pending drawing through standard error, where the other operations use flush().
  painter_->flush_to_error();
}

void Console::hand_back_terminal() {
  if (painter_) painter_->hand_back();
}

// Leaves the flush to show_intro_panel, which sends the panel once all its rows are in place.
void Console::show_panel_row(std::string_view text) {
  for (const char byte : text) screen_.put(static_cast<std::uint8_t>(byte));
  screen_.end_line();
}

void Console::flush() {
  if (painter_) painter_->flush();
}

}  // namespace orbelin
