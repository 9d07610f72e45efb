// Host paths walked part by part from folder handles, never handed whole to the kernel: each
// part is opened with openat(2) and O_NOFOLLOW below the handle of the folder before it, and a
// symbolic link met on the way is read from what was opened, at its full length, and followed
// here, under the rules below. What the walk ends on is then named by a folder handle and one
// entry name, so that a later open, rename or removal goes by that handle and cannot be steered
// elsewhere by a link or a folder swapped meanwhile.
//
// A walk may keep the folder that holds the path's last entry (OpenFolders): a later walk
// through the same folder then starts from it, by its handle, instead of from the root, so that
// a run opens each folder of its files once and every later call goes through that very folder.
//
// Rules for links (the kernel's own checks of each openat apply as well):
//  - Running as root, a link that another user owns is followed only where that user owns what
//    it leads to: a user who can plant links in a folder must not make root read or write where
//    that user could not.
//  - For every run, a link in a sticky folder that anyone may write is followed only when the
//    run's user or the folder's owner owns it, as Linux's fs.protected_symlinks has it.
#pragma once

#include <sys/stat.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/calls.h"
#include "platform/run_error.h"

namespace orbelin::posix {

// One open folder of the host.
struct OpenFolder {
  Fd handle;              // O_RDONLY where this user may read the folder, else O_PATH
  bool readable = false;  // `handle` lists and syncs the folder
  Fd read_handle;         // where `handle` is not readable: one that is, once one was needed
  struct stat status {};
  // Its entries, without "." and "..", as listed when first asked for, then kept in step with
  // the names this run gives and takes in it (note_entry_added, note_entry_removed).
  std::optional<std::vector<std::string>> entries;
  std::optional<bool> append_only;  // takes new names only (chattr +a), once asked
};

// A name this run gave in `folder`, or took away, noted in its listing (where it was listed).
void note_entry_added(OpenFolder& folder, const std::string& name);
void note_entry_removed(OpenFolder& folder, const std::string& name);

// The folders that walks ended in, by the path that led to them, each opened once and kept
// open until this goes. A folder is kept only where the walk to it met no link that the
// rules refuse, so that a walk starting from one has passed every check a walk from the root
// makes.
class OpenFolders {
 public:
  std::shared_ptr<OpenFolder> find(const std::string& path) const;
  void keep(const std::string& path, const std::shared_ptr<OpenFolder>& folder);

 private:
  std::map<std::string, std::shared_ptr<OpenFolder>> folders_;
};

// Where a walk ended: the folder holding the last entry, the entry's name in it, and the entry
// itself when it exists (never a link unless LastLink::kKept asked for the link itself: a link
// there has been followed). A walk that ends on a folder ("/", a name ending in "." or "..")
// ends on that folder's entry "." in itself.
struct WalkEnd {
  std::shared_ptr<OpenFolder> folder;
  std::string name;
  bool exists = false;
  struct stat entry {};
  bool through_link = false;  // the path's own last entry was a symbolic link, followed here
};

// Whether a link that is the path's last entry is followed (as every earlier one is) or is
// itself where the walk ends.
enum class LastLink { kFollowed, kKept };

// Walks the absolute host path `path`, starting from the deepest folder of it that `kept` holds
// (none: from the root), and keeps there the folder of its last entry. The link rules are
// enforced.
// Raises, naming `path`: 76 when a folder of it is missing or not a folder, or links loop; 75
// when a link is refused by the rules (with the reason), or a folder may not be searched; 67
// when no file handle is free; 57 on an I/O error. A missing last entry is no error: the result
// says so (but a link to it that the rules must check is refused, since what it leads to has no
// owner yet).
WalkEnd walk_host_path(const std::string& path, bool for_reading, Location where,
                       OpenFolders* kept = nullptr, LastLink last_link = LastLink::kFollowed);

// A walk for calls that only look, every link followed whatever its owner: nothing when the
// path leads nowhere (a folder of it missing, not a folder, not searchable, or links that
// loop). Raises only 67, when no file handle is free to look with.
std::optional<WalkEnd> look_up_host_path(const std::string& path, OpenFolders* kept,
                                         LastLink last_link = LastLink::kFollowed);

// The folder that the absolute host path `path` names, walked under the link rules and kept in
// `kept`; nothing when the path leads to no folder (missing, not a folder). Raises as
// walk_host_path for a refused link, a folder that may not be searched, or no free handle.
std::shared_ptr<OpenFolder> open_host_folder(const std::string& path, Location where,
                                             OpenFolders* kept = nullptr);

// The entries of `folder`, listed once (see OpenFolder::entries); empty when it cannot be
// listed. Never raises.
const std::vector<std::string>& entries_of(OpenFolder& folder);

// A handle that lists and syncs `folder`: its own where it is readable, else one opened now and
// kept with it. -1, errno telling why, where this user may not read it.
int readable_handle(OpenFolder& folder);

}  // namespace orbelin::posix
