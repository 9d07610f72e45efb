// What the console sends to a terminal: replayed through a small VT100-style interpreter, the
// bytes must give the screen's picture cell for cell and its cursor.
#include "console/terminal_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "support/fake_terminal.h"

namespace orbelin::testing {
namespace {

// Interprets the sequences the console is allowed to use: CR, LF, IND, CUP, SGR, ED 2 and
// DECSTBM, with a wrap-pending cursor after column 80 as real terminals have it. Anything else
// fails the test.
class TerminalReplay {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  TerminalReplay() {
    for (int code = 0; code < 256; ++code) {
      code_of_[cp437_code_point(static_cast<std::uint8_t>(code))] = static_cast<std::uint8_t>(code);
    }
    code_of_[U' '] = ' ';
    cells_.fill(Cell{' ', 0x07});
  }

  void feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) i = step(bytes, i);
  }

  const Cell& cell(int row, int column) const { return cells_[(row - 1) * kColumns + column - 1]; }
  int row() const { return row_; }
  int column() const { return column_; }

 private:
  std::size_t step(const std::string& bytes, std::size_t i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '\r') {
      column_ = 1;
      wrap_pending_ = false;
      return i + 1;
    }
    if (byte == '\n') {
      index();
      return i + 1;
    }
    if (byte == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == 'D') {
      index();
      return i + 2;
    }
    if (byte == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') return control(bytes, i + 2);
    if (byte < 0x20 || byte == 0x7F) {
      ADD_FAILURE() << "control byte " << int{byte} << " at " << i;
      return i + 1;
    }
    return text(bytes, i);
  }

  std::size_t control(const std::string& bytes, std::size_t i) {
    std::vector<int> parameters;
    std::string digits;
    while (i < bytes.size() &&
           (std::isdigit(static_cast<unsigned char>(bytes[i])) || bytes[i] == ';')) {
      if (bytes[i] == ';') {
        parameters.push_back(digits.empty() ? 0 : std::stoi(digits));
        digits.clear();
      } else {
        digits += bytes[i];
      }
      ++i;
    }
    if (!digits.empty() || !parameters.empty())
      parameters.push_back(digits.empty() ? 0 : std::stoi(digits));
    if (i >= bytes.size()) {
      ADD_FAILURE() << "unfinished sequence";
      return i;
    }
    const auto parameter = [&](std::size_t n, int otherwise) {
      return n < parameters.size() && parameters[n] != 0 ? parameters[n] : otherwise;
    };
    switch (bytes[i]) {
      case 'H':
        row_ = parameter(0, 1);
        column_ = parameter(1, 1);
        wrap_pending_ = false;
        break;
      case 'm':
        select_graphic_rendition(parameters);
        break;
      case 'J':
        EXPECT_EQ(parameter(0, 0), 2);
        cells_.fill(Cell{' ', attribute()});
        break;
      case 'r':
        top_ = parameter(0, 1);
        bottom_ = parameter(1, kRows);
        row_ = column_ = 1;
        wrap_pending_ = false;
        break;
      default:
        ADD_FAILURE() << "unexpected sequence ending in " << bytes[i];
    }
    return i + 1;
  }

  void select_graphic_rendition(std::vector<int> parameters) {
    // ANSI colour numbers back to the CGA's: red is CGA 4, blue 1, yellow (brown) 6, cyan 3.
    static constexpr std::array<int, 8> kCgaOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
    if (parameters.empty()) parameters.push_back(0);
    for (const int p : parameters) {
      if (p == 0) {
        foreground_ = 7;
        background_ = 0;
        blink_ = false;
      } else if (p == 5) {
        blink_ = true;
      } else if (p >= 30 && p <= 37) {
        foreground_ = kCgaOfAnsi[p - 30];
      } else if (p >= 90 && p <= 97) {
        foreground_ = 8 + kCgaOfAnsi[p - 90];
      } else if (p >= 40 && p <= 47) {
        background_ = kCgaOfAnsi[p - 40];
      } else {
        ADD_FAILURE() << "unexpected SGR " << p;
      }
    }
  }

  std::uint8_t attribute() const {
    return static_cast<std::uint8_t>(background_ * 16 + foreground_ + (blink_ ? 128 : 0));
  }

