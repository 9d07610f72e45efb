// ORBELIN.CFG: six lines, read as they stand, into the run's settings.
#pragma once

#include <string>
#include <vector>

#include "platform/run_error.h"

namespace orbelin {

class Channels;

// The six configuration lines as read, untrimmed.
struct SiteConfig {
  std::string log_directory;
  std::string bulletin_directory;
  std::string bulletin_name;
  std::string bbs_name;
  std::string sysop_first_name;
  std::string sysop_last_name;
};

// The lines of ORBELIN.CFG, numbered from 1 in the order of SiteConfig's fields.
inline constexpr int kConfigLines = 6;

// Reads the first six lines of ORBELIN.CFG in the current directory on channel 1 and closes it.
// Raises 53 when the file is missing, 62 when it has fewer than six lines (saying how many it
// has and what to do: convert LF line ends, remove a Ctrl-Z, add the lines missing), and the
// other open errors of the channel layer.
SiteConfig read_site_config(Channels& channels);

// Reads line `number` of the open ORBELIN.CFG on channel 1, the lines before it in `so_far`.
// Raises 62 at the end of the file, with the reason read_site_config gives, and what
// Channels::read_line raises.
std::string read_config_line(Channels& channels, const SiteConfig& so_far, int number,
                             Location where = Location::current());

// What the sysop is warned of in the configuration, one text a warning: names for the
// bulletins (lines 4 to 6) written in UTF-8 beyond ASCII, which the bulletins, being code page
// 437, show as other characters (and wider), with the command that converts the file. The
// bytes are used as they stand all the same.
std::vector<std::string> config_warnings(const SiteConfig& config);

// Adds to an error raised for a name built from lines of ORBELIN.CFG (`lines`, in order, not
// empty) those lines (RunError::config_lines) and, to its reason, which of them to correct
// (the reason is the error's message when it had none); a line 1 that begins with a byte-order
// mark is named as such, with how to remove it.
void blame_config_lines(RunError& error, std::vector<int> lines, const SiteConfig& config);

}  // namespace orbelin
