// Numbered text channels (1..255) over host files. Every file the program reads or writes goes
// through a channel, with DOS file names (see dos_name.h) and these byte rules:
//  - read_line: a line ends at CR (a following LF is consumed too); LF is stored in the line, as
//    is a CR that comes directly after a stored LF; NUL is dropped; every other byte is kept.
//    The byte 1Ah, or the physical end, ends the file: 1Ah is never consumed.
//  - writes go out unchanged; write_line adds CR LF; nothing is appended at close.
// Every failure raises RunError (platform/run_error.h) located at the caller's statement.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host_files.h"

namespace orbelin {

class TextChannel;

class Channels {
 public:
  static constexpr int kLowest = 1;
  static constexpr int kHighest = 255;

  // Requires: `host` outlives the table.
  explicit Channels(HostFiles& host);
  ~Channels();
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;

  // Opens an existing file for reading. Raises 52 (empty name, channel outside 1..255),
  // 64 (malformed name), 68 (device name, missing drive), 55 (channel already open),
  // 76 (missing directory), 53 (missing file), 70 (locked), 75 (directory, access refused).
  void open_for_input(std::string_view name, int channel, Location where = Location::current());

  // Creates the file, or empties it, and opens it for writing. Raises as open_for_input, and
  // 55 when the same file is open for output on another channel, 75 for a read-only file or a
  // directory, 67 when it cannot be created.
  void open_for_output(std::string_view name, int channel, Location where = Location::current());

  // The next line, without its line end. The view stays valid until the next call on this
  // channel. Raises 62 when the channel has no byte left, 52 when not open, 54 on an output
  // channel, 5 for a line longer than 32,767 bytes.
  std::string_view read_line(int channel, Location where = Location::current());

  // Whether the input channel has no byte left (physical end, or 1Ah next). Consumes nothing.
  // Raises 52 when not open, 54 on an output channel.
  bool at_end(int channel, Location where = Location::current());

  // Writes the text's bytes. Raises 52 when not open, 54 on an input channel, and the write
  // errors of HostFile::write.
  void write_text(int channel, std::string_view text, Location where = Location::current());

  // write_text, then CR LF.
  void write_line(int channel, std::string_view text, Location where = Location::current());

  // Writes blanks until the channel stands at column n (counted from 1), first a line end when
  // it stands beyond it. From the start of a line, n in 1..255 writes exactly n - 1 blanks.
  void tab_to(int channel, int n, Location where = Location::current());

  // Writes out buffered output and closes the file; nothing at all when the channel is not open.
  void close_channel(int channel, Location where = Location::current());

  // Closes every open channel.
  void close_all(Location where = Location::current());

  // Closes every open channel, writing out what it can; raises nothing. For the failure stop.
  void close_all_quietly() noexcept;

 private:
  TextChannel& open_channel(int channel, Location where);

  HostFiles& host_;
  std::array<std::unique_ptr<TextChannel>, kHighest + 1> table_;
};

}  // namespace orbelin
