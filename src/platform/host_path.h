// Host paths as strings: the host's rules for them (its roots, its separators, what is absolute,
// how an entry is joined to a folder), so that the code above the platform never tests for a
// separator itself. One implementation for each host: posix/host_path.cpp ("/srv/bbs"),
// windows/host_path.cpp ("C:\BBS", "\\server\share\BBS"). None of them raises (bar running out of
// memory), and none asks the file system anything except host_drives().
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orbelin {

// The separator the host writes between entries: '/' on POSIX, '\' on Windows.
char host_separator();

// Whether `c` separates entries in a host path: '/' on POSIX; '\' and '/' on Windows.
bool is_host_separator(char c);

// The root an absolute host path begins with, as it is written there: "/" on POSIX; "C:\" (or
// "C:/") or "\\server\share\" on Windows. Empty for a path that depends on a current directory:
// "bbs", and on Windows "\bbs" and "C:bbs" as well.
std::string_view host_path_root(std::string_view path);

// Whether `path` names the same place whatever the current directory is.
bool is_absolute_host_path(std::string_view path);

// The names of a host path in order, without empty ones. On POSIX, whose single root is implied,
// the names between the '/' ("/srv//bbs/" gives "srv" and "bbs"); on Windows the root comes first,
// as "C:" (its letter in upper case) or "\\server\share", so that paths on two drives never
// share a first name.
std::vector<std::string> host_path_parts(std::string_view path);

// The absolute path of `parts` as host_path_parts gives them: "/" followed by them on POSIX
// ("/" for none); on Windows the root and the rest ("C:\" for the root alone).
std::string host_path_of_parts(const std::vector<std::string>& parts);

// `directory` followed by `entry`, one separator between them ("/srv" and "bbs" give "/srv/bbs",
// "/" and "bbs" give "/bbs"; "C:\" and "BBS" give "C:\BBS").
std::string joined_host_path(std::string_view directory, std::string_view entry);

// `path` made absolute against `working_directory` (absolute itself): joined to it on POSIX; on
// Windows "\bbs" starts at the working directory's root and "D:bbs" at the root of D:.
std::string absolute_host_path(std::string_view path, std::string_view working_directory);

// The folder that holds the last entry of an absolute path, and that entry's name: "/srv/bbs"
// gives "/srv" and "bbs", "/bbs" gives "/" and "bbs".
std::string host_folder_of(std::string_view path);
std::string host_entry_name(std::string_view path);

// The root that a DOS name starting with "\" lands on when drive C: is not mapped: "/" on POSIX;
// on Windows the root of the working directory ("C:\" when it is unknown).
std::string unmapped_drive_root(std::string_view working_directory);

// The host's own drives, each the letter and its root ("C:\"), that a DOS drive of the same letter
// stands for unless it is mapped: none on POSIX, whose single root is drive C:'s.
struct HostDrive {
  char letter;
  std::string root;
};
std::vector<HostDrive> host_drives();

}  // namespace orbelin
