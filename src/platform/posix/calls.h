// Small POSIX helpers that several parts of the POSIX platform share, each written once here.
#pragma once

#include <string>
#include <string_view>

namespace orbelin::posix {

// The absolute path of the working directory, of any length; empty when the host cannot tell
// it (the directory was removed, for instance). Never raises.
std::string current_directory();

// The effective user and group of the process, each asked of the host once: a run never
// changes them.
unsigned effective_user();
unsigned effective_group();

// Sleeps for `nanoseconds` (below one second), sleeping on after a signal handler has run.
void sleep_nanoseconds(long nanoseconds);

// Writes all the bytes to `fd`, again after an interrupted or short write. Returns false when
// the file takes fewer: errno tells why, or is 0 when a write took nothing without an error.
// Never allocates.
bool write_all(int fd, std::string_view bytes);

// A file descriptor closed when the guard goes; -1 holds nothing.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

}  // namespace orbelin::posix
