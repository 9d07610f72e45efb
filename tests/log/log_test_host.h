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

class SilentTerminal final : public Terminal {
 public:
  bool input_is_terminal() const override { return false; }
  bool output_is_terminal() const override { return false; }
  void write(std::string_view) override {}
  void set_echo(bool) override {}
  void wait_for_key() override {}
};

struct LogTestHost {
  TempDir directory;
  ScratchHostFiles host{directory.path()};
  SilentTerminal terminal;
  Console console{terminal};
  Channels channels{host};
};

// The number of the error that `action` raises; 0 when it raises none.
inline int error_raised_by(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunError& error) {
    return error.number;
  }
  return 0;
}

}  // namespace orbelin::testing
