// What the program asks of its own process besides files and the terminal: its working
// directory and its standard output and error streams, used before and after a run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbelin {

// The arguments after the program's name, as host text: argv's own bytes on POSIX; on Windows
// the wide command line as UTF-8 (argv holds them in the ANSI code page, which cannot spell
// every name). Never raises (bar running out of memory).
std::vector<std::string> program_arguments(int argc, char** argv);

// Makes `path` (a host path, absolute or relative to the working directory) the working
// directory. Returns the empty string on success, otherwise the host's reason ("No such file or
// directory"). Never raises.
std::string enter_directory(const std::string& path);

// Sets `resolved` to the absolute host path of the directory `path` names (relative to the
// working directory), with every symbolic link and "." or ".." resolved, as the working
// directory itself is spelled. Every link on the way is followed under the rules of every
// other path the program opens (another user's link as root, a link in a sticky folder open to
// all). Returns the empty string on success, otherwise the reason ("No such file or directory",
// "Not a directory", why a link is refused). Never raises.
std::string real_directory(const std::string& path, std::string& resolved);

// How many processors this process may run on (those its affinity allows, where the host keeps
// one); at least 1. Never raises.
unsigned processors_available();

// The value of an environment variable; nothing when it is not set. Never raises.
std::optional<std::string> environment_variable(const std::string& name);

// Write all the bytes to standard output, or standard error, unchanged. Return false when the
// stream takes fewer (closed, or a full disk), with the host's reason in `*reason` when one is
// given ("No space left on device"). Never raise; without `reason`, never allocate.
bool write_standard_output(std::string_view bytes, std::string* reason = nullptr);
bool write_standard_error(std::string_view bytes, std::string* reason = nullptr);

}  // namespace orbelin
