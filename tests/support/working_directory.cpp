/*
 * Notes the current directory, changes into another and returns on destruction, so nested objects
 * must end in reverse order.
 */
#include "support/working_directory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

namespace orbelin::testing {

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string& directory) {
  char path[PATH_MAX];
  if (::getcwd(path, sizeof path) != nullptr) previous_ = path;
  if (::chdir(directory.c_str()) != 0) ADD_FAILURE() << "cannot change into " << directory;
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
  // An empty previous_ means getcwd failed, which leaves nowhere to return to.
  if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) {
    ADD_FAILURE() << "cannot change back into " << previous_;
  }
}

}  // namespace orbelin::testing
