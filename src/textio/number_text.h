// The printed form of a count: a sign position (a blank, or "-"), at most seven significant
// digits in plain or exponent form, and one trailing blank.
#pragma once

#include <string>

namespace orbelin {

// Requires: a finite value. 42 gives " 42 ", -3 gives "-3 ", 10,000,000 gives " 1E+07 ".
std::string number_text(float value);

}  // namespace orbelin
