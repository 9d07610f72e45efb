#include "bulletin/centred_line.h"

namespace orbelin {

float text_length(std::string_view text) { return static_cast<float>(text.size()); }  // placeholder
void CentredLine(int, std::string, std::string_view, Console&, Channels&) {}          // placeholder

}  // namespace orbelin
