// What every host's files share about the temporary files that outputs are written to before
// they take their final names: the one exact form of their names, and the record of those being
// written, for the handler of an ending signal to remove. Only the hosts' host files include this.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace orbelin {

// The temporary name beside an output's final name: a leading dot, the final name, the mark and
// twelve random lower-case hex digits.
inline constexpr std::string_view kTemporaryMark = ".orbelin-";
inline constexpr std::size_t kRandomDigits = 12;

// The name up to its digits. For a final name too long to take the mark and the digits within
// the longest entry name (255), only as much of it as fits.
std::string temporary_prefix(const std::string& final_name);

// Twelve random lower-case hex digits.
std::string random_digits();

// Exactly the form this program writes: the prefix, then twelve lower-case hex digits.
bool is_temporary_name(std::string_view name, std::string_view prefix);

// The temporaries being written, each a `Name` (the host's way to reach one: a folder handle and
// a name, a path) owned by its output, in slots that a signal handler may read at any moment.
template <typename Name>
class TemporaryRecord {
 public:
  static_assert(std::atomic<const Name*>::is_always_lock_free);

  void track(const Name* temporary) {
    for (auto& slot : slots_) {
      const Name* empty = nullptr;
      if (slot.compare_exchange_strong(empty, temporary)) return;
    }
    // More outputs open at once than slots: this one is left behind if a signal stops the run.
  }

  void untrack(const Name* temporary) {
    for (auto& slot : slots_) {
      const Name* held = temporary;
      if (slot.compare_exchange_strong(held, nullptr)) return;
    }
  }

  // The slots, each holding a temporary or nothing.
  const std::atomic<const Name*>* begin() const { return slots_; }
  const std::atomic<const Name*>* end() const { return slots_ + kSlots; }

 private:
  static constexpr std::size_t kSlots = 16;
  std::atomic<const Name*> slots_[kSlots] = {};
};

}  // namespace orbelin
