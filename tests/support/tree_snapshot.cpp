/*
 * Walks a directory tree and turns each entry into one line of text keyed by its relative path, so
 * that two trees compare as maps.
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
    struct stat status {};
    // Describes a link itself, while is_regular_file follows it: a link to a file records its own
    // times and the target's bytes.
    lstat(entry.path().c_str(), &status);
    std::string state = std::to_string(status.st_mode) + "/" + std::to_string(status.st_size) +
                        "/" + std::to_string(status.st_mtim.tv_sec) + "." +
                        std::to_string(status.st_mtim.tv_nsec);
    if (entry.is_regular_file()) state += "/" + read_file(entry.path());
    entries[fs::relative(entry.path(), directory)] = state;
  }
  return entries;
}

}  // namespace orbelin::testing
