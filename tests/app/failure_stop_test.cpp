#include "app/failure_stop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "support/error_raised.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"

namespace orbelin {
namespace {

class RecordingTerminal final : public Terminal {
 public:
  RecordingTerminal(bool input, bool output) : input_(input), output_(output) {}
  bool input_is_terminal() const override { return input_; }
  bool output_is_terminal() const override { return output_; }
  void write(std::string_view bytes) override { written += bytes; }
  void set_echo(bool) override {}
  void wait_for_key() override { written += "<key>"; }
  std::string written;

 private:
  bool input_;
  bool output_;
};

RunError error_here(int number, Location where = Location::current()) {
  return RunError{number, where};
}

TEST(FailureReport, NamesMessageModuleAndAddress) {
  const std::string report = failure_report(error_here(kFileNotFound));
  EXPECT_EQ(report.substr(0, report.size() - 4),
            "File not found in module ORBELIN  at address 1F00:");
  EXPECT_EQ(report.find_first_not_of("0123456789ABCDEF", report.size() - 4), std::string::npos);
}

TEST(FailureReport, NumbersWithoutMessageAreUnprintable) {
  for (const int number : {1, 7, 100, 255}) {
    EXPECT_EQ(failure_report(error_here(number)).substr(0, 17), "Unprintable error") << number;
  }
}

TEST(FailureReport, AddressTellsStatementsApartAndRepeatsForTheSameOne) {
  const RunError first = error_here(kDiskFull);
  const RunError second = error_here(kDiskFull);
  EXPECT_NE(statement_address(first.where), statement_address(second.where));
  EXPECT_EQ(statement_address(first.where), statement_address(RunError{5, first.where}.where));
}

TEST(FailureStop, RedirectedOutputGetsTheReportLineAloneAndTheErrorNumber) {
  RecordingTerminal terminal(false, false);
  Console console(terminal);
  Channels channels(posix_host_files());
  const RunError error = error_here(kPathNotFound);
  EXPECT_EQ(failure_stop(error, console, channels, terminal), kPathNotFound);
  EXPECT_EQ(terminal.written, "\r\n" + failure_report(error) + "\r\n");
}

TEST(FailureStop, InteractiveConsolePromptsAndWaitsForOneKey) {
  RecordingTerminal terminal(true, true);
  Console console(terminal);
  Channels channels(posix_host_files());
  const RunError error = error_here(kInputPastEndOfFile);
  failure_stop(error, console, channels, terminal);
  EXPECT_NE(terminal.written.find("\r\n\r\nHit any key to return to system<key>\r\n"),
            std::string::npos);
}

TEST(FailureStop, DropsUnfinishedOutputsAndFreesEveryChannel) {
  testing::TempDir dir;
  dir.write("OLD.TXT", "the earlier run's");
  RecordingTerminal terminal(false, false);
  Console console(terminal);
  Channels channels(posix_host_files());
  const testing::ScopedWorkingDirectory in_dir(dir.path());
  channels.open_for_output("OLD.TXT", 1);
  channels.open_for_output("NEW.TXT", 2);
  channels.write_line(1, std::string(Channels::kDefaultBufferSize + 1, 'x'));  // reaches the disk
  channels.write_text(2, "buffered");
  EXPECT_EQ(failure_stop(error_here(kDeviceIoError), console, channels, terminal), kDeviceIoError);
  EXPECT_EQ(dir.read("OLD.TXT"), "the earlier run's");
  EXPECT_FALSE(dir.exists("NEW.TXT"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
      << "no temporary file is left";
  for (const int channel : {1, 2}) {
    EXPECT_EQ(testing::error_raised_by([&] { channels.write_text(channel, "z"); }),
              kBadFileNameOrNumber)
        << "channel " << channel << " is free again";
  }
}

}  // namespace
}  // namespace orbelin
