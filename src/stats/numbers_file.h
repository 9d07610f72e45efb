// ORBELIN.SOP: the bare statistics, 21 lines, written for other programs and read back by the run
// to make the bulletins.
#pragma once

#include <array>
#include <string>

#include "log/caller_stats.h"

namespace orbelin {

class Channels;

// The 21 lines of the numbers file as read back, blanks kept. slot(1) is the start time text,
// slot(2) the start date text, slots 3..21 number texts.
struct NumbersFileLines {
  std::array<std::string, 21> lines;
  const std::string& slot(int i) const { return lines.at(static_cast<std::size_t>(i - 1)); }
};

// The 21 lines the numbers file holds for the statistics: the start time and date texts, then
// the counts' number texts.
NumbersFileLines numbers_file_lines(const CallerStats& stats);

// Writes the lines into ORBELIN.SOP in the current directory on channel 1, each followed by
// CR LF; the caller closes the channels. Raises the open and write errors of the channel layer.
void write_numbers_file(const NumbersFileLines& numbers, Channels& channels);

// Opens "ORBelin.SOP" on channel 1 and reads its first 21 lines; the caller closes the channels.
// Raises 53 when it is missing, 62 when it has fewer than 21 lines.
NumbersFileLines read_numbers_file(Channels& channels);

}  // namespace orbelin
