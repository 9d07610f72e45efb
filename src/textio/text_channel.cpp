#include "textio/text_channel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "platform/run_error.h"
#include "textio/file_prefix.h"
#include "textio/line_scan.h"

namespace orbelin {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfFile = '\x1a';

// The first address at or after `bytes` that is a multiple of `alignment` (a power of two).
char* aligned_up(char* bytes, std::size_t alignment) {
  const auto address = reinterpret_cast<std::uintptr_t>(bytes);
  return bytes + (-address & (alignment - 1));
}

constexpr std::size_t kCountingBuffer = 64 * 1024;

}  // namespace

TextChannel::TextChannel(ChannelMode mode, std::string host_path, std::size_t buffer_size)
    : mode_(mode),
      host_path_(std::move(host_path)),
      capacity_(std::max<std::size_t>(buffer_size, 1)),
      storage_(std::make_unique_for_overwrite<char[]>(capacity_ + kBufferAlignment - 1)),
      buffer_(aligned_up(storage_.get(), kBufferAlignment)) {}

TextChannel::TextChannel(std::string host_path, std::unique_ptr<InputFile> file,
                         std::size_t buffer_size)
    : TextChannel(ChannelMode::kInput, std::move(host_path), buffer_size) {
  input_ = file.get();
  file_ = std::move(file);
}

TextChannel::TextChannel(std::string host_path, std::unique_ptr<OutputFile> file,
                         std::size_t buffer_size)
    : TextChannel(ChannelMode::kOutput, std::move(host_path), buffer_size) {
  output_ = file.get();
  file_ = std::move(file);
}

// Whether a byte stands at position_, refilling the buffer when it is used up. Meeting the
// physical end clears more_ for good.
bool TextChannel::has_byte(Location where) {
  if (!more_) return false;
  if (position_ < filled_) return true;
  position_ = 0;
  filled_ = positional_ ? input_->read_at(buffer_, positional_fill_size(), next_offset_, where)
                        : input_->read(buffer_, capacity_, where);
  next_offset_ += filled_;
  if (filled_ == 0) more_ = false;
  return more_;
}

// A positional refill stops at a page boundary of the file, so that the ones after it copy from
// the start of a page into the start of the buffer. The first one, from anywhere in a page,
// copies into a buffer a little ahead of its source when it starts near the page's end, the
// slow case of the host's copy.
std::size_t TextChannel::positional_fill_size() const {
  if (capacity_ < 2 * kBufferAlignment) return capacity_;
  return capacity_ - static_cast<std::size_t>(next_offset_ % kBufferAlignment);
}

// Finishes the previous line end (the LF of a CR LF) and tells whether a line follows.
bool TextChannel::next_line_starts(Location where) {
  if (!has_byte(where)) return false;
  if (line_feed_may_follow_) {
    line_feed_may_follow_ = false;
    if (buffer_[position_] == kLineFeed) {
      ++position_;
      if (!has_byte(where)) return false;
    }
  }
  if (buffer_[position_] == kEndOfFile) {
    more_ = false;
    met_end_mark_ = true;
  }
  return more_;
}

bool TextChannel::at_end(Location where) { return !next_line_starts(where); }

std::string_view TextChannel::read_line(Location where) {
  if (!next_line_starts(where)) raise_error(kInputPastEndOfFile, where);
  // The usual line lies whole in the buffer, ends at a CR and needs no rule: hand it out in place.
  const char* start = buffer_ + position_;
  const char* end = first_line_byte(start, buffer_ + filled_);
  const auto size = static_cast<std::size_t>(end - start);
  if (size < filled_ - position_ && *end == kCarriageReturn && size <= kLongestLine) {
    position_ += size + 1;
    line_feed_may_follow_ = true;
    return {start, size};
  }
  return assemble_line(where);
}

std::string_view TextChannel::read_plain_lines() {
  if (!more_ || position_ == filled_) return {};
  if (line_feed_may_follow_) {
    line_feed_may_follow_ = false;
    if (buffer_[position_] == kLineFeed) ++position_;
  }
  const char* start = buffer_ + position_;
  const char* end = end_of_plain_lines(start, buffer_ + filled_, *kernel_);
  if (end == start) return {};
  position_ = static_cast<std::size_t>(end - buffer_);
  line_feed_may_follow_ = end[-1] == kCarriageReturn;
  return {start, static_cast<std::size_t>(end - start)};
}

