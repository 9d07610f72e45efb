// The bulletin's web page from a hand-made bulletin: a page that stands alone, its title, and
// the terminal's cells, wrapping included. The page in a real browser is tests/app's.
#include "bulletin/html_bulletin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbelin::testing {
namespace {

// The rows of the page's <pre>, tags dropped and entities read back.
std::vector<std::string> page_rows(const std::string& page) {
  const std::string open = "<pre class=\"bulletin\">";
  const std::size_t start = page.find(open);
  const std::size_t end = page.find("</pre>");
  // A page without the <pre> gives no rows at all, which the caller's row count then reports as a
  // failure.
  if (start == std::string::npos || end == std::string::npos) return {};
  std::string text;
  for (std::size_t i = start + open.size(); i < end; ++i) {
    if (page[i] == '<') {
      // Leaves i on the '>', so the loop's own step moves on to the first character after the tag.
      i = page.find('>', i);
    } else if (page[i] == '&') {
      const std::size_t semicolon = page.find(';', i);
      const std::string entity = page.substr(i, semicolon - i + 1);
      // Three entities are told apart by name; whatever else stands between '&' and ';' is read as
      // a quotation mark.
      text += entity == "&amp;" ? "&" : entity == "&lt;" ? "<" : entity == "&gt;" ? ">" : "\"";
      i = semicolon;
    } else {
      text += page[i];
    }
  }
  // Line ends separate rows here, so five of them make six rows. A line end directly after the
  // opening tag or before the closing one would add an empty row and break the expected count.
  std::vector<std::string> rows(1);
  for (const char c : text) {
    if (c == '\n') {
      rows.emplace_back();
    } else {
      rows.back() += c;
    }
  }
  return rows;
}

// UTF-8 continuation bytes have the form 10xxxxxx; counting the other bytes counts characters. The
// three bytes E2 98 BA count as one.
std::size_t code_points(const std::string& utf8) {
  std::size_t count = 0;
  for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

TEST(HtmlBulletin, PageStandsAloneWithItsTitleLanguageAndCharacterSet) {
  const Bulletin bulletin{
      {{"Caf\x82 <&> BBS informational BULLETIN", 22, BulletinColour::kHeading}},
      {{"One \"line\"", 36, BulletinColour::kRed}}};
  const std::string page = html_bulletin(bulletin, build_palette());
  // Searching backwards from position 0 can match at the very start and nowhere else, so this
  // checks a prefix.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">", 0),
            0u);
  EXPECT_NE(page.find("<title>Caf\xC3\xA9 &lt;&amp;&gt; BBS informational BULLETIN</title>"),
            std::string::npos);
  for (const char* outside : {"<script", "src=", "href=", "url(", "@import", "http"}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
  EXPECT_NE(page.find("--bright-yellow: #ffff55;"), std::string::npos);
  EXPECT_NE(page.find(".fg-bright-yellow { color: var(--bright-yellow); }"), std::string::npos);
  // The two blanks of the frame belong to the coloured span, and the text is escaped after the
  // 0x82 byte has become the two UTF-8 bytes of its CP437 glyph.
  EXPECT_NE(page.find("<span class=\"fg-bright-yellow bg-black\">  Caf\xC3\xA9 &lt;&amp;&gt;"),
            std::string::npos);
  EXPECT_NE(page.find("<span class=\"fg-black bg-red\">  One &quot;line&quot;  </span>"),
            std::string::npos);
}

TEST(HtmlBulletin, EveryRowHasEightyCellsAndALongLineWrapsAsOnATerminal) {
  const std::string longest(79, 'N');  // centred at column 1, framed it takes 83 cells
  const Bulletin bulletin{
      {{longest, 1, BulletinColour::kHeading}, {"Sysop", 38, BulletinColour::kHeading}},
      {{"\x01\xB0", 40, BulletinColour::kBlue}}};
  const std::vector<std::string> rows = page_rows(html_bulletin(bulletin, build_palette()));
  // The framed heading is 2 + 79 + 2 = 83 cells: two blanks and 78 letters fill row 2, and the
  // last letter with its two blanks falls on row 3, padded with 77. Rows 1 and 5 are the blank
  // lines before the headings and after them.
  const std::vector<std::string> expected = {
      std::string(80, ' '),
      "  " + longest.substr(0, 78),
      "N  " + std::string(77, ' '),
      std::string(37, ' ') + "  Sysop  " + std::string(34, ' '),
      std::string(80, ' '),
      std::string(39, ' ') + "  \xE2\x98\xBA\xE2\x96\x91  " + std::string(35, ' '),
  };
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i], expected[i]) << "row " << i + 1;
    EXPECT_EQ(code_points(rows[i]), 80u) << "row " << i + 1;
  }
}

// A character in the 80th column moves the cursor to the next row at once, as on DOS: the CR LF
// after a line of exactly 80 columns leaves an empty row, and at the end of the bulletin adds none.
TEST(HtmlBulletin, ALineOfEightyColumnsEndsItsRowAsOnDos) {
  const std::string heading(73, 'H');    // centred at column 4, framed it fills 80 cells
  const std::string statistic(74, 'S');  // centred at column 3, the same
  const Bulletin bulletin{
      {{heading, 4, BulletinColour::kHeading}, {"Sysop", 38, BulletinColour::kHeading}},
      {{statistic, 3, BulletinColour::kRed}}};
  const std::vector<std::string> rows = page_rows(html_bulletin(bulletin, build_palette()));
  const std::string blank(80, ' ');
  const std::vector<std::string> expected = {
      blank, "     " + heading + "  ",
      blank, std::string(37, ' ') + "  Sysop  " + std::string(34, ' '),
      blank, "    " + statistic + "  ",
  };
  EXPECT_EQ(rows, expected);
}

}  // namespace
}  // namespace orbelin::testing
