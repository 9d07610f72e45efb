// Reading lines through a channel: the line-end rules, the end of the file, and the same results
// whatever the buffer size or however few bytes each host read returns.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/run_error.h"
#include "support/memory_host_files.h"
#include "textio/channels.h"

namespace orbelin {
namespace {

using namespace std::string_literals;

// One row of the table. GoogleTest puts the name into the test's own name, so names must be unique
// and hold only letters, digits and underscores.
struct LineCase {
  const char* name;
  // Built with the s suffix where a NUL occurs, since a plain literal would be cut at its first
  // NUL.
  std::string bytes;
  std::vector<std::string> lines;
};

// A row can rest on two rules at once: in "abc\r\r\ndef\r\n" the first CR ends "abc" and the
// second pairs with the LF to end an empty line.
const std::vector<LineCase> kLineCases = {
    {"EmptyFile", "", {}},
    {"LastLineNeedsNoLineEnd", "abc", {"abc"}},
    {"CrLfAndLoneCrEndLines", "abc\r\r\ndef\r\n", {"abc", "", "def"}},
    {"LoneCrEndsLine", "abc\rdef", {"abc", "def"}},
    {"LineFeedsAreStored", "a\nb\nc\n", {"a\nb\nc\n"}},
    {"CrAfterLineFeedIsStored", "abc\n\rdef\r\n", {"abc\n\rdef"}},
    {"SecondCrAfterLineFeedEndsLine", "abc\n\r\rdef", {"abc\n\r", "def"}},
    {"NulIsDroppedEvenBetweenLineFeedAndCr", "abc\n\0\rdef\r"s, {"abc\n\rdef"}},
    {"LineFeedAfterCrLfStartsTheNextLine", "abc\r\n\ndef\r\n", {"abc", "\ndef"}},
    {"EndMarkEndsLineAndFile",
     "abc\x1a"
     "def\r\n",
     {"abc"}},
    {"EndMarkAfterLastLine", "line\r\n\x1a", {"line"}},
    {"EndMarkAfterCr", "abc\r\x1a\r\n", {"abc"}},
    {"EndMarkAlone", "\x1a", {}},
    {"NulDropped", "a\0b"s, {"ab"}},
    {"NulOnlyLine", "\0\r\nx"s, {"", "x"}},
    {"BlanksTabsEscAndHighBytesKept", "  a\tb\x1b[0m\xff  \r\n", {"  a\tb\x1b[0m\xff  "}},
    {"EmptyLines", "\r\n\r\n", {"", ""}},
    {"LongLineReadWhole", std::string(300, 'x') + "\r\n", {std::string(300, 'x')}},
    {"LongestLine", std::string(32767, 'y') + "\r\nz", {std::string(32767, 'y'), "z"}},
    {"DroppedNulsDoNotCount", std::string(32767, 'y') + "\0\0\r\n"s, {std::string(32767, 'y')}},
};

// GoogleTest finds this by argument lookup and prints the name instead of, say, 32767 bytes of y.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

// Every case is read with the default buffer, with buffers of a few bytes, and with a host that
// returns at most 3 bytes a read.
struct Transfer {
  std::size_t buffer_size;
  // SIZE_MAX leaves the host's reads unlimited in practice.
  std::size_t read_limit;
};

// A buffer of 1 puts a refill between every CR and its LF. With {64, 3} each read comes back short
// of the buffer, which must not be taken for the end of the file.
const Transfer kTransfers[] = {
    {Channels::kDefaultBufferSize, SIZE_MAX}, {1, SIZE_MAX}, {2, SIZE_MAX}, {5, SIZE_MAX}, {64, 3}};

std::string transfer_name(const Transfer& t) {
  return "buffer " + std::to_string(t.buffer_size) +
         (t.read_limit == SIZE_MAX ? "" : ", reads of " + std::to_string(t.read_limit));
}

class LineReading : public ::testing::TestWithParam<LineCase> {
 protected:
  // Calls `read` with the case's file open as channel 1, once for each transfer.
  static void read_each_way(const std::function<void(Channels&)>& read) {
    // Host and channels are built anew each time, so no position or end state carries over.
    for (const Transfer& transfer : kTransfers) {
      SCOPED_TRACE(transfer_name(transfer));
      testing::MemoryHostFiles host;
      host.add_file("/bbs/IN.TXT", GetParam().bytes);
      // The open below gives a bare file name, which resolves against this directory.
      host.set_working_directory("/bbs");
      host.limit_reads_to(transfer.read_limit);
      Channels channels(host, transfer.buffer_size);
      channels.open_for_input("IN.TXT", 1);
      read(channels);
    }
  }
};

TEST_P(LineReading, TestingTheEndBeforeEachLine) {
  read_each_way([](Channels& channels) {
    std::vector<std::string> lines;
    while (!channels.at_end(1)) {
      // Asking twice must give the same answer, and the line read next must still be complete.
      EXPECT_FALSE(channels.at_end(1)) << "at_end consumed something";
      // read_line returns a view, so the text is copied into the vector before the next call on
      // the channel.
      lines.emplace_back(channels.read_line(1));
    }
    EXPECT_EQ(lines, GetParam().lines);
    EXPECT_TRUE(channels.at_end(1));
    try {
      channels.read_line(1);
      ADD_FAILURE() << "read past the end";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number, kInputPastEndOfFile);
    }
    EXPECT_TRUE(channels.at_end(1)) << "the end stays";
  });
}

// Without at_end, the last line must still be delivered before the error, even when no line end
// follows it.
TEST_P(LineReading, ReadingUntilThePastEndError) {
  read_each_way([](Channels& channels) {
    std::vector<std::string> lines;
    try {
      // Only the exception leaves this loop; the lines gathered so far survive because the vector
      // is declared outside the try.
      for (;;) lines.emplace_back(channels.read_line(1));
    } catch (const RunError& error) {
      EXPECT_EQ(error.number, kInputPastEndOfFile);
    }
    EXPECT_EQ(lines, GetParam().lines);
  });
}

// These run as Rules/LineReading.<test>/<case name>, apart from the plain LineReading tests below.
INSTANTIATE_TEST_SUITE_P(Rules, LineReading, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Reads the whole file and returns the number of the error raised, or 0 if the end was reached
// without one.
int error_of_reading(const std::string& bytes, std::size_t buffer_size) {
  testing::MemoryHostFiles host;
  host.add_file("/IN.TXT", bytes);
  Channels channels(host, buffer_size);
  channels.open_for_input("\\IN.TXT", 1);
  try {
    while (!channels.at_end(1)) channels.read_line(1);
  } catch (const RunError& error) {
    return error.number;
  }
  return 0;
}

TEST(LineReading, LineOverTheTextLimitIsIllegal) {
  // With 7 a long line is gathered over thousands of refills; with 40000 it fits the buffer whole.
  for (const std::size_t buffer_size : {std::size_t{7}, std::size_t{40000}}) {
    EXPECT_EQ(error_of_reading(std::string(32768, 'x') + "\r\n", buffer_size),
              kIllegalFunctionCall);
    // Reaching the end of the file does not excuse the length.
    EXPECT_EQ(error_of_reading(std::string(32768, 'x'), buffer_size), kIllegalFunctionCall);
    // Stored line feeds count: neither half passes 32767 alone, but together they make 40000.
    EXPECT_EQ(error_of_reading(std::string(20000, '\n') + std::string(20000, 'x'), buffer_size),
              kIllegalFunctionCall);
    // Exactly at the limit is legal, as the CR LF is not counted.
    EXPECT_EQ(error_of_reading(std::string(32767, 'x') + "\r\n", buffer_size), 0);
  }
}

TEST(LineReading, HostIsCalledOncePerBuffer) {
  testing::MemoryHostFiles host;
  std::string bytes;
  while (bytes.size() < 10 * 1024) bytes += "a line of the callers log\r\n";
  // A whole multiple of the buffer size, so the tenth read is full and only an eleventh can find
  // the end.
  bytes.resize(10 * 1024);
  host.add_file("/LOG.TXT", bytes);
  Channels channels(host, 1024);
  channels.open_for_input("\\LOG.TXT", 1);
  while (!channels.at_end(1)) channels.read_line(1);
  EXPECT_EQ(host.read_calls(), 11);  // ten full buffers and the one that meets the end
}

TEST(LineReading, NothingAfterTheEndMarkIsRead) {
  testing::MemoryHostFiles host;
  host.add_file("/IN.TXT", "abc\x1a" + std::string(100, 'x'));
  // The first read covers offsets 0 to 3, end mark included; a second would start at 4 and run
  // into the fault.
  host.fail_reads_at("/IN.TXT", 5);
  Channels channels(host, 4);
  channels.open_for_input("\\IN.TXT", 1);
  EXPECT_EQ(channels.read_line(1), "abc");
  EXPECT_TRUE(channels.at_end(1));
  EXPECT_EQ(host.read_calls(), 1);
}

TEST(LineReading, ReadFaultIsADeviceError) {
  testing::MemoryHostFiles host;
  host.add_file("/IN.TXT", "first\r\nsecond\r\n");
  // The first 8 bytes hold "first", its line end and the "s" of the next line, so the fault shows
  // only in the second read_line.
  host.fail_reads_at("/IN.TXT", 9);
  Channels channels(host, 8);
  channels.open_for_input("\\IN.TXT", 1);
  EXPECT_EQ(channels.read_line(1), "first");
  try {
    channels.read_line(1);
    ADD_FAILURE() << "no error";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number, kDeviceIoError);
  }
}

TEST(LineReading, LineStaysValidWhileOtherChannelsAreUsed) {
  testing::MemoryHostFiles host;
  host.add_file("/A.TXT", "from a\r\n");
  host.add_file("/B.TXT", "from b\r\n");
  // Smaller than either line, so each has to be put together across refills.
  Channels channels(host, 4);
  channels.open_for_input("\\A.TXT", 1);
  channels.open_for_input("\\B.TXT", 2);
  // Kept as a view on purpose: if channels shared their line storage, reading channel 2 would
  // overwrite it before the comparison.
  const std::string_view a = channels.read_line(1);
  const std::string_view b = channels.read_line(2);
  EXPECT_EQ(a, "from a");
  EXPECT_EQ(b, "from b");
}

}  // namespace
}  // namespace orbelin
