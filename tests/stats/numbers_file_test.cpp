// ORBELIN.SOP: written with the run's statistics, then read back line by line for the bulletins.
#include "stats/numbers_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/run_error.h"
#include "stats/statistics_scene.h"
#include "support/crlf_lines.h"

namespace orbelin::testing {
namespace {

// Takes a CallerStats through numbers_file_lines and write_numbers_file to ORBELIN.SOP, and back
// through read_numbers_file into numbered slots. Both helpers use the scene's one channel table
// and close all its channels before they return, so a test can write and then read the same name.
// Expected text comes from the worked example's fixture or is built line by line in the test.
class NumbersFile : public StatisticsScene {
 protected:
  std::string write(const CallerStats& stats) {
    write_numbers_file(numbers_file_lines(kEvents, stats), channels_);
    channels_.close_all();
    return dir_.read("ORBELIN.SOP");
  }
  NumbersFileLines read_back() {
    NumbersFileLines numbers = read_numbers_file(channels_);
    channels_.close_all();
    return numbers;
  }
};

TEST_F(NumbersFile, WorkedExampleIsWrittenByteForByteAndReadBackUntrimmed) {
  const std::string expected = worked_example_file("ORBELIN.SOP");
  ASSERT_EQ(expected.size(), 123u);
  EXPECT_EQ(write(worked_example_stats()), expected);

  const NumbersFileLines numbers = read_back();
  const std::vector<std::string> lines = crlf_lines(expected);
  ASSERT_EQ(lines.size(), 21u);
  // Slots count from 1 and the vector from 0.
  for (int i = 1; i <= 21; ++i) EXPECT_EQ(numbers.slot(i), lines[i - 1]) << "slot " << i;
  EXPECT_EQ(numbers.slot(1), " 14:05:33 ");
  EXPECT_EQ(numbers.slot(3), " 42 ");
}

TEST_F(NumbersFile, CountsAndStampsAreWrittenAsTheyStand) {
  CallerStats stats;  // every count zero
  stats.start = {"  9:05:07 ", ""};
  std::string expected = "  9:05:07 \r\n\r\n";
  for (int line = 3; line <= 21; ++line) expected += " 0 \r\n";
  EXPECT_EQ(write(stats), expected);

  // Eight digits are too many to print plainly, so this becomes 1E+07, and 16777216 is rounded to
  // seven significant digits. A negative count has its sign where others have a leading blank.
  stats.callers = 10000000;
  stats.unknown_speed_calls = -3;
  stats.dos_drops = 16777216;
  const std::vector<std::string> lines = crlf_lines(write(stats));
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[2], " 1E+07 ");
  EXPECT_EQ(lines[19], "-3 ");
  EXPECT_EQ(lines[20], " 1.677722E+07 ");
}

TEST_F(NumbersFile, LongerStaleFileIsReplacedAndReadBackGivesThisRun) {
  std::string stale;
  // Forty lines against the twenty-one written, so a leftover tail would show.
  for (int i = 0; i < 40; ++i) stale += " 123456789 stale line \r\n";
  dir_.write("ORBELIN.SOP", stale);

  EXPECT_EQ(write(worked_example_stats()), worked_example_file("ORBELIN.SOP"));
  const NumbersFileLines numbers = read_back();
  EXPECT_EQ(numbers.slot(2), " 03-21-93");
  EXPECT_EQ(numbers.slot(21), " 2 ");
}

TEST_F(NumbersFile, ReadBackTakesTwentyOneLinesAsTextWhateverTheyHold) {
  std::string file;
  // Filled up to 23 lines below, two more than are read; the surplus raises no error, and text
  // that is no number is kept as it stands.
  std::vector<std::string> lines = {"", "  padded  ", "not a number", "-7 "};
  while (lines.size() < 23) lines.push_back(" " + std::to_string(lines.size()) + " ");
  for (const std::string& line : lines) file += line + "\r\n";
  dir_.write("orbelin.sop", file);  // another program's spelling of the name

  const NumbersFileLines numbers = read_back();
  for (int i = 1; i <= 21; ++i) EXPECT_EQ(numbers.slot(i), lines[i - 1]) << "slot " << i;
}

TEST_F(NumbersFile, ReadBackStopsOnMissingOrShortFile) {
  struct Case {
    const char* what;
    bool present;
    int lines;
    int error;
  };
  // Twenty lines are one short, so the reader runs past the end at the twenty-first.
  for (const Case& c :
       {Case{"missing", false, 0, kFileNotFound}, Case{"empty", true, 0, kInputPastEndOfFile},
        Case{"20 lines", true, 20, kInputPastEndOfFile}}) {
    // Hides nothing of the fixture's: each case gets its own folder and channel table, so no file
    // carries over.
    TempDir dir;
    HostFilesIn host(dir.path());
    Channels channels(host);
    if (c.present) {
      std::string file;
      for (int i = 0; i < c.lines; ++i) file += " 1 \r\n";
      dir.write("ORBELIN.SOP", file);
    }
    try {
      read_numbers_file(channels);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number, c.error) << c.what;
    }
    channels.close_all();
  }
}

}  // namespace
}  // namespace orbelin::testing
