#include "platform/rehearsal_host_files.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace orbelin {

namespace {

// The identities of rehearsed files lie on a device no host file lies on.
constexpr std::uint64_t kRehearsalDevice = std::numeric_limits<std::uint64_t>::max();

// A written file read back: the bytes as they were at its close.
class RehearsedInput final : public InputFile {
 public:
  // Sharing the bytes keeps this reader on the content it was opened with, even when a later
  // commit replaces the map entry.
  RehearsedInput(std::shared_ptr<const std::string> bytes, FileIdentity identity)
      : bytes_(std::move(bytes)), identity_(identity) {}

  std::size_t read(char* data, std::size_t size, Location where) override {
    const std::size_t got = read_at(data, size, offset_, where);
    offset_ += got;
    return got;
  }
  std::size_t read_at(char* data, std::size_t size, std::uint64_t offset, Location) override {
    if (offset >= bytes_->size()) return 0;
    const std::size_t got = std::min<std::size_t>(size, bytes_->size() - offset);
    std::copy_n(bytes_->data() + offset, got, data);
    return got;
  }
  std::optional<std::uint64_t> regular_size() override { return bytes_->size(); }
  void close(Location) override {}
  std::optional<FileIdentity> identity() const override { return identity_; }

 private:
  const std::shared_ptr<const std::string> bytes_;
  const FileIdentity identity_;
  std::uint64_t offset_ = 0;
};

}  // namespace

// An output of the rehearsed run: its bytes kept until its close hands them to the rehearsal.
class RehearsedOutput final : public OutputFile {
 public:
  // `old` is the file the name holds at the open, as the host's output reports it.
  RehearsedOutput(RehearsalHostFiles& rehearsal, std::string path, std::optional<FileIdentity> old)
      : rehearsal_(rehearsal),
        path_(std::move(path)),
        identity_(old),
        place_(rehearsal.host_.place(path_)),
        through_link_(place_ && rehearsal.host_.own_place(path_) != place_) {}

  void write(const char* data, std::size_t size, Location) override { bytes_.append(data, size); }

  // As the host's close, which checks nothing of the final file again but renames over it:
  // what would refuse the output now refuses it here.
  void commit(const std::vector<FileIdentity>& /*forbidden*/, Location where) override {
    if (closed_) return;
    closed_ = true;
    rehearsal_.host_.probe_for_writing(path_, where);
    identity_ = rehearsal_.commit(path_, std::move(bytes_));
  }

  std::optional<FileIdentity> identity() const override { return identity_; }
  std::optional<EntryPlace> place() const override { return place_; }
  bool named_through_link() const override { return through_link_; }

 private:
  RehearsalHostFiles& rehearsal_;
  const std::string path_;
  std::optional<FileIdentity> identity_;
  const std::optional<EntryPlace> place_;
  const bool through_link_;
  std::string bytes_;
  bool closed_ = false;
};

// Goes by the exact path alone and ignores `replaced`, so bytes sent to a device are found here
// too.
std::optional<std::string> RehearsalHostFiles::written(const std::string& path) const {
  const auto file = written_.find(path);
  if (file == written_.end()) return std::nullopt;
  return *file->second.bytes;
}

const RehearsalHostFiles::WrittenFile* RehearsalHostFiles::replacement(
    const std::string& path) const {
  const auto file = written_.find(path);
  // An entry under the exact name settles the matter: for a device the answer is null, and the
  // host is used.
  if (file != written_.end()) return file->second.replaced ? &file->second : nullptr;
  std::optional<EntryPlace> place;
  for (const auto& [written_path, written] : written_) {
    if (!written.replaced || !written.place) continue;
    // Asked for only once a candidate turns up, then kept for the remaining comparisons.
    if (!place) place = host_.place(path);
    if (!place) return nullptr;
    if (*place == *written.place) return &written;
  }
  return nullptr;
}

EntryKind RehearsalHostFiles::entry_kind(const std::string& path) {
  return replacement(path) ? EntryKind::kFile : host_.entry_kind(path);
}

std::optional<FileIdentity> RehearsalHostFiles::identity(const std::string& path) {
  const WrittenFile* file = replacement(path);
  return file ? file->identity : host_.identity(path);
}

std::vector<std::string> RehearsalHostFiles::list_directory(const std::string& path) {
  std::vector<std::string> names = host_.list_directory(path);
  for (const auto& [written_path, file] : written_) {
    const std::string name = host_entry_name(written_path);
    if (file.replaced && host_folder_of(written_path) == path &&
        std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
    }
  }
  return names;
}

std::unique_ptr<InputFile> RehearsalHostFiles::open_for_reading(const std::string& path,
                                                                Location where) {
  const WrittenFile* file = replacement(path);
  if (!file) return host_.open_for_reading(path, where);
  return std::make_unique<RehearsedInput>(file->bytes, file->identity);
}

std::unique_ptr<OutputFile> RehearsalHostFiles::open_for_writing(const std::string& path,
                                                                 Location where) {
  host_.probe_for_writing(path, where);
  return std::make_unique<RehearsedOutput>(*this, path, identity(path));
}

std::optional<FileIdentity> RehearsalHostFiles::commit(const std::string& path, std::string bytes) {
  // Asks the host, not the map: a path committed twice is still judged by what really lies there.
  // Nothing there, or a regular file, counts as replaced.
  const std::optional<FileIdentity> old = host_.identity(path);
  const bool replaced = !old || old->regular;
  // Each commit takes a new number, so writing the same path twice gives 1 and then 2, as two
  // successive replacements would differ.
  const FileIdentity identity{kRehearsalDevice, next_inode_++, true};
  written_[path] = {std::make_shared<const std::string>(std::move(bytes)), identity, replaced,
                    host_.place(path)};
  if (!replaced) return old;  // a device or a FIFO stays the host's
  return identity;
}

namespace {

// A file appended to in a rehearsal: what is written goes nowhere.
class RehearsedAppending final : public OutputFile {
 public:
  explicit RehearsedAppending(std::optional<FileIdentity> identity) : identity_(identity) {}
  std::optional<FileIdentity> identity() const override { return identity_; }
  void write(const char*, std::size_t, Location) override {}
  void commit(const std::vector<FileIdentity>&, Location) override {}

 private:
  const std::optional<FileIdentity> identity_;
};

}  // namespace

std::unique_ptr<OutputFile> RehearsalHostFiles::open_for_appending(const std::string& path,
                                                                   Location where) {
  host_.probe_for_writing(path, where);
  // The file the run would append to: one of the run's outputs, where it replaced the host's.
  return std::make_unique<RehearsedAppending>(identity(path));
}

}  // namespace orbelin
