// Micro-benchmark of the keyword matcher against nineteen plain substring searches, on lines
// of both generated log shapes. Bytes per second count the bytes of the lines alone.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "log/event_counter.h"
#include "log/keyword_matcher.h"
#include "log_lines.h"
#include "support/event_keywords.h"

namespace {

using orbelin::KeywordSet;
using orbelin::bench::LogShape;

// About 8 MiB of lines: larger than the caches, as in a real scan.
struct Lines {
  std::string bytes;
  std::vector<std::string_view> views;
};

const Lines& lines_of(LogShape shape) {
  static Lines realistic, hostile;
  Lines& lines = shape == LogShape::kRealistic ? realistic : hostile;
  if (lines.views.empty()) {
    orbelin::bench::LogLineGenerator generator(shape, 1993);
    std::vector<std::size_t> ends;
    while (lines.bytes.size() < (8u << 20)) {
      generator.append_line(lines.bytes);
      ends.push_back(lines.bytes.size());
    }
    std::size_t begin = 0;
    for (const std::size_t end : ends) {
      lines.views.emplace_back(lines.bytes.data() + begin, end - begin);
      begin = end;
    }
  }
  return lines;
}

KeywordSet plain_find(std::string_view line) {
  KeywordSet found = 0;
  for (std::size_t k = 0; k < orbelin::kEventKeywords.size(); ++k) {
    if (line.find(orbelin::kEventKeywords[k].text) != std::string_view::npos) {
      found |= KeywordSet{1} << k;
    }
  }
  return found;
}

template <typename Find>
void run(benchmark::State& state, LogShape shape, Find find) {
  const Lines& lines = lines_of(shape);
  for (auto _ : state) {
    KeywordSet any = 0;
    for (const std::string_view line : lines.views) any ^= find(line);
    benchmark::DoNotOptimize(any);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * lines.bytes.size()));
}

void BM_Plain(benchmark::State& state, LogShape shape) { run(state, shape, plain_find); }

// One line at a time, as the scan counts a line it had to put together (tally_line).
void BM_Matcher(benchmark::State& state, LogShape shape) {
  run(state, shape, [](std::string_view line) {
    orbelin::EventTally tally{};
    orbelin::tally_line(line, tally);
    return static_cast<KeywordSet>(tally[0] ^ tally[1]);
  });
}

// The same lines as one text with CR LF line ends, counted in one pass as the log scan counts
// the runs of lines it takes from the channel buffer.
void BM_CountLines(benchmark::State& state, LogShape shape, orbelin::Kernel kernel_wanted) {
  const orbelin::KernelOps* kernel = orbelin::kernel_ops(kernel_wanted);
  if (kernel == nullptr) {
    state.SkipWithError("kernel not on this machine");
    return;
  }
  const Lines& lines = lines_of(shape);
  std::string text;
  for (const std::string_view line : lines.views) {
    text += line;
    text += "\r\n";
  }
  const orbelin::KeywordMatcher& matcher = orbelin::event_keyword_matcher();
  std::vector<std::uint64_t> counts(matcher.size());
  for (auto _ : state) {
    matcher.count_lines(text, counts, *kernel);
    benchmark::DoNotOptimize(counts.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK_CAPTURE(BM_Plain, realistic, LogShape::kRealistic);
BENCHMARK_CAPTURE(BM_Matcher, realistic, LogShape::kRealistic);
BENCHMARK_CAPTURE(BM_Plain, hostile, LogShape::kHostile);
BENCHMARK_CAPTURE(BM_Matcher, hostile, LogShape::kHostile);
BENCHMARK_CAPTURE(BM_CountLines, realistic_avx2, LogShape::kRealistic, orbelin::Kernel::kAvx2);
BENCHMARK_CAPTURE(BM_CountLines, realistic_neon, LogShape::kRealistic, orbelin::Kernel::kNeon);
BENCHMARK_CAPTURE(BM_CountLines, realistic_portable, LogShape::kRealistic,
                  orbelin::Kernel::kPortable);
BENCHMARK_CAPTURE(BM_CountLines, hostile_avx2, LogShape::kHostile, orbelin::Kernel::kAvx2);
BENCHMARK_CAPTURE(BM_CountLines, hostile_neon, LogShape::kHostile, orbelin::Kernel::kNeon);
BENCHMARK_CAPTURE(BM_CountLines, hostile_portable, LogShape::kHostile, orbelin::Kernel::kPortable);

}  // namespace

BENCHMARK_MAIN();
