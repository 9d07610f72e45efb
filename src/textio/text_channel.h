// One open channel: a host file, its transfer buffer and the byte rules of reading and writing
// text. The host file is called once per buffer, never per byte or line.
//
// Reading: a line ends at CR, and an LF right after that CR is consumed with it; LF is stored in
// the line, and so is a CR that comes directly after a stored LF; NUL is dropped; every other
// byte is stored. The physical end, or a 1Ah byte, ends the file; 1Ah is never consumed and
// nothing after it is read.
// Writing: bytes go out unchanged. The column counts from 0: CR sets it to 0, a byte from 20h up
// adds one (modulo 256), every other byte leaves it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/kernel.h"
#include "platform/host_files.h"
#include "textio/line_scan.h"

namespace orbelin {

enum class ChannelMode { kInput, kOutput };

class TextChannel {
 public:
  static constexpr std::size_t kLongestLine = orbelin::kLongestLine;

  // An input channel over `file`, or an output one; buffer_size >= 1 (0 is taken as 1).
  TextChannel(std::string host_path, std::unique_ptr<InputFile> file, std::size_t buffer_size);
  TextChannel(std::string host_path, std::unique_ptr<OutputFile> file, std::size_t buffer_size);
  TextChannel(const TextChannel&) = delete;
  TextChannel& operator=(const TextChannel&) = delete;

  ChannelMode mode() const { return mode_; }
  const std::string& host_path() const { return host_path_; }

  // Input only. Whether no byte is left; consumes nothing of the next line. Raises what
  // InputFile::read raises.
  bool at_end(Location where);

  // Input only. The next line without its line end, valid until the next call on this channel.
  // Raises 62 at the end, 5 for a line longer than kLongestLine bytes, and what
  // InputFile::read raises.
  std::string_view read_line(Location where);

  // Input only. The lines that follow whole in the buffer and need no rule but their line end,
  // all at once: each of them is followed by CR, or CR LF, and holds no CR, NUL or 1Ah, no LF
  // that a CR or NUL follows (an LF it holds is a stored one), and at most kLongestLine bytes.
  // The view holds them with their line ends, and the channel stands after them exactly as
  // after reading them one by one with read_line (at_end is false between them). Empty when the
  // next line is not such a line, or not whole in the buffer: read_line takes it then. Valid until
  // the next call on this channel. Never calls the host, so it raises nothing.
  std::string_view read_plain_lines();

  // Input only. The position in the file of the next byte to take, and whether the line before
  // it ended at a CR (so that an LF there still belongs to that line end).
  std::uint64_t offset() const { return next_offset_ - (filled_ - position_); }
  bool after_line_end() const { return line_feed_may_follow_; }
  // Input only. Whether reading stopped at a 1Ah byte.
  bool met_end_mark() const { return met_end_mark_; }
  // Input only. The host file, for reading parts of it elsewhere (InputFile::read_at).
  InputFile& file() { return *input_; }

  // Input only. Forgets the buffer and reads on from byte `offset` of the file with
  // InputFile::read_at, to its physical end as it is then, as though the channel had just taken
  // the bytes before (`after_line_end`: the last of them was a CR that ended a line).
  // Requires: the file is a regular one. Raises nothing itself.
  void resume_at(std::uint64_t offset, bool after_line_end);

  // The kernel read_plain_lines uses; chosen_kernel() unless a test picks one.
  void use_kernel(const KernelOps& kernel) { kernel_ = &kernel; }

  // Output only. Buffers the bytes, handing a full buffer to the host before adding more.
  // Raises what OutputFile::write raises (the file is closed then).
  void write(std::string_view bytes, Location where);
  std::uint8_t column() const { return column_; }

  // Hands buffered output to the host and closes the file. Raises what OutputFile::write and
  // HostFile::close raise.
  void close(Location where);

  // The two halves of close() for an output (OutputFile::finish and OutputFile::commit): buffered
  // output handed to the host and the file finished; then its new content takes its name unless
  // the name now leads to a file of `forbidden`. Raise what OutputFile::write, finish and commit
  // raise.
  void finish(Location where);
  void commit(const std::vector<FileIdentity>& forbidden, Location where);

  // The host file's identity (HostFile::identity).
  std::optional<FileIdentity> identity() const { return file_->identity(); }

 private:
  TextChannel(ChannelMode mode, std::string host_path, std::size_t buffer_size);
  bool has_byte(Location where);
  std::size_t positional_fill_size() const;
  bool next_line_starts(Location where);
  std::string_view assemble_line(Location where);
  void append_to_line(const char* bytes, std::size_t size, Location where);
  std::string long_line_reason(Location where);

  const ChannelMode mode_;
  const std::string host_path_;
  std::unique_ptr<HostFile> file_;
  InputFile* input_ = nullptr;    // file_, for an input channel
  OutputFile* output_ = nullptr;  // file_, for an output channel
  // The buffer starts on a page, and so do the positional refills after the first one in the
  // file (positional_fill_size): on the machine the benchmarks use, the host's copy ran at a
  // sixth of its speed when its destination lay a few bytes after its source's place in a page,
  // as a page-aligned file position read into a large malloc block (16 bytes into a page) does.
  // The storage is an ordinary block a page larger, not an aligned allocation: glibc maps and
  // unmaps an aligned block of this size afresh each time, a page fault a page for every piece
  // of a parallel scan.
  static constexpr std::size_t kBufferAlignment = 4096;
  const std::size_t capacity_;
  const std::unique_ptr<char[]> storage_;  // capacity_ + kBufferAlignment - 1 bytes
  char* const buffer_;                     // the first page boundary in storage_
  std::size_t position_ = 0;               // input: next byte to take
  std::size_t filled_ = 0;                 // input: valid bytes; output: bytes waiting for the host
  bool more_ = true;                       // input: false once the end of the file has been met
  bool line_feed_may_follow_ = false;      // input: the last line ended at a CR
  bool met_end_mark_ = false;              // input: more_ went false at a 1Ah
  bool positional_ = false;                // input: refills with read_at from next_offset_
  std::uint64_t next_offset_ = 0;          // input: file position after the buffered bytes
  const KernelOps* kernel_ = &chosen_kernel();
  std::string line_;              // input: a line that could not be handed out in place
  std::uint64_t line_start_ = 0;  // input: where line_ began in the file
  std::uint8_t column_ = 0;       // output
};

}  // namespace orbelin
