#include "textio/dos_name.h"

#include <algorithm>
#include <array>

#include "platform/run_error.h"
#include "textio/emulator_names.h"

namespace orbelin {

namespace {

constexpr std::size_t kLongestName = 129;
// kLongestText, the longest text the program holds: dos_name.h.
constexpr std::array<std::string_view, 9> kDevices = {"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                                      "LPT1", "LPT2", "LPT3", "PIPE"};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = upper(c);
  return result;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_refused(char c) {
  constexpr std::string_view kRefused = "\"+,:;<=>[]|*?";
  return static_cast<unsigned char>(c) < 32 || kRefused.find(c) != std::string_view::npos;
}

bool is_device_name(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return false;
  const std::string head = upper(name.substr(0, 4));
  for (const std::string_view device : kDevices) {
    if (head == device) return true;
  }
  return false;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// Drops blanks that stand before a period or at the end: DOS pads names and extensions with them.
std::string without_padding(std::string_view part) {
  std::string result;
  std::size_t i = 0;
  while (i < part.size()) {
    if (part[i] == ' ') {
      const std::size_t next = part.find_first_not_of(' ', i);
      if (next == std::string_view::npos || part[next] == '.') {
        i = next == std::string_view::npos ? part.size() : next;
        continue;
      }
    }
    result += part[i++];
  }
  return result;
}

std::string trimmed_right(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
}

enum class PartKind { kName, kCurrent, kParent, kRefused };

struct Part {
  PartKind kind;
  std::string name;  // kRefused: the rule the part breaks, for the failure line
};

// The character as a failure line shows it: '+', or $'\001' for a control byte.
std::string shown_character(char c) { return quoted_name(std::string_view(&c, 1)); }

std::string refused_character(std::string_view part, char c) {
  return "the part " + quoted_name(part) + " holds " + shown_character(c) +
         ", which a DOS name may not hold";
}

Part read_part(std::string_view raw) {
  std::string part = upper(without_padding(raw));
  for (const char c : part) {
    if (is_refused(c)) return {PartKind::kRefused, refused_character(raw, c)};
  }
  if (part == ".") return {PartKind::kCurrent, {}};
  if (part == "..") return {PartKind::kParent, {}};
  if (part.empty()) return {PartKind::kRefused, "the part " + quoted_name(raw) + " is blanks only"};
  if (part[0] == '.') {
    return {PartKind::kRefused, "the part " + quoted_name(raw) + " begins with a period"};
  }
  std::size_t period = part.find('.');
  if (part.size() > 8 && (period == std::string::npos || period > 8)) {
    part.insert(8, ".");
    period = 8;
  }
  if (period != std::string::npos && part.find('.', period + 1) != std::string::npos) {
    const bool fitted = upper(without_padding(raw)) != part;
    return {PartKind::kRefused,
            "the part " + quoted_name(raw) +
                (fitted ? " becomes " + quoted_name(part) +
                              " when fitted to 8.3 (a period before its ninth character), "
                              "which holds two periods"
                        : " holds two periods") +
                ": a DOS name is at most eight characters, a period and three"};
  }
  if (period == std::string::npos) return {PartKind::kName, part};
  const std::string base = trimmed_right(std::string_view(part).substr(0, period));
  // Eight blanks and more: fitting puts the period after blanks only, and the name would begin
  // with it.
  if (base.empty()) {
    return {PartKind::kRefused, "the part " + quoted_name(raw) + " would begin with its period"};
  }
  const std::string extension = trimmed_right(std::string_view(part).substr(period + 1, 3));
  return {PartKind::kName, extension.empty() ? base : base + "." + extension};
}

std::string joined_host_path(std::string_view directory, const std::vector<std::string>& parts) {
  std::string path(directory);
  for (const std::string& part : parts) path = orbelin::joined_host_path(path, part);
  return path;
}

// A host directory's own name as the emulator shows it: fitted when it fits, else as it is.
std::size_t shown_length(const std::string& host_part) {
  const std::optional<std::string> fitted = fitted_part(host_part);
  return fitted ? fitted->size() : host_part.size();
}

// The length of the name the BBS sees: "C:\", then the directories of `levels` (host entries
// below the drive's root) and the fitted `parts`, joined by "\".
std::size_t counted_length(const std::vector<std::string>& levels,
                           const std::vector<std::string>& parts) {
  std::size_t length = std::string_view("C:\\").size();
  for (const std::string& level : levels) length += shown_length(level);
  for (const std::string& part : parts) length += part.size();
  const std::size_t count = levels.size() + parts.size();
  if (count > 1) length += count - 1;
  return length;
}

// Raises 64 for a name of `length` characters, as counted_length counts them, on `drive`.
void refuse_longer_than_allowed(char drive, std::size_t length, Location where) {
  if (length <= kLongestName) return;
  raise_error(kBadFileName, where, "",
              "the name comes to " + std::to_string(length) + " characters as a DOS name (" +
                  std::string(1, drive) + ":\\ and its fitted parts); at most " +
                  std::to_string(kLongestName) + " are allowed");
}

// Calls `take` with each part of `rest` that names something or is "..", in order; "." and empty
// parts are skipped. Raises 64 for a refused part.
template <typename Take>
void for_each_part(std::string_view rest, Location where, Take&& take) {
  std::size_t i = 0;
  while (i < rest.size()) {
    std::size_t end = i;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    if (end > i) {
      Part part = read_part(rest.substr(i, end - i));
      if (part.kind == PartKind::kRefused)
        raise_error(kBadFileName, where, "", std::move(part.name));
      if (part.kind != PartKind::kCurrent) take(part);
    }
    i = end + 1;
  }
}

// The drive the working directory is on: the mapped drive whose root holds it (the deepest root
// when several do), with the working directory's host entries below that root; otherwise C:.
struct CurrentDrive {
  char letter = 'C';
  bool mapped = false;
  std::vector<std::string> levels;
};

CurrentDrive current_drive(const DriveMap& drives, std::string_view working_directory) {
  CurrentDrive current;
  if (!is_absolute_host_path(working_directory)) return current;
  const std::vector<std::string> directory = host_path_parts(working_directory);
  std::optional<std::size_t> deepest;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string* root = drives.root(letter);
    if (root == nullptr) continue;
    const std::vector<std::string> root_parts = host_path_parts(*root);
    if (root_parts.size() > directory.size() ||
        !std::equal(root_parts.begin(), root_parts.end(), directory.begin()) ||
        (deepest && root_parts.size() <= *deepest)) {
      continue;
    }
    deepest = root_parts.size();
    current.letter = letter;
    current.mapped = true;
    current.levels.assign(directory.begin() + static_cast<std::ptrdiff_t>(root_parts.size()),
                          directory.end());
  }
  return current;
}

// `rest` on a mapped drive, starting in `levels` below its root: ".." goes up a level and stays
// at the root, as DOS does, so no name leaves the drive; the length counts from the root.
DosPath on_mapped_drive(std::string_view rest, char drive, const std::string& root,
                        std::vector<std::string> levels, Location where) {
  DosPath path;
  for_each_part(rest, where, [&](Part& part) {
    if (part.kind == PartKind::kName) {
      path.parts.push_back(std::move(part.name));
    } else if (!path.parts.empty()) {
      path.parts.pop_back();
    } else if (!levels.empty()) {
      levels.pop_back();
    }
  });
  refuse_longer_than_allowed(drive, counted_length(levels, path.parts), where);
  path.base = joined_host_path(root, levels);
  return path;
}

// The entry that the emulator shows as `part` (PREFIX~N.EXT): the one entry given that PREFIX
// and EXT, else the one the rule numbers N, by the folder's listing order. Where the number
// cannot be told for sure, none, with the entries it may stand for in `alike`.
std::optional<std::string> entry_the_emulator_names(const std::vector<std::string>& entries,
                                                    const std::string& part,
                                                    std::vector<std::string>& alike) {
  const auto without_number = [](const std::string& name) {
    return name.substr(0, name.find('~')) + name.substr(std::min(name.find('.'), name.size()));
  };
  const std::vector<EmulatorName> names = emulator_short_names(entries);
  std::optional<std::string> numbered;
  bool certain = true;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (names[i].name.empty() || without_number(names[i].name) != without_number(part)) continue;
    alike.push_back(entries[i]);
    if (names[i].name == part) {
      numbered = entries[i];
      certain = names[i].certain;
    }
  }
  if (alike.size() == 1 || (numbered && certain)) {
    std::optional<std::string> found = alike.size() == 1 ? alike.front() : numbered;
    alike.clear();
    return found;
  }
  if (alike.size() < 2) alike.clear();
  return std::nullopt;
}

// Whether a host entry whose long name fits to a part may stand for it: for directories only.
enum class Fitting { kAllowed, kRefused };

// The host entry of `directory` that the fitted `part` names, if exactly one does, spelled as
// the folder lists it: on a host (or a folder) that ignores case, the part spelled exactly may
// open an entry spelled otherwise, which then is the entry's name. `exact_kind` is what the part
// spelled exactly names there. Entries that match only ignoring case, when there are several,
// go to `alike`.
std::optional<std::string> matching_entry(HostFiles& host, const std::string& directory,
                                          const std::string& part, EntryKind exact_kind,
                                          Fitting fitting, std::vector<std::string>& alike) {
  std::optional<std::string> fitted;
  int fitted_count = 0;
  alike.clear();
  const std::vector<std::string> entries = host.list_directory(directory);
  for (const std::string& entry : entries) {
    if (entry == part) return entry;
    if (equal_ignoring_case(entry, part)) {
      alike.push_back(entry);
    } else if (fitting == Fitting::kAllowed && fitted_part(entry) == part) {
      ++fitted_count;
      fitted = entry;
    }
  }
  if (alike.size() == 1) return std::move(alike.front());
  if (!alike.empty()) return std::nullopt;
  // Spelled exactly, but not listed: a folder that this user may search but not read.
  if (exact_kind != EntryKind::kMissing) return part;
  if (has_emulator_short_form(part)) return entry_the_emulator_names(entries, part, alike);
  return fitted_count == 1 ? fitted : std::nullopt;
}

// Why no entry stands for a part: none, several that differ only in case, or several that the
// emulator's name may stand for.
std::string no_entry_reason(const std::string& part, const std::vector<std::string>& alike) {
  if (alike.empty()) return "No such file or directory";
  if (has_emulator_short_form(part)) {
    std::string reason = "the emulator's name " + part + " stands for one of ";
    for (std::size_t i = 0; i < alike.size(); ++i) {
      reason += (i > 0 ? ", " : "") + quoted_name(alike[i]);
    }
    return reason + ", by the order it read the folder: name it by its own name";
  }
  std::string reason = "the folder holds ";
  for (std::size_t i = 0; i < alike.size(); ++i) {
    if (i > 0) reason += i + 1 == alike.size() ? " and " : ", ";
    reason += quoted_name(alike[i]);
  }
  return reason + ", which differ only in case: rename all but one";
}

}  // namespace

std::optional<std::string> fitted_part(std::string_view part) {
  Part read = read_part(part);
  if (read.kind != PartKind::kName) return std::nullopt;
  return std::move(read.name);
}

DosPath resolve_dos_name(std::string_view name, std::string_view working_directory,
                         const DriveMap& drives, Location where) {
  if (name.empty()) raise_error(kBadFileNameOrNumber, where);
  DosPath path;
  if (is_device_name(name)) {
    path.device = true;
    return path;
  }
  const CurrentDrive current = current_drive(drives, working_directory);
  char drive = current.letter;
  std::string_view rest = name;
  if (name.size() >= 2 && name[1] == ':') {
    if (is_refused(name[0])) {
      raise_error(kBadFileName, where, "",
                  "the drive letter " + shown_character(name[0]) + " is not a letter");
    }
    drive = upper(name[0]);
    rest.remove_prefix(2);
  }
  for (std::size_t at = 0; at < rest.size(); ++at) {
    if (is_refused(rest[at])) {
      std::size_t begin = at, end = at;
      while (begin > 0 && !is_separator(rest[begin - 1])) --begin;
      while (end < rest.size() && !is_separator(rest[end])) ++end;
      raise_error(kBadFileName, where, "",
                  refused_character(rest.substr(begin, end - begin), rest[at]));
    }
  }
  const bool from_root = !rest.empty() && is_separator(rest[0]);
  const bool in_working_directory = !from_root && drive == current.letter;
  const std::string* root = drives.root(drive);
  // Run outside every mapped drive, a relative name on C: starts in the working directory as
  // without mappings.
  if (root != nullptr && !(in_working_directory && !current.mapped)) {
    // A drive other than the current one stands at its root, as an emulator's drive does until
    // a program changes its directory.
    return on_mapped_drive(rest, drive, *root,
                           in_working_directory ? current.levels : std::vector<std::string>(),
                           where);
  }
  if (drive != 'C' && !from_root) raise_error(kDeviceUnavailable, where);

  std::size_t levels_up = 0;  // ".." parts that climb out of the working directory
  for_each_part(rest, where, [&](Part& part) {
    if (part.kind == PartKind::kName) {
      path.parts.push_back(std::move(part.name));
    } else if (!path.parts.empty()) {
      path.parts.pop_back();
    } else if (from_root) {
      raise_error(kBadFileName, where, "", "'..' climbs above the root");
    } else {
      ++levels_up;
    }
  });
  refuse_longer_than_allowed(drive, counted_length({}, path.parts), where);
  if (drive != 'C') {
    path.other_drive = true;
    path.parts.clear();
    return path;
  }
  if (from_root) {
    path.base = unmapped_drive_root(working_directory);
    return path;
  }
  if (!is_absolute_host_path(working_directory)) {
    raise_error(kPathNotFound, where);
  }
  std::vector<std::string> base = host_path_parts(working_directory);
  if (levels_up > base.size()) raise_error(kBadFileName, where, "", "'..' climbs above the root");
  base.resize(base.size() - levels_up);
  path.base = host_path_of_parts(base);
  return path;
}

std::string locate_on_host(const DosPath& path, HostFiles& host, Location where) {
  if (path.other_drive) raise_error(kPathNotFound, where, "", "no such drive (not mapped)");
  std::string directory = path.base;
  if (path.parts.empty()) return directory;
  std::vector<std::string> alike;
  for (std::size_t i = 0; i + 1 < path.parts.size(); ++i) {
    const EntryKind exact_kind = host.entry_kind(joined_host_path(directory, path.parts[i]));
    const std::optional<std::string> entry =
        matching_entry(host, directory, path.parts[i], exact_kind, Fitting::kAllowed, alike);
    if (!entry) {
      raise_error(kPathNotFound, where, joined_host_path(directory, path.parts[i]),
                  no_entry_reason(path.parts[i], alike));
    }
    const bool exact = *entry == path.parts[i];
    directory = joined_host_path(directory, *entry);
    if ((exact ? exact_kind : host.entry_kind(directory)) != EntryKind::kDirectory) {
      raise_error(kPathNotFound, where, directory, "Not a directory");
    }
  }
  // The file itself is found by its own spelling only: were long names fitted here too, a
  // sysop's ORBELIN.SOP_2023 or STATS.BBS~ would stand for a missing ORBELIN.SOP or STATS.BBS
  // and be overwritten, and CALLERS.LOGS would be read as the log.
  const std::string& last = path.parts.back();
  const EntryKind exact_kind = host.entry_kind(joined_host_path(directory, last));
  const std::optional<std::string> file =
      matching_entry(host, directory, last, exact_kind, Fitting::kRefused, alike);
  if (!file && !alike.empty() && has_emulator_short_form(last)) {
    raise_error(kPathNotFound, where, joined_host_path(directory, last),
                no_entry_reason(last, alike));
  }
  return joined_host_path(directory, file.value_or(last));
}

std::string joined_name(std::string_view head, std::string_view tail, Location where) {
  if (head.size() + tail.size() > kLongestText) {
    raise_error(kIllegalFunctionCall, where, "", "the name is longer than 32,767 characters");
  }
  std::string name;
  name.reserve(head.size() + tail.size());
  name.append(head).append(tail);
  return name;
}

}  // namespace orbelin
