// The fast counting paths against the plain rule, nineteen substring tests a line: count_line on
// single lines, count_lines on runs of lines, and scan_callers_log over whole logs read through
// small channel buffers, so that keywords and line ends fall on every side of a buffer's edge.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "log/event_counter.h"
#include "log/keyword_matcher.h"
#include "log/log_pieces.h"
#include "log/start_stamp.h"
#include "log_test_host.h"
#include "support/event_keywords.h"
#include "support/memory_host_files.h"

namespace orbelin::testing {
namespace {

void plain_count_line(std::string_view line, CallerStats& stats) {
  for (const EventKeyword& keyword : kEventKeywords) {
    if (line.find(keyword.text) != std::string_view::npos) stats.*keyword.count += 1.0f;
  }
}

void expect_same_counts(const CallerStats& actual, const CallerStats& expected,
                        const std::string& input) {
  for (const EventKeyword& keyword : kEventKeywords) {
    ASSERT_EQ(actual.*keyword.count, expected.*keyword.count)
        << "keyword " << keyword.text << " in " << ::testing::PrintToString(input);
  }
  ASSERT_EQ(actual.unknown_speed_calls, expected.unknown_speed_calls);
}

// Text made to trouble a keyword search: keywords whole, cut short at either end, with one byte
// changed, run together and overlapping, long runs of their first bytes and digits, and the
// bytes the line rules care about.
class Adversary {
 public:
  explicit Adversary(std::uint64_t seed) : random_(seed) {}

  std::size_t below(std::size_t n) { return random_() % n; }

  std::string text(std::size_t pieces, std::string_view line_bytes) {
    std::string out;
    for (std::size_t p = 0; p < pieces; ++p) {
      const std::string_view keyword = kEventKeywords[below(kEventKeywords.size())].text;
      switch (below(8)) {
        case 0:
        case 1:
          out += keyword;
          break;
        case 2:
          out += keyword.substr(0, below(keyword.size()));
          break;
        case 3:
          out += keyword.substr(below(keyword.size()));
          break;
        case 4: {
          std::string broken(keyword);
          broken[below(broken.size())] ^= 0x20;
          out += broken;
          break;
        }
        case 5:
          out.append(below(40), keyword[0]);
          break;
        case 6:
          for (std::size_t n = below(12); n > 0; --n) out += "0123469 #."[below(10)];
          break;
        default:
          if (!line_bytes.empty()) out += line_bytes[below(line_bytes.size())];
          break;
      }
    }
    return out;
  }

