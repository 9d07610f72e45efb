// Where the bulletins go: `bulletin_directory` "\" `bulletin_name`, with ".BBS" for the plain
// one on channel 1 and ".CLR" for the colour one on channel 2.
#pragma once

#include <string>
#include <vector>

#include "log/site_config.h"
#include "platform/run_error.h"

namespace orbelin {

class Channels;

inline constexpr int kPlainBulletinChannel = 1;
inline constexpr int kColourBulletinChannel = 2;

// The bulletins' DOS name without its extension, joined as configured with nothing added or
// removed. Raises 5 for a joined name longer than the longest text.
std::string bulletin_base_name(const SiteConfig& config, Location where = Location::current());

// The plain and the colour bulletin's DOS names, as open_bulletins builds them; none when the
// names are too long to be built (open_bulletins then raises). Never raises.
std::vector<std::string> planned_bulletin_names(const SiteConfig& config);

// Opens the plain bulletin for output on kPlainBulletinChannel, then the colour bulletin on
// kColourBulletinChannel. Requires both channels free. Raises the open errors of the channel
// layer: 76 for a missing folder at the plain bulletin, before the colour one is touched. A
// failure that comes from the name names the lines of ORBELIN.CFG it comes from
// (blame_config_lines).
void open_bulletins(const SiteConfig& config, Channels& channels);

}  // namespace orbelin
