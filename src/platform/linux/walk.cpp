#include "platform/linux/walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/host_path.h"
#include "platform/posix/error_numbers.h"

namespace orbelin::posix {

namespace {

constexpr int kMostLinks = 40;
constexpr char kForeignLink[] =
    "a symbolic link owned by another user, to what that user does not own";
constexpr char kStickyLink[] =
    "a symbolic link in a sticky folder open to all, owned by neither this user nor the folder's";

// A link met on the way whose owner must own what it leads to, once the walk has followed it:
// when no more than `depth` parts are left to walk.
struct OwnerCheck {
  std::size_t depth;
  uid_t owner;
};

class Walk {
 public:
  Walk(const std::string& path, LinkRules rules, bool for_reading, Location where,
       LastLink last_link)
      : path_(path),
        rules_(rules),
        last_link_(last_link),
        call_(for_reading ? HostCall::kOpenForReading : HostCall::kOpenForWriting),
        where_(where) {}

  WalkEnd run() {
    std::vector<std::string> parts = host_path_parts(path_);
    pending_.assign(parts.rbegin(), parts.rend());
    folder_ = open_root();
    if (pending_.empty()) return end_at_folder(".");
    for (;;) {
      std::string part = std::move(pending_.back());
      pending_.pop_back();
      if (part == "." || part == "..") {
        if (part == "..") folder_ = open_in_folder("..", O_PATH | O_DIRECTORY);
        if (pending_.empty()) return end_at_folder(part);
        check_owners(folder_status());
        continue;
      }
      const bool last = pending_.empty();
      Fd entry(::openat(folder_.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      if (!entry.valid()) {
        if (errno == ENOENT && last) return end_missing(std::move(part));
        if (errno == ENOENT) {
          raise_error(kPathNotFound, where_, path_, std::strerror(ENOENT));
        }
        fail(errno);
      }
      struct stat status;
      if (::fstat(entry.get(), &status) != 0) fail(errno);
      if (S_ISLNK(status.st_mode) && !(last && last_link_ == LastLink::kKept)) {
        if (last) through_link_ = true;
        follow_link(entry, status);
        if (pending_.empty()) return end_at_folder(".");
        continue;
      }
      check_owners(status);
      if (last) {
        return WalkEnd{std::move(folder_), std::move(part), true, status,
                       std::move(entry),   through_link_};
      }
      if (!S_ISDIR(status.st_mode)) fail(ENOTDIR);
      folder_ = std::move(entry);
    }
  }

 private:
  Fd open_root() {
    Fd root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) fail(errno);
    return root;
  }

  Fd open_in_folder(const char* name, int flags) {
    Fd fd(::openat(folder_.get(), name, flags | O_CLOEXEC));
    if (!fd.valid()) fail(errno);
    return fd;
  }

  struct stat folder_status() {
    struct stat status;
    if (::fstat(folder_.get(), &status) != 0) fail(errno);
    return status;
  }

  // The walk ended on a folder ("/", or a name ending in "." or ".."): named as "." in itself.
  WalkEnd end_at_folder(const std::string&) {
    const struct stat status = folder_status();
    check_owners(status);
    Fd itself(::fcntl(folder_.get(), F_DUPFD_CLOEXEC, 0));
    return WalkEnd{std::move(folder_), ".", true, status, std::move(itself)};
  }

  WalkEnd end_missing(std::string name) {
    if (!owner_checks_.empty() && rules_ == LinkRules::kEnforced) refuse(kForeignLink);
    return WalkEnd{std::move(folder_), std::move(name), false, {}, Fd(), through_link_};
  }

  void follow_link(const Fd& link, const struct stat& status) {
    if (++links_ > kMostLinks) fail(ELOOP);
    if (rules_ == LinkRules::kEnforced) {
      const struct stat folder = folder_status();
      const bool sticky_and_open = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
      if (sticky_and_open && status.st_uid != ::geteuid() && status.st_uid != folder.st_uid) {
        refuse(kStickyLink);
      }
      if (::geteuid() == 0 && status.st_uid != 0) {
        owner_checks_.push_back({pending_.size(), status.st_uid});
      }
    }
    const std::string target = link_target(link, status);
    if (!target.empty() && target[0] == '/') folder_ = open_root();
    const std::vector<std::string> parts = host_path_parts(target);
    pending_.insert(pending_.end(), parts.rbegin(), parts.rend());
  }

  // The whole target, however long, read from the link that was opened: it cannot change
  // between looking at its size and reading it.
  std::string link_target(const Fd& link, const struct stat& status) {
    std::string target(std::max<std::size_t>(static_cast<std::size_t>(status.st_size) + 1, 256),
                       '\0');
    for (;;) {
      const ssize_t length = ::readlinkat(link.get(), "", target.data(), target.size());
      if (length < 0) fail(errno);
      if (static_cast<std::size_t>(length) < target.size()) {
        target.resize(static_cast<std::size_t>(length));
        return target;
      }
      target.resize(target.size() * 2);
    }
  }

  // Each link whose target has now been walked to its end: what the walk stands on must be its
  // owner's.
  void check_owners(const struct stat& reached) {
    while (!owner_checks_.empty() && pending_.size() <= owner_checks_.back().depth) {
      if (reached.st_uid != owner_checks_.back().owner) refuse(kForeignLink);
      owner_checks_.pop_back();
    }
  }

  [[noreturn]] void refuse(const char* reason) {
    raise_error(kPathFileAccessError, where_, path_, reason);
  }

  [[noreturn]] void fail(int host_error) {
    if (rules_ == LinkRules::kInspected && (host_error == EMFILE || host_error == ENFILE)) {
      raise_error(kTooManyFiles, where_, path_, std::strerror(host_error));
    }
    raise_error(error_number_for(call_, host_error), where_, path_, std::strerror(host_error));
  }

  const std::string& path_;
  const LinkRules rules_;
  const LastLink last_link_;
  const HostCall call_;
  const Location where_;
  Fd folder_;
  std::vector<std::string> pending_;  // parts still to walk, the next one last
  std::vector<OwnerCheck> owner_checks_;
  int links_ = 0;
  bool through_link_ = false;
};

}  // namespace

WalkEnd walk_host_path(const std::string& path, LinkRules rules, bool for_reading, Location where,
                       LastLink last_link) {
  return Walk(path, rules, for_reading, where, last_link).run();
}

}  // namespace orbelin::posix
