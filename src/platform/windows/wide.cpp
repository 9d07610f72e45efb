/*
 * Turns byte strings into the UTF-16 that Windows calls take and back into UTF-8, puts error codes
 * into words, finds the final path of an open handle and writes bytes out in full. On the way in,
 * bytes that form no UTF-8 sequence are read as code page 437; on the way back the result is
 * UTF-8, so such bytes do not return as they were. Console output takes the same conversion, while
 * files and pipes get the bytes untouched. For the words of a failed write or path lookup, a
 * caller reads GetLastError straight away and hands it to reason_of.
 */
#include "platform/windows/wide.h"

#include <cstdint>

namespace orbelin::windows {

namespace {

// The length of the UTF-8 sequence that starts at `at`, or 0 when none does there.
std::size_t utf8_sequence(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at);
  if (first < 0x80) return 1;
  const std::size_t length = first >= 0xF0 && first <= 0xF4   ? 4
                             : first >= 0xE0                  ? 3
                             : first >= 0xC2 && first <= 0xDF ? 2
                                                              : 0;
  // A sequence cut off by the end of the text counts as none; this also keeps the loop below
  // inside the text.
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    // Each following byte must have 10 as its top two bits: 0xC3 0xA9 is a sequence of 2, while
    // 0xC3 0x28 gives 0 and leaves 0xC3 a stray.
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

std::wstring converted(std::string_view text, UINT code_page) {
  // MultiByteToWideChar treats a length of 0 as an error, and wide passes empty pieces when a text
  // starts with a stray byte or ends without one.
  if (text.empty()) return {};
  const int size =
      ::MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        size);
  return result;
}

}  // namespace

std::wstring wide(std::string_view text) {
  std::wstring result;
  std::size_t at = 0;
  while (at < text.size()) {
    // Each pass takes a run of whole sequences, then a run of strays, either of which may be empty
    // but not both, so `at` moves on. For "a", 0x82, "b" the first pass converts "a" as UTF-8 and
    // 0x82 as code page 437 (é), the second "b".
    std::size_t end = at;
    while (end < text.size() && utf8_sequence(text, end) != 0) end += utf8_sequence(text, end);
    result += converted(text.substr(at, end - at), CP_UTF8);
    std::size_t stray = end;
    while (stray < text.size() && utf8_sequence(text, stray) == 0) ++stray;
    result += converted(text.substr(end, stray - end), 437);
    at = stray;
  }
  return result;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  // The length is passed explicitly, so the size counts no terminating null and the string needs
  // no trimming.
  std::string result(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                        nullptr, nullptr);
  return result;
}

std::string reason_of(DWORD host_error) {
  // The common errors get fixed wording; only the rest go to the system, whose messages follow the
  // language of the Windows installation.
  switch (host_error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return "No such file or directory";
    case ERROR_DIRECTORY:
      return "Not a directory";
    case ERROR_ACCESS_DENIED:
      return "Permission denied";
    case ERROR_SHARING_VIOLATION:
      return "held open by another program that shares it with no reader or writer";
    case ERROR_LOCK_VIOLATION:
      return "locked by another process";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_TOO_MANY_OPEN_FILES:
      return "Too many open files";
    case ERROR_WRITE_PROTECT:
      return "Read-only file system";
    case ERROR_FILENAME_EXCED_RANGE:
      return "File name too long";
    default:
      break;
  }
  wchar_t* message = nullptr;
  // Windows allocates the buffer, hence the address of `message` and the LocalFree below. Inserts
  // are ignored because no arguments are passed for placeholders such as %1.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, host_error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring text = length > 0 && message ? std::wstring(message, length) : std::wstring();
  if (message) ::LocalFree(message);
  // System messages end in a full stop and a line break, which would break up a line that quotes
  // the reason.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.')) {
    text.pop_back();
  }
  return text.empty() ? "Windows error " + std::to_string(host_error) : narrow(text);
}

std::string final_path_of(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    // On success the length leaves out the terminating null and is below the buffer's size;
    // otherwise it is the size needed, and the loop asks again with a larger buffer.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(length + 1);
  }
  // This prefix must be tested before the shorter one, which matches it too and would leave
  // "UNC\srv\data" instead of "\\srv\data".
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    path = L"\\\\" + path.substr(8);
  } else if (path.rfind(L"\\\\?\\", 0) == 0) {
    path = path.substr(4);
  }
  if (path.size() >= 2 && path[1] == L':' && path[0] >= L'a' && path[0] <= L'z') {
    path[0] = static_cast<wchar_t>(path[0] - L'a' + L'A');
  }
  return narrow(path);
}

bool write_all(HANDLE handle, std::string_view bytes) {
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console, which tells it from a file or a pipe.
  if (::GetConsoleMode(handle, &mode)) {
    // Each call is converted by itself, so a UTF-8 character split between two calls would show as
    // code page 437 strays.
    const std::wstring text = wide(bytes);
    std::wstring_view rest = text;
    while (!rest.empty()) {
      DWORD written = 0;
      if (!::WriteConsoleW(handle, rest.data(), static_cast<DWORD>(rest.size()), &written,
                           nullptr) ||
          written == 0) {
        return false;
      }
      // The console may take only part of the text, so the rest is offered again.
      rest.remove_prefix(written);
    }
    return true;
  }
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      return false;
    }
    // A write that succeeds with no bytes taken would repeat for ever; it is reported as a full
    // disk, so that reason_of has an error to name.
    if (written == 0) {
      ::SetLastError(ERROR_HANDLE_DISK_FULL);
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace orbelin::windows
