// What the bulletin writers need around them in a test: the real channel layer finding its names
// in a scratch directory.
#pragma once

#include "support/error_raised.h"
#include "support/host_files_in.h"
#include "support/temp_dir.h"
#include "textio/channels.h"

namespace orbelin::testing {

class BulletinBench {
 public:
  BulletinBench() : host(dir.path()), channels(host) {}
  ~BulletinBench() {
    error_raised_by([this] { channels.close_all(); });
  }
  BulletinBench(const BulletinBench&) = delete;
  BulletinBench& operator=(const BulletinBench&) = delete;

  TempDir dir;
  HostFilesIn host;
  Channels channels;
};

}  // namespace orbelin::testing
