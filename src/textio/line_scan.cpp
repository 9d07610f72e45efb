#include "textio/line_scan.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace orbelin {

static_assert(kPlainLongest == static_cast<std::ptrdiff_t>(kLongestLine));

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfFile = '\x1a';

// The first byte below 20h in [bytes, end), or end. Every byte that a line end or the line rules
// care about is one; in the usual line the first one is its CR. Eight bytes at a time, since
// this runs over every byte of the lines that are not passed over in blocks.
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

// Just after the last CR in [from, to), or `from` when there is none.
const char* after_last_return(const char* from, const char* to) {
  while (to != from && to[-1] != kCarriageReturn) --to;
  return to;
}

}  // namespace

const char* first_line_byte(const char* bytes, const char* end) {
  bytes = first_control_byte(bytes, end);
  while (bytes != end && !is_line_byte(*bytes)) bytes = first_control_byte(bytes + 1, end);
  return bytes;
}

const char* skip_nuls(const char* from, const char* end, const KernelOps& kernel) {
  return kernel.skip_nuls(from, end);
}

const char* end_of_plain_lines(const char* start, const char* end, const KernelOps& kernel) {
  const char* line_start = start;  // just after the last CR taken
  std::uint64_t after_return = 0;  // 1 when the byte before the block is a CR
  for (const char* block = start; end - block >= std::ptrdiff_t{kKernelBlock};
       block += kKernelBlock) {
    const LineByteMasks masks = kernel.line_byte_masks(block);
    // A line feed is part of a line end only right after a CR; stored ones need the exact rules.
    // A stored one changes nothing unless a CR or a NUL follows it (the CR would be stored, and
    // so would one after a dropped NUL); the byte after the block is not looked at.
    const std::uint64_t stray_feeds = masks.feeds & ~((masks.returns << 1) | after_return);
    const std::uint64_t before_return_or_nul =
        ((masks.returns | masks.others) >> 1) | (std::uint64_t{1} << (kKernelBlock - 1));
    const std::uint64_t stops = masks.others | (stray_feeds & before_return_or_nul);
    const std::uint64_t returns =
        stops == 0 ? masks.returns
                   : masks.returns & ((std::uint64_t{1} << std::countr_zero(stops)) - 1);
    if (returns != 0) {
      // The line before the first CR may have begun many blocks ago.
      if (block + std::countr_zero(returns) - line_start > std::ptrdiff_t{kLongestLine}) break;
      line_start = block + (64 - std::countl_zero(returns));
    }
    if (stops != 0) break;
    after_return = masks.returns >> (kKernelBlock - 1);
    // The bulk of a log: whole chunks passed over without the exact places of their line ends.
    const char* next = block + kKernelBlock;
    if (const char* skipped = kernel.plain_chunks_end(next, end, line_start); skipped != next) {
      line_start = after_last_return(line_start, skipped);
      after_return = skipped[-1] == kCarriageReturn ? 1 : 0;
      block = skipped - kKernelBlock;
    }
  }
  if (line_start != start && line_start != end && *line_start == kLineFeed) ++line_start;
  return line_start;
}

}  // namespace orbelin
