/*
 * Turns the outcome of a rehearsed run into one string for the caller to print. dry_run_output
 * either builds a JSON document from the statistics or fetches the report's bytes from the
 * rehearsal, unchanged. Only the JSON path escapes text, through json_string.
 */
#include "app/dry_run.h"

#include <cstdio>

#include "textio/cp437.h"
#include "textio/dos_name.h"

namespace orbelin {

namespace {

std::string hex_escape(unsigned code_point) {
  // Six characters and the terminating NUL fit for code points up to FFFF, which covers code page
  // 437 without surrogate pairs.
  char text[8];
  std::snprintf(text, sizeof text, "\\u%04x", code_point);
  return text;
}

}  // namespace

std::string json_string(std::string_view bytes) {
  std::string text = "\"";
  for (const char byte : bytes) {
    // Where char is signed, bytes from 80h up are negative, so the range tests below need the
    // unsigned value.
    const auto code = static_cast<unsigned char>(byte);
    switch (byte) {
      case '"':
        text += "\\\"";
        break;
      case '\\':
        text += "\\\\";
        break;
      case '\b':
        text += "\\b";
        break;
      case '\f':
        text += "\\f";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\r':
        text += "\\r";
        break;
      case '\t':
        text += "\\t";
        break;
      default:
        if (code >= 0x80) {
          text += hex_escape(static_cast<unsigned>(cp437_code_point(code)));
        } else if (code < 0x20 || code == 0x7F) {
          text += hex_escape(code);
        } else {
          text += byte;
        }
    }
  }
  return text + "\"";
}

std::string json_document(const CallerStats& stats) {
  std::string json = "{\n";
  json += "  \"start_time\": " + json_string(stats.start.time) + ",\n";
  json += "  \"start_date\": " + json_string(stats.start.date) + ",\n";
  // json_counts ends its last member with a line feed and no comma, so the closing brace can
  // follow directly.
  json += "  \"counts\": {\n" + json_counts(kEvents, stats) + "  }\n}\n";
  return json;
}

std::string dry_run_output(const CallerStats& stats, RehearsalHostFiles& rehearsal, RunMode mode) {
  if (mode == RunMode::kJson) return json_document(stats);
  // The report's host file, found as the run found it when it wrote it.
  const DosPath report = resolve_dos_name("ORBELIN.BBS", rehearsal.working_directory());
  // Gives an empty string when the rehearsal has no written content for that path.
  return rehearsal.written(locate_on_host(report, rehearsal)).value_or("");
}

}  // namespace orbelin
