// Taking runs of plain lines from the buffer: the same lines, the same end, the same errors and
// the same host reads as reading every line with read_line.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "platform/run_error.h"
#include "support/memory_host_files.h"
#include "textio/channels.h"

namespace orbelin {
namespace {

using namespace std::string_literals;

// The plain lines that follow whole in the buffer of the input open on channel 1.
std::string_view plain_lines(Channels& channels) {
  std::string_view run;
  channels.read_with(1, [&](TextChannel& channel) { run = channel.read_plain_lines(); });
  return run;
}

// What reading a file gave: its lines, the error that ended the reading (0 for none) and the
// host reads it took.
struct Reading {
  std::vector<std::string> lines;
  int error = 0;
  int read_calls = 0;
  bool operator==(const Reading&) const = default;
};

void PrintTo(const Reading& reading, std::ostream* out) {
  *out << ::testing::PrintToString(reading.lines) << " error " << reading.error << ", "
       << reading.read_calls << " reads";
}

// The lines of a run: each ends at a CR, and an LF right after it belongs to that end.
std::vector<std::string> split_run(std::string_view run) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < run.size(); ++i) {
    if (run[i] == '\r') {
      lines.push_back(line);
      line.clear();
      if (i + 1 < run.size() && run[i + 1] == '\n') ++i;
    } else {
      line += run[i];
    }
  }
  EXPECT_TRUE(line.empty()) << "a run ends with a whole line";
  return lines;
}

template <typename ReadAll>
Reading read_file(const std::string& bytes, std::size_t buffer_size, std::size_t read_limit,
                  ReadAll read_all) {
  testing::MemoryHostFiles host;
  host.add_file("/IN.TXT", bytes);
  host.limit_reads_to(read_limit);
  Channels channels(host, buffer_size);
  channels.open_for_input("\\IN.TXT", 1);
  Reading reading;
  try {
    read_all(channels, reading.lines);
  } catch (const RunError& error) {
    reading.error = error.number;
  }
  reading.read_calls = host.read_calls();
  return reading;
}

// The program's own loop: one line by read_line, then the plain lines after it (found with the
// given kernel), then the end test; and the end test must agree with what is left.
Reading read_with_runs(const std::string& bytes, std::size_t buffer_size, std::size_t limit,
                       const KernelOps& kernel) {
  return read_file(bytes, buffer_size, limit, [&](Channels& channels, auto& lines) {
    channels.read_with(1, [&](TextChannel& channel) { channel.use_kernel(kernel); });
    do {
      lines.emplace_back(channels.read_line(1));
      const std::string_view run = plain_lines(channels);
      for (std::string& line : split_run(run)) lines.push_back(std::move(line));
    } while (!channels.at_end(1));
    channels.read_line(1);  // past the end: 62
  });
}

Reading read_line_by_line(const std::string& bytes, std::size_t buffer_size, std::size_t limit) {
  return read_file(bytes, buffer_size, limit, [](Channels& channels, auto& lines) {
    do {
      lines.emplace_back(channels.read_line(1));
    } while (!channels.at_end(1));
    channels.read_line(1);
  });
}

class PlainLines : public ::testing::TestWithParam<std::size_t> {
 protected:
  void expect_same_reading(const std::string& bytes) {
    for (const std::size_t limit : {SIZE_MAX, std::size_t{7}}) {
      const Reading expected = read_line_by_line(bytes, GetParam(), limit);
      for (const KernelOps* kernel : runnable_kernels()) {
        ASSERT_EQ(read_with_runs(bytes, GetParam(), limit, *kernel), expected)
            << ::testing::PrintToString(bytes) << " reads of at most " << limit << ", kernel "
            << kernel->name;
      }
    }
  }
  std::mt19937_64 random_{1993};
};

TEST_P(PlainLines, KnownShapes) {
  const std::string line(70, 'x');
  for (const std::string& bytes : {
           line + "\r\n" + line + "\r\n" + line + "\r\n",
           line + "\r" + line + "\r" + line,
           "\r\n\r\n\r\r\r\n\n\r"s + line + "\r\n",
           line + "\r\n\n" + line + "\r\n" + line + "\r\n",   // an LF after CR LF is stored
           line + "\n\r" + line + "\r\n" + line + "\r\n",     // so is a CR after it
           line + "\n\n\r" + line + "\r\n" + line + "\r\n",   // and after more LFs
           line + "\n\0\r"s + line + "\r\n" + line + "\r\n",  // and after a dropped NUL
           line + "\nx\r" + line + "\r\n" + line + "\r\n",    // but not after another byte
           line + "\r\n" + line + "\0\r\n"s + line + "\r\n",
           line + "\r\n" + line + "\r\n\x1a" + line + "\r\n",
           line + "\r\n" + line + "\x1a\r\n" + line + "\r\n",
           std::string(40000, 'y') + "\r\n" + line + "\r\n",  // too long: 5
           line + "\r\n" + std::string(32767, 'y') + "\r\n" + line + "\r\n",
           line + "\r\n" + std::string(32768, 'y') + "\r\n" + line + "\r\n",
           line + "\r\n" + std::string(32766, 'y') + "\r\n\r\n" + std::string(32767, 'z') + "\r",
       }) {
    expect_same_reading(bytes);
  }
}

