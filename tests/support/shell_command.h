// Running a command through the shell, for tests that drive other programs (tmux, a browser,
// an HTML checker).
#pragma once

#include <string>

namespace orbelin::testing {

struct CommandResult {
  int status = -1;     // the exit status; -1 when it did not exit normally or could not start
  std::string output;  // what it wrote on standard output, and on standard error when kept
};

enum class ErrorStream { kKept, kDropped };

// Runs `command` with /bin/sh and collects its output; standard error goes with standard output
// unless dropped.
CommandResult run_command(const std::string& command, ErrorStream errors = ErrorStream::kKept);

// Whether the shell finds `program` (command -v).
bool command_installed(const std::string& program);

}  // namespace orbelin::testing
