// The two bulletins as whole files: names, line order, fixed sentences, colours and stops.
#include "bulletin/bulletin_composer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bulletin/ansi_bulletin.h"
#include "bulletin/bulletin_bench.h"
#include "bulletin/bulletin_files.h"
#include "bulletin/plain_bulletin.h"
#include "platform/run_error.h"
#include "support/crlf_lines.h"

namespace orbelin::testing {
namespace {

// Runs the bulletin step on a worked example in a scratch directory and checks both files byte for
// byte, then checks small departures from it and ways it can stop. Whole-file tests go through one
// helper that opens the channels, composes, writes the plain and the coloured file and closes,
// giving back the error number or nothing. Tests of placement call the composer directly with a
// callback, which sees each line as it is placed and so shows how far a stopped composition got.
const std::string kWorked = std::string(ORBELIN_TEST_DATA) + "/bulletin/worked/";
const std::string kResetLine = "\x1b[0;40;30m\r\n";

SiteConfig example_config() { return {"BBS", "BLT", "STATS", "Example BBS", "Jane", "Doe"}; }

NumbersFileLines example_numbers() {
  return {{" 14:05:33 ", " 03-21-93", " 42 ", " 30 ", " 5 ", " 3 ", " 12 ",
           " 4 ",        " 9 ",       " 2 ",  " 17 ", " 6 ", " 1 ", " 3 ",
           " 7 ",        " 1 ",       " 2 ",  " 25 ", " 9 ", " 5 ", " 2 "}};
}

// Opens, composes and renders both bulletins in the bench, as the run's bulletin step does; the
// error raised, if any, after the channels have been closed.
std::optional<int> compose(BulletinBench& bench, const SiteConfig& config,
                           const NumbersFileLines& numbers) {
  try {
    // Opening comes before composing, so a missing folder stops the run before any line is placed,
    // while a line that cannot be centred stops it with both files already open.
    open_bulletins(config, bench.channels);
    const Bulletin bulletin = compose_bulletin(config, numbers, nullptr);
    write_plain_bulletin(bulletin, bench.channels, kPlainBulletinChannel);
    write_ansi_bulletin(bulletin, build_palette(), bench.channels, kColourBulletinChannel);
    bench.channels.close_all();
  } catch (const RunError& error) {
    bench.channels.close_all();
    return error.number;
  }
  return std::nullopt;
}

TEST(BulletinComposer, WorkedExampleMatchesTheExpectedFiles) {
  const std::string plain = read_file(kWorked + "STATS.BBS");
  const std::string colour = read_file(kWorked + "STATS.CLR");
  // The sizes are checked first so that a changed expected file, for instance one whose CR LF
  // became LF, is reported as such and not as a composer error.
  ASSERT_EQ(plain.size(), 1336u);
  ASSERT_EQ(colour.size(), 1812u);

  BulletinBench bench;
  // Longer bulletins of an earlier run leave nothing behind.
  bench.dir.write("BLT/STATS.BBS", std::string(5000, 'x'));
  // 5000 bytes exceed both 1336 and 1812, so a file opened without being emptied would keep a tail
  // of x and fail the comparison.
  bench.dir.write("BLT/STATS.CLR", std::string(5000, 'x'));
  ASSERT_EQ(compose(bench, example_config(), example_numbers()), std::nullopt);

  EXPECT_EQ(bench.dir.read("BLT/STATS.BBS"), plain);
  EXPECT_EQ(bench.dir.read("BLT/STATS.CLR"), colour);
  // Both channels are free again.
  bench.channels.open_for_output("OTHER.TXT", 1);
  bench.channels.open_for_output("OTHER2.TXT", 2);
}

// One variation of the worked example and the plain line it changes (counted from 0).
struct VariantCase {
  const char* name;
  void (*vary)(SiteConfig&, NumbersFileLines&);
  std::size_t plain_line;
  std::string expected;
};

void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.name; }

// The blanks in front follow from column 40 - length / 2, the half rounded down, with column - 1
// blanks before the text. "There have been-3 calls at a higher baud." has 41 characters, so column
// 20 and 19 blanks; 79 characters give column 1 and none. Blanks at the ends count for the
// centring but are dropped from the text: "Doe  " makes 24 characters, so column 28.
const VariantCase kVariants[] = {
    {"EmptyBbsNameCentresTheBlankButDropsIt",
     [](SiteConfig& c, NumbersFileLines&) { c.bbs_name = ""; }, 0,
     std::string(28, ' ') + "informational BULLETIN"},
    {"EmptySysopNamesLeaveTheWordsOnly",
     [](SiteConfig& c, NumbersFileLines&) { c.sysop_first_name = c.sysop_last_name = ""; }, 1,
     std::string(32, ' ') + "Your SYSOP is"},
    {"NamesKeepTheirOwnBlanks",
     [](SiteConfig& c, NumbersFileLines&) { c.sysop_last_name = "Doe  "; }, 1,
     std::string(27, ' ') + "Your SYSOP is Jane Doe"},
    {"NegativeValueHasNoBlankBeforeItsSign",
     [](SiteConfig&, NumbersFileLines& n) { n.lines[19] = "-3 "; }, 21,
     std::string(19, ' ') + "There have been-3 calls at a higher baud."},
    {"ExponentFormPassesUnchanged",
     [](SiteConfig&, NumbersFileLines& n) { n.lines[2] = " 1E+07 "; }, 4,
     std::string(14, ' ') + "There have been a total of 1E+07 calls since then."},
    {"StampTextsJoinedWithoutBlanksOfTheirOwn",
     [](SiteConfig&, NumbersFileLines& n) {
       n.lines[0] = "1";
       n.lines[1] = "2";
     },
     3, std::string(27, ' ') + "This BBS started on1at2."},
    {"LongestNameThatFits",
     [](SiteConfig& c, NumbersFileLines&) { c.bbs_name = std::string(56, 'N'); }, 0,
     std::string(56, 'N') + " informational BULLETIN"},
};

class BulletinVariantTest : public ::testing::TestWithParam<VariantCase> {};

TEST_P(BulletinVariantTest, ChangesOnlyItsLine) {
  const VariantCase& c = GetParam();
  SiteConfig config = example_config();
  NumbersFileLines numbers = example_numbers();
  c.vary(config, numbers);
  BulletinBench bench;
  bench.dir.make_directory("BLT");
  ASSERT_EQ(compose(bench, config, numbers), std::nullopt);

  std::vector<std::string> expected = crlf_lines(read_file(kWorked + "STATS.BBS"));
  expected.at(c.plain_line) = c.expected;
  EXPECT_EQ(crlf_lines(bench.dir.read("BLT/STATS.BBS")), expected);
  // The colour bulletin carries the same text on the same line, one line further down.
  const std::vector<std::string> colour = crlf_lines(bench.dir.read("BLT/STATS.CLR"));
  ASSERT_EQ(colour.size(), 24u);
  const std::string text = c.expected.substr(c.expected.find_first_not_of(' '));
  // The two blanks and the colour change behind the text pin its end: a name's own trailing
  // blanks, if kept, would push the sequence away and the search would fail.
  EXPECT_NE(colour.at(c.plain_line + 1).find("  " + text + "  \x1b[40;30m"), std::string::npos)
      << colour.at(c.plain_line + 1);
}

INSTANTIATE_TEST_SUITE_P(Variants, BulletinVariantTest, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

// Each line too long to centre stops the composition at that line: every line before it has
// been placed, none after it.
TEST(BulletinComposer, LineTooLongToCentreStopsAfterTheLinesBeforeIt) {
  struct Case {
    const char* name;
    void (*vary)(SiteConfig&, NumbersFileLines&);
    long placed_before;  // lines placed before the stop
  };
  const Case cases[] = {
      {"BbsNameOf57", [](SiteConfig& c, NumbersFileLines&) { c.bbs_name = std::string(57, 'N'); },
       0},
      {"SysopNamesOf65",
       [](SiteConfig& c, NumbersFileLines&) {
         c.sysop_first_name = std::string(30, 'F');
         c.sysop_last_name = std::string(35, 'L');
       },
       1},
      {"StampTextsOf58",
       [](SiteConfig&, NumbersFileLines& n) {
         n.lines[0] = std::string(30, '1');
         n.lines[1] = std::string(28, '2');  // 19 + 2 + 1 + 58 = 80 characters
       },
       2},
  };
  for (const Case& c : cases) {
    SiteConfig config = example_config();
    NumbersFileLines numbers = example_numbers();
    c.vary(config, numbers);
    std::vector<int> columns;
    try {
      compose_bulletin(config, numbers,
                       [&](const CentredText& line) { columns.push_back(line.column); });
      ADD_FAILURE() << c.name << ": no stop";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number, kIllegalFunctionCall) << c.name;
      EXPECT_TRUE(std::string_view(error.where.file_name()).ends_with("bulletin_composer.cpp"))
          << error.where.file_name();
    }
    // Columns of the two headings in the example: 34 characters give 40 - 17 = 23, and 22 give 40
    // - 11 = 29. A case expects as many of them as it has lines before its stop.
    const std::vector<int> worked_columns = {23, 29};
    EXPECT_EQ(columns,
              std::vector<int>(worked_columns.begin(), worked_columns.begin() + c.placed_before))
        << c.name;
  }
}

TEST(BulletinComposer, PlacesEveryLineInOrderWithItsColour) {
  std::vector<CentredText> placed;
  const Bulletin bulletin =
      compose_bulletin(example_config(), example_numbers(),
                       [&](const CentredText& line) { placed.push_back(line); });
  ASSERT_EQ(bulletin.headings.size(), 2u);
  ASSERT_EQ(bulletin.statistics.size(), 20u);
  ASSERT_EQ(placed.size(), 22u);
  EXPECT_EQ(placed[1].text, "Your SYSOP is Jane Doe");
  EXPECT_EQ(placed[1].column, 29);
  EXPECT_EQ(placed[1].colour, BulletinColour::kHeading);
  // Two headings come first, so placed[21] is statistics[19]; with five colours in turn, 19 = 3 *
  // 5 + 4 is the last of a cycle.
  EXPECT_EQ(placed[21].text, "The SYSOP has dropped to DOS 2 times.");
  EXPECT_EQ(placed[21].colour, BulletinColour::kMagenta);
  EXPECT_EQ(bulletin.statistics[5].colour, BulletinColour::kRed);  // the cycle starts again
  EXPECT_EQ(bulletin.statistics[5].text, placed[7].text);
}

TEST(BulletinComposer, MissingFolderStopsAtThePlainBulletin) {
  SiteConfig config = example_config();
  config.bulletin_directory = "NOSUCH";
  BulletinBench bench;
  EXPECT_EQ(compose(bench, config, example_numbers()), kPathNotFound);
  EXPECT_FALSE(bench.dir.exists("NOSUCH"));
}

TEST(BulletinComposer, NamesAreJoinedAsConfigured) {
  SiteConfig config = example_config();
  config.bulletin_directory = "A\\B";
  config.bulletin_name = "NEWS";
  BulletinBench bench;
  bench.dir.make_directory("A/B");
  ASSERT_EQ(compose(bench, config, example_numbers()), std::nullopt);
  // The folder and file names do not enter the text, so the sizes are those of the worked example.
  EXPECT_EQ(bench.dir.read("A/B/NEWS.BBS").size(), 1336u);
  EXPECT_EQ(bench.dir.read("A/B/NEWS.CLR").size(), 1812u);
}

}  // namespace
}  // namespace orbelin::testing
