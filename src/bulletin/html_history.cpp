/*
 * Builds the markup and style rules of the page's history section: a table with a row for each
 * period, then an SVG bar chart of the calls a day. The table's head and the cells of period_row
 * both run over kColumns, so a heading and its counts stay in the same column. Periods and days
 * are matched to their bounds by index, so the lists must be in the same order. Nothing is written
 * out here: the two strings go back to the caller.
 */
#include "bulletin/html_history.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace orbelin {

namespace {

// A count's column in the table: the heading shown and the key by which count_index finds the
// count in a period.
struct Column {
  std::string_view heading;
  std::string_view json_key;
};

constexpr std::array<Column, 6> kColumns = {{
    {"Calls", "callers"},
    {"New users", "new_users"},
    {"Messages", "public_messages"},  // the public count holds the non-public ones too
    {"Downloads", "downloads"},
    {"Uploads", "uploads"},
    {"Pages to the sysop", "chat_requests"},
}};

constexpr int kChartHeight = 100;
// Each day has a slot of 20 units: a gap of 2, a bar of 16 and a gap of 2.
constexpr int kBarPitch = 20;
constexpr int kBarWidth = 16;

std::string period_row(std::string_view key, const std::optional<PeriodCounts>& period) {
  std::string row = "<tr><th scope=\"row\">" + std::string(period_name(key)) + "</th>";
  // One cell spans the rest of the row: the "Counted from" column and the six counts, 7 in all.
  if (!period) {
    return row + "<td colspan=\"" + std::to_string(kColumns.size() + 1) +
           "\">not known</td></tr>\n";
  }
  row += "<td>" +
         (period->from ? shown_time(*period->from, period->from_offset)
                       : std::string("the previous run")) +
         "</td>";
  for (const Column& column : kColumns) {
    // A count that isn't known shows "?", so that it can't be read as a count of 0.
    const std::size_t i = count_index(column.json_key);
    row += "<td>" + (period->known[i] ? std::to_string(period->counts[i]) : std::string("?")) +
           "</td>";
  }
  return row + "</tr>\n";
}

// Requires an entry in `days` for each known day in `calls`, at the same index.
std::string chart(const std::vector<std::optional<long long>>& calls,
                  const std::vector<PeriodBounds>& days) {
  // Starting at 1 keeps the division below defined when no day has a call: each height is then 0 *
  // 100 / 1 = 0.
  long long most = 1;
  for (const std::optional<long long>& day : calls) {
    if (day) most = std::max(most, *day);
  }
  const int width = kBarPitch * static_cast<int>(calls.size());
  std::string svg = "<svg class=\"calls-a-day\" role=\"img\" width=\"" + std::to_string(width) +
                    "\" height=\"" + std::to_string(kChartHeight) + "\" viewBox=\"0 0 " +
                    std::to_string(width) + " " + std::to_string(kChartHeight) +
                    "\">\n<title>Calls a day over the last 30 days</title>\n";
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // A day skipped here still keeps its slot, because x comes from the index.
    if (!calls[i]) continue;
    // Multiplied before dividing, as the integer division rounds down: 10 calls with a most of 40
    // give 1000 / 40 = 25. SVG's y grows downwards, so that bar starts at y = 75 to stand on the
    // bottom edge.
    const long long height = std::max(0LL, *calls[i]) * kChartHeight / most;
    svg += "<rect class=\"day\" x=\"" + std::to_string(static_cast<int>(i) * kBarPitch + 2) +
           "\" y=\"" + std::to_string(kChartHeight - height) + "\" width=\"" +
           std::to_string(kBarWidth) + "\" height=\"" + std::to_string(height) + "\"><title>" +
           shown_time(days[i].from, local_utc_offset(days[i].from)).substr(0, 10) + ": " +
           std::to_string(*calls[i]) + " calls</title></rect>\n";
  }
  return svg + "</svg>\n";
}

}  // namespace

HtmlSection html_history_section(const HistoryPeriods& periods,
                                 const std::vector<PeriodBounds>& bounds,
                                 const std::vector<PeriodBounds>& days) {
  std::string markup =
      "<section class=\"history\">\n<h2>What happened lately</h2>\n<table>\n<thead><tr><th "
      "scope=\"col\">Period</th><th scope=\"col\">Counted from</th>";
  for (const Column& column : kColumns) {
    markup += "<th scope=\"col\">" + std::string(column.heading) + "</th>";
  }
  markup += "</tr></thead>\n<tbody>\n" + period_row("since_last_run", periods.since_last_run);
  // Stops at the shorter list, so a period without bounds, or bounds without a period, gets no
  // row.
  for (std::size_t i = 0; i < bounds.size() && i < periods.periods.size(); ++i) {
    markup += period_row(bounds[i].key, periods.periods[i]);
  }
  markup += "</tbody>\n</table>\n<h2>Calls a day</h2>\n" + chart(periods.daily_calls, days) +
            "<p>Oldest day on the left, today on the right; a day without a run has no bar.</p>\n"
            "</section>\n";
  // The colour variables are those the page's own style sheet defines, so restyling them there
  // changes the table and chart too.
  const std::string style =
      "section.history { font-family: sans-serif; margin-top: 1em; }\n"
      "section.history table { border-collapse: collapse; }\n"
      "section.history th, section.history td { border: 1px solid var(--white); "
      "padding: 0.2em 0.5em; text-align: right; }\n"
      "section.history svg { background-color: var(--blue); }\n"
      "section.history rect.day { fill: var(--bright-yellow); }\n";
  return {markup, style};
}

}  // namespace orbelin
