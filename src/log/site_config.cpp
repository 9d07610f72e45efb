/*
 * Reads the six settings of ORBELIN.CFG one after another through channel 1 and turns trouble with
 * them into messages that tell the sysop which line to mend and how. Each line read is handed the
 * settings gathered so far, so that a file that ends early can be diagnosed from the lines it did
 * give. Separate checks look for names in UTF-8, which only warn, and add line numbers to errors
 * raised later for paths built from the settings. The message helpers share one numbering from 1,
 * which ties a line to its field and its meaning.
 */
#include "log/site_config.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "textio/channels.h"

namespace orbelin {

SiteConfig read_site_config(Channels& channels) {
  // Channel 1 also serves the callers log later, so it is closed again once the sixth line is in.
  channels.open_for_input("ORBELIN.CFG", 1);
  SiteConfig config;
  config.log_directory = read_config_line(channels, config, 1);
  config.bulletin_directory = read_config_line(channels, config, 2);
  config.bulletin_name = read_config_line(channels, config, 3);
  config.bbs_name = read_config_line(channels, config, 4);
  config.sysop_first_name = read_config_line(channels, config, 5);
  config.sysop_last_name = read_config_line(channels, config, 6);
  channels.close_channel(1);
  return config;
}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// What each line of the file holds, by number.
constexpr std::array<std::string_view, kConfigLines + 1> kLineMeanings = {
    "",
    "the callers log's folder",
    "the bulletin folder",
    "the bulletins' base name",
    "the BBS name",
    "the sysop's first name",
    "the sysop's last name",
};

const std::string& field_of(const SiteConfig& config, int line) {
  // This order must match kLineMeanings and the reads in read_site_config. `line` runs from 1 to
  // kConfigLines and is not checked here.
  const std::array<const std::string*, kConfigLines> fields = {
      &config.log_directory, &config.bulletin_directory, &config.bulletin_name,
      &config.bbs_name,      &config.sysop_first_name,   &config.sysop_last_name};
  return *fields[static_cast<std::size_t>(line - 1)];
}

// The items joined as a list: "a", "a and b", "a, b and c".
template <typename Item>
std::string listed(const std::vector<int>& lines, Item item) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The first item is tested before the last: in a list of one, item 0 is both, and must get no
    // " and ".
    text += i == 0 ? "" : i + 1 == lines.size() ? " and " : ", ";
    text += item(lines[i]);
  }
  return text;
}

std::string meanings(const std::vector<int>& lines) {
  return listed(lines, [](int line) { return std::string(kLineMeanings[line]); });
}

// "line 2 of ORBELIN.CFG (the bulletin folder)", "lines 2 and 3 of ORBELIN.CFG (...)".
std::string named_lines(const std::vector<int>& lines) {
  return (lines.size() == 1 ? "line " : "lines ") +
         listed(lines, [](int line) { return std::to_string(line); }) + " of ORBELIN.CFG (" +
         meanings(lines) + ")";
}

// Why the file has no line `number`: how many it has, and what to do about it.
std::string too_few_lines(const SiteConfig& so_far, int number, bool at_end_mark) {
  const int lines = number - 1;
  bool line_feed_alone = false;
  for (int line = 1; line <= lines; ++line) {
    if (field_of(so_far, line).find('\n') != std::string::npos) line_feed_alone = true;
  }
  const std::string needs = "it needs " + std::to_string(kConfigLines) + ", each ending in CR LF";
  const std::string count = std::to_string(lines) + (lines == 1 ? " line" : " lines");
  // Tested before the other causes, since unconverted line ends explain the low count even when a
  // Ctrl-Z ends the file as well.
  if (line_feed_alone) {
    return "ORBELIN.CFG's lines end in LF alone, so it reads as " + count + "; " + needs +
           ": convert it (unix2dos ORBELIN.CFG, or sed -i 's/\\r*$/\\r/' ORBELIN.CFG)";
  }
  if (lines == 0 && !at_end_mark) {
    return "ORBELIN.CFG is empty; it needs " + std::to_string(kConfigLines) +
           " lines, each ending in CR LF: " + meanings({1, 2, 3, 4, 5, 6});
  }
  if (at_end_mark) {
    return "ORBELIN.CFG ends at a Ctrl-Z byte (1Ah) after " + count + "; " + needs +
           ": remove the Ctrl-Z";
  }
  std::vector<int> missing;
  for (int line = number; line <= kConfigLines; ++line) missing.push_back(line);
  return "ORBELIN.CFG has " + count + "; " + needs + ": add " + named_lines(missing);
}

