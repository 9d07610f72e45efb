// The command line: options in the GNU style (getopt_long's rules), read before anything else
// happens. With no arguments the run is the plain run: read ORBELIN.CFG and the callers log,
// write the four files.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/run_lock.h"

namespace orbelin {

// What a run does with the statistics once the callers log has been scanned.
enum class RunMode {
  kWriteFiles,  // the plain run: ORBELIN.BBS, ORBELIN.SOP and the bulletins
  kDryRun,      // the report that ORBELIN.BBS would hold, to standard output; no file written
  kJson,        // the statistics as one JSON document, to standard output; no file written
};

// One DOS drive mapped onto a host directory: "C:=DIR".
struct DriveMapping {
  char letter = 'C';      // A to Z, upper case
  std::string directory;  // a host path, absolute or relative to the directory the run is in
  bool operator==(const DriveMapping&) const = default;
};

// The environment variable that maps drives for a run from cron or a timer: mappings separated
// by ';', each as --drive takes it.
inline constexpr std::string_view kDrivesVariable = "ORBELIN_DRIVES";

// The run's settings, as the command line gives them.
struct RunSettings {
  RunMode mode = RunMode::kWriteFiles;
  // Directories to change into before the run, in order, each from the one before (-C).
  std::vector<std::string> directories;
  // Threads for the scan of the callers log: 0 picks a number for the machine, 1 is the
  // sequential scan.
  unsigned scan_threads = 0;
  // How long a run waits for another run of the same directory to end (--wait); 0 gives up at
  // once.
  std::chrono::seconds lock_wait =
      std::chrono::duration_cast<std::chrono::seconds>(kRunLockPatience);
  // Drives mapped by --drive, in order; a later mapping of a drive replaces an earlier one.
  std::vector<DriveMapping> drives;
  // The host path of the bulletin's web page (--html); empty when none is written.
  std::string html_file;
  // The host path of the history of runs (--history, or ORBELIN_HISTORY); empty when none is
  // kept.
  std::string history_file;
  // The base name (a DOS name, as line 3 of ORBELIN.CFG) of the period bulletin in the bulletin
  // folder (--period-bulletin); empty when none is written. Needs a history.
  std::string period_bulletin;
};

enum class CommandAction { kRun, kShowHelp, kShowVersion, kUsageError };

struct CommandLine {
  CommandAction action = CommandAction::kRun;
  RunSettings settings;
  std::string usage_error;  // for kUsageError: one line, without the line end
};

// Reads the arguments after the program's name. Options are taken in order: --help and
// --version end the reading there, as getopt_long's callers do. A long option may be
// abbreviated to any unambiguous prefix and takes its value after "=" or as the next argument; a
// short option takes its value from the rest of its argument or the next one, and options without
// a value may be grouped ("-nC DIR"). "--" ends the options. Never raises; a bad command line is
// reported as kUsageError with its message.
CommandLine parse_command_line(std::span<const std::string_view> arguments);

// "C:=DIR" (the letter in either case, DIR not empty) as a mapping; nothing when it is not one.
std::optional<DriveMapping> drive_mapping(std::string_view text);

// The mappings of the environment variable's value, empty entries skipped. Sets `error` (one
// line, without the line end) and returns nothing when an entry is not a mapping.
std::optional<std::vector<DriveMapping>> drive_mappings_from_environment(std::string_view value,
                                                                         std::string& error);

// The text of --help: how to run the program, every option, where to read more.
std::string help_text();

// The text of --version: name and version, copyright and licence.
std::string version_text();

}  // namespace orbelin
