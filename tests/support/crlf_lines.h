// DOS text files line by line, for tests that write such files or compare them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orbelin::testing {

// The lines of `bytes`, split at each CR LF and each without it. Bytes after the last CR LF come
// as one more line with "<no line end>" appended, so that a missing line end shows in a
// comparison; a lone CR or LF is kept inside its line.
inline std::vector<std::string> crlf_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string_view::npos;
       start = end + 2) {
    lines.emplace_back(bytes.substr(start, end - start));
  }
  if (start != bytes.size()) lines.push_back(std::string(bytes.substr(start)) + "<no line end>");
  return lines;
}

// The bytes of a DOS text file of these lines: each line followed by CR LF.
inline std::string crlf_text(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

}  // namespace orbelin::testing
