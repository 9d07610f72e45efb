/*
 * Runs shell commands through popen, with the choice for standard error appended to the command
 * text as a redirection. The lookup of a program and the Python helpers all go through
 * run_command, which reads the pipe to its end before it waits for the shell.
 */
#include "support/shell_command.h"

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/program_run.h"

namespace orbelin::testing {

CommandResult run_command(const std::string& command, ErrorStream errors) {
  CommandResult result;
  // Being appended, the redirection applies to the last command of a list: in "a; b" to b alone.
  const char* redirect = errors == ErrorStream::kKept      ? " 2>&1"
                         : errors == ErrorStream::kDropped ? " 2>/dev/null"
                                                           : "";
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

const std::string& python3_command() {
  // The static is set once, on the first call. A candidate counts only if it can import json; the
  // first that does is kept.
  static const std::string command = [] {
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
      const std::string probe = std::string(candidate) + " -c 'import json'";
      if (run_command(probe, ErrorStream::kDropped).status == 0) return std::string(candidate);
    }
    return std::string();
  }();
  return command;
}

CommandResult run_python3(const std::string& script, const std::vector<std::string>& arguments) {
  std::string command = python3_command() + " -c " + shell_quoted(script);
  for (const std::string& argument : arguments) command += " " + shell_quoted(argument);
  return run_command(command, ErrorStream::kShown);
}

}  // namespace orbelin::testing
