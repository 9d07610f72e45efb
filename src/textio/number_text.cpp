#include "textio/number_text.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace orbelin {

namespace {

// A non-negative value as significant decimal digits and a power of ten: value = digits *
// 10^exponent, reading `digits` as a whole number. Digits are stored most significant first, one
// per byte.
struct DecimalValue {
  std::vector<std::uint8_t> digits;
  int exponent = 0;
};

void multiply(std::vector<std::uint8_t>& digits, unsigned factor) {
  unsigned carry = 0;
  for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) {
    const unsigned product = *digit * factor + carry;
    *digit = static_cast<std::uint8_t>(product % 10);
    carry = product / 10;
  }
  for (; carry != 0; carry /= 10)
    digits.insert(digits.begin(), static_cast<std::uint8_t>(carry % 10));
}

void drop_trailing_zeros(DecimalValue& value) {
  while (value.digits.size() > 1 && value.digits.back() == 0) {
    value.digits.pop_back();
    ++value.exponent;
  }
}

// The exact decimal expansion of a finite, non-zero magnitude. A single-precision value is
// m * 2^e with m below 2^24; for e < 0 that is m * 5^-e * 10^e, so both cases need only whole
// numbers multiplied by small factors.
DecimalValue exact_decimal(float magnitude) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(magnitude);
  const int biased_exponent = static_cast<int>((bits >> 23) & 0xFF);
  std::uint32_t mantissa = bits & 0x7FFFFF;
  int binary_exponent = -149;  // subnormals
  if (biased_exponent != 0) {
    mantissa |= 0x800000;
    binary_exponent = biased_exponent - 150;
  }
  DecimalValue value;
  for (; mantissa != 0; mantissa /= 10) {
    value.digits.insert(value.digits.begin(), static_cast<std::uint8_t>(mantissa % 10));
  }
  for (int i = 0; i < binary_exponent; ++i) multiply(value.digits, 2);
  for (int i = 0; i < -binary_exponent; ++i) multiply(value.digits, 5);
  value.exponent = binary_exponent < 0 ? binary_exponent : 0;
  drop_trailing_zeros(value);
  return value;
}

// Cuts the digits to `kept` significant ones; when `round_up` the last kept digit grows by one,
// carrying leftwards, and a carry out of the first digit leaves the single digit 1.
void shorten(DecimalValue& value, std::size_t kept, bool round_up) {
  value.exponent += static_cast<int>(value.digits.size() - kept);
  value.digits.resize(kept);
  while (round_up && !value.digits.empty()) {
    if (value.digits.back() < 9) {
      ++value.digits.back();
      round_up = false;
    } else {
      value.digits.pop_back();
      ++value.exponent;
    }
  }
  if (value.digits.empty()) value.digits.push_back(1);
  drop_trailing_zeros(value);
}

// The digits that the printed form shows: the expansion rounded to 16 significant digits, then
// cut to 7 where the eighth digit alone decides. Ties at the seventeenth digit are rounded up;
// rounding them to even could only change the sixteenth digit, which the cut to 7 drops, so the
// choice never shows.
DecimalValue printed_digits(float magnitude) {
  if (magnitude == 0) return {{0}, 0};
  DecimalValue value = exact_decimal(magnitude);
  if (value.digits.size() > 16) shorten(value, 16, value.digits[16] >= 5);
  if (value.digits.size() > 7) shorten(value, 7, value.digits[7] >= 5);
  return value;
}

void append_digits(std::string& text, const std::vector<std::uint8_t>& digits, std::size_t from,
                   std::size_t to) {
  for (std::size_t i = from; i < to; ++i) text += static_cast<char>('0' + digits[i]);
}

std::string plain_body(const DecimalValue& value) {
  const int count = static_cast<int>(value.digits.size());
  const int before_point = value.exponent + count;
  std::string body;
  if (before_point <= 0) {
    body = "." + std::string(static_cast<std::size_t>(-before_point), '0');
    append_digits(body, value.digits, 0, value.digits.size());
  } else if (count <= before_point) {
    append_digits(body, value.digits, 0, value.digits.size());
    body.append(static_cast<std::size_t>(before_point - count), '0');
  } else {
    const auto split = static_cast<std::size_t>(before_point);
    append_digits(body, value.digits, 0, split);
    body += '.';
    append_digits(body, value.digits, split, value.digits.size());
  }
  return body;
}

std::string exponent_body(const DecimalValue& value) {
  std::string body;
  append_digits(body, value.digits, 0, 1);
  if (value.digits.size() > 1) {
    body += '.';
    append_digits(body, value.digits, 1, value.digits.size());
  }
  const int power = value.exponent + static_cast<int>(value.digits.size()) - 1;
  body += power < 0 ? "E-" : "E+";
  const int magnitude = std::abs(power);
  if (magnitude >= 100) body += static_cast<char>('0' + magnitude / 100);
  body += static_cast<char>('0' + magnitude / 10 % 10);
  body += static_cast<char>('0' + magnitude % 10);
  return body;
}

}  // namespace

std::string number_text(float value) {
  if (std::isnan(value)) return " NaN ";
  const std::string sign = value < 0 ? "-" : " ";
  if (std::isinf(value)) return sign + "Inf ";

  const DecimalValue digits = printed_digits(std::fabs(value));
  const int count = static_cast<int>(digits.digits.size());
  const bool exponent_form = std::abs(digits.exponent) > 7 || digits.exponent + count > 7;
  return sign + (exponent_form ? exponent_body(digits) : plain_body(digits)) + " ";
}

}  // namespace orbelin
