/*
 * Walks the event table and the numbers-file lines side by side to make a coloured sentence for
 * each shown event.
 */
#include "bulletin/statistic_sentences.h"

#include <utility>

namespace orbelin {

std::vector<StatisticSentence> statistic_sentences(std::span<const Event> table,
                                                   std::span<const std::string> slots) {
  std::vector<StatisticSentence> sentences;
  std::size_t slot = 2;
  for (const Event& event : table) {
    // A hidden event has no line in `slots`, so it must be passed over without advancing `slot`,
    // or later sentences would take the wrong counts.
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
