// The real file system with a test's directory standing in for the working directory: a channel
// table given it resolves DOS names below that directory, as a run started there does, while
// the process's own working directory is left alone.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_files.h"

namespace orbelin::testing {

class HostFilesIn final : public HostFiles {
 public:
  // Requires: `directory` is an absolute host path.
  explicit HostFilesIn(std::string directory) : directory_(std::move(directory)) {}

  std::string working_directory() override { return directory_; }
  EntryKind entry_kind(const std::string& path) override { return real_->entry_kind(path); }
  std::optional<FileIdentity> identity(const std::string& path) override {
    return real_->identity(path);
  }
  std::vector<std::string> list_directory(const std::string& path) override {
    return real_->list_directory(path);
  }
  std::unique_ptr<InputFile> open_for_reading(const std::string& path, Location where) override {
    return real_->open_for_reading(path, where);
  }
  std::unique_ptr<OutputFile> open_for_writing(const std::string& path, Location where) override {
    return real_->open_for_writing(path, where);
  }
  std::unique_ptr<OutputFile> open_for_appending(const std::string& path, Location where) override {
    return real_->open_for_appending(path, where);
  }
  void probe_for_writing(const std::string& path, Location where) override {
    real_->probe_for_writing(path, where);
  }

 private:
  std::unique_ptr<HostFiles> real_ = open_host_files();
  std::string directory_;
};

}  // namespace orbelin::testing
