// generate_log: writes a synthetic callers log of an exact size for the benchmarks.
//
//   generate_log SHAPE SIZE OUTPUT [SEED]
//
// SHAPE is "realistic" or "hostile", or the realistic log with bytes that need the exact line
// rules: "nul10" (a NUL at the start of every 10th line, as a crashed DOS machine leaves them),
// "lf10" (a stored LF at the start of every 10th line, as a copy between systems leaves them),
// "join10" (every 10th line ends LF CR LF, so the CR is stored and the line runs on into the
// next) or "nul90" (each line followed by nine times its size in NUL bytes). SIZE is a byte
// count with an optional K, M or G suffix (powers of 1024); OUTPUT is a file path, or "-" for
// standard output. The log starts with the usual start line and every line ends with CR LF; the
// last line is padded with blanks so that the file holds exactly SIZE bytes. The same SHAPE, SIZE
// and SEED always give the same bytes. Only in join10 do the lines differ from those a reader
// that cuts at CR LF sees.
#include <algorithm>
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
  std::fputs(
      "usage: generate_log realistic|hostile|nul10|lf10|join10|nul90 SIZE[K|M|G] OUTPUT|- "
      "[SEED]\n",
      stderr);
  return 2;
}

// What a shape does to the realistic lines.
enum class Change { kNone, kNul10, kLineFeed10, kJoin10, kNul90 };

bool parse_shape(std::string_view text, LogShape& shape, Change& change) {
  const struct {
    std::string_view name;
    Change change;
  } kChanged[] = {{"nul10", Change::kNul10},
                  {"lf10", Change::kLineFeed10},
                  {"join10", Change::kJoin10},
                  {"nul90", Change::kNul90}};
  for (const auto& changed : kChanged) {
    if (text == changed.name) {
      shape = LogShape::kRealistic;
      change = changed.change;
      return true;
    }
  }
  change = Change::kNone;
  return orbelin::bench::parse_log_shape(text, shape);
}

// Appends line number `n` (from 0) with its line end as the shape wants it; at most `room`
// bytes of NUL after it.
void append_changed_line(LogLineGenerator& generator, Change change, std::uint64_t n,
                         std::uint64_t room, std::string& out) {
  const bool tenth = n % 10 == 9;
  if (tenth && change == Change::kNul10) out += '\0';
  if (tenth && change == Change::kLineFeed10) out += '\n';
  const std::size_t before = out.size();
  generator.append_line(out);
  const std::size_t line = out.size() - before;
  if (tenth && change == Change::kJoin10) out += '\n';
  out += kLineEnd;
  if (change == Change::kNul90) {
    out.append(std::min<std::uint64_t>(9 * (line + kLineEnd.size()), room), '\0');
  }
}

}  // namespace

int main(int argc, char** argv) {
  LogShape shape;
  Change change;
  std::uint64_t size = 0;
  if (argc < 4 || argc > 5 || !parse_shape(argv[1], shape, change) || !parse_size(argv[2], size)) {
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
  // (A changed line holds two bytes more.)
  const std::uint64_t kRoom = orbelin::bench::max_line_length(shape) + kLineEnd.size() + 3;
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
  for (std::uint64_t n = 0; left > kRoom; ++n) {
    const std::size_t before = chunk.size();
    append_changed_line(generator, change, n, left - kRoom, chunk);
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
