// orbelin: reads the BBS's callers log named by ORBELIN.CFG in the current directory and writes
// ORBELIN.BBS, ORBELIN.SOP and the two bulletins. Without arguments it asks nothing; the options
// (command_line.h) choose the directory, a dry run, the scan's threads, the DOS drives and a web
// page of the bulletin.
#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/dry_run.h"
#include "app/failure_stop.h"
#include "app/history_run.h"
#include "app/memory_reserve.h"
#include "app/run_sequence.h"
#include "console/console.h"
#include "platform/host_files.h"
#include "platform/host_path.h"
#include "platform/process.h"
#include "platform/rehearsal_host_files.h"
#include "platform/run_lock.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "textio/channels.h"
#include "textio/drive_map.h"

namespace {

using namespace orbelin;

constexpr int kBadCommandLine = 2;
constexpr int kOutputLost = 1;  // standard output did not take what a dry run or --help printed

// Writes what --help, --version or a dry run prints. Returns the exit status: 0, or kOutputLost,
// having said so on standard error with the host's reason, when standard output did not take it
// all.
int print(std::string_view text, int status) {
  std::string reason;
  if (write_standard_output(text, &reason)) return status;
  write_standard_error("orbelin: writing to standard output failed: " + reason + "\n");
  return kOutputLost;
}

// The terminal of a --json run: standard output carries the JSON document alone, so the report
// line of a stop goes nowhere (the line on standard error and the error document say it all).
class JsonOutputTerminal final : public Terminal {
 public:
  // Requires: `terminal` outlives this one.
  explicit JsonOutputTerminal(Terminal& terminal) : terminal_(terminal) {}
  bool input_is_terminal() const override { return false; }
  bool output_is_terminal() const override { return false; }
  void write(std::string_view) override {}
  void write_error(std::string_view bytes) override { terminal_.write_error(bytes); }
  void set_echo(bool) override {}
  void wait_for_key() override {}

 private:
  Terminal& terminal_;
};

// The warnings as standard error says them, one a line.
std::vector<std::string> warning_lines(const std::vector<std::string>& warnings) {
  std::vector<std::string> lines;
  for (const std::string& warning : warnings) lines.push_back("orbelin: warning: " + warning);
  return lines;
}

// The error that the failure stop reports for whatever ended the run: a RunError as it is; a
// failed allocation, on any thread, as Out of string space; anything else, a fault of the
// program's own, as Internal error with what it says of itself.
RunError stop_error(const std::exception_ptr& raised) {
  try {
    std::rethrow_exception(raised);
  } catch (const RunError& error) {
    return error;
  } catch (const std::bad_alloc&) {
    return RunError(kOutOfStringSpace, Location::current(), "", "out of memory");
  } catch (const std::exception& error) {
    return RunError(kInternalError, Location::current(), "", error.what());
  } catch (...) {
    return RunError(kInternalError, Location::current(), "", "an unknown exception");
  }
}

// Draws the panel with a status line that says the run waits, while another run of the
// directory holds it. The colours go back to a fresh console's (light grey on black) afterwards,
// since the run clears the screen again in the colours it finds and would otherwise fill it with
// the panel's.
void show_waiting(Console& console) {
  console.set_text_mode();
  console.clear_screen();
  console.show_intro_panel();
  console.show_status(step_status(RunStep::kWaitingForAnotherRun));
  console.set_colour(7, 0);
}

// The run itself: the console, the steps, and the failure stop when one fails. Returns the exit
// status.
int run(const RunSettings& settings, DriveMap drives) {
  Terminal& own_terminal = host_terminal();
  DataOutputTerminal data_terminal(own_terminal);
  JsonOutputTerminal json_terminal(own_terminal);
  Terminal& terminal = settings.mode == RunMode::kWriteFiles ? own_terminal
                       : settings.mode == RunMode::kJson     ? static_cast<Terminal&>(json_terminal)
                                                             : data_terminal;
  // Keys typed while the panel is drawn must not land on it.
  terminal.set_echo(false);
  Console console(terminal);
  // A dry run takes every step of the run over a rehearsal of the host's files.
  const std::unique_ptr<HostFiles> host = open_host_files();
  RehearsalHostFiles rehearsal(*host);
  Channels channels(settings.mode == RunMode::kWriteFiles ? *host
                                                          : static_cast<HostFiles&>(rehearsal));
  channels.map_drives(std::move(drives));
  // Of static duration, for the last stop of main, which comes after the run is unwound.
  static RunStep step = RunStep::kSettingUp;
  set_last_stop_step(&step);
  set_last_stop_json(settings.mode == RunMode::kJson);
  std::string printed;
  std::optional<RunError> failure;
  std::vector<std::string> warnings;
  int status = 0;
  // Held from before the first file is touched until the last is written or dropped (a stop's
  // key wait comes after it lets go); a dry run writes nothing and so takes no lock.
  RunLock lock;
  try {
    if (settings.mode == RunMode::kWriteFiles) {
      lock = hold_run_lock(settings.lock_wait, [&] {
        step = RunStep::kWaitingForAnotherRun;
        show_waiting(console);
      });
    }
    HostFiles& history_host =
        settings.mode == RunMode::kWriteFiles ? *host : static_cast<HostFiles&>(rehearsal);
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    const RunOutcome outcome =
        run_sequence(settings, console, channels, step, warnings, &history_host, now);
    if (outcome.history) write_standard_error(history_diagnostics(*outcome.history));
    if (settings.mode != RunMode::kWriteFiles) {
      printed = dry_run_output(outcome.stats, rehearsal, settings.mode, warnings,
                               outcome.history ? history_json_members(*outcome.history) : "");
    }
  } catch (...) {
    failure = stop_error(std::current_exception());
    status = failure_stop(*failure, step_activity(step), console, channels, terminal,
                          warning_lines(warnings), [&] { lock = RunLock(); });
  }
  console.hand_back_terminal();
  terminal.set_echo(true);
  if (failure) {
    if (settings.mode == RunMode::kJson) {
      printed = failure_json(*failure, step_activity(step), warnings);
    }
  } else {
    // Below the panel, once the terminal is handed back.
    for (const std::string& line : warning_lines(warnings)) write_standard_error(line + "\n");
  }
  return print(printed, status);
}

// Changes into each -C directory in turn. Returns false, having said why, when one fails.
bool enter_directories(const std::vector<std::string>& directories) {
  for (const std::string& directory : directories) {
    const std::string reason = enter_directory(directory);
    if (reason.empty()) continue;
    write_standard_error("orbelin: cannot change to directory " + quoted_name(directory) + ": " +
                         reason + "\n");
    return false;
  }
  return true;
}

// The host's own drives (on Windows each letter stands for its own drive), then the drives of
// ORBELIN_DRIVES and of --drive, the last mapping of each drive winning, each directory resolved
// from the directory the run is in. Returns nothing, having said why, when a mapping is malformed
// or its directory is not one.
std::optional<DriveMap> mapped_drives(const std::vector<DriveMapping>& options) {
  std::vector<DriveMapping> mappings;
  if (const std::optional<std::string> value = environment_variable(std::string(kDrivesVariable))) {
    std::string error;
    std::optional<std::vector<DriveMapping>> from_environment =
        drive_mappings_from_environment(*value, error);
    if (!from_environment) {
      write_standard_error(error + "\n");
      return std::nullopt;
    }
    mappings = std::move(*from_environment);
  }
  mappings.insert(mappings.end(), options.begin(), options.end());
  std::array<std::optional<std::string>, 26> directories;
  for (const DriveMapping& mapping : mappings) {
    directories[static_cast<std::size_t>(mapping.letter - 'A')] = mapping.directory;
  }
  DriveMap drives;
  for (HostDrive& drive : host_drives()) drives.map(drive.letter, std::move(drive.root));
  for (std::size_t i = 0; i < directories.size(); ++i) {
    if (!directories[i]) continue;
    const char letter = static_cast<char>('A' + i);
    std::string root;
    const std::string reason = real_directory(*directories[i], root);
    if (!reason.empty()) {
      write_standard_error(std::string("orbelin: cannot map drive ") + letter + ": to " +
                           quoted_name(*directories[i]) + ": " + reason + "\n");
      return std::nullopt;
    }
    drives.map(letter, std::move(root));
  }
  return drives;
}

}  // namespace

