/*
 * Builds the text that a dry run prints. dry_run_output returns either the bytes the rehearsal
 * holds for ORBELIN.BBS or json_document, which joins the start stamp, counts, warnings and
 * further members by hand. The pieces carry their own separators, so an empty one leaves no stray
 * comma.
 */
#include "app/dry_run.h"

#include <cstdio>

#include "textio/cp437.h"
#include "textio/dos_name.h"

namespace orbelin {

namespace {

std::string hex_escape(unsigned code_point) {
  char text[8];
  std::snprintf(text, sizeof text, "\\u%04x", code_point);
  return text;
}

}  // namespace

std::string json_string(std::string_view bytes) {
  std::string text = "\"";
  for (const char byte : bytes) {
    // Plain char may be signed; without the cast, bytes from 80h up could compare as negative and
    // miss the code page branch.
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

std::string json_counts(std::span<const Event> table, const CallerStats& stats) {
  std::string json;
  for (const Event& event : table) {
    // Every count is a whole number below 2^25, so the conversion is exact.
    const long long value = static_cast<long long>(stats.*event.count);
    if (!json.empty()) json += ",\n";
    // The key is written without escaping, so the table's keys must need none; the label goes
    // through json_string.
    json += "    \"" + std::string(event.json_key) + "\": {\"label\": " +
            (event.shown() ? json_string(event.report_label) : std::string("null")) +
            ", \"value\": " + std::to_string(value) + "}";
  }
  return json.empty() ? json : json + "\n";
}

std::string json_warnings(std::span<const std::string> warnings) {
  if (warnings.empty()) return "";
  std::string json = ",\n  \"warnings\": [";
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    json += (i == 0 ? "\n    " : ",\n    ") + json_string(warnings[i]);
  }
  return json + "\n  ]";
}

std::string json_document(const CallerStats& stats, std::span<const std::string> warnings,
                          const std::string& more_members) {
  std::string json = "{\n";
  json += "  \"start_time\": " + json_string(stats.start.time) + ",\n";
  json += "  \"start_date\": " + json_string(stats.start.date) + ",\n";
  json += "  \"counts\": {\n" + json_counts(kEvents, stats) + "  }" + json_warnings(warnings);
  // The counts or warnings end without a line end, so this adds it, with a comma first only when
  // more members follow.
  json += more_members.empty() ? "\n" : ",\n" + more_members;
  json += "}\n";
  return json;
}

std::string dry_run_output(const CallerStats& stats, RehearsalHostFiles& rehearsal, RunMode mode,
                           std::span<const std::string> warnings, const std::string& more_members) {
  if (mode == RunMode::kJson) return json_document(stats, warnings, more_members);
  // The report's host file, found as the run found it when it wrote it.
  const DosPath report = resolve_dos_name("ORBELIN.BBS", rehearsal.working_directory());
  // A report that the rehearsal does not hold gives empty output, not an error.
  return rehearsal.written(locate_on_host(report, rehearsal)).value_or("");
}

}  // namespace orbelin
