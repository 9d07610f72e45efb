// The plain bulletin (.BBS), for callers without colour: 23 lines, the two headings, an empty
// line, then the twenty statistics.
#pragma once

#include "bulletin/bulletin.h"

namespace orbelin {

class Channels;

// Writes the bulletin on `channel`: each centred line as blanks up to its column, its text and
// CR LF. Requires the channel open for output at the start of a line, and every column 1 to 40
// (compose_bulletin gives no other). Raises the write errors of the channel layer.
void write_plain_bulletin(const Bulletin& bulletin, Channels& channels, int channel);

}  // namespace orbelin
