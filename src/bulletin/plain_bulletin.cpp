/*
 * Writes the composed bulletin as uncoloured text: the headings, an empty line, then the
 * statistics, each at its stored column, with the colour left unused and no reset lines.
 */
#include "bulletin/plain_bulletin.h"

#include "textio/channels.h"

namespace orbelin {

namespace {

void write_centred(const CentredText& line, Channels& channels, int channel) {
  channels.tab_to(channel, line.column);
  channels.write_line(channel, line.text);
}

}  // namespace

void write_plain_bulletin(const Bulletin& bulletin, Channels& channels, int channel) {
  for (const CentredText& line : bulletin.headings) write_centred(line, channels, channel);
  channels.write_line(channel, "");
  for (const CentredText& line : bulletin.statistics) write_centred(line, channels, channel);
}

}  // namespace orbelin