// Lines of every length up to a few blocks, with every kind of line end and rule byte.
TEST_P(PlainLines, RandomFiles) {
  static constexpr std::string_view kEnds[] = {"\r\n", "\r\n",   "\r\n", "\r",
                                               "\n",   "\r\n\n", "\n\r", "\r\r\n"};
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    const std::size_t lines = random_() % 40;
    for (std::size_t i = 0; i < lines; ++i) {
      bytes += std::string(random_() % 150, static_cast<char>('a' + random_() % 26));
      if (random_() % 20 == 0) bytes += random_() % 2 == 0 ? '\0' : '\t';
      if (random_() % 200 == 0) bytes += '\x1a';
      bytes += kEnds[random_() % std::size(kEnds)];
    }
    if (random_() % 2 == 0 && !bytes.empty()) bytes.pop_back();
    expect_same_reading(bytes);
  }
}

// A stored LF followed by a CR, a NUL, another LF or a plain byte, at every offset of the first
// blocks and chunks, so that the LF and the byte after it fall on every side of their edges.
TEST_P(PlainLines, StoredLineFeedsAtEveryOffset) {
  std::string plain;
  for (int i = 0; plain.size() < 700; ++i) plain += std::string(40 + i % 7, 'a' + i % 26) + "\r\n";
  for (const std::string_view after : {"\r"s, "\0\r"s, "\n\r"s, "\nz"s, "q"s}) {
    for (std::size_t at = 1; at < 600; at += GetParam() < 100 ? 7 : 1) {
      std::string bytes = plain;
      bytes.insert(at, "\n"s + std::string(after));
      expect_same_reading(bytes);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, PlainLines,
                         ::testing::Values(1, 2, 5, 63, 64, 65, 130, 1000, 4096,
                                           Channels::kDefaultBufferSize));

// A buffer of plain lines comes out in one run, whatever bytes of a line end fall on the edges
// of the blocks and chunks the search looks at (with some line sizes one ends between CR and LF).
TEST(PlainLines, TakesTheWholeLinesInTheBuffer) {
  constexpr std::size_t kBuffer = 1000;
  for (std::size_t size = 0; size < 300; ++size) {
    SCOPED_TRACE(size);
    const std::size_t line_size = size + 2;
    testing::MemoryHostFiles host;
    std::string bytes;
    while (bytes.size() < 2 * kBuffer) {
      bytes += std::string(size, static_cast<char>('a' + bytes.size() / line_size % 26)) + "\r\n";
    }
    host.add_file("/IN.TXT", bytes);
    Channels channels(host, kBuffer);
    channels.open_for_input("\\IN.TXT", 1);
    EXPECT_EQ(channels.read_line(1), bytes.substr(0, size));
    // Whole lines from the second on; the last ones, in the last block, may be left to read_line.
    const std::string_view run = plain_lines(channels);
    EXPECT_GE(run.size(), kBuffer - line_size - 64 - line_size);
    EXPECT_EQ(run.size() % line_size, 0u);
    EXPECT_EQ(run, std::string_view(bytes).substr(line_size, run.size()));
    EXPECT_EQ(channels.read_line(1), bytes.substr(line_size + run.size(), size));
  }
}

// Stored LFs that no CR or NUL follows need no rule of their own: lines holding them come out in
// the same run as the others.
TEST(PlainLines, TakesLinesWithStoredLineFeedsInTheRun) {
  constexpr std::size_t kBuffer = 4096;
  std::string bytes = "start\r\n";
  for (int i = 0; bytes.size() < kBuffer; ++i) {
    bytes += i % 3 == 0 ? "CALLER #12\nat 2400 baud.\r\n" : "\n\nDownloaded X.ZIP\r\n";
  }
  for (const KernelOps* kernel : runnable_kernels()) {
    SCOPED_TRACE(kernel->name);
    testing::MemoryHostFiles host;
    host.add_file("/IN.TXT", bytes);
    Channels channels(host, kBuffer);
    channels.open_for_input("\\IN.TXT", 1);
    channels.read_with(1, [&](TextChannel& channel) { channel.use_kernel(*kernel); });
    EXPECT_EQ(channels.read_line(1), "start");
    const std::string_view run = plain_lines(channels);
    EXPECT_GE(run.size(), kBuffer - 7 - 64 - 2 * 32);
    EXPECT_EQ(run, std::string_view(bytes).substr(7, run.size()));
  }
}

TEST(PlainLines, NoneOnAnEmptyOrEndedChannel) {
  testing::MemoryHostFiles host;
  host.add_file("/IN.TXT", "abc\r\n\x1a");
  Channels channels(host, 64);
  channels.open_for_input("\\IN.TXT", 1);
  EXPECT_EQ(plain_lines(channels), "");  // nothing in the buffer yet
  EXPECT_EQ(channels.read_line(1), "abc");
  EXPECT_EQ(plain_lines(channels), "");
  EXPECT_TRUE(channels.at_end(1));
  EXPECT_EQ(plain_lines(channels), "");
}

// The input channel is handed out only when one is open on that number.
TEST(PlainLines, OnlyOnAnOpenInputChannel) {
  testing::MemoryHostFiles host;
  host.add_directory("/OUT");
  Channels channels(host, 64);
  int error = 0;
  try {
    plain_lines(channels);
  } catch (const RunError& raised) {
    error = raised.number;
  }
  EXPECT_EQ(error, kBadFileNameOrNumber);
  channels.open_for_output("\\OUT\\A.TXT", 2);
  try {
    channels.read_with(2, [](TextChannel& channel) { channel.read_plain_lines(); });
  } catch (const RunError& raised) {
    error = raised.number;
  }
  EXPECT_EQ(error, kBadFileMode);
}

}  // namespace
}  // namespace orbelin
