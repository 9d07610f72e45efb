// The host file system behind one interface, so the channel layer never calls POSIX itself and
// tests can put an in-memory file system with injected faults in its place.
//
// Every call that can fail raises RunError (platform/run_error.h) with the error number listed
// for the cause, located at `where`. Paths are host paths: absolute, '/'-separated, exactly as
// they exist on the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/run_error.h"

namespace orbelin {

enum class EntryKind { kMissing, kFile, kDirectory, kOther };

// One open host file. Not copyable; the owner closes it (destruction closes it too, quietly).
class HostFile {
 public:
  virtual ~HostFile() = default;

  // Reads up to `size` bytes into `data`; returns how many, 0 only at the physical end.
  // Raises 57 on an I/O error.
  virtual std::size_t read(char* data, std::size_t size, Location where) = 0;

  // For a regular file: reads up to `size` bytes from byte `offset` on into `data`, without
  // moving the position read() takes; returns how many, 0 only at or past the physical end.
  // Several threads may call it at once. Raises 57 on an I/O error, or when the file is not one
  // that regular_size() gives a size for.
  virtual std::size_t read_at(char*, std::size_t, std::uint64_t, Location where) {
    raise_error(kDeviceIoError, where);
  }

  // The size of a regular file at this moment; nullopt for anything else (a FIFO, a device), or
  // when the host cannot tell. Never raises.
  virtual std::optional<std::uint64_t> regular_size() { return std::nullopt; }

  // Writes all `size` bytes. On failure the file is closed at once, keeping what reached it,
  // and the call raises: 61 when the disk takes fewer bytes (no space left), 70 for a
  // read-only file system, 57 for an I/O error.
  virtual void write(const char* data, std::size_t size, Location where) = 0;

  // Closes the file; a second call does nothing. Raises as write() does for errors that the
  // host reports only at close (the file is closed all the same).
  virtual void close(Location where) = 0;
};

class HostFiles {
 public:
  virtual ~HostFiles() = default;

  // The absolute host path of the working directory; empty when the host cannot tell it (the
  // directory was removed, for instance). Never raises.
  virtual std::string working_directory() = 0;

  // What a host path names, following symbolic links. Never raises.
  virtual EntryKind entry_kind(const std::string& path) = 0;

  // The entry names of a host directory, without "." and "..", in no particular order; empty
  // when the directory cannot be listed. Never raises.
  virtual std::vector<std::string> list_directory(const std::string& path) = 0;

  // Opens an existing file read-only. Raises 53 when it is missing or no file handle is free
  // (or for any refusal not named here), 76 when a directory of its path is not one, 75 when it
  // is a directory or access is refused, 70 when another process holds a conflicting lock on it,
  // 57 on an I/O error.
  virtual std::unique_ptr<HostFile> open_for_reading(const std::string& path, Location where) = 0;

  // Creates the file, or empties an existing one, and opens it for writing. Every check comes
  // before the file is emptied, so a refused open leaves it as it was: 75 for a directory or a
  // file without any write permission bit (so running as root changes nothing) or any other
  // refusal of access, 70 for a conflicting lock held by another process or a read-only file
  // system, 67 when there is no room to create it or no file handle is free, 76 when a directory
  // of its path is missing or not a directory, 57 on an I/O error.
  virtual std::unique_ptr<HostFile> open_for_writing(const std::string& path, Location where) = 0;
};

// The real file system of this host, through POSIX calls.
HostFiles& posix_host_files();

// What the POSIX host files raise for an errno value reported by each kind of call.
enum class HostCall { kOpenForReading, kOpenForWriting, kRead, kWrite, kClose };
int error_number_for(HostCall call, int host_error);

}  // namespace orbelin
