// The short names that DOSBox, the emulator many BBS trees run in, gives host entries whose
// names DOS cannot hold, so that a configuration written inside the emulator (BULLET~1,
// SPITFI~2) names the same folders and files on the host.
//
// DOSBox keeps a host name that is already a DOS name, shown in upper case: no blank, a base of
// 1 to 8 characters before the first period and at most 3 after it. Every other entry gets
// PREFIX~N[.EXT]: PREFIX is the name without blanks and leading periods, up to its first period,
// in upper case, at most 6 characters (fewer when N has more than one digit, so that the base
// stays within 8); EXT is the first 3 characters after its last period, in upper case; N counts
// the entries of the folder that share the PREFIX, in the order the emulator read the folder
// (the host's listing order when it first looked; RESCAN in the emulator reads it afresh).
// Where one PREFIX of the folder begins another (AB and ABC, from "a b.txt" and "abc.defgh"),
// DOSBox's numbers depend on more than this rule: those names are not told for sure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orbelin {

// Whether `part` (a fitted, upper-case DOS name part) has the emulator's PREFIX~N[.EXT] form.
bool has_emulator_short_form(std::string_view part);

struct EmulatorName {
  std::string name;     // PREFIX~N[.EXT]; empty where the entry keeps its own name
  std::string prefix;   // its PREFIX
  bool certain = true;  // false where another PREFIX of the folder begins this one or it that
};

// For each of `entries` (one folder's, in the host's listing order), the name the emulator
// shows for it.
std::vector<EmulatorName> emulator_short_names(const std::vector<std::string>& entries);

}  // namespace orbelin
