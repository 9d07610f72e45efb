// What the log readers need around them in a test: a scratch directory that stands as the
// program's working directory and the channel table over the real file system.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host_files.h"
#include "platform/run_error.h"
#include "support/error_raised.h"
#include "support/host_files_in.h"
#include "support/temp_dir.h"
#include "textio/channels.h"

namespace orbelin::testing {

struct LogTestHost {
  TempDir directory;
  HostFilesIn host{directory.path()};
  Channels channels{host};
};

}  // namespace orbelin::testing