void TextChannel::resume_at(std::uint64_t offset, bool after_line_end) {
  positional_ = true;
  next_offset_ = offset;
  position_ = 0;
  filled_ = 0;
  more_ = true;
  met_end_mark_ = false;
  line_feed_may_follow_ = after_line_end;
}

std::string_view TextChannel::assemble_line(Location where) {
  line_.clear();
  line_start_ = offset();
  while (has_byte(where)) {
    const char* start = buffer_ + position_;
    const char* end = first_line_byte(start, buffer_ + filled_);
    const auto size = static_cast<std::size_t>(end - start);
    append_to_line(start, size, where);
    position_ += size;
    if (position_ == filled_) continue;
    const char byte = buffer_[position_];
    if (byte == kEndOfFile) {
      more_ = false;
      met_end_mark_ = true;
      break;
    }
    ++position_;
    if (byte == '\0') {
      // Crashed machines leave long runs of NUL: pass them over many bytes at a time.
      position_ =
          static_cast<std::size_t>(skip_nuls(buffer_ + position_, buffer_ + filled_) - buffer_);
    } else if (byte == kLineFeed ||
               (byte == kCarriageReturn && !line_.empty() && line_.back() == kLineFeed)) {
      append_to_line(&byte, 1, where);
    } else if (byte == kCarriageReturn) {
      line_feed_may_follow_ = true;
      break;
    }
  }
  return line_;
}

void TextChannel::append_to_line(const char* bytes, std::size_t size, Location where) {
  if (line_.size() + size > kLongestLine) {
    raise_error(kIllegalFunctionCall, where, "", long_line_reason(where));
  }
  line_.append(bytes, size);
}

// Which line is too long, counted again from the start of the file by the same rules (a file
// that cannot be read twice, a FIFO, is not counted), and, when the line holds line feeds, that
// the file's lines end in LF alone.
std::string TextChannel::long_line_reason(Location where) {
  std::string reason = "a line is longer than 32,767 bytes, the longest the program reads";
  if (input_->regular_size()) {
    // Only for the message: a failure of the count leaves the line unnumbered.
    try {
      TextChannel counter(host_path_, std::make_unique<FilePrefix>(*input_, line_start_),
                          kCountingBuffer);
      counter.resume_at(0, false);
      std::uint64_t lines = 0;
      for (;;) {
        const std::string_view plain = counter.read_plain_lines();
        if (!plain.empty()) {
          lines += static_cast<std::uint64_t>(std::count(plain.begin(), plain.end(), '\r'));
        } else if (counter.at_end(where)) {
          break;
        } else {
          counter.read_line(where);
          ++lines;
        }
      }
      reason = "line " + std::to_string(lines + 1) +
               " is longer than 32,767 bytes, the longest the program reads";
    } catch (...) {
    }
  }
  if (line_.find(kLineFeed) != std::string::npos) {
    reason +=
        "; its lines end in LF alone, and without a CR to end them they run together: convert "
        "the file to CR LF line ends (sed -i 's/\\r*$/\\r/' on it, or unix2dos)";
  }
  return reason;
}

void TextChannel::write(std::string_view bytes, Location where) {
  std::string_view counted = bytes;
  if (const std::size_t last_return = bytes.rfind(kCarriageReturn); last_return != bytes.npos) {
    column_ = 0;
    counted.remove_prefix(last_return + 1);
  }
  column_ += static_cast<std::uint8_t>(std::count_if(counted.begin(), counted.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20;
  }));
  while (!bytes.empty()) {
    if (filled_ == capacity_) {
      output_->write(buffer_, filled_, where);
      filled_ = 0;
    }
    const std::size_t size = std::min(capacity_ - filled_, bytes.size());
    std::memcpy(buffer_ + filled_, bytes.data(), size);
    filled_ += size;
    bytes.remove_prefix(size);
  }
}

void TextChannel::close(Location where) {
  finish(where);
  file_->close(where);
}

void TextChannel::finish(Location where) {
  if (mode_ != ChannelMode::kOutput) return;
  if (filled_ > 0) {
    const std::size_t size = filled_;
    filled_ = 0;
    output_->write(buffer_, size, where);
  }
  output_->finish(where);
}

void TextChannel::commit(const std::vector<FileIdentity>& forbidden, Location where) {
  finish(where);
  output_->commit(forbidden, where);
}

}  // namespace orbelin
