// What the bulletin writers need around them in a test: the real channel layer working in a
// scratch directory (the process's working directory while the bench lives) and a console with
// no terminal behind it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "console/console.h"
#include "platform/host_files.h"
#include "platform/terminal.h"
#include "support/temp_dir.h"
#include "textio/channels.h"

namespace orbelin::testing {

// Neither standard stream is a terminal; written bytes are kept.
class SilentTerminal : public Terminal {
 public:
  bool input_is_terminal() const override { return false; }
  bool output_is_terminal() const override { return false; }
  void write(std::string_view bytes) override { written.append(bytes); }
  void set_echo(bool) override {}
  void wait_for_key() override {}

  std::string written;
};

class BulletinBench {
 public:
  BulletinBench() : console(terminal), channels(posix_host_files()) {
    char here[4096];
    if (::getcwd(here, sizeof here) != nullptr) previous_ = here;
    if (::chdir(dir.path().c_str()) != 0) ADD_FAILURE() << "cannot enter " << dir.path();
  }
  ~BulletinBench() {
    channels.close_all_quietly();
    if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot go back";
  }
  BulletinBench(const BulletinBench&) = delete;
  BulletinBench& operator=(const BulletinBench&) = delete;

  TempDir dir;
  SilentTerminal terminal;
  Console console;
  Channels channels;

 private:
  std::string previous_;
};

}  // namespace orbelin::testing
