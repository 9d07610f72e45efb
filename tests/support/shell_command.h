// Running a command through the shell, for tests that drive other programs (tmux, a browser,
// an HTML checker).
#pragma once

#include <string>
#include <vector>

namespace orbelin::testing {

struct CommandResult {
  int status = -1;     // the exit status; -1 when it did not exit normally or could not start
  std::string output;  // what it wrote on standard output, and on standard error when kept
};

enum class ErrorStream {
  kKept,     // with standard output, in `output`
  kDropped,  // to /dev/null
  kShown,    // left on the test's own standard error, where a failure's message is seen
};

// Runs `command` with /bin/sh and collects its output; standard error goes with standard output
// unless dropped.
CommandResult run_command(const std::string& command, ErrorStream errors = ErrorStream::kKept);

// Whether the shell finds `program` (command -v).
bool command_installed(const std::string& program);

// How to start a python3 that has its json module, for the tests that read the program's JSON
// with a real parser: the system's own /usr/bin/python3 where it is (a shim on PATH, as pyenv
// puts there, costs a tenth of a second a start), else the one on PATH; empty when neither is
// there. Looked for once.
const std::string& python3_command();

// Runs the Python program `script` with python3_command() and `arguments` (each quoted for the
// shell); `output` is what it printed on standard output, and a failed assertion's traceback
// goes to the test's standard error. Requires python3_command() to be found.
CommandResult run_python3(const std::string& script, const std::vector<std::string>& arguments);

}  // namespace orbelin::testing
