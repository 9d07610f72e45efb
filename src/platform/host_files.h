// The host file system behind one interface, so the channel layer never calls POSIX itself and
// tests can put an in-memory file system with injected faults in its place.
//
// Every call that can fail raises RunError (platform/run_error.h) with the error number that the
// channel layer documents for the cause, located at `where`. Paths are host paths: absolute,
// '/'-separated, exactly as they exist on the host.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/run_error.h"

namespace orbelin {

enum class EntryKind { kMissing, kFile, kDirectory, kOther };

// One open host file. Not copyable; the owner closes it.
class HostFile {
 public:
  virtual ~HostFile() = default;

  // Reads up to `size` bytes into `data`; returns how many, 0 only at the physical end.
  // Raises 57 on an I/O error.
  virtual std::size_t read(char* data, std::size_t size, Location where) = 0;

  // Writes all `size` bytes. When the disk takes fewer bytes (no space left) the file is closed
  // at once with what reached it and 61 is raised; an I/O error raises 57, a read-only file
  // system 70.
  virtual void write(const char* data, std::size_t size, Location where) = 0;

  // Closes the file; a second call does nothing. Raises as write() does for errors that the
  // host reports only at close (the file is closed all the same).
  virtual void close(Location where) = 0;
};

class HostFiles {
 public:
  virtual ~HostFiles() = default;

  // The absolute host path of the working directory.
  virtual std::string working_directory() = 0;

  // What a host path names, following symbolic links. Never raises.
  virtual EntryKind entry_kind(const std::string& path) = 0;

  // The entry names of a host directory, without "." and "..", in no particular order.
  // Raises 76 when the directory cannot be listed.
  virtual std::vector<std::string> list_directory(const std::string& path, Location where) = 0;

  // Opens an existing file read-only. Raises 53 when it is missing, 75 when it is a directory or
  // access is refused, 70 when another process holds a conflicting lock on it, 53 when no file
  // handle is free, 57 on an I/O error.
  virtual std::unique_ptr<HostFile> open_for_reading(const std::string& path, Location where) = 0;

  // Creates the file, or empties an existing one, and opens it for writing. Checks come before
  // the file is emptied: 75 for a directory or a file without write permission bits (so running
  // as root changes nothing), 70 for a conflicting lock held by another process or a read-only
  // file system, 67 when there is no room to create it or no file handle is free, 76 when its
  // directory is missing, 57 on an I/O error.
  virtual std::unique_ptr<HostFile> open_for_writing(const std::string& path, Location where) = 0;
};

// The real file system of this host, through POSIX calls.
HostFiles& posix_host_files();

}  // namespace orbelin
