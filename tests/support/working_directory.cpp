/*
 * Changes the working directory of the whole process for the lifetime of an object, then restores
 * the earlier one.
 */
#include "support/working_directory.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace orbelin::testing {

namespace fs = std::filesystem;

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string& directory) {
  std::error_code error;
  previous_ = fs::current_path(error).string();
  fs::current_path(directory, error);
  if (error) ADD_FAILURE() << "cannot change into " << directory;
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
  std::error_code error;
  // An empty path means the earlier directory could not be determined, so nothing is restored.
  if (!previous_.empty()) fs::current_path(previous_, error);
  if (error) ADD_FAILURE() << "cannot change back into " << previous_;
}

}  // namespace orbelin::testing
