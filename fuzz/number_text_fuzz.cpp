// number_text over every finite single: the text is a sign position, a body in plain or exponent
// form and one blank, and reading the body back gives the value's decimal expansion rounded to
// 16 significant digits and then, by the eighth digit alone, to 7.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "textio/number_text.h"

namespace {

// digits * 10^exponent, the digits without leading or trailing zeros ("0" for zero).
struct Decimal {
  std::string digits;
  int exponent = 0;
};

void drop_trailing_zeros(Decimal& value) {
  while (value.digits.size() > 1 && value.digits.back() == '0') {
    value.digits.pop_back();
    ++value.exponent;
  }
}

// The expected digits, from the C library's correctly rounded 16-digit expansion.
Decimal expected_decimal(float value) {
  const double magnitude = std::fabs(static_cast<double>(value));
  if (magnitude == 0.0) return {"0", 0};
  char text[40];
  std::snprintf(text, sizeof text, "%.15e", magnitude);  // d.ddddddddddddddde+XX
  Decimal result;
  result.digits = std::string(1, text[0]) + std::string(text + 2, 15);
  result.exponent = std::atoi(text + 18) - 15;
  drop_trailing_zeros(result);
  if (result.digits.size() > 7) {
    const bool round_up = result.digits[7] >= '5';
    result.exponent += static_cast<int>(result.digits.size()) - 7;
    result.digits.resize(7);
    if (round_up) {
      while (!result.digits.empty() && result.digits.back() == '9') {
        result.digits.pop_back();
        ++result.exponent;
      }
      if (result.digits.empty()) {
        result.digits = "1";
      } else {
        ++result.digits.back();
      }
    }
    drop_trailing_zeros(result);
  }
  return result;
}

bool all_digits(const std::string& text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool wants_exponent_form(const Decimal& value) {
  const int before_point = value.exponent + static_cast<int>(value.digits.size());
  return std::abs(value.exponent) > 7 || before_point > 7;
}

// d1 [. d2..dn] E sign XX
Decimal read_exponent_form(const std::string& body) {
  const std::size_t e = body.find('E');
  const std::string mantissa = body.substr(0, e);
  const std::string exponent = body.substr(e + 1);
  FUZZ_CHECK(exponent.size() == 3 && (exponent[0] == '+' || exponent[0] == '-'));
  FUZZ_CHECK(all_digits(exponent.substr(1)));
  FUZZ_CHECK(!mantissa.empty() && mantissa[0] >= '1' && mantissa[0] <= '9');
  std::string digits(1, mantissa[0]);
  if (mantissa.size() > 1) {
    FUZZ_CHECK(mantissa[1] == '.' && mantissa.size() > 2);
    digits += mantissa.substr(2);
    FUZZ_CHECK(all_digits(digits) && digits.back() != '0');
  }
  const int x = std::atoi(exponent.c_str() + 1) * (exponent[0] == '-' ? -1 : 1);
  Decimal value{digits, x - static_cast<int>(digits.size()) + 1};
  FUZZ_CHECK(wants_exponent_form(value));
  return value;
}

// D000, ddd.ddd or .000ddd; no zero before the point, none at the end after it.
Decimal read_plain_form(const std::string& body) {
  FUZZ_CHECK(!body.empty());
  const std::size_t point = body.find('.');
  Decimal value;
  if (point == std::string::npos) {
    FUZZ_CHECK(all_digits(body));
    FUZZ_CHECK(body == "0" || body[0] != '0');
    value.digits = body;
  } else {
    const std::string whole = body.substr(0, point);
    const std::string fraction = body.substr(point + 1);
    FUZZ_CHECK(all_digits(whole) && all_digits(fraction) && !fraction.empty());
    FUZZ_CHECK(fraction.back() != '0' && (whole.empty() || whole[0] != '0'));
    value.digits = whole + fraction;
    value.exponent = -static_cast<int>(fraction.size());
    const std::size_t first = value.digits.find_first_not_of('0');
    value.digits.erase(0, first);
  }
  drop_trailing_zeros(value);
  FUZZ_CHECK(value.digits.size() <= 7);
  if (value.digits != "0") {
    FUZZ_CHECK(!wants_exponent_form(value));
  }
  return value;
}

void check(float value) {
  const std::string text = orbelin::number_text(value);
  FUZZ_CHECK(text.size() >= 3 && text.size() <= 14);
  FUZZ_CHECK(text.front() == (value < 0 ? '-' : ' '));
  FUZZ_CHECK(text.back() == ' ');
  const std::string body = text.substr(1, text.size() - 2);
  const Decimal got =
      body.find('E') != std::string::npos ? read_exponent_form(body) : read_plain_form(body);
  const Decimal want = expected_decimal(value);
  if (got.digits != want.digits || (want.digits != "0" && got.exponent != want.exponent)) {
    std::fprintf(stderr, "value %.9g gave \"%s\", wanted digits %s exponent %d\n",
                 static_cast<double>(value), text.c_str(), want.digits.c_str(), want.exponent);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Every four bytes are one single's bit pattern; a fifth byte or more also makes a whole count
  // in the program's own range.
  for (std::size_t offset = 0; offset + 4 <= size; offset += 4) {
    std::uint32_t bits;
    std::memcpy(&bits, data + offset, 4);
    float value;
    std::memcpy(&value, &bits, 4);
    if (std::isfinite(value)) check(value);
    const auto whole = static_cast<std::int32_t>(bits % 33554433u) - 16777216;
    check(static_cast<float>(whole));
  }
  return 0;
}
