// Counting the callers log in pieces on several threads, with exactly the result of reading it
// line by line through its channel.
//
// The log after its first two lines, up to its size when the scan begins, is cut at line ends
// that no line rule can move: a CR whose byte before is neither LF nor NUL. (After any other
// byte the line being read does not end in a stored LF, so the CR ends it; a 1Ah before it
// ends the file in the piece before.) Each piece is read through a channel of its own with the
// same rules, its lines tallied; the tallies are added in file order up to and including the
// first piece that met a 1Ah, and the first error met in that order is raised, as reading from
// the start would. The bytes after the last cut, and whatever was appended since the size was
// taken, are then read on through the log's own channel, so a growing log is read to its
// physical end as before.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/kernel.h"
#include "log/caller_stats.h"
#include "log/event_counter.h"
#include "log/site_config.h"
#include "textio/channels.h"

namespace orbelin {

struct PieceSettings {
  // Threads that read pieces; 1 reads the whole log through its channel.
  unsigned threads = 1;
  // The size of a piece before it is moved to a line end; 0 picks one from the log's size.
  std::uint64_t piece_bytes = 0;
  // A log with fewer bytes after its first two lines is read through its channel alone.
  std::uint64_t smallest_split = 4 << 20;
  // Each piece's channel buffer.
  std::size_t buffer_bytes = Channels::kDefaultBufferSize;
  // The kernel of every piece; chosen_kernel() when null.
  const KernelOps* kernel = nullptr;
};

// The most threads an automatic choice takes.
inline constexpr unsigned kMostAutomaticThreads = 8;

// The most threads a scan takes, whatever it is asked for: more would only cost memory.
inline constexpr unsigned kMostThreads = 256;

// The settings for `threads` threads; 0 is one per core the host reports, at most
// kMostAutomaticThreads; more than kMostThreads is kMostThreads.
PieceSettings automatic_pieces(unsigned threads);

// scan_callers_log (event_counter.h) with the log counted in pieces as `settings` say.
CallerStats scan_callers_log(const SiteConfig& config, Channels& channels,
                             const PieceSettings& settings);

}  // namespace orbelin
