// The colours a line of the colour bulletin is framed in. The event table gives each event's
// sentence one of them, so the type sits with the log's model, below the bulletin writer.
#pragma once

namespace orbelin {

// The heading's bright yellow on black, or one of the five backgrounds of the statistic lines.
enum class BulletinColour { kHeading, kRed, kGreen, kCyan, kBlue, kMagenta };

}  // namespace orbelin
