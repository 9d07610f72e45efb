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
#include <string_view>
#include <vector>

#include "platform/host_path.h"
#include "platform/run_error.h"

namespace orbelin {

enum class EntryKind { kMissing, kFile, kDirectory, kOther };

// Which file a path leads to: two paths with the same device and inode reach the same file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool regular = false;  // a regular file, not a device, FIFO or directory
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
};

// One directory entry: the folder that holds it (device and inode) and its name there.
struct EntryPlace {
  std::uint64_t folder_device = 0;
  std::uint64_t folder_inode = 0;
  std::string name;
  bool operator==(const EntryPlace& other) const = default;
};

// One open host file. Not copyable; the owner closes it. Destroying it closes it too, quietly;
// for an output that close() has not committed, that discards what was written and leaves the
// file of its name as it was.
class HostFile {
 public:
  virtual ~HostFile() = default;

  // Closes the file; a second call does nothing. For an output, this is where what was written
  // takes the file's name, whole: until then the old file stands. Raises 57 when the host
  // reports an error at the close; for an output, as OutputFile::commit does.
  virtual void close(Location where) = 0;

  // Which file this is: for an input, the file that was opened; for an output, the file its
  // name held at the open (nothing for a new file) until it is committed, and the new file
  // after. Nothing when the host cannot tell files apart (the default). Never raises.
  virtual std::optional<FileIdentity> identity() const { return std::nullopt; }
};

// A file open for reading.
class InputFile : public HostFile {
 public:
  // Reads up to `size` bytes into `data`; returns how many, 0 only at the physical end.
  // Raises 57 on an I/O error.
  virtual std::size_t read(char* data, std::size_t size, Location where) = 0;

  // For a regular file: reads up to `size` bytes from byte `offset` on into `data`, without
  // moving the position read() takes; returns how many, 0 only at or past the physical end.
  // Several threads may call it at once. Raises 57 on an I/O error, or when the file is not one
  // that regular_size() gives a size for.
  virtual std::size_t read_at(char* data, std::size_t size, std::uint64_t offset,
                              Location where) = 0;

  // The size of a regular file at this moment; nullopt for anything else (a FIFO, a device), or
  // when the host cannot tell. Never raises.
  virtual std::optional<std::uint64_t> regular_size() = 0;
};

// A file open for writing: one that replaces the file of its name whole at its close, one
// written in place as it goes (a device, a FIFO), or one only ever added to (a history).
class OutputFile : public HostFile {
 public:
  // Writes all `size` bytes. On failure the file is closed at once and the call raises: 61 when
  // the disk takes fewer bytes (no space left), 70 for a read-only file system, 57 for an I/O
  // error. What was written is discarded then, except for a file written in place (a device or
  // a FIFO), which keeps what reached it.
  virtual void write(const char* data, std::size_t size, Location where) = 0;

  // The same as finish() then commit() with nothing forbidden.
  void close(Location where) override { commit({}, where); }

  // The first half of an output's close, for outputs replaced as a group: everything that can
  // fail before the new content takes the name (buffered bytes on the disk, synced, and the old
  // file's permissions, owner, group, ACLs and extended attributes carried over), so that a
  // group whose members all finished can be committed with little left to fail. Raises as
  // close() does; the file is closed then and what was written discarded. Does nothing for a
  // file written in place as it goes, for one only added to, or a second time.
  virtual void finish(Location /*where*/) {}

  // The second half: the new content takes the name, unless the name now leads to a regular
  // file of `forbidden` (files that the run reads or has written under other names), which
  // raises 75 and discards what was written. Finishes first when finish() was not called. Then
  // the file is closed; a second call does nothing.
  virtual void commit(const std::vector<FileIdentity>& forbidden, Location where) = 0;

  // The directory entry its name led to at the open, every link followed (see
  // HostFiles::place), and whether its name itself was a symbolic link that led there. Nothing
  // when the host cannot tell (the default). Never raise.
  virtual std::optional<EntryPlace> place() const { return std::nullopt; }
  virtual bool named_through_link() const { return false; }
};

class HostFiles {
 public:
  virtual ~HostFiles() = default;

  // The absolute host path of the working directory; empty when the host cannot tell it (the
  // directory was removed, for instance). Never raises.
  virtual std::string working_directory() = 0;

  // The calls that only look at a path (entry_kind, identity, place, own_place, list_directory)
  // raise nothing but 67, when no file handle is free to look with.

  // What a host path names, following symbolic links.
  virtual EntryKind entry_kind(const std::string& path) = 0;

  // The file a host path leads to, following symbolic links; nothing when it leads nowhere, or
  // when the host cannot tell files apart (the default).
  virtual std::optional<FileIdentity> identity(const std::string& /*path*/) { return std::nullopt; }

  // Where a host path ends once every symbolic link on it is followed: the folder that holds (or
  // would hold) its last entry, and that entry's name, whether the entry exists or not. Two paths
  // of the same place name one directory entry, so a file written under one replaces the file of
  // the other (unlike two hard links, which are two entries). Nothing when the path leads
  // nowhere, or when the host cannot tell (the default).
  virtual std::optional<EntryPlace> place(const std::string& /*path*/) { return std::nullopt; }

