#include "stats/numbers_file.h"

namespace orbelin {

void write_numbers_file(const CallerStats&, Console&, Channels&) {}     // placeholder
NumbersFileLines read_numbers_file(Console&, Channels&) { return {}; }  // placeholder

}  // namespace orbelin
