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
template <class Stats>
std::vector<StatisticSentence> statistic_sentences(std::span<const BasicEvent<Stats>> table,
                                                   std::span<const std::string> slots) {
  std::vector<StatisticSentence> sentences;
  std::size_t slot = 2;
  for (const BasicEvent<Stats>& event : table) {
    if (!event.shown()) continue;
    const BulletinSentence& words = event.sentence;
    std::string text;
    text.reserve(words.before.size() + slots[slot].size() + words.after.size());
    text.append(words.before).append(slots[slot++]).append(words.after);
    sentences.push_back({std::move(text), words.colour});
  }
  return sentences;
}

}  // namespace orbelin
