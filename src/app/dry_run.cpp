#include "app/dry_run.h"

#include <array>
#include <cstdio>

#include "console/cp437.h"
#include "stats/statistics_lines.h"
#include "textio/dos_name.h"

namespace orbelin {

namespace {

struct JsonCount {
  std::string_view key;
  float CallerStats::*count;
};

// The stable keys of the JSON document. Scripts depend on them: never rename one.
constexpr std::array<JsonCount, 20> kJsonCounts = {{
    {"callers", &CallerStats::callers},
    {"ansi_selections", &CallerStats::ansi_selections},
    {"new_users", &CallerStats::new_users},
    {"password_failures", &CallerStats::password_failures},
    {"door_runs", &CallerStats::door_runs},
    {"private_messages", &CallerStats::private_messages},
    {"public_messages", &CallerStats::public_messages},
    {"deleted_messages", &CallerStats::deleted_messages},
    {"downloads", &CallerStats::downloads},
    {"uploads", &CallerStats::uploads},
    {"bbs_list_additions", &CallerStats::bbs_list_additions},
    {"sysop_comments", &CallerStats::sysop_comments},
    {"chat_requests", &CallerStats::chat_requests},
    {"calls_300", &CallerStats::calls_300},
    {"calls_1200", &CallerStats::calls_1200},
    {"calls_2400", &CallerStats::calls_2400},
    {"calls_9600", &CallerStats::calls_9600},
    {"speed_lines", &CallerStats::speed_lines},
    {"dos_drops", &CallerStats::dos_drops},
    {"unknown_speed_calls", &CallerStats::unknown_speed_calls},
}};

std::string hex_escape(unsigned code_point) {
  char text[8];
  std::snprintf(text, sizeof text, "\\u%04x", code_point);
  return text;
}

// The report's label of the count, as a JSON value.
std::string json_label(float CallerStats::*count) {
  for (const StatisticsLine& line : kStatisticsLines) {
    if (line.count == count) return json_string(line.report_label);
  }
  return "null";
}

}  // namespace

std::string json_string(std::string_view bytes) {
  std::string text = "\"";
  for (const char byte : bytes) {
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
  json += "  \"counts\": {\n";
  for (const JsonCount& count : kJsonCounts) {
    // Every count is a whole number below 2^25, so the conversion is exact.
    const long long value = static_cast<long long>(stats.*count.count);
    json += "    \"" + std::string(count.key) + "\": {\"label\": " + json_label(count.count) +
            ", \"value\": " + std::to_string(value) + "}";
    json += &count == &kJsonCounts.back() ? "\n" : ",\n";
  }
  json += "  }\n}\n";
  return json;
}

std::string dry_run_output(const CallerStats& stats, RehearsalHostFiles& rehearsal, RunMode mode) {
  if (mode == RunMode::kJson) return json_document(stats);
  // The report's host file, found as the run found it when it wrote it.
  const DosPath report = resolve_dos_name("ORBELIN.BBS", rehearsal.working_directory());
  return rehearsal.written(locate_on_host(report, rehearsal)).value_or("");
}

}  // namespace orbelin
