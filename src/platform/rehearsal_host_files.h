// A rehearsal of a run over the host's files: every call a run makes, with every check and
// refusal of the host, while nothing on the host is written, created, emptied, renamed,
// removed or locked. Reads go to the host; an output is checked there as it would be opened
// (HostFiles::probe_for_writing) and then kept in memory, checked once more at its close, and
// from then on stands in for the host's file of that path: reading it gives what the run wrote,
// listing its folder shows it, and it is a file of its own, as a replaced file is.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_files.h"

namespace orbelin {

class RehearsalHostFiles final : public HostFiles {
 public:
  // Requires: `host` outlives the rehearsal.
  explicit RehearsalHostFiles(HostFiles& host) : host_(host) {}

  // What the rehearsed run wrote to `path` (as given to open_for_writing) and closed; nothing
  // when it wrote no such file.
  std::optional<std::string> written(const std::string& path) const;

  std::string working_directory() override { return host_.working_directory(); }
  EntryKind entry_kind(const std::string& path) override;
  std::optional<FileIdentity> identity(const std::string& path) override;
  std::optional<EntryPlace> place(const std::string& path) override { return host_.place(path); }
  std::optional<EntryPlace> own_place(const std::string& path) override {
    return host_.own_place(path);
  }
  std::vector<std::string> list_directory(const std::string& path) override;
  std::unique_ptr<InputFile> open_for_reading(const std::string& path, Location where) override;
  // Checks as the host would open the output, then hands out a file that keeps its bytes in
  // memory; its close checks again, as the host's close would before its rename.
  std::unique_ptr<OutputFile> open_for_writing(const std::string& path, Location where) override;
  void probe_for_writing(const std::string& path, Location where) override {
    host_.probe_for_writing(path, where);
  }
  // Checks as the host would open the file for appending, by looking, and hands out a file
  // that takes every record and appends none: a rehearsed run adds nothing to the host's file.
  std::unique_ptr<OutputFile> open_for_appending(const std::string& path, Location where) override;

 private:
  friend class RehearsedOutput;

  // A file the rehearsed run has written and closed: its bytes, and the identity a file that
  // replaced the old one would have (no other file on the host has it). A device or a FIFO is
  // written in place, not replaced: it stays the host's for every call but written().
  struct WrittenFile {
    std::shared_ptr<const std::string> bytes;
    FileIdentity identity;
    bool replaced = true;
    std::optional<EntryPlace> place;  // the entry it replaced, reached by other names too
  };
  // Records what the run wrote to `path`; returns the identity the name then leads to.
  std::optional<FileIdentity> commit(const std::string& path, std::string bytes);
  // The written file that stands in for the host's file of `path` (written under that name, or
  // under another that leads to the same entry through links); null when there is none.
  const WrittenFile* replacement(const std::string& path) const;

  HostFiles& host_;
  std::map<std::string, WrittenFile> written_;
  std::uint64_t next_inode_ = 1;
};

}  // namespace orbelin