  std::size_t text(const std::string& bytes, std::size_t i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    char32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
    for (int k = 1; k < length; ++k) {
      point = (point << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    }
    const auto found = code_of_.find(point);
    if (found == code_of_.end())
      ADD_FAILURE() << "code point " << static_cast<std::uint32_t>(point)
                    << " is not code page 437";
    if (wrap_pending_) {
      column_ = 1;
      index();
    }
    cells_[(row_ - 1) * kColumns + column_ - 1] =
        Cell{found == code_of_.end() ? std::uint8_t{'?'} : found->second, attribute()};
    if (column_ == kColumns) {
      wrap_pending_ = true;
    } else {
      ++column_;
    }
    return i + length;
  }

  void index() {
    wrap_pending_ = false;
    if (row_ == bottom_) {
      const auto first = cells_.begin() + (top_ - 1) * kColumns;
      const auto end = cells_.begin() + bottom_ * kColumns;
      std::copy(first + kColumns, end, first);
      std::fill(end - kColumns, end, Cell{' ', attribute()});
    } else if (row_ < kRows) {
      ++row_;
    }
  }

  std::map<char32_t, std::uint8_t> code_of_;
  std::array<Cell, kRows * kColumns> cells_;
  int row_ = 1, column_ = 1, top_ = 1, bottom_ = kRows;
  int foreground_ = 7, background_ = 0;
  bool blink_ = false, wrap_pending_ = false;
};

void expect_terminal_shows_screen(const std::string& written, const Screen& screen) {
  TerminalReplay terminal;
  terminal.feed(written);
  int differences = 0;
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) {
      Cell shown = screen.cell(row, column);
      if (shown.character == 0x00) shown.character = ' ';  // 00h is drawn as a blank
      if (terminal.cell(row, column) == shown || ++differences > 5) continue;
      ADD_FAILURE() << "row " << row << ", column " << column << ": terminal "
                    << int{terminal.cell(row, column).character} << "/"
                    << int{terminal.cell(row, column).attribute} << ", screen "
                    << int{screen.cell(row, column).character} << "/"
                    << int{screen.cell(row, column).attribute};
    }
  }
  EXPECT_EQ(differences, 0);
  EXPECT_EQ(terminal.row(), screen.cursor_row());
  EXPECT_EQ(terminal.column(), std::min(screen.cursor_column(), Screen::kColumns));
}

struct Scene {
  const char* name;
  void (*play)(Console&);
};

std::string every_code() {
  std::string all;
  for (int code = 0; code < 256; ++code) all += static_cast<char>(code);
  return all;
}

const std::vector<Scene> kScenes = {
    {"panel and statuses",
     [](Console& c) {
       c.set_text_mode();
       c.clear_screen();
       c.show_intro_panel();
       c.show_status("           Reading ORBELIN.CFG            ");
       c.set_colour(std::nullopt, 0);
       c.move_cursor(3, std::nullopt);
       c.show_status("    Making COLOR & NON-COLOR BULLETINS    ");
       c.move_cursor(std::nullopt, 20);
     }},
    {"failure report below the panel",
     [](Console& c) {
       c.set_text_mode();
       c.clear_screen();
       c.show_intro_panel();
       c.show_status("           Reading ORBELIN.CFG            ");
       c.write_report("\r\nFile not found in module ORBELIN  at address 1F00:1234\r\n");
       c.write_report("\r\nHit any key to return to system");
       c.write_report("\r\n");
     }},
    {"every code, every colour, wrapping and scrolling",
     [](Console& c) {
       c.set_text_mode();
       c.clear_screen();
       for (int colour = 0; colour < 32; ++colour) {
         c.set_colour(colour, 15 - colour % 16);
         c.move_cursor(std::min(1 + colour, 24), 1 + colour);
         c.print_line(every_code());
       }
       c.move_cursor(25, 75);
       c.print_line("row 25 wraps onto itself");
       c.move_cursor(24, 70);
       c.write_report(std::string(30, 'w') + "\r\n\n");
       c.move_cursor(24, 1);
       c.write_report("ab");
       c.move_cursor(25, 1);
       c.write_report("cd");
     }},
    {"teletype report filling column 80 over coloured cells",
     [](Console& c) {
       c.set_colour(30, 6);
       c.clear_screen();
       c.move_cursor(23, 1);
       c.print_line(std::string(160, '\xB1'));
       c.set_colour(2, 1);  // the report keeps the cells' colours; a scroll fills in these
       c.move_cursor(23, 1);
       c.write_report("\r\n" + std::string(80, 'R') + "\r\n" + std::string(79, 'S'));
     }},
};

