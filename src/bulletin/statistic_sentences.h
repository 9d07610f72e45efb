// The bulletins' sentences about the counts, made over the event table from the numbers file's
// lines as read back.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "bulletin/bulletin.h"
#include "log/event_table.h"

namespace orbelin {

struct StatisticSentence {
  std::string text;
  BulletinColour colour;
};

// For each shown event of the table, in order, its sentence's words joined directly around the
// numbers-file line of its count (the first shown event's is line 3, slots[2]), with its colour.
// Requires slots.size() == 2 + shown_events(table).
std::vector<StatisticSentence> statistic_sentences(std::span<const Event> table,
                                                   std::span<const std::string> slots);

}  // namespace orbelin
