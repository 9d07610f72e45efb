// A composed bulletin: every centred line of the plain and the colour bulletin, measured and
// placed, before any byte of either file is written. The renderers turn it into the files' bytes;
// a dry run composes it and checks it without writing.
#pragma once

#include <string>
#include <vector>

#include "log/bulletin_colour.h"

namespace orbelin {

// One centred line: its text with the outer blanks trimmed, the column (counted from 1) it
// starts at on an 80-column line, and its colour.
struct CentredText {
  std::string text;
  int column = 1;
  BulletinColour colour = BulletinColour::kHeading;
};

// The two heading lines (the BBS's name, the sysop's name), then the twenty statistic lines.
struct Bulletin {
  std::vector<CentredText> headings;
  std::vector<CentredText> statistics;
};

}  // namespace orbelin
