// Host files on Linux: paths walked from directory handles (linux/walk.h), open(2),
// read(2), write(2), fcntl(2) and flock(2) locks, and outputs replaced whole through a temporary
// file and renameat(2) in the final file's folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string_view>
#include <utility>

#include "platform/host_files.h"
#include "platform/linux/walk.h"
#include "platform/posix/calls.h"
#include "platform/posix/error_numbers.h"
#include "platform/run_error.h"
#include "platform/signals.h"
#include "platform/temporary_names.h"

namespace orbelin {

namespace {

using posix::Fd;
using posix::OpenFolder;
using posix::WalkEnd;

[[noreturn]] void raise_host_error(HostCall call, int host_error, const std::string& path,
                                   Location where) {
  raise_error(error_number_for(call, host_error), where, path, std::strerror(host_error));
}

[[noreturn]] void raise_errno(HostCall call, const std::string& path, Location where) {
  raise_host_error(call, errno, path, where);
}

// The error of a failed posix::write_all: a write that took nothing without an error is a full
// disk all the same.
int write_error() { return errno == 0 ? ENOSPC : errno; }

FileIdentity identity_of(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      S_ISREG(st.st_mode)};
}

// ---------------------------------------------------------------------------------------------
// Locks.
//
// A live temporary file is marked by a POSIX write lock on the last byte a file can have. The
// lock probes below look at every byte but that one, so they never take a run's temporary, or
// the output it has just become by its rename, for a lock held by a viewer; the stale-temporary
// cleanup looks at that byte alone.

constexpr off_t kMarkOffset = std::numeric_limits<off_t>::max();

// The mark's byte, as a lock request.
struct flock mark_byte() {
  struct flock mark = {};
  mark.l_type = F_WRLCK;
  mark.l_whence = SEEK_SET;
  mark.l_start = kMarkOffset;
  mark.l_len = 1;
  return mark;
}

bool mark_as_live(int fd) {
  struct flock mark = mark_byte();
  return ::fcntl(fd, F_SETLK, &mark) == 0;
}

// Whether another process marks the file as a live run's temporary; true when the host cannot
// tell, so that nothing is removed on a guess.
bool marked_as_live(int fd) {
  struct flock probe = mark_byte();
  return ::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
}

bool lock_seen(int fd, short lock_type) {
  struct flock probe = {};
  probe.l_type = lock_type;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = kMarkOffset;  // every byte before the mark
  if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return true;
  // flock locks cannot be queried: take one without waiting and let it go at once.
  const int mode = (lock_type == F_RDLCK ? LOCK_SH : LOCK_EX) | LOCK_NB;
  if (::flock(fd, mode) != 0) return errno == EWOULDBLOCK;
  ::flock(fd, LOCK_UN);
  return false;
}

// Whether another process holds a lock that conflicts with reading (`lock_type` F_RDLCK) or
// writing (F_WRLCK) the file, as a POSIX record lock or as a flock(2) lock. Another run's probe
// holds a flock for a moment only, so a lock is taken for a holder's only when it is seen
// again a few milliseconds later.
bool locked_by_another_process(int fd, short lock_type) {
  constexpr int kLooks = 4;
  constexpr long kPauseNanoseconds = 2'000'000;
  for (int look = 1;; ++look) {
    if (!lock_seen(fd, lock_type)) return false;
    if (look == kLooks) return true;
    posix::sleep_nanoseconds(kPauseNanoseconds);
  }
}

// ---------------------------------------------------------------------------------------------
// Temporary files of outputs being written, for the signal handler to remove. Each slot points
// at the name of one temporary file and the handle of its folder, owned by its LinuxOutput, or at
// nothing. Slots change only while the ending signals are held back.

struct TemporaryName {
  int folder = -1;
  std::string name;
};

TemporaryRecord<TemporaryName> open_temporaries;

void track_temporary(const TemporaryName* temporary) { open_temporaries.track(temporary); }
void untrack_temporary(const TemporaryName* temporary) { open_temporaries.untrack(temporary); }

// Whether `folder` (readable as `fd`) only takes new names: none can be renamed over or removed.
bool folder_is_append_only(OpenFolder& folder, int fd) {
  if (!folder.append_only) {
#ifdef FS_IOC_GETFLAGS
    int flags = 0;
    folder.append_only = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
#else
    (void)fd;
    folder.append_only = false;
#endif
  }
  return *folder.append_only;
}

// Gives the file open as `fd`, made without a name (O_TMPFILE), the name `name` in `folder`:
// by its handle where the user may (root), else through /proc. False, errno telling why, when it
// cannot.
bool link_unnamed(int fd, int folder, const std::string& name) {
#ifdef AT_EMPTY_PATH
  if (posix::effective_user() == 0 && ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0)
    return true;
  if (errno == EEXIST || errno == ENOSPC || errno == EDQUOT || errno == EMLINK) return false;
#endif
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Whether link_unnamed can name this file at its commit: as root, or where /proc shows it.
bool can_link_unnamed(int fd) {
  if (posix::effective_user() == 0) return true;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  struct stat shown, held;
  return ::stat(self.c_str(), &shown) == 0 && ::fstat(fd, &held) == 0 &&
         shown.st_dev == held.st_dev && shown.st_ino == held.st_ino;
}

// Temporary names (platform/temporary_names.h). The file is marked before it has its name (see
// through_temporary) and, where it is made without a name, has it only from its link to its
// rename at the commit.
constexpr std::string_view kUnmarkedEnding = ".new";

// Whether `name` in `folder` is a temporary of this very run's (whose record lock this process
// cannot see as another's).
bool held_by_this_run(int folder, const std::string& name) {
  struct stat here;
  if (::fstat(folder, &here) != 0) return true;
  for (const auto& slot : open_temporaries) {
    const TemporaryName* temporary = slot.load();
    struct stat there;
    if (temporary && temporary->name == name && ::fstat(temporary->folder, &there) == 0 &&
        there.st_dev == here.st_dev && there.st_ino == here.st_ino) {
      return true;
    }
  }
  return false;
}

// Removes the temporaries that runs killed before they could clean up left beside the final
// name. One is provably such a leftover when its name has the exact form of this final name's
// temporaries, it is a regular file of the run's own user (or, for a run as root, of the final
// file's owner, which a killed run may have given it just before its rename), and no live run
// marks it.
void remove_stale_temporaries(OpenFolder& open_folder, const std::string& final_name,
                              uid_t final_owner) {
  const int folder = open_folder.handle.get();
  const std::string prefix = temporary_prefix(final_name);
  std::vector<std::string> stale;
  for (const std::string& name : posix::entries_of(open_folder)) {
    if (!is_temporary_name(name, prefix) || held_by_this_run(folder, name)) continue;
    const Fd fd(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat opened, named;
    if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        (opened.st_uid != posix::effective_user() &&
         (posix::effective_user() != 0 || opened.st_uid != final_owner)) ||
        marked_as_live(fd.get()) || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      continue;
    }
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
      stale.push_back(name);
    }
  }
  for (const std::string& name : stale) {
    if (::unlinkat(folder, name.c_str(), 0) == 0) posix::note_entry_removed(open_folder, name);
  }
}

// ---------------------------------------------------------------------------------------------
// Metadata of a replaced file.

constexpr char kAccessAcl[] = "system.posix_acl_access";

// The names of a file's extended attributes; nothing where the file system keeps none. False,
// errno telling why, when they cannot be listed.
bool xattr_names(int fd, std::vector<std::string>& names) {
  names.clear();
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    std::string list(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::flistxattr(fd, list.data(), list.size());
    if (got < 0 && errno == ERANGE) continue;  // grew in between
    if (got < 0) return false;
    list.resize(static_cast<std::size_t>(got));
    for (std::size_t i = 0; i < list.size();) {
      const std::size_t end = std::min(list.find('\0', i), list.size());
      if (end > i) names.push_back(list.substr(i, end - i));
      i = end + 1;
    }
    return true;
  }
}

// The value of one extended attribute; false, errno telling why, when it cannot be read.
bool xattr_value(int fd, const std::string& name, std::string& value) {
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.assign(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return false;
    value.resize(static_cast<std::size_t>(got));
    return true;
  }
}

// Copies the extended attributes of `from` to `to`, ACLs included (they are the attribute
// system.posix_acl_access), as an editor that writes a new file does; an access ACL that `to`
// took from its folder's default ACL goes when `from` has none. An attribute that `to` already
// holds with the same value (one the host sets on every new file) needs no copy. Returns the
// empty string, or what could not be carried and why: the replacement would have less
// protection or fewer marks than the file it replaces.
std::string copy_extended_attributes(int from, int to) {
  std::vector<std::string> names;
  if (!xattr_names(from, names)) {
    return std::string("its extended attributes cannot be read: ") + std::strerror(errno);
  }
  for (const std::string& name : names) {
    std::string value;
    if (!xattr_value(from, name, value)) {
      if (errno == ENODATA) continue;  // removed meanwhile
      return "its extended attribute " + name + " cannot be read: " + std::strerror(errno);
    }
    if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) == 0) continue;
    const int error = errno;
    std::string held;
    if (xattr_value(to, name, held) && held == value) continue;
    return "its extended attribute " + name + " cannot be carried over: " + std::strerror(error);
  }
  if (std::find(names.begin(), names.end(), kAccessAcl) == names.end() &&
      ::fremovexattr(to, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) {
    return std::string("the ACL of its folder cannot be taken off the new file: ") +
           std::strerror(errno);
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Files.

// A file that a run as root has just made, given the owner and group of its folder, so that a
// run as root (the service's, say) leaves the sysop's tree to the sysop, whose own later runs
// may then replace it. False, errno telling why, where it cannot be.
bool give_to_folders_owner(int fd, const struct stat& folder) {
  if (posix::effective_user() != 0) return true;
  // Made by root, the file is root's, of root's group or of a set-group-ID folder's.
  const bool already_the_folders =
      folder.st_uid == 0 &&
      (folder.st_gid == posix::effective_group() || (folder.st_mode & S_ISGID));
  return already_the_folders || ::fchown(fd, folder.st_uid, folder.st_gid) == 0;
}

// Room on the disk for the first `size` bytes of the file open as `fd` (described by `st`), so
// that writing them over the old bytes cannot run out of space: reserved without changing the
// file's size where the host can, otherwise there only when the blocks the file already has
// hold them. False, errno telling why (ENOSPC when there is no room), when there is none.
bool reserve_room(int fd, std::size_t size, const struct stat& st) {
  if (size == 0) return true;
#ifdef FALLOC_FL_KEEP_SIZE
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return true;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
#else
  (void)fd;
#endif
  constexpr std::uint64_t kBlockUnit = 512;  // st_blocks counts these
  if (size <= static_cast<std::uint64_t>(st.st_blocks) * kBlockUnit) return true;
  errno = ENOSPC;
  return false;
}

// How an output reaches its name.
enum class Writing {
  kAsItGoes,      // a device or a FIFO, written in place by every write
  kReplacing,     // a temporary file renamed over the name at commit
  kInPlaceAtEnd,  // bytes held until commit, then written over the old file in place
};

// What an output needs at its commit, besides its data.
struct Replacement {
  std::shared_ptr<OpenFolder> folder;  // the final file's folder
  std::string final_name;              // the final file's name in it
  std::optional<struct stat> old;      // the file the name held at the open
  // That file, open for writing (its checks made), held while the output is open: a file held
  // cannot be freed, so its device and inode cannot pass to another file that a run would then
  // take for it, and its metadata is read from this very file, never from whatever the name
  // leads to by then.
  Fd old_held;
  std::optional<EntryPlace> place;  // the entry the name leads to
  bool through_link = false;        // the name itself was a link, followed to `place`
};

// A file open for reading.
class LinuxInput final : public InputFile {
 public:
  LinuxInput(Fd fd, std::string path, const struct stat& opened)
      : fd_(std::move(fd)), path_(std::move(path)), identity_(identity_of(opened)) {}

  std::size_t read(char* data, std::size_t size, Location where) override {
    for (;;) {
      const ssize_t n = ::read(fd_.get(), data, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) raise_errno(HostCall::kRead, path_, where);
    }
  }

  std::size_t read_at(char* data, std::size_t size, std::uint64_t offset, Location where) override {
    for (;;) {
      const ssize_t n = ::pread(fd_.get(), data, size, static_cast<off_t>(offset));
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) raise_errno(HostCall::kRead, path_, where);
    }
  }

  std::optional<std::uint64_t> regular_size() override {
    struct stat status;
    if (::fstat(fd_.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
  }

  std::optional<FileIdentity> identity() const override { return identity_; }

  void close(Location where) override {
    if (!fd_.valid()) return;
    if (::close(fd_.release()) != 0 && errno != EINTR) raise_errno(HostCall::kClose, path_, where);
  }

 private:
  Fd fd_;
  const std::string path_;
  const FileIdentity identity_;
};

// A file open for writing: a device or FIFO written in place as it goes, or a file replaced at
// its commit (through a temporary, or in place at the end).
class LinuxOutput final : public OutputFile {
 public:
  // A device or FIFO written in place.
  LinuxOutput(Fd fd, std::string path, const struct stat& opened)
      : fd_(std::move(fd)),
        path_(std::move(path)),
        writing_(Writing::kAsItGoes),
        identity_(identity_of(opened)) {}

  // An output that replaces its file at commit: through the temporary open as `fd` (named
  // `temporary` in the folder, and marked; or, with an empty name, a file without a name until
  // its commit), or, with no `fd`, in place at the end.
  LinuxOutput(Fd fd, std::string path, Replacement replacement, std::string temporary)
      : fd_(std::move(fd)),
        path_(std::move(path)),
        writing_(fd_.valid() ? Writing::kReplacing : Writing::kInPlaceAtEnd),
        replacement_(std::move(replacement)) {
    if (replacement_.old) identity_ = identity_of(*replacement_.old);
    temporary_.folder = folder();
    if (writing_ == Writing::kReplacing && !temporary.empty()) {
      temporary_.name = std::move(temporary);
      track_temporary(&temporary_);  // the ending signals are held back by the caller
    }
  }

  ~LinuxOutput() override {
    if (temporary_.name.empty()) return;
    const EndingSignalsHeld held;
    drop_temporary();
  }
  LinuxOutput(const LinuxOutput&) = delete;
  LinuxOutput& operator=(const LinuxOutput&) = delete;

  std::optional<FileIdentity> identity() const override { return identity_; }
  std::optional<EntryPlace> place() const override { return replacement_.place; }
  bool named_through_link() const override { return replacement_.through_link; }

  void write(const char* data, std::size_t size, Location where) override {
    if (closed_) return;
    if (writing_ == Writing::kInPlaceAtEnd) {
      held_bytes_.append(data, size);
      return;
    }
    if (!posix::write_all(fd_.get(), std::string_view(data, size))) {
      fail(HostCall::kWrite, write_error(), where);
    }
  }

  void finish(Location where) override {
    if (closed_ || finished_) return;
    if (writing_ == Writing::kInPlaceAtEnd) {
      prepare_in_place(held_bytes_.size(), where);
      finished_ = true;
      return;
    }
    if (writing_ != Writing::kReplacing) return;
    const int fd = fd_.get();
    if (::fsync(fd) != 0 && errno != EINVAL) fail(HostCall::kClose, errno, where);
    carry_metadata(where);
    sync_ = folder_to_sync(where);
    append_only_ = sync_ >= 0 && folder_is_append_only(*r().folder, sync_);
    struct stat written;
    if (::fstat(fd, &written) != 0) fail(HostCall::kClose, errno, where);
    written_ = identity_of(written);
    finished_ = true;
  }

  void commit(const std::vector<FileIdentity>& forbidden, Location where) override {
    if (closed_) return;
    if (writing_ == Writing::kAsItGoes) {
      closed_ = true;
      if (::close(fd_.release()) != 0 && errno != EINTR) {
        raise_errno(HostCall::kClose, path_, where);
      }
      return;
    }
    finish(where);
    refuse_what_the_name_holds(forbidden, where);
    if (writing_ == Writing::kInPlaceAtEnd) {
      write_in_place(held_bytes_, where);
    } else {
      rename_over(where);
    }
    closed_ = true;
    fd_.reset();
  }

 private:
  const Replacement& r() const { return replacement_; }
  int folder() const { return replacement_.folder->handle.get(); }

  // The old file's permission bits, owner and group (as root; otherwise the group where this
  // user is one of its members), ACLs and extended attributes, on the temporary file, read
  // from the old file's own handle. A new file keeps what its folder gave it at its creation
  // (the umask, or the folder's default ACL), as any program's new file does; made by root, it
  // takes the folder's owner and group, so that a run as root (the service's, say) leaves the
  // sysop's tree to the sysop, whose own later runs may then replace it.
  void carry_metadata(Location where) {
    const int fd = fd_.get();
    if (!r().old) {
      if (!give_to_folders_owner(fd, r().folder->status)) fail(HostCall::kClose, errno, where);
      return;
    }
    const struct stat& old = *r().old;
    if (posix::effective_user() == 0) {
      if (::fchown(fd, old.st_uid, old.st_gid) != 0) fail(HostCall::kClose, errno, where);
    } else if (old.st_gid != posix::effective_group()) {
      ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);  // refused unless a member: kept as is
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) fail(HostCall::kClose, errno, where);
    const std::string missing = copy_extended_attributes(r().old_held.get(), fd);
    if (!missing.empty()) refuse(where, missing.c_str());
  }

  // Just before the rename, through the same folder handle: the name must not now lead to a
  // file of the run's, nor to something other than a file that was not there at the open.
  void refuse_what_the_name_holds(const std::vector<FileIdentity>& forbidden, Location where) {
    struct stat now;
    if (::fstatat(folder(), r().final_name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return;
    const FileIdentity held = identity_of(now);
    if (held.regular && std::find(forbidden.begin(), forbidden.end(), held) != forbidden.end()) {
      refuse(where, "the name now leads to a file that this run reads or has written");
    }
    if (!held.regular && !(r().old && identity_of(*r().old) == held)) {
      refuse(where, "the name now holds something other than a file");
    }
  }

  void rename_over(Location where) {
    // A folder that only takes new names (append-only) would keep a temporary that could then
    // be neither renamed nor removed: the file is written in place without ever naming one.
    bool linked = !(temporary_.name.empty() && append_only_);
    {
      const EndingSignalsHeld held;
      if (linked && temporary_.name.empty()) linked = link_temporary(where);
      if (!linked) {
        // No room for one more name in the folder, or no name may be taken back: in place.
      } else if (::renameat(folder(), temporary_.name.c_str(), folder(), r().final_name.c_str()) ==
                 0) {
        untrack_temporary(&temporary_);
        posix::note_entry_removed(*r().folder, temporary_.name);
        posix::note_entry_added(*r().folder, r().final_name);
        temporary_.name.clear();
        identity_ = written_;
      } else if (!rename_refused_by_folder(errno)) {
        fail(HostCall::kClose, errno, where);
      }
    }
    if (linked && temporary_.name.empty()) {
      if (sync_ >= 0 && ::fsync(sync_) != 0 && errno != EINVAL) {
        raise_host_error(HostCall::kClose, errno, path_, where);
      }
      closed_ = true;
      return;
    }
    // The folder takes no rename over this file: the file is written in place instead, from
    // the temporary's bytes, which then go.
    write_in_place(bytes_of_temporary(where), where);
    const EndingSignalsHeld held;
    if (!drop_temporary()) {
      raise_error(kPathFileAccessError, where, path_,
                  "written in place, but its temporary file could not be removed: " +
                      std::string(std::strerror(errno)));
    }
  }

  // The temporary, made without a name, linked under one of the exact form. False when the
  // folder has no room for another name (ENOSPC, EDQUOT, EMLINK), or, for a file that replaces
  // none, raises. Requires: the ending signals are held.
  bool link_temporary(Location where) {
    const std::string prefix = temporary_prefix(r().final_name);
    for (;;) {
      const std::string name = prefix + random_digits();
      if (link_unnamed(fd_.get(), folder(), name)) {
        posix::note_entry_added(*r().folder, name);
        temporary_.name = name;
        track_temporary(&temporary_);
        return true;
      }
      if (errno == EEXIST) continue;
      if (r().old && (errno == ENOSPC || errno == EDQUOT || errno == EMLINK)) return false;
      fail(HostCall::kClose, errno, where);
    }
  }

  // The handle to sync the folder by once the new file has its name, opened (where the
  // folder's own cannot be read) before the rename, so that what can fail fails while the old
  // file stands. -1 where this user may not read the folder, which cannot be synced then.
  int folder_to_sync(Location where) {
    const int fd = posix::readable_handle(*replacement_.folder);
    if (fd < 0 && errno != EACCES && errno != EPERM) fail(HostCall::kClose, errno, where);
    return fd;
  }

  // A rename that the folder refuses for this file, while the file itself may be written: a
  // sticky folder and a file of another user's, a file mounted on its own.
  static bool rename_refused_by_folder(int host_error) {
    return host_error == EPERM || host_error == EACCES || host_error == EBUSY ||
           host_error == EXDEV;
  }

  std::string bytes_of_temporary(Location where) {
    std::string bytes;
    char block[65536];
    for (;;) {
      const ssize_t n = ::pread(fd_.get(), block, sizeof block, static_cast<off_t>(bytes.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail(HostCall::kRead, errno, where);
      if (n == 0) return bytes;
      bytes.append(block, static_cast<std::size_t>(n));
    }
  }

  // The old file, through the handle the open checked it by, its name checked to lead to it
  // still, with room on the disk for `size` bytes reserved in it: from then on the new bytes
  // cannot run short of space half way.
  void prepare_in_place(std::size_t size, Location where) {
    if (in_place_prepared_) return;
    struct stat now;
    if (::fstatat(folder(), r().final_name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !r().old ||
        identity_of(now) != identity_of(*r().old)) {
      refuse(where, "the file was replaced while the run wrote it");
    }
    if (!reserve_room(r().old_held.get(), size, now)) {
      if (errno == ENOSPC || errno == EDQUOT) {
        refuse_for_room(where);
      }
      fail(HostCall::kWrite, errno, where);
    }
    in_place_prepared_ = true;
  }

  // The new bytes over the old ones from the first byte on, then the file cut to their length
  // and synced, with the ending signals held throughout: the file is never emptied first, and
  // a signal cannot leave it half written. Only SIGKILL or a crash can, and then it holds the
  // new bytes up to where the writing stood and the old ones after.
  void write_in_place(const std::string& bytes, Location where) {
    prepare_in_place(bytes.size(), where);
    const EndingSignalsHeld held;
    const int target = r().old_held.get();
    if (!posix::write_all(target, bytes)) fail(HostCall::kWrite, write_error(), where);
    if (::ftruncate(target, static_cast<off_t>(bytes.size())) != 0) {
      fail(HostCall::kWrite, errno, where);
    }
    if (::fsync(target) != 0 && errno != EINVAL) fail(HostCall::kClose, errno, where);
  }

  [[noreturn]] void refuse_for_room(Location where) {
    discard();
    raise_error(kDiskFull, where, path_,
                "no room on the disk to write the file in place (the folder takes no new file); "
                "it is kept as it was");
  }

  [[noreturn]] void refuse(Location where, const char* reason) {
    discard();
    raise_error(kPathFileAccessError, where, path_, reason);
  }

  [[noreturn]] void fail(HostCall call, int host_error, Location where) {
    discard();
    raise_host_error(call, host_error, path_, where);
  }

  void discard() {
    closed_ = true;
    fd_.reset();
    const EndingSignalsHeld held;
    drop_temporary();
  }

  // Returns false, errno telling why, when the temporary's name could not be removed.
  // Requires: the ending signals are held back.
  bool drop_temporary() {
    if (temporary_.name.empty()) return true;
    const bool removed = ::unlinkat(folder(), temporary_.name.c_str(), 0) == 0;
    const int error = errno;
    if (removed) posix::note_entry_removed(*r().folder, temporary_.name);
    untrack_temporary(&temporary_);
    temporary_.name.clear();
    errno = error;
    return removed;
  }

  Fd fd_;
  const std::string path_;
  const Writing writing_;
  Replacement replacement_;
  TemporaryName temporary_;  // the temporary file while it is not renamed
  std::optional<FileIdentity> identity_;
  std::optional<FileIdentity> written_;  // the temporary file, once finished
  std::string held_bytes_;               // kInPlaceAtEnd: everything written
  bool in_place_prepared_ = false;       // room reserved in the old file for writing in place
  int sync_ = -1;                        // kReplacing: the folder, readable, once finished
  bool append_only_ = false;             // kReplacing: the folder takes no name back
  bool finished_ = false;
  bool closed_ = false;
};

// Whether a temporary cannot be made in the folder although the old file there may be written:
// a folder this user may not write, no free inode, no room in the folder.
bool creation_refused_by_folder(int host_error) {
  return host_error == EACCES || host_error == EPERM || host_error == ENOSPC ||
         host_error == EDQUOT;
}

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

class LinuxHostFiles final : public HostFiles {
 public:
  std::string working_directory() override {
    if (!working_directory_) working_directory_ = posix::current_directory();
    return *working_directory_;
  }

  EntryKind entry_kind(const std::string& path) override {
    const std::optional<struct stat> st = inspect(path);
    if (!st) return EntryKind::kMissing;
    if (S_ISREG(st->st_mode)) return EntryKind::kFile;
    if (S_ISDIR(st->st_mode)) return EntryKind::kDirectory;
    return EntryKind::kOther;
  }

  std::optional<FileIdentity> identity(const std::string& path) override {
    const std::optional<struct stat> st = inspect(path);
    if (!st) return std::nullopt;
    return identity_of(*st);
  }

  std::optional<EntryPlace> place(const std::string& path) override {
    return place_of(path, posix::LastLink::kFollowed);
  }

  std::optional<EntryPlace> own_place(const std::string& path) override {
    return place_of(path, posix::LastLink::kKept);
  }

  std::vector<std::string> list_directory(const std::string& path) override {
    const std::optional<WalkEnd> end = posix::look_up_host_path(path + "/.", &folders_);
    if (!end) return {};
    return posix::entries_of(*end->folder);
  }

  std::unique_ptr<InputFile> open_for_reading(const std::string& path, Location where) override {
    Opened input = walked_and_opened(path, HostCall::kOpenForReading, where);
    return std::make_unique<LinuxInput>(std::move(input.fd), path, input.end.entry);
  }

  std::unique_ptr<OutputFile> open_for_writing(const std::string& path, Location where) override {
    Opened output = walked_and_opened(path, HostCall::kOpenForWriting, where);
    if (!output.end.exists || S_ISREG(output.end.entry.st_mode)) {
      return through_temporary(std::move(output.end), std::move(output.fd), path, where);
    }
    // Nothing can be renamed over a device or a FIFO: those are written in place.
    return std::make_unique<LinuxOutput>(std::move(output.fd), path, output.end.entry);
  }

  // Defined with the appending file, at the end of this file.
  std::unique_ptr<OutputFile> open_for_appending(const std::string& path, Location where) override;

  // The checks of open_for_writing, in its order, up to the temporary file, which is not made:
  // whether it could be is asked of the folder instead. An existing file is written whatever the
  // folder allows (in place when the folder takes no temporary file). A device is not opened,
  // as opening one may do something of its own: only whether this user may write it is asked.
  // A FIFO is opened as the run opens it, without waiting, since only so does a reader show.
  void probe_for_writing(const std::string& path, Location where) override {
    const WalkEnd end = posix::walk_host_path(path, false, where, &folders_);
    if (!end.exists) {
      refuse_unless_accessible(end.folder->handle.get(), ".", W_OK | X_OK, path, where);
      return;
    }
    const struct stat& st = end.entry;
    if (S_ISDIR(st.st_mode)) raise_error(kPathFileAccessError, where, path, "Is a directory");
    if (S_ISFIFO(st.st_mode)) {
      open_entry(end, O_WRONLY, HostCall::kOpenForWriting, path, where);
      return;
    }
    if (!S_ISREG(st.st_mode)) {
      refuse_unwritable(st, path, where);
      refuse_unless_accessible(end.folder->handle.get(), end.name, W_OK, path, where);
      return;
    }
    refuse_unwritable(st, path, where);
    const std::optional<Fd> fd = open_entry(end, O_WRONLY, HostCall::kOpenForWriting, path, where);
    // A name that changed under the walk is walked again by the run itself.
    if (fd && locked_by_another_process(fd->get(), F_WRLCK)) {
      raise_error(kPermissionDenied, where, path, "locked by another process");
    }
  }

 private:
  // A path walked, its last entry checked and opened: for reading, or for writing without
  // emptying it (so that the open and the lock probe refuse what would be refused in place while
  // the file keeps every byte). For writing, a missing entry is no error and opens nothing. Every
  // check of an open is made here, before anything is created.
  struct Opened {
    WalkEnd end;
    Fd fd;
  };

  Opened walked_and_opened(const std::string& path, HostCall call, Location where) {
    const bool reading = call == HostCall::kOpenForReading;
    for (int attempt = 1;; ++attempt) {
      WalkEnd end = posix::walk_host_path(path, reading, where, &folders_);
      if (!end.exists) {
        if (reading) raise_host_error(call, ENOENT, path, where);
        return {std::move(end), Fd()};
      }
      const struct stat& st = end.entry;
      if (S_ISDIR(st.st_mode)) raise_error(kPathFileAccessError, where, path, "Is a directory");
      // Checked before the open: opening some devices has effects of its own.
      if (reading) refuse_devices(st, path, where);
      if (!reading) refuse_unwritable(st, path, where);
      std::optional<Fd> fd = open_entry(end, reading ? O_RDONLY : O_WRONLY, call, path, where);
      if (!fd) {
        give_up_after(attempt, path, where);
        continue;
      }
      if (locked_by_another_process(fd->get(), reading ? F_RDLCK : F_WRLCK)) {
        raise_error(kPermissionDenied, where, path, "locked by another process");
      }
      return {std::move(end), std::move(*fd)};
    }
  }

  // The entry a walk ended on: its folder's identity and its name there.
  static EntryPlace place_in(const WalkEnd& end) {
    const struct stat& folder = end.folder->status;
    return EntryPlace{static_cast<std::uint64_t>(folder.st_dev),
                      static_cast<std::uint64_t>(folder.st_ino), end.name};
  }

  // Where the path's last entry lies, its link followed or not.
  std::optional<EntryPlace> place_of(const std::string& path, posix::LastLink last_link) {
    const std::optional<WalkEnd> end = posix::look_up_host_path(path, &folders_, last_link);
    if (!end) return std::nullopt;
    return place_in(*end);
  }

  // What a path leads to, every link followed; nothing when it leads nowhere.
  std::optional<struct stat> inspect(const std::string& path) {
    const std::optional<WalkEnd> end = posix::look_up_host_path(path, &folders_);
    if (!end || !end->exists) return std::nullopt;
    return end->entry;
  }

  // Raises what opening `name` in `folder` as `mode` asks for would be refused with, by the
  // effective user.
  static void refuse_unless_accessible(int folder, const std::string& name, int mode,
                                       const std::string& path, Location where) {
    if (::faccessat(folder, name.c_str(), mode, AT_EACCESS) != 0) {
      raise_errno(HostCall::kOpenForWriting, path, where);
    }
  }

  // What is never written: a read-only file (even by root, who could), a block device (a disk:
  // the report would land in its first sector), a socket.
  static void refuse_unwritable(const struct stat& st, const std::string& path, Location where) {
    if (S_ISREG(st.st_mode) && (st.st_mode & kAnyWrite) == 0) {
      raise_error(kPathFileAccessError, where, path, "the file is read-only");
    }
    if (S_ISBLK(st.st_mode)) {
      raise_error(kPathFileAccessError, where, path, "a block device (a disk), never an output");
    }
    if (S_ISSOCK(st.st_mode)) raise_error(kPathFileAccessError, where, path, "a socket");
  }

  static void refuse_devices(const struct stat& st, const std::string& path, Location where) {
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
      raise_error(kPathFileAccessError, where, path, "a device, not a file");
    }
    if (S_ISSOCK(st.st_mode)) raise_error(kPathFileAccessError, where, path, "a socket");
  }

  // The walk's last entry opened through its folder handle, and checked to be the very file
  // the walk looked at; nothing when the name has changed since (another run's output renamed
  // over it, say), for the caller to walk again.
  // A FIFO to write is opened without waiting for a reader: with none, the run stops at once
  // (75) instead of hanging with the run lock held; with one, it is written as it goes.
  static std::optional<Fd> open_entry(const WalkEnd& end, int access, HostCall call,
                                      const std::string& path, Location where) {
    const bool fifo_to_write = access == O_WRONLY && S_ISFIFO(end.entry.st_mode);
    Fd fd(::openat(end.folder->handle.get(), end.name.c_str(),
                   access | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | (fifo_to_write ? O_NONBLOCK : 0)));
    if (!fd.valid() && (errno == ELOOP || errno == ENOENT)) return std::nullopt;
    if (!fd.valid() && fifo_to_write && errno == ENXIO) {
      raise_error(kPathFileAccessError, where, path,
                  "a FIFO that no program reads (it would wait for a reader)");
    }
    if (!fd.valid()) raise_errno(call, path, where);
    if (fifo_to_write) {
      const int flags = ::fcntl(fd.get(), F_GETFL);
      if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        raise_errno(call, path, where);
      }
    }
    struct stat opened;
    if (::fstat(fd.get(), &opened) != 0) raise_errno(call, path, where);
    if (identity_of(opened) != identity_of(end.entry)) return std::nullopt;
    return fd;
  }

  // A name that changes between every look and open is another process's doing: refused after
  // a few walks.
  static void give_up_after(int attempt, const std::string& path, Location where) {
    constexpr int kMostAttempts = 8;
    if (attempt >= kMostAttempts) {
      raise_error(kPathFileAccessError, where, path, "the name keeps changing while it is opened");
    }
  }

  // A new file in the final file's folder, without a name while it is written (or, where the
  // file system cannot make one, under a temporary name open to its user alone); or, where the
  // folder takes no new file, the old file written in place at the end.
  // `old` is the old file as the open checked it, open for writing; none for a new file.
  static std::unique_ptr<OutputFile> through_temporary(WalkEnd end, Fd old, const std::string& path,
                                                       Location where) {
    Replacement replacement;
    replacement.place = place_in(end);
    replacement.through_link = end.through_link;
    if (end.exists) {
      replacement.old = end.entry;
      replacement.old_held = std::move(old);
    }
    // Open to its user alone while it is written when it replaces a file, whose permissions it
    // takes at the end; a new file is made as any program makes one.
    const mode_t mode = end.exists ? 0600 : 0666;
    const int folder = end.folder->handle.get();
    remove_stale_temporaries(*end.folder, end.name,
                             end.exists ? end.entry.st_uid : posix::effective_user());
    replacement.folder = std::move(end.folder);
    replacement.final_name = std::move(end.name);
    const std::string prefix = temporary_prefix(replacement.final_name);
    const EndingSignalsHeld held;
    for (;;) {
      const std::string name = prefix + random_digits();
      Created created = create_unnamed(folder, mode);
      if (created.outcome == Created::kUnsupported) {
        created = create_unmarked_first(folder, name, mode);
      }
      switch (created.outcome) {
        case Created::kDone:
          if (created.named) posix::note_entry_added(*replacement.folder, name);
          return std::make_unique<LinuxOutput>(std::move(created.fd), path, std::move(replacement),
                                               created.named ? name : "");
        case Created::kNameTaken:
          continue;
        case Created::kUnsupported:
        case Created::kFailed:
          break;
      }
      if (replacement.old && creation_refused_by_folder(created.error)) {
        return std::make_unique<LinuxOutput>(Fd(), path, std::move(replacement), "");
      }
      raise_host_error(HostCall::kOpenForWriting, created.error, path, where);
    }
  }

  posix::OpenFolders folders_;  // every folder this run has walked through, kept open
  std::optional<std::string> working_directory_;

  // A temporary file made in `folder`, marked as live before it has any name.
  struct Created {
    enum Outcome { kDone, kNameTaken, kUnsupported, kFailed } outcome;
    Fd fd;
    int error = 0;
    bool named = false;  // made under the name asked for (not without a name)
  };

  static constexpr int kTemporaryAccess = O_RDWR | O_CLOEXEC | O_NOCTTY;

  // Made without a name (O_TMPFILE) and marked, where the file system allows and the file can be
  // linked under a name at its commit (as root, or through /proc): until then not even SIGKILL
  // can leave a temporary behind.
  static Created create_unnamed(int folder, mode_t mode) {
#ifdef O_TMPFILE
    Fd fd(::openat(folder, ".", O_TMPFILE | kTemporaryAccess, mode));
    if (!fd.valid()) {
      const bool unsupported = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
      return {unsupported ? Created::kUnsupported : Created::kFailed, Fd(), errno};
    }
    mark_as_live(fd.get());
    if (can_link_unnamed(fd.get())) return {Created::kDone, std::move(fd), 0};
#else
    (void)folder;
    (void)mode;
#endif
    return {Created::kUnsupported, Fd(), 0};
  }

  // Made under the name with ".new" after it (a name no cleanup matches), marked, then renamed.
  // Only SIGKILL or a crash between the two leaves the ".new" file.
  static Created create_unmarked_first(int folder, const std::string& name, mode_t mode) {
    const std::string unmarked = name + std::string(kUnmarkedEnding);
    Fd fd(
        ::openat(folder, unmarked.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | kTemporaryAccess, mode));
    if (!fd.valid()) return {errno == EEXIST ? Created::kNameTaken : Created::kFailed, Fd(), errno};
    mark_as_live(fd.get());  // a host without record locks leaves it unmarked: see the cleanup
    if (::renameat(folder, unmarked.c_str(), folder, name.c_str()) != 0) {
      const int error = errno;
      ::unlinkat(folder, unmarked.c_str(), 0);
      return {Created::kFailed, Fd(), error};
    }
    return {Created::kDone, std::move(fd), 0, true};
  }
};

}  // namespace

std::unique_ptr<HostFiles> open_host_files() { return std::make_unique<LinuxHostFiles>(); }

void remove_temporaries_at_signal() noexcept {
  for (auto& slot : open_temporaries) {
    if (const TemporaryName* temporary = slot.load()) {
      ::unlinkat(temporary->folder, temporary->name.c_str(), 0);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Files only ever appended to.

namespace {

// A file open with O_APPEND whose every write is one whole record, synced: a record that the
// disk takes only in part is taken back off the end, so that no later record is ever built on a
// half-written one.
class AppendingFile final : public OutputFile {
 public:
  AppendingFile(Fd fd, std::string path, const struct stat& st)
      : fd_(std::move(fd)), path_(std::move(path)), identity_(identity_of(st)) {}

  void write(const char* data, std::size_t size, Location where) override {
    if (!fd_.valid()) raise_error(kBadFileMode, where, path_, "the file is closed");
    const EndingSignalsHeld held;
    struct stat before;
    if (::fstat(fd_.get(), &before) != 0) fail(errno, "", where);
#ifdef FALLOC_FL_KEEP_SIZE
    // Room first, where the file system can reserve it: then the write below cannot run short.
    if (::fallocate(fd_.get(), FALLOC_FL_KEEP_SIZE, before.st_size, static_cast<off_t>(size)) !=
            0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
      fail(errno, "; nothing was written", where);
    }
#endif
    ssize_t written = -1;
    do {
      written = ::write(fd_.get(), data, size);
    } while (written < 0 && errno == EINTR);
    if (written != static_cast<ssize_t>(size)) {
      const int error = written < 0 ? errno : ENOSPC;
      // Only the bytes of this record, which no one can have built on: the run holds the
      // directory's lock, and the file is the run's own while it appends.
      const bool taken_back = written <= 0 || ::ftruncate(fd_.get(), before.st_size) == 0;
      ::fsync(fd_.get());
      fail(error, taken_back ? "; the record was not written" : "; the record was written in part",
           where);
    }
    if (::fsync(fd_.get()) != 0 && errno != EINVAL) fail(errno, "", where);
  }

  // Each record was synced as it was written: nothing is left to do but let go of the file.
  void commit(const std::vector<FileIdentity>&, Location) override { fd_.reset(); }

  std::optional<FileIdentity> identity() const override { return identity_; }

 private:
  [[noreturn]] void fail(int host_error, const char* outcome, Location where) {
    fd_.reset();
    raise_error(error_number_for(HostCall::kWrite, host_error), where, path_,
                std::string(std::strerror(host_error)) + outcome);
  }

  Fd fd_;
  const std::string path_;
  const FileIdentity identity_;
};

}  // namespace

std::unique_ptr<OutputFile> LinuxHostFiles::open_for_appending(const std::string& path,
                                                               Location where) {
  constexpr int kAccess = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  for (int attempt = 1;; ++attempt) {
    WalkEnd end = posix::walk_host_path(path, false, where, &folders_);
    if (!end.exists) {
      Fd fd(::openat(end.folder->handle.get(), end.name.c_str(), kAccess | O_CREAT | O_EXCL, 0666));
      if (!fd.valid() && errno == EEXIST) {
        give_up_after(attempt, path, where);
        continue;
      }
      if (!fd.valid()) raise_errno(HostCall::kOpenForWriting, path, where);
      posix::note_entry_added(*end.folder, end.name);
      if (!give_to_folders_owner(fd.get(), end.folder->status)) {
        raise_errno(HostCall::kOpenForWriting, path, where);
      }
      struct stat st;
      if (::fstat(fd.get(), &st) != 0) raise_errno(HostCall::kOpenForWriting, path, where);
      // The new name on the disk before anything is written under it.
      if (const int folder = posix::readable_handle(*end.folder);
          folder >= 0 && ::fsync(folder) != 0 && errno != EINVAL) {
        raise_errno(HostCall::kClose, path, where);
      }
      return std::make_unique<AppendingFile>(std::move(fd), path, st);
    }
    const struct stat& st = end.entry;
    if (S_ISDIR(st.st_mode)) raise_error(kPathFileAccessError, where, path, "Is a directory");
    if (!S_ISREG(st.st_mode)) {
      raise_error(kPathFileAccessError, where, path, "not a regular file, which a history must be");
    }
    refuse_unwritable(st, path, where);
    std::optional<Fd> fd =
        open_entry(end, O_WRONLY | O_APPEND, HostCall::kOpenForWriting, path, where);
    if (!fd) {
      give_up_after(attempt, path, where);
      continue;
    }
    if (locked_by_another_process(fd->get(), F_WRLCK)) {
      raise_error(kPermissionDenied, where, path, "locked by another process");
    }
    return std::make_unique<AppendingFile>(std::move(*fd), path, st);
  }
}

}  // namespace orbelin
