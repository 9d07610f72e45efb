#include "log/log_pieces.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "log/start_stamp.h"
#include "platform/process.h"
#include "platform/run_error.h"
#include "textio/dos_name.h"
#include "textio/file_prefix.h"
#include "textio/text_channel.h"

namespace orbelin {

namespace {

constexpr char kCarriageReturn = '\r';

// Bytes read at a time while looking for a cut.
constexpr std::size_t kSearchBytes = 4096;

// Whether the CR at `at` ends a line whatever came before: the byte before it is neither LF
// (the CR would be stored after a stored LF) nor NUL (dropped, so the byte before that decides).
bool certain_line_end(const char* bytes, std::size_t at) {
  return bytes[at] == kCarriageReturn && bytes[at - 1] != '\n' && bytes[at - 1] != '\0';
}

// A log that another program cut short or rewrote while it was read: what was counted is not
// what the log holds, so the run stops rather than publish it.
[[noreturn]] void refuse_shrunk_log(const std::string& log_path, Location where) {
  raise_error(kDeviceIoError, where, log_path,
              "the callers log shrank while it was read (another program cut it short or "
              "rewrote it): run again once it is left alone");
}

// Reads [from - 1, to) of the log in chunks from the front (or the back), and returns the
// first (or last) position in [from, to) of a certain line end. Requires from >= 1, and `to` no
// further than the log reached when the scan began: a read that finds less raises, as the log
// has shrunk.
std::optional<std::uint64_t> find_line_end(TextChannel& log, std::uint64_t from, std::uint64_t to,
                                           bool last, Location where) {
  InputFile& file = log.file();
  char bytes[kSearchBytes + 1];
  while (from < to) {
    const std::uint64_t size = std::min<std::uint64_t>(kSearchBytes, to - from);
    const std::uint64_t start = last ? to - size : from;
    const std::size_t got = file.read_at(bytes, size + 1, start - 1, where);
    if (got < size + 1) refuse_shrunk_log(log.host_path(), where);
    const std::size_t n = got - 1;
    if (last) {
      for (std::size_t i = n; i > 0; --i) {
        if (certain_line_end(bytes, i)) return start + i - 1;
      }
      to = start;
    } else {
      for (std::size_t i = 1; i <= n; ++i) {
        if (certain_line_end(bytes, i)) return start + i - 1;
      }
      from = start + size;
    }
  }
  return std::nullopt;
}

// The line's LF bytes: every one a line rule stored is a line end of LF alone.
std::uint64_t line_feeds_in(std::string_view line) {
  return static_cast<std::uint64_t>(std::count(line.begin(), line.end(), '\n'));
}

// Tallies the lines that follow in the channel, to its end, and adds the LF bytes they hold to
// `line_feeds`.
void tally_to_end(TextChannel& channel, EventTally& tally, std::uint64_t& line_feeds,
                  const KernelOps& kernel, Location where) {
  while (!channel.at_end(where)) {
    const std::string_view line = channel.read_line(where);
    line_feeds += line_feeds_in(line);
    tally_line(line, tally, kernel);
    // The lines that follow whole in the buffer, in one pass. Between them the end test would
    // find more to read, so testing once after them changes nothing.
    line_feeds += tally_lines(channel.read_plain_lines(), tally, kernel);
  }
}

struct Piece {
  Piece(std::uint64_t start, std::uint64_t end, bool after_line_end)
      : start(start), end(end), after_line_end(after_line_end) {}

