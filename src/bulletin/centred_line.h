// Every centred line of both bulletins: measured, trimmed, centred on 80 columns, written plain to
// channel 1 and framed in colour to channel 2, with the console cursor moved to its column.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "platform/run_error.h"
#include "textio/channels.h"

namespace orbelin {

// The number of characters of the text.
float text_length(std::string_view text);

// Writes one centred line. Requires channels 1 and 2 open for output at the start of a line.
// A row of 0 keeps the cursor's row. Raises 5 (before writing anything) when the text has 80 or
// more characters, and the write errors of the channel layer.
void CentredLine(int row, std::string text, std::string_view colour, Console& console,
                 Channels& channels);

}  // namespace orbelin
