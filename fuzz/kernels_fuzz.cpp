// Every kernel this processor runs against the portable one, on any bytes: the line-byte masks
// of each block, the keyword pass over the blocks (with prefix tables made from the input), the
// NUL skip and the plain-chunk skip from many starts, and the line scan over them. For the line
// scan the input may follow up to 32,767 bytes without a line end, so that lines at and over
// the longest a text holds cross it. Every buffer is exactly as long as its bytes, so that a
// kernel reading past them is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "kernel/kernel.h"
#include "textio/line_scan.h"

namespace {

using orbelin::KernelOps;
using orbelin::kKernelBlock;

// Offsets from which the skips start: all near the front and the back, a few between.
std::vector<std::size_t> starts_in(std::size_t size) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < size; at += (at < 160 || size - at < 160) ? 1 : 97) {
    starts.push_back(at);
  }
  return starts;
}

orbelin::PrefixTables tables_from(const std::vector<char>& bytes) {
  orbelin::PrefixTables tables{};
  for (std::size_t place = 0; place < orbelin::kPrefixPlaces; ++place) {
    for (std::size_t nibble = 0; nibble < 16; ++nibble) {
      tables.low[place][nibble] =
          static_cast<std::uint8_t>(bytes[(place * 32 + nibble) % bytes.size()]);
      tables.high[place][nibble] =
          static_cast<std::uint8_t>(bytes[(place * 32 + 16 + nibble) % bytes.size()]);
    }
  }
  orbelin::fill_prefix_bytes(tables);
  return tables;
}

void check_blocks(const std::vector<char>& bytes, const KernelOps& kernel,
                  const KernelOps& portable) {
  for (std::size_t at = 0; bytes.size() - at >= kKernelBlock; at += kKernelBlock) {
    const orbelin::LineByteMasks got = kernel.line_byte_masks(bytes.data() + at);
    const orbelin::LineByteMasks want = portable.line_byte_masks(bytes.data() + at);
    FUZZ_CHECK(got.returns == want.returns);
    FUZZ_CHECK(got.feeds == want.feeds);
    FUZZ_CHECK(got.others == want.others);
  }
  if (bytes.size() < kKernelBlock + 3) return;
  const std::size_t blocks = (bytes.size() - 3) / kKernelBlock;
  const orbelin::PrefixTables tables = tables_from(bytes);
  std::vector<orbelin::KeywordBlock> got(blocks);
  std::vector<orbelin::KeywordBlock> want(blocks);
  kernel.keyword_blocks(bytes.data(), blocks, tables, got.data());
  portable.keyword_blocks(bytes.data(), blocks, tables, want.data());
  for (std::size_t i = 0; i < blocks; ++i) {
    FUZZ_CHECK(got[i].starts == want[i].starts);
    FUZZ_CHECK(got[i].returns == want[i].returns);
    FUZZ_CHECK(got[i].feeds == want[i].feeds);
  }
}

void check_skips(const std::vector<char>& bytes, const KernelOps& kernel,
                 const KernelOps& portable) {
  const char* begin = bytes.data();
  const char* end = begin + bytes.size();
  for (const std::size_t at : starts_in(bytes.size())) {
    FUZZ_CHECK(kernel.skip_nuls(begin + at, end) == portable.skip_nuls(begin + at, end));
    if (at == 0) continue;
    // The line open at the start began right before it, or at the front of the buffer.
    for (const char* line_start : {begin + at - 1, begin}) {
      FUZZ_CHECK(kernel.plain_chunks_end(begin + at, end, line_start) ==
                 portable.plain_chunks_end(begin + at, end, line_start));
    }
  }
}

void check_line_scan(const std::vector<char>& bytes, const std::vector<std::size_t>& starts,
                     const KernelOps& kernel, const KernelOps& portable) {
  const char* end = bytes.data() + bytes.size();
  for (const std::size_t at : starts) {
    const char* start = bytes.data() + at;
    FUZZ_CHECK(orbelin::end_of_plain_lines(start, end, kernel) ==
               orbelin::end_of_plain_lines(start, end, portable));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::vector<char> bytes(data, data + size);
  // A first byte of 4k + 1 puts the input after 31,744 to 32,767 blanks as well.
  const std::size_t lead = data[0] % 4 == 1 ? 32767 - 16 * (data[0] / 4) : 0;
  std::vector<char> long_line(lead, ' ');
  long_line.insert(long_line.end(), data, data + size);

  const KernelOps& portable = *orbelin::kernel_ops(orbelin::Kernel::kPortable);
  for (const KernelOps* kernel : orbelin::runnable_kernels()) {
    if (kernel->kernel == orbelin::Kernel::kPortable) continue;
    check_blocks(bytes, *kernel, portable);
    check_skips(bytes, *kernel, portable);
    check_line_scan(bytes, starts_in(size), *kernel, portable);
    // The blanks are one line: a start in them begins it.
    if (lead != 0) check_line_scan(long_line, {0, 65}, *kernel, portable);
  }
  return 0;
}
