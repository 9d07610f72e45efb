// Numbered text channels (1..255) over host files. Every file the program reads or writes goes
// through a channel, with DOS file names (see dos_name.h) and these byte rules:
//  - read_line: a line ends at CR (a following LF is consumed too); LF is stored in the line, as
//    is a CR that comes directly after a stored LF; NUL is dropped; every other byte is kept.
//    The byte 1Ah, or the physical end, ends the file: 1Ah is never consumed.
//  - writes go out unchanged; write_line adds CR LF; nothing is appended at close.
// Each channel moves its bytes through one buffer (text_channel.h), so the host is called once
// per buffer. Every failure raises RunError (platform/run_error.h) located at the caller's
// statement and naming the file concerned (its DOS name and, where resolved, host path).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_files.h"
#include "textio/drive_map.h"
#include "textio/text_channel.h"

namespace orbelin {

class Channels {
 public:
  static constexpr int kLowest = 1;
  static constexpr int kHighest = 255;

  // The transfer buffer of each open channel. Large, because reading the callers log is the
  // program's longest loop; the bytes of every file are the same whatever its size.
  static constexpr std::size_t kDefaultBufferSize = 256 * 1024;

  // Requires: `host` outlives the table; buffer_size >= 1.
  explicit Channels(HostFiles& host, std::size_t buffer_size = kDefaultBufferSize);
  ~Channels();
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;

  // Opens an existing file for reading. Raises, in this order: 52 (empty name), 64 (malformed
  // name), 68 (an unmapped drive other than C: without a separator after it); 52 (channel outside
  // 1..255), 55 (channel already open); 68 (device name); then the host's refusals: 76 (missing
  // directory, or another drive), 53 (missing file, no file handle free), 70 (locked),
  // 75 (a directory, access refused), 57 (I/O error).
  void open_for_input(std::string_view name, int channel, Location where = Location::current());

  // Opens a file for writing that replaces the file of the name whole when the channel closes
  // (HostFiles::open_for_writing); a new file gets its fitted, upper-case name. Raises as
  // open_for_input up to the device name, then 55 when any open channel holds the same host
  // file, then the host's refusals below, then 75 when the file the open reached (links
  // followed) is a regular file that this table has read, or written under another name (".\X"
  // and "X" are other names), or that another open output holds: an output never overwrites an
  // input of the run or another output. The host's refusals: 76 (missing
  // directory), 75 (a read-only file, a directory, a link root may not follow, a name leading
  // onto the entry of an open output or of a planned one still to come), 70 (locked,
  // read-only file system), 67 (cannot be created, no file handle free), 57 (I/O error). A refused
  // open leaves an existing file as it was.
  void open_for_output(std::string_view name, int channel, Location where = Location::current());

  // open_for_output of a file named by its host path rather than a DOS name (one the sysop gives
  // on the command line), relative to the working directory unless it starts with '/'; no DOS
  // name rule applies. Raises 52 or 55 for the channel, 76 for a relative path when the working
  // directory is unknown, then as open_for_output from its check of open channels on, except
  // that 75 refuses every file this table has read or written, under any name.
  void open_host_file_for_output(std::string_view host_path, int channel,
                                 Location where = Location::current());

  // The next line, without its line end. The view stays valid until the next call on this
  // channel. Raises 62 when the channel has no byte left, 52 when not open, 54 on an output
  // channel, 5 for a line longer than 32,767 bytes.
  std::string_view read_line(int channel, Location where = Location::current());

  // Hands the open input channel itself to `read`, for a reader that takes over parts of the
  // file (log/log_pieces.h); a RunError that `read` raises names the file as the other reads'
  // do. Raises 52 when not open, 54 on an output channel.
  void read_with(int channel, const std::function<void(TextChannel&)>& read,
                 Location where = Location::current());

  // Whether the input channel has no byte left (physical end, or 1Ah next). Consumes nothing.
  // Raises 52 when not open, 54 on an output channel.
  bool at_end(int channel, Location where = Location::current());

  // Writes the text's bytes. Raises 52 when not open, 54 on an input channel, and the write
  // errors of OutputFile::write (61 disk full, 57, 70): the file is closed then and the channel
  // is free.
  void write_text(int channel, std::string_view text, Location where = Location::current());

  // write_text, then CR LF.
  void write_line(int channel, std::string_view text, Location where = Location::current());

  // Writes blanks until the channel stands at column n (counted from 1; the target column is
  // max(n - 1, 0) modulo the file width 255, counted from 0), first CR LF when it stands beyond
  // it. From the start of a line, n in 1..255 writes exactly n - 1 blanks. Raises as write_text.
  void tab_to(int channel, int n, Location where = Location::current());

  // Writes out buffered output and closes the file; nothing at all when the channel is not open.
  // An output's new content takes the file's name here, after the check of open_for_output is
  // made once more on what the name holds just before (75 when it is a file that the run reads
  // or has written, or something other than a file that appeared meanwhile). The channel is
  // free afterwards even when this raises; an output is discarded then, the old file left as it
  // was.
  void close_channel(int channel, Location where = Location::current());

