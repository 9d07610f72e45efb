// One run at a time in a directory, on Windows: a run holds a byte range lock (LockFileEx) on
// one byte of ORBELIN.CFG that lies far beyond any file's end. Windows enforces byte range locks
// on every other handle, so nothing that reads or writes the file's bytes, this run's own
// channels included, ever meets this one; another run that asks for the same byte is refused
// until the first run's handle is closed, by the run or by Windows when the process ends.
// (A directory cannot carry such a lock, and opening it without sharing would refuse its own
// listing.) Without ORBELIN.CFG there is no run to keep apart: it stops when it looks for it.
#include <windows.h>

#include <string>

#include "platform/run_lock.h"
#include "platform/run_lock_wait.h"
#include "platform/windows/wide.h"

namespace orbelin {

namespace {

std::string directory_name() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = ::GetCurrentDirectoryW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) return ".";
  return windows::narrow(std::wstring_view(buffer, length));
}

// The locked byte: past the end of any file a BBS keeps, below the largest offset.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kLockOffsetLow = 0xFFFFFFF0;

bool lock_byte(HANDLE file) {
  OVERLAPPED at{};
  at.Offset = kLockOffsetLow;
  at.OffsetHigh = kLockOffsetHigh;
  return ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

}  // namespace

void RunLock::release(Handle handle) { ::CloseHandle(reinterpret_cast<HANDLE>(handle)); }

RunLock hold_run_lock(std::chrono::milliseconds patience, const std::function<void()>& on_wait,
                      Location where) {
  windows::Handle file(::CreateFileW(L"ORBELIN.CFG", GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return RunLock();
  const auto attempt = [&file] {
    if (lock_byte(file.get())) return LockAttempt::kTaken;
    // A file system without byte range locks (some network shares) is run without the lock.
    const DWORD error = ::GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING
               ? LockAttempt::kHeldByAnotherRun
               : LockAttempt::kNotSupported;
  };
  if (!wait_for_run_lock(patience, on_wait, attempt, directory_name, where)) return RunLock();
  return RunLock(reinterpret_cast<RunLock::Handle>(file.release()));
}

}  // namespace orbelin
