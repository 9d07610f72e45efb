// A scratch directory for a test, removed with everything in it when the test ends.
#pragma once

#include <string>
#include <string_view>

namespace orbelin::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative (on Windows, '\' between them and in place of each '/')
  std::string operator/(std::string_view relative) const;

  // Writes `bytes` to the file, creating folders on the way.
  void write(std::string_view relative, std::string_view bytes) const;
  void make_directory(std::string_view relative) const;
  bool exists(std::string_view relative) const;
  // The file's whole content; fails the test when it cannot be read.
  std::string read(std::string_view relative) const;

 private:
  std::string path_;
};

// The bytes of a file anywhere; fails the test when it cannot be read.
std::string read_file(const std::string& path);

}  // namespace orbelin::testing