 private:
  std::mt19937_64 random_;
};

TEST(CountingDifferential, SingleLines) {
  Adversary adversary(1);
  for (int round = 0; round < 20000; ++round) {
    const std::string line = adversary.text(adversary.below(30), std::string("\n\xff\x1b\t", 4));
    CallerStats fast;
    CallerStats plain;
    count_line(line, fast);
    plain_count_line(line, plain);
    expect_same_counts(fast, plain, line);
  }
}

// The lines of a run: each ends at a CR, and an LF right after it belongs to that end.
std::vector<std::string_view> lines_of_run(std::string_view run) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < run.size(); ++i) {
    if (run[i] != '\r') continue;
    lines.push_back(run.substr(start, i - start));
    if (i + 1 < run.size() && run[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return lines;
}

// Keywords at every offset of a line, next to its CR or CR LF and split by it.
TEST(CountingDifferential, RunsOfLines) {
  std::vector<std::string> runs;
  for (const EventKeyword& keyword : kEventKeywords) {
    const std::string word(keyword.text);
    for (std::size_t at = 0; at < 70; ++at) {
      for (const std::string_view end : {"\r", "\r\n"}) {
        const std::string line = std::string(at, '.') + word;
        runs.push_back(line + std::string(end) + line + std::string(end));
        runs.push_back(line.substr(0, line.size() - 1) + std::string(end) + word.substr(1) +
                       std::string(end));
        runs.push_back(line + word + std::string(end) + std::string(end) + word + std::string(end));
      }
    }
  }
  Adversary adversary(2);
  for (int round = 0; round < 3000; ++round) {
    std::string run;
    for (std::size_t lines = adversary.below(20); lines > 0; --lines) {
      run += adversary.text(adversary.below(40), "\xff\t");
      run += adversary.below(3) == 0 ? "\r" : "\r\n";
    }
    runs.push_back(run);
  }
  for (const std::string& run : runs) {
    CallerStats plain;
    for (const std::string_view line : lines_of_run(run)) plain_count_line(line, plain);
    CallerStats fast;
    count_lines(run, fast);
    expect_same_counts(fast, plain, run);

    for (const KernelOps* kernel : runnable_kernels()) {
      EventTally tally{};
      tally_lines(run, tally, *kernel);
      for (std::size_t k = 0; k < kEventKeywords.size(); ++k) {
        ASSERT_EQ(static_cast<float>(tally[k]), plain.*kEventKeywords[k].count)
            << kernel->name << " " << ::testing::PrintToString(run);
      }
    }
  }
}

// A count at the limit of its precision stays there, whichever path adds to it.
TEST(CountingDifferential, CountsStopAtTheSamePlace) {
  const std::string run = "CALLER #1 at 2400 baud.\r\nCALLER #2\r\n";
  for (const float start : {16777214.0f, 16777215.0f, 16777216.0f}) {
    CallerStats fast;
    CallerStats plain;
    fast.callers = plain.callers = start;
    count_lines(run, fast);
    for (const std::string_view line : lines_of_run(run)) plain_count_line(line, plain);
    EXPECT_EQ(fast.callers, plain.callers) << start;
  }
}

const std::string kStartLine = ">>> This callers log was started at 12:34:56 01-02-93.\r\n";

struct ScanResult {
  CallerStats stats;
  int error = 0;
};

// A log phase over an in-memory BBS tree with the given channel buffer size.
template <typename Scan>
ScanResult scan_with(const std::string& log, std::size_t buffer_size, std::size_t fault_at,
                     Scan scan) {
  MemoryHostFiles host;
  host.set_working_directory("/bbs");
  host.add_file("/bbs/LOGS/CALLERS.LOG", log);
  if (fault_at != SIZE_MAX) host.fail_reads_at("/bbs/LOGS/CALLERS.LOG", fault_at);
  Channels channels(host, buffer_size);
  SiteConfig config;
  config.log_directory = "LOGS";
  ScanResult result;
  try {
    result.stats = scan(config, channels);
  } catch (const RunError& error) {
    result.error = error.number;
  }
  return result;
}

// The plain log phase: every line by read_line, the end test after each.
CallerStats plain_scan(const SiteConfig& config, Channels& channels) {
  channels.open_for_input(config.log_directory + "\\CALLERS.LOG", 1);
  CallerStats stats;
  stats.start = read_start_stamp(channels);
  do {
    plain_count_line(channels.read_line(1), stats);
  } while (!channels.at_end(1));
  stats.unknown_speed_calls = stats.callers - stats.speed_lines;
  channels.close_channel(1);
  return stats;
}

// How a scan reads the log: the channel buffer, and for the pieces the thread count (1: none),
// the size of a piece before it moves to a line end, and the kernel (where the machine runs it).
struct ScanWay {
  std::size_t buffer_size;
  unsigned threads;
  std::uint64_t piece_bytes;
  Kernel kernel;
};

void PrintTo(const ScanWay& way, std::ostream* out) {
  *out << "buffer " << way.buffer_size << ", " << way.threads << " threads, pieces of "
       << way.piece_bytes << ", kernel " << static_cast<int>(way.kernel);
}

class WholeScan : public ::testing::TestWithParam<ScanWay> {
 protected:
  // The log phase as the program runs it, with small pieces even in a short log.
  ScanResult fast_scan(const std::string& log, std::size_t fault_at) {
    const ScanWay& way = GetParam();
    PieceSettings settings;
    settings.threads = way.threads;
    settings.piece_bytes = way.piece_bytes;
    settings.smallest_split = 0;
    settings.buffer_bytes = way.buffer_size;
    // A kernel this machine cannot run leaves the choice to the program.
    settings.kernel = kernel_ops(way.kernel);
    return scan_with(log, way.buffer_size, fault_at,
                     [&](const SiteConfig& config, Channels& channels) {
                       return scan_callers_log(config, channels, settings);
                     });
  }

  void expect_same_scan(const std::string& log, std::size_t fault_at = SIZE_MAX) {
    const ScanResult fast = fast_scan(log, fault_at);
    const ScanResult plain = scan_with(log, GetParam().buffer_size, fault_at, plain_scan);
    ASSERT_EQ(fast.error, plain.error) << ::testing::PrintToString(log);
    if (plain.error == 0) {
      expect_same_counts(fast.stats, plain.stats, log);
      ASSERT_EQ(fast.stats.start.time, plain.stats.start.time);
      ASSERT_EQ(fast.stats.start.date, plain.stats.start.date);
    }
  }
};

TEST_P(WholeScan, RandomLogs) {
  Adversary adversary(3 + GetParam().buffer_size + GetParam().threads);
  static constexpr std::string_view kEnds[] = {"\r\n",
                                               "\r\n",
                                               "\r\n",
                                               "\r",
                                               "\n",
                                               "\r\n\n",
                                               "\n\r",
                                               std::string_view("\0\r\n", 3),
                                               std::string_view("\n\0\r", 3)};
  for (int round = 0; round < 150; ++round) {
    std::string log = kStartLine;
    const bool may_stop = adversary.below(2) == 0;
    for (std::size_t lines = adversary.below(60); lines > 0; --lines) {
      log += adversary.text(adversary.below(25), std::string("\xff\t\n\0\0\r", 6));
      log += kEnds[adversary.below(std::size(kEnds))];
      if (may_stop && adversary.below(100) == 0) log += '\x1a';
      if (adversary.below(40) == 0) log.append(adversary.below(200), '\0');
    }
    if (adversary.below(4) == 0 && log.size() > kStartLine.size()) log.pop_back();
    expect_same_scan(log);
    // A read fault anywhere in a log that ends only at its physical end: the same error.
    if (log.find('\x1a') == std::string::npos)
      expect_same_scan(log, adversary.below(log.size() + 1));
  }
}

// Lines at the text limit and over it, with whole lines around them, and a 1Ah before or after.
TEST_P(WholeScan, LongLines) {
  const std::string line = "CALLER #1 at 2400 baud.";
  std::string lines;
  for (int i = 0; i < 10; ++i) lines += line + "\r\n";
  for (const std::string& longest :
       {std::string(32767 - line.size(), 'x') + line, std::string(32768, 'x'),
        std::string(20000, '\n') + std::string(20000, 'x'), std::string(70000, 'x'),
        std::string(32766, 'x') + std::string(3, '\0') + "x"}) {
    expect_same_scan(kStartLine + lines + longest + "\r\n" + lines);
    expect_same_scan(kStartLine + lines + "\x1a" + longest + "\r\n" + lines);
    expect_same_scan(kStartLine + lines + longest + "\r\n" + lines + "\x1a" + longest);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WholeScan,
    ::testing::Values(ScanWay{1, 1, 0, Kernel::kPortable}, ScanWay{2, 1, 0, Kernel::kAvx2},
                      ScanWay{5, 1, 0, Kernel::kPortable}, ScanWay{64, 1, 0, Kernel::kAvx2},
                      ScanWay{65, 1, 0, Kernel::kNeon}, ScanWay{127, 1, 0, Kernel::kPortable},
                      ScanWay{500, 1, 0, Kernel::kAvx2}, ScanWay{4096, 1, 0, Kernel::kPortable},
                      ScanWay{Channels::kDefaultBufferSize, 1, 0, Kernel::kAvx2},
                      ScanWay{Channels::kDefaultBufferSize, 1, 0, Kernel::kNeon},
                      ScanWay{7, 2, 1, Kernel::kPortable}, ScanWay{64, 2, 17, Kernel::kAvx2},
                      ScanWay{4096, 3, 40, Kernel::kNeon}, ScanWay{100, 4, 64, Kernel::kAvx2},
                      ScanWay{256, 5, 100, Kernel::kPortable}, ScanWay{4096, 8, 300, Kernel::kAvx2},
                      // Buffers of two and three pages: a piece's refills stop at page
                      // boundaries of the file, inside the long lines.
                      ScanWay{8192, 3, 20000, Kernel::kAvx2},
                      ScanWay{12288, 2, 9000, Kernel::kPortable},
                      ScanWay{Channels::kDefaultBufferSize, 8, 5000, Kernel::kPortable},
                      ScanWay{Channels::kDefaultBufferSize, 6, 33000, Kernel::kNeon}));

}  // namespace
}  // namespace orbelin::testing