namespace {

int start(int argc, char** argv) {
  const std::vector<std::string> given = program_arguments(argc, argv);
  const std::vector<std::string_view> arguments(given.begin(), given.end());
  const CommandLine command = parse_command_line(arguments);
  switch (command.action) {
    case CommandAction::kShowHelp:
      return print(help_text(), 0);
    case CommandAction::kShowVersion:
      return print(version_text(), 0);
    case CommandAction::kUsageError:
      write_standard_error(command.usage_error + "\n");
      return kBadCommandLine;
    case CommandAction::kRun:
      break;
  }
  if (!enter_directories(command.settings.directories)) return kBadCommandLine;
  std::optional<DriveMap> drives = mapped_drives(command.settings.drives);
  if (!drives) return kBadCommandLine;
  RunSettings settings = command.settings;
  if (settings.history_file.empty()) {
    settings.history_file =
        environment_variable(std::string(kHistoryVariable)).value_or(std::string());
  }
  if (!settings.period_bulletin.empty() && settings.history_file.empty()) {
    write_standard_error("orbelin: option '--period-bulletin' needs a history (--history or " +
                         std::string(kHistoryVariable) + "); try 'orbelin --help'\n");
    return kBadCommandLine;
  }
  return run(settings, std::move(*drives));
}

// Whether the arguments ask for --json (or an abbreviation of it), read without allocating, for
// a stop that comes before the command line is read.
bool asks_for_json(int argc, char** argv) noexcept {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") break;
    if (argument.size() >= 3 && std::string_view("--json").starts_with(argument)) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  set_last_stop_json(asks_for_json(argc, argv));
  hold_memory_reserve();
  install_signal_handlers();
  // What run() does not stop itself: memory running out while the arguments are read, or while
  // the failure stop runs after the reserve is spent. The objects of the run are gone by now,
  // their temporary files with them.
  try {
    return start(argc, argv);
  } catch (const std::bad_alloc&) {
    last_stop(kOutOfStringSpace, Location::current());
  } catch (...) {
    last_stop(kInternalError, Location::current());
  }
}
