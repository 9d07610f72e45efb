#include "app/run_sequence.h"

#include "app/dry_run.h"
#include "bulletin/bulletin_composer.h"
#include "console/console.h"
#include "log/event_counter.h"
#include "log/site_config.h"
#include "stats/numbers_file.h"
#include "stats/report_file.h"

namespace orbelin {

std::string_view step_activity(RunStep step) {
  switch (step) {
    case RunStep::kSettingUp:
      return "setting up the console";
    case RunStep::kWaitingForAnotherRun:
      return "waiting for another run in this directory";
    case RunStep::kReadingConfiguration:
      return "reading ORBELIN.CFG";
    case RunStep::kReadingCallersLog:
      return "reading the callers log";
    case RunStep::kWritingReport:
      return "writing the report";
    case RunStep::kWritingNumbersFile:
      return "writing the numbers file";
    case RunStep::kStoringAnsiCodes:
      return "storing the ANSI codes";
    case RunStep::kReadingNumbersFileBack:
      return "reading the numbers file back";
    case RunStep::kWritingBulletins:
      return "writing the bulletins";
  }
  return "running";
}

std::string run_sequence(const RunSettings& settings, Console& console, Channels& channels,
                         RunStep& step) {
  step = RunStep::kSettingUp;
  console.set_text_mode();
  console.clear_screen();
  console.show_intro_panel();

  step = RunStep::kReadingConfiguration;
  const SiteConfig config = read_site_config(console, channels);
  step = RunStep::kReadingCallersLog;
  const CallerStats stats = scan_callers_log(config, console, channels, settings.scan_threads);
  if (settings.mode != RunMode::kWriteFiles) return dry_run_output(stats, settings.mode);

  step = RunStep::kWritingReport;
  write_report_file(stats, console, channels);

  step = RunStep::kWritingNumbersFile;
  write_numbers_file(stats, console, channels);
  channels.close_all();
  channels.close_channel(1);
  channels.close_channel(2);

  step = RunStep::kStoringAnsiCodes;
  const BulletinPalette palette = build_palette(console);

  step = RunStep::kReadingNumbersFileBack;
  const NumbersFileLines numbers = read_numbers_file(console, channels);
  console.set_colour(std::nullopt, 0);
  console.move_cursor(3, std::nullopt);
  channels.close_all();

  step = RunStep::kWritingBulletins;
  write_bulletins(config, numbers, palette, console, channels);
  return {};
}

}  // namespace orbelin