  // Where the path's own last entry lies: as place(), but a symbolic link that is the last entry
  // is not followed, so that the result is the directory entry the path itself names. Nothing
  // when a folder of the path leads nowhere, or when the host cannot tell (the default).
  virtual std::optional<EntryPlace> own_place(const std::string& /*path*/) { return std::nullopt; }

  // The entry names of a host directory, without "." and "..", in no particular order; empty
  // when the directory cannot be listed.
  virtual std::vector<std::string> list_directory(const std::string& path) = 0;

  // Every path below is walked from the root part by part, and every symbolic link on it is
  // followed by the program itself: running as root, a link that another user owns is followed
  // only where that user owns what it leads to (otherwise 75, with the reason), and for any run a
  // link in a sticky folder open to all only when the run's user or the folder's owner owns it.

  // Opens an existing file read-only. Raises 53 when it is missing or no file handle is free
  // (or for any refusal not named here), 76 when a directory of its path is missing or not one,
  // 75 when it is a directory, a character or block device or a socket (a FIFO is read), a link
  // that may not be followed, or access is refused, 70 when another process holds a conflicting
  // lock on it, 57 on an I/O error.
  virtual std::unique_ptr<InputFile> open_for_reading(const std::string& path, Location where) = 0;

  // Opens a file for writing that replaces the file of `path` whole when it is closed (see
  // HostFile). The bytes go to a new file in the final file's folder that has no name while it
  // is written; close() links it under a temporary name ("." + the final name + ".orbelin-" + 12
  // random lower-case hex digits) and renames that over the final name at once, with the ending
  // signals held. Where the file system makes no file without a name, the new file is made under
  // the temporary name + ".new", marked as a live run's, instead. Everything from its creation
  // to the rename goes by the handle of that folder. Links are followed to the final file, so a
  // link is kept and its target replaced; a hard link to the old file keeps the old bytes. The
  // new file takes the old one's permission bits, ACLs and extended attributes (read from the
  // handle of the old file the open checked; a failure to read or set them raises 75 with the
  // old file kept), its group where the user may set it, and its owner when run as root; a new
  // output gets what its folder gives (the umask or its default ACL), and run as root the
  // folder's owner and group. A final file that is not a regular file (a character device, a
  // FIFO with a reader) is written in place as it goes. Where the folder lets no temporary be
  // created (not writable, no free inode), renamed over the file (a sticky folder and another
  // user's file, a file mounted on its own) or removed again (an append-only folder), the old
  // file is written in place at close: room for the new bytes is reserved first, then they are
  // written over the old ones and the file cut to their length, with the ending signals held; no
  // room raises 61 with the file as it was. Temporaries of the same final name that killed runs
  // left behind are removed first (never one of this run or of a live run). Refusals leave the
  // final file as it was: 75 for a directory, a block device, a FIFO that no program reads, a
  // file without any write permission bit (so running as root changes nothing), a link that may
  // not be followed or any other refusal of access, 70 for a conflicting lock held by another
  // process or a read-only file system, 67 when there is no room for a new file or no file
  // handle is free, 76 when a directory of its path is missing or not a directory, 57 on an I/O
  // error.
  virtual std::unique_ptr<OutputFile> open_for_writing(const std::string& path, Location where) = 0;

  // Every check open_for_writing makes before it creates anything, with the same refusals
  // (raised the same way), while nothing is created, emptied, renamed, removed or locked: a lock
  // held by another process is probed for as open_for_writing probes, by looking. Whether the
  // new file could be made is asked of its folder (missing, not a folder, no write permission,
  // a read-only file system) instead of found out by making it; what only writing shows (a full
  // disk, a quota) is not found. A device or a FIFO is not opened: only whether it may be
  // written is asked.
  virtual void probe_for_writing(const std::string& path, Location where) = 0;

  // Opens a file that is only ever added to, for records that cannot be made again: opened with
  // O_APPEND, created (by its own name, as open_for_writing makes a new file, the folder synced
  // after) when missing, never emptied, truncated or replaced. Its path is walked under the link
  // rules above. Each write() is one write of the whole record at the file's end, synced before
  // it returns, with the ending signals held: where the disk takes fewer bytes than the record,
  // what reached the file of that record is taken back off its end, so the file holds the
  // record whole or not at all (61, saying so). Refusals leave the file as it was: 75 for a
  // directory, a device, a FIFO or a socket, a read-only file or a link that may not be
  // followed, 70 for another process's lock or a read-only file system, 76 for a missing
  // directory, 67 when no file can be made there or no handle is free, 57 on an I/O error.
  virtual std::unique_ptr<OutputFile> open_for_appending(const std::string& path,
                                                         Location where) = 0;
};

// The real file system of this host, as one run sees it (on Linux, linux/host_files.cpp; see the
// platform sources in CMakeLists.txt): each folder that a call walks through is opened once and
// kept open, by handle, until the object goes, and every later call through that folder goes by
// that handle, so that nothing renamed or swapped meanwhile can steer the run elsewhere.
std::unique_ptr<HostFiles> open_host_files();

}  // namespace orbelin
