// The process on Windows: its working directory, its environment and its standard streams.
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <thread>

#include "platform/process.h"
#include "platform/windows/wide.h"

namespace orbelin {

namespace {

using windows::narrow;
using windows::wide;

bool write_all(DWORD which, std::string_view bytes, std::string* reason) {
  const HANDLE handle = ::GetStdHandle(which);
  // GetStdHandle gives null when the process has no such stream and INVALID_HANDLE_VALUE when the
  // call fails; neither can be written to.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    if (reason) *reason = "the stream is closed";
    return false;
  }
  if (windows::write_all(handle, bytes)) return true;
  // The error must be read before any other Windows call can replace it.
  if (reason) *reason = windows::reason_of(::GetLastError());
  return false;
}

}  // namespace

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  // The command line is read again as UTF-16, because argv is in the process's code page and loses
  // the characters that page lacks.
  wchar_t** wide_arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide_arguments == nullptr) {
    // Leaves out the program's name, as the loop below does; with an argc of 0 both ends meet and
    // the list is empty.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : argc), argv + argc);
  }
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(narrow(wide_arguments[i]));
  ::LocalFree(wide_arguments);
  return arguments;
}

std::string enter_directory(const std::string& path) {
  // An empty string means success here and in real_directory; anything else is the reason for the
  // failure.
  if (::SetCurrentDirectoryW(wide(path).c_str())) return {};
  const DWORD error = ::GetLastError();
  // A name that Windows finds malformed is reported as "Not a directory" rather than in the
  // system's own words.
  return windows::reason_of(error == ERROR_INVALID_NAME ? ERROR_DIRECTORY : error);
}

// Every reparse point on the way (a symbolic link, a junction) followed by the host itself, and
// the directory spelled as the host spells its final name.
std::string real_directory(const std::string& path, std::string& resolved) {
  // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS. An access of 0 is enough
  // to ask for attributes and the final path, and full sharing keeps other programs' use of the
  // directory possible.
  const windows::Handle directory(
      ::CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!directory.valid()) return windows::reason_of(::GetLastError());
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(directory.get(), &information)) {
    return windows::reason_of(::GetLastError());
  }
  // The open above succeeds for an ordinary file too, so the kind is checked here.
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return windows::reason_of(ERROR_DIRECTORY);
  }
  resolved = windows::final_path_of(directory.get());
  if (resolved.empty()) return windows::reason_of(::GetLastError());
  return {};
}

unsigned processors_available() {
  const unsigned processors = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the number is not known; callers get at least 1.
  return processors > 0 ? processors : 1u;
}

std::optional<std::string> environment_variable(const std::string& name) {
  const std::wstring wide_name = wide(name);
  const DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) {
    // Only this error means that the variable is not set; a size of 0 with any other counts as set
    // but empty.
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  // The size asked for first counts the terminating null, the length returned by the second call
  // does not, so this cuts the null off.
  value.resize(length);
  return narrow(value);
}

bool write_standard_output(std::string_view bytes, std::string* reason) {
  return write_all(STD_OUTPUT_HANDLE, bytes, reason);
}

bool write_standard_error(std::string_view bytes, std::string* reason) {
  return write_all(STD_ERROR_HANDLE, bytes, reason);
}

}  // namespace orbelin
