// The colour bulletin as a web page: what a caller's 80-column ANSI terminal shows of the .CLR
// file, cell for cell, as an HTML5 page of UTF-8 text a browser can search, resize and read
// aloud. No script and nothing fetched from elsewhere: the page stands alone.
#pragma once

#include <string>

#include "bulletin/ansi_bulletin.h"
#include "bulletin/bulletin.h"

namespace orbelin {

// The page of the bulletin that write_ansi_bulletin writes with `palette`. Its one <pre> holds a
// row of 80 cells for each line the terminal shows (a line longer than 80 columns goes on in the
// next row, as on a terminal), each cell's character its code page 437 glyph in UTF-8 and its
// colours those the terminal gives it; cells the bulletin never writes are blanks in the
// terminal's own light grey on black. Each run of cells of the same colours is a <span> with a
// class for its foreground, "fg-" plus one of black red green yellow blue magenta cyan white or
// the same after "bright-", and one for its background, "bg-" plus the same names; the page's
// style sheet gives each of the sixteen a CSS variable ("--bright-yellow") in the colours of the
// IBM PC palette, for a sysop to restyle. The title is the first heading (the BBS's name and
// "informational BULLETIN"); the language is English. Never raises.
std::string html_bulletin(const Bulletin& bulletin, const BulletinPalette& palette);

}  // namespace orbelin
