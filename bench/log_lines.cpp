/*
 * Builds the text of synthetic callers-log lines in one of two shapes, appending one line per call
 * to the caller's string without a line end. Realistic lines come from a queue: when it is empty,
 * a whole visit is planned at once, from call to logoff, and later calls hand out its lines one by
 * one. Hostile lines are put together on the spot from damaged keywords and need no queue. Both
 * shapes draw from the generator's single Random, so adding, removing or moving one draw changes
 * the text that follows it. The caller number, clock and day carry over from one visit to the
 * next.
 */
#include "log_lines.h"

#include <array>

namespace orbelin::bench {
namespace {

// In this and the other tables the size in the type must match the number of entries: a list that
// is too short ends in empty views, which pick would hand out like the rest.
constexpr std::array<std::string_view, 16> kFirstNames = {
    "JOHN", "MARY",  "DAVE",  "SUSAN", "FRED", "LINDA", "MIKE", "KAREN",
    "BOB",  "NANCY", "STEVE", "DONNA", "PAUL", "RUTH",  "GARY", "JOAN"};
constexpr std::array<std::string_view, 16> kLastNames = {
    "SMITH",  "JONES",   "MILLER", "DAVIS",  "WILSON", "MOORE",  "TAYLOR", "ANDERSON",
    "THOMAS", "JACKSON", "WHITE",  "HARRIS", "MARTIN", "GARCIA", "CLARK",  "LEWIS"};
constexpr std::array<std::string_view, 8> kCities = {"AUSTIN, TX", "DAYTON, OH", "FRESNO, CA",
                                                     "TULSA, OK",  "SALEM, OR",  "BANGOR, ME",
                                                     "OMAHA, NE",  "MACON, GA"};
constexpr std::array<std::string_view, 12> kFiles = {
    "PKZ204G.EXE", "TETRIS.ZIP", "QMODEM45.ZIP", "DOOM1_2.ZIP", "NEWS0393.TXT", "ARJ230.EXE",
    "TAXES93.ARC", "SCREEN.LZH", "MODEMFAQ.TXT", "LIST90A.ZIP", "GIFVIEW.ZIP",  "SYSOPKIT.ZIP"};
constexpr std::array<std::string_view, 6> kDoors = {"TRADEWARS 2002", "LORD",    "BLACKJACK",
                                                    "GLOBAL WAR",     "USURPER", "DOMAIN"};
constexpr std::array<std::string_view, 5> kProtocols = {"Xmodem", "Ymodem", "Zmodem", "Kermit",
                                                        "Ymodem-G"};
constexpr std::array<std::string_view, 6> kAreas = {"General", "Sysop",   "Games",
                                                    "Files",   "Trading", "Politics"};

// Connection speeds with their weights in percent; 0 stands for a local logon, which names no
// speed at all.
struct Speed {
  std::uint32_t baud;
  std::uint32_t weight;
};
// The weights add up to 100, matching the range of the roll in plan_session. If they added up to
// less, the leftover rolls would match no entry and count as local logons.
constexpr std::array<Speed, 8> kSpeeds = {
    {{300, 3}, {1200, 10}, {2400, 42}, {9600, 20}, {14400, 12}, {19200, 5}, {38400, 3}, {0, 5}}};

// The keywords the scan counts; the hostile shape is built from broken pieces of them.
constexpr std::array<std::string_view, 19> kKeywords = {"CALLER #",
                                                        "ANSI Color Graphics Selected!",
                                                        "NEW USER ADDED",
                                                        "Incorrect password",
                                                        "Executed Door",
                                                        "Non-Public msg",
                                                        "Public msg",
                                                        "Message deleted",
                                                        "Downloaded",
                                                        "Uploaded",
                                                        "added to BBS listing",
                                                        "Comment left for Sysop",
                                                        "Requested CHAT",
                                                        "300",
                                                        "1200",
                                                        "2400",
                                                        "9600",
                                                        "baud.",
                                                        "DROPPED TO DOS"};

// The view points into the constant table, so it stays valid for the whole run. An empty table
// would make below divide by zero.
template <std::size_t N>
std::string_view pick(Random& random, const std::array<std::string_view, N>& list) {
  return list[random.below(N)];
}

// Digits come out lowest first and are then copied backwards. Ten places hold the largest 32-bit
// value, 4294967295, and the do loop makes 0 come out as "0" instead of nothing.
void append_number(std::string& out, std::uint32_t value) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) out += digits[--count];
}

// Keeps just the last two digits: 7 gives "07", and 100 would give "00".
void append_two_digits(std::string& out, std::uint32_t value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

std::string user_name(Random& random) {
  std::string name(pick(random, kFirstNames));
  name += ' ';
  name += pick(random, kLastNames);
  return name;
}

// Keeps a line within 25..80 bytes: short ones get trailing blanks, as some BBSes write them.
void fit_line(std::string& line) {
  // For example, "  Connected at 300 baud." has 24 bytes and gets one blank.
  if (line.size() < 25) line.resize(25, ' ');
  // The upper limit must agree with max_line_length, from which generate_log works out the room it
  // keeps for the last line.
  if (line.size() > 80) line.resize(80);
}

}  // namespace

