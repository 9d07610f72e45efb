// ORBELIN.SOP: the bare statistics, 21 lines, written for other programs and read back by the run
// to make the bulletins.
#pragma once

#include <array>
#include <string>

#include "log/caller_stats.h"

namespace orbelin {

class Channels;
class Console;

// The 21 lines of the numbers file as read back, blanks kept. slot(1) is the start time text,
// slot(2) the start date text, slots 3..21 number texts.
struct NumbersFileLines {
  std::array<std::string, 21> lines;
  const std::string& slot(int i) const { return lines.at(static_cast<std::size_t>(i - 1)); }
};

// Shows the status text and writes ORBELIN.SOP in the current directory on channel 1; the caller
// closes the channels. Raises the open and write errors of the channel layer.
void write_numbers_file(const CallerStats& stats, Console& console, Channels& channels);

// Shows the status text, opens "ORBelin.SOP" on channel 1 and reads its first 21 lines; the caller
// closes the channels. Raises 53 when it is missing, 62 when it has fewer than 21 lines.
NumbersFileLines read_numbers_file(Console& console, Channels& channels);

}  // namespace orbelin
