// The whole run: ten steps in a fixed order, from console set-up to the end. Each step returns
// its data; the run alone shows on the console which step is in progress.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/history_run.h"
#include "log/caller_stats.h"

namespace orbelin {

class Channels;
class Console;

// The step in progress, kept by the run so that a stop can say what it was doing.
enum class RunStep {
  kSettingUp,
  kWaitingForAnotherRun,
  kReadingConfiguration,
  kReadingCallersLog,
  kReadingHistory,
  kWritingReport,
  kWritingNumbersFile,
  kStoringAnsiCodes,
  kReadingNumbersFileBack,
  kWritingBulletins,
  kWritingPeriodBulletin,
  kAddingToHistory,
};

// What the run shows and says of a step: the 42-character status text the console shows as the
// step begins (empty for the set-up, which shows the panel instead), and what the program was
// doing in it, as the line on standard error says it ("reading the callers log").
struct StepDescription {
  RunStep step;
  std::string_view status;
  std::string_view activity;
};

// Every step, in the order of the run.
extern const std::array<StepDescription, 12> kRunSteps;

// The activity and the status text of the step, from kRunSteps.
std::string_view step_activity(RunStep step);
std::string_view step_status(RunStep step);

// What a run that ended without a stop leaves for the caller: the statistics it counted.
struct RunOutcome {
  CallerStats stats;
  std::optional<HistoryRun> history;  // with --history
};

// Takes steps 1 to 9 (set-up, panel, configuration, callers log, report, numbers file, palette,
// read-back, bulletins, and with --html the bulletin's web page after them) through `channels`;
// step 10, the exit, is the caller's. With --history, the history is read from `history_host`
// (the host files under `channels`) after the callers log, and this run's record appended to it
// after every other output, taken at `now` (seconds since the epoch). A dry run takes the same
// steps through channels over a rehearsal of the host's files (RehearsalHostFiles), which checks
// every output as the real host does and writes none of them. `step` names the step in progress
// all along, and `warnings` gathers what the sysop is to be warned of (config_warnings,
// lone_line_feed_warning), one text a warning, for the caller to say. Any failure raises
// RunError, which the caller hands to the failure stop.
RunOutcome run_sequence(const RunSettings& settings, Console& console, Channels& channels,
                        RunStep& step, std::vector<std::string>& warnings,
                        HostFiles* history_host = nullptr, std::int64_t now = 0);

}  // namespace orbelin
