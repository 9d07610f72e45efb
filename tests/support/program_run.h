// Running the built program as a user would (program_run_posix.cpp with fork and exec,
// program_run_windows.cpp with CreateProcessW): in a given directory, with no arguments unless the
// test gives some, standard input from /dev/null and standard output and error into files (so
// none is a terminal).
//
// Every run is also a check that the program left the user's own files alone: each file named
// ORBELIN.CFG or CALLERS.LOG (in any letter case) anywhere under the directory must hold the same
// bytes and permissions afterwards, and no such file may appear or vanish; a difference fails the
// running test.
#pragma once

#ifndef _WIN32
#include <sys/resource.h>  // rlim_t, for the tests that set a limit of their own
#endif

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orbelin::testing {

struct RunOptions {
  std::optional<std::uint64_t> open_files_limit;  // RLIMIT_NOFILE of the program (POSIX only)
  // RLIMIT_FSIZE of the program (which ignores SIGXFSZ itself, so writes beyond it come up short)
  std::optional<std::uint64_t> file_size_limit;
  // RLIMIT_AS of the program: how much memory it may map, for runs that run out of it
  std::optional<std::uint64_t> address_space_limit;
  // When the tests run as root, the program runs as the user and group nobody (65534); the
  // directory must then be open to it. Otherwise the tests are an ordinary user already.
  bool as_ordinary_user = false;
  // The supplementary groups of that user (none by default).
  std::vector<unsigned> groups;
  // The user-files check is left out: for a run whose callers log grows on purpose.
  bool user_files_may_change = false;
  // The arguments after the program's name.
  std::vector<std::string> arguments;
  // Variables added to the program's environment, each "NAME=value", replacing one of the name.
  std::vector<std::string> environment;
  // The program to run; empty for the one this build made.
  std::string program;
};

struct ProgramRun {
  int exit_status = -1;   // the process's exit status; -1 when it did not exit normally
  int signal = 0;         // the signal that ended it, when one did
  std::string output;     // every byte written to standard output
  std::string errors;     // every byte written to standard error
  long peak_rss_kib = 0;  // the process's largest resident set, in KiB
};

ProgramRun run_program_in(const std::string& directory, const RunOptions& options = {});

// The words that start the program this build made: its path, after the emulator of a cross
// build where there is one.
std::vector<std::string> program_words();
// The same words as one command for a shell, each quoted by shell_quoted.
std::string program_command();
// `text` in single quotes, as a POSIX shell reads it back unchanged.
std::string shell_quoted(const std::string& text);
// Whether the program runs under an emulator (a cross build's tests under qemu-user).
bool program_runs_emulated();
// Why faketime (an LD_PRELOAD library) cannot set the clock the program reads: not installed, an
// emulated program, or a statically linked one, which loads no library; empty where it can.
std::string why_faketime_cannot_reach_program();

// "\r\n" + message + " in module ORBELIN  at address " + any XXXX:XXXX + "\r\n"
bool is_report_of(const std::string& output, const std::string& message);

// The user's files under a directory: relative path to a digest of bytes and permissions.
// Only regular files are read (a FIFO or a symbolic link named CALLERS.LOG is not).
using UserFiles = std::map<std::string, std::string>;
UserFiles user_files_under(const std::string& directory);
// The relative paths that differ between two snapshots.
std::vector<std::string> changed_user_files(const UserFiles& before, const UserFiles& after);
// Fails the running test for each of the user's files under `directory` that differs from
// `before`, or appeared or vanished since.
void expect_user_files_as_before(const std::string& directory, const UserFiles& before);

}  // namespace orbelin::testing
