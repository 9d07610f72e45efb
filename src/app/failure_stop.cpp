#include "app/failure_stop.h"

#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "console/console.h"
#include "textio/channels.h"

namespace orbelin {

namespace {

// The first half of every address: fixed for the program, as the base of its code would be.
constexpr std::uint16_t kCodeBase = 0x1F00;

std::string_view base_name(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The address as four hex digits, a colon and four more: "1F00:3A7C".
std::string address_text(std::uint16_t base, std::uint16_t statement) {
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(base),
                static_cast<unsigned>(statement));
  return text;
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
  mix(":" + std::to_string(where.line()));
  return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
}

std::string failure_report(const RunError& error) {
  std::string line(error_message(error.number));
  line += " in ";
  line += "module ";
  line += "ORBELIN ";
  line += " at address ";
  line += address_text(kCodeBase, statement_address(error.where));
  return line;
}

std::string failure_diagnostic(const RunError& error, std::string_view activity) {
  std::string file = error.dos_name;
  if (!error.host_path.empty()) {
    file += file.empty() ? error.host_path : " (" + error.host_path + ")";
  }
  const std::string reason =
      error.reason.empty() ? std::string(error_message(error.number)) : error.reason;
  std::string line = "orbelin";
  for (const std::string_view part : {activity, std::string_view(file), std::string_view(reason)}) {
    if (!part.empty()) line += ": " + std::string(part);
  }
  return line;
}

int failure_stop(const RunError& error, Console& console, Channels& channels, Terminal& terminal) {
  console.write_report("\r\n" + failure_report(error) + "\r\n");
  // An output left unfinished is not half a file: it is dropped, the old file left standing.
  channels.abandon_all();
  if (terminal.input_is_terminal() && terminal.output_is_terminal()) {
    console.write_report("\r\nHit any key to return to system");
    terminal.wait_for_key();
    console.write_report("\r\n");
  }
  return error.number;
}

}  // namespace orbelin
