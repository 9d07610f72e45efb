/*
 * Serves host file calls from a map of paths to bytes and a set of directories. Opening checks the
 * path against both, then hands out a reader or writer that holds the path and a reference to the
 * host, not a copy of the bytes. The host must therefore outlive them, and a reader sees what a
 * writer has appended so far. Both draw on the host's shared settings and counters, such as the
 * read limit and the space left.
 */
#include "support/memory_host_files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/run_error.h"

namespace orbelin::testing {

namespace {

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "/BBS/CALLERS.LOG" gives "/BBS"; "/BBS", a name without a slash and "/" itself all give "/".
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

}  // namespace

class MemoryInput final : public InputFile {
 public:
  MemoryInput(MemoryHostFiles& host, std::string path) : host_(host), path_(std::move(path)) {}

  std::size_t read(char* data, std::size_t size, Location where) override {
    ++host_.read_calls_;
    if (!open_) ADD_FAILURE() << "read from the closed file " << path_;
    const std::string& bytes = host_.files_.at(path_);
    // The inner min keeps the subtraction from wrapping below zero when the file was emptied by a
    // new open after this reader had advanced.
    size = std::min({size, host_.read_limit_, bytes.size() - std::min(offset_, bytes.size())});
    const auto fault = host_.read_faults_.find(path_);
    // With a fault at 10, a read of 2 from offset 8 succeeds, but one of 4 raises and leaves the
    // offset at 8. Sizes are clipped first, so a fault at or past the file's end never fires.
    if (fault != host_.read_faults_.end() && size > 0 && offset_ + size > fault->second) {
      raise_error(kDeviceIoError, where);
    }
    std::copy_n(bytes.data() + offset_, size, data);
    offset_ += size;
    return size;
  }

  // Positional reads touch nothing but the file's bytes, so that the threads of a log scan may
  // make them at once; they are not counted in read_calls().
  std::size_t read_at(char* data, std::size_t size, std::uint64_t offset, Location where) override {
    const std::string& bytes = host_.files_.at(path_);
    if (offset >= bytes.size()) return 0;
    size = std::min({size, host_.read_limit_, bytes.size() - static_cast<std::size_t>(offset)});
    const auto fault = host_.read_faults_.find(path_);
    if (fault != host_.read_faults_.end() && size > 0 && offset + size > fault->second) {
      raise_error(kDeviceIoError, where);
    }
    std::copy_n(bytes.data() + offset, size, data);
    return size;
  }

  std::optional<std::uint64_t> regular_size() override { return host_.files_.at(path_).size(); }

  void close(Location) override { open_ = false; }

 private:
  MemoryHostFiles& host_;
  const std::string path_;
  std::size_t offset_ = 0;
  bool open_ = true;
};

// Written as it goes, onto the end of the file's bytes.
class MemoryOutput final : public OutputFile {
 public:
  MemoryOutput(MemoryHostFiles& host, std::string path) : host_(host), path_(std::move(path)) {}

  void write(const char* data, std::size_t size, Location where) override {
    ++host_.write_calls_;
    if (!open_) ADD_FAILURE() << "write to the closed file " << path_;
    // With 3 bytes of space left, a write of 5 appends 3, closes the file and raises; the partial
    // data stays in the file.
    const std::size_t taken = std::min(size, host_.space_left_);
    host_.files_.at(path_).append(data, taken);
    host_.space_left_ -= taken;
    if (taken < size) {
      open_ = false;
      raise_error(kDiskFull, where);
    }
  }

  // Nothing is left to flush, since each write has already reached the host's map.
  void commit(const std::vector<FileIdentity>&, Location) override { open_ = false; }

 private:
  MemoryHostFiles& host_;
  const std::string path_;
  bool open_ = true;
};

MemoryHostFiles::MemoryHostFiles() { directories_.insert("/"); }

void MemoryHostFiles::add_directory(const std::string& path) {
  // Stops at the first directory already present, whose parents were added along with it; the
  // root, inserted by the constructor, ends the climb at the latest.
  for (std::string at = path; directories_.insert(at).second; at = parent_of(at)) {
  }
}

void MemoryHostFiles::add_file(const std::string& path, std::string bytes) {
  add_directory(parent_of(path));
  files_[path] = std::move(bytes);
}

std::string MemoryHostFiles::contents(const std::string& path) const {
  const auto file = files_.find(path);
  return file == files_.end() ? std::string() : file->second;
}

EntryKind MemoryHostFiles::entry_kind(const std::string& path) {
  if (files_.count(path)) return EntryKind::kFile;
  if (directories_.count(path)) return EntryKind::kDirectory;
  return EntryKind::kMissing;
}

std::vector<std::string> MemoryHostFiles::list_directory(const std::string& path) {
  std::vector<std::string> names;
  const auto add_child = [&](const std::string& entry) {
    // The root is its own parent here, so without the first test it would list itself under an
    // empty name.
    if (entry != "/" && parent_of(entry) == path)
      names.push_back(entry.substr(entry.rfind('/') + 1));
  };
  for (const auto& [file, bytes] : files_) add_child(file);
  for (const std::string& directory : directories_) add_child(directory);
  return names;
}

std::unique_ptr<InputFile> MemoryHostFiles::open_for_reading(const std::string& path,
                                                             Location where) {
  if (directories_.count(path)) raise_error(kPathFileAccessError, where);
  if (!files_.count(path)) raise_error(kFileNotFound, where);
  return std::make_unique<MemoryInput>(*this, path);
}

void MemoryHostFiles::probe_for_writing(const std::string& path, Location where) {
  if (directories_.count(path)) raise_error(kPathFileAccessError, where);
  if (!directories_.count(parent_of(path))) raise_error(kPathNotFound, where);
}

std::unique_ptr<OutputFile> MemoryHostFiles::open_for_writing(const std::string& path,
                                                              Location where) {
  probe_for_writing(path, where);
  // Creates the entry or empties it at once, before the first write; the bytes dropped are not
  // returned to the space left.
  files_[path].clear();
  return std::make_unique<MemoryOutput>(*this, path);
}

std::unique_ptr<OutputFile> MemoryHostFiles::open_for_appending(const std::string& path,
                                                                Location where) {
  probe_for_writing(path, where);
  // Indexing creates an empty entry when there is none and keeps existing bytes; the writer's at()
  // needs the entry to exist.
  files_[path];
  return std::make_unique<MemoryOutput>(*this, path);
}

}  // namespace orbelin::testing
