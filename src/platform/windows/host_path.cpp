// Host paths on Windows: a drive's root ("C:\") or a share's ("\\server\share\"), '\' written
// between entries and '/' read as one too.
#include "platform/host_path.h"

#include <windows.h>

namespace orbelin {

namespace {

// Plain ASCII ranges, so the answer doesn't depend on the locale.
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The end of the next run of non-separators from `at` on.
std::size_t end_of_name(std::string_view path, std::size_t at) {
  while (at < path.size() && !is_host_separator(path[at])) ++at;
  // Gives path.size() when no separator follows and `at` itself for an empty name; root_length and
  // host_path_parts both test for the empty case.
  return at;
}

// The length of the root at the start of `path`, its final separator included; 0 for none.
std::size_t root_length(std::string_view path) {
  if (path.size() >= 3 && is_letter(path[0]) && path[1] == ':' && is_host_separator(path[2])) {
    return 3;
  }
  if (path.size() >= 2 && is_host_separator(path[0]) && is_host_separator(path[1])) {
    const std::size_t server_end = end_of_name(path, 2);
    // A share's root needs both names, so "\\srv" alone is no root. For "\\srv\data\x" server_end
    // is 5 and share_end 10, and the root is the first 11 characters.
    if (server_end == 2 || server_end >= path.size()) return 0;
    const std::size_t share_end = end_of_name(path, server_end + 1);
    if (share_end == server_end + 1) return 0;
    return share_end < path.size() ? share_end + 1 : share_end;
  }
  return 0;
}

// The root as host_path_parts names it: "C:", "\\server\share".
std::string root_part(std::string_view root) {
  std::string part(root);
  if (!part.empty() && is_host_separator(part.back())) part.pop_back();
  for (char& c : part) c = is_host_separator(c) ? '\\' : c;
  // "c:/" and "C:\" must give the same first part, so a drive letter is put in upper case; server
  // and share names keep their case.
  if (part.size() == 2 && part[1] == ':') part[0] = upper(part[0]);
  return part;
}

}  // namespace

char host_separator() { return '\\'; }

bool is_host_separator(char c) { return c == '\\' || c == '/'; }

std::string_view host_path_root(std::string_view path) { return path.substr(0, root_length(path)); }

bool is_absolute_host_path(std::string_view path) { return root_length(path) > 0; }

std::vector<std::string> host_path_parts(std::string_view path) {
  std::vector<std::string> parts;
  const std::size_t root = root_length(path);
  if (root > 0) parts.push_back(root_part(path.substr(0, root)));
  std::size_t i = root;
  while (i < path.size()) {
    const std::size_t end = end_of_name(path, i);
    // Doubled and trailing separators give empty runs, which are skipped: "C:/a//b\" becomes "C:",
    // "a", "b". A name such as ".." is kept like any other.
    if (end > i) parts.emplace_back(path.substr(i, end - i));
    i = end + 1;
  }
  return parts;
}

std::string host_path_of_parts(const std::vector<std::string>& parts) {
  if (parts.empty()) return "C:\\";
  // The first part is taken as the root, which root_part left without its separator. Once that is
  // back, joined_host_path adds no second one: "C:", "a", "b" gives "C:\a\b".
  std::string path = parts[0] + "\\";
  for (std::size_t i = 1; i < parts.size(); ++i) path = joined_host_path(path, parts[i]);
  return path;
}

std::string joined_host_path(std::string_view directory, std::string_view entry) {
  std::string path(directory);
  if (path.empty() || !is_host_separator(path.back())) path += '\\';
  path += entry;
  return path;
}

std::string absolute_host_path(std::string_view path, std::string_view working_directory) {
  if (is_absolute_host_path(path)) return std::string(path);
  // A leading separator without a drive means the root of the working directory's drive: "\a"
  // under "D:\work" is "D:\a".
  if (!path.empty() && is_host_separator(path[0])) {
    return std::string(host_path_root(working_directory)) + std::string(path.substr(1));
  }
  // A drive without a separator after it, since "C:\" was caught above. "d:notes" under "D:\work"
  // is "D:\work\notes"; under "C:\work" it is "D:\notes", counted from the root of the other
  // drive.
  if (path.size() >= 2 && is_letter(path[0]) && path[1] == ':') {
    const bool same_drive = working_directory.size() >= 2 && working_directory[1] == ':' &&
                            upper(working_directory[0]) == upper(path[0]);
    const std::string directory =
        same_drive ? std::string(working_directory) : std::string(1, upper(path[0])) + ":\\";
    return joined_host_path(directory, path.substr(2));
  }
  return joined_host_path(working_directory, path);
}

std::string host_folder_of(std::string_view path) {
  const std::size_t root = root_length(path);
  std::size_t end = path.size();
  while (end > root && !is_host_separator(path[end - 1])) --end;
  // The scan never goes into the root, so the folder of "C:\a" is "C:\" with its separator, while
  // that of "C:\a\b" is "C:\a" without one. A relative path of a single name gives an empty
  // string.
  if (end <= root) return std::string(path.substr(0, root));
  return std::string(path.substr(0, end - 1));
}

std::string host_entry_name(std::string_view path) {
  std::size_t begin = path.size();
  while (begin > 0 && !is_host_separator(path[begin - 1])) --begin;
  // The whole path when it has no separator, and an empty name when it ends in one.
  return std::string(path.substr(begin));
}

std::string unmapped_drive_root(std::string_view working_directory) {
  const std::string_view root = host_path_root(working_directory);
  return root.empty() ? "C:\\" : std::string(root);
}

std::vector<HostDrive> host_drives() {
  std::vector<HostDrive> drives;
  const DWORD present = ::GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    // Bit 0 stands for A:, so a mask of 12 (bits 2 and 3) lists C: and D:, in the order of their
    // letters.
    if ((present & (1u << i)) == 0) continue;
    const char letter = static_cast<char>('A' + i);
    drives.push_back({letter, std::string(1, letter) + ":\\"});
  }
  return drives;
}

}  // namespace orbelin
