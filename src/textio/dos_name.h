// DOS file names, as the program builds them, and how they land on the host file system.
//
// A name is [drive ":"] [separator] part {separator part}; "\" and "/" both separate, and empty
// parts (a doubled or trailing separator) are skipped.
//  - Drives: without mappings (drive_map.h), C: is the only drive. Its root is the host root "/"
//    and its current directory is the host working directory; a name without a drive letter
//    means C:. A mapped drive's root is its host directory. The current drive is the mapped
//    drive whose root holds the working directory (the deepest such root), and its current
//    directory is the working directory; with the working directory outside every mapped drive
//    it is C:, whose current directory is then the working directory as without mappings. Any
//    other mapped drive stands at its root.
//  - A remainder starting with a separator starts at the root of its drive; any other hangs below
//    the drive's current directory. On an unmapped C: the working directory's own parts are
//    taken exactly as the host spells them: never checked, fitted or counted.
//  - Each part: a-z become A-Z; "." stays where it is, ".." goes up one level (on a mapped drive
//    it stays at the drive's root, so that no name leaves the drive); every other part
//    is fitted to 8.3: a period is put before a ninth character that follows eight without a
//    period, and an extension keeps its first three characters. Blanks at the end of the base
//    name or of the extension are padding, as in a DOS directory entry, and are dropped.
//
// Refusals:
//  - 52: the empty name.
//  - 64: a byte below 32, '"', any of +,:;<=>[]|*? (bar the colon after a drive letter), two
//    periods in one part (counting one put in by fitting), a part that begins with one or two
//    periods and goes on with other characters, a part of blanks only, ".." above the root of an
//    unmapped C:, or a resolved name longer than 129 characters. The length counted is that of
//    "C:\" followed by the fitted parts below the drive's root, joined by "\". On a mapped drive
//    that is the whole name the BBS sees, its current directory's levels included (each as long
//    as its fitted form). On an unmapped C: it is the parts the name itself places below the
//    directory it starts in: for a name starting at the root the whole resolved name; for a
//    relative name the working directory counts as nothing, so a deep working directory never
//    makes an ordinary name fail.
//  - 68: an unmapped drive other than C: when its current directory is needed (no separator after
//    it). Such a drive letter followed by a separator raises 76 ("Path not found") when the name
//    is placed on the host: there is no such drive, so there is no such path.
//  - Device names: KYBD SCRN CONS COM1 COM2 LPT1 LPT2 LPT3 PIPE as the first four characters
//    (either case) with a colon fifth are recognised, not refused; the caller raises 68.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_files.h"
#include "textio/drive_map.h"

namespace orbelin {

// A name resolved against the working directory, before its parts are matched on the host.
struct DosPath {
  bool device = false;             // a device name: nothing else is set
  bool other_drive = false;        // an unmapped drive other than C:: nothing else is set
  std::string base;                // host directory the parts hang below: "/" or an absolute path
  std::vector<std::string> parts;  // fitted, upper-case parts below `base`, in order
};

// Resolves `name` against `working_directory` (an absolute host path; empty when unknown, which
// makes a relative name on an unmapped C: raise 76) and the mapped `drives`. Raises 52, 64 and
// 68 as listed above.
DosPath resolve_dos_name(std::string_view name, std::string_view working_directory,
                         const DriveMap& drives = {}, Location where = Location::current());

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

// The longest text the program holds, a joined name included.
inline constexpr std::size_t kLongestText = 32767;

// `head` followed by `tail`, for a name the program builds from a configuration line and a fixed
// part ("\CALLERS.LOG", ".BBS"). Raises 5 when the joined text is longer than 32,767
// characters, the longest text the program holds, before any name rule looks at it.
std::string joined_name(std::string_view head, std::string_view tail,
                        Location where = Location::current());

}  // namespace orbelin
