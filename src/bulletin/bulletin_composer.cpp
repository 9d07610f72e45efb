#include "bulletin/bulletin_composer.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bulletin/centred_line.h"
#include "bulletin/statistic_sentences.h"

namespace orbelin {

namespace {

// A centred line has room for 79 characters at most; the fixed words around the names take the
// rest.
constexpr std::size_t kLongestCentred = 79;

std::string joined(std::string_view a, std::string_view b, std::string_view c = {},
                   std::string_view d = {}, std::string_view e = {}) {
  std::string text;
  text.reserve(a.size() + b.size() + c.size() + d.size() + e.size());
  text.append(a).append(b).append(c).append(d).append(e);
  return text;
}

// What a line carries that may make it too long: the setting (empty for a sentence of the
// statistics), how many of its characters are the fixed words, and a note for the reason.
struct Carried {
  std::string_view what;
  std::size_t fixed = 0;
  std::string_view note;
  std::vector<int> config_lines;  // the lines of ORBELIN.CFG the setting is
};

// Why a heading or sentence of `length` characters is too long: the setting it carries, its
// length and the most that fits beside the fixed words.
std::string too_long(const Carried& carried, std::size_t length) {
  if (carried.what.empty()) {
    return "the sentence is " + std::to_string(length) +
           " characters long; a centred line holds at most " + std::to_string(kLongestCentred) +
           std::string(carried.note);
  }
  return std::string(carried.what) + " " + std::to_string(length - carried.fixed) +
         " characters long; at most " + std::to_string(kLongestCentred - carried.fixed) +
         " fit in a centred line";
}

// Centres the text into `lines`, after handing the line to `placed`; raises 5, before either,
// for a text too long to centre, with the reason of too_long.
void place(std::vector<CentredText>& lines, std::string text, BulletinColour colour,
           const std::function<void(const CentredText&)>& placed, const Carried& carried = {}) {
  const std::size_t length = text.size();
  CentredText line = centre_text(std::move(text), colour);
  if (line.column < 1) {
    raise_config_error(kIllegalFunctionCall, Location::current(), too_long(carried, length),
                       carried.config_lines);
  }
  if (placed) placed(line);
  lines.push_back(std::move(line));
}

}  // namespace

Bulletin compose_bulletin(const SiteConfig& config, const NumbersFileLines& numbers,
                          const std::function<void(const CentredText&)>& placed) {
  Bulletin bulletin;
  std::string heading = joined(config.bbs_name, " informational BULLETIN");
  const std::size_t heading_words = heading.size() - config.bbs_name.size();
  place(bulletin.headings, std::move(heading), BulletinColour::kHeading, placed,
        {"the BBS name (line 4 of ORBELIN.CFG) is", heading_words, "", {4}});
  std::string sysop =
      joined("Your SYSOP is ", config.sysop_first_name, " ", config.sysop_last_name);
  const std::size_t sysop_words =
      sysop.size() - config.sysop_first_name.size() - config.sysop_last_name.size();
  place(bulletin.headings, std::move(sysop), BulletinColour::kHeading, placed,
        {"the sysop's first and last names (lines 5 and 6) are together", sysop_words, "", {5, 6}});
  place(
      bulletin.statistics,
      joined("This BBS started on", numbers.slot(1), "at", numbers.slot(2), "."),
      BulletinColour::kRed, placed,
      {"", 0, " (the start time and date that CALLERS.LOG's first line gives are that long)", {}});
  for (StatisticSentence& sentence :
       statistic_sentences(kEvents, std::span<const std::string>(numbers.lines))) {
    place(bulletin.statistics, std::move(sentence.text), sentence.colour, placed);
  }
  return bulletin;
}

}  // namespace orbelin
