// The start time and date cut from the callers log's first line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orbelin {

class Channels;

struct StartStamp {
  std::string time;  // usually a blank, hh:mm:ss, a blank
  std::string date;  // usually a blank, mm-dd-yy
};

// Cuts the start stamp from a log's first line. Raises 5 when a digit search reaches the end of
// the line or the scan asks for a position below 1, 6 when it runs past position 32,767.
StartStamp cut_start_stamp(std::string_view line);

// Reads the next line of channel 1 (the log's first) and cuts the stamp from it; `line_feeds`,
// when given, is set to the number of LF bytes the line holds (line ends of LF alone, which do
// not end a line). Raises 62 for an empty log, saying so, and the errors of cut_start_stamp
// naming the log and saying why: that the first line is not the log's start line, or not a
// complete one, with its first characters.
StartStamp read_start_stamp(Channels& channels, std::uint64_t* line_feeds = nullptr);

}  // namespace orbelin
