/*
 * Reads the run's settings from the configuration file, one line per field; the order of the reads
 * alone decides which line lands in which field.
 */
#include "log/site_config.h"

#include "textio/channels.h"

namespace orbelin {

SiteConfig read_site_config(Channels& channels) {
  channels.open_for_input("ORBELIN.CFG", 1);
  SiteConfig config;
  config.log_directory = channels.read_line(1);
  config.bulletin_directory = channels.read_line(1);
  config.bulletin_name = channels.read_line(1);
  config.bbs_name = channels.read_line(1);
  config.sysop_first_name = channels.read_line(1);
  config.sysop_last_name = channels.read_line(1);
  channels.close_channel(1);
  return config;
}

}  // namespace orbelin
