/*
 * Makes a uniquely named directory under the system's temporary folder, resolves relative names
 * against it and removes the whole tree on destruction. The file helpers all build their paths
 * through operator/, and reading goes through the free function read_file, which also serves paths
 * outside the directory. Failures to make the directory or to read or write a file are recorded as
 * test failures without stopping the test.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace orbelin::testing {

namespace fs = std::filesystem;

#ifdef _WIN32
// Windows has no mkdtemp: a random name, made until one is new.
TempDir::TempDir() {
  // Shared by all instances, so each new directory continues one random sequence.
  static std::mt19937_64 generator{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate =
        fs::temp_directory_path() / ("orbelin-test-" + std::to_string(generator() % 1000000000));
    std::error_code error;
    // Returns false for a name already taken, which leads to another attempt.
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
  }
  ADD_FAILURE() << "cannot make a temporary directory";
}
#else
TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "orbelin-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so `pattern` holds the real path
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make " << pattern;
  path_ = pattern;
}
#endif

TempDir::~TempDir() {
  std::error_code ignored;
  // Make everything writable again, so read-only fixtures do not outlive the test.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Setting permissions follows links, so without this test a link's target outside the tree
    // would be changed. A directory is handled before the iterator descends into it, which lets a
    // locked one be opened.
    if (!it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

std::string TempDir::operator/(std::string_view relative) const {
#ifdef _WIN32
  // As Windows' host paths are written, so that a path made here equals one the program shows.
  std::string path = path_ + "\\" + std::string(relative);
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
#else
  return path_ + "/" + std::string(relative);
#endif
}

void TempDir::write(std::string_view relative, std::string_view bytes) const {
  const fs::path file = *this / relative;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << file;
}

void TempDir::make_directory(std::string_view relative) const {
  fs::create_directories(*this / relative);
}

// Looks at the entry itself, so a symbolic link counts even when its target is missing.
bool TempDir::exists(std::string_view relative) const {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(*this / relative, ignored));
}

std::string TempDir::read(std::string_view relative) const { return read_file(*this / relative); }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::ostringstream bytes;
  // An empty file sets the failure bit of `bytes`, yet str() still gives the empty string wanted.
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace orbelin::testing
