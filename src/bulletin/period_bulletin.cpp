/*
 * Composes the period bulletin as centred, coloured lines in memory, ready for a renderer. The
 * headings come from compose_bulletin; the time of counting, the period since the last run and the
 * bounded periods follow in that order. Each sentence passes through add, which centres it and
 * appends it to the statistics, so the order of the calls is the order of the lines.
 */
#include "bulletin/period_bulletin.h"

#include <array>
#include <optional>
#include <string>

#include "bulletin/bulletin_composer.h"
#include "bulletin/centred_line.h"
#include "textio/number_text.h"

namespace orbelin {

namespace {

constexpr std::array<BulletinColour, 5> kColours = {BulletinColour::kRed, BulletinColour::kGreen,
                                                    BulletinColour::kCyan, BulletinColour::kBlue,
                                                    BulletinColour::kMagenta};

std::string count_text(const PeriodCounts& period, std::string_view json_key) {
  // The sentences join their words directly to the count, so the text for an unknown count brings
  // its own blanks.
  const std::size_t i = count_index(json_key);
  // Every count of a period is a whole number below 2^25: exact as a float.
  return period.known[i] ? number_text(static_cast<float>(period.counts[i])) : " ? ";
}

// The text should stay below 80 characters: centre_text gives a longer one a column below 1.
void add(Bulletin& bulletin, std::string text, BulletinColour colour) {
  bulletin.statistics.push_back(centre_text(std::move(text), colour));
}

// `bounds` is null for the period since the last run, which has no fixed start to compare with and
// so never gets the "counted from" line.
void add_period(Bulletin& bulletin, std::string_view key, const std::optional<PeriodCounts>& period,
                const PeriodBounds* bounds, BulletinColour colour) {
  const std::string name(period_name(key));
  if (!period) {
    add(bulletin, name + ": not known yet.", colour);
    return;
  }
  add(bulletin,
      name + " there were" + count_text(*period, "callers") + "calls and" +
          count_text(*period, "new_users") + "new users.",
      colour);
  add(bulletin,
      "There were" + count_text(*period, "public_messages") + "messages," +
          count_text(*period, "downloads") + "downloads and" + count_text(*period, "uploads") +
          "uploads.",
      colour);
  if (bounds != nullptr && period->from && *period->from != bounds->from) {
    add(bulletin,
        "(counted from " + shown_time(*period->from, period->from_offset) +
            ", when the history began)",
        colour);
  }
}

}  // namespace

Bulletin compose_period_bulletin(const SiteConfig& config, const HistoryPeriods& periods,
                                 const std::vector<PeriodBounds>& bounds, std::int64_t now,
                                 int utc_offset) {
  // The headings as the statistics bulletins have them, with their checks.
  Bulletin bulletin;
  // Only the headings are kept, so empty numbers-file lines serve here.
  bulletin.headings = compose_bulletin(config, NumbersFileLines{}, nullptr).headings;
  add(bulletin, "Counted at " + shown_time(now, utc_offset) + ".", kColours[0]);
  add_period(bulletin, "since_last_run", periods.since_last_run, nullptr, kColours[1]);
  for (std::size_t i = 0; i < bounds.size() && i < periods.periods.size(); ++i) {
    // Red and green are taken by the two calls above, so the first period here gets index 2, cyan;
    // the fourth gets (3 + 2) % 5 = 0, red again.
    add_period(bulletin, bounds[i].key, periods.periods[i], &bounds[i],
               kColours[(i + 2) % kColours.size()]);
  }
  return bulletin;
}

}  // namespace orbelin
