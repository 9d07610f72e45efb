#include "stats/numbers_file.h"

#include "console/console.h"
#include "textio/channels.h"

namespace orbelin {

namespace {

constexpr int kChannel = 1;

}  // namespace

void write_numbers_file(const CallerStats& stats, Console& console, Channels& channels) {
  console.show_status("          Writing to ORBELIN.SOP          ");
  channels.open_for_output("ORBELIN.SOP", kChannel);
  for (const std::string& line : numbers_file_lines(kEvents, stats)) {
    channels.write_line(kChannel, line);
  }
}

NumbersFileLines read_numbers_file(Console& console, Channels& channels) {
  console.show_status("         Reading from ORBELIN.SOP         ");
  // The name differs in case from the one written; file names are matched without regard to it.
  channels.open_for_input("ORBelin.SOP", kChannel);
  NumbersFileLines numbers;
  for (std::string& slot : numbers.lines) slot = channels.read_line(kChannel);
  return numbers;
}

}  // namespace orbelin
