// The bulletin for callers composed from the configuration and the numbers file: two heading
// lines naming the BBS and its sysop, then the start line and one centred sentence for each
// shown event of the event table (twenty in all), carrying the values of the numbers file as
// they stand. The renderers (plain_bulletin.h, ansi_bulletin.h) write it out.
#pragma once

#include <functional>

#include "bulletin/bulletin.h"
#include "log/site_config.h"
#include "platform/run_error.h"
#include "stats/numbers_file.h"

namespace orbelin {

// Composes the bulletin, calling `placed` (unless empty) for each line as it is placed, in
// bulletin order (the two headings, then the statistics), before the next one is composed.
// Raises 5 for the first line whose text, before trimming, has 80 or more characters (a BBS name
// of 57 or more, say): it cannot be centred, and `placed` has seen every line before it.
Bulletin compose_bulletin(const SiteConfig& config, const NumbersFileLines& numbers,
                          const std::function<void(const CentredText&)>& placed);

}  // namespace orbelin
