// Finding, in the bytes of a buffer, where the line rules of a reading channel have work to do
// (text_channel.h gives the rules). Nothing here keeps state or calls the host.
#pragma once

#include <cstddef>

#include "kernel/kernel.h"

namespace orbelin {

// The longest line a text holds.
inline constexpr std::size_t kLongestLine = 32767;

// The first CR, LF, NUL or 1Ah in [bytes, end), or end.
const char* first_line_byte(const char* bytes, const char* end);

// The end of the longest stretch from `start` made of whole lines that need no rule but their
// line end: each line ends at a CR, followed by the LF after it where there is one, and holds no
// NUL or 1Ah, no LF that a CR or NUL follows, and at most kLongestLine bytes. Looks at whole blocks
// of kKernelBlock bytes only, so lines that end in the last bytes before `end` may be left out;
// `start` when there is no such line.
const char* end_of_plain_lines(const char* start, const char* end,
                               const KernelOps& kernel = chosen_kernel());

// The first byte in [from, end) that is not NUL, or end.
const char* skip_nuls(const char* from, const char* end, const KernelOps& kernel = chosen_kernel());

}  // namespace orbelin
