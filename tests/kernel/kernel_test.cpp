// Every kernel this machine runs, the portable one included, held to the exact results its
// functions promise: the callers only lose speed when a kernel stops early, so the tests of the
// line scan alone would not notice one that does.
#include "kernel/kernel.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace orbelin {
namespace {

const char* plain_skip_nuls(const char* from, const char* end) {
  while (from != end && *from == '\0') ++from;
  return from;
}

// plain_chunks_end byte by byte: a chunk stops the run when it holds a NUL, a 1Ah or an LF
// without a CR before it and with a CR or NUL after it, or when the line open at its end could
// be longer than kPlainLongest; the line open after a chunk that holds a CR began in that chunk.
const char* plain_chunks_end(const char* from, const char* end, const char* line_start) {
  for (; end - from > std::ptrdiff_t{kPlainChunk}; from += kPlainChunk) {
    bool stop = false;
    bool any_return = false;
    for (const char* at = from; at != from + kPlainChunk; ++at) {
      const bool stray_feed = *at == '\n' && at[-1] != '\r' && (at[1] == '\r' || at[1] == '\0');
      stop = stop || *at == '\0' || *at == '\x1a' || stray_feed;
      any_return = any_return || *at == '\r';
    }
    if (stop || from + kPlainChunk - line_start > kPlainLongest) break;
    if (any_return) line_start = from;
  }
  return from;
}

TEST(Kernels, SkipNulsStopsAtTheFirstOtherByte) {
  for (const KernelOps* kernel : runnable_kernels()) {
    SCOPED_TRACE(kernel->name);
    for (std::size_t start = 0; start < 8; ++start) {
      for (std::size_t nuls = 0; nuls <= 80; ++nuls) {
        for (const bool ended : {false, true}) {
          std::string bytes = std::string(start, 'x') + std::string(nuls, '\0');
          if (!ended) bytes += "y" + std::string(40, '\0');
          const char* from = bytes.data() + start;
          const char* end = bytes.data() + bytes.size();
          ASSERT_EQ(kernel->skip_nuls(from, end) - from, plain_skip_nuls(from, end) - from)
              << start << " bytes before " << nuls << " NULs" << (ended ? " at the end" : "");
        }
      }
    }
  }
}

TEST(Kernels, PlainChunksEndWhereTheRulesSay) {
  std::mt19937_64 random(1993);
  const std::string stray = std::string("\r\n\0\x1a", 4);
  auto check = [](const KernelOps& kernel, const std::string& bytes, std::size_t from_at,
                  std::size_t line_at) {
    const char* from = bytes.data() + from_at;
    const char* end = bytes.data() + bytes.size();
    const char* line_start = bytes.data() + line_at;
    ASSERT_EQ(kernel.plain_chunks_end(from, end, line_start) - from,
              plain_chunks_end(from, end, line_start) - from)
        << bytes.size() << " bytes from " << from_at << ", line from " << line_at;
  };
  for (const KernelOps* kernel : runnable_kernels()) {
    SCOPED_TRACE(kernel->name);
    // Short texts with a few special bytes anywhere.
    for (int round = 0; round < 3000; ++round) {
      std::string bytes(random() % 700 + 2, 'x');
      for (int n = random() % 4; n > 0; --n) bytes[random() % bytes.size()] = stray[random() % 4];
      if (random() % 2 == 0) bytes.replace(random() % (bytes.size() - 1), 2, "\r\n");
      const std::size_t from_at = 1 + random() % 9;
      check(*kernel, bytes, from_at, random() % from_at);
    }
    // Lines around the longest: CRs far apart let the run go on, one line too long stops it.
    for (const std::size_t gap : {1000u, 20000u, 32000u, 32767u, 40000u}) {
      std::string bytes(100000, 'x');
      for (std::size_t at = gap; at < bytes.size(); at += gap) bytes[at] = '\r';
      for (const std::size_t from_at : {1u, 64u, 5000u}) check(*kernel, bytes, from_at, 0);
    }
  }
}

}  // namespace
}  // namespace orbelin
