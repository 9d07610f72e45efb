// DOS file names, as the program builds them, and how they land on the host file system.
//
// A name is [drive ":"] [separator] part {separator part}; "\" and "/" both separate, and empty
// parts (a doubled or trailing separator) are skipped.
//  - Drive C: is the only drive. Its root is the host root "/" and its current directory is the
//    host working directory; a name without a drive letter means C:.
//  - A remainder starting with a separator starts at the root; any other hangs below the working
//    directory, whose own parts are taken exactly as the host spells them: never checked, fitted
//    or counted.
//  - Each part: a-z become A-Z; "." stays where it is, ".." goes up one level; every other part
//    is fitted to 8.3: a period is put before a ninth character that follows eight without a
//    period, and an extension keeps its first three characters. Blanks at the end of the base
//    name or of the extension are padding, as in a DOS directory entry, and are dropped.
//
// Refusals:
//  - 52: the empty name.
//  - 64: a byte below 32, '"', any of +,:;<=>[]|*? (bar the colon after a drive letter), two
//    periods in one part (counting one put in by fitting), a part that begins with one or two
//    periods and goes on with other characters, a part of blanks only, ".." above the root, or a
//    resolved name longer than 129 characters. The length counted is that of "C:\" followed by the
//    fitted parts that the name itself places below the directory it starts in, joined by "\":
//    for a name starting at the root that is the whole resolved name; for a relative name the
//    working directory counts as nothing, so a deep working directory never makes an ordinary
//    name fail.
//  - 68: another drive letter when its current directory is needed (no separator after it).
//    Another drive letter followed by a separator raises 76 ("Path not found") when the name is
//    placed on the host: there is no such drive, so there is no such path.
//  - Device names: KYBD SCRN CONS COM1 COM2 LPT1 LPT2 LPT3 PIPE as the first four characters
//    (either case) with a colon fifth are recognised, not refused; the caller raises 68.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_files.h"

namespace orbelin {

// A name resolved against the working directory, before its parts are matched on the host.
struct DosPath {
  bool device = false;             // a device name: nothing else is set
  bool other_drive = false;        // a drive other than C:, from its root: nothing else is set
  std::string base;                // host directory the parts hang below: "/" or an absolute path
  std::vector<std::string> parts;  // fitted, upper-case parts below `base`, in order
};

// Resolves `name` against `working_directory` (an absolute host path; empty when unknown, which
// makes a relative name raise 76). Raises 52, 64 and 68 as listed above.
DosPath resolve_dos_name(std::string_view name, std::string_view working_directory,
                         Location where = Location::current());

// The 8.3 form of one name part (upper case, fitted, padding dropped), or nothing when the part
// is refused or is "." or "..". Host entry names are put through it too, so that a long host name
// is reachable by its fitted form.
std::optional<std::string> fitted_part(std::string_view part);

// Places a resolved name on the host and returns its host path. Each part is matched against
// the entries of its directory: the entry spelled exactly like it, else the one entry equal to
// it ignoring case, else, for a directory part only, the one entry whose own fitted name equals
// it; several candidates of the same rank mean no match. The last part, the file, is never
// matched by a fitted long name, and one that matches nothing keeps its fitted, upper-case
// spelling (the name of a file to create). Raises 76 when the drive is not C:, or a directory
// part matches nothing or is not a directory.
std::string locate_on_host(const DosPath& path, HostFiles& host,
                           Location where = Location::current());

// `head` followed by `tail`, for a name the program builds from a configuration line and a fixed
// part ("\CALLERS.LOG", ".BBS"). Raises 5 when the joined text is longer than 32,767
// characters, the longest text the program holds, before any name rule looks at it.
std::string joined_name(std::string_view head, std::string_view tail,
                        Location where = Location::current());

}  // namespace orbelin
