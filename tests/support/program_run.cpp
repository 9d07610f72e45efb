#include "support/program_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>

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
  const std::string head = "\r\n" + message + " in module ORBELIN  at address ";
  if (output.size() != head.size() + 11 || output.compare(0, head.size(), head) != 0) return false;
  const std::string address = output.substr(head.size(), 9);
  for (std::size_t i = 0; i < address.size(); ++i) {
    const char c = address[i];
    const bool hex = std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F');
    if (i == 4 ? c != ':' : !hex) return false;
  }
  return output.compare(output.size() - 2, 2, "\r\n") == 0;
}

}  // namespace orbelin::testing
