// Centring one line of a bulletin on an 80-column line: measured as given, then trimmed.
#pragma once

#include <string>
#include <string_view>

#include "bulletin/bulletin.h"

namespace orbelin {

// The number of characters of the text, every byte counting one (blanks and tabs included).
float text_length(std::string_view text);

// The line `text` makes, centred: measured as given (length L), its outer blanks (code 32 only)
// trimmed, starting at column 40 - L / 2 (integer division). The column is below 1 when the
// text has 80 or more characters: such a line does not fit and must not be written.
CentredText centre_text(std::string text, BulletinColour colour);

}  // namespace orbelin
