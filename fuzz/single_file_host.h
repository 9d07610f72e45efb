// A host file system holding one read-only file, /INPUT.TXT, whose bytes the fuzz input gives.
// Reads return at most `chunk` bytes each, as a pipe or a slow disk may, so that every way a line
// can straddle two reads is tried.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_files.h"
#include "platform/run_error.h"

namespace orbelin::fuzzing {

class SingleFileHost final : public HostFiles {
 public:
  static constexpr const char* kName = "INPUT.TXT";

  SingleFileHost(std::string_view bytes, std::size_t chunk) : bytes_(bytes), chunk_(chunk) {}

  std::string working_directory() override { return "/"; }

  EntryKind entry_kind(const std::string& path) override {
    if (path == "/") return EntryKind::kDirectory;
    return path == std::string("/") + kName ? EntryKind::kFile : EntryKind::kMissing;
  }

  std::vector<std::string> list_directory(const std::string& path, Location where) override {
    if (path != "/") raise_error(kPathNotFound, where);
    return {kName};
  }

  std::unique_ptr<HostFile> open_for_reading(const std::string& path, Location where) override {
    if (entry_kind(path) != EntryKind::kFile) raise_error(kFileNotFound, where);
    return std::make_unique<Reader>(bytes_, chunk_);
  }

  std::unique_ptr<HostFile> open_for_writing(const std::string&, Location where) override {
    raise_error(kPathFileAccessError, where);
  }

 private:
  class Reader final : public HostFile {
   public:
    Reader(std::string_view bytes, std::size_t chunk) : bytes_(bytes), chunk_(chunk) {}
    std::size_t read(char* data, std::size_t size, Location) override {
      const std::size_t count = std::min({size, chunk_, bytes_.size() - offset_});
      std::memcpy(data, bytes_.data() + offset_, count);
      offset_ += count;
      return count;
    }
    void write(const char*, std::size_t, Location where) override {
      raise_error(kBadFileMode, where);
    }
    void close(Location) override {}

   private:
    std::string_view bytes_;
    std::size_t chunk_;
    std::size_t offset_ = 0;
  };

  std::string_view bytes_;
  std::size_t chunk_;
};

}  // namespace orbelin::fuzzing
