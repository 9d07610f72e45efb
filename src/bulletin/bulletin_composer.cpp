#include "bulletin/bulletin_composer.h"

#include <span>
#include <string_view>

#include "bulletin/centred_line.h"
#include "bulletin/statistic_sentences.h"
#include "console/console.h"
#include "textio/channels.h"
#include "textio/dos_name.h"

namespace orbelin {

namespace {

constexpr int kPlainChannel = 1;
constexpr int kColourChannel = 2;

std::string joined(std::string_view a, std::string_view b, std::string_view c = {},
                   std::string_view d = {}, std::string_view e = {}) {
  std::string text;
  text.reserve(a.size() + b.size() + c.size() + d.size() + e.size());
  text.append(a).append(b).append(c).append(d).append(e);
  return text;
}

const std::string& palette_colour(const BulletinPalette& palette, BulletinColour colour) {
  switch (colour) {
    case BulletinColour::kHeading:
      return palette.heading;
    case BulletinColour::kRed:
      return palette.red;
    case BulletinColour::kGreen:
      return palette.green;
    case BulletinColour::kCyan:
      return palette.cyan;
    case BulletinColour::kBlue:
      return palette.blue;
    case BulletinColour::kMagenta:
      return palette.magenta;
  }
  return palette.reset;
}

}  // namespace

BulletinPalette build_palette(Console& console) {
  console.show_status("            Storing ANSI codes            ");
  const std::string esc = "\x1b";
  BulletinPalette palette;
  palette.reset = esc + "[0;40;30m";
  palette.heading = esc + "[0;40;30;1;33m";
  palette.red = esc + "[41;30m";
  palette.green = esc + "[42;30m";
  palette.cyan = esc + "[46;30m";
  palette.blue = esc + "[44;30m";
  palette.magenta = esc + "[45;30m";
  return palette;
}

void write_bulletins(const SiteConfig& config, const NumbersFileLines& numbers,
                     const BulletinPalette& palette, Console& console, Channels& channels) {
  console.show_status("    Making COLOR & NON-COLOR BULLETINS    ");
  const std::string base =
      joined_name(joined_name(config.bulletin_directory, "\\"), config.bulletin_name);

  // The plain bulletin first: when its folder is missing the colour bulletin is never touched.
  channels.open_for_output(joined_name(base, ".BBS"), kPlainChannel);
  channels.open_for_output(joined_name(base, ".CLR"), kColourChannel);

  channels.write_line(kColourChannel, palette.reset);
  CentredLine(0, joined(config.bbs_name, " informational BULLETIN"), palette.heading, console,
              channels);
  CentredLine(0, joined("Your SYSOP is ", config.sysop_first_name, " ", config.sysop_last_name),
              palette.heading, console, channels);
  channels.write_line(kPlainChannel, "");
  channels.write_line(kColourChannel, palette.reset);

  CentredLine(0, joined("This BBS started on", numbers.slot(1), "at", numbers.slot(2), "."),
              palette.red, console, channels);
  for (const StatisticSentence& sentence :
       statistic_sentences(kEvents, std::span<const std::string>(numbers.lines))) {
    CentredLine(0, sentence.text, palette_colour(palette, sentence.colour), console, channels);
  }

  channels.close_all();
}

}  // namespace orbelin
