// The two bulletins for callers, plain and ANSI colour, made of centred sentences carrying the
// values of the numbers file.
#pragma once

#include <string>

#include "console/console.h"
#include "log/site_config.h"
#include "stats/numbers_file.h"
#include "textio/channels.h"

namespace orbelin {

// The seven ANSI colour sequences of the colour bulletin.
struct BulletinPalette {
  std::string reset;
  std::string heading;
  std::string red;
  std::string green;
  std::string cyan;
  std::string blue;
  std::string magenta;
};

// Shows the status text and builds the palette. Touches no file.
BulletinPalette build_palette(Console& console);

// Shows the status text, writes the plain bulletin on channel 1 and the colour bulletin on
// channel 2, and closes all channels. Raises the open and write errors of the channel layer and
// 5 for a centred line of 80 or more characters.
void write_bulletins(const SiteConfig& config, const NumbersFileLines& numbers,
                     const BulletinPalette& palette, Console& console, Channels& channels);

}  // namespace orbelin
