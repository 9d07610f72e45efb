// ORBELIN.SOP: the bare statistics, one line each, written for other programs and read back by the
// run to make the bulletins.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "log/caller_stats.h"
#include "log/event_table.h"

namespace orbelin {

class Channels;

// The numbers file's DOS name, in the current directory.
inline constexpr char kNumbersFileName[] = "ORBELIN.SOP";

// The lines of the numbers file for a table's counts, without their line ends: the start time
// text, the start date text, then the number text of each shown event, in table order.
std::vector<std::string> numbers_file_lines(std::span<const Event> table, const CallerStats& stats);

// The lines of the numbers file as read back, blanks kept (kNumbersFileLineCount of them, 21).
// slot(1) is the start time text, slot(2) the start date text, the others number texts.
struct NumbersFileLines {
  std::array<std::string, kNumbersFileLineCount> lines;
  const std::string& slot(int i) const { return lines.at(static_cast<std::size_t>(i - 1)); }
};

// Writes the lines (numbers_file_lines(kEvents, stats)) into ORBELIN.SOP in the current directory
// on channel 1, each followed by CR LF; the caller closes the channels. Raises the open and write
// errors of the channel layer.
void write_numbers_file(const std::vector<std::string>& lines, Channels& channels);

// Opens "ORBelin.SOP" on channel 1 and reads its first kNumbersFileLineCount lines; the caller
// closes the channels. Raises 53 when it is missing, 62 when it has fewer lines.
NumbersFileLines read_numbers_file(Channels& channels);

}  // namespace orbelin
