#include "log/start_stamp.h"

#include <algorithm>
#include <cmath>

#include "platform/run_error.h"
#include "textio/channels.h"

namespace orbelin {

namespace {

constexpr std::string_view kStartHeader = ">>> This callers log was started at";

// The scan over the start line. The position is a whole number held as a single-precision value
// and rounded to a 16-bit integer each time a character is taken, so a scan that runs on past the
// end of the line stops with Overflow once it passes 32,767 rather than going on for ever.
class StampScan {
 public:
  explicit StampScan(std::string_view line) : line_(line) {}

  // Adds 1 to the position and takes the character there: the empty text past the end of the
  // line. Raises 6 beyond 32,767, 5 below 1.
  void step_forward(Location where = Location::current()) {
    position_ += 1.0f;
    current_ = character_at(position_, where);
  }

  void step_back_two() { position_ -= 2.0f; }

  std::string_view current() const { return current_; }
  bool current_is(char wanted) const { return current_.size() == 1 && current_[0] == wanted; }

  // Needs the character's code, so the empty text raises 5.
  bool current_is_digit(Location where = Location::current()) const {
    if (current_.empty()) raise_error(kIllegalFunctionCall, where);
    return current_[0] >= '0' && current_[0] <= '9';
  }

  // Steps forward at least once, until the character is a digit.
  void step_to_digit(Location where = Location::current()) {
    do {
      step_forward(where);
    } while (!current_is_digit(where));
  }

  // Steps forward, appending every character other than `stop` (the empty text appends nothing),
  // until the character is `stop`.
  std::string collect_until(char stop, Location where = Location::current()) {
    std::string field;
    do {
      step_forward(where);
      if (!current_is(stop)) field += current_;
    } while (!current_is(stop));
    return field;
  }

 private:
  std::string_view character_at(float position, Location where) const {
    const float rounded = std::nearbyint(position);
    if (rounded > 32767.0f || rounded < -32768.0f) raise_error(kOverflow, where);
    if (rounded < 1.0f) raise_error(kIllegalFunctionCall, where);
    const auto index = static_cast<std::size_t>(rounded) - 1;
    return index < line_.size() ? line_.substr(index, 1) : std::string_view();
  }

  std::string_view line_;
  float position_ = 0.0f;
  std::string_view current_;
};

}  // namespace

StartStamp cut_start_stamp(std::string_view line) {
  StampScan scan(line);
  std::string time_separator;
  std::string date_separator;

  // The usual start line: the header, then the time and date. The value of each field begins
  // one character before its first digit, so hour and month keep the blank in front of them.
  if (line.find(kStartHeader) != std::string_view::npos) {
    time_separator = ":";
    date_separator = "-";
    scan.step_to_digit();
    scan.step_back_two();
  }

  const std::string hour = scan.collect_until(':');
  const std::string minute = scan.collect_until(':');

  // The seconds keep the blank that ends them.
  std::string second;
  do {
    scan.step_forward();
    second += scan.current();
  } while (!scan.current_is(' '));

  scan.step_to_digit();
  scan.step_back_two();

  const std::string month = scan.collect_until('-');
  const std::string day = scan.collect_until('-');

  std::string year;
  do {
    scan.step_forward();
    if (!scan.current_is('-') && !scan.current_is('.')) year += scan.current();
  } while (!scan.current_is('.'));

  return StartStamp{hour + time_separator + minute + time_separator + second,
                    month + date_separator + day + date_separator + year};
}

namespace {

// How much of the first line a failure line quotes.
constexpr std::size_t kQuotedCharacters = 60;

// Why the stamp could not be cut from `line`, for the line on standard error.
std::string failed_stamp_reason(std::string_view line) {
  const std::string shown = line.size() > kQuotedCharacters
                                ? quoted_name(line.substr(0, kQuotedCharacters)) + "..."
                                : quoted_name(line);
  if (line.find(kStartHeader) == std::string_view::npos) {
    return "CALLERS.LOG's first line is not the log's start line (\"" + std::string(kStartHeader) +
           " hh:mm:ss mm-dd-yy.\"): it begins " + shown;
  }
  return "CALLERS.LOG's first line is not a complete start line (\"" + std::string(kStartHeader) +
         " hh:mm:ss mm-dd-yy.\"): it reads " + shown;
}

}  // namespace

StartStamp read_start_stamp(Channels& channels, std::uint64_t* line_feeds) {
  if (channels.at_end(1)) {
    channels.read_with(1, [](TextChannel&) {
      raise_error(kInputPastEndOfFile, Location::current(), "",
                  "CALLERS.LOG is empty; it needs its start line (\"" + std::string(kStartHeader) +
                      " hh:mm:ss mm-dd-yy.\") and at least one line after it: run again once the "
                      "BBS has logged a call");
    });
  }
  const std::string_view line = channels.read_line(1);
  if (line_feeds)
    *line_feeds = static_cast<std::uint64_t>(std::count(line.begin(), line.end(), '\n'));
  StartStamp stamp;
  // Through the channel, so that the failure names the log as its reads do.
  channels.read_with(1, [&](TextChannel&) {
    try {
      stamp = cut_start_stamp(line);
    } catch (RunError& error) {
      if (error.reason.empty()) error.reason = failed_stamp_reason(line);
      throw;
    }
  });
  return stamp;
}

}  // namespace orbelin
