/*
 * Composes the labelled report in memory as plain strings, then writes the finished lines through
 * a channel as a separate step.
 */
#include "stats/report_file.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "textio/channels.h"
#include "textio/number_text.h"

namespace orbelin {

namespace {

// The numbers file uses channel 1 too, and opening a channel still in use raises 55, so one file
// must be closed before the other opens.
constexpr int kChannel = 1;

// The report's fixed header, as sysops have always read it.
constexpr std::array<std::string_view, 4> kHeader = {
    "                          OrbelinTally v1.0                                    ",
    "This file, ORBELIN.BBS if of no use, but I figured the SYSOP may want the info.",
    "In the file, ORBELIN.SOP, the data is stored, with numbers only.  For info about",
    "what number is what, look in the ORBELIN.DOC file.",
};

}  // namespace

std::vector<std::string> statistics_report_lines(std::span<const Event> table,
                                                 const CallerStats& stats) {
  std::vector<std::string> lines;
  for (const Event& event : table) {
    // A hidden event leaves no blank line, so later ones move up.
    if (event.shown())
      lines.push_back(std::string(event.report_label) + number_text(stats.*event.count));
  }
  return lines;
}

std::vector<std::string> report_lines(const CallerStats& stats) {
  std::vector<std::string> lines(kHeader.begin(), kHeader.end());
  lines.push_back("Started :" + stats.start.time);
  lines.push_back("On...  :" + stats.start.date);
  for (std::string& line : statistics_report_lines(kEvents, stats))
    lines.push_back(std::move(line));
  return lines;
}

void write_report_file(const std::vector<std::string>& lines, Channels& channels) {
  channels.open_for_output(kReportFileName, kChannel);
  for (const std::string& line : lines) channels.write_line(kChannel, line);
  // The new content takes the file's name only at this close; a write that raises never gets here,
  // and the old file stays.
  channels.close_channel(kChannel);
}

}  // namespace orbelin
