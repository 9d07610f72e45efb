// What the tests of the statistics files share: a scratch directory, a channel table over the
// real file system that finds its names in the scratch directory, and the statistics of the worked
// example (whose files are fixtures under tests/data).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "log/caller_stats.h"
#include "support/host_files_in.h"
#include "support/temp_dir.h"
#include "textio/channels.h"

namespace orbelin::testing {

class StatisticsScene : public ::testing::Test {
 protected:
  TempDir dir_;
  HostFilesIn host_{dir_.path()};
  Channels channels_{host_};
};

inline std::string worked_example_file(const std::string& name) {
  return read_file(std::string(ORBELIN_TEST_DATA) + "/worked_example/expected/" + name);
}

inline CallerStats worked_example_stats() {
  CallerStats stats;
  stats.start = {" 14:05:33 ", " 03-21-93"};
  stats.callers = 42;
  stats.ansi_selections = 30;
  stats.new_users = 5;
  stats.password_failures = 3;
  stats.door_runs = 12;
  stats.private_messages = 4;
  stats.public_messages = 9;
  stats.deleted_messages = 2;
  stats.downloads = 17;
  stats.uploads = 6;
  stats.bbs_list_additions = 1;
  stats.sysop_comments = 3;
  stats.chat_requests = 7;
  stats.calls_300 = 1;
  stats.calls_1200 = 2;
  stats.calls_2400 = 25;
  stats.calls_9600 = 9;
  stats.speed_lines = 37;
  stats.dos_drops = 2;
  stats.unknown_speed_calls = 5;
  return stats;
}

}  // namespace orbelin::testing
