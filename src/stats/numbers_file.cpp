#include "stats/numbers_file.h"

#include "stats/statistics_lines.h"
#include "textio/channels.h"
#include "textio/number_text.h"

namespace orbelin {

namespace {

constexpr int kChannel = 1;

}  // namespace

NumbersFileLines numbers_file_lines(const CallerStats& stats) {
  NumbersFileLines numbers;
  numbers.lines[0] = stats.start.time;
  numbers.lines[1] = stats.start.date;
  std::size_t i = 2;
  for (const StatisticsLine& line : kStatisticsLines) {
    numbers.lines[i++] = number_text(stats.*line.count);
  }
  return numbers;
}

void write_numbers_file(const NumbersFileLines& numbers, Channels& channels) {
  channels.open_for_output("ORBELIN.SOP", kChannel);
  for (const std::string& line : numbers.lines) channels.write_line(kChannel, line);
}

NumbersFileLines read_numbers_file(Channels& channels) {
  // The name differs in case from the one written; file names are matched without regard to it.
  channels.open_for_input("ORBelin.SOP", kChannel);
  NumbersFileLines numbers;
  for (std::string& slot : numbers.lines) slot = channels.read_line(kChannel);
  return numbers;
}

}  // namespace orbelin
