// Host paths walked part by part from directory handles, never handed whole to the kernel: each
// part is opened with openat(2) and O_NOFOLLOW below the handle of the folder before it, and a
// symbolic link met on the way is read from what was opened, at its full length, and followed
// here, under the rules below. What the walk ends on is then named by a folder handle and one
// entry name, so that a later open, rename or removal goes by that handle and cannot be steered
// elsewhere by a link or a folder swapped meanwhile.
//
// Rules for links (the kernel's own checks of each openat apply as well):
//  - Running as root, a link that another user owns is followed only where that user owns what
//    it leads to: a user who can plant links in a folder must not make root read or write where
//    that user could not.
//  - For every run, a link in a sticky folder that anyone may write is followed only when the
//    run's user or the folder's owner owns it, as Linux's fs.protected_symlinks has it.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/posix/calls.h"
#include "platform/run_error.h"

namespace orbelin::posix {

// Where a walk ended: the handle (O_PATH) of the folder holding the last entry, the entry's
// name in it, and the entry itself when it exists (never a link unless LastLink::kKept asked for
// the link itself: a link there has been followed).
struct WalkEnd {
  Fd folder;
  std::string name;
  bool exists = false;
  struct stat entry {};
  Fd entry_handle;            // an O_PATH handle of the entry itself, when it exists
  bool through_link = false;  // the path's own last entry was a symbolic link, followed here
};

enum class LinkRules {
  kEnforced,   // a link the rules refuse raises 75
  kInspected,  // every link is followed, for calls that only look; 67 when no handle is free
};

// Whether a link that is the path's last entry is followed (as every earlier one is) or is
// itself where the walk ends.
enum class LastLink { kFollowed, kKept };

// Walks the absolute host path `path`. Raises, naming `path`: 76 when a folder of it is missing
// or not a folder, or links loop; 75 when a link is refused by the rules (with the reason), or
// a folder may not be searched; 67 when no file handle is free; 57 on an I/O error. A missing
// last entry is no error: the result says so (but a link to it that the rules must check is
// refused, since what it leads to has no owner yet).
WalkEnd walk_host_path(const std::string& path, LinkRules rules, bool for_reading, Location where,
                       LastLink last_link = LastLink::kFollowed);

}  // namespace orbelin::posix
