#include "bulletin/centred_line.h"

namespace orbelin {

namespace {

// Removes trailing blanks, then leading blanks; tabs and other control bytes stay.
void trim_blanks(std::string& text) {
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, text.find_first_not_of(' '));
}

}  // namespace

float text_length(std::string_view text) { return static_cast<float>(text.size()); }

CentredText centre_text(std::string text, BulletinColour colour) {
  const int length = static_cast<int>(text_length(text));
  trim_blanks(text);
  return {std::move(text), 40 - length / 2, colour};
}

}  // namespace orbelin
