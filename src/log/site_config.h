// ORBELIN.CFG: six lines, read as they stand, into the run's settings.
#pragma once

#include <string>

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

// Reads the first six lines of ORBELIN.CFG in the current directory on channel 1 and closes it.
// Raises 53 when the file is missing, 62 when it has fewer than six lines, and the other open
// errors of the channel layer.
SiteConfig read_site_config(Channels& channels);

}  // namespace orbelin
