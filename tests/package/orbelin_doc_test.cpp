// ORBELIN.DOC, the text the report's header sends the sysop to, explains every line of both
// statistics files, and is a DOS text file a sysop can read on the BBS machine itself.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "log/event_counter.h"
#include "log/event_table.h"
#include "support/crlf_lines.h"
#include "support/event_keywords.h"

namespace orbelin::testing {
namespace {

std::string doc_bytes() {
  std::ifstream file(ORBELIN_DOC, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The lines between the heading line that starts with `first` and the one that starts with
// `last` (or the end), without their CR LF.
std::vector<std::string> section(const std::string& text, const std::string& first,
                                 const std::string& last) {
  std::vector<std::string> lines;
  bool inside = false;
  for (const std::string& line : crlf_lines(text)) {
    if (line.starts_with(first)) inside = true;
    if (!last.empty() && line.starts_with(last)) inside = false;
    if (inside) lines.push_back(line);
  }
  return lines;
}

// The table rows of a section: lines that begin with a right-aligned line number.
std::vector<std::pair<int, std::string>> numbered_rows(const std::vector<std::string>& lines) {
  static const std::regex row(R"(^ {0,3}(\d+)  (.*)$)");
  std::vector<std::pair<int, std::string>> rows;
  std::smatch match;
  for (const std::string& line : lines) {
    if (std::regex_match(line, match, row)) rows.emplace_back(std::stoi(match[1]), match[2]);
  }
  return rows;
}

TEST(OrbelinDoc, IsPrintableAsciiWithCrLfLineEnds) {
  const std::string text = doc_bytes();
  ASSERT_FALSE(text.empty()) << ORBELIN_DOC;
  ASSERT_TRUE(text.ends_with("\r\n"));
  for (std::size_t at = 0; at < text.size(); ++at) {
    const unsigned char byte = text[at];
    if (byte == '\r') {
      ASSERT_EQ(text[at + 1], '\n') << "CR without LF at byte " << at;
      ++at;
    } else {
      ASSERT_TRUE(byte >= 0x20 && byte <= 0x7E) << "byte " << int(byte) << " at " << at;
    }
  }
}

TEST(OrbelinDoc, NamesEveryNumbersFileLineWithTheTextItCounts) {
  const auto rows = numbered_rows(section(doc_bytes(), "ORBELIN.SOP: 21 lines", "ORBELIN.BBS:"));
  ASSERT_EQ(rows.size(), 21u);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].first, int(i) + 1);
  // Keyword n of the counter feeds numbers-file line n + 3; the speed-line keyword feeds line 20,
  // the calls of unknown speed, which the counter derives from it.
  for (std::size_t n = 0; n < kEventKeywords.size(); ++n) {
    const std::string quoted = "\"" + std::string(kEventKeywords[n].text) + "\"";
    EXPECT_NE(rows[n + 2].second.find(quoted), std::string::npos)
        << "line " << n + 3 << " does not name " << quoted << ": " << rows[n + 2].second;
  }
}

TEST(OrbelinDoc, NamesEveryReportLabelWithItsNumbersFileLine) {
  const auto rows = numbered_rows(section(doc_bytes(), "ORBELIN.BBS: 25 lines", ""));
  std::vector<std::string> labels;
  for (const Event& event : kEvents) {
    if (event.shown()) labels.emplace_back(event.report_label);
  }
  for (std::size_t n = 0; n < labels.size(); ++n) {
    const std::string& label = labels[n];
    const std::regex row("^" +
                         std::regex_replace(label, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                         " +" + std::to_string(n + 3) + "$");
    bool found = false;
    for (const auto& [number, text] : rows) {
      if (number == int(n) + 7 && std::regex_match(text, row)) found = true;
    }
    EXPECT_TRUE(found) << "no row " << n + 7 << " for \"" << label << "\" and numbers-file line "
                       << n + 3;
  }
}

}  // namespace
}  // namespace orbelin::testing
