/*
 * Drives one run from console set-up to the returned outcome, and holds the table of steps behind
 * the texts shown on the console and named by a stop. The configuration and the callers log become
 * statistics, which go out as the report and the numbers file; the bulletins are then composed
 * from the numbers file as read back, not from the statistics in memory. The optional history
 * feeds the web page and the period bulletin before this run is appended to it. The stages share
 * the channels, so each group of files is closed before the next one reuses the channel numbers.
 */
#include "app/run_sequence.h"

#include <optional>

#include "bulletin/ansi_bulletin.h"
#include "bulletin/bulletin_composer.h"
#include "bulletin/bulletin_files.h"
#include "bulletin/html_bulletin.h"
#include "bulletin/html_history.h"
#include "bulletin/period_bulletin.h"
#include "bulletin/plain_bulletin.h"
#include "console/console.h"
#include "log/event_counter.h"
#include "log/site_config.h"
#include "stats/numbers_file.h"
#include "stats/report_file.h"
#include "textio/channels.h"
#include "textio/dos_name.h"

namespace orbelin {

// Rows are found by their step value, not by position, but the first row is also the fallback of
// description_of. run_sequence itself never begins kWaitingForAnotherRun.
const std::array<StepDescription, 12> kRunSteps = {{
    {RunStep::kSettingUp, "", "setting up the console"},
    {RunStep::kWaitingForAnotherRun, "      Waiting for another run to end      ",
     "waiting for another run in this directory"},
    {RunStep::kReadingConfiguration, "           Reading ORBELIN.CFG            ",
     "reading ORBELIN.CFG"},
    {RunStep::kReadingCallersLog, "           Reading CALLERS.LOG            ",
     "reading the callers log"},
    {RunStep::kReadingHistory, "           Reading the history            ", "reading the history"},
    {RunStep::kWritingReport, "          Writing to ORBELIN.BBS          ", "writing the report"},
    {RunStep::kWritingNumbersFile, "          Writing to ORBELIN.SOP          ",
     "writing the numbers file"},
    {RunStep::kStoringAnsiCodes, "            Storing ANSI codes            ",
     "storing the ANSI codes"},
    {RunStep::kReadingNumbersFileBack, "         Reading from ORBELIN.SOP         ",
     "reading the numbers file back"},
    {RunStep::kWritingBulletins, "    Making COLOR & NON-COLOR BULLETINS    ",
     "writing the bulletins"},
    {RunStep::kWritingPeriodBulletin, "       Making the PERIOD BULLETINS        ",
     "writing the period bulletin"},
    {RunStep::kAddingToHistory, "          Adding to the history           ",
     "adding to the history"},
}};

namespace {

// Searches without allocating and returns a reference into the static table, so last_stop can use
// the activity text even when memory has run out.
const StepDescription& description_of(RunStep step) {
  for (const StepDescription& description : kRunSteps) {
    if (description.step == step) return description;
  }
  // A value with no row gets the set-up's description, whose status is empty.
  return kRunSteps.front();
}

// The configuration with the period bulletin's base name in place of the bulletins'.
SiteConfig period_bulletin_config(const SiteConfig& config, const RunSettings& settings) {
  // Only the base name changes in the copy; the folder stays, so both pairs of bulletins go to the
  // same directory.
  SiteConfig period = config;
  period.bulletin_name = settings.period_bulletin;
  return period;
}

// Writes the period bulletin, BASE.BBS and BASE.CLR, as the statistics bulletins are written.
// Raises 75 for a base name that names the statistics bulletins' own files (the same DOS name,
// in any letter case), which would replace them.
void write_period_bulletin(const SiteConfig& config, const RunSettings& settings,
                           const HistoryRun& history, const BulletinPalette& palette,
                           Channels& channels) {
  const SiteConfig period = period_bulletin_config(config, settings);
  const std::optional<std::string> base = fitted_part(period.bulletin_name);
  // Two empty optionals compare equal, so without the test of `base` two names that fitted_part
  // cannot fit would be taken for the same one.
  if (base && base == fitted_part(config.bulletin_name)) {
    raise_error(kPathFileAccessError, Location::current(), "",
                "the period bulletin's name is the statistics bulletins' own");
  }
  // Composed from the original configuration before anything is opened, so a failure here leaves
  // the period files unopened.
  const Bulletin bulletin = compose_period_bulletin(
      config, history.periods, history.bounds, history.current.time, history.current.utc_offset);
  // Takes the same two channels as the statistics bulletins, which the caller must have closed by
  // now.
  open_bulletins(period, channels);
  write_plain_bulletin(bulletin, channels, kPlainBulletinChannel);
  write_ansi_bulletin(bulletin, palette, channels, kColourBulletinChannel);
  channels.close_all();
}

// Every output of the run, in the order it writes them.
std::vector<Channels::PlannedOutput> planned_outputs(const SiteConfig& config,
                                                     const RunSettings& settings) {
  std::vector<Channels::PlannedOutput> outputs = {{kReportFileName}, {kNumbersFileName}};
  for (std::string& name : planned_bulletin_names(config)) outputs.push_back({std::move(name)});
  // The flag is set for the paths that are host files, not DOS names.
  if (!settings.html_file.empty()) outputs.push_back({settings.html_file, true});
  if (!settings.period_bulletin.empty()) {
    // The temporary configuration may be gone once the loop starts; the returned names own their
    // text, so they stay valid. Names too long to build add nothing to the list.
    for (std::string& name : planned_bulletin_names(period_bulletin_config(config, settings))) {
      outputs.push_back({std::move(name)});
    }
  }
  // Not written through a channel, but no other output may be written onto it.
  if (!settings.history_file.empty()) outputs.push_back({settings.history_file, true});
  return outputs;
}

}  // namespace

std::string_view step_activity(RunStep step) { return description_of(step).activity; }

std::string_view step_status(RunStep step) { return description_of(step).status; }

RunOutcome run_sequence(const RunSettings& settings, Console& console, Channels& channels,
                        RunStep& step, std::vector<std::string>& warnings, HostFiles* history_host,
                        std::int64_t now) {
  // Each step after the set-up begins by naming itself on the console.
  const auto begin = [&](RunStep next) {
    // Set before the console is touched, so that a failure while showing the status is already put
    // down to the new step.
    step = next;
    console.show_status(description_of(next).status);
  };

  // Set directly, not through `begin`, because this step has no status text to show.
  step = RunStep::kSettingUp;
  console.set_text_mode();
  console.clear_screen();
  console.show_intro_panel();

  begin(RunStep::kReadingConfiguration);
  const SiteConfig config = read_site_config(channels);
  for (std::string& warning : config_warnings(config)) warnings.push_back(std::move(warning));

  begin(RunStep::kReadingCallersLog);
  const CallerStats stats = scan_callers_log(config, channels, settings.scan_threads);
  if (stats.lone_line_feeds != 0) {
    warnings.push_back(lone_line_feed_warning(config, stats.lone_line_feeds));
  }

  std::optional<HistoryRun> history;
  // Without both a file name and a host, `history` stays empty, and that alone turns off the later
  // history steps.
  if (!settings.history_file.empty() && history_host != nullptr) {
    begin(RunStep::kReadingHistory);
    // Read before any output is planned or written, so a history that cannot be read stops the run
    // with the outputs untouched.
    history = read_history_run(*history_host, settings.history_file, stats, now);
  }

  begin(RunStep::kWritingReport);
  // The whole list is handed over before the first write, including files that are opened much
  // later.
  channels.plan_outputs(planned_outputs(config, settings));
  write_report_file(report_lines(stats), channels);

  begin(RunStep::kWritingNumbersFile);
  write_numbers_file(numbers_file_lines(kEvents, stats), channels);
  // The numbers file has to be finished and closed here, as it is opened again for reading two
  // steps on.
  channels.close_all();

  begin(RunStep::kStoringAnsiCodes);
  const BulletinPalette palette = build_palette();

  begin(RunStep::kReadingNumbersFileBack);
  const NumbersFileLines numbers = read_numbers_file(channels);
  console.set_colour(std::nullopt, 0);
  // Sets the row alone; the callback given to compose_bulletin sets the column alone, so the
  // cursor stays on row 3.
  console.move_cursor(3, std::nullopt);
  channels.close_all();

  begin(RunStep::kWritingBulletins);
  open_bulletins(config, channels);
  // The page comes after the bulletins, but is checked before either of them is written.
  if (!settings.html_file.empty()) channels.check_host_file_for_output(settings.html_file);
  // The cursor follows the lines along the row below the status, as each is placed.
  const Bulletin bulletin = compose_bulletin(config, numbers, [&](const CentredText& line) {
    // For example, a BBS name of 10 characters makes a heading of 33, placed at column 40 - 33 / 2
    // = 24.
    console.move_cursor(std::nullopt, line.column);
  });
  write_plain_bulletin(bulletin, channels, kPlainBulletinChannel);
  write_ansi_bulletin(bulletin, palette, channels, kColourBulletinChannel);
  channels.close_all();
  if (!settings.html_file.empty()) {
    // The plain bulletin's channel is free again after close_all, so the page borrows it.
    channels.open_host_file_for_output(settings.html_file, kPlainBulletinChannel);
    const HtmlSection section =
        history ? html_history_section(history->periods, history->bounds, history->days)
                : HtmlSection{};
    channels.write_text(kPlainBulletinChannel,
                        html_bulletin(bulletin, palette, section.markup, section.style));
    channels.close_all();
  }
  if (history && !settings.period_bulletin.empty()) {
    begin(RunStep::kWritingPeriodBulletin);
    write_period_bulletin(config, settings, *history, palette, channels);
  }
  if (history) {
    begin(RunStep::kAddingToHistory);
    // Comes last so that a run stopped by an earlier failure leaves no record. `history` is set
    // only when `history_host` is not null, which makes the dereference valid.
    append_history_run(*history_host, *history);
  }
  // `stats` is const and is copied; `history` is moved, so nothing may use it after this.
  return {stats, std::move(history)};
}

}  // namespace orbelin
