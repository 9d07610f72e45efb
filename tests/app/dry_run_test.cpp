/*
 * Checks the JSON text as strings in memory: first how single values are quoted and escaped, then
 * which lines a filled CallerStats gives in the whole document.
 */
#include "app/dry_run.h"

#include <gtest/gtest.h>

#include <string>

namespace orbelin {
namespace {

TEST(JsonString, EscapesWhatJsonRequiresAndGivesCodePage437AsUnicodeEscapes) {
  struct Case {
    std::string bytes;
    std::string json;
  };
  const Case cases[] = {
      {"", R"("")"},
      {" 14:05:33 ", R"(" 14:05:33 ")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"\t\r\n\b\f", R"("\t\r\n\b\f")"},
      {std::string("\x01\x1b\x1f\x7f", 4), R"("\u0001\u001b\u001f\u007f")"},
      {"\x80\x9a\xe1\xc9\xcd\xff", R"("\u00c7\u00dc\u00df\u2554\u2550\u00a0")"},
      {"~", R"("~")"},
  };
  for (const Case& c : cases) EXPECT_EQ(json_string(c.bytes), c.json) << c.json;
}

TEST(JsonDocument, CountsAreWholeNumbersUnderStableKeys) {
  CallerStats stats;
  stats.start = {" 14:05:33 ", " 03-21-93"};
  // 2^24, up to which a float holds every whole number exactly; it must appear with all its
  // digits, with no exponent or fraction.
  stats.callers = 16777216.0f;
  stats.speed_lines = 3;
  stats.unknown_speed_calls = -3;
  const std::string json = json_document(stats);
  for (const char* line : {
           "  \"start_date\": \" 03-21-93\",\n",
           "    \"callers\": {\"label\": \"Total Callers  :\", \"value\": 16777216},\n",
           "    \"speed_lines\": {\"label\": null, \"value\": 3},\n",
           "    \"unknown_speed_calls\": {\"label\": \"Number of callers at an unknown or higher "
           "baud  :\", \"value\": -3},\n",
           "    \"dos_drops\": {\"label\": \"Dropped to DOS  :\", \"value\": 0}\n  }\n}\n",
       }) {
    EXPECT_NE(json.find(line), std::string::npos) << line << json;
  }
}

}  // namespace
}  // namespace orbelin
