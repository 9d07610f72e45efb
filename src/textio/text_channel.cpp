#include "textio/text_channel.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/run_error.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace orbelin {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfFile = '\x1a';

// The first byte below 20h in [bytes, end), or end. Every byte that a line end or the line rules
// care about is one; in the usual line the first one is its CR. Eight bytes at a time, since
// this runs over every byte of the callers log.
const char* first_control_byte(const char* bytes, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kBlanks = 0x2020202020202020;
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    for (; end - bytes >= 8; bytes += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes, sizeof word);
      // The lowest marked byte is exactly the first byte below 20h (a borrow only marks bytes
      // above it).
      if (const std::uint64_t below = (word - kBlanks) & ~word & kHighBits; below != 0) {
        return bytes + std::countr_zero(below) / 8;
      }
    }
  }
  while (bytes != end && static_cast<unsigned char>(*bytes) >= 0x20) ++bytes;
  return bytes;
}

bool is_line_byte(char byte) {
  return byte == kCarriageReturn || byte == kLineFeed || byte == '\0' || byte == kEndOfFile;
}

// The first CR, LF, NUL or 1Ah in [bytes, end), or end.
const char* first_line_byte(const char* bytes, const char* end) {
  bytes = first_control_byte(bytes, end);
  while (bytes != end && !is_line_byte(*bytes)) bytes = first_control_byte(bytes + 1, end);
  return bytes;
}

// Where the line-end bytes stand in a block of kPlainBlock bytes: bit i for byte i.
constexpr std::size_t kPlainBlock = 64;
struct LineByteMasks {
  std::uint64_t returns;  // CR
  std::uint64_t feeds;    // LF
  std::uint64_t others;   // NUL and 1Ah
};

LineByteMasks portable_line_byte_masks(const char* block) {
  LineByteMasks masks{0, 0, 0};
  for (std::size_t i = 0; i < kPlainBlock; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (block[i] == kCarriageReturn) masks.returns |= bit;
    if (block[i] == kLineFeed) masks.feeds |= bit;
    if (block[i] == '\0' || block[i] == kEndOfFile) masks.others |= bit;
  }
  return masks;
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) LineByteMasks avx2_line_byte_masks(const char* block) {
  LineByteMasks masks{0, 0, 0};
  for (std::size_t i = 0; i < kPlainBlock; i += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + i));
    const __m256i returns = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(kCarriageReturn));
    const __m256i feeds = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(kLineFeed));
    const __m256i others = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_setzero_si256()),
                                           _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(kEndOfFile)));
    masks.returns |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(returns))} << i;
    masks.feeds |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(feeds))} << i;
    masks.others |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(others))} << i;
  }
  return masks;
}
#endif

// The masks of one block, 32 bytes at a time with AVX2 where the processor has it.
using LineByteMasksOf = LineByteMasks (*)(const char* block);
LineByteMasksOf line_byte_masks_of() {
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("avx2")) return avx2_line_byte_masks;
#endif
  return portable_line_byte_masks;
}

// Whole chunks of plain bytes, the bulk of a log, are passed over a chunk at a time, without
// the exact positions of their line ends.
constexpr std::size_t kPlainChunk = 128;

// The end of the whole chunks from `from` that hold no NUL, 1Ah or LF without a CR before it,
// and in which no line can be longer than kLongestLine when the line open at `from` began at
// `line_start`. Requires from > line_start (the byte before `from` is read).
using PlainChunksEnd = const char* (*)(const char* from, const char* end, const char* line_start);

const char* no_plain_chunks(const char* from, const char*, const char*) { return from; }

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) const char* avx2_plain_chunks_end(const char* from, const char* end,
                                                                  const char* line_start) {
  const __m256i returns = _mm256_set1_epi8(kCarriageReturn);
  const __m256i feeds = _mm256_set1_epi8(kLineFeed);
  const __m256i ends_of_file = _mm256_set1_epi8(kEndOfFile);
  const __m256i nuls = _mm256_setzero_si256();
  for (; end - from >= std::ptrdiff_t{kPlainChunk}; from += kPlainChunk) {
    __m256i stops = _mm256_setzero_si256();
    __m256i any_return = _mm256_setzero_si256();
#pragma GCC unroll 4
    for (std::size_t i = 0; i < kPlainChunk; i += 32) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
      const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i - 1));
      const __m256i stray_feeds =
          _mm256_andnot_si256(_mm256_cmpeq_epi8(before, returns), _mm256_cmpeq_epi8(bytes, feeds));
      stops = _mm256_or_si256(stops, _mm256_or_si256(stray_feeds, _mm256_cmpeq_epi8(bytes, nuls)));
      stops = _mm256_or_si256(stops, _mm256_cmpeq_epi8(bytes, ends_of_file));
      any_return = _mm256_or_si256(any_return, _mm256_cmpeq_epi8(bytes, returns));
    }
    if (!_mm256_testz_si256(stops, stops)) break;
    if (from + kPlainChunk - line_start > std::ptrdiff_t{TextChannel::kLongestLine}) break;
    // The line open after this chunk began in it or later.
    if (!_mm256_testz_si256(any_return, any_return)) line_start = from;
  }
  return from;
}
#endif

