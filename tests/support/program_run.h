// Running the built program as a user would: in a given directory, no arguments, standard input
// from /dev/null and standard output into a file (so neither is a terminal).
#pragma once

#include <string>

namespace orbelin::testing {

struct ProgramRun {
  int exit_status = -1;  // the process's exit status; -1 when it did not exit normally
  std::string output;    // every byte written to standard output
};

ProgramRun run_program_in(const std::string& directory);

// "\r\n" + message + " in module ORBELIN  at address " + any XXXX:XXXX + "\r\n"
bool is_report_of(const std::string& output, const std::string& message);

}  // namespace orbelin::testing
