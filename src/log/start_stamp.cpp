#include "log/start_stamp.h"

namespace orbelin {

StartStamp cut_start_stamp(std::string_view) { return {}; }  // placeholder
StartStamp read_start_stamp(Channels&) { return {}; }        // placeholder

}  // namespace orbelin
