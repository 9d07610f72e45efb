// The README as the tests read it: its tables and its indented samples, so that what it promises
// is checked against the program rather than copied into the tests.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orbelin::testing {

inline std::string readme_text() {
  std::ifstream file(ORBELIN_README, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> readme_lines() {
  std::vector<std::string> lines;
  const std::string text = readme_text();
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The cells of a table row "| a | b \| c |": trimmed, "\|" read as "|".
inline std::vector<std::string> table_cells(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  for (std::size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (row[i] == '|') {
      const std::size_t first = cell.find_first_not_of(' ');
      cells.push_back(first == std::string::npos
                          ? std::string()
                          : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return cells;
}

// The rows of the table whose header row begins with `header`, each as its cells.
inline std::vector<std::vector<std::string>> readme_table(const std::string& header) {
  std::vector<std::vector<std::string>> rows;
  const std::vector<std::string> lines = readme_lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(header, 0) != 0) continue;
    for (std::size_t k = i + 2; k < lines.size() && lines[k].rfind("|", 0) == 0; ++k) {
      rows.push_back(table_cells(lines[k]));
    }
    break;
  }
  return rows;
}

// The first indented line (four blanks) after the line that begins with `after`, without its
// indent; empty when there is none before the next heading.
inline std::string readme_sample(const std::string& after, const std::string& begins) {
  const std::vector<std::string> lines = readme_lines();
  bool seen = false;
  for (const std::string& line : lines) {
    if (line.rfind(after, 0) == 0) seen = true;
    if (seen && line.rfind("    " + begins, 0) == 0) return line.substr(4);
  }
  return {};
}

}  // namespace orbelin::testing
