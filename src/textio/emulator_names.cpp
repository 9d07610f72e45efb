/*
 * Works out one folder's short names in two passes. The first takes the entries in order, leaves
 * an empty result for a name that already fits and numbers the others per prefix. The second needs
 * the finished set of prefixes, since a later entry can make an earlier name uncertain.
 */
#include "textio/emulator_names.h"

#include <algorithm>
#include <map>

namespace orbelin {

namespace {

constexpr std::size_t kLongestBase = 8;
constexpr std::size_t kLongestExtension = 3;
constexpr std::size_t kLongestPrefix = 6;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

bool keeps_own_name(std::string_view name) {
  if (name.find(' ') != std::string_view::npos) return false;
  const std::size_t period = std::min(name.find('.'), name.size());
  // Counts everything after the first period, later periods included: "a.b.c" gives 3 and fits,
  // "a.tar.gz" gives 6 and does not.
  const std::size_t extension = period < name.size() ? name.size() - period - 1 : 0;
  return period >= 1 && period <= kLongestBase && extension <= kLongestExtension;
}

struct Shortened {
  std::string prefix;
  std::string extension;
};

Shortened shortened(std::string_view name) {
  std::string kept;
  for (const char c : name) {
    if (c != ' ') kept += c;
  }
  // With periods alone, the search gives npos and the erase empties the string, so the prefix is
  // empty too.
  kept.erase(0, kept.find_first_not_of('.'));
  const std::size_t first = std::min(kept.find('.'), kept.size());
  const std::size_t last = kept.rfind('.');
  Shortened result{upper(std::string_view(kept).substr(0, std::min(first, kLongestPrefix))), ""};
  if (last != std::string::npos) {
    result.extension = upper(std::string_view(kept).substr(last + 1, kLongestExtension));
  }
  return result;
}

}  // namespace

bool has_emulator_short_form(std::string_view part) {
  const std::size_t period = std::min(part.find('.'), part.size());
  const std::string_view base = part.substr(0, period);
  const std::size_t tilde = base.find('~');
  if (tilde == std::string_view::npos || tilde == 0 || tilde + 1 == base.size()) return false;
  return std::all_of(base.begin() + static_cast<std::ptrdiff_t>(tilde) + 1, base.end(), is_digit);
}

std::vector<EmulatorName> emulator_short_names(const std::vector<std::string>& entries) {
  std::vector<EmulatorName> names;
  std::map<std::string, int> taken;  // how many entries so far share each prefix
  for (const std::string& entry : entries) {
    if (keeps_own_name(entry)) {
      names.emplace_back();
      continue;
    }
    const Shortened parts = shortened(entry);
    const std::string number = "~" + std::to_string(++taken[parts.prefix]);
    // "~1" leaves room for 6 prefix characters, "~10" for 5: BULLET becomes BULLE~10. The uncut
    // prefix is stored beside it for the comparison below.
    EmulatorName name{parts.prefix.substr(0, kLongestBase - std::min(kLongestBase, number.size())),
                      parts.prefix};
    name.name += number;
    if (!parts.extension.empty()) name.name += "." + parts.extension;
    names.push_back(std::move(name));
  }
  for (EmulatorName& name : names) {
    for (const auto& [prefix, count] : taken) {
      // Comparing only the shorter length catches both directions: AB and ABC agree in 2
      // characters, so the names under either lose their certainty.
      const std::size_t shorter = std::min(prefix.size(), name.prefix.size());
      if (!name.name.empty() && prefix != name.prefix &&
          prefix.compare(0, shorter, name.prefix, 0, shorter) == 0) {
        name.certain = false;
      }
    }
  }
  return names;
}

}  // namespace orbelin