// Whether the text is valid UTF-8 and holds a character beyond ASCII.
bool utf8_beyond_ascii(std::string_view text) {
  bool beyond = false;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      ++at;
      continue;
    }
    // Stray continuation bytes (80 to BF), C0, C1 and anything from F5 up start no valid
    // character. Text already in code page 437 usually fails here or below, as a lone 82h does,
    // and so brings no warning.
    const std::size_t length = lead >= 0xC2 && lead < 0xE0   ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    if (length == 0 || at + length > text.size()) return false;
    // Keeps the lead byte's payload bits: for C3 A9 the mask is 1Fh, leaving 3, and the next byte
    // makes it E9h.
    char32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[at + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    const char32_t lowest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    // Refuses overlong forms (E0 81 81 would give 41h, below 800h), surrogates and codes past the
    // Unicode range.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    beyond = true;
    at += length;
  }
  return beyond;
}

bool ascii(std::string_view text) {
  // The cast matters where char is signed: a byte of 80h or more would be negative and pass as
  // ASCII.
  return std::all_of(text.begin(), text.end(),
                     [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

}  // namespace

std::vector<std::string> config_warnings(const SiteConfig& config) {
  std::vector<int> lines;
  for (int line = 4; line <= kConfigLines; ++line) {
    if (utf8_beyond_ascii(field_of(config, line))) lines.push_back(line);
  }
  if (lines.empty()) return {};
  const bool names_ascii = ascii(config.log_directory) && ascii(config.bulletin_directory) &&
                           ascii(config.bulletin_name);
  std::string warning =
      named_lines(lines) + (lines.size() == 1 ? " is" : " are") + " written in UTF-8 (" +
      listed(lines, [&](int line) { return quoted_name(field_of(config, line)); }) +
      "), but the bulletins are code page 437: there each letter beyond ASCII shows as two or "
      "more other characters, and the line is centred as that much longer; ";
  warning += names_ascii ? "convert the file (iconv -f UTF-8 -t CP437 ORBELIN.CFG >ORBELIN.437 "
                           "&& mv ORBELIN.437 ORBELIN.CFG)"
                         : "write those lines in code page 437 (iconv -f UTF-8 -t CP437 "
                           "converts a text)";
  return {warning};
}

std::string read_config_line(Channels& channels, const SiteConfig& so_far, int number,
                             Location where) {
  // The end is tested before reading so that the error can carry a reason; it is raised inside
  // read_with so that it names the file as a failed read would.
  if (channels.at_end(1, where)) {
    channels.read_with(
        1,
        [&](TextChannel& file) {
          raise_error(kInputPastEndOfFile, where, "",
                      too_few_lines(so_far, number, file.met_end_mark()));
        },
        where);
  }
  return std::string(channels.read_line(1, where));
}

void blame_config_lines(RunError& error, std::vector<int> lines, const SiteConfig& config) {
  // The reason is filled in first, because both branches append to it.
  if (error.reason.empty()) error.reason = error_message(error.number);
  if (lines.front() == 1 && config.log_directory.starts_with(kByteOrderMark)) {
    error.reason += "; " + named_lines({1}) +
                    " begins with a byte-order mark (the bytes EF BB BF, which an editor saving "
                    "UTF-8 put before the text): save ORBELIN.CFG without it, or remove it with "
                    "sed -i '1s/^\\xEF\\xBB\\xBF//' ORBELIN.CFG";
  } else {
    error.reason += "; correct " + named_lines(lines);
  }
  // Moved last, as the text above still reads `lines`.
  error.config_lines = std::move(lines);
}

}  // namespace orbelin
