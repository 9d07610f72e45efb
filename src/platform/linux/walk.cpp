#include "platform/linux/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/host_path.h"
#include "platform/posix/error_numbers.h"

namespace orbelin::posix {

std::shared_ptr<OpenFolder> OpenFolders::find(const std::string& path) const {
  const auto found = folders_.find(path);
  return found == folders_.end() ? nullptr : found->second;
}

void OpenFolders::keep(const std::string& path, const std::shared_ptr<OpenFolder>& folder) {
  folders_.emplace(path, folder);
}

namespace {

constexpr int kMostLinks = 40;
constexpr char kForeignLink[] =
    "a symbolic link owned by another user, to what that user does not own";
constexpr char kStickyLink[] =
    "a symbolic link in a sticky folder open to all, owned by neither this user nor the folder's";

enum class LinkRules { kEnforced, kInspected };

// Why a walk stopped short: a host error, or a link the rules refuse (`refusal`).
struct Stop {
  int host_error = 0;
  const char* refusal = nullptr;
};

// A link met on the way whose owner must own what it leads to, once the walk has followed it:
// when no more than `depth` parts are left to walk.
struct OwnerCheck {
  std::size_t depth;
  uid_t owner;
};

std::string joined_parts(const std::vector<std::string>& parts, std::size_t count) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) path += "/" + parts[i];
  return path.empty() ? "/" : path;
}

