// The colour bulletin (.CLR), for callers with ANSI graphics: 24 lines, a reset line, the two
// headings, a reset line, then the twenty statistics, each framed in its colour.
#pragma once

#include <string>
#include <string_view>

#include "bulletin/bulletin.h"

namespace orbelin {

class Channels;

// The seven ANSI colour sequences (ESC "[" ... "m") of the colour bulletin.
struct BulletinPalette {
  std::string reset;
  std::string heading;
  std::string red;
  std::string green;
  std::string cyan;
  std::string blue;
  std::string magenta;

  // The sequence a line of that colour is framed in.
  const std::string& sequence(BulletinColour colour) const;
};

BulletinPalette build_palette();

// The bytes of one centred line after the blanks that lead to its column: the colour's
// sequence, two blanks, the text, two blanks and ESC "[40;30m", which leaves black on black for
// the blanks that lead the next line.
std::string ansi_line_text(std::string_view colour, std::string_view text);

// Writes the bulletin on `channel`: the reset line (the palette's reset, CR LF), the headings,
// the reset line again, the statistics; each centred line as blanks up to its column, then
// ansi_line_text and CR LF. Requires the channel open for output at the start of a line, and
// every column 1 to 40 (compose_bulletin gives no other). Raises the write errors of the channel
// layer.
void write_ansi_bulletin(const Bulletin& bulletin, const BulletinPalette& palette,
                         Channels& channels, int channel);

}  // namespace orbelin
