#include "support/program_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "support/temp_dir.h"

namespace orbelin::testing {

ProgramRun run_program_in(const std::string& directory) {
  TempDir scratch;
  const std::string output_path = scratch / "stdout";
  ProgramRun run;
  const pid_t child = fork();
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || chdir(directory.c_str()) != 0)
      _exit(127);
    execl(ORBELIN_PROGRAM, "orbelin", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    run.exit_status = WEXITSTATUS(status);
  }
  run.output = read_file(output_path);
  return run;
}

bool is_report_of(const std::string& output, const std::string& message) {
  const std::regex form("\r\n" + message +
                        " in module ORBELIN  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
  return std::regex_match(output, form);
}

}  // namespace orbelin::testing
