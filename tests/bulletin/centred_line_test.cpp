// Centring, trimming and the two line forms of the bulletins, checked byte for byte in real files.
#include "bulletin/centred_line.h"

#include <gtest/gtest.h>

#include <string>

#include "bulletin/ansi_bulletin.h"
#include "bulletin/bulletin_bench.h"
#include "bulletin/plain_bulletin.h"

namespace orbelin::testing {
namespace {

// These sequences are spelled out instead of being taken from build_palette(), so the expected
// bytes do not depend on the code under test. kLineEndReset lacks the leading 0 of kReset, and the
// byte-for-byte comparison tells the two apart.
const std::string kHeading = "\x1b[0;40;30;1;33m";
const std::string kMagenta = "\x1b[45;30m";
const std::string kLineEndReset = "\x1b[40;30m\r\n";
const std::string kReset = "\x1b[0;40;30m\r\n";

struct CentredCase {
  const char* name;
  std::string text;
  int blanks;           // leading blanks on both bulletins (the start column minus one)
  std::string written;  // the text as it reaches the files
};

// GoogleTest prints a failing parameter through this overload, so the message shows the case's
// name and not the struct's bytes.
void PrintTo(const CentredCase& c, std::ostream* os) { *os << c.name; }

std::string letters(int n) { return std::string(static_cast<std::size_t>(n), 'a'); }

// The expected columns are 40 minus half the untrimmed length, halves rounded down. The 46 bytes
// of LeadingNumberCountsItsBlank give 40 - 23 = 17, so 16 blanks; lengths 32 and 33 both give
// column 24, so 23 blanks. Outer blanks count in the length even though they are not written.
const CentredCase kCases[] = {
    {"Heading", "Example BBS informational BULLETIN", 22, "Example BBS informational BULLETIN"},
    {"LeadingNumberCountsItsBlank", " 3 callers have entered an incorrect password.", 16,
     "3 callers have entered an incorrect password."},
    {"Empty", "", 39, ""},
    {"TenBlanks", std::string(10, ' '), 34, ""},
    {"Length32", letters(32), 23, letters(32)},
    {"Length33SharesColumnWith32", letters(33), 23, letters(33)},
    {"Length34", letters(34), 22, letters(34)},
    {"Length78StartsAtColumnOne", letters(78), 0, letters(78)},
    {"Length79StartsAtColumnOne", letters(79), 0, letters(79)},
    {"OuterBlanksCentreButAreNotWritten", "    abcdefghij", 32, "abcdefghij"},
    {"TrailingBlanksTrimmedToo", "abcdefghij    ", 32, "abcdefghij"},
    {"LeadingTabStays", "\tabcdefghi", 34, "\tabcdefghi"},
    {"BlanksOutsideTabsGoTabsStay", "  \tab\t  ", 35, "\tab\t"},
};

class CentredLineTest : public ::testing::TestWithParam<CentredCase> {};

// A line centred, then written by both renderers as the bulletin's first heading.
TEST_P(CentredLineTest, IsCentredTrimmedAndWrittenInBothForms) {
  const CentredCase& c = GetParam();
  const CentredText line = centre_text(c.text, BulletinColour::kMagenta);
  EXPECT_EQ(line.column, c.blanks + 1);
  EXPECT_EQ(line.text, c.written);

  BulletinBench bench;
  bench.channels.open_for_output("PLAIN.TXT", 1);
  bench.channels.open_for_output("COLOUR.TXT", 2);
  const Bulletin bulletin{{line}, {}};
  write_plain_bulletin(bulletin, bench.channels, 1);
  write_ansi_bulletin(bulletin, build_palette(), bench.channels, 2);
  bench.channels.close_all();
  // The leading blanks come before the magenta sequence, so the coloured bar starts at the centred
  // column and the text itself stands two cells further right than in the plain file.
  const std::string lead(static_cast<std::size_t>(c.blanks), ' ');
  EXPECT_EQ(bench.dir.read("PLAIN.TXT"), lead + c.written + "\r\n\r\n");
  EXPECT_EQ(bench.dir.read("COLOUR.TXT"),
            kReset + lead + kMagenta + "  " + c.written + "  " + kLineEndReset + kReset);
}

INSTANTIATE_TEST_SUITE_P(Cases, CentredLineTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CentredLine, EightyCharactersOrMoreDoNotFit) {
  // The last text is 40 + 2 + 38 = 80 characters long. Its trimmed "ab" would fit, but the length
  // is taken before trimming, so it is rejected like the others.
  for (const std::string& text : {letters(80), letters(81), letters(82),
                                  std::string(40, ' ') + "ab" + std::string(38, ' ')}) {
    EXPECT_LT(centre_text(text, BulletinColour::kRed).column, 1) << text.size();
  }
}

TEST(CentredLine, ColourLineFramesTheTextInItsColourAndTheReset) {
  // The worked heading's 85 bytes, less its 22 leading blanks and its CR LF.
  EXPECT_EQ(ansi_line_text(kHeading, "Example BBS informational BULLETIN").size(), 61u);
  EXPECT_EQ(ansi_line_text("", "abc"), "  abc  " + std::string("\x1b[40;30m"));
}

TEST(TextLength, CountsEveryByte) {
  // Exact comparison is sound here: a float holds every whole number up to 2^24, and so 32767 too,
  // without rounding.
  EXPECT_EQ(text_length(""), 0.0f);
  EXPECT_EQ(text_length(" \t a\x1b "), 6.0f);
  EXPECT_EQ(text_length(std::string(32767, 'x')), 32767.0f);
}

}  // namespace
}  // namespace orbelin::testing
