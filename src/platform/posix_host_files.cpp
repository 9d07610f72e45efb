// Host files through POSIX: open(2), read(2), write(2), fcntl(2) and flock(2) locks, and outputs
// replaced whole through a temporary file and rename(2).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>
#include <utility>

#include "platform/host_files.h"
#include "platform/posix_errors.h"
#include "platform/run_error.h"
#include "platform/signals.h"

namespace orbelin {

int error_number_for(HostCall call, int host_error) {
  const bool reading = call == HostCall::kOpenForReading;
  const bool opening = reading || call == HostCall::kOpenForWriting;
  switch (host_error) {
    case ENOENT:
      return reading ? kFileNotFound : kPathNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return opening ? kPathNotFound : kDeviceIoError;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kPathFileAccessError;
    case EROFS:
    case ETXTBSY:
    case EAGAIN:
      return kPermissionDenied;
    case EMFILE:
    case ENFILE:
      return reading ? kFileNotFound : kTooManyFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return opening ? kTooManyFiles : kDiskFull;
    case EIO:
      return kDeviceIoError;
    default:
      if (reading) return kFileNotFound;
      return opening ? kPathFileAccessError : kDeviceIoError;
  }
}

namespace {

[[noreturn]] void raise_host_error(HostCall call, int host_error, const std::string& path,
                                   Location where) {
  raise_error(error_number_for(call, host_error), where, path, std::strerror(host_error));
}

[[noreturn]] void raise_errno(HostCall call, const std::string& path, Location where) {
  raise_host_error(call, errno, path, where);
}

// Closes `fd` when the open it belongs to is refused.
class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  ~FdGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdGuard(FdGuard&& other) noexcept : fd_(other.release()) {}
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

std::string joined_path(const std::vector<std::string>& parts) {
  std::string path;
  for (const std::string& part : parts) path += "/" + part;
  return path.empty() ? "/" : path;
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string base_name_of(const std::string& path) {
  return path.substr(path.find_last_of('/') + 1);
}

std::string current_directory() {
  char* path = ::getcwd(nullptr, 0);  // sized by the C library, so no length limit
  if (!path) return "";
  std::string result = path;
  std::free(path);
  return result;
}

// The name to hand to a system call for an absolute host path: the same path relative to the
// working directory when that is shorter. A path below a working directory deeper than PATH_MAX
// can then still be opened, as long as what lies below the directory is not that long itself.
std::string host_name(const std::string& path) {
  const std::string cwd = current_directory();
  if (cwd.empty() || path.empty() || path[0] != '/') return path;
  const std::vector<std::string> here = host_path_parts(cwd);
  const std::vector<std::string> there = host_path_parts(path);
  std::size_t common = 0;
  while (common < here.size() && common < there.size() && here[common] == there[common]) {
    ++common;
  }
  std::string relative;
  for (std::size_t i = common; i < here.size(); ++i) relative += "../";
  for (std::size_t i = common; i < there.size(); ++i) relative += there[i] + "/";
  if (relative.empty()) return ".";
  relative.pop_back();
  return relative.size() < path.size() ? relative : path;
}

// Whether another process holds a lock that conflicts with reading (`lock_type` F_RDLCK) or
// writing (F_WRLCK) the whole file, as a POSIX record lock or as a flock(2) lock.
bool locked_by_another_process(int fd, short lock_type) {
  struct flock probe = {};
  probe.l_type = lock_type;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;
  if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return true;
  // flock locks cannot be queried: take one without waiting and let it go at once.
  const int mode = (lock_type == F_RDLCK ? LOCK_SH : LOCK_EX) | LOCK_NB;
  if (::flock(fd, mode) != 0) return errno == EWOULDBLOCK;
  ::flock(fd, LOCK_UN);
  return false;
}

// ---------------------------------------------------------------------------------------------
// Temporary files of outputs being written, for the signal handler to remove. Each slot holds
// the host name of one temporary file, owned by its PosixFile, or nothing.

constexpr std::size_t kTemporarySlots = 16;
std::atomic<const char*> open_temporaries[kTemporarySlots];
static_assert(std::atomic<const char*>::is_always_lock_free);

void track_temporary(const char* name) {
  for (auto& slot : open_temporaries) {
    const char* empty = nullptr;
    if (slot.compare_exchange_strong(empty, name)) return;
  }
  // More outputs open at once than slots: this one is left behind if a signal stops the run.
}

void untrack_temporary(const char* name) {
  for (auto& slot : open_temporaries) {
    const char* held = name;
    if (slot.compare_exchange_strong(held, nullptr)) return;
  }
}

// The temporary file beside an output's final name: a leading dot, the final name, and a
// random part. The run holds an flock on it while it lives (see remove_stale_temporaries).
constexpr std::string_view kTemporaryMark = ".orbelin-";
constexpr std::size_t kRandomDigits = 12;

std::string temporary_prefix(const std::string& final_path) {
  return "." + base_name_of(final_path) + std::string(kTemporaryMark);
}

std::string random_digits() {
  static std::mt19937_64 generator([] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device() ^
           static_cast<std::uint64_t>(::getpid());
  }());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string digits;
  std::uint64_t value = generator();
  for (std::size_t i = 0; i < kRandomDigits; ++i, value >>= 4) digits += kHex[value & 15];
  return digits;
}

// Removes the temporaries that runs killed before they could clean up left beside the final
// name. One is provably such a leftover when its name has the form of this final name's
// temporaries, it is a regular file of the run's own user (or, for a run as root, of the final
// file's owner, which a killed run may have given it just before its rename), and nobody holds
// its flock: a live run holds the flock of each temporary it writes until the file is renamed
// or removed.
void remove_stale_temporaries(const std::string& final_path, uid_t final_owner) {
  const std::string directory = directory_of(final_path);
  const std::string prefix = temporary_prefix(final_path);
  DIR* dir = ::opendir(host_name(directory).c_str());
  if (!dir) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() == prefix.size() + kRandomDigits && name.substr(0, prefix.size()) == prefix) {
      stale.emplace_back(name);
    }
  }
  ::closedir(dir);
  for (const std::string& name : stale) {
    const std::string path = host_name(directory + "/" + name);
    FdGuard fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat opened, named;
    if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        (opened.st_uid != ::geteuid() && (::geteuid() != 0 || opened.st_uid != final_owner)) ||
        ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      continue;
    }
    if (::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino) {
      ::unlink(path.c_str());
    }
  }
}

