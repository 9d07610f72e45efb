/*
 * Renders a composed bulletin as lines framed in ANSI colour sequences. The palette maps a line's
 * colour to its sequence, ansi_line_text builds the framed bytes, and write_centred puts them at
 * the line's column. Colour state carries over from line to line on the terminal, so the order of
 * the writes matters.
 */
#include "bulletin/ansi_bulletin.h"

#include "textio/channels.h"

namespace orbelin {

namespace {

// Black on black, so the blanks that start the next line show nothing of this line's colour.
constexpr std::string_view kLineReset = "\x1b[40;30m";
// Drawn in the line's colour: a line at column 30 starts its bar there and its text at column 32.
constexpr std::string_view kPad = "  ";

void write_centred(const CentredText& line, const BulletinPalette& palette, Channels& channels,
                   int channel) {
  channels.tab_to(channel, line.column);
  channels.write_line(channel, ansi_line_text(palette.sequence(line.colour), line.text));
}

}  // namespace

const std::string& BulletinPalette::sequence(BulletinColour colour) const {
  switch (colour) {
    case BulletinColour::kHeading:
      return heading;
    case BulletinColour::kRed:
      return red;
    case BulletinColour::kGreen:
      return green;
    case BulletinColour::kCyan:
      return cyan;
    case BulletinColour::kBlue:
      return blue;
    case BulletinColour::kMagenta:
      return magenta;
  }
  return reset;
}

BulletinPalette build_palette() {
  const std::string esc = "\x1b";
  BulletinPalette palette;
  palette.reset = esc + "[0;40;30m";
  // Applied left to right: 33 replaces the 30 before it and 1 adds bold, giving bright yellow on
  // black.
  palette.heading = esc + "[0;40;30;1;33m";
  palette.red = esc + "[41;30m";
  palette.green = esc + "[42;30m";
  palette.cyan = esc + "[46;30m";
  palette.blue = esc + "[44;30m";
  palette.magenta = esc + "[45;30m";
  return palette;
}

std::string ansi_line_text(std::string_view colour, std::string_view text) {
  std::string line;
  line.reserve(colour.size() + text.size() + 2 * kPad.size() + kLineReset.size());
  line.append(colour).append(kPad).append(text).append(kPad).append(kLineReset);
  return line;
}

void write_ansi_bulletin(const Bulletin& bulletin, const BulletinPalette& palette,
                         Channels& channels, int channel) {
  channels.write_line(channel, palette.reset);
  for (const CentredText& line : bulletin.headings) {
    write_centred(line, palette, channels, channel);
  }
  // The 0 in this reset clears the headings' bold, which neither kLineReset nor the statistics'
  // sequences do; without it their black text would turn bright black.
  channels.write_line(channel, palette.reset);
  for (const CentredText& line : bulletin.statistics) {
    write_centred(line, palette, channels, channel);
  }
}

}  // namespace orbelin
