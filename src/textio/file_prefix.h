// The first bytes of a regular file as a host file of their own, read positionally only: for a
// piece of the callers log read on a thread of its own, and for counting a file's lines again.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/host_files.h"

namespace orbelin {

class FilePrefix final : public HostFile {
 public:
  // Requires: `file` is a regular file that outlives this one. Reads stop at byte `end`.
  FilePrefix(HostFile& file, std::uint64_t end) : file_(file), end_(end) {}

  std::size_t read(char*, std::size_t, Location where) override {
    raise_error(kDeviceIoError, where);  // only read positionally
  }
  std::size_t read_at(char* data, std::size_t size, std::uint64_t offset, Location where) override {
    if (offset >= end_) return 0;
    return file_.read_at(data, std::min<std::uint64_t>(size, end_ - offset), offset, where);
  }
  std::optional<std::uint64_t> regular_size() override { return end_; }
  void write(const char*, std::size_t, Location where) override {
    raise_error(kBadFileMode, where);
  }
  void close(Location) override {}

 private:
  HostFile& file_;
  const std::uint64_t end_;
};

}  // namespace orbelin
