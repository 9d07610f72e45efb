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
#include "support/fake_terminal.h"
#include "support/terminal_replay.h"
#include "textio/cp437.h"

namespace orbelin::testing {
namespace {

// Plays scenes on a Console, replays the bytes it wrote to a fake terminal through an interpreter
// and compares the result with the console's own Screen, cell by cell and at the cursor. The same
// scenes run with colour and without; further tests look at the exact bytes of handing the
// terminal back, at the colour sequences and at the glyph table. The replay here starts from a new
// terminal, so the comparison needs all the bytes written since the Console was made, not just the
// last part.
void expect_terminal_shows_screen(const std::string& written, const Screen& screen) {
  TerminalReplay terminal;
  terminal.feed(written);
  int differences = 0;
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) {
      Cell shown = screen.cell(row, column);
      if (shown.character == 0x00) shown.character = ' ';  // 00h is drawn as a blank
      // The count goes up only on a mismatch, since || stops at an equal cell; the first five are
      // reported in detail and the rest only counted for the check below.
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
  // After a character in column 80 the screen's cursor may stand past the edge, while a terminal's
  // stays on column 80.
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
         // Colour 23 is the first to reach row 24, where the passes then stay, so the later ones
         // run into the bottom of the screen.
         c.move_cursor(std::min(1 + colour, 24), 1 + colour);
         c.print_line(every_code());
       }
       c.move_cursor(25, 75);
       // 24 characters from column 75: 6 fit up to column 80, the other 18 must wrap.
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
       // 160 characters fill rows 23 and 24 completely, so the report that follows is written over
       // cells that already have colours.
       c.print_line(std::string(160, '\xB1'));
       c.set_colour(2, 1);  // the report keeps the cells' colours; a scroll fills in these
       c.move_cursor(23, 1);
       // Exactly 80 characters and then a line end test the step from column 80; the 79 after them
       // stop one short of a full row.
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
        // 07h, grey on black, is what the replay holds for cells that no colour sequence has
        // touched.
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
  // The order matters: ESC[r, which frees the scroll region, also sends a terminal's cursor home,
  // so the move must come after it. The panel ends on row 12, hence row 13.
  EXPECT_EQ(terminal.written, "\x1b[0m\x1b[r\x1b[13;1H");
  EXPECT_EQ(console.screen().cursor_row(), 12) << "the screen itself is left as it is";
}

// Blanks on a coloured background are shown too: a screen cleared in magenta shows every row,
// so the cursor is handed back below the last one.
TEST(TerminalPainter, RowsOfColouredBlanksAreShown) {
  FakeTerminal terminal(true);
  Console console(terminal);
  console.set_text_mode();
  console.set_colour(7, 5);
  console.clear_screen();
  terminal.written.clear();
  console.hand_back_terminal();
  // There is no row 26 to address, so the cursor goes to row 25 and a line end scrolls the screen
  // up by one.
  EXPECT_EQ(terminal.written, "\x1b[0m\x1b[r\x1b[25;1H\r\n");
}

TEST(TerminalPainter, ColoursAreTheCgaPaletteInAnsiOrder) {
  struct Case {
    std::uint8_t attribute;
    const char* sgr;
  };
  // CGA numbers blue 1 and red 4, ANSI the other way round. 14h is red on blue: foreground 4
  // becomes 31, background 1 becomes 44. E9h has bit 7 set, which gives the blink code 5, then
  // foreground 9 as 94 and background 6 as 43.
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
  // Code 0 is left out because it shares the blank with 20h.
  for (int code = 1; code < 256; ++code) {
    // emplace keeps the first entry, so on a clash at->second is the earlier code.
    const auto [at, fresh] = seen.emplace(cp437_code_point(static_cast<std::uint8_t>(code)), code);
    EXPECT_TRUE(fresh) << code << " draws as " << at->second << " does";
  }
}

}  // namespace
}  // namespace orbelin::testing