// On an unknown name `shape` is left as it was, so callers must look at the result first.
bool parse_log_shape(std::string_view text, LogShape& shape) {
  if (text == "realistic") {
    shape = LogShape::kRealistic;
  } else if (text == "hostile") {
    shape = LogShape::kHostile;
  } else {
    return false;
  }
  return true;
}

// The state moves on by a fixed odd step and the result is mixed from a copy of it. The arithmetic
// relies on unsigned 64-bit wrap-around.
std::uint64_t Random::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

LogLineGenerator::LogLineGenerator(LogShape shape, std::uint64_t seed)
    : shape_(shape), random_(seed) {}

// Adds to whatever `out` already holds and never clears it; generate_log and the matcher benchmark
// both gather many lines in one string and find each length from the change in size.
void LogLineGenerator::append_line(std::string& out) {
  if (shape_ == LogShape::kRealistic) {
    append_realistic(out);
  } else {
    append_hostile(out);
  }
}

// Needs seconds_ below 86400, which advance_clock maintains. For example, 50733 gives 14:05:33.
std::string LogLineGenerator::clock_text() {
  std::string text;
  append_two_digits(text, seconds_ / 3600);
  text += ':';
  append_two_digits(text, seconds_ / 60 % 60);
  text += ':';
  append_two_digits(text, seconds_ % 60);
  return text;
}

// Moves the clock by 1 to max_seconds, never by 0. Only one day is taken off at midnight, so
// max_seconds must not exceed 86400: 86390 plus 20 becomes 10 on the next day.
void LogLineGenerator::advance_clock(std::uint32_t max_seconds) {
  seconds_ += 1 + random_.below(max_seconds);
  if (seconds_ >= 24 * 3600) {
    seconds_ -= 24 * 3600;
    // Days run from 1 to 28 and then start again at 1; the month in the call line is fixed text
    // and does not move on.
    day_ = day_ % 28 + 1;
  }
}

void LogLineGenerator::append_realistic(std::string& out) {
  // A planned visit has at least four lines (call, speed, logon and logoff), so front() is valid
  // after this.
  if (session_.empty()) plan_session();
  std::string& line = session_.front();
  fit_line(line);
  out += line;
  // `line` refers to the element removed here, so it must be copied to `out` first.
  session_.pop_front();
}

// One caller's visit: the call, its speed, the logon, a few activities and the logoff.
void LogLineGenerator::plan_session() {
  Random& r = random_;
  advance_clock(900);
  std::string call = "CALLER #";
  // The number is raised before it is written, so the first caller is 1001.
  append_number(call, ++caller_number_);
  call += "   " + clock_text() + " 03-";
  append_two_digits(call, day_);
  call += "-93";
  session_.push_back(call);

  // Walks the table, taking off each weight that the roll passes. A roll of 60 becomes 57, 47 and
  // then 5, which is below the 20 of 9600 baud. Rolls from 95 up reach the last entry, the local
  // logon.
  std::uint32_t roll = r.below(100);
  std::uint32_t baud = 0;
  for (const Speed& speed : kSpeeds) {
    if (roll < speed.weight) {
      baud = speed.baud;
      break;
    }
    roll -= speed.weight;
  }
  if (baud == 0) {
    session_.push_back("  Local logon from the sysop console");
  } else {
    std::string connect = "  Connected at ";
    append_number(connect, baud);
    connect += " baud.";
    if (r.percent(30)) connect += " (error correcting)";
    session_.push_back(connect);
  }

  // Drawn once and kept, so that the logon, password and BBS listing lines of a visit name the
  // same user.
  const std::string name = user_name(r);
  if (r.percent(4)) {
    session_.push_back("  NEW USER ADDED: " + name + " of " + std::string(pick(r, kCities)));
  }
  if (r.percent(6)) session_.push_back("  Incorrect password given for " + name);
  session_.push_back("  " + name + " from " + std::string(pick(r, kCities)) + " logged on");
  if (r.percent(70)) session_.push_back("  ANSI Color Graphics Selected!");

  const std::uint32_t activities = r.below(8);
  for (std::uint32_t i = 0; i < activities; ++i) {
    advance_clock(120);
    std::string line = "  ";
    // Fourteen equally likely values: downloads take two of them, and the default case is reached
    // by 13 alone.
    switch (r.below(14)) {
      case 0:
      case 1:
        line += "Downloaded " + std::string(pick(r, kFiles)) + " via " +
                std::string(pick(r, kProtocols)) + ", ";
        append_number(line, 1000 + r.below(900000));
        line += " bytes";
        break;
      case 2:
        line += "Uploaded " + std::string(pick(r, kFiles)) + " via " +
                std::string(pick(r, kProtocols)) + ", ";
        append_number(line, 1000 + r.below(900000));
        line += " bytes";
        break;
      case 3:
        line += "Executed Door #";
        append_number(line, 1 + r.below(12));
        line += " " + std::string(pick(r, kDoors)) + " at " + clock_text();
        break;
      case 4:
        line += "Public msg #";
        append_number(line, 100 + r.below(9000));
        line += " entered in " + std::string(pick(r, kAreas));
        break;
      case 5:
        // This line contains two of the keywords, since "Public msg" is also part of "Non-Public
        // msg".
        line += "Non-Public msg #";
        append_number(line, 100 + r.below(9000));
        line += " entered to " + user_name(r);
        break;
      case 6:
        line += "Message deleted: #";
        append_number(line, 100 + r.below(9000));
        line += " in " + std::string(pick(r, kAreas));
        break;
      case 7:
        line += "Read ";
        append_number(line, 1 + r.below(200));
        line += " messages in " + std::string(pick(r, kAreas)) + " at " + clock_text();
        break;
      case 8:
        line += "Listed files in area ";
        append_number(line, 1 + r.below(30));
        line += " (" + std::string(pick(r, kAreas)) + ")";
        break;
      case 9:
        line += "Comment left for Sysop at " + clock_text();
        break;
      case 10:
        line += "Requested CHAT at " + clock_text() + ", sysop not available";
        break;
      case 11:
        line += "BOARD #";
        append_number(line, 1 + r.below(999));
        line += " added to BBS listing by " + name;
        break;
      case 12:
        line += "Searched files for " + std::string(pick(r, kFiles));
        break;
      default:
        line += "Bulletin #";
        append_number(line, 1 + r.below(20));
        line += " read at " + clock_text();
        break;
    }
    session_.push_back(line);
  }
  if (r.percent(2)) session_.push_back("  DROPPED TO DOS at " + clock_text());

  // Drawn on its own, not worked out from the clock, so it need not agree with the times in the
  // visit's lines.
  const std::uint32_t minutes = 1 + r.below(60);
  advance_clock(60);
  std::string logoff = "  Logged off at " + clock_text() + ", on for ";
  append_number(logoff, minutes);
  logoff += " minutes";
  session_.push_back(logoff);
}

