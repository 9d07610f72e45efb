// Reading any bytes through an input channel, line by line until the end test says so. Checked
// against the line rules: no NUL and no 1Ah in a line, a CR in a line only right after a LF,
// nothing at or after the first 1Ah read, every other byte kept in order, and (for input without
// NULs, where the rules leave nothing open) exactly the lines a byte-by-byte reading gives.
// The first input byte chooses the channel's buffer size, the second how many bytes each host
// read returns, so that every way a line can straddle a refill is tried.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/run_error.h"
#include "support/memory_host_files.h"
#include "textio/channels.h"

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEndOfFile = '\x1A';
constexpr std::size_t kLongestLine = 32767;

// The bytes before the first 1Ah.
std::string_view readable_part(std::string_view file) {
  return file.substr(0, file.find(kEndOfFile));
}

// A byte-by-byte reading of a file without NULs.
std::vector<std::string> reference_lines(std::string_view file) {
  const std::string_view bytes = readable_part(file);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::string line;
    while (at < bytes.size()) {
      const char byte = bytes[at++];
      if (byte == kCr && (line.empty() || line.back() != kLf)) {
        if (at < bytes.size() && bytes[at] == kLf) ++at;
        break;
      }
      line += byte;
    }
    lines.push_back(line);
  }
  return lines;
}

std::string without_line_end_bytes(std::string_view bytes) {
  std::string kept;
  for (const char byte : bytes) {
    if (byte != kCr && byte != kLf && byte != '\0') kept += byte;
  }
  return kept;
}

void check_line(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    FUZZ_CHECK(line[i] != '\0');
    FUZZ_CHECK(line[i] != kEndOfFile);
    if (line[i] == kCr) {
      FUZZ_CHECK(i > 0 && line[i - 1] == kLf);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t buffer_size = data[0] < 192 ? 1 + data[0] % 64 : 512;
  const std::size_t read_size = 1 + data[1] % 64;
  const std::string_view file(reinterpret_cast<const char*>(data + 2), size - 2);

  orbelin::testing::MemoryHostFiles host;
  host.add_file("/INPUT.TXT", std::string(file));
  host.limit_reads_to(read_size);
  orbelin::Channels channels(host, buffer_size);
  channels.open_for_input("INPUT.TXT", 1);

  std::vector<std::string> lines;
  std::size_t line_bytes = 0;
  try {
    while (!channels.at_end(1)) {
      const std::string_view line = channels.read_line(1);
      check_line(line);
      line_bytes += line.size();
      FUZZ_CHECK(line_bytes <= file.size());
      lines.emplace_back(line);
    }
  } catch (const orbelin::RunError& error) {
    // Only a line beyond the text limit may stop the reading.
    FUZZ_CHECK(error.number == orbelin::kIllegalFunctionCall);
    FUZZ_CHECK(readable_part(file).size() > kLongestLine);
    return 0;
  }
  // At the end, a further read finds nothing.
  try {
    channels.read_line(1);
    FUZZ_CHECK(false);
  } catch (const orbelin::RunError& error) {
    FUZZ_CHECK(error.number == orbelin::kInputPastEndOfFile);
  }
  channels.close_all();

  std::string joined;
  for (const std::string& line : lines) joined += line;
  FUZZ_CHECK(without_line_end_bytes(joined) == without_line_end_bytes(readable_part(file)));
  if (file.find('\0') == std::string_view::npos) {
    FUZZ_CHECK(lines == reference_lines(file));
  }
  return 0;
}
