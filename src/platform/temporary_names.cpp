/*
 * Makes and recognises temporary names: a prefix joined to fresh digits names a new file, and the
 * same prefix later picks out leftovers.
 */
#include "platform/temporary_names.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>

namespace orbelin {

std::string temporary_prefix(const std::string& final_name) {
  constexpr std::size_t kLongestEntryName = 255;
  // 255 - 1 - 9 - 12 leaves 233 bytes for the final name.
  const std::size_t room = kLongestEntryName - 1 - kTemporaryMark.size() - kRandomDigits;
  return "." + final_name.substr(0, room) + std::string(kTemporaryMark);
}

std::string random_digits() {
  // Seeded once, at the first call; later calls continue the sequence.
  static std::mt19937_64 generator([] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device() ^
           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string digits;
  std::uint64_t value = generator();
  // Lowest four bits first; twelve digits use 48 of the 64 bits.
  for (std::size_t i = 0; i < kRandomDigits; ++i, value >>= 4) digits += kHex[value & 15];
  return digits;
}

bool is_temporary_name(std::string_view name, std::string_view prefix) {
  // Equal length leaves exactly twelve characters for the digit test below.
  if (name.size() != prefix.size() + kRandomDigits || name.substr(0, prefix.size()) != prefix) {
    return false;
  }
  return std::all_of(name.begin() + prefix.size(), name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace orbelin
