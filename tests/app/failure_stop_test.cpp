/*
 * Checks how a run-time error becomes the text a user sees and the number the program returns.
 * `failure_report` and `failure_diagnostic` are first tested as plain text, and
 * `statement_address` as a value derived from the place of the error. `failure_stop` is then run
 * against a fake terminal and real channels, which shows the order it keeps: channels are dropped,
 * then the closing callback runs, then warnings and diagnostic go out, and only then is a key
 * awaited.
 */
#include "app/failure_stop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/error_raised.h"
#include "support/fake_terminal.h"
#include "support/host_files_in.h"
#include "support/temp_dir.h"
#include "textio/channels.h"

namespace orbelin {
namespace {

// The default argument is evaluated where the function is called, so each error carries its
// caller's line and not this one. Calling `Location::current()` in the body would give them all
// the same address.
RunError error_here(int number, Location where = Location::current()) {
  return RunError{number, where};
}

TEST(FailureReport, NamesMessageModuleAndAddress) {
  const std::string report = failure_report(error_here(kFileNotFound));
  // The last four characters depend on the line of the call above, so they are cut off here and
  // only checked to be upper-case hexadecimal digits below.
  EXPECT_EQ(report.substr(0, report.size() - 4),
            "File not found in module ORBELIN  at address 1F00:");
  EXPECT_EQ(report.find_first_not_of("0123456789ABCDEF", report.size() - 4), std::string::npos);
}

TEST(FailureReport, NumbersWithoutMessageAreUnprintable) {
  for (const int number : {1, 7, 100, 255}) {
    // 17 is the length of "Unprintable error"; the module and address that follow are left out of
    // the comparison.
    EXPECT_EQ(failure_report(error_here(number)).substr(0, 17), "Unprintable error") << number;
  }
}

TEST(FailureReport, AddressTellsStatementsApartAndRepeatsForTheSameOne) {
  const RunError first = error_here(kDiskFull);
  // Must stay on a line of its own: the address is made from file and line, so two calls on one
  // line would share it.
  const RunError second = error_here(kDiskFull);
  EXPECT_NE(statement_address(first.where), statement_address(second.where));
  // The error number differs and the place is the same, which shows that the number plays no part
  // in the address.
  EXPECT_EQ(statement_address(first.where), statement_address(RunError{5, first.where}.where));
}

// Compilers disagree on the column of a call, so a location that held one would give a g++ and
// a clang build different addresses for the same stop.
template <typename T>
concept HoldsColumn = requires(const T& where) {
  where.column();
};
// The member is asked for through a template, so a type without it makes the concept false; asking
// `Location` directly would not compile.
static_assert(!HoldsColumn<Location>, "the address must come from file and line alone");

TEST(FailureReport, AddressComesFromTheFilesBaseNameAndLineAlone) {
  // The values users quote from this version: they must not change with the build.
  struct Case {
    const char* file;
    unsigned line;
    std::uint16_t address;
  };
  const Case cases[] = {
      {"src/textio/channels.cpp", 52, 0x3C33},
      {"/build/tree/src/textio/channels.cpp", 52, 0x3C33},
      {"channels.cpp", 52, 0x3C33},
      {"src/log/site_config.cpp", 12, 0x87C3},
  };
  // The first three cases differ only in the folders before `channels.cpp` and must agree, so a
  // build in another directory reports the same address.
  for (const Case& c : cases) {
    EXPECT_EQ(statement_address(Location::current(c.file, c.line)), c.address)
        << c.file << ":" << c.line;
  }
}

TEST(FailureDiagnostic, NamesWhatFailedAndLeavesOutWhatIsNotKnown) {
  struct Case {
    const char* dos_name;
    const char* host_path;
    const char* reason;
    const char* line;
  };
  const Case cases[] = {
      {"LOGS\\CALLERS.LOG", "/srv/bbs/LOGS/CALLERS.LOG", "No such file or directory",
       "orbelin: reading the callers log: 'LOGS\\CALLERS.LOG' ('/srv/bbs/LOGS/CALLERS.LOG'): No "
       "such file or directory"},
      {"LOGS\\CALLERS.LOG", "", "No such file or directory",
       "orbelin: reading the callers log: 'LOGS\\CALLERS.LOG': No such file or directory"},
      {"", "/srv/bbs/LOGS", "Not a directory",
       "orbelin: reading the callers log: '/srv/bbs/LOGS': Not a directory"},
      {"LOGS\\CALLERS.LOG", "/srv/bbs/LOGS/CALLERS.LOG", "",
       "orbelin: reading the callers log: 'LOGS\\CALLERS.LOG' ('/srv/bbs/LOGS/CALLERS.LOG'): "
       "Input past end of file"},
      {"", "", "", "orbelin: reading the callers log: Input past end of file"},
  };
  for (const Case& c : cases) {
    // An empty string stands for a part that is not known. The location is left at its default
    // because the diagnostic line carries no address.
    RunError error(kInputPastEndOfFile, Location(), c.host_path, c.reason);
    error.dos_name = c.dos_name;
    EXPECT_EQ(failure_diagnostic(error, "reading the callers log"), c.line);
  }
}

TEST(FailureStop, RedirectedOutputGetsTheReportLineAloneAndTheErrorNumber) {
  testing::FakeTerminal terminal(false, false);
  Console console(terminal);
  const std::unique_ptr<HostFiles> host = open_host_files();
  Channels channels(*host);
  const RunError error = error_here(kPathNotFound);
  EXPECT_EQ(failure_stop(error, "reading the callers log", console, channels, terminal),
            kPathNotFound);
  // The whole output is compared, so this also shows that no prompt is written when nobody is
  // there to press a key.
  EXPECT_EQ(terminal.written, "\r\n" + failure_report(error) + "\r\n");
}

TEST(FailureStop, InteractiveConsolePromptsAndWaitsForOneKey) {
  testing::FakeTerminal terminal(true, true);
  Console console(terminal);
  const std::unique_ptr<HostFiles> host = open_host_files();
  Channels channels(*host);
  const RunError error = error_here(kInputPastEndOfFile);
  failure_stop(error, "reading the callers log", console, channels, terminal);
  EXPECT_NE(terminal.written.find("\r\n\r\nHit any key to return to system<key>\r\n"),
            std::string::npos);
}

// The line that names what failed, and the warnings before it, reach standard error before the
// key is awaited, after the channels are closed (when the run lets go of its directory); when
// standard error is the terminal they are drawn below the report, above the prompt.
TEST(FailureStop, SaysWhatFailedOnStandardErrorBeforeTheKeyWait) {
  for (const bool error_on_terminal : {false, true}) {
    SCOPED_TRACE(error_on_terminal ? "standard error is the terminal" : "standard error apart");
    testing::FakeTerminal terminal(true, true);
    terminal.error_is_terminal_here = error_on_terminal;
    Console console(terminal);
    const std::unique_ptr<HostFiles> host = open_host_files();
    Channels channels(*host);
    RunError error(kPathNotFound, Location(), "/srv/bbs/NOSUCH", "No such file or directory");
    error.dos_name = "NOSUCH\\CALLERS.LOG";
    const std::vector<std::string> warnings = {"orbelin: warning: one", "orbelin: warning: two"};
    const std::string diagnostic = failure_diagnostic(error, "reading the callers log");
    const std::string lines = warnings[0] + "\n" + warnings[1] + "\n" + diagnostic + "\n";
    // A starting value the terminal never produces. The check for an empty string below then
    // proves two things: the callback was called, and nothing had reached standard error by that
    // time.
    std::string errors_when_closed = "not closed";
    failure_stop(error, "reading the callers log", console, channels, terminal, warnings,
                 [&] { errors_when_closed = terminal.errors; });
    EXPECT_EQ(errors_when_closed, "");
    const std::size_t prompt = terminal.written.find("Hit any key to return to system<key>");
    // Fatal, since the position is compared further down and `npos` would be greater than anything
    // found.
    ASSERT_NE(prompt, std::string::npos);
    if (!error_on_terminal) {
      EXPECT_EQ(terminal.errors_before_key, lines);
      EXPECT_EQ(terminal.written.find("<error>"), std::string::npos);
      continue;
    }
    EXPECT_NE(terminal.errors_before_key, "");
    EXPECT_LT(terminal.written.find("<error>"), prompt) << terminal.written;
    // Drawn on the rows below the report (row 1, as the screen was never cleared), an empty row
    // between the last of them and the prompt.
    const auto row_text = [&](int row) {
      // Reads a row back from the screen without its trailing blanks. For a blank row
      // `find_last_not_of` gives `npos`, which plus 1 wraps to 0, so the result is an empty
      // string.
      std::string text;
      for (int column = 1; column <= Screen::kColumns; ++column) {
        text += static_cast<char>(console.screen().cell(row, column).character);
      }
      return text.substr(0, text.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(row_text(3), warnings[0]);
    EXPECT_EQ(row_text(4), warnings[1]);
    // The diagnostic is 101 characters long: 80 fill row 5 and 21 go to row 6. The break falls
    // inside the word "such", so trimming the rows loses no blank; another text could break at one
    // and fail here.
    EXPECT_EQ(row_text(5) + row_text(6), diagnostic) << "wrapped at column 80";
    EXPECT_EQ(row_text(7), "");
    // The `<key>` seen in the terminal's record is not part of the screen, so the row ends with
    // the prompt's own words.
    EXPECT_EQ(row_text(8), "Hit any key to return to system");
  }
}

// One output has an earlier version and one does not, and one has outgrown its buffer while the
// other has not. A stop must leave the first file as it was and the second absent in both states.
TEST(FailureStop, DropsUnfinishedOutputsAndFreesEveryChannel) {
  testing::TempDir dir;
  dir.write("OLD.TXT", "the earlier run's");
  testing::FakeTerminal terminal(false, false);
  Console console(terminal);
  testing::HostFilesIn host(dir.path());
  Channels channels(host);
  channels.open_for_output("OLD.TXT", 1);
  channels.open_for_output("NEW.TXT", 2);
  channels.write_line(1, std::string(Channels::kDefaultBufferSize + 1, 'x'));  // reaches the disk
  channels.write_text(2, "buffered");
  EXPECT_EQ(failure_stop(error_here(kDeviceIoError), "", console, channels, terminal),
            kDeviceIoError);
  EXPECT_EQ(dir.read("OLD.TXT"), "the earlier run's");
  EXPECT_FALSE(dir.exists("NEW.TXT"));
  // Counts the directory's entries; the one left is OLD.TXT, so a temporary under any name would
  // be noticed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
      << "no temporary file is left";
  // Writing to a channel that is not open raises this error, which is how the test sees that the
  // stop let go of both.
  for (const int channel : {1, 2}) {
    EXPECT_EQ(testing::error_raised_by([&] { channels.write_text(channel, "z"); }),
              kBadFileNameOrNumber)
        << "channel " << channel << " is free again";
  }
}

}  // namespace
}  // namespace orbelin
