// The channel table: writing, columns and tabs, the order and numbers of its errors, and what a
// failing write leaves behind.
#include "textio/channels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/run_error.h"
#include "support/error_raised.h"
#include "support/host_files_in.h"
#include "support/memory_host_files.h"
#include "support/temp_dir.h"

namespace orbelin {
namespace {

using namespace std::string_literals;

// Drives the channel table through an in-memory host, so that the bytes in a file, the number of
// host writes and a full disk can be checked exactly. A table of write cases feeds one
// parameterized test, and separate tests cover buffering, a full disk and closing. The error cases
// run one after another on a fixture's shared channels, so each relies on the earlier ones having
// left the table as it was. The last test works in a real directory, because it depends on
// symbolic links.
struct WriteCase {
  const char* name;
  std::vector<std::string> texts;  // written with write_text
  std::optional<int> tab;          // then tab_to(*tab)
  std::string expected;
};

// Expected blanks follow from two different wraps. A tab target wraps at 255: 256 becomes column 1
// and 300 becomes column 45, hence 44 blanks. The column count wraps at 256: after 256 blanks it
// is back at the start, so tabbing to 3 adds two more, 258 in all. In the escape sequence only the
// seven characters after the escape byte count, which leaves column 8 and two blanks to reach 10.
const std::vector<WriteCase> kWriteCases = {
    {"NothingWrittenLeavesEmptyFile", {}, std::nullopt, ""},
    {"TabToOneAtStartWritesNothing", {}, 1, ""},
    {"TabFromStartWritesNMinusOneBlanks", {}, 9, std::string(8, ' ')},
    {"TabToTheWidth", {}, 255, std::string(254, ' ')},
    {"TabTargetWrapsAtTheWidth", {}, 256, ""},
    {"TabTargetWrapsPastTheWidth", {}, 300, std::string(44, ' ')},
    {"TabBelowOneMeansColumnOne", {"ab"}, -5, "ab\r\n"},
    {"TabBackwardsStartsANewLine", {"abcdef"}, 3, "abcdef\r\n  "},
    {"TabToTheCurrentColumnWritesNothing", {"abc"}, 4, "abc"},
    {"EscapeSequenceTakesOneColumnOnlyForPrintables", {"\x1b[40;30m"}, 10, "\x1b[40;30m  "},
    {"CarriageReturnResetsTheColumn", {"abcdef\rxy"}, 5, "abcdef\rxy  "},
    {"LineFeedAndControlBytesLeaveTheColumn", {"ab\n\t\x01"}, 4, "ab\n\t\x01 "},
    {"HighBytesTakeAColumn", {"\xb0\xb1"}, 4, "\xb0\xb1 "},
    {"ColumnCountsModulo256", {std::string(256, ' ')}, 3, std::string(258, ' ')},
    {"BytesGoOutUnchanged", {"\0\x1a\xff\r\n"s}, std::nullopt, "\0\x1a\xff\r\n"s},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WriteCase; without it a failure would print the struct's raw bytes.
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

// Its cases are registered as Rules/Writing, so the plain TEST(Writing, ...) tests below form a
// separate suite that does not use this fixture.
class Writing : public ::testing::TestWithParam<WriteCase> {};

TEST_P(Writing, BytesAndColumns) {
  // The same bytes must come out wherever the buffer happens to fill: at each byte, in the middle
  // of a text, or not before the close.
  for (const std::size_t buffer_size : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    testing::MemoryHostFiles host;
    Channels channels(host, buffer_size);
    channels.open_for_output("\\OUT.TXT", 1);
    for (const std::string& text : GetParam().texts) channels.write_text(1, text);
    if (GetParam().tab) channels.tab_to(1, *GetParam().tab);
    // Closing comes before the comparison because text still in the buffer reaches the host only
    // then.
    channels.close_channel(1);
    EXPECT_EQ(host.contents("/OUT.TXT"), GetParam().expected) << "buffer " << buffer_size;
  }
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, Writing, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Writing, WriteLineEndsWithCrLfAndResetsTheColumn) {
  testing::MemoryHostFiles host;
  Channels channels(host);
  channels.open_for_output("\\OUT.TXT", 1);
  channels.write_line(1, "");
  channels.write_text(1, "Calls :");
  channels.write_line(1, " 12 ");
  // The line end has put the column back to 1, so column 3 is two blanks away on the new line.
  channels.tab_to(1, 3);
  channels.close_all();
  EXPECT_EQ(host.contents("/OUT.TXT"), "\r\nCalls : 12 \r\n  ");
}

TEST(Writing, HostIsCalledOncePerFullBuffer) {
  testing::MemoryHostFiles host;
  Channels channels(host, 1000);
  channels.open_for_output("\\OUT.TXT", 1);
  for (int i = 0; i < 1000; ++i) channels.write_line(1, "12345678");  // 10,000 bytes
  // Each line is ten bytes with its CR LF, so 100 lines fill the buffer. Nine full buffers have
  // gone out when the loop ends; the tenth, though full, waits for the close.
  EXPECT_EQ(host.write_calls(), 9);
  channels.close_channel(1);
  EXPECT_EQ(host.write_calls(), 10);
  EXPECT_EQ(host.contents("/OUT.TXT").size(), 10000u);
}

TEST(Writing, DiskFullClosesTheFileWithWhatReachedItAndFreesTheChannel) {
  testing::MemoryHostFiles host;
  host.fill_disk_after(20);
  Channels channels(host, 16);
  channels.open_for_output("\\OUT.TXT", 1);
  int error = 0;
  // Buffering delays the failure past the line that first exceeds the disk, so the loop runs until
  // an error appears. Ten lines make 120 bytes, far more than the 20 on disk and the 16 in the
  // buffer together.
  for (int i = 0; i < 10 && error == 0; ++i) {
    error = testing::error_raised_by([&] { channels.write_line(1, "0123456789"); });
  }
  EXPECT_EQ(error, kDiskFull);
  // The file keeps the part of the failed write that still fitted: 12 bytes of the first line and
  // 8 of the second make 20.
  EXPECT_EQ(host.contents("/OUT.TXT"), "0123456789\r\n01234567");
  EXPECT_EQ(testing::error_raised_by([&] { channels.write_text(1, "x"); }), kBadFileNameOrNumber);
  // The failed write closed the channel: closing all writes nothing more (the memory host would
  // fail the test on a write to a closed file).
  EXPECT_EQ(testing::error_raised_by([&] { channels.close_all(); }), 0);
  EXPECT_EQ(host.contents("/OUT.TXT").size(), 20u);
}

TEST(Writing, DiskFullAtCloseFreesTheChannel) {
  testing::MemoryHostFiles host;
  host.fill_disk_after(3);
  Channels channels(host);
  channels.open_for_output("\\OUT.TXT", 2);
  // Six bytes with the line end, too few to fill the default buffer, so this call succeeds and the
  // full disk shows only at the close.
  channels.write_line(2, "abcd");
  EXPECT_EQ(testing::error_raised_by([&] { channels.close_channel(2); }), kDiskFull);
  EXPECT_EQ(host.contents("/OUT.TXT"), "abc");
  // Had the failed close left channel 2 in use, this open would raise kFileAlreadyOpen.
  EXPECT_EQ(testing::error_raised_by([&] { channels.open_for_output("\\OTHER.TXT", 2); }), 0);
}

TEST(Writing, CloseAllWritesOutEveryChannel) {
  testing::MemoryHostFiles host;
  Channels channels(host);
  channels.open_for_output("\\A.TXT", 1);
  channels.open_for_output("\\B.TXT", 255);
  channels.write_text(1, "a");
  channels.write_text(255, "b");
  channels.close_all();
  EXPECT_EQ(host.contents("/A.TXT"), "a");
  EXPECT_EQ(host.contents("/B.TXT"), "b");
}

// Channel 1 open for input on IN.TXT, channel 2 for output on OUT.TXT, in /bbs.
class ChannelErrors : public ::testing::Test {
 protected:
  ChannelErrors() : channels_(host_) {
    host_.set_working_directory("/bbs");
    host_.add_file("/bbs/IN.TXT", "line\r\n");
    host_.add_file("/bbs/OTHER.TXT", "");
    channels_.open_for_input("IN.TXT", 1);
    channels_.open_for_output("OUT.TXT", 2);
  }
  // Must stay declared before channels_, which is constructed from it; members are initialised in
  // the order of declaration.
  testing::MemoryHostFiles host_;
  Channels channels_;
};

// Some cases break two rules at once to show which is checked first. A+B reports the bad name even
// for channel 0 or the open channel 1, and D:X reports the drive before the open channel, but
// scrn: on channel 0 reports the channel.
TEST_F(ChannelErrors, NumbersInTheirOrder) {
  struct Case {
    const char* what;
    std::function<void(Channels&)> operation;
    int error;
  };
  const std::vector<Case> cases = {
      {"read a channel not open", [](Channels& c) { c.read_line(3); }, kBadFileNameOrNumber},
      {"read channel 0", [](Channels& c) { c.read_line(0); }, kBadFileNameOrNumber},
      {"test channel 256", [](Channels& c) { c.at_end(256); }, kBadFileNameOrNumber},
      {"write a channel not open", [](Channels& c) { c.write_text(3, "x"); }, kBadFileNameOrNumber},
      {"tab a channel not open", [](Channels& c) { c.tab_to(3, 5); }, kBadFileNameOrNumber},
      {"read an output channel", [](Channels& c) { c.read_line(2); }, kBadFileMode},
      {"test an output channel", [](Channels& c) { c.at_end(2); }, kBadFileMode},
      {"write an input channel", [](Channels& c) { c.write_line(1, "x"); }, kBadFileMode},
      {"tab an input channel", [](Channels& c) { c.tab_to(1, 5); }, kBadFileMode},
      {"open an open channel", [](Channels& c) { c.open_for_input("OTHER.TXT", 1); },
       kFileAlreadyOpen},
      {"open channel 0", [](Channels& c) { c.open_for_input("OTHER.TXT", 0); },
       kBadFileNameOrNumber},
      {"open channel 256", [](Channels& c) { c.open_for_output("NEW.TXT", 256); },
       kBadFileNameOrNumber},
      {"empty name", [](Channels& c) { c.open_for_input("", 3); }, kBadFileNameOrNumber},
      {"bad name before bad channel", [](Channels& c) { c.open_for_input("A+B", 0); },
       kBadFileName},
      {"bad name before open channel", [](Channels& c) { c.open_for_input("A+B", 1); },
       kBadFileName},
      {"missing drive before open channel", [](Channels& c) { c.open_for_input("D:X", 1); },
       kDeviceUnavailable},
      {"device name", [](Channels& c) { c.open_for_output("LPT1:", 3); }, kDeviceUnavailable},
      {"bad channel before device name", [](Channels& c) { c.open_for_input("scrn:", 0); },
       kBadFileNameOrNumber},
      {"output onto a file open for input", [](Channels& c) { c.open_for_output("in.txt", 3); },
       kFileAlreadyOpen},
      {"output onto a file open for output",
       [](Channels& c) { c.open_for_output("C:\\BBS\\Out.Txt", 3); }, kFileAlreadyOpen},
      {"missing input file", [](Channels& c) { c.open_for_input("NONE.TXT", 3); }, kFileNotFound},
      {"missing directory", [](Channels& c) { c.open_for_input("NONE\\IN.TXT", 3); },
       kPathNotFound},
      {"directory for input", [](Channels& c) { c.open_for_input("..\\BBS", 3); },
       kPathFileAccessError},
      {"root of another drive", [](Channels& c) { c.open_for_output("D:\\X.TXT", 3); },
       kPathNotFound},
  };
  for (const Case& c : cases)
    EXPECT_EQ(testing::error_raised_by([&] { c.operation(channels_); }), c.error) << c.what;
}

TEST_F(ChannelErrors, ClosingWhatIsNotOpenDoesNothing) {
  // Closing ignores even numbers that opening refuses, such as 0 and 256.
  for (const int channel : {-1, 0, 3, 255, 256, 40000}) channels_.close_channel(channel);
  channels_.close_all();
  channels_.close_all();
  channels_.close_channel(1);
  EXPECT_EQ(testing::error_raised_by([&] { channels_.read_line(1); }), kBadFileNameOrNumber);
}

TEST_F(ChannelErrors, InputCanBeOpenedTwice) {
  channels_.open_for_input("in.txt", 3);
  // Each channel keeps its own reading position: taking the line through channel 3 leaves it
  // unread on channel 1.
  EXPECT_EQ(channels_.read_line(3), "line");
  EXPECT_EQ(channels_.read_line(1), "line");
}

// On the real file system, where files have identities: an output never lands on a file the
// table has read, whatever name leads there, at its open or, should a link appear meanwhile, at
// its close.
TEST(OutputIdentity, AFileReadIsNeverWrittenUnderAnotherName) {
  testing::TempDir dir;
  dir.write("CALLERS.LOG", "the log");
  testing::HostFilesIn host(dir.path());
  Channels channels(host);
  channels.open_for_input("CALLERS.LOG", 1);
  channels.close_channel(1);
  std::filesystem::create_symlink(dir / "CALLERS.LOG", dir / "ORBELIN.SOP");

  // Number 0 stands for no error, so the checks below fail if the open succeeds. The error is
  // caught here, not through error_raised_by, because its reason and DOS name are checked too.
  RunError refused(0, Location());
  try {
    channels.open_for_output("ORBELIN.SOP", 1);
  } catch (const RunError& error) {
    refused = error;
  }
  EXPECT_EQ(refused.number, kPathFileAccessError);
  EXPECT_EQ(refused.reason, "it is CALLERS.LOG, read by this run");
  EXPECT_EQ(refused.dos_name, "ORBELIN.SOP");

  channels.open_for_output("ORBELIN.BBS", 1);
  channels.write_text(1, "report");
  // Creating the link throws if the name already exists, so the test also requires that opening
  // ORBELIN.BBS has not yet put a file there. The close must then notice where the name now leads.
  std::filesystem::create_symlink(dir / "CALLERS.LOG", dir / "ORBELIN.BBS");
  EXPECT_EQ(testing::error_raised_by([&] { channels.close_channel(1); }), kPathFileAccessError);
  EXPECT_EQ(dir.read("CALLERS.LOG"), "the log");
}

}  // namespace
}  // namespace orbelin
