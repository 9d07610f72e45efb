// The 80x25 colour text console: a Screen that every operation updates, mirrored onto the host
// terminal when standard output is one (asked once, when the console is made). When it is not,
// nothing at all is drawn, not one escape byte, and the screen still runs, so every check and
// every failure is the same.
//
// Range errors raise 5, "Illegal function call", located at the caller, before anything changes.
#pragma once

#include <optional>
#include <string_view>

#include "console/screen.h"
#include "console/terminal_painter.h"
#include "platform/run_error.h"
#include "platform/terminal.h"

namespace orbelin {

class Console {
 public:
  // Requires: `terminal` outlives the console.
  explicit Console(Terminal& terminal);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // The host is always in the 80x25 colour text mode, so the screen keeps its cells, colours and
  // cursor; on a terminal, scrolling is limited to rows 1 to 24.
  void set_text_mode();
  // Every cell a blank in the current colours; cursor at row 1, column 1.
  void clear_screen();
  // Foreground 0..31 (16..31 blink), background 0..15; an omitted value is kept. Raises 5 for a
  // value out of range.
  void set_colour(std::optional<int> foreground, std::optional<int> background,
                  Location where = Location::current());
  // Row 1..25, column 1..80; an omitted value is kept. Nothing is written. Raises 5 for a value
  // out of range.
  void move_cursor(std::optional<int> row, std::optional<int> column,
                   Location where = Location::current());
  // Writes the text's bytes as code page 437 characters at the cursor in the current colours
  // (wrapping after column 80), then ends the line: cursor to column 1 of the next row.
  void print_line(std::string_view text);
  // The start-up panel on twelve rows from the cursor's row; after clear_screen it fills rows 1
  // to 12 and leaves the cursor at row 13, column 1.
  void show_intro_panel();
  // Shows a 42-character text in yellow on magenta at row 11, column 2 (inside the panel's
  // lower box); afterwards the cursor is at row 12, column 1 and the colours stay 14 on 5.
  void show_status(std::string_view text);

  // Writes bytes of the failure report: on the terminal as teletype output at the cursor (CR to
  // column 1, LF down a row, other bytes as characters taking the colours of the cell they
  // overwrite; the current colours are neither used nor changed), otherwise straight to standard
  // output, unchanged.
  void write_report(std::string_view bytes);

  // Writes lines for standard error, each ending in LF. When standard error is the terminal
  // drawn on, they are drawn as the report is (each LF as CR LF) and sent through standard
  // error, so that the screen knows where they went; otherwise they go to standard error
  // unchanged.
  void write_error(std::string_view lines);

  // Leaves the terminal clean for the shell at the end of the process: attributes and scroll
  // region reset, the cursor on a fresh line below everything shown. The screen is unchanged.
  // Writes nothing when standard output is not a terminal.
  void hand_back_terminal();

  const Screen& screen() const { return screen_; }

 private:
  void show_panel_row(std::string_view text);
  void flush();

  Terminal& terminal_;
  Screen screen_;
  std::optional<TerminalPainter> painter_;  // present only when standard output is a terminal
};

}  // namespace orbelin
