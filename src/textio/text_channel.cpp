#include "textio/text_channel.h"

#include <algorithm>
#include <cstring>

#include "platform/run_error.h"

namespace orbelin {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfFile = '\x1a';

bool holds(const char* bytes, std::size_t size, char byte) {
  return std::memchr(bytes, byte, size) != nullptr;
}

// Whether a line's bytes need more than copying: a stored LF, a dropped NUL, or the end mark.
bool needs_rules(const char* bytes, std::size_t size) {
  return holds(bytes, size, kLineFeed) || holds(bytes, size, '\0') ||
         holds(bytes, size, kEndOfFile);
}

bool is_line_byte(char byte) {
  return byte == kCarriageReturn || byte == kLineFeed || byte == '\0' || byte == kEndOfFile;
}

}  // namespace

TextChannel::TextChannel(ChannelMode mode, std::string host_path, std::unique_ptr<HostFile> file,
                         std::size_t buffer_size)
    : mode_(mode),
      host_path_(std::move(host_path)),
      file_(std::move(file)),
      capacity_(std::max<std::size_t>(buffer_size, 1)),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

// Whether a byte stands at position_, refilling the buffer when it is used up. Meeting the
// physical end clears more_ for good.
bool TextChannel::has_byte(std::source_location where) {
  if (!more_) return false;
  if (position_ < filled_) return true;
  position_ = 0;
  filled_ = file_->read(buffer_.get(), capacity_, where);
  if (filled_ == 0) more_ = false;
  return more_;
}

// Finishes the previous line end (the LF of a CR LF) and tells whether a line follows.
bool TextChannel::next_line_starts(std::source_location where) {
  if (!has_byte(where)) return false;
  if (line_feed_may_follow_) {
    line_feed_may_follow_ = false;
    if (buffer_[position_] == kLineFeed) {
      ++position_;
      if (!has_byte(where)) return false;
    }
  }
  if (buffer_[position_] == kEndOfFile) more_ = false;
  return more_;
}

bool TextChannel::at_end(std::source_location where) { return !next_line_starts(where); }

std::string_view TextChannel::read_line(std::source_location where) {
  if (!next_line_starts(where)) raise_error(kInputPastEndOfFile, where);
  // The usual line lies whole in the buffer, ends at a CR and needs no rule: hand it out in place.
  const char* start = buffer_.get() + position_;
  const auto* end =
      static_cast<const char*>(std::memchr(start, kCarriageReturn, filled_ - position_));
  if (end != nullptr) {
    const auto size = static_cast<std::size_t>(end - start);
    if (size <= kLongestLine && !needs_rules(start, size)) {
      position_ += size + 1;
      line_feed_may_follow_ = true;
      return {start, size};
    }
  }
  return assemble_line(where);
}

std::string_view TextChannel::assemble_line(std::source_location where) {
  line_.clear();
  while (has_byte(where)) {
    const char* start = buffer_.get() + position_;
    const char* end =
        std::find_if(start, static_cast<const char*>(buffer_.get() + filled_), is_line_byte);
    const auto size = static_cast<std::size_t>(end - start);
    append_to_line(start, size, where);
    position_ += size;
    if (position_ == filled_) continue;
    const char byte = buffer_[position_];
    if (byte == kEndOfFile) {
      more_ = false;
      break;
    }
    ++position_;
    if (byte == kLineFeed ||
        (byte == kCarriageReturn && !line_.empty() && line_.back() == kLineFeed)) {
      append_to_line(&byte, 1, where);
    } else if (byte == kCarriageReturn) {
      line_feed_may_follow_ = true;
      break;
    }
  }
  return line_;
}

void TextChannel::append_to_line(const char* bytes, std::size_t size, std::source_location where) {
  if (line_.size() + size > kLongestLine) raise_error(kIllegalFunctionCall, where);
  line_.append(bytes, size);
}

void TextChannel::write(std::string_view bytes, std::source_location where) {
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
      file_->write(buffer_.get(), filled_, where);
      filled_ = 0;
    }
    const std::size_t size = std::min(capacity_ - filled_, bytes.size());
    std::memcpy(buffer_.get() + filled_, bytes.data(), size);
    filled_ += size;
    bytes.remove_prefix(size);
  }
}

void TextChannel::close(std::source_location where) {
  if (mode_ == ChannelMode::kOutput && filled_ > 0) {
    const std::size_t size = filled_;
    filled_ = 0;
    file_->write(buffer_.get(), size, where);
  }
  file_->close(where);
}

}  // namespace orbelin
