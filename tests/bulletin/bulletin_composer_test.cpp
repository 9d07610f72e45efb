// The two bulletins as whole files: names, line order, fixed sentences, colours and stops.
#include "bulletin/bulletin_composer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bulletin/bulletin_bench.h"
#include "platform/run_error.h"
#include "support/crlf_lines.h"

namespace orbelin::testing {
namespace {

const std::string kWorked = std::string(ORBELIN_TEST_DATA) + "/bulletin/worked/";
const std::string kResetLine = "\x1b[0;40;30m\r\n";

SiteConfig example_config() { return {"BBS", "BLT", "STATS", "Example BBS", "Jane", "Doe"}; }

NumbersFileLines example_numbers() {
  return {{" 14:05:33 ", " 03-21-93", " 42 ", " 30 ", " 5 ", " 3 ", " 12 ",
           " 4 ",        " 9 ",       " 2 ",  " 17 ", " 6 ", " 1 ", " 3 ",
           " 7 ",        " 1 ",       " 2 ",  " 25 ", " 9 ", " 5 ", " 2 "}};
}

// Runs the palette and the bulletin phase in the bench; the error they raise, if any, after the
// channels have been closed as the failure stop closes them.
std::optional<int> compose(BulletinBench& bench, const SiteConfig& config,
                           const NumbersFileLines& numbers) {
  try {
    const BulletinPalette palette = build_palette(bench.console);
    write_bulletins(config, numbers, palette, bench.console, bench.channels);
  } catch (const RunError& error) {
    bench.channels.close_all();
    return error.number;
  }
  return std::nullopt;
}

TEST(BulletinComposer, WorkedExampleMatchesTheExpectedFiles) {
  const std::string plain = read_file(kWorked + "STATS.BBS");
  const std::string colour = read_file(kWorked + "STATS.CLR");
  ASSERT_EQ(plain.size(), 1336u);
  ASSERT_EQ(colour.size(), 1812u);

  BulletinBench bench;
  // Longer bulletins of an earlier run leave nothing behind.
  bench.dir.write("BLT/STATS.BBS", std::string(5000, 'x'));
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
  EXPECT_NE(colour.at(c.plain_line + 1).find("  " + text + "  \x1b[40;30m"), std::string::npos)
      << colour.at(c.plain_line + 1);
}

INSTANTIATE_TEST_SUITE_P(Variants, BulletinVariantTest, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BulletinComposer, TooLongBbsNameStopsBeforeAnyOfItsLine) {
  SiteConfig config = example_config();
  config.bbs_name = std::string(57, 'N');
  BulletinBench bench;
  bench.dir.make_directory("BLT");
  EXPECT_EQ(compose(bench, config, example_numbers()), kIllegalFunctionCall);
  EXPECT_EQ(bench.dir.read("BLT/STATS.BBS"), "");
  EXPECT_EQ(bench.dir.read("BLT/STATS.CLR"), kResetLine);
}

TEST(BulletinComposer, TooLongStatisticLineKeepsTheLinesBeforeIt) {
  NumbersFileLines numbers = example_numbers();
  numbers.lines[0] = std::string(30, '1');
  numbers.lines[1] = std::string(28, '2');  // 19 + 2 + 1 + 58 = 80 characters
  BulletinBench bench;
  bench.dir.make_directory("BLT");
  EXPECT_EQ(compose(bench, example_config(), numbers), kIllegalFunctionCall);
  const std::vector<std::string> plain = crlf_lines(read_file(kWorked + "STATS.BBS"));
  const std::vector<std::string> colour = crlf_lines(read_file(kWorked + "STATS.CLR"));
  EXPECT_EQ(crlf_lines(bench.dir.read("BLT/STATS.BBS")),
            std::vector<std::string>(plain.begin(), plain.begin() + 3));
  EXPECT_EQ(crlf_lines(bench.dir.read("BLT/STATS.CLR")),
            std::vector<std::string>(colour.begin(), colour.begin() + 4));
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
  EXPECT_EQ(bench.dir.read("A/B/NEWS.BBS").size(), 1336u);
  EXPECT_EQ(bench.dir.read("A/B/NEWS.CLR").size(), 1812u);
}

}  // namespace
}  // namespace orbelin::testing
