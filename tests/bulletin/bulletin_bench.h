// What the bulletin writers need around them in a test: the real channel layer working in a
// scratch directory (the process's working directory while the bench lives) and a console with
// no terminal behind it.
#pragma once

#include "console/console.h"
#include "platform/host_files.h"
#include "platform/terminal.h"
#include "support/error_raised.h"
#include "support/fake_terminal.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"
#include "textio/channels.h"

namespace orbelin::testing {

class BulletinBench {
 public:
  BulletinBench() : inside(dir.path()), console(terminal), channels(posix_host_files()) {}
  ~BulletinBench() {
    error_raised_by([this] { channels.close_all(); });
  }
  BulletinBench(const BulletinBench&) = delete;
  BulletinBench& operator=(const BulletinBench&) = delete;

  TempDir dir;
  ScopedWorkingDirectory inside;
  FakeTerminal terminal;
  Console console;
  Channels channels;
};

}  // namespace orbelin::testing
