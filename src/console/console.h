// The 80x25 colour text console: a screen model that every operation updates, mirrored onto the
// host terminal when standard output is one. Range errors raise 5, "Illegal function call",
// before anything changes.
#pragma once

#include <optional>
#include <string_view>

#include "platform/run_error.h"
#include "platform/terminal.h"

namespace orbelin {

class Console {
 public:
  // Requires: `terminal` outlives the console.
  explicit Console(Terminal& terminal);

  void set_text_mode();
  void clear_screen();
  // Foreground 0..31 (16..31 blink), background 0..15; an omitted value is kept.
  void set_colour(std::optional<int> foreground, std::optional<int> background,
                  Location where = Location::current());
  // Row 1..25, column 1..80; an omitted value is kept.
  void move_cursor(std::optional<int> row, std::optional<int> column,
                   Location where = Location::current());
  void print_line(std::string_view text);
  void show_intro_panel();
  void show_status(std::string_view text);

  // Writes bytes of the failure report: on the terminal as teletype output at the cursor (each
  // character takes the colours of the cell it overwrites), otherwise straight to standard output.
  void write_report(std::string_view bytes);

 private:
  Terminal& terminal_;
};

}  // namespace orbelin