// A long line of pieces that look like keywords but are not: cut short, with one byte changed,
// with the case of one letter flipped; long runs of the keywords' first bytes and of the speed
// digits; and now and then a real keyword.
void LogLineGenerator::append_hostile(std::string& out) {
  Random& r = random_;
  // Gives 200 to 2000 bytes; the upper end must stay equal to max_line_length for this shape.
  const std::size_t length = 200 + r.below(1801);
  const std::size_t start = out.size();
  while (out.size() - start < length) {
    const std::string_view keyword = kKeywords[r.below(kKeywords.size())];
    switch (r.below(8)) {
      case 0:
      case 1:  // cut short
        // Leaves 1 to size - 1 bytes, never the whole keyword. A keyword of one byte would make
        // the bound 0, and below would divide by zero.
        out += keyword.substr(0, 1 + r.below(static_cast<std::uint32_t>(keyword.size() - 1)));
        break;
      case 2: {  // one byte changed, often the last
        std::string broken(keyword);
        const std::size_t at = r.percent(50) ? broken.size() - 1 : r.below(broken.size());
        // Flipping bit 0x20 changes the case of a letter. '#' is handled apart, since the flip
        // would turn it into a control byte.
        broken[at] = static_cast<char>(broken[at] == '#' ? '=' : broken[at] ^ 0x20);
        // The flip also turns digits, blanks and punctuation into control bytes: a blank would
        // become NUL and '-' would become CR, which must not occur inside a line.
        if (broken[at] < ' ') broken[at] = '_';
        out += broken;
        break;
      }
      case 3:  // a run of one first byte
        out.append(4 + r.below(60), keyword[0]);
        break;
      case 4: {  // a run of speed digits
        // These are the digits that occur in 300, 1200, 2400 and 9600, so a run can also spell a
        // whole speed by chance.
        static constexpr std::string_view kDigits = "0123469";
        for (std::uint32_t n = 4 + r.below(40); n > 0; --n) out += kDigits[r.below(kDigits.size())];
        break;
      }
      case 5: {  // a speed repeated without its last digit: 120120120...
        // "1200" gives "120" and "300" gives "30"; keywords that do not start with a digit use
        // "240" instead.
        const std::string_view stem = keyword[0] >= '0' && keyword[0] <= '9'
                                          ? keyword.substr(0, keyword.size() - 1)
                                          : std::string_view("240");
        for (std::uint32_t n = 2 + r.below(12); n > 0; --n) out += stem;
        break;
      }
      case 6:
        out += ' ';
        break;
      default:
        if (r.percent(3)) {
          out += keyword;
        } else {
          out += keyword.substr(0, keyword.size() - 1);
          // No keyword ends in a blank, so this one keeps the next piece from supplying the
          // missing last byte.
          out += ' ';
        }
        break;
    }
  }
  // The last piece usually runs past the chosen length and is cut here, so the line has exactly
  // `length` bytes; text before `start` is untouched.
  out.resize(start + length);
}

}  // namespace orbelin::bench
