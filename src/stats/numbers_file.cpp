#include "stats/numbers_file.h"

#include "textio/channels.h"

namespace orbelin {

namespace {

constexpr int kChannel = 1;

}  // namespace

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
