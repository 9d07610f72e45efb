// The first bytes of a regular file as a host file of their own: for a piece of the callers log
// read on a thread of its own, and for counting a file's lines again. Every read is positional,
// so that the file's own position stays where its channel has it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/host_files.h"

namespace orbelin {

class FilePrefix final : public InputFile {
 public:
  // Requires: `file` is a regular file that outlives this one. Reads stop at byte `end`.
  FilePrefix(InputFile& file, std::uint64_t end) : file_(file), end_(end) {}

  std::size_t read(char* data, std::size_t size, Location where) override {
    const std::size_t got = read_at(data, size, position_, where);
    position_ += got;
    return got;
  }
  std::size_t read_at(char* data, std::size_t size, std::uint64_t offset, Location where) override {
    if (offset >= end_) return 0;
    return file_.read_at(data, std::min<std::uint64_t>(size, end_ - offset), offset, where);
  }
  std::optional<std::uint64_t> regular_size() override { return end_; }
  void close(Location) override {}

 private:
  InputFile& file_;
  const std::uint64_t end_;
  std::uint64_t position_ = 0;
};

}  // namespace orbelin
