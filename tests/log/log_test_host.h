// What the log readers need around them in a test: a scratch directory that stands as the
// program's current directory, the channel table over the real file system, and a console on a
// terminal that takes nothing in and shows nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "platform/host_files.h"
#include "platform/run_error.h"
#include "platform/terminal.h"
#include "support/error_raised.h"
#include "support/fake_terminal.h"
#include "support/temp_dir.h"
#include "textio/channels.h"

namespace orbelin::testing {

// The real file system, with the scratch directory as the working directory.
class ScratchHostFiles final : public HostFiles {
 public:
  explicit ScratchHostFiles(std::string working_directory)
      : working_directory_(std::move(working_directory)) {}

  std::string working_directory() override { return working_directory_; }
  EntryKind entry_kind(const std::string& path) override { return real().entry_kind(path); }
  std::vector<std::string> list_directory(const std::string& path) override {
    return real().list_directory(path);
  }
  std::unique_ptr<HostFile> open_for_reading(const std::string& path, Location where) override {
    return real().open_for_reading(path, where);
  }
  std::unique_ptr<HostFile> open_for_writing(const std::string& path, Location where) override {
    return real().open_for_writing(path, where);
  }

 private:
  static HostFiles& real() { return posix_host_files(); }
  std::string working_directory_;
};

struct LogTestHost {
  TempDir directory;
  ScratchHostFiles host{directory.path()};
  FakeTerminal terminal;
  Console console{terminal};
  Channels channels{host};
};

}  // namespace orbelin::testing
