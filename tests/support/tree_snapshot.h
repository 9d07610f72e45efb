// The state of a directory tree, for tests that show that a run left it as it was.
#pragma once

#include <map>
#include <string>

namespace orbelin::testing {

// Every entry below the directory with its kind and permissions, size, bytes and time of
// change: two equal snapshots mean that nothing was created, removed, written or touched.
using TreeSnapshot = std::map<std::string, std::string>;
TreeSnapshot snapshot(const std::string& directory);

}  // namespace orbelin::testing
