// The colour bulletin as a web page: what a caller's 80-column ANSI terminal shows of the .CLR
// file, cell for cell, as an HTML5 page of UTF-8 text a browser can search, resize and read
// aloud. No script and nothing fetched from elsewhere: the page stands alone.
#pragma once

#include <string>

#include "bulletin/ansi_bulletin.h"
#include "bulletin/bulletin.h"

namespace orbelin {

// The page of the bulletin that write_ansi_bulletin writes with `palette`. Its one <pre> holds a
// row of 80 cells for each row a DOS ANSI screen shows (a character in the 80th column moves the
// cursor to the next row at once, so a line of exactly 80 columns leaves an empty row before the
// next line, and a longer one goes on in the next row), each cell's character its code page 437
// glyph in UTF-8 and its colours those the screen gives it; cells the bulletin never writes are
// blanks in the screen's own light grey on black. The rows are tall enough for descenders, and each
// row's backgrounds fill its own line and no more, so they never cover the row above. Each run of
// cells of the same colours is a <span> with a class for its foreground, "fg-" plus one of black
// red green yellow blue magenta cyan white or the same after "bright-", and one for its background,
// "bg-" plus the same names; the page's style sheet gives each of the sixteen a CSS variable
// ("--bright-yellow") in the colours of the IBM PC palette, for a sysop to restyle. The title is
// the first heading (the BBS's name and "informational BULLETIN"); the language is English. Never
// raises. `after` is markup put after the <pre>, and `style` rules added at the end of the style
// sheet.
std::string html_bulletin(const Bulletin& bulletin, const BulletinPalette& palette,
                          const std::string& after = "", const std::string& style = "");

}  // namespace orbelin
