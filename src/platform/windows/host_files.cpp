// Host files on Windows: wide paths (CreateFileW), file identity from the volume serial number
// and the file index, and outputs replaced whole through a temporary file in the final file's
// folder, then ReplaceFileW (which keeps the old file's security descriptor and attributes) or
// MoveFileExW for a new file. Reparse points (symbolic links, junctions) are followed by the host
// itself; where they lead is compared as links are on Linux, so that no output lands on an input
// or on another output. A file that another program holds open without sharing it, or locks, is
// refused with 70, as a lock is.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/host_files.h"
#include "platform/run_error.h"
#include "platform/signals.h"
#include "platform/temporary_names.h"
#include "platform/windows/wide.h"

namespace orbelin {

namespace {

using windows::Handle;
using windows::narrow;
using windows::wide;

enum class HostCall { kOpenForReading, kOpenForWriting, kRead, kWrite, kClose };

int error_number_for(HostCall call, DWORD host_error) {
  const bool reading = call == HostCall::kOpenForReading;
  const bool opening = reading || call == HostCall::kOpenForWriting;
  switch (host_error) {
    case ERROR_FILE_NOT_FOUND:
      return reading ? kFileNotFound : kPathNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
      return opening ? kPathNotFound : kDeviceIoError;
    case ERROR_ACCESS_DENIED:
      return kPathFileAccessError;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return kPermissionDenied;
    case ERROR_TOO_MANY_OPEN_FILES:
      return reading ? kFileNotFound : kTooManyFiles;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return opening ? kTooManyFiles : kDiskFull;
    case ERROR_NOT_READY:
      return kDiskNotReady;
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
      return kDiskMediaError;
    default:
      if (reading) return kFileNotFound;
      return opening ? kPathFileAccessError : kDeviceIoError;
  }
}

[[noreturn]] void raise_host_error(HostCall call, DWORD host_error, const std::string& path,
                                   Location where) {
  raise_error(error_number_for(call, host_error), where, path, windows::reason_of(host_error));
}

[[noreturn]] void raise_last_error(HostCall call, const std::string& path, Location where) {
  raise_host_error(call, ::GetLastError(), path, where);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What the host says of one file, reached with every reparse point followed.
struct Inspected {
  BY_HANDLE_FILE_INFORMATION information{};
  DWORD type = FILE_TYPE_UNKNOWN;
  std::string final_path;
  bool directory() const { return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  FileIdentity identity() const {
    return FileIdentity{
        information.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow,
        !directory() && type == FILE_TYPE_DISK};
  }
};

Handle open_existing(const std::string& path, DWORD access, DWORD share, DWORD flags = 0) {
  return Handle(::CreateFileW(wide(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
}

std::optional<Inspected> inspect_handle(HANDLE handle) {
  Inspected inspected;
  if (!::GetFileInformationByHandle(handle, &inspected.information)) return std::nullopt;
  inspected.type = ::GetFileType(handle);
  inspected.final_path = windows::final_path_of(handle);
  return inspected;
}

// What `path` leads to; nothing, GetLastError telling why, when it leads nowhere.
std::optional<Inspected> inspect(const std::string& path) {
  const Handle handle = open_existing(path, 0, kShareAll);
  if (!handle.valid()) return std::nullopt;
  return inspect_handle(handle.get());
}

// An entry's name as places compare it: Windows' names differ in nothing but their case.
std::string place_name(std::string_view name) {
  std::wstring text = wide(name);
  if (!text.empty()) ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return narrow(text);
}

std::optional<EntryPlace> place_in(const std::string& folder, std::string_view name) {
  const std::optional<Inspected> held = inspect(folder);
  if (!held || !held->directory()) return std::nullopt;
  const FileIdentity identity = held->identity();
  return EntryPlace{identity.device, identity.inode, place_name(name)};
}

bool is_reparse_point(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Whether another process holds a byte range lock on the file open as `handle` (this run's own
// lock lies beyond every byte this probe covers).
bool locked_by_another_process(HANDLE handle) {
  OVERLAPPED at{};
  constexpr DWORD kLow = 0xFFFFFFF0, kHigh = 0x7FFFFFFF;
  if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, kLow, kHigh,
                   &at)) {
    ::UnlockFileEx(handle, 0, kLow, kHigh, &at);
    return false;
  }
  return ::GetLastError() == ERROR_LOCK_VIOLATION;
}

// ---------------------------------------------------------------------------------------------
// Temporary files of outputs being written, for the console handler to remove. Each slot points
// at the wide path of one temporary, owned by its WindowsOutput, or at nothing.

TemporaryRecord<std::wstring> open_temporaries;

void track_temporary(const std::wstring* temporary) { open_temporaries.track(temporary); }
void untrack_temporary(const std::wstring* temporary) { open_temporaries.untrack(temporary); }

std::vector<std::string> entries_of(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      ::FindFirstFileExW(wide(joined_host_path(folder, "*")).c_str(), FindExInfoBasic, &found,
                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(narrow(name));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

// Removes the temporaries of this final name that killed runs left: a live run holds its own
// open, so only a leftover can be opened without sharing, and it goes when that handle closes.
void remove_stale_temporaries(const std::string& folder, const std::string& final_name) {
  const std::string prefix = temporary_prefix(final_name);
  for (const std::string& name : entries_of(folder)) {
    if (!is_temporary_name(name, prefix)) continue;
    const Handle stale(::CreateFileW(
        wide(joined_host_path(folder, name)).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
        FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  }
}

// ---------------------------------------------------------------------------------------------
// Files.

enum class Writing { kAsItGoes, kReplacing, kInPlaceAtEnd };

// What an output needs at its commit.
struct Replacement {
  std::string target;               // the final file's path, reparse points followed
  std::optional<Inspected> old;     // the file the name held at the open
  std::optional<EntryPlace> place;  // the entry the name leads to
  bool through_link = false;        // the name itself was a reparse point
};

// A file open for reading.
class WindowsInput final : public InputFile {
 public:
  WindowsInput(Handle handle, std::string path, const Inspected& opened)
      : handle_(std::move(handle)), path_(std::move(path)), identity_(opened.identity()) {}

  std::size_t read(char* data, std::size_t size, Location where) override {
    const std::size_t got = read_at(data, size, position_, where);
    position_ += got;
    return got;
  }

  // Every read names its offset, so that reads from several threads never move each other's.
  std::size_t read_at(char* data, std::size_t size, std::uint64_t offset, Location where) override {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (::ReadFile(handle_.get(), data, asked, &got, &at)) return got;
    const DWORD error = ::GetLastError();
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
    if (error == ERROR_LOCK_VIOLATION)
      raise_host_error(HostCall::kOpenForReading, error, path_, where);
    raise_host_error(HostCall::kRead, error, path_, where);
  }

  std::optional<std::uint64_t> regular_size() override {
    LARGE_INTEGER size{};
    if (::GetFileType(handle_.get()) != FILE_TYPE_DISK || !::GetFileSizeEx(handle_.get(), &size)) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  std::optional<FileIdentity> identity() const override { return identity_; }

  void close(Location) override { handle_.reset(); }

 private:
  Handle handle_;
  const std::string path_;
  const FileIdentity identity_;
  std::uint64_t position_ = 0;  // where read() goes on
};

// A file open for writing: a device written in place as it goes, or a file replaced at its
// commit (through a temporary, or in place at the end).
class WindowsOutput final : public OutputFile {
 public:
  // A device written in place.
  WindowsOutput(Handle handle, std::string path, const Inspected& opened)
      : handle_(std::move(handle)),
        path_(std::move(path)),
        writing_(Writing::kAsItGoes),
        identity_(opened.identity()) {}

  WindowsOutput(Handle handle, std::string path, Replacement replacement, std::wstring temporary)
      : handle_(std::move(handle)),
        path_(std::move(path)),
        writing_(handle_.valid() ? Writing::kReplacing : Writing::kInPlaceAtEnd),
        replacement_(std::move(replacement)),
        temporary_(std::move(temporary)) {
    if (replacement_.old) identity_ = replacement_.old->identity();
    if (!temporary_.empty()) track_temporary(&temporary_);  // the caller holds the signals
  }

  ~WindowsOutput() override {
    const EndingSignalsHeld held;
    drop_temporary();
  }
  WindowsOutput(const WindowsOutput&) = delete;
  WindowsOutput& operator=(const WindowsOutput&) = delete;

  std::optional<FileIdentity> identity() const override { return identity_; }
  std::optional<EntryPlace> place() const override { return replacement_.place; }
  bool named_through_link() const override { return replacement_.through_link; }

  void write(const char* data, std::size_t size, Location where) override {
    if (closed_) return;
    if (writing_ == Writing::kInPlaceAtEnd) {
      held_bytes_.append(data, size);
      return;
    }
    if (!windows::write_all(handle_.get(), std::string_view(data, size))) {
      fail(HostCall::kWrite, ::GetLastError(), where);
    }
  }

  void finish(Location where) override {
    if (closed_ || finished_ || writing_ != Writing::kReplacing) return;
    if (!::FlushFileBuffers(handle_.get())) fail(HostCall::kClose, ::GetLastError(), where);
    // The old file's attributes (hidden, system, archive, not indexed) on the new one; a new
    // file is marked for backup, as every new file is.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = r().old ? r().old->information.dwFileAttributes &
                                         ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT)
                                   : FILE_ATTRIBUTE_ARCHIVE;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(handle_.get(), FileBasicInfo, &basic, sizeof basic)) {
      fail(HostCall::kClose, ::GetLastError(), where);
    }
    finished_ = true;
  }

  void commit(const std::vector<FileIdentity>& forbidden, Location where) override {
    if (closed_) return;
    if (writing_ == Writing::kAsItGoes) {
      closed_ = true;
      handle_.reset();
      return;
    }
    finish(where);
    refuse_what_the_name_holds(forbidden, where);
    if (writing_ == Writing::kInPlaceAtEnd) {
      write_in_place(where);
    } else {
      replace(where);
    }
    closed_ = true;
    if (const std::optional<Inspected> now = inspect(r().target)) identity_ = now->identity();
  }

 private:
  const Replacement& r() const { return replacement_; }

  void refuse_what_the_name_holds(const std::vector<FileIdentity>& forbidden, Location where) {
    const std::optional<Inspected> now = inspect(r().target);
    if (!now) return;
    const FileIdentity held = now->identity();
    if (held.regular && std::find(forbidden.begin(), forbidden.end(), held) != forbidden.end()) {
      refuse(where, "the name now leads to a file that this run reads or has written");
    }
    if (!held.regular && !(r().old && r().old->identity() == held)) {
      refuse(where, "the name now holds something other than a file");
    }
  }

  // The temporary takes the final name: over an old file by ReplaceFileW, which keeps what the
  // old file had (its security descriptor, its attributes), else, or where that is refused, by
  // MoveFileExW, written through to the disk.
  void replace(Location where) {
    handle_.reset();
    const EndingSignalsHeld held;
    const std::wstring target = wide(r().target);
    bool replaced = false;
    if (r().old) {
      replaced = ::ReplaceFileW(target.c_str(), temporary_.c_str(), nullptr,
                                REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                                nullptr, nullptr) != 0;
    }
    if (!replaced && !::MoveFileExW(temporary_.c_str(), target.c_str(),
                                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      fail(HostCall::kClose, ::GetLastError(), where);
    }
    untrack_temporary(&temporary_);
    temporary_.clear();
  }

  // Where the folder takes no new file: the old file, its name checked to lead to it still,
  // with room for the new bytes allocated first, then written over from its first byte and cut
  // to their length, the signals held throughout.
  void write_in_place(Location where) {
    Handle old = open_existing(r().target, GENERIC_WRITE, kShareAll);
    if (!old.valid()) fail(HostCall::kOpenForWriting, ::GetLastError(), where);
    const std::optional<Inspected> now = inspect_handle(old.get());
    if (!now || !r().old || now->identity() != r().old->identity()) {
      refuse(where, "the file was replaced while the run wrote it");
    }
    FILE_ALLOCATION_INFO room{};
    room.AllocationSize.QuadPart = static_cast<LONGLONG>(held_bytes_.size());
    if (!::SetFileInformationByHandle(old.get(), FileAllocationInfo, &room, sizeof room) &&
        (::GetLastError() == ERROR_DISK_FULL || ::GetLastError() == ERROR_HANDLE_DISK_FULL)) {
      discard();
      raise_error(kDiskFull, where, path_,
                  "no room on the disk to write the file in place (the folder takes no new "
                  "file); it is kept as it was");
    }
    const EndingSignalsHeld held;
    if (!windows::write_all(old.get(), held_bytes_) || !::SetEndOfFile(old.get()) ||
        !::FlushFileBuffers(old.get())) {
      fail(HostCall::kWrite, ::GetLastError(), where);
    }
  }

  [[noreturn]] void refuse(Location where, const char* reason) {
    discard();
    raise_error(kPathFileAccessError, where, path_, reason);
  }

  [[noreturn]] void fail(HostCall call, DWORD host_error, Location where) {
    discard();
    raise_host_error(call, host_error, path_, where);
  }

  void discard() {
    closed_ = true;
    handle_.reset();
    const EndingSignalsHeld held;
    drop_temporary();
  }

  // Requires: the ending signals are held back.
  void drop_temporary() {
    if (temporary_.empty()) return;
    handle_.reset();
    ::DeleteFileW(temporary_.c_str());
    untrack_temporary(&temporary_);
    temporary_.clear();
  }

  Handle handle_;
  const std::string path_;
  const Writing writing_;
  Replacement replacement_;
  std::wstring temporary_;  // the temporary file's path while it has not taken the final name
  std::optional<FileIdentity> identity_;
  std::string held_bytes_;  // kInPlaceAtEnd: everything written
  bool finished_ = false;
  bool closed_ = false;
};

// A file only ever appended to, each write one whole record, flushed: a record that the disk
// takes only in part is taken back off the end, so that no later record is built on it.
class AppendingFile final : public OutputFile {
 public:
  AppendingFile(Handle handle, std::string path, const Inspected& opened)
      : handle_(std::move(handle)), path_(std::move(path)), identity_(opened.identity()) {}

  void write(const char* data, std::size_t size, Location where) override {
    if (!handle_.valid()) raise_error(kBadFileMode, where, path_, "the file is closed");
    const EndingSignalsHeld held;
    LARGE_INTEGER before{}, none{};
    if (!::SetFilePointerEx(handle_.get(), none, &before, FILE_END)) fail(::GetLastError(), where);
    DWORD written = 0;
    const bool wrote = size <= MAXDWORD && ::WriteFile(handle_.get(), data,
                                                       static_cast<DWORD>(size), &written, nullptr);
    if (!wrote || written != size) {
      const DWORD error = wrote ? static_cast<DWORD>(ERROR_DISK_FULL) : ::GetLastError();
      // Only the bytes of this record, which no one can have built on: the run holds the
      // directory's lock while it appends.
      const bool taken_back =
          written == 0 || (::SetFilePointerEx(handle_.get(), before, nullptr, FILE_BEGIN) &&
                           ::SetEndOfFile(handle_.get()));
      ::FlushFileBuffers(handle_.get());
      fail(error, where,
           taken_back ? "; the record was not written" : "; the record was written in part");
    }
    if (!::FlushFileBuffers(handle_.get())) fail(::GetLastError(), where);
  }

  // Each record was flushed as it was written: nothing is left to do but let go of the file.
  void commit(const std::vector<FileIdentity>&, Location) override { handle_ = Handle(); }

  std::optional<FileIdentity> identity() const override { return identity_; }

 private:
  [[noreturn]] void fail(DWORD host_error, Location where, const char* outcome = "") {
    handle_ = Handle();
    raise_error(error_number_for(HostCall::kWrite, host_error), where, path_,
                windows::reason_of(host_error) + outcome);
  }

  Handle handle_;
  const std::string path_;
  const FileIdentity identity_;
};

class WindowsHostFiles final : public HostFiles {
 public:
  std::string working_directory() override {
    if (working_directory_) return *working_directory_;
    const Handle here = open_existing(".", 0, kShareAll);
    working_directory_ = here.valid() ? windows::final_path_of(here.get()) : std::string();
    return *working_directory_;
  }

  EntryKind entry_kind(const std::string& path) override {
    const std::optional<Inspected> found = inspect(path);
    if (!found) return EntryKind::kMissing;
    if (found->directory()) return EntryKind::kDirectory;
    return found->type == FILE_TYPE_DISK ? EntryKind::kFile : EntryKind::kOther;
  }

  std::optional<FileIdentity> identity(const std::string& path) override {
    const std::optional<Inspected> found = inspect(path);
    if (!found) return std::nullopt;
    return found->identity();
  }

  std::optional<EntryPlace> place(const std::string& path) override {
    if (const std::optional<Inspected> found = inspect(path); found && !found->final_path.empty()) {
      return place_in(host_folder_of(found->final_path), host_entry_name(found->final_path));
    }
    return own_place(path);
  }

  std::optional<EntryPlace> own_place(const std::string& path) override {
    return place_in(host_folder_of(path), host_entry_name(path));
  }

  std::vector<std::string> list_directory(const std::string& path) override {
    return entries_of(path);
  }

  std::unique_ptr<InputFile> open_for_reading(const std::string& path, Location where) override {
    refuse_directory(path, HostCall::kOpenForReading, where);
    Handle handle(::CreateFileW(wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!handle.valid()) raise_last_error(HostCall::kOpenForReading, path, where);
    const std::optional<Inspected> opened = inspect_handle(handle.get());
    if (!opened) raise_last_error(HostCall::kOpenForReading, path, where);
    if (opened->type != FILE_TYPE_DISK && opened->type != FILE_TYPE_PIPE) {
      raise_error(kPathFileAccessError, where, path, "a device, not a file");
    }
    return std::make_unique<WindowsInput>(std::move(handle), path, *opened);
  }

  std::unique_ptr<OutputFile> open_for_writing(const std::string& path, Location where) override {
    Replacement replacement = checked_output(path, where);
    if (replacement.old && replacement.old->type != FILE_TYPE_DISK) {
      Handle handle = open_existing(path, GENERIC_WRITE, kShareAll);
      if (!handle.valid()) raise_last_error(HostCall::kOpenForWriting, path, where);
      const Inspected old = *replacement.old;
      return std::make_unique<WindowsOutput>(std::move(handle), path, old);
    }
    const std::string folder = host_folder_of(replacement.target);
    const std::string name = host_entry_name(replacement.target);
    remove_stale_temporaries(folder, name);
    const EndingSignalsHeld held;
    for (;;) {
      std::wstring temporary =
          wide(joined_host_path(folder, temporary_prefix(name) + random_digits()));
      Handle handle(::CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                  FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN,
                                  nullptr));
      if (handle.valid()) {
        return std::make_unique<WindowsOutput>(std::move(handle), path, std::move(replacement),
                                               std::move(temporary));
      }
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_EXISTS) continue;
      // A folder that takes no new file: the old file is written in place at the end.
      if (replacement.old && (error == ERROR_ACCESS_DENIED || error == ERROR_DISK_FULL)) {
        return std::make_unique<WindowsOutput>(Handle(), path, std::move(replacement),
                                               std::wstring());
      }
      raise_host_error(HostCall::kOpenForWriting, error, path, where);
    }
  }

  void probe_for_writing(const std::string& path, Location where) override {
    checked_output(path, where);
  }

  // Made if missing; never truncated. Refused as an output is, and for anything but a disk file.
  std::unique_ptr<OutputFile> open_for_appending(const std::string& path, Location where) override {
    refuse_directory_if_there(path, where);
    Handle handle(::CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) raise_last_error(HostCall::kOpenForWriting, path, where);
    const std::optional<Inspected> opened = inspect_handle(handle.get());
    if (!opened) raise_last_error(HostCall::kOpenForWriting, path, where);
    if (opened->type != FILE_TYPE_DISK) {
      raise_error(kPathFileAccessError, where, path, "not a regular file, which a history must be");
    }
    if (locked_by_another_process(handle.get())) {
      raise_error(kPermissionDenied, where, path, "locked by another process");
    }
    return std::make_unique<AppendingFile>(std::move(handle), path, *opened);
  }

 private:
  // A directory, or a read-only file, where a file is to be appended to.
  static void refuse_directory_if_there(const std::string& path, Location where) {
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;  // missing: made by the open
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      raise_error(kPathFileAccessError, where, path, "Is a directory");
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      raise_error(kPathFileAccessError, where, path, "the file is read-only");
    }
  }

  static void refuse_directory(const std::string& path, HostCall call, Location where) {
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_SHARING_VIOLATION) return;  // the open says so
      raise_host_error(call, error, path, where);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      raise_error(kPathFileAccessError, where, path, "Is a directory");
    }
  }

  // Every check of an output before anything is made: the file its name leads to (reparse
  // points followed), not a directory nor read-only, open to writing by this user and neither
  // held without sharing nor locked by another program; or, for a new file, a folder there.
  static Replacement checked_output(const std::string& path, Location where) {
    Replacement replacement;
    replacement.target = path;
    replacement.through_link = is_reparse_point(path);
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_FILE_NOT_FOUND)
        raise_host_error(HostCall::kOpenForWriting, error, path, where);
      const std::optional<Inspected> folder = inspect(host_folder_of(path));
      if (!folder) raise_last_error(HostCall::kOpenForWriting, path, where);
      if (!folder->directory()) raise_error(kPathNotFound, where, path, "Not a directory");
      replacement.place = place_in(host_folder_of(path), host_entry_name(path));
      return replacement;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      raise_error(kPathFileAccessError, where, path, "Is a directory");
    }
    if (const std::optional<Inspected> target = inspect(path);
        target && (target->information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      raise_error(kPathFileAccessError, where, path, "the file is read-only");
    }
    const Handle old = open_existing(path, GENERIC_WRITE, kShareAll);
    if (!old.valid()) raise_last_error(HostCall::kOpenForWriting, path, where);
    std::optional<Inspected> opened = inspect_handle(old.get());
    if (!opened) raise_last_error(HostCall::kOpenForWriting, path, where);
    if (opened->type == FILE_TYPE_DISK && locked_by_another_process(old.get())) {
      raise_error(kPermissionDenied, where, path, "locked by another process");
    }
    // A program that holds it open without sharing its deletion keeps any file from taking its
    // name: refused now, before anything is written, rather than at the commit.
    if (opened->type == FILE_TYPE_DISK && !open_existing(path, DELETE, kShareAll).valid() &&
        ::GetLastError() == ERROR_SHARING_VIOLATION) {
      raise_error(kPermissionDenied, where, path,
                  "held open by another program that does not let it be replaced");
    }
    if (!opened->final_path.empty()) replacement.target = opened->final_path;
    replacement.place =
        place_in(host_folder_of(replacement.target), host_entry_name(replacement.target));
    replacement.old = std::move(opened);
    return replacement;
  }

  std::optional<std::string> working_directory_;
};

}  // namespace

std::unique_ptr<HostFiles> open_host_files() { return std::make_unique<WindowsHostFiles>(); }

void remove_temporaries_at_signal() noexcept {
  for (auto& slot : open_temporaries) {
    if (const std::wstring* temporary = slot.load()) ::DeleteFileW(temporary->c_str());
  }
}

}  // namespace orbelin
