#include "bulletin/bulletin_composer.h"

#include <span>
#include <string_view>

#include "bulletin/centred_line.h"
#include "bulletin/statistic_sentences.h"
#include "console/console.h"
#include "platform/run_error.h"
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

// A centred line has room for 79 characters at most; the fixed words around the names take the
// rest.
constexpr std::size_t kLongestCentred = 79;

// Writes one centred line; a line too long to centre stops the run with `too_long` as the reason.
void centred(const std::string& text, std::string_view colour, const std::string& too_long,
             Console& console, Channels& channels) {
  try {
    CentredLine(0, text, colour, console, channels);
  } catch (RunError& error) {
    if (error.number == kIllegalFunctionCall && error.reason.empty() &&
        text.size() > kLongestCentred) {
      error.reason = too_long;
    }
    throw;
  }
}

// Why a heading or sentence is too long: the setting it carries, its length and the most that
// fits beside the fixed words.
std::string too_long(std::string_view what, std::size_t length, std::size_t fixed) {
  return what.empty() ? "the sentence is " + std::to_string(length) +
                            " characters long; a centred line holds at most " +
                            std::to_string(kLongestCentred)
                      : std::string(what) + " " + std::to_string(length - fixed) +
                            " characters long; at most " + std::to_string(kLongestCentred - fixed) +
                            " fit in a centred line";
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
  const std::string heading = joined(config.bbs_name, " informational BULLETIN");
  centred(heading, palette.heading,
          too_long("the BBS name (line 4 of ORBELIN.CFG) is", heading.size(),
                   heading.size() - config.bbs_name.size()),
          console, channels);
  const std::string sysop =
      joined("Your SYSOP is ", config.sysop_first_name, " ", config.sysop_last_name);
  centred(sysop, palette.heading,
          too_long("the sysop's first and last names (lines 5 and 6) are together", sysop.size(),
                   sysop.size() - config.sysop_first_name.size() - config.sysop_last_name.size()),
          console, channels);
  channels.write_line(kPlainChannel, "");
  channels.write_line(kColourChannel, palette.reset);

  const std::string started =
      joined("This BBS started on", numbers.slot(1), "at", numbers.slot(2), ".");
  centred(started, palette.red,
          too_long("", started.size(), 0) +
              " (the start time and date that CALLERS.LOG's first line gives are that long)",
          console, channels);
  for (const StatisticSentence& sentence :
       statistic_sentences(kEvents, std::span<const std::string>(numbers.lines))) {
    centred(sentence.text, palette_colour(palette, sentence.colour),
            too_long("", sentence.text.size(), 0), console, channels);
  }

  channels.close_all();
}

}  // namespace orbelin
