// Centring, trimming and the two line forms of the bulletins, checked byte for byte in real files.
#include "bulletin/centred_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bulletin/bulletin_bench.h"
#include "platform/run_error.h"

namespace orbelin::testing {
namespace {

const std::string kHeading = "\x1b[0;40;30;1;33m";
const std::string kMagenta = "\x1b[45;30m";
const std::string kLineEndReset = "\x1b[40;30m\r\n";

struct CentredCase {
  const char* name;
  std::string text;
  std::string colour;
  int row;
  int blanks;           // leading blanks on both channels (the start column minus one)
  std::string written;  // the text as it reaches the files
  std::optional<int> error;
};

void PrintTo(const CentredCase& c, std::ostream* os) { *os << c.name; }

std::string letters(int n) { return std::string(static_cast<std::size_t>(n), 'a'); }

const CentredCase kCases[] = {
    {"Heading",
     "Example BBS informational BULLETIN",
     kHeading,
     0,
     22,
     "Example BBS informational BULLETIN",
     {}},
    {"LeadingNumberCountsItsBlank",
     " 3 callers have entered an incorrect password.",
     kMagenta,
     0,
     16,
     "3 callers have entered an incorrect password.",
     {}},
    {"Empty", "", kMagenta, 0, 39, "", {}},
    {"TenBlanks", std::string(10, ' '), kMagenta, 0, 34, "", {}},
    {"Length32", letters(32), kMagenta, 0, 23, letters(32), {}},
    {"Length33SharesColumnWith32", letters(33), kMagenta, 0, 23, letters(33), {}},
    {"Length34", letters(34), kMagenta, 0, 22, letters(34), {}},
    {"Length78StartsAtColumnOne", letters(78), kMagenta, 0, 0, letters(78), {}},
    {"Length79StartsAtColumnOne", letters(79), kMagenta, 0, 0, letters(79), {}},
    {"OuterBlanksCentreButAreNotWritten", "    abcdefghij", kMagenta, 0, 32, "abcdefghij", {}},
    {"TrailingBlanksTrimmedToo", "abcdefghij    ", kMagenta, 0, 32, "abcdefghij", {}},
    {"LeadingTabStays", "\tabcdefghi", kMagenta, 0, 34, "\tabcdefghi", {}},
    {"BlanksOutsideTabsGoTabsStay", "  \tab\t  ", kMagenta, 0, 35, "\tab\t", {}},
    {"EmptyColour", "abcdefghij", "", 0, 34, "abcdefghij", {}},
    {"RowOnScreen", "abcdefghij", kMagenta, 25, 34, "abcdefghij", {}},
    {"Length80", letters(80), kMagenta, 0, 0, "", kIllegalFunctionCall},
    {"Length81", letters(81), kMagenta, 0, 0, "", kIllegalFunctionCall},
    {"Length82", letters(82), kMagenta, 0, 0, "", kIllegalFunctionCall},
    {"Length80OfBlanks", std::string(40, ' ') + "ab" + std::string(38, ' '), kMagenta, 0, 0, "",
     kIllegalFunctionCall},
    {"RowBelowScreen", "abcdefghij", kMagenta, 26, 0, "", kIllegalFunctionCall},
};

class CentredLineTest : public ::testing::TestWithParam<CentredCase> {};

TEST_P(CentredLineTest, WritesBothFormsOrNothing) {
  const CentredCase& c = GetParam();
  BulletinBench bench;
  bench.channels.open_for_output("PLAIN.TXT", 1);
  bench.channels.open_for_output("COLOUR.TXT", 2);

  std::optional<RunError> raised;
  try {
    CentredLine(c.row, c.text, c.colour, bench.console, bench.channels);
  } catch (const RunError& error) {
    raised = error;
  }
  bench.channels.close_all();

  if (c.error) {
    ASSERT_TRUE(raised.has_value()) << "expected error " << *c.error;
    EXPECT_EQ(raised->number, *c.error);
    // The report names the statement in the line writer, not its caller.
    EXPECT_TRUE(std::string_view(raised->where.file_name()).ends_with("centred_line.cpp"))
        << raised->where.file_name();
    EXPECT_EQ(bench.dir.read("PLAIN.TXT"), "");
    EXPECT_EQ(bench.dir.read("COLOUR.TXT"), "");
    return;
  }
  ASSERT_FALSE(raised.has_value()) << "error " << raised->number;
  const std::string lead(static_cast<std::size_t>(c.blanks), ' ');
  EXPECT_EQ(bench.dir.read("PLAIN.TXT"), lead + c.written + "\r\n");
  EXPECT_EQ(bench.dir.read("COLOUR.TXT"),
            lead + c.colour + "  " + c.written + "  " + kLineEndReset);
}

INSTANTIATE_TEST_SUITE_P(Cases, CentredLineTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CentredLine, WorkedLinesHaveTheirByteCounts) {
  BulletinBench bench;
  bench.channels.open_for_output("PLAIN.TXT", 1);
  bench.channels.open_for_output("COLOUR.TXT", 2);
  CentredLine(0, "Example BBS informational BULLETIN", kHeading, bench.console, bench.channels);
  bench.channels.close_all();
  EXPECT_EQ(bench.dir.read("PLAIN.TXT").size(), 58u);
  EXPECT_EQ(bench.dir.read("COLOUR.TXT").size(), 85u);
}

TEST(TextLength, CountsEveryByte) {
  EXPECT_EQ(text_length(""), 0.0f);
  EXPECT_EQ(text_length(" \t a\x1b "), 6.0f);
  EXPECT_EQ(text_length(std::string(32767, 'x')), 32767.0f);
}

}  // namespace
}  // namespace orbelin::testing
