#include "bulletin/bulletin_composer.h"

#include <array>
#include <string_view>

#include "bulletin/centred_line.h"
#include "console/console.h"
#include "platform/run_error.h"
#include "textio/channels.h"
#include "textio/dos_name.h"

namespace orbelin {

namespace {

constexpr int kPlainChannel = 1;
constexpr int kColourChannel = 2;

// One statistic line: the words before the value, the numbers-file slot, the words after it.
// The blanks between the words and the value belong to the value's text.
struct StatisticLine {
  std::string_view before;
  int slot;
  std::string_view after;
};

// Lines 2 to 20 of the statistics, in bulletin order; line 1 carries two values and is built
// on its own.
constexpr std::array<StatisticLine, 19> kStatisticLines = {{
    {"There have been a total of", 3, "calls since then."},
    {"Of them,", 4, "selected color ANSI graphics."},
    {"There have been", 5, "new users added."},
    {"", 6, "callers have entered an incorrect password."},
    {"The callers executed", 7, "individual doors."},
    {"There has been", 8, "non-public messages entered."},
    {"There has been", 9, "public messages entered."},
    {"A total of", 10, "messages deleted."},
    {"There has been a total of", 11, "files DOWNLOADED."},
    {"There has been a total of", 12, "files UPLOADED."},
    {"", 13, "users have added a BBS to the BBS LIST."},
    {"There has been", 14, "comments left to the SYSOP."},
    {"The SYSOP has been paged", 15, "times."},
    {"There have been", 16, "calls at 300 baud."},
    {"There have been", 17, "calls at 1200 baud."},
    {"There have been", 18, "calls at 2400 baud."},
    {"There have been", 19, "calls at 9600 baud."},
    {"There have been", 20, "calls at a higher baud."},
    {"The SYSOP has dropped to DOS", 21, "times."},
}};

std::string joined(std::string_view a, std::string_view b, std::string_view c = {},
                   std::string_view d = {}, std::string_view e = {}) {
  std::string text;
  text.reserve(a.size() + b.size() + c.size() + d.size() + e.size());
  text.append(a).append(b).append(c).append(d).append(e);
  return text;
}

// Statistic line k (1..20) takes red, green, cyan, blue, magenta in turn.
const std::string& statistic_colour(const BulletinPalette& palette, int k) {
  const std::array<const std::string*, 5> cycle = {&palette.red, &palette.green, &palette.cyan,
                                                   &palette.blue, &palette.magenta};
  return *cycle[static_cast<std::size_t>((k - 1) % 5)];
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
  centred(started, statistic_colour(palette, 1),
          too_long("", started.size(), 0) +
              " (the start time and date that CALLERS.LOG's first line gives are that long)",
          console, channels);
  int k = 2;
  for (const StatisticLine& line : kStatisticLines) {
    const std::string sentence = joined(line.before, numbers.slot(line.slot), line.after);
    centred(sentence, statistic_colour(palette, k++), too_long("", sentence.size(), 0), console,
            channels);
  }

  channels.close_all();
}

}  // namespace orbelin
