// The printed form of numbers: what every count looks like in the statistics files and bulletins.
#include "textio/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace orbelin {
namespace {

struct Case {
  float value;
  std::string text;
};

TEST(NumberText, KnownValues) {
  const std::vector<Case> cases = {
      // Whole numbers in the plain form.
      {0.0f, " 0 "},
      {-0.0f, " 0 "},
      {1.0f, " 1 "},
      {42.0f, " 42 "},
      {1000.0f, " 1000 "},
      {999999.0f, " 999999 "},
      {1000000.0f, " 1000000 "},
      {9999999.0f, " 9999999 "},
      {-3.0f, "-3 "},
      {-9999999.0f, "-9999999 "},
      // From ten million on: exponent form, seven digits, the eighth alone rounding.
      {10000000.0f, " 1E+07 "},
      {10000001.0f, " 1E+07 "},
      {10000004.0f, " 1E+07 "},
      {10000005.0f, " 1.000001E+07 "},
      {12345678.0f, " 1.234568E+07 "},
      {16777215.0f, " 1.677722E+07 "},
      {16777216.0f, " 1.677722E+07 "},
      {-16777216.0f, "-1.677722E+07 "},
      {99999992.0f, " 9.999999E+07 "},
      {100000000.0f, " 1E+08 "},
      {std::numeric_limits<float>::max(), " 3.402823E+38 "},
      // Fractions: no 0 before the point; exponent form once the exponent passes seven.
      {0.5f, " .5 "},
      {0.05f, " .05 "},
      {-0.5f, "-.5 "},
      {123.456f, " 123.456 "},
      {1.5f, " 1.5 "},
      {999999.5f, " 999999.5 "},
      {1e-7f, " .0000001 "},
      {1.5e-7f, " 1.5E-07 "},
      {1e-8f, " 1E-08 "},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45 "},
      {std::nextafter(1.0f, 0.0f), " .9999999 "},
      // Seven digits after the point take the exponent form: E is -8.
      {std::nextafter(0.1f, 0.0f), " 9.999999E-02 "},
      // 9.99999995E-17 keeps 9999999 and drops a 5: every digit carries, leaving 1.
      {std::nextafter(1e-16f, 0.0f), " 1E-16 "},
      {-std::nextafter(1e-16f, 0.0f), "-1E-16 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(number_text(c.value), c.text) << "value " << c.value;
  }
}

// Every whole number below ten million in magnitude is its plain decimal digits between the
// sign position and the trailing blank; sampled across the range, boundaries included.
TEST(NumberText, WholeNumbersBelowTenMillionArePlainDigits) {
  std::vector<std::int32_t> values = {9999999, 9999998, 8388608, 8388607, 65536, 100};
  for (std::int32_t v = 0; v < 10000000; v += 9973) values.push_back(v);
  for (const std::int32_t v : values) {
    EXPECT_EQ(number_text(static_cast<float>(v)), " " + std::to_string(v) + " ");
    if (v != 0) {
      EXPECT_EQ(number_text(static_cast<float>(-v)), "-" + std::to_string(v) + " ");
    }
  }
}

TEST(NumberText, NonFiniteValuesHaveAText) {
  EXPECT_EQ(number_text(std::numeric_limits<float>::infinity()), " Inf ");
  EXPECT_EQ(number_text(-std::numeric_limits<float>::infinity()), "-Inf ");
  EXPECT_EQ(number_text(std::numeric_limits<float>::quiet_NaN()), " NaN ");
}

}  // namespace
}  // namespace orbelin
