/*
 * Keeps one host root per drive letter in a slot from 0 (A) to 25 (Z), with letters matched in
 * either case.
 */
#include "textio/drive_map.h"

#include "platform/host_path.h"

namespace orbelin {

namespace {

int drive_index(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

}  // namespace

void DriveMap::map(char letter, std::string root) {
  // The size check leaves a bare host root whole; trimmed to nothing, it would count as unmapped
  // in root().
  while (root.size() > host_path_root(root).size() && is_host_separator(root.back())) {
    root.pop_back();
  }
  roots_[static_cast<std::size_t>(drive_index(letter))] = std::move(root);
}

const std::string* DriveMap::root(char letter) const {
  const int index = drive_index(letter);
  if (index < 0 || roots_[static_cast<std::size_t>(index)].empty()) return nullptr;
  return &roots_[static_cast<std::size_t>(index)];
}

}  // namespace orbelin
