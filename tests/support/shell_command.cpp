#include "support/shell_command.h"

#include <sys/wait.h>

#include <cstdio>

namespace orbelin::testing {

CommandResult run_command(const std::string& command, ErrorStream errors) {
  CommandResult result;
  const char* redirect = errors == ErrorStream::kKept ? " 2>&1" : " 2>/dev/null";
  FILE* pipe = ::popen((command + redirect).c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool command_installed(const std::string& program) {
  return run_command("command -v " + program + " >/dev/null").status == 0;
}

}  // namespace orbelin::testing
