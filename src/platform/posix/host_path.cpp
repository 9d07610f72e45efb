// Host paths on POSIX: one root, "/", and '/' alone between entries.
#include "platform/host_path.h"

#include <algorithm>

namespace orbelin {

char host_separator() { return '/'; }

bool is_host_separator(char c) { return c == '/'; }

// A view into `path` itself, so it lives no longer than those characters; empty for a relative
// path.
std::string_view host_path_root(std::string_view path) {
  return !path.empty() && path[0] == '/' ? path.substr(0, 1) : std::string_view();
}

bool is_absolute_host_path(std::string_view path) { return !host_path_root(path).empty(); }

// Empty parts are dropped, so "//a/b/" gives "a" and "b", and "/" gives none. "." and ".." stay as
// parts, left for the caller to resolve.
std::vector<std::string> host_path_parts(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    // With no further '/', find gives npos, which min brings down to the size; the last part then
    // ends the loop.
    const std::size_t end = std::min(path.find('/', i), path.size());
    if (end > i) parts.emplace_back(path.substr(i, end - i));
    i = end + 1;
  }
  return parts;
}

std::string host_path_of_parts(const std::vector<std::string>& parts) {
  std::string path = "/";
  for (const std::string& part : parts) path = joined_host_path(path, part);
  return path;
}

// Adds a '/' only where `directory` does not end in one: "/" and "a" give "/a". An empty directory
// counts as the root.
std::string joined_host_path(std::string_view directory, std::string_view entry) {
  std::string path(directory);
  if (path.empty() || path.back() != '/') path += '/';
  path += entry;
  return path;
}

std::string absolute_host_path(std::string_view path, std::string_view working_directory) {
  return is_absolute_host_path(path) ? std::string(path)
                                     : joined_host_path(working_directory, path);
}

// "/a/b" gives "/a"; both "/a" and a bare "a" give "/".
std::string host_folder_of(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string_view::npos ? "/" : std::string(path.substr(0, slash));
}

std::string host_entry_name(std::string_view path) {
  // Without a '/', npos + 1 wraps to 0 and the whole path is the name; a path ending in '/' gives
  // an empty name.
  return std::string(path.substr(path.find_last_of('/') + 1));
}

std::string unmapped_drive_root(std::string_view) { return "/"; }

std::vector<HostDrive> host_drives() { return {}; }

}  // namespace orbelin
