// The web page's account of the history of runs: after the bulletin, a table of the periods
// (calls, new users, messages, downloads, uploads and pages to the sysop since the last run,
// today, yesterday, this week, this month, in the last 7 and 30 days) and a bar chart of the
// calls of each of the last 30 days, as inline SVG: no script, nothing beside the page.
#pragma once

#include <string>
#include <vector>

#include "stats/history.h"

namespace orbelin {

struct HtmlSection {
  std::string markup;  // goes after the bulletin
  std::string style;   // rules for the page's style sheet
};

// The section for `periods` worked out over `bounds` (local_periods) and `days` (local_days).
// A period the history cannot tell shows "not known"; a day without a run has no bar (not a bar
// of no height, which is a day whose runs saw no call). Each bar is an SVG <rect> of class "day"
// whose height is its calls over the most calls of any day, times 100 (the chart's height), and
// whose <title> gives its date and calls. Never raises.
HtmlSection html_history_section(const HistoryPeriods& periods,
                                 const std::vector<PeriodBounds>& bounds,
                                 const std::vector<PeriodBounds>& days);

}  // namespace orbelin
