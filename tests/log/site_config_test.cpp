// Reading ORBELIN.CFG.
#include "log/site_config.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "log_test_host.h"

namespace orbelin::testing {
namespace {

// Checks that the first six lines of ORBELIN.CFG become the six texts of a SiteConfig unchanged,
// and that a short or missing file raises a run error. Each case gets its own scratch directory,
// where the file must be written before it is read through that host's channels. The parameterized
// suite covers files that can be read, and the plain tests cover the failures.
struct ConfigCase {
  const char* name;
  std::string bytes;
  SiteConfig expected;
};

void PrintTo(const ConfigCase& c, std::ostream* out) { *out << c.name; }

class ReadSiteConfig : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ReadSiteConfig, TakesTheFirstSixLinesAsTheyStand) {
  const ConfigCase& c = GetParam();
  LogTestHost test;
  test.directory.write("ORBELIN.CFG", c.bytes);
  const SiteConfig config = read_site_config(test.channels);
  EXPECT_EQ(config.log_directory, c.expected.log_directory);
  EXPECT_EQ(config.bulletin_directory, c.expected.bulletin_directory);
  EXPECT_EQ(config.bulletin_name, c.expected.bulletin_name);
  EXPECT_EQ(config.bbs_name, c.expected.bbs_name);
  EXPECT_EQ(config.sysop_first_name, c.expected.sysop_first_name);
  EXPECT_EQ(config.sysop_last_name, c.expected.sysop_last_name);
  // The channel is free again.
  EXPECT_EQ(error_raised_by([&] { test.channels.open_for_input("ORBELIN.CFG", 1); }), 0);
}

// The values stand in the order of the file's lines, so swapping two of them here would no longer
// match the bytes in the rows below.
const SiteConfig kUsual{"C:\\SPITFIRE", "C:\\SPITFIRE\\BULLETIN", "STATS", "The Board", "Alpha",
                        "Omega"};

// An empty line is a valid value, so six of them give a default SiteConfig. Ctrl-Z in the sixth
// line still leaves "Om" as its text. That literal is split because the e of "ega" would otherwise
// extend the \x1a escape.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadSiteConfig,
    ::testing::Values(
        ConfigCase{
            "SixLines",
            "C:\\SPITFIRE\r\nC:\\SPITFIRE\\BULLETIN\r\nSTATS\r\nThe Board\r\nAlpha\r\nOmega\r\n",
            kUsual},
        ConfigCase{"LastLineWithoutLineEnd",
                   "C:\\SPITFIRE\r\nC:\\SPITFIRE\\BULLETIN\r\nSTATS\r\nThe Board\r\nAlpha\r\nOmega",
                   kUsual},
        // The lines after the sixth are never read, whatever they hold.
        ConfigCase{
            "ExtraLinesIgnored",
            "C:\\SPITFIRE\r\nC:\\SPITFIRE\\BULLETIN\r\nSTATS\r\nThe Board\r\nAlpha\r\nOmega\r\n"
            "\x1a\xff\r\n" +
                std::string(40000, 'x') + "\r\n",
            kUsual},
        ConfigCase{"BlanksKept",
                   "C:\\BBS \r\n  D:\\OUT\r\n STATS \r\n  The Board  \r\n\tAlpha\r\n \r\n",
                   SiteConfig{"C:\\BBS ", "  D:\\OUT", " STATS ", "  The Board  ", "\tAlpha", " "}},
        ConfigCase{"EmptyLines", "\r\n\r\n\r\n\r\n\r\n\r\n", SiteConfig{}},
        // Ctrl-Z in the sixth line ends the file there.
        ConfigCase{"CtrlZInsideTheLastLine",
                   "C:\\SPITFIRE\r\nC:\\SPITFIRE\\BULLETIN\r\nSTATS\r\nThe Board\r\nAlpha\r\nOm\x1a"
                   "ega\r\n",
                   SiteConfig{"C:\\SPITFIRE", "C:\\SPITFIRE\\BULLETIN", "STATS", "The Board",
                              "Alpha", "Om"}}),
    [](const auto& info) { return info.param.name; });

TEST(ReadSiteConfigFailure, StopsTheRun) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Each file runs out before a sixth line can be read. With line feeds alone, the first read
  // takes everything and the second fails; with Ctrl-Z in the third line, that line still yields
  // "C" and the fourth read fails.
  for (const Case& c : std::vector<Case>{
           {"EmptyFile", ""},
           {"FiveLines", "A\r\nB\r\nC\r\nD\r\nE\r\n"},
           // Line feeds alone end no line: the file is a single line.
           {"LineFeedLineEnds", "A\nB\nC\nD\nE\nF\n"},
           {"CtrlZInsideTheThirdLine", "A\r\nB\r\nC\x1a\r\nD\r\nE\r\nF\r\n"},
       }) {
    LogTestHost test;
    test.directory.write("ORBELIN.CFG", c.bytes);
    EXPECT_EQ(error_raised_by([&] { read_site_config(test.channels); }), kInputPastEndOfFile)
        << c.name;
  }
}

// Nothing is written to the scratch directory, so the error comes from opening the file, unlike an
// empty file, which opens and then fails on its first read.
TEST(ReadSiteConfigFailure, MissingFileIsFileNotFound) {
  LogTestHost test;
  EXPECT_EQ(error_raised_by([&] { read_site_config(test.channels); }), kFileNotFound);
}

}  // namespace
}  // namespace orbelin::testing
