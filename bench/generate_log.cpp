// generate_log: writes a synthetic callers log of an exact size for the benchmarks.
//
//   generate_log SHAPE SIZE OUTPUT [SEED]
//
// SHAPE is "realistic" or "hostile"; SIZE is a byte count with an optional K, M or G suffix
// (powers of 1024); OUTPUT is a file path, or "-" for standard output. The log starts with the
// usual start line and every line ends with CR LF; the last line is padded with blanks so that
// the file holds exactly SIZE bytes. The same SHAPE, SIZE and SEED always give the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "log_lines.h"

namespace {

using orbelin::bench::LogLineGenerator;
using orbelin::bench::LogShape;

constexpr std::string_view kLineEnd = "\r\n";

bool parse_size(std::string_view text, std::uint64_t& size) {
  if (text.empty()) return false;
  std::uint64_t unit = 1;
  switch (text.back()) {
    case 'K':
    case 'k':
      unit = 1ull << 10;
      break;
    case 'M':
    case 'm':
      unit = 1ull << 20;
      break;
    case 'G':
    case 'g':
      unit = 1ull << 30;
      break;
    default:
      break;
  }
  if (unit != 1) text.remove_suffix(1);
  if (text.empty()) return false;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  size = value * unit;
  return true;
}

int usage() {
  std::fputs("usage: generate_log realistic|hostile SIZE[K|M|G] OUTPUT|- [SEED]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  LogShape shape;
  std::uint64_t size = 0;
  if (argc < 4 || argc > 5 || !orbelin::bench::parse_log_shape(argv[1], shape) ||
      !parse_size(argv[2], size)) {
    return usage();
  }
  const std::uint64_t seed = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 1993;
  const std::string_view output = argv[3];
  std::FILE* file = output == "-" ? stdout : std::fopen(argv[3], "wb");
  if (file == nullptr) {
    std::perror(argv[3]);
    return 1;
  }

  // Keep room for one more line and its line end, so that the padded last line is never empty.
  const std::uint64_t kRoom = orbelin::bench::max_line_length(shape) + kLineEnd.size() + 1;
  const std::string start = std::string(orbelin::bench::kStartLine) + std::string(kLineEnd);
  if (size < start.size() + 3) {
    std::fputs("generate_log: SIZE must hold the start line and one more line\n", stderr);
    return 2;
  }

  LogLineGenerator generator(shape, seed);
  std::string chunk = start;
  std::uint64_t left = size - start.size();
  constexpr std::size_t kChunk = 4 << 20;
  chunk.reserve(kChunk + kRoom);
  bool ok = true;
  while (left > kRoom) {
    const std::size_t before = chunk.size();
    generator.append_line(chunk);
    chunk += kLineEnd;
    left -= chunk.size() - before;
    if (chunk.size() >= kChunk) {
      ok = ok && std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
      chunk.clear();
    }
  }
  chunk.append(left - kLineEnd.size(), ' ');
  chunk += kLineEnd;
  ok = ok && std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
  ok = (std::fclose(file) == 0) && ok;
  if (!ok) {
    std::perror("generate_log: write");
    return 1;
  }
  return 0;
}
