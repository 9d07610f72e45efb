// ORBELIN.BBS: the labelled report of the run's statistics.
#include "stats/report_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stats/statistics_scene.h"
#include "support/crlf_lines.h"

namespace orbelin::testing {
namespace {

class ReportFile : public StatisticsScene {
 protected:
  // The report as the call leaves it on disk: it closes its own channel.
  std::string write(const CallerStats& stats) {
    write_report_file(report_lines(stats), channels_);
    return dir_.read("ORBELIN.BBS");
  }
};

TEST_F(ReportFile, WorkedExampleIsWrittenByteForByte) {
  const std::string expected = worked_example_file("ORBELIN.BBS");
  ASSERT_EQ(expected.size(), 903u);
  EXPECT_EQ(write(worked_example_stats()), expected);
}

TEST_F(ReportFile, LabelsAreJoinedDirectlyToStampsAndNumbers) {
  CallerStats stats;  // every count zero
  stats.start = {"12:00", "  1-2-1993  "};
  stats.unknown_speed_calls = -5;
  stats.downloads = 10000000;
  const std::vector<std::string> lines = crlf_lines(write(stats));
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[4], "Started :12:00");
  EXPECT_EQ(lines[5], "On...  :  1-2-1993  ");
  EXPECT_EQ(lines[6], "Total Callers  : 0 ");
  EXPECT_EQ(lines[14], "Downloads  : 1E+07 ");
  EXPECT_EQ(lines[23], "Number of callers at an unknown or higher baud  :-5 ");
  EXPECT_EQ(lines[24], "Dropped to DOS  : 0 ");
}

TEST_F(ReportFile, LongerStaleReportIsReplacedAndChannelIsFreed) {
  dir_.write("ORBELIN.BBS", std::string(5000, 'x') + "\r\n");
  EXPECT_EQ(write(worked_example_stats()), worked_example_file("ORBELIN.BBS"));
  // Channel 1 was closed: the next step can open it again.
  channels_.open_for_input("ORBELIN.BBS", 1);
  EXPECT_EQ(channels_.read_line(1),
            std::string(26, ' ') + "OrbelinTally v1.0" + std::string(36, ' '));
  channels_.close_all();
}

}  // namespace
}  // namespace orbelin::testing
