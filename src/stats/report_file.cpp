#include "stats/report_file.h"

namespace orbelin {

void write_report_file(const CallerStats&, Console&, Channels&) {}  // placeholder

}  // namespace orbelin