  std::uint64_t start;
  std::uint64_t end;  // just after its last CR
  bool after_line_end;
  EventTally tally{};
  std::uint64_t line_feeds = 0;
  bool met_end_mark = false;
  std::uint64_t stopped_at = 0;  // where a 1Ah stopped it
  std::exception_ptr error;
};

// Cuts [begin, last] (last a certain line end) into pieces of about `piece_bytes`.
std::vector<Piece> cut_pieces(TextChannel& log, std::uint64_t begin, bool after_line_end,
                              std::uint64_t last, std::uint64_t piece_bytes, Location where) {
  std::vector<Piece> pieces;
  std::uint64_t start = begin;
  for (std::uint64_t nominal = begin + piece_bytes; nominal < last; nominal += piece_bytes) {
    const auto cut =
        find_line_end(log, nominal, std::min(nominal + piece_bytes, last), false, where);
    if (!cut) continue;
    pieces.emplace_back(start, *cut + 1, after_line_end);
    start = *cut + 1;
    after_line_end = true;
  }
  pieces.emplace_back(start, last + 1, after_line_end);
  return pieces;
}

// Never raises: whatever the piece raises, its buffer and file made for it included (memory may
// run out there on any thread), is kept in piece.error and raised again on the scan's own
// thread, in file order.
void read_piece(Piece& piece, TextChannel& log, const PieceSettings& settings,
                const KernelOps& kernel, Location where) noexcept {
  try {
    TextChannel channel(log.host_path(), std::make_unique<FilePrefix>(log.file(), piece.end),
                        settings.buffer_bytes);
    channel.resume_at(piece.start, piece.after_line_end);
    channel.use_kernel(kernel);
    try {
      tally_to_end(channel, piece.tally, piece.line_feeds, kernel, where);
    } catch (...) {
      piece.error = std::current_exception();
    }
    piece.met_end_mark = channel.met_end_mark();
    piece.stopped_at = channel.offset();
  } catch (...) {
    piece.error = std::current_exception();
  }
}

// The threads started so far, joined when it goes, however the scan leaves.
class Workers {
 public:
  // Makes room for `count` threads at once, so that the table never grows while they run.
  explicit Workers(std::size_t count) { threads_.reserve(count); }
  ~Workers() {
    for (std::thread& thread : threads_) thread.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Starts one more thread; false when the host gives none (no thread, or no memory for one).
  template <typename Work>
  bool start(Work& work) noexcept {
    if (threads_.size() == threads_.capacity()) return false;
    try {
      threads_.emplace_back(work);
      return true;
    } catch (...) {
      return false;
    }
  }

 private:
  std::vector<std::thread> threads_;
};

// Reads every piece on up to settings.threads threads. A piece after one that stopped the
// scan (1Ah or an error) is skipped: its result is never used.
void read_pieces(std::vector<Piece>& pieces, TextChannel& log, const PieceSettings& settings,
                 const KernelOps& kernel, Location where) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> stopped{pieces.size()};
  const auto work = [&] {
    for (std::size_t i; (i = next++) < pieces.size();) {
      if (i > stopped.load()) continue;
      read_piece(pieces[i], log, settings, kernel, where);
      if (pieces[i].met_end_mark || pieces[i].error) {
        std::size_t seen = stopped.load();
        while (i < seen && !stopped.compare_exchange_weak(seen, i)) {
        }
      }
    }
  };
  const std::size_t helpers = std::min<std::size_t>(settings.threads, pieces.size()) - 1;
  Workers workers(helpers);
  for (std::size_t t = 0; t < helpers; ++t) {
    if (!workers.start(work)) break;  // no more threads to be had: those running share the pieces
  }
  work();
}

// Whether the log now holds fewer bytes than it held when the scan began, or than were read.
bool shrank(TextChannel& log, std::optional<std::uint64_t> size_at_start) {
  const std::optional<std::uint64_t> now = log.file().regular_size();
  return size_at_start && now && (*now < *size_at_start || *now < log.offset());
}

// Tallies the log from where its channel stands in pieces up to `size` (its size when the scan
// began; what was added since is left to the reading after), when the log is a regular file
// large enough (adding the LF bytes its lines hold to `line_feeds`), and leaves the channel
// standing where the pieces ended (after the last cut, or at the 1Ah that stopped them).
void tally_in_pieces(TextChannel& log, std::optional<std::uint64_t> size, EventTally& tally,
                     std::uint64_t& line_feeds, const PieceSettings& settings, Location where) {
  if (settings.threads < 2 || log.at_end(where)) return;
  const std::uint64_t begin = log.offset();
  if (!size || *size <= begin || *size - begin < settings.smallest_split) return;
  const std::optional<std::uint64_t> last = find_line_end(log, begin, *size, true, where);
  if (!last) return;
  std::uint64_t piece_bytes = settings.piece_bytes;
  if (piece_bytes == 0) {
    // A few pieces a thread, so that threads that finish early take over the rest.
    piece_bytes =
        std::clamp<std::uint64_t>((*size - begin) / (4 * settings.threads), 1 << 20, 16 << 20);
  }
  std::vector<Piece> pieces =
      cut_pieces(log, begin, log.after_line_end(), *last, piece_bytes, where);
  const KernelOps& kernel = settings.kernel ? *settings.kernel : chosen_kernel();
  read_pieces(pieces, log, settings, kernel, where);
  for (const Piece& piece : pieces) {
    if (piece.error) std::rethrow_exception(piece.error);
    // Its bytes were there when it was cut: a piece that met the end before its own end found a
    // shorter file.
    if (!piece.met_end_mark && piece.stopped_at < piece.end) {
      refuse_shrunk_log(log.host_path(), where);
    }
    for (std::size_t k = 0; k < tally.size(); ++k) tally[k] += piece.tally[k];
    line_feeds += piece.line_feeds;
    if (piece.met_end_mark) {
      log.resume_at(piece.stopped_at, false);  // the channel then meets the same 1Ah
      return;
    }
  }
  log.resume_at(pieces.back().end, true);
}

// Opens the callers log on channel 1. A failure that a wrong line 1 of ORBELIN.CFG gives (a
// missing or malformed folder or drive, no CALLERS.LOG in the folder, a name too long) says so.
void open_callers_log(const SiteConfig& config, Channels& channels) {
  try {
    channels.open_for_input(joined_name(config.log_directory, "\\CALLERS.LOG"), 1);
  } catch (RunError& error) {
    switch (error.number) {
      case kIllegalFunctionCall:
      case kFileNotFound:
      case kBadFileName:
      case kDeviceUnavailable:
      case kPathNotFound:
        blame_config_lines(error, {1}, config);
        break;
      default:
        break;
    }
    throw;
  }
}

// Raises 62 for a log that holds its start line alone, saying why and what to do: the BBS has
// logged nothing after it yet, or (`line_feeds`: the start line holds LF bytes) the log's lines
// end in LF alone, so that it is all one line.
void refuse_start_line_alone(Channels& channels, bool line_feeds,
                             Location where = Location::current()) {
  const std::string reason =
      line_feeds ? "CALLERS.LOG's lines end in LF alone, so the whole log reads as its start "
                   "line, with no line after it to count: convert the file to CR LF line ends "
                   "(sed -i 's/\\r*$/\\r/' on it, or unix2dos)"
                 : "CALLERS.LOG holds its start line alone; at least one line must follow it: "
                   "run again once the BBS has logged a call";
  channels.read_with(
      1, [&](TextChannel&) { raise_error(kInputPastEndOfFile, where, "", reason); }, where);
}

}  // namespace

PieceSettings automatic_pieces(unsigned threads) {
  PieceSettings settings;
  if (threads == 0) {
    threads = std::clamp(processors_available(), 1u, kMostAutomaticThreads);
  }
  settings.threads = std::min(threads, kMostThreads);
  return settings;
}

CallerStats scan_callers_log(const SiteConfig& config, Channels& channels,
                             const PieceSettings& settings) {
  open_callers_log(config, channels);
  CallerStats stats;
  stats.start = read_start_stamp(channels, &stats.lone_line_feeds);
  const KernelOps& kernel = settings.kernel ? *settings.kernel : chosen_kernel();
  EventTally tally{};
  // The read comes before the end test: a log must hold at least one line after its first.
  if (channels.at_end(1)) refuse_start_line_alone(channels, stats.lone_line_feeds != 0);
  const std::string_view second = channels.read_line(1);
  stats.lone_line_feeds += line_feeds_in(second);
  tally_line(second, tally);
  channels.read_with(1, [&](TextChannel& log) {
    log.use_kernel(kernel);
    const Location where = Location::current();
    const std::optional<std::uint64_t> size_at_start = log.file().regular_size();
    stats.lone_line_feeds += tally_lines(log.read_plain_lines(), tally, kernel);
    tally_in_pieces(log, size_at_start, tally, stats.lone_line_feeds, settings, where);
    tally_to_end(log, tally, stats.lone_line_feeds, kernel, where);
    if (shrank(log, size_at_start)) refuse_shrunk_log(log.host_path(), where);
  });
  add_tally(tally, stats);
  stats.unknown_speed_calls = stats.callers - stats.speed_lines;
  channels.close_channel(1);
  return stats;
}

}  // namespace orbelin