PlainChunksEnd plain_chunks_end_of() {
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("avx2")) return avx2_plain_chunks_end;
#endif
  return no_plain_chunks;
}

// Just after the last CR in [from, to), or `from` when there is none.
const char* after_last_return(const char* from, const char* to) {
  while (to != from && to[-1] != kCarriageReturn) --to;
  return to;
}

// The end of the longest stretch from `start` made of whole lines that need no rule but their
// line end: each line ends at a CR, followed by the LF after it where there is one, and holds
// no LF, NUL or 1Ah and at most kLongestLine bytes. Looks at whole blocks only, so a line that
// ends in the last bytes before `end` is left out.
const char* end_of_plain_lines(const char* start, const char* end) {
  const char* line_start = start;  // just after the last CR taken
  std::uint64_t after_return = 0;  // 1 when the byte before the block is a CR
  static const LineByteMasksOf line_byte_masks = line_byte_masks_of();
  static const PlainChunksEnd plain_chunks_end = plain_chunks_end_of();
  for (const char* block = start; end - block >= std::ptrdiff_t{kPlainBlock};
       block += kPlainBlock) {
    const LineByteMasks masks = line_byte_masks(block);
    // A line feed is part of a line end only right after a CR; stored ones need the exact rules.
    const std::uint64_t stray_feeds = masks.feeds & ~((masks.returns << 1) | after_return);
    const std::uint64_t stops = masks.others | stray_feeds;
    const std::uint64_t returns =
        stops == 0 ? masks.returns
                   : masks.returns & ((std::uint64_t{1} << std::countr_zero(stops)) - 1);
    if (returns != 0) {
      // The line before the first CR may have begun many blocks ago.
      if (block + std::countr_zero(returns) - line_start >
          std::ptrdiff_t{TextChannel::kLongestLine}) {
        break;
      }
      line_start = block + (64 - std::countl_zero(returns));
    }
    if (stops != 0) break;
    after_return = masks.returns >> (kPlainBlock - 1);
    const char* next = block + kPlainBlock;
    if (const char* skipped = plain_chunks_end(next, end, line_start); skipped != next) {
      line_start = after_last_return(line_start, skipped);
      after_return = skipped[-1] == kCarriageReturn ? 1 : 0;
      block = skipped - kPlainBlock;
    }
  }
  if (line_start != start && line_start != end && *line_start == kLineFeed) ++line_start;
  return line_start;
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
bool TextChannel::has_byte(Location where) {
  if (!more_) return false;
  if (position_ < filled_) return true;
  position_ = 0;
  filled_ = file_->read(buffer_.get(), capacity_, where);
  if (filled_ == 0) more_ = false;
  return more_;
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
  if (buffer_[position_] == kEndOfFile) more_ = false;
  return more_;
}

bool TextChannel::at_end(Location where) { return !next_line_starts(where); }

std::string_view TextChannel::read_line(Location where) {
  if (!next_line_starts(where)) raise_error(kInputPastEndOfFile, where);
  // The usual line lies whole in the buffer, ends at a CR and needs no rule: hand it out in place.
  const char* start = buffer_.get() + position_;
  const char* end = first_line_byte(start, buffer_.get() + filled_);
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
  const char* start = buffer_.get() + position_;
  const char* end = end_of_plain_lines(start, buffer_.get() + filled_);
  if (end == start) return {};
  position_ = static_cast<std::size_t>(end - buffer_.get());
  line_feed_may_follow_ = end[-1] == kCarriageReturn;
  return {start, static_cast<std::size_t>(end - start)};
}

std::string_view TextChannel::assemble_line(Location where) {
  line_.clear();
  while (has_byte(where)) {
    const char* start = buffer_.get() + position_;
    const char* end = first_line_byte(start, buffer_.get() + filled_);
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

void TextChannel::append_to_line(const char* bytes, std::size_t size, Location where) {
  if (line_.size() + size > kLongestLine) raise_error(kIllegalFunctionCall, where);
  line_.append(bytes, size);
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
      file_->write(buffer_.get(), filled_, where);
      filled_ = 0;
    }
    const std::size_t size = std::min(capacity_ - filled_, bytes.size());
    std::memcpy(buffer_.get() + filled_, bytes.data(), size);
    filled_ += size;
    bytes.remove_prefix(size);
  }
}

void TextChannel::close(Location where) {
  if (mode_ == ChannelMode::kOutput && filled_ > 0) {
    const std::size_t size = filled_;
    filled_ = 0;
    file_->write(buffer_.get(), size, where);
  }
  file_->close(where);
}

}  // namespace orbelin
