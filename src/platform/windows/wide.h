// What the Windows platform's files share: the conversions between the program's strings and the
// host's wide ones, the host's reasons, and a handle closed when its guard goes. Only the Windows
// platform includes this header.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace orbelin::windows {

// A host path or text as the host's calls take it. The program's host paths are UTF-8; a byte
// that begins no UTF-8 sequence (a DOS name's letter from code page 437, as the BBS wrote it in
// its configuration) is read as code page 437, so that "CAF\x82" names the file CAFÉ.
std::wstring wide(std::string_view text);

// A wide text from the host as UTF-8.
std::string narrow(std::wstring_view text);

// The text of a host error, as the program words errno's texts where it has one ("No such file
// or directory", "Permission denied"), else the host's own message.
std::string reason_of(DWORD host_error);

// The path of the file open as `handle`, every reparse point on the way followed, as the host
// spells it ("C:\BBS\SPITFIRE", "\\server\share\BBS", without the "\\?\" prefix, the drive letter
// in upper case); empty when the host cannot tell.
std::string final_path_of(HANDLE handle);

// A handle closed when the guard goes; INVALID_HANDLE_VALUE (or null) holds nothing.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : handle_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (valid()) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Writes all the bytes to `handle` (a console gets them as UTF-8 text through WriteConsoleW).
// False, GetLastError telling why, when it takes fewer. Never allocates for a file or a pipe.
bool write_all(HANDLE handle, std::string_view bytes);

}  // namespace orbelin::windows
