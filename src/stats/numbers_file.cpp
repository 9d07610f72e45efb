#include "stats/numbers_file.h"

#include "textio/channels.h"
#include "textio/number_text.h"

namespace orbelin {

namespace {

constexpr int kChannel = 1;

}  // namespace

std::vector<std::string> numbers_file_lines(std::span<const Event> table,
                                            const CallerStats& stats) {
  std::vector<std::string> lines = {stats.start.time, stats.start.date};
  for (const Event& event : table) {
    if (event.shown()) lines.push_back(number_text(stats.*event.count));
  }
  return lines;
}

void write_numbers_file(const std::vector<std::string>& lines, Channels& channels) {
  channels.open_for_output(kNumbersFileName, kChannel);
  for (const std::string& line : lines) channels.write_line(kChannel, line);
}

NumbersFileLines read_numbers_file(Channels& channels) {
  // The name differs in case from the one written; file names are matched without regard to it.
  channels.open_for_input("ORBelin.SOP", kChannel);
  NumbersFileLines numbers;
  for (std::string& slot : numbers.lines) slot = channels.read_line(kChannel);
  return numbers;
}

}  // namespace orbelin
