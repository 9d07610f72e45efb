// Provisional host files: plain POSIX calls with a rough errno mapping. To be replaced.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/host_files.h"
#include "platform/run_error.h"

namespace orbelin {

namespace {

class PosixFile final : public HostFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  std::size_t read(char* data, std::size_t size, Location where) override {
    const ssize_t n = ::read(fd_, data, size);
    if (n < 0) raise_error(kDeviceIoError, where);
    return static_cast<std::size_t>(n);
  }
  void write(const char* data, std::size_t size, Location where) override {
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n <= 0) {
        close(where);
        raise_error(errno == EIO ? kDeviceIoError : kDiskFull, where);
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }
  void close(Location) override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

int open_error(bool for_output) {
  switch (errno) {
    case ENOENT:
      return for_output ? kPathNotFound : kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EISDIR:
      return kPathFileAccessError;
    case EROFS:
      return kPermissionDenied;
    default:
      return for_output ? kTooManyFiles : kFileNotFound;
  }
}

class PosixHostFiles final : public HostFiles {
 public:
  std::string working_directory() override {
    char path[PATH_MAX];
    return ::getcwd(path, sizeof path) ? path : "/";
  }
  EntryKind entry_kind(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return EntryKind::kMissing;
    if (S_ISREG(st.st_mode)) return EntryKind::kFile;
    if (S_ISDIR(st.st_mode)) return EntryKind::kDirectory;
    return EntryKind::kOther;
  }
  std::vector<std::string> list_directory(const std::string& path, Location where) override {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) raise_error(kPathNotFound, where);
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
  }
  std::unique_ptr<HostFile> open_for_reading(const std::string& path, Location where) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) raise_error(open_error(false), where);
    return std::make_unique<PosixFile>(fd);
  }
  std::unique_ptr<HostFile> open_for_writing(const std::string& path, Location where) override {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) raise_error(open_error(true), where);
    return std::make_unique<PosixFile>(fd);
  }
};

}  // namespace

HostFiles& posix_host_files() {
  static PosixHostFiles host;
  return host;
}

}  // namespace orbelin
