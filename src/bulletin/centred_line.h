// Every centred line of both bulletins: measured, trimmed, centred on 80 columns, written plain to
// channel 1 and framed in colour to channel 2, with the console cursor moved to its column.
#pragma once

#include <string>
#include <string_view>

#include "platform/run_error.h"

namespace orbelin {

class Channels;
class Console;

// The number of characters of the text, every byte counting one (blanks and tabs included).
float text_length(std::string_view text);

// Writes one centred line. Requires channels 1 and 2 open for output, each at the start of a
// line. The text is measured as passed, then its outer blanks (code 32 only) are trimmed; it
// starts at column 40 - L / 2 (integer division) for a measured length L. In this order:
//  - the console cursor goes to that column, on `row` (0 keeps the cursor's row);
//  - channel 1 gets blanks up to the column, the trimmed text and CR LF;
//  - channel 2 gets blanks up to the column, `colour`, two blanks, the trimmed text, two blanks,
//    ESC "[40;30m" and CR LF.
// Raises 5 from the cursor move, before either channel receives any byte, when the text has 80
// or more characters (column below 1) or the row is off the screen; the errors of the channel
// layer otherwise.
void CentredLine(int row, std::string text, std::string_view colour, Console& console,
                 Channels& channels);

}  // namespace orbelin
