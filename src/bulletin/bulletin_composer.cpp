#include "bulletin/bulletin_composer.h"

#include <array>
#include <string>
#include <string_view>

#include "bulletin/centred_line.h"

namespace orbelin {

namespace {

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
BulletinColour statistic_colour(int k) {
  constexpr std::array<BulletinColour, 5> kCycle = {BulletinColour::kRed, BulletinColour::kGreen,
                                                    BulletinColour::kCyan, BulletinColour::kBlue,
                                                    BulletinColour::kMagenta};
  return kCycle[static_cast<std::size_t>((k - 1) % 5)];
}

// Centres the text into `lines`, after handing the line to `placed`; raises 5, before either,
// for a text too long to centre.
void place(std::vector<CentredText>& lines, std::string text, BulletinColour colour,
           const std::function<void(const CentredText&)>& placed) {
  CentredText line = centre_text(std::move(text), colour);
  if (line.column < 1) raise_error(kIllegalFunctionCall, Location::current());
  if (placed) placed(line);
  lines.push_back(std::move(line));
}

}  // namespace

Bulletin compose_bulletin(const SiteConfig& config, const NumbersFileLines& numbers) {
  return compose_bulletin(config, numbers, nullptr);
}

Bulletin compose_bulletin(const SiteConfig& config, const NumbersFileLines& numbers,
                          const std::function<void(const CentredText&)>& placed) {
  Bulletin bulletin;
  place(bulletin.headings, joined(config.bbs_name, " informational BULLETIN"),
        BulletinColour::kHeading, placed);
  place(bulletin.headings,
        joined("Your SYSOP is ", config.sysop_first_name, " ", config.sysop_last_name),
        BulletinColour::kHeading, placed);
  place(bulletin.statistics,
        joined("This BBS started on", numbers.slot(1), "at", numbers.slot(2), "."),
        statistic_colour(1), placed);
  int k = 2;
  for (const StatisticLine& line : kStatisticLines) {
    place(bulletin.statistics, joined(line.before, numbers.slot(line.slot), line.after),
          statistic_colour(k++), placed);
  }
  return bulletin;
}

}  // namespace orbelin
