// orbelin: reads the BBS's callers log named by ORBELIN.CFG in the current directory and writes
// ORBELIN.BBS, ORBELIN.SOP and the two bulletins. Without arguments it asks nothing; the options
// (command_line.h) choose the directory, a dry run and the scan's threads.
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/dry_run.h"
#include "app/failure_stop.h"
#include "app/run_sequence.h"
#include "console/console.h"
#include "platform/host_files.h"
#include "platform/process.h"
#include "platform/run_lock.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "textio/channels.h"

namespace {

using namespace orbelin;

constexpr int kBadCommandLine = 2;
constexpr int kOutputLost = 1;  // standard output did not take what a dry run or --help printed

// Writes what --help, --version or a dry run prints. Returns the exit status: 0, or kOutputLost,
// having said so on standard error, when standard output did not take it all.
int print(std::string_view text, int status) {
  if (write_standard_output(text)) return status;
  write_standard_error("orbelin: writing to standard output failed\n");
  return kOutputLost;
}

// The run itself: the console, the steps, and the failure stop when one fails. Returns the exit
// status.
int run(const RunSettings& settings) {
  Terminal& host_terminal = posix_terminal();
  DataOutputTerminal data_terminal(host_terminal);
  Terminal& terminal =
      settings.mode == RunMode::kWriteFiles ? host_terminal : static_cast<Terminal&>(data_terminal);
  // Keys typed while the panel is drawn must not land on it.
  terminal.set_echo(false);
  Console console(terminal);
  Channels channels(posix_host_files());
  RunStep step = RunStep::kSettingUp;
  std::string printed;
  std::optional<RunError> failure;
  int status = 0;
  // Held from before the first file is touched to the end, failure stop included; a dry run
  // writes nothing and so takes no lock.
  RunLock lock;
  try {
    if (settings.mode == RunMode::kWriteFiles) lock = hold_run_lock(settings.lock_wait);
    printed = run_sequence(settings, console, channels, step);
  } catch (const RunError& error) {
    status = failure_stop(error, console, channels, terminal);
    failure = error;
  } catch (const std::bad_alloc&) {
    RunError out_of_memory(kOutOfStringSpace, Location::current(), "", "out of memory");
    status = failure_stop(out_of_memory, console, channels, terminal);
    failure = std::move(out_of_memory);
  }
  console.hand_back_terminal();
  terminal.set_echo(true);
  if (failure) write_standard_error(failure_diagnostic(*failure, step_activity(step)) + "\n");
  return print(printed, status);
}

// Changes into each -C directory in turn. Returns false, having said why, when one fails.
bool enter_directories(const std::vector<std::string>& directories) {
  for (const std::string& directory : directories) {
    const std::string reason = enter_directory(directory);
    if (reason.empty()) continue;
    write_standard_error("orbelin: cannot change to directory '" + directory + "': " + reason +
                         "\n");
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  install_signal_handlers();
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : argc), argv + argc);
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
  return run(command.settings);
}
