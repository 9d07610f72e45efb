// Runs a test from another working directory, as the program runs from the BBS's directory.
#pragma once

#include <string>

namespace orbelin::testing {

class ScopedWorkingDirectory {
 public:
  // Changes into `directory`; fails the test when it cannot.
  explicit ScopedWorkingDirectory(const std::string& directory);
  // Changes back.
  ~ScopedWorkingDirectory();
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

 private:
  std::string previous_;
};

}  // namespace orbelin::testing
