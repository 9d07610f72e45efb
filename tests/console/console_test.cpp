// The screen model behind the console operations: wrap, scroll, range checks, the panel and the
// status line, and the failure report's teletype output.
#include "console/console.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/run_error.h"
#include "support/fake_terminal.h"

namespace orbelin::testing {
namespace {

// The characters of a row, columns first..last, as bytes.
std::string row_text(const Screen& screen, int row, int first = 1, int last = Screen::kColumns) {
  std::string text;
  for (int column = first; column <= last; ++column) {
    text += static_cast<char>(screen.cell(row, column).character);
  }
  return text;
}

// Whether every cell of the row, columns first..last, has this attribute.
bool row_has_attribute(const Screen& screen, int row, int first, int last, int attribute) {
  // Both ends are included, and a range whose first column lies beyond its last counts as
  // matching.
  for (int column = first; column <= last; ++column) {
    if (screen.cell(row, column).attribute != attribute) return false;
  }
  return true;
}

struct Position {
  int row;
  int column;
  bool operator==(const Position&) const = default;
};

void PrintTo(const Position& position, std::ostream* out) {
  *out << "row " << position.row << ", column " << position.column;
}

Position cursor_of(const Screen& screen) { return {screen.cursor_row(), screen.cursor_column()}; }

// The order of the members matters: the console is built on the terminal, and the screen reference
// is taken from the console, so each must be declared after the one it uses.
class ConsoleTest : public ::testing::Test {
 protected:
  FakeTerminal terminal_{true};
  Console console_{terminal_};
  const Screen& screen_ = console_.screen();
};

TEST(ColourAttribute, CombinesBackgroundLowBitsForegroundAndBlink) {
  struct Case {
    int foreground, background, attribute;
  };
  // The background's low three bits go to bits 4-6, the foreground's low four to bits 0-3, and 16
  // in the foreground sets the blink bit 7. So 30 on 13 is 0x80 + 0x50 + 0x0E = 0xDE, and
  // background 8 comes out the same as 0.
  const std::vector<Case> cases = {
      {7, 0, 0x07},  {14, 5, 0x5E}, {0, 5, 0x50},   {15, 0, 0x0F},
      {16, 0, 0x80}, {31, 7, 0xFF}, {30, 13, 0xDE}, {15, 8, 0x0F},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colour_attribute(c.foreground, c.background), c.attribute)
        << c.foreground << " on " << c.background;
  }
}

TEST_F(ConsoleTest, EightyCharactersFillTheRowWithoutABlankRowAfter) {
  console_.clear_screen();
  console_.print_line(std::string(80, 'A'));
  // The 80th character leaves the wrap pending, so the line end moves down one row and not two.
  EXPECT_EQ(cursor_of(screen_), (Position{2, 1}));
  console_.print_line("next");
  EXPECT_EQ(row_text(screen_, 1), std::string(80, 'A'));
  EXPECT_EQ(row_text(screen_, 2, 1, 4), "next");
}

TEST_F(ConsoleTest, TheEightyFirstCharacterWrapsToTheNextRow) {
  console_.clear_screen();
  console_.move_cursor(5, 78);
  console_.print_line("abcd");
  // Columns 78 to 80 take "abc", the "d" wraps to row 6, and the line end then leaves the cursor
  // on row 7.
  EXPECT_EQ(row_text(screen_, 5, 78, 80), "abc");
  EXPECT_EQ(row_text(screen_, 6, 1, 2), "d ");
  EXPECT_EQ(cursor_of(screen_), (Position{7, 1}));
}

TEST_F(ConsoleTest, LineEndOnRow24ScrollsRows1To24AndNotRow25) {
  console_.clear_screen();
  console_.move_cursor(1, 1);
  console_.print_line("top");
  console_.move_cursor(2, 1);
  console_.print_line("second");
  console_.move_cursor(25, 1);
  console_.print_line("bottom");
  EXPECT_EQ(cursor_of(screen_), (Position{25, 1})) << "row 25 never scrolls";
  // The colours change just before the scroll, so that the row scrolled in can be told from rows
  // cleared earlier: it must carry 14 on 5, which is 0x5E.
  console_.set_colour(14, 5);
  console_.move_cursor(24, 1);
  console_.print_line("last");
  EXPECT_EQ(row_text(screen_, 1, 1, 6), "second");
  EXPECT_EQ(row_text(screen_, 23, 1, 4), "last");
  EXPECT_EQ(row_text(screen_, 24), std::string(80, ' '));
  EXPECT_TRUE(row_has_attribute(screen_, 24, 1, 80, 0x5E)) << "new row in the current colours";
  EXPECT_EQ(row_text(screen_, 25, 1, 6), "bottom");
  EXPECT_EQ(cursor_of(screen_), (Position{24, 1}));
}

TEST_F(ConsoleTest, AWrapOnRow24ScrollsTheWindow) {
  console_.clear_screen();
  console_.move_cursor(24, 1);
  console_.print_line(std::string(80, 'x') + "y");
  // Two scrolls happen: the wrap before "y" lifts the x row from 24 to 23, and the line end after
  // "y" lifts it to 22 and "y" to 23.
  EXPECT_EQ(row_text(screen_, 22), std::string(80, 'x'));
  EXPECT_EQ(row_text(screen_, 23, 1, 1), "y");
  EXPECT_EQ(cursor_of(screen_), (Position{24, 1}));
}

TEST_F(ConsoleTest, OutOfRangeValuesRaise5AndChangeNothing) {
  struct Case {
    std::optional<int> first, second;
  };
  // Several pairs join a valid or omitted value with a bad one, so a call that stored its first
  // argument before checking the second would be caught by the checks after the loops. 256 is zero
  // in its low byte and passes if it is narrowed before the check.
  const std::vector<Case> bad_colours = {
      {32, 0}, {-1, 0}, {0, 16}, {0, -1}, {256, std::nullopt}, {std::nullopt, 65535}, {-32768, 1},
  };
  const std::vector<Case> bad_positions = {
      {0, 1},
      {26, 1},
      {-1, 1},
      {1, 0},
      {1, 81},
      {std::nullopt, 0},
      {std::nullopt, 81},
      {300, std::nullopt},
      {std::nullopt, -80},
  };
  console_.clear_screen();
  console_.set_colour(3, 4);
  console_.move_cursor(7, 9);
  // Taken after the valid calls, so that any byte sent by a failing call shows up as a difference
  // at the end.
  const std::string written = terminal_.written;
  for (const Case& c : bad_colours) {
    try {
      console_.set_colour(c.first, c.second);
      // Reached when no error was raised. The -99 in the message stands for an omitted argument.
      ADD_FAILURE() << "colours " << c.first.value_or(-99) << "," << c.second.value_or(-99);
    } catch (const RunError& error) {
      EXPECT_EQ(error.number, kIllegalFunctionCall);
    }
  }
  for (const Case& c : bad_positions) {
    try {
      console_.move_cursor(c.first, c.second);
      ADD_FAILURE() << "position " << c.first.value_or(-99) << "," << c.second.value_or(-99);
    } catch (const RunError& error) {
      EXPECT_EQ(error.number, kIllegalFunctionCall);
    }
  }
  EXPECT_EQ(screen_.foreground(), 3);
  EXPECT_EQ(screen_.background(), 4);
  EXPECT_EQ(cursor_of(screen_), (Position{7, 9}));
  EXPECT_EQ(terminal_.written, written) << "a failed call draws nothing";
}

TEST_F(ConsoleTest, TheLimitsThemselvesAreAccepted) {
  // There is nothing to compare for the colours: a limit wrongly refused would throw and fail the
  // test.
  console_.set_colour(31, 15);
  console_.set_colour(0, 0);
  console_.move_cursor(25, 80);
  EXPECT_EQ(cursor_of(screen_), (Position{25, 80}));
  console_.move_cursor(1, 1);
  EXPECT_EQ(cursor_of(screen_), (Position{1, 1}));
}

TEST_F(ConsoleTest, OmittedArgumentsKeepTheirCurrentValues) {
  console_.clear_screen();
  console_.show_intro_panel();
  console_.show_status("         Reading from ORBELIN.SOP         ");
  // The status line has left 14 on 5 in force, so the omitted foreground must stay 14 while the
  // background becomes 0.
  console_.set_colour(std::nullopt, 0);
  EXPECT_EQ(screen_.foreground(), 14);
  EXPECT_EQ(screen_.background(), 0);
  console_.set_colour(9, std::nullopt);
  EXPECT_EQ(screen_.background(), 0);
  // The status line also left the cursor in column 1, and that is the column the omitted argument
  // keeps.
  console_.move_cursor(3, std::nullopt);
  EXPECT_EQ(cursor_of(screen_), (Position{3, 1}));
  console_.move_cursor(std::nullopt, 80);
  EXPECT_EQ(cursor_of(screen_), (Position{3, 80}));
  console_.move_cursor(std::nullopt, std::nullopt);
  EXPECT_EQ(cursor_of(screen_), (Position{3, 80}));
}

TEST_F(ConsoleTest, IntroPanelFillsRows1To12AndLeavesTheCursorOnRow13) {
  console_.set_text_mode();
  console_.clear_screen();
  console_.show_intro_panel();
  // The corner and the 42 line characters make 44 columns, the width of the box; the status line
  // later fills the 42 inside it.
  const std::string top = "\xC9" + std::string(42, '\xCD') + "\xBB";
  const std::string bottom = "\xC8" + std::string(42, '\xCD') + "\xBC";
  struct Row {
    int row;
    std::string text;  // empty: checked by form below
    int attribute;
  };
  const std::vector<Row> rows = {
      {1, "            OrbelinTally v1.0               ", 0x0F},
      {2, top, 0x50},
      {3, "\xBA  This utility is for the use of making   \xBA", 0x50},
      {4, "\xBA   ANSI & ASCII bulletins for SPITFIRE    \xBA", 0x50},
      {5, "\xBA           version 3.0 or 3.1.            \xBA", 0x50},
      {7, "\xBA      Keep the Spitfire spirit goin!      \xBA", 0x50},
      {8, bottom, 0x50},
      {10, top, 0x50},
      {11, "\xBA" + std::string(42, ' ') + "\xBA", 0x50},
      {12, bottom, 0x50},
  };
  for (const Row& r : rows) {
    // The width comes from the expected text itself, trailing blanks included, so those blanks
    // must carry the panel's colours while everything to the right of them must still be a cleared
    // cell.
    const int width = static_cast<int>(r.text.size());
    EXPECT_EQ(row_text(screen_, r.row, 1, width), r.text) << "row " << r.row;
    EXPECT_TRUE(row_has_attribute(screen_, r.row, 1, width, r.attribute)) << "row " << r.row;
    EXPECT_EQ(row_text(screen_, r.row, width + 1), std::string(80 - width, ' ')) << r.row;
    EXPECT_TRUE(row_has_attribute(screen_, r.row, width + 1, 80, 0x07)) << "row " << r.row;
  }
  // The credits: a box line of 44 on row 6, 8 blanks and the credit in 45 columns on row 9.
  const std::string credit_box = row_text(screen_, 6, 1, 44);
  EXPECT_EQ(credit_box.front(), '\xBA');
  EXPECT_EQ(credit_box.back(), '\xBA');
  EXPECT_NE(credit_box.find("OrbelinTally"), std::string::npos);
  EXPECT_TRUE(row_has_attribute(screen_, 6, 1, 44, 0x50));
  EXPECT_TRUE(row_has_attribute(screen_, 6, 45, 80, 0x07));
  const std::string credit = row_text(screen_, 9, 1, 45);
  // Finding the first non-blank at index 8 within nine characters proves both the eight leading
  // blanks and that the credit starts in column 9.
  EXPECT_EQ(credit.substr(0, 9).find_first_not_of(' '), 8u);
  EXPECT_NE(credit.find("OrbelinTally"), std::string::npos);
  EXPECT_TRUE(row_has_attribute(screen_, 9, 1, 45, 0x0F));
  EXPECT_TRUE(row_has_attribute(screen_, 9, 46, 80, 0x07));
  for (int row = 13; row <= 25; ++row) EXPECT_TRUE(screen_.row_is_blank(row)) << row;
  EXPECT_EQ(cursor_of(screen_), (Position{13, 1}));
}

TEST_F(ConsoleTest, StatusCoversTheOneBeforeInsideTheBoxAndLeavesTheCursorOnRow12) {
  console_.clear_screen();
  console_.show_intro_panel();
  // Both statuses are 42 characters, the full inside of the box, so the second leaves nothing of
  // the first and the frame in columns 1 and 44 keeps its own 0x50.
  console_.show_status("    Making COLOR & NON-COLOR BULLETINS    ");
  console_.show_status("           Reading ORBELIN.CFG            ");
  EXPECT_EQ(row_text(screen_, 11, 1, 44), "\xBA           Reading ORBELIN.CFG            \xBA");
  EXPECT_TRUE(row_has_attribute(screen_, 11, 2, 43, 0x5E));
  EXPECT_TRUE(row_has_attribute(screen_, 11, 1, 1, 0x50));
  EXPECT_TRUE(row_has_attribute(screen_, 11, 44, 44, 0x50));
  EXPECT_EQ(row_text(screen_, 12, 1, 1), "\xC8");
  EXPECT_EQ(cursor_of(screen_), (Position{12, 1}));
  EXPECT_EQ(screen_.foreground(), 14);
  EXPECT_EQ(screen_.background(), 5);
}

TEST_F(ConsoleTest, ReportTakesTheColoursOfTheCellsItOverwrites) {
  console_.clear_screen();
  console_.show_intro_panel();
  console_.show_status("           Reading ORBELIN.CFG            ");
  // The cursor stands at row 12, column 1. The leading line end moves to row 13 before anything is
  // written, the closing one to row 14, and the next report's leading one to row 15, which leaves
  // row 14 blank. The 31 characters of the prompt then end with the cursor in column 32.
  console_.write_report("\r\nFile not found in module ORBELIN  at address 1F00:0001\r\n");
  console_.write_report("\r\nHit any key to return to system");
  EXPECT_EQ(row_text(screen_, 12, 1, 1), "\xC8") << "the cursor's row is left as it was";
  EXPECT_EQ(row_text(screen_, 13, 1, 54), "File not found in module ORBELIN  at address 1F00:0001");
  EXPECT_TRUE(screen_.row_is_blank(14));
  EXPECT_EQ(row_text(screen_, 15, 1, 31), "Hit any key to return to system");
  // The current colours are still 14 on 5, yet the row shows 0x07: the report keeps the attributes
  // of the cleared cells and leaves the current colours as they were.
  EXPECT_TRUE(row_has_attribute(screen_, 13, 1, 80, 0x07));
  EXPECT_EQ(cursor_of(screen_), (Position{15, 32}));
  EXPECT_EQ(screen_.foreground(), 14);
  EXPECT_EQ(screen_.background(), 5);

  // Over the panel the characters take the panel's colours.
  console_.move_cursor(11, 1);
  // The carriage return stays on row 11. X replaces the frame's edge and takes its 0x50, Y
  // replaces the first blank of the status line and takes its 0x5E.
  console_.write_report("\rXY");
  EXPECT_EQ(row_text(screen_, 11, 1, 3), "XY ");
  EXPECT_EQ(screen_.cell(11, 1).attribute, 0x50);
  EXPECT_EQ(screen_.cell(11, 2).attribute, 0x5E);
}

TEST_F(ConsoleTest, ReportWrapsAndScrollsLikePrintedText) {
  console_.clear_screen();
  console_.move_cursor(24, 1);
  console_.print_line("keep");  // now on row 23
  console_.move_cursor(24, 1);
  // The 80 characters fill the row without wrapping, so the line end causes a single scroll:
  // "keep" goes from row 23 to 22 and not to 21.
  console_.write_report(std::string(80, 'r') + "\r\n");
  EXPECT_EQ(row_text(screen_, 22, 1, 4), "keep");
  EXPECT_EQ(row_text(screen_, 23), std::string(80, 'r'));
  EXPECT_TRUE(screen_.row_is_blank(24));
  EXPECT_EQ(cursor_of(screen_), (Position{24, 1}));
}

TEST(RedirectedConsole, WritesNothingButTheReportAndStillChecks) {
  FakeTerminal terminal(false);
  Console console(terminal);
  // With output redirected, each of these calls updates the screen model and sends no bytes, and
  // the range check still raises its error.
  console.set_text_mode();
  console.clear_screen();
  console.show_intro_panel();
  console.show_status("           Reading ORBELIN.CFG            ");
  console.set_colour(std::nullopt, 0);
  console.move_cursor(3, std::nullopt);
  console.print_line("text");
  EXPECT_THROW(console.move_cursor(std::nullopt, 81), RunError);
  EXPECT_EQ(terminal.written, "");
  EXPECT_EQ(row_text(console.screen(), 2, 1, 1), "\xC9") << "the screen still runs";

  const std::string report = "\r\nDisk full in module ORBELIN  at address 1F00:0002\r\n";
  console.write_report(report);
  console.hand_back_terminal();
  // The report arrives byte for byte, and handing the terminal back adds no escape sequences. The
  // loop below checks that the report was not also put on the screen model.
  EXPECT_EQ(terminal.written, report);
  for (int row = 1; row <= Screen::kRows; ++row) {
    EXPECT_EQ(row_text(console.screen(), row).find("Disk"), std::string::npos) << row;
  }
}

}  // namespace
}  // namespace orbelin::testing
