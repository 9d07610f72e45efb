// An in-memory host file system for channel tests, with the faults that are awkward to make on a
// real disk: a disk that fills at byte N, an I/O error at byte N of a file, short reads. It counts
// the host calls, so tests can show that the channels call the host once per buffer.
#pragma once

#include <cstddef>
#include <limits>
#include <map>
#include <set>
#include <string>

#include "platform/host_files.h"

namespace orbelin::testing {

class MemoryHostFiles final : public HostFiles {
 public:
  MemoryHostFiles();

  // Adds a file (and every directory above it) holding `bytes`.
  void add_file(const std::string& path, std::string bytes);
  // Adds a directory and every directory above it.
  void add_directory(const std::string& path);
  void set_working_directory(std::string path) { working_directory_ = std::move(path); }

  bool has_file(const std::string& path) const { return files_.count(path) > 0; }
  // The file's bytes; empty when it does not exist.
  std::string contents(const std::string& path) const;

  // The disk takes `bytes` more bytes over all files, then a write raises 61.
  void fill_disk_after(std::size_t bytes) { space_left_ = bytes; }
  // A read of `path` that would reach byte `offset` raises 57 instead.
  void fail_reads_at(const std::string& path, std::size_t offset) { read_faults_[path] = offset; }
  // Every read returns at most this many bytes, as a pipe may.
  void limit_reads_to(std::size_t bytes) { read_limit_ = bytes; }

  int read_calls() const { return read_calls_; }
  int write_calls() const { return write_calls_; }

  std::string working_directory() override { return working_directory_; }
  EntryKind entry_kind(const std::string& path) override;
  std::vector<std::string> list_directory(const std::string& path) override;
  std::unique_ptr<InputFile> open_for_reading(const std::string& path, Location where) override;
  std::unique_ptr<OutputFile> open_for_writing(const std::string& path, Location where) override;
  // As open_for_writing, but what is written goes onto the end of the file's bytes.
  std::unique_ptr<OutputFile> open_for_appending(const std::string& path, Location where) override;
  // The refusals of open_for_writing: 75 for a directory, 76 for a missing folder.
  void probe_for_writing(const std::string& path, Location where) override;

 private:
  friend class MemoryInput;
  friend class MemoryOutput;

  std::string working_directory_ = "/";
  std::map<std::string, std::string> files_;
  std::set<std::string> directories_;
  std::map<std::string, std::size_t> read_faults_;
  std::size_t space_left_ = std::numeric_limits<std::size_t>::max();
  std::size_t read_limit_ = std::numeric_limits<std::size_t>::max();
  int read_calls_ = 0;
  int write_calls_ = 0;
};

}  // namespace orbelin::testing
