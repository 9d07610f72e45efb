#include "textio/number_text.h"

namespace orbelin {

std::string number_text(float) { return " 0 "; }  // placeholder

}  // namespace orbelin
