// The period bulletin for callers (--period-bulletin=BASE): what happened since the last run,
// today, yesterday, this week, this month and in the last 7 and 30 days, in centred sentences in
// the style and colours of the statistics bulletins, written by the same renderers
// (plain_bulletin.h, ansi_bulletin.h) to BASE.BBS and BASE.CLR in the bulletin folder.
#pragma once

#include <cstdint>
#include <vector>

#include "bulletin/bulletin.h"
#include "log/site_config.h"
#include "stats/history.h"

namespace orbelin {

// The bulletin: the two headings of the statistics bulletins, then "Counted at <local time>."
// and, for each period in turn (since the last run first), "<Period> there were N calls and N
// new users." and "There were N messages, N downloads and N uploads.", each period in the next
// colour of red, green, cyan, blue and magenta; a third line "(counted from <time>, when the
// history began)" where the history begins inside the period, and "<Period>: not known yet."
// alone where the history cannot tell it. Numbers are in the printed number form. `now` is the
// run's time at the offset `utc_offset`. Raises 5 for a heading too long to centre.
Bulletin compose_period_bulletin(const SiteConfig& config, const HistoryPeriods& periods,
                                 const std::vector<PeriodBounds>& bounds, std::int64_t now,
                                 int utc_offset);

}  // namespace orbelin
