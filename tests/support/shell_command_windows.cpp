// The shell's commands on Windows: there is no POSIX shell to run them, nor the system's Python,
// so every command fails to start and the tests that need one skip.
#include "support/shell_command.h"

namespace orbelin::testing {

CommandResult run_command(const std::string&, ErrorStream) { return {}; }

bool command_installed(const std::string&) { return false; }

const std::string& python3_command() {
  static const std::string none;
  return none;
}

CommandResult run_python3(const std::string&, const std::vector<std::string>&) { return {}; }

}  // namespace orbelin::testing