// Flushes a directory's entries to the disk, so a rename in it survives a power cut. Hosts
// that cannot sync a directory say so with an error that changes nothing for the run.
void sync_directory(const std::string& directory) {
  const int fd = ::open(host_name(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// What the new file of an output takes over from the one it replaces.
struct Replacement {
  std::string temporary;   // absolute path of the temporary file
  std::string final_path;  // absolute path of the file it replaces
  mode_t mode = 0;         // permission bits
  uid_t owner = -1;        // owner and group to set, or -1 to leave them
  gid_t group = -1;
};

class PosixFile final : public HostFile {
 public:
  // A file read, or written in place.
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  // An output written through a temporary file that close() renames over the final one.
  PosixFile(int fd, std::string path, Replacement replacement)
      : fd_(fd),
        path_(std::move(path)),
        temporary_(host_name(replacement.temporary)),
        replacement_(std::move(replacement)) {
    track_temporary(temporary_.c_str());
  }
  ~PosixFile() override {
    close_quietly();
    drop_temporary();
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::size_t read(char* data, std::size_t size, Location where) override {
    for (;;) {
      const ssize_t n = ::read(fd_, data, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) raise_errno(HostCall::kRead, path_, where);
    }
  }

  std::size_t read_at(char* data, std::size_t size, std::uint64_t offset, Location where) override {
    for (;;) {
      const ssize_t n = ::pread(fd_, data, size, static_cast<off_t>(offset));
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) raise_errno(HostCall::kRead, path_, where);
    }
  }

  std::optional<std::uint64_t> regular_size() override {
    struct stat status;
    if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
  }

  void write(const char* data, std::size_t size, Location where) override {
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A write that takes nothing without an error is a full disk all the same.
        fail(HostCall::kWrite, n == 0 ? ENOSPC : errno, where);
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }

  void close(Location where) override {
    if (fd_ < 0) return;
    if (!temporary_.empty()) commit(where);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) raise_errno(HostCall::kClose, path_, where);
  }

 private:
  // The data on its way to the disk, the owner and permissions of the old file, then the
  // temporary file takes the final name; the flock on it is let go only after the rename.
  void commit(Location where) {
    const Replacement& r = replacement_;
    if (::fsync(fd_) != 0 && errno != EINVAL) fail(HostCall::kClose, errno, where);
    if ((r.owner != static_cast<uid_t>(-1) && ::fchown(fd_, r.owner, r.group) != 0) ||
        ::fchmod(fd_, r.mode) != 0) {
      fail(HostCall::kClose, errno, where);
    }
    if (::rename(temporary_.c_str(), host_name(r.final_path).c_str()) != 0) {
      fail(HostCall::kClose, errno, where);
    }
    untrack_temporary(temporary_.c_str());
    temporary_.clear();
    sync_directory(directory_of(r.final_path));
  }

  [[noreturn]] void fail(HostCall call, int host_error, Location where) {
    close_quietly();
    drop_temporary();
    raise_host_error(call, host_error, path_, where);
  }

  void close_quietly() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  void drop_temporary() {
    if (temporary_.empty()) return;
    ::unlink(temporary_.c_str());
    untrack_temporary(temporary_.c_str());
    temporary_.clear();
  }

  int fd_;
  const std::string path_;
  std::string temporary_;  // host name of the temporary file while it is not renamed
  const Replacement replacement_;
};

// The host path an output's name leads to with every symbolic link followed, so the temporary
// file goes beside the file that is replaced and a link itself is kept. Running as root, a link
// that another user owns is followed only to what that user owns too; otherwise the call raises
// 75: a user who can plant links in a folder must not make root write where that user could
// not. Links made by root, and any link when the run is not root, are followed as the host does.
// A link loop raises 76; a missing part is kept as named, for the open to report.
std::string resolve_output_path(const std::string& path, Location where) {
  constexpr int kMostLinks = 40;
  const bool as_root = ::geteuid() == 0;
  std::vector<std::string> done;
  std::vector<std::string> pending = host_path_parts(path);
  std::reverse(pending.begin(), pending.end());
  int links = 0;
  while (!pending.empty()) {
    const std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      if (!done.empty()) done.pop_back();
      continue;
    }
    done.push_back(part);
    const std::string here = joined_path(done);
    struct stat link;
    if (::lstat(host_name(here).c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) continue;
    if (++links > kMostLinks) raise_host_error(HostCall::kOpenForWriting, ELOOP, path, where);
    if (as_root && link.st_uid != 0) {
      struct stat target;
      if (::stat(host_name(here).c_str(), &target) != 0 || target.st_uid != link.st_uid) {
        raise_error(kPathFileAccessError, where, here,
                    "a symbolic link owned by another user, to what that user does not own");
      }
    }
    std::string target(static_cast<std::size_t>(link.st_size) + 1, '\0');
    const ssize_t length = ::readlink(host_name(here).c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) continue;
    target.resize(static_cast<std::size_t>(length));
    done.pop_back();
    if (!target.empty() && target[0] == '/') done.clear();
    std::vector<std::string> parts = host_path_parts(target);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.push_back(std::move(*it));
  }
  return joined_path(done);
}

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

class PosixHostFiles final : public HostFiles {
 public:
  std::string working_directory() override { return current_directory(); }

  EntryKind entry_kind(const std::string& path) override {
    struct stat st;
    if (::stat(host_name(path).c_str(), &st) != 0) return EntryKind::kMissing;
    if (S_ISREG(st.st_mode)) return EntryKind::kFile;
    if (S_ISDIR(st.st_mode)) return EntryKind::kDirectory;
    return EntryKind::kOther;
  }

  std::optional<FileIdentity> identity(const std::string& path) override {
    struct stat st;
    if (::stat(host_name(path).c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino), S_ISREG(st.st_mode)};
  }

  std::vector<std::string> list_directory(const std::string& path) override {
    std::vector<std::string> names;
    DIR* dir = ::opendir(host_name(path).c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
  }

  std::unique_ptr<HostFile> open_for_reading(const std::string& path, Location where) override {
    const std::string name = host_name(path);
    struct stat st;
    // Checked before the open too: opening some devices has effects of its own.
    if (::stat(name.c_str(), &st) == 0) refuse_devices(st, path, where);
    FdGuard fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) raise_errno(HostCall::kOpenForReading, path, where);
    if (::fstat(fd.get(), &st) != 0) raise_errno(HostCall::kOpenForReading, path, where);
    if (S_ISDIR(st.st_mode)) raise_error(kPathFileAccessError, where, path, "Is a directory");
    refuse_devices(st, path, where);
    if (locked_by_another_process(fd.get(), F_RDLCK)) {
      raise_error(kPermissionDenied, where, path, "locked by another process");
    }
    return std::make_unique<PosixFile>(fd.release(), path);
  }

  std::unique_ptr<HostFile> open_for_writing(const std::string& path, Location where) override {
    const std::string final_path = resolve_output_path(path, where);
    struct stat st;
    if (!existing_output(path, final_path, st, where)) {
      return through_temporary(path, final_path, nullptr, where);
    }
    FdGuard fd = opened_existing_output(path, final_path, st, where);
    // Nothing can be renamed over a device or a FIFO: those are written in place.
    if (!S_ISREG(st.st_mode)) return std::make_unique<PosixFile>(fd.release(), path);
    ::close(fd.release());  // its handle may be the only one free for the temporary file
    return through_temporary(path, final_path, &st, where);
  }

  // The checks of open_for_writing, in its order, up to the temporary file, which is not made:
  // whether it could be is asked of its folder instead. A device or a FIFO is not opened, as
  // opening one may do something of its own (a FIFO waits for a reader, and sees an end at the
  // close): only whether this user may write it is asked.
  void probe_for_writing(const std::string& path, Location where) override {
    const std::string final_path = resolve_output_path(path, where);
    struct stat st;
    if (existing_output(path, final_path, st, where)) {
      if (!S_ISREG(st.st_mode)) {
        refuse_unless_accessible(host_name(final_path), W_OK, path, where);
        return;
      }
      opened_existing_output(path, final_path, st, where);
    }
    refuse_unless_accessible(host_name(directory_of(final_path)), W_OK | X_OK, path, where);
  }

 private:
  // Whether the output's final file exists, its status in `st` then; raises what its path
  // gives other than a missing file, and 75 for a directory or a read-only regular file.
  static bool existing_output(const std::string& path, const std::string& final_path,
                              struct stat& st, Location where) {
    if (::stat(host_name(final_path).c_str(), &st) != 0) {
      if (errno != ENOENT) raise_errno(HostCall::kOpenForWriting, path, where);
      return false;
    }
    if (S_ISDIR(st.st_mode)) raise_error(kPathFileAccessError, where, path, "Is a directory");
    if (S_ISREG(st.st_mode) && (st.st_mode & kAnyWrite) == 0) {
      raise_error(kPathFileAccessError, where, path, "the file is read-only");
    }
    return true;
  }

  // The existing final file opened for writing, never emptied: the open and the lock probe
  // refuse what would be refused in place, and the file keeps every byte. `st` is its status
  // as opened.
  static FdGuard opened_existing_output(const std::string& path, const std::string& final_path,
                                        struct stat& st, Location where) {
    FdGuard fd(::open(host_name(final_path).c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) raise_errno(HostCall::kOpenForWriting, path, where);
    if (::fstat(fd.get(), &st) != 0) raise_errno(HostCall::kOpenForWriting, path, where);
    if (locked_by_another_process(fd.get(), F_WRLCK)) {
      raise_error(kPermissionDenied, where, path, "locked by another process");
    }
    return fd;
  }

  // Raises what opening `name` as `mode` asks for would be refused with, by the effective user.
  static void refuse_unless_accessible(const std::string& name, int mode, const std::string& path,
                                       Location where) {
    if (::faccessat(AT_FDCWD, name.c_str(), mode, AT_EACCESS) != 0) {
      raise_errno(HostCall::kOpenForWriting, path, where);
    }
  }

  static void refuse_devices(const struct stat& st, const std::string& path, Location where) {
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
      raise_error(kPathFileAccessError, where, path, "a device, not a file");
    }
    if (S_ISSOCK(st.st_mode)) raise_error(kPathFileAccessError, where, path, "a socket");
  }

  // A new temporary file beside `final_path`, open to its user alone while it is written. At
  // close it takes the permission bits of the file it replaces (`old`; for a new file those of
  // any new file, 0666 less the umask), and its owner and group when run as root.
  static std::unique_ptr<HostFile> through_temporary(const std::string& path,
                                                     const std::string& final_path,
                                                     const struct stat* old, Location where) {
    remove_stale_temporaries(final_path, old ? old->st_uid : ::geteuid());
    Replacement replacement;
    replacement.final_path = final_path;
    if (old) {
      replacement.mode = old->st_mode & 07777;
      if (::geteuid() == 0) {
        replacement.owner = old->st_uid;
        replacement.group = old->st_gid;
      }
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      replacement.mode = 0666 & ~mask;
    }
    const std::string prefix = directory_of(final_path) + "/" + temporary_prefix(final_path);
    for (;;) {
      replacement.temporary = prefix + random_digits();
      const int fd = ::open(host_name(replacement.temporary).c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd < 0) raise_errno(HostCall::kOpenForWriting, path, where);
      // Marks the file as a live run's: see remove_stale_temporaries.
      ::flock(fd, LOCK_EX | LOCK_NB);
      return std::make_unique<PosixFile>(fd, path, std::move(replacement));
    }
  }
};

}  // namespace

std::vector<std::string> host_path_parts(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    const std::size_t end = std::min(path.find('/', i), path.size());
    if (end > i) parts.emplace_back(path.substr(i, end - i));
    i = end + 1;
  }
  return parts;
}

HostFiles& posix_host_files() {
  static PosixHostFiles host;
  return host;
}

void remove_temporaries_at_signal() noexcept {
  for (auto& slot : open_temporaries) {
    if (const char* name = slot.load()) ::unlink(name);
  }
}

}  // namespace orbelin
