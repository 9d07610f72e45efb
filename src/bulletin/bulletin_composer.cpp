#include "bulletin/bulletin_composer.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "bulletin/centred_line.h"
#include "bulletin/statistic_sentences.h"

namespace orbelin {

namespace {

std::string joined(std::string_view a, std::string_view b, std::string_view c = {},
                   std::string_view d = {}, std::string_view e = {}) {
  std::string text;
  text.reserve(a.size() + b.size() + c.size() + d.size() + e.size());
  text.append(a).append(b).append(c).append(d).append(e);
  return text;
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
        BulletinColour::kRed, placed);
  for (StatisticSentence& sentence :
       statistic_sentences(kEvents, std::span<const std::string>(numbers.lines))) {
    place(bulletin.statistics, std::move(sentence.text), sentence.colour, placed);
  }
  return bulletin;
}

}  // namespace orbelin