TEST(TerminalPainter, TheTerminalShowsWhatTheScreenHolds) {
  for (const Scene& scene : kScenes) {
    SCOPED_TRACE(scene.name);
    FakeTerminal terminal(true);
    Console console(terminal);
    scene.play(console);
    expect_terminal_shows_screen(terminal.written, console.screen());
  }
}

TEST(TerminalPainter, WithoutColourTheScreenIsDrawnInTheTerminalsOwnColours) {
  for (const Scene& scene : kScenes) {
    SCOPED_TRACE(scene.name);
    FakeTerminal terminal(true);
    terminal.colour = false;
    Console console(terminal);
    scene.play(console);
    TerminalReplay replay;
    replay.feed(terminal.written);
    for (int row = 1; row <= Screen::kRows; ++row) {
      for (int column = 1; column <= Screen::kColumns; ++column) {
        const std::uint8_t character = console.screen().cell(row, column).character;
        ASSERT_EQ(replay.cell(row, column).character, character == 0x00 ? ' ' : character)
            << row << "," << column;
        ASSERT_EQ(replay.cell(row, column).attribute, 0x07) << row << "," << column;
      }
    }
    const std::regex sgr("\x1b\\[[0-9;]*m");
    for (auto it = std::sregex_iterator(terminal.written.begin(), terminal.written.end(), sgr);
         it != std::sregex_iterator(); ++it) {
      EXPECT_EQ(it->str(), "\x1b[0m") << "the only SGR is the reset";
    }
  }
}

TEST(TerminalPainter, HandingBackResetsAndPutsTheCursorBelowWhatIsShown) {
  FakeTerminal terminal(true);
  Console console(terminal);
  console.set_text_mode();
  console.clear_screen();
  console.show_intro_panel();
  console.show_status("    Making COLOR & NON-COLOR BULLETINS    ");
  terminal.written.clear();
  console.hand_back_terminal();
  EXPECT_EQ(terminal.written, "\x1b[0m\x1b[r\x1b[13;1H");
  EXPECT_EQ(console.screen().cursor_row(), 12) << "the screen itself is left as it is";
}

TEST(TerminalPainter, ColoursAreTheCgaPaletteInAnsiOrder) {
  struct Case {
    std::uint8_t attribute;
    const char* sgr;
  };
  const std::vector<Case> cases = {
      {0x07, "\x1b[0;37;40m"},   {0x0F, "\x1b[0;97;40m"},   {0x50, "\x1b[0;30;45m"},
      {0x5E, "\x1b[0;93;45m"},   {0x14, "\x1b[0;31;44m"},   {0x36, "\x1b[0;33;46m"},
      {0xE9, "\x1b[0;5;94;43m"}, {0x88, "\x1b[0;5;90;40m"},
  };
  for (const Case& c : cases) EXPECT_EQ(sgr_of_attribute(c.attribute), c.sgr) << int{c.attribute};
}

TEST(Cp437, GlyphsAreTheirUnicodeForms) {
  struct Case {
    int code;
    const char* utf8;
  };
  const std::vector<Case> cases = {
      {0x00, " "},      {0x01, "\u263A"}, {0x1B, "\u2190"}, {0x41, "A"},      {0x7E, "~"},
      {0x7F, "\u2302"}, {0x80, "\u00C7"}, {0xB0, "\u2591"}, {0xBA, "\u2551"}, {0xC9, "\u2554"},
      {0xCD, "\u2550"}, {0xE1, "\u00DF"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437_utf8(static_cast<std::uint8_t>(c.code)), c.utf8) << c.code;
  }
  std::map<char32_t, int> seen;
  for (int code = 1; code < 256; ++code) {
    const auto [at, fresh] = seen.emplace(cp437_code_point(static_cast<std::uint8_t>(code)), code);
    EXPECT_TRUE(fresh) << code << " draws as " << at->second << " does";
  }
}

}  // namespace
}  // namespace orbelin::testing
