// Seeded synthetic callers-log lines for benchmarks: the same seed gives the same bytes on every
// machine. Lines never hold CR, LF, NUL or 1Ah, so each one is exactly one line of the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace orbelin::bench {

enum class LogShape {
  kRealistic,  // activity lines of 25 to 80 bytes, grouped into callers' sessions
  kHostile,    // lines of 200 to 2,000 bytes full of near-misses of the keywords
};

// The longest line of a shape, without its line end.
constexpr std::size_t max_line_length(LogShape shape) {
  return shape == LogShape::kRealistic ? 80 : 2000;
}

// Parses "realistic" or "hostile"; false for anything else.
bool parse_log_shape(std::string_view text, LogShape& shape);

// The first line of every generated log (without its line end).
inline constexpr std::string_view kStartLine =
    ">>> This callers log was started at 14:05:33 03-21-93.";

// A small fast generator (splitmix64); not for anything but test data.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // Uniform in [0, bound); bound > 0.
  std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(next() % bound); }
  // True with the given chance in percent.
  bool percent(std::uint32_t chance) { return below(100) < chance; }

 private:
  std::uint64_t state_;
};

class LogLineGenerator {
 public:
  LogLineGenerator(LogShape shape, std::uint64_t seed);

  // Appends the next line, without its line end, to `out`.
  void append_line(std::string& out);

 private:
  void append_realistic(std::string& out);
  void append_hostile(std::string& out);
  void plan_session();
  std::string clock_text();
  void advance_clock(std::uint32_t max_seconds);

  LogShape shape_;
  Random random_;
  std::deque<std::string> session_;  // the rest of the current caller's lines
  std::uint32_t caller_number_ = 1000;
  std::uint32_t seconds_ = 14 * 3600 + 5 * 60 + 33;  // time of day
  std::uint32_t day_ = 21;
};

}  // namespace orbelin::bench
