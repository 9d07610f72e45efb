// run_program_in on POSIX: fork, the limits, user and directory set in the child, then execve.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "support/program_run.h"
#include "support/temp_dir.h"

namespace orbelin::testing {

namespace {

constexpr uid_t kNobody = 65534;
static_assert(sizeof(gid_t) == sizeof(unsigned));

// Everything written to the two pipes until both writers are gone, read as it comes so that
// neither writer waits on a full pipe. Closes both.
std::pair<std::string, std::string> read_both_to_end(int first, int second) {
  std::pair<std::string, std::string> texts;
  pollfd ends[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
  std::string* into[2] = {&texts.first, &texts.second};
  int open_ends = 2;
  while (open_ends > 0 && poll(ends, 2, -1) >= 0) {
    for (int i = 0; i < 2; ++i) {
      if (ends[i].fd < 0 || ends[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(ends[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(ends[i].fd);
        ends[i].fd = -1;
        --open_ends;
      }
    }
  }
  return texts;
}

// In the child, before exec: stdin, stdout, limits, user, directory. Only async-signal-safe calls.
[[noreturn]] void become_program(const std::string& directory, int out, int err, char* const* argv,
                                 char* const* envp, const RunOptions& options) {
  const int in = open("/dev/null", O_RDONLY);
  if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
    _exit(127);
  }
  // Nothing else of the test process reaches the program: its handles are its own to count.
  close_range(2 + 1, ~0u, 0);
  if (options.open_files_limit) {
    const rlim_t value = static_cast<rlim_t>(*options.open_files_limit);
    const rlimit limit{value, value};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(127);
  }
  if (options.file_size_limit) {
    const rlim_t value = static_cast<rlim_t>(*options.file_size_limit);
    const rlimit limit{value, value};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
  }
  if (options.address_space_limit) {
    const rlim_t value = static_cast<rlim_t>(*options.address_space_limit);
    const rlimit limit{value, value};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
  }
  if (options.as_ordinary_user && geteuid() == 0) {
    if (setgroups(options.groups.size(), reinterpret_cast<const gid_t*>(options.groups.data())) !=
            0 ||
        setgid(kNobody) != 0 || setuid(kNobody) != 0)
      _exit(127);
  }
  if (chdir(directory.c_str()) != 0) _exit(127);
  execve(argv[0], argv, envp);
  _exit(127);
}

}  // namespace

ProgramRun run_program_in(const std::string& directory, const RunOptions& options) {
  TempDir scratch;
  if (options.as_ordinary_user) chmod(scratch.path().c_str(), 0777);
  const std::string output_path = scratch / "stdout";
  const std::string errors_path = scratch / "stderr";
  // The argument vector, made before the fork: the child only calls async-signal-safe functions.
  // A peer program given by path is native; the build's own may need the emulator.
  std::vector<std::string> words =
      options.program.empty() ? program_words() : std::vector<std::string>{options.program};
  words.insert(words.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view entry(*variable);
    const bool replaced = std::any_of(
        options.environment.begin(), options.environment.end(), [&](const std::string& added) {
          return entry.substr(0, entry.find('=')) == added.substr(0, added.find('='));
        });
    if (!replaced) variables.emplace_back(entry);
  }
  variables.insert(variables.end(), options.environment.begin(), options.environment.end());
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const UserFiles before =
      options.user_files_may_change ? UserFiles() : user_files_under(directory);

  // Standard output and error go to files, or, under a file size limit (which would cut them
  // short too), through pipes.
  ProgramRun run;
  int out = -1, err = -1, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  if (options.file_size_limit) {
    if (pipe2(out_pipe, O_CLOEXEC) == 0 && pipe2(err_pipe, O_CLOEXEC) == 0) {
      out = out_pipe[1];
      err = err_pipe[1];
    }
  } else {
    out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    err = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  }
  const pid_t child = fork();
  if (child == 0) become_program(directory, out, err, argv.data(), envp.data(), options);
  if (out >= 0) close(out);
  if (err >= 0) close(err);
  if (options.file_size_limit) {
    const auto [output, errors] = read_both_to_end(out_pipe[0], err_pipe[0]);
    run.output = output;
    run.errors = errors;
  }
  int status = 0;
  rusage usage{};
  if (child > 0 && wait4(child, &status, 0, &usage) == child) {
    if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.peak_rss_kib = usage.ru_maxrss;
  } else {
    ADD_FAILURE() << "cannot run " << ORBELIN_PROGRAM;
  }
  if (!options.file_size_limit) {
    run.output = read_file(output_path);
    run.errors = read_file(errors_path);
  }

  if (!options.user_files_may_change) expect_user_files_as_before(directory, before);
  return run;
}

}  // namespace orbelin::testing