  // Closes every open channel, lowest number first, outputs in two rounds: every output is
  // first finished (its bytes written and synced, its metadata set), then each takes its name
  // in turn. A raise while finishing frees that channel and leaves the others open, none of them
  // renamed yet (for the failure stop to discard); a raise while renaming leaves the outputs
  // before it replaced and the later ones open.
  void close_all(Location where = Location::current());

  // Closes every open channel without finishing it, for a run that stops: inputs are closed,
  // outputs discarded (each file of theirs stays as it was before the open). Never raises.
  void abandon_all() noexcept;

  // The DOS drives that names resolve on (dos_name.h); none mapped until this is called.
  void map_drives(DriveMap drives) { drives_ = std::move(drives); }

  // One output the run is going to write: its DOS name (or its host path, for one named on the
  // command line) exactly as its open will be given it.
  struct PlannedOutput {
    std::string name;
    bool host_path = false;
  };

  // Tells the table which outputs the run writes, so that an output whose name leads onto the
  // directory entry of one still to come (a link ORBELIN.SOP that leads to a bulletin's name,
  // say) is refused with 75 at its own open, before a byte of either is written, instead of
  // replacing the later file first. Each is placed on the host once, when an output's name is
  // first found to be a link; one that cannot be placed (its folder is missing) is no clash: its
  // own open says why. Never raises.
  void plan_outputs(std::vector<PlannedOutput> outputs);

  // Every check that open_host_file_for_output makes, with the same refusals, while nothing is
  // created or opened (HostFiles::probe_for_writing): for an output that the run writes later
  // in the step, so that it is refused before the outputs opened before it are written.
  void check_host_file_for_output(std::string_view host_path, Location where = Location::current());

 private:
  void check_free(int channel, Location where) const;
  TextChannel& channel_in(int channel, ChannelMode mode, Location where);
  void write_bytes(int channel, std::string_view bytes, Location where);

  // A file this table has opened during the run, so an output can be refused when it is one.
  struct Opened {
    FileIdentity identity;
    std::string host_path;
    std::string dos_name;
    ChannelMode mode;
  };
  // Whether an output may replace what this run wrote under the same name: an output opened by
  // its DOS name may; a file named by its host path may not replace any output of the run.
  enum class Rewrite { kAllowed, kRefused };
  void open_output(std::string_view name, std::string host_path, int channel, Rewrite rewrite,
                   Location where);
  // An absolute host path for a path the sysop gave, relative to the working directory unless
  // it starts with '/'. Raises 76 for a relative one when the working directory is unknown.
  std::string absolute_host_path(std::string_view host_path, Location where) const;
  // 75 when `place` (where an output's name leads) is the entry of an open output, or, for a
  // name that is itself a link, the own entry of a planned output still to come.
  void refuse_clashing_place(std::string_view name, const std::string& host_path,
                             const std::optional<EntryPlace>& place, bool through_link,
                             Location where);
  // 75 when `identity` (the file an output's name holds) is one of the run's files.
  void refuse_clashing_file(const std::optional<FileIdentity>& identity, std::string_view name,
                            const std::string& host_path, Rewrite rewrite, Location where) const;
  // The directory entry a planned output's own name stands for; nothing when it cannot be
  // placed now.
  std::optional<EntryPlace> own_place_of(const PlannedOutput& output) const;
  bool opened_before(const std::string& name) const;

  // The regular files that an output of `host_path`, opened by `dos_name` (on `except_channel`,
  // 0 when not yet open), must not replace.
  std::vector<FileIdentity> files_of_the_run(const std::string& host_path,
                                             std::string_view dos_name, int except_channel,
                                             Rewrite may_rewrite) const;
  std::string clash_reason(const FileIdentity& identity) const;
  void remember_opened_file(const std::optional<FileIdentity>& identity,
                            const std::string& host_path, int channel, ChannelMode mode);

  HostFiles& host_;
  DriveMap drives_;
  const std::size_t buffer_size_;
  // One channel number: its open file, and what the table knows of it.
  struct Slot {
    std::unique_ptr<TextChannel> file;     // none while the channel is free
    std::string name;                      // the name it was opened by, as given
    std::optional<FileIdentity> identity;  // an output's, at its open
    std::optional<EntryPlace> place;       // an output's, at its open
    Rewrite rewrite = Rewrite::kAllowed;   // an output's, at its open
  };
  std::array<Slot, kHighest + 1> slots_;
  std::vector<Opened> opened_;
  // The planned outputs, each with the directory entry its own name stands for, found when it
  // is first needed (the inner nothing: it could not be placed).
  struct Planned {
    PlannedOutput output;
    std::optional<std::optional<EntryPlace>> own_place;
  };
  std::vector<Planned> planned_;
};

}  // namespace orbelin
