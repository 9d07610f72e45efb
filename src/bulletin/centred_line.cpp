#include "bulletin/centred_line.h"

#include <optional>

#include "console/console.h"
#include "textio/channels.h"

namespace orbelin {

namespace {

constexpr int kPlainChannel = 1;
constexpr int kColourChannel = 2;

// Black on black, so the blanks that start the next line show nothing of this line's colour.
constexpr std::string_view kLineReset = "\x1b[40;30m";
constexpr std::string_view kPad = "  ";

// Removes trailing blanks, then leading blanks; tabs and other control bytes stay.
void trim_blanks(std::string& text) {
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, text.find_first_not_of(' '));
}

}  // namespace

float text_length(std::string_view text) { return static_cast<float>(text.size()); }

void CentredLine(int row, std::string text, std::string_view colour, Console& console,
                 Channels& channels) {
  const int length = static_cast<int>(text_length(text));
  trim_blanks(text);
  const int column = 40 - length / 2;

  // The cursor move checks the column, so a line too long to centre stops the run here, before
  // either bulletin receives any byte of it.
  console.move_cursor(row == 0 ? std::nullopt : std::optional<int>(row), column);

  channels.tab_to(kPlainChannel, column);
  channels.write_line(kPlainChannel, text);

  std::string coloured;
  coloured.reserve(colour.size() + text.size() + 2 * kPad.size() + kLineReset.size());
  coloured.append(colour).append(kPad).append(text).append(kPad).append(kLineReset);
  channels.tab_to(kColourChannel, column);
  channels.write_line(kColourChannel, coloured);
}

}  // namespace orbelin
