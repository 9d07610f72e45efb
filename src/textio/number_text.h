// The printed form of a count: a sign position (a blank, or "-"), at most seven significant
// digits in plain or exponent form, and one trailing blank.
#pragma once

#include <string>

namespace orbelin {

// Any finite value: 42 gives " 42 ", -3 gives "-3 ", 0.5 gives " .5 ", 10,000,000 gives " 1E+07 ",
// and zero, also a negative zero, gives " 0 ". The counts are always finite; an infinity gives
// " Inf " or "-Inf " and not-a-number " NaN ". Never raises.
std::string number_text(float value);

}  // namespace orbelin
