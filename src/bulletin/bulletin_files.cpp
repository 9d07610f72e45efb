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

std::vector<std::string> planned_bulletin_names(const SiteConfig& config) {
  // The lengths that open_bulletins' joins would refuse, checked first: then none of them raises.
  const std::size_t base_length =
      config.bulletin_directory.size() + 1 + config.bulletin_name.size();
  if (base_length + 4 > kLongestText) return {};
  const std::string base = bulletin_base_name(config);
  return {joined_name(base, ".BBS"), joined_name(base, ".CLR")};
}

}  // namespace orbelin
