// The DOS drives a BBS kept for an emulator sees, each mapped onto a host directory as the
// emulator's mount does. Without mappings, C: is the host's root and no other drive exists.
#pragma once

#include <array>
#include <string>

namespace orbelin {

class DriveMap {
 public:
  // Makes `root` (an absolute host path naming a directory) the root of drive `letter` (A to Z,
  // either case), replacing an earlier mapping of that drive. Requires a letter and an absolute
  // root; a trailing '/' is dropped.
  void map(char letter, std::string root);

  // The host directory that is the root of the drive, or nullptr when the drive is not mapped.
  // `letter` in either case; any other character gives nullptr.
  const std::string* root(char letter) const;

 private:
  std::array<std::string, 26> roots_;  // empty: not mapped
};

}  // namespace orbelin
