// What the log readers need around them in a test: a scratch directory that stands as the
// program's working directory, the channel table over the real file system, and a console on a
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
#include "support/host_files_in.h"
#include "support/temp_dir.h"
#include "textio/channels.h"

namespace orbelin::testing {

struct LogTestHost {
  TempDir directory;
  HostFilesIn host{directory.path()};
  FakeTerminal terminal;
  Console console{terminal};
  Channels channels{host};
};

}  // namespace orbelin::testing
