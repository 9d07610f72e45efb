// The whole run: ten steps in a fixed order, from console set-up to the end.
#pragma once

#include <string>
#include <string_view>

#include "app/command_line.h"

namespace orbelin {

class Channels;
class Console;

// The step in progress, kept by the run so that a stop can say what it was doing.
enum class RunStep {
  kSettingUp,
  kWaitingForAnotherRun,
  kReadingConfiguration,
  kReadingCallersLog,
  kWritingReport,
  kWritingNumbersFile,
  kStoringAnsiCodes,
  kReadingNumbersFileBack,
  kWritingBulletins,
};

// What the program was doing in the step, as the line on standard error says it: "reading the
// callers log".
std::string_view step_activity(RunStep step);

// The plain run (RunMode::kWriteFiles) takes steps 1 to 9 (set-up, panel, configuration,
// callers log, report, numbers file, palette, read-back, bulletins) and returns the empty
// string; step 10, the exit, is the caller's. A dry run takes steps 1 to 4 and returns, instead
// of writing any file, what goes to standard output: the bytes ORBELIN.BBS would hold, or the
// JSON document. `step` names the step in progress all along. Any failure raises RunError,
// which the caller hands to the failure stop.
std::string run_sequence(const RunSettings& settings, Console& console, Channels& channels,
                         RunStep& step);

}  // namespace orbelin
