#include "bulletin/bulletin_files.h"

#include "textio/channels.h"
#include "textio/dos_name.h"

namespace orbelin {

std::string bulletin_base_name(const SiteConfig& config, Location where) {
  return joined_name(joined_name(config.bulletin_directory, "\\", where), config.bulletin_name,
                     where);
}

void open_bulletins(const SiteConfig& config, Channels& channels) {
  const std::string base = bulletin_base_name(config);
  // The plain bulletin first: when its folder is missing the colour bulletin is never touched.
  channels.open_for_output(joined_name(base, ".BBS"), kPlainBulletinChannel);
  channels.open_for_output(joined_name(base, ".CLR"), kColourBulletinChannel);
}

}  // namespace orbelin
