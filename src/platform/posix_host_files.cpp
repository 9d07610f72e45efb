// Host files through POSIX: open(2), read(2), write(2), fcntl(2) and flock(2) locks.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "platform/host_files.h"
#include "platform/run_error.h"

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

class PosixFile final : public HostFile {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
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
        const int error = n == 0 ? ENOSPC : errno;
        close_quietly();
        raise_host_error(HostCall::kWrite, error, path_, where);
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }

  void close(Location where) override {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) raise_errno(HostCall::kClose, path_, where);
  }

 private:
  void close_quietly() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_;
  const std::string path_;
};

// Closes `fd` when the open it belongs to is refused.
class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  ~FdGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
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

class PosixHostFiles final : public HostFiles {
 public:
  std::string working_directory() override {
    char path[PATH_MAX];
    return ::getcwd(path, sizeof path) ? path : "";
  }

  EntryKind entry_kind(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return EntryKind::kMissing;
    if (S_ISREG(st.st_mode)) return EntryKind::kFile;
    if (S_ISDIR(st.st_mode)) return EntryKind::kDirectory;
    return EntryKind::kOther;
  }

  std::vector<std::string> list_directory(const std::string& path) override {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
  }

  std::unique_ptr<HostFile> open_for_reading(const std::string& path, Location where) override {
    FdGuard fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) raise_errno(HostCall::kOpenForReading, path, where);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) raise_errno(HostCall::kOpenForReading, path, where);
    if (S_ISDIR(st.st_mode)) raise_error(kPathFileAccessError, where, path, "Is a directory");
    if (locked_by_another_process(fd.get(), F_RDLCK)) {
      raise_error(kPermissionDenied, where, path, "locked by another process");
    }
    return std::make_unique<PosixFile>(fd.release(), path);
  }

  std::unique_ptr<HostFile> open_for_writing(const std::string& path, Location where) override {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
      constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
      if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & kAnyWrite) == 0)) {
        raise_error(kPathFileAccessError, where, path,
                    S_ISDIR(st.st_mode) ? "Is a directory" : "the file is read-only");
      }
    }
    // Not O_TRUNC: a file locked by another process must keep its content.
    FdGuard fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
    if (fd.get() < 0) raise_errno(HostCall::kOpenForWriting, path, where);
    if (::fstat(fd.get(), &st) != 0) raise_errno(HostCall::kOpenForWriting, path, where);
    if (locked_by_another_process(fd.get(), F_WRLCK)) {
      raise_error(kPermissionDenied, where, path, "locked by another process");
    }
    if (S_ISREG(st.st_mode) && st.st_size > 0 && ::ftruncate(fd.get(), 0) != 0) {
      raise_errno(HostCall::kOpenForWriting, path, where);
    }
    return std::make_unique<PosixFile>(fd.release(), path);
  }
};

}  // namespace

HostFiles& posix_host_files() {
  static PosixHostFiles host;
  return host;
}

}  // namespace orbelin
