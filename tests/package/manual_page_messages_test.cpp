// The manual page documents every message the program can stop with, under its own number.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/run_error.h"

namespace orbelin::testing {
namespace {

// The page's text with roff's escaped hyphens written as the plain hyphens the program prints.
std::string manual_page_text() {
  std::ifstream page(ORBELIN_MANUAL_PAGE);
  std::string text(std::istreambuf_iterator<char>(page), {});
  for (std::size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at)) {
    text.erase(at, 1);
  }
  return text;
}

TEST(ManualPage, ListsEveryErrorMessageWithItsNumber) {
  const std::string page = manual_page_text();
  ASSERT_FALSE(page.empty()) << ORBELIN_MANUAL_PAGE;
  for (int number = 1; number <= 255; ++number) {
    const std::string message(error_message(number));
    if (message == "Unprintable error") continue;
    const std::string entry = "\\fB" + message + "\\fR (" + std::to_string(number) + ")";
    EXPECT_NE(page.find(entry), std::string::npos) << "no entry " << entry;
  }
}

}  // namespace
}  // namespace orbelin::testing
