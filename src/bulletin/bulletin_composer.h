// The two bulletins for callers, plain and ANSI colour, made of centred sentences carrying the
// values of the numbers file.
#pragma once

#include <string>

#include "log/site_config.h"
#include "stats/numbers_file.h"

namespace orbelin {

class Channels;
class Console;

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

// Shows the status text, then writes the bulletins named `bulletin_directory` "\" `bulletin_name`
// with ".BBS" (plain, channel 1, opened first) and ".CLR" (colour, channel 2): the two heading
// lines, a separator line, the start line and one statistic line for each shown event of the event
// table (twenty in all), each centred, carrying the slots of
// `numbers` as they stand. Closes all channels. Requires channels 1 and 2 free. Raises the open
// and write errors of the channel layer (76 for a missing folder, before the colour bulletin is
// touched) and 5 for a line of 80 or more characters, before any of that line is written.
void write_bulletins(const SiteConfig& config, const NumbersFileLines& numbers,
                     const BulletinPalette& palette, Console& console, Channels& channels);

}  // namespace orbelin
