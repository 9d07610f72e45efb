#include "app/failure_stop.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "app/dry_run.h"
#include "console/console.h"
#include "textio/channels.h"

namespace orbelin {

namespace {

// The first half of every address: fixed for the program, as the base of its code would be.
constexpr std::uint16_t kCodeBase = 0x1F00;

std::string_view base_name(std::string_view path) {
  const auto slash = path.find_last_of("/\\");  // '\' too, from a build on Windows
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The address of a statement, as four hex digits, a colon and four more: "1F00:3A7C".
struct AddressText {
  explicit AddressText(const Location& where) noexcept {
    std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(kCodeBase),
                  static_cast<unsigned>(statement_address(where)));
  }
  char text[10];
};

// Writes the formatted text into buffer, cut short when it does not fit; returns what was written.
template <typename... Values>
std::string_view formatted(char* buffer, std::size_t size, const char* format,
                           Values... values) noexcept {
  const int length = std::snprintf(buffer, size, format, values...);
  if (length < 0 || size == 0) return {};
  return {buffer, std::min(static_cast<std::size_t>(length), size - 1)};
}

// The bytes as a JSON string in ASCII: valid UTF-8 sequences as the characters they encode,
// every other byte as json_string gives it (code page 437).
std::string json_host_string(std::string_view bytes) {
  std::string text = "\"";
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = lead >= 0xF0 && lead < 0xF5   ? 4
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                                                             : 1;
    char32_t code = length == 4 ? lead & 0x07 : length == 3 ? lead & 0x0F : lead & 0x1F;
    bool valid = length > 1 && i + length <= bytes.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    valid = valid && (length != 3 || code >= 0x800) && (length != 4 || code >= 0x10000) &&
            code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (!valid) {
      const std::string single = json_string(bytes.substr(i, 1));
      text += single.substr(1, single.size() - 2);
      ++i;
      continue;
    }
    char escape[16];
    if (code >= 0x10000) {
      const char32_t offset = code - 0x10000;
      std::snprintf(escape, sizeof escape, "\\u%04x\\u%04x",
                    static_cast<unsigned>(0xD800 + (offset >> 10)),
                    static_cast<unsigned>(0xDC00 + (offset & 0x3FF)));
    } else {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
    }
    text += escape;
    i += length;
  }
  return text + "\"";
}

}  // namespace

std::uint16_t statement_address(const Location& where) {
  // FNV-1a over the file's base name and line, folded to 16 bits. The base name keeps the value
  // the same wherever the program was built, and leaving out the column the same whichever
  // compiler built it.
  std::uint32_t hash = 2166136261u;
  const auto mix = [&hash](std::string_view bytes) {
    for (const char byte : bytes) {
      hash = (hash ^ static_cast<unsigned char>(byte)) * 16777619u;
    }
  };
  mix(base_name(where.file_name()));
  char line[16];
  mix(formatted(line, sizeof line, ":%u", where.line()));
  return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
}

std::string failure_report(const RunError& error) {
  std::string line(error_message(error.number));
  line += " in ";
  line += "module ";
  line += "ORBELIN ";
  line += " at address ";
  line += AddressText(error.where).text;
  return line;
}

std::string failure_diagnostic(const RunError& error, std::string_view activity) {
  std::string file = error.dos_name.empty() ? std::string() : quoted_name(error.dos_name);
  if (!error.host_path.empty()) {
    file += file.empty() ? quoted_name(error.host_path) : " (" + quoted_name(error.host_path) + ")";
  }
  const std::string reason =
      error.reason.empty() ? std::string(error_message(error.number)) : error.reason;
  std::string line = "orbelin";
  for (const std::string_view part : {activity, std::string_view(file), std::string_view(reason)}) {
    if (!part.empty()) line += ": " + std::string(part);
  }
  return line;
}

std::string failure_json(const RunError& error, std::string_view activity,
                         std::span<const std::string> warnings) {
  std::string json = "{\n  \"error\": {\n";
  json += "    \"number\": " + std::to_string(error.number) + ",\n";
  json += "    \"message\": " + json_string(error_message(error.number)) + ",\n";
  json += "    \"address\": \"" + std::string(AddressText(error.where).text) + "\"";
  const auto add = [&json](std::string_view key, const std::string& value) {
    if (!value.empty()) json += ",\n    \"" + std::string(key) + "\": " + value;
  };
  add("activity", activity.empty() ? std::string() : json_string(activity));
  add("dos_name", error.dos_name.empty() ? std::string() : json_string(error.dos_name));
  add("host_path", error.host_path.empty() ? std::string() : json_host_string(error.host_path));
  add("reason", error.reason.empty() ? std::string() : json_host_string(error.reason));
  std::string lines;
  for (const int line : error.config_lines) {
    lines += (lines.empty() ? "[" : ", ") + std::to_string(line);
  }
  add("config_lines", lines.empty() ? lines : lines + "]");
  return json + "\n  }" + json_warnings(warnings) + "\n}\n";
}

std::string_view failure_report_without_memory(char* buffer, std::size_t size, int number,
                                               const Location& where) noexcept {
  return formatted(buffer, size, "\r\n%.*s in module ORBELIN  at address %s\r\n",
                   static_cast<int>(error_message(number).size()), error_message(number).data(),
                   AddressText(where).text);
}

std::string_view failure_json_without_memory(char* buffer, std::size_t size, int number,
                                             const Location& where,
                                             std::string_view activity) noexcept {
  // The message and the activity are the program's own ASCII texts: nothing to escape.
  const std::string_view message = error_message(number);
  return formatted(buffer, size,
                   "{\n  \"error\": {\n    \"number\": %d,\n    \"message\": \"%.*s\",\n"
                   "    \"address\": \"%s\"%s%.*s%s\n  }\n}\n",
                   number, static_cast<int>(message.size()), message.data(),
                   AddressText(where).text, activity.empty() ? "" : ",\n    \"activity\": \"",
                   static_cast<int>(activity.size()), activity.data(),
                   activity.empty() ? "" : "\"");
}

std::string_view failure_diagnostic_without_memory(char* buffer, std::size_t size, int number,
                                                   std::string_view activity) noexcept {
  const std::string_view message = error_message(number);
  return formatted(buffer, size, "orbelin: %.*s%s%.*s\n", static_cast<int>(activity.size()),
                   activity.data(), activity.empty() ? "" : ": ", static_cast<int>(message.size()),
                   message.data());
}

int failure_stop(const RunError& error, std::string_view activity, Console& console,
                 Channels& channels, Terminal& terminal, std::span<const std::string> warnings,
                 const std::function<void()>& after_closing) {
  console.write_report("\r\n" + failure_report(error) + "\r\n");
  // An output left unfinished is not half a file: it is dropped, the old file left standing.
  channels.abandon_all();
  if (after_closing) after_closing();
  // Before the key wait, so that a sysop at the terminal reads what failed while it waits.
  std::string lines;
  for (const std::string& warning : warnings) lines += warning + "\n";
  console.write_error(lines + failure_diagnostic(error, activity) + "\n");
  if (terminal.input_is_terminal() && terminal.output_is_terminal()) {
    console.write_report("\r\nHit any key to return to system");
    terminal.wait_for_key();
    console.write_report("\r\n");
  }
  return error.number;
}

}  // namespace orbelin