// `name` below `folder` opened as a folder: readable where this user may read it, else only as
// a place to walk on. Nothing, errno telling why, when it is no folder one may search.
std::shared_ptr<OpenFolder> opened_folder(int folder, const char* name) {
  auto opened = std::make_shared<OpenFolder>();
  opened->handle.reset(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  opened->readable = opened->handle.valid();
  if (!opened->readable && errno == EACCES) {
    opened->handle.reset(::openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  if (!opened->handle.valid() || ::fstat(opened->handle.get(), &opened->status) != 0) {
    return nullptr;
  }
  return opened;
}

class Walk {
 public:
  Walk(const std::string& path, LinkRules rules, OpenFolders* folders, LastLink last_link)
      : path_(path), rules_(rules), folders_(folders), last_link_(last_link) {}

  // The end of the walk; nothing when it stopped short (see stop()). The folder that holds the
  // path's own last entry is kept for later walks.
  std::optional<WalkEnd> run() {
    std::optional<WalkEnd> end = walk();
    if (end && own_folder_ && folders_) {
      folders_->keep(joined_parts(parts_, parts_.size() - 1), own_folder_);
    }
    return end;
  }

  const std::optional<Stop>& stop() const { return stop_; }

 private:
  std::optional<WalkEnd> walk() {
    parts_ = host_path_parts(path_);
    if (!start()) return std::nullopt;
    if (pending_.empty()) return end_at_folder();
    for (;;) {
      const bool original = pending_.size() == original_left_;
      std::string part = std::move(pending_.back());
      pending_.pop_back();
      if (original) {
        --original_left_;
        ++consumed_;
      }
      const bool last = pending_.empty();
      if (part == "." || part == "..") {
        if (part == ".." && !enter(opened_folder(dir(), ".."))) return std::nullopt;
        if (last) return end_at_folder();
        if (!check_owners(folder_->status)) return std::nullopt;
        keep_at_boundary();
        continue;
      }
      if (last) {
        std::optional<WalkEnd> end = end_at(std::move(part));
        if (end || stop_ || pending_.empty()) return end ? std::move(end) : end_at_folder();
        continue;  // the last part was a link: its target is walked on
      }
      if (!walk_into(part)) return std::nullopt;
    }
  }

  int dir() const { return folder_->handle.get(); }

  // The deepest folder of the path that a walk kept (or the root), and the parts below it.
  bool start() {
    std::size_t start = parts_.empty() ? 0 : parts_.size() - 1;
    for (; start > 0; --start) {
      if (folders_ && (folder_ = folders_->find(joined_parts(parts_, start)))) break;
    }
    if (start == 0 && !enter_root()) return false;
    pending_.assign(parts_.rbegin(), parts_.rend() - static_cast<std::ptrdiff_t>(start));
    original_left_ = pending_.size();
    consumed_ = start;
    return true;
  }

  bool enter_root() {
    if (folders_ && (folder_ = folders_->find("/"))) return true;
    return enter(opened_folder(AT_FDCWD, "/"));
  }

  bool enter(std::shared_ptr<OpenFolder> folder) {
    if (!folder) return halt(errno);
    folder_ = std::move(folder);
    return true;
  }

  // A part on the way: a folder entered, or a link followed.
  bool walk_into(const std::string& part) {
    std::shared_ptr<OpenFolder> next = opened_folder(dir(), part.c_str());
    if (next) {
      if (!check_owners(next->status)) return false;
      folder_ = std::move(next);
      keep_at_boundary();
      return true;
    }
    if (errno == ENOENT) return halt(ENOENT);
    if (errno != ELOOP && errno != ENOTDIR) return halt(errno);
    struct stat status;
    if (::fstatat(dir(), part.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return halt(errno);
    if (S_ISDIR(status.st_mode)) {  // a link a moment ago, a folder again now: looked at again
      if (++links_ > kMostLinks) return halt(ELOOP);
      pending_.push_back(part);
      return true;
    }
    if (!S_ISLNK(status.st_mode)) return halt(ENOTDIR);
    return follow_link(part);
  }

  // The path's last part, in the folder reached: the walk's end, or, for a link to follow,
  // nothing with the link's target pending.
  std::optional<WalkEnd> end_at(std::string name) {
    struct stat status;
    if (::fstatat(dir(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return end_missing(std::move(name));
      halt(errno);
      return std::nullopt;
    }
    if (S_ISLNK(status.st_mode) && last_link_ == LastLink::kFollowed) {
      through_link_ = true;
      follow_link(name);
      return std::nullopt;
    }
    if (!check_owners(status)) return std::nullopt;
    return WalkEnd{folder_, std::move(name), true, status, through_link_};
  }

  std::optional<WalkEnd> end_at_folder() {
    if (stop_ || !check_owners(folder_->status)) return std::nullopt;
    return WalkEnd{folder_, ".", true, folder_->status, false};
  }

  std::optional<WalkEnd> end_missing(std::string name) {
    if (!owner_checks_.empty() && !refuse(kForeignLink)) return std::nullopt;
    return WalkEnd{folder_, std::move(name), false, {}, through_link_};
  }

  // Where the walk stands on the folder that the path's own parts lead to for its last entry,
  // no link target left to walk and no link refused on the way, that folder may be kept for
  // later walks through the same path.
  void keep_at_boundary() {
    if (consumed_ + 1 == parts_.size() && !refused_on_the_way_ &&
        pending_.size() == original_left_ && owner_checks_.empty()) {
      own_folder_ = folder_;
    }
  }

  // The link `name` of the current folder, read from the link opened (so that it cannot change
  // between looking at it and reading it), and its target put before the parts still to walk.
  bool follow_link(const std::string& name) {
    const Fd link(::openat(dir(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (!link.valid() || ::fstat(link.get(), &status) != 0) return halt(errno);
    if (++links_ > kMostLinks) return halt(ELOOP);
    if (!S_ISLNK(status.st_mode)) {  // replaced meanwhile: looked at again
      pending_.push_back(name);
      return true;
    }
    const struct stat& folder = folder_->status;
    const bool sticky_and_open = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    if (sticky_and_open && status.st_uid != effective_user() && status.st_uid != folder.st_uid &&
        !refuse(kStickyLink)) {
      return false;
    }
    if (effective_user() == 0 && status.st_uid != 0) {
      owner_checks_.push_back({pending_.size(), status.st_uid});
    }
    std::string target;
    if (!read_target(link, status, target)) return halt(errno);
    if (!target.empty() && target[0] == '/' && !enter_root()) return false;
    const std::vector<std::string> parts = host_path_parts(target);
    pending_.insert(pending_.end(), parts.rbegin(), parts.rend());
    return true;
  }

  // The whole target, however long.
  static bool read_target(const Fd& link, const struct stat& status, std::string& target) {
    target.assign(std::max<std::size_t>(static_cast<std::size_t>(status.st_size) + 1, 256), '\0');
    for (;;) {
      const ssize_t length = ::readlinkat(link.get(), "", target.data(), target.size());
      if (length < 0) return false;
      if (static_cast<std::size_t>(length) < target.size()) {
        target.resize(static_cast<std::size_t>(length));
        return true;
      }
      target.resize(target.size() * 2);
    }
  }

  // Each link whose target has now been walked to its end: what the walk stands on must be its
  // owner's.
  bool check_owners(const struct stat& reached) {
    while (!owner_checks_.empty() && pending_.size() <= owner_checks_.back().depth) {
      const bool owned = reached.st_uid == owner_checks_.back().owner;
      owner_checks_.pop_back();
      if (!owned && !refuse(kForeignLink)) return false;
    }
    return true;
  }

  // A link the rules refuse: the walk stops there, or, for a walk that only looks, goes on
  // (keeping no folder from then on).
  bool refuse(const char* reason) {
    refused_on_the_way_ = true;
    if (rules_ == LinkRules::kInspected) return true;
    stop_ = Stop{0, reason};
    return false;
  }

  bool halt(int host_error) {
    stop_ = Stop{host_error, nullptr};
    return false;
  }

  const std::string& path_;
  const LinkRules rules_;
  OpenFolders* const folders_;  // where walks keep their folders; none for a walk of its own
  const LastLink last_link_;
  std::vector<std::string> parts_;
  std::shared_ptr<OpenFolder> folder_;
  std::shared_ptr<OpenFolder> own_folder_;  // the folder of the path's own last entry
  std::vector<std::string> pending_;        // parts still to walk, the next one last
  std::size_t original_left_ = 0;           // how many of them are the path's own (the first ones)
  std::size_t consumed_ = 0;                // how many of the path's own parts are walked
  std::vector<OwnerCheck> owner_checks_;
  int links_ = 0;
  bool through_link_ = false;
  bool refused_on_the_way_ = false;
  std::optional<Stop> stop_;
};

}  // namespace

namespace {

[[noreturn]] void raise_stop(const Stop& stop, const std::string& path, HostCall call,
                             Location where) {
  if (stop.refusal) raise_error(kPathFileAccessError, where, path, stop.refusal);
  if (stop.host_error == ENOENT) {
    raise_error(kPathNotFound, where, path, std::strerror(ENOENT));
  }
  raise_error(error_number_for(call, stop.host_error), where, path, std::strerror(stop.host_error));
}

}  // namespace

WalkEnd walk_host_path(const std::string& path, bool for_reading, Location where, OpenFolders* kept,
                       LastLink last_link) {
  Walk walk(path, LinkRules::kEnforced, kept, last_link);
  std::optional<WalkEnd> end = walk.run();
  if (!end) {
    raise_stop(*walk.stop(), path,
               for_reading ? HostCall::kOpenForReading : HostCall::kOpenForWriting, where);
  }
  return std::move(*end);
}

std::optional<WalkEnd> look_up_host_path(const std::string& path, OpenFolders* kept,
                                         LastLink last_link) {
  Walk walk(path, LinkRules::kInspected, kept, last_link);
  std::optional<WalkEnd> end = walk.run();
  if (!end && (walk.stop()->host_error == EMFILE || walk.stop()->host_error == ENFILE)) {
    raise_error(kTooManyFiles, {}, path, std::strerror(walk.stop()->host_error));
  }
  return end;
}

std::shared_ptr<OpenFolder> open_host_folder(const std::string& path, Location where,
                                             OpenFolders* kept) {
  Walk walk(path + "/.", LinkRules::kEnforced, kept, LastLink::kFollowed);
  std::optional<WalkEnd> end = walk.run();
  if (end) return end->folder;
  const Stop& stop = *walk.stop();
  if (stop.refusal || stop.host_error == EACCES || stop.host_error == EMFILE ||
      stop.host_error == ENFILE) {
    raise_stop(stop, path, HostCall::kOpenForReading, where);
  }
  return nullptr;
}

const std::vector<std::string>& entries_of(OpenFolder& folder) {
  if (folder.entries) return *folder.entries;
  folder.entries.emplace();
  const int fd = readable_handle(folder);
  if (fd < 0) return *folder.entries;  // listed once only, so still at its first entry
  char buffer[32768];
  for (;;) {
    const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") folder.entries->emplace_back(name);
      at += entry->d_reclen;
    }
  }
  return *folder.entries;
}

void note_entry_added(OpenFolder& folder, const std::string& name) {
  if (!folder.entries) return;
  std::vector<std::string>& entries = *folder.entries;
  if (std::find(entries.begin(), entries.end(), name) == entries.end()) entries.push_back(name);
}

void note_entry_removed(OpenFolder& folder, const std::string& name) {
  if (!folder.entries) return;
  std::vector<std::string>& entries = *folder.entries;
  entries.erase(std::remove(entries.begin(), entries.end(), name), entries.end());
}

int readable_handle(OpenFolder& folder) {
  if (folder.readable) return folder.handle.get();
  if (!folder.read_handle.valid()) {
    folder.read_handle.reset(
        ::openat(folder.handle.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  return folder.read_handle.get();
}

}  // namespace orbelin::posix
