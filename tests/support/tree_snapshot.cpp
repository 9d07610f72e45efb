/*
 * Walks a directory tree and turns each entry into a text of its metadata, plus the content of
 * regular files, keyed by relative path. Two such maps can then be compared with ==.
 */
#include "support/tree_snapshot.h"

#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace orbelin::testing {

namespace fs = std::filesystem;

TreeSnapshot snapshot(const std::string& directory) {
  TreeSnapshot entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory)) {
#ifdef _WIN32
    std::error_code ignored;
    std::string state =
        std::to_string(static_cast<int>(entry.symlink_status(ignored).type())) + "/" +
        std::to_string(static_cast<int>(entry.symlink_status(ignored).permissions())) + "/" +
        std::to_string(entry.is_regular_file(ignored) ? entry.file_size(ignored) : 0) + "/" +
        std::to_string(entry.last_write_time(ignored).time_since_epoch().count());
#else
    // lstat describes a symbolic link itself, not its target. st_mode carries both the kind and
    // the permissions.
    struct stat status {};
    lstat(entry.path().c_str(), &status);
    std::string state = std::to_string(status.st_mode) + "/" + std::to_string(status.st_size) +
                        "/" + std::to_string(status.st_mtim.tv_sec) + "." +
                        std::to_string(status.st_mtim.tv_nsec);
#endif
    // This test follows links, so a link to a regular file also carries its target's bytes.
    if (entry.is_regular_file()) state += "/" + read_file(entry.path().string());
    entries[fs::relative(entry.path(), directory).string()] = state;
  }
  return entries;
}

}  // namespace orbelin::testing
