#include "bulletin/bulletin_files.h"

#include <algorithm>
#include <string_view>

#include "textio/channels.h"
#include "textio/dos_name.h"

namespace orbelin {

std::string bulletin_base_name(const SiteConfig& config, Location where) {
  return joined_name(joined_name(config.bulletin_directory, "\\", where), config.bulletin_name,
                     where);
}

namespace {

constexpr int kFolderLine = 2;
constexpr int kBaseNameLine = 3;

bool holds_separator(std::string_view text) { return text.find_first_of("\\/") != text.npos; }

// Whether every part of the folder's name, a drive letter apart, is one a DOS name may hold.
bool folder_parts_allowed(std::string_view folder) {
  if (folder.size() >= 2 && folder[1] == ':') folder.remove_prefix(2);
  while (!folder.empty()) {
    const std::size_t end = std::min(folder.find_first_of("\\/"), folder.size());
    const std::string_view part = folder.substr(0, end);
    if (!part.empty() && part != "." && part != ".." && !fitted_part(part)) return false;
    folder.remove_prefix(std::min(end + 1, folder.size()));
  }
  return true;
}

// The lines of ORBELIN.CFG that a failure to open a bulletin comes from; none when it does not
// come from its name (a refusal of the host's: permissions, a lock, a full disk).
std::vector<int> lines_at_fault(const RunError& error, const SiteConfig& config) {
  const bool name_has_folders = holds_separator(config.bulletin_name);
  switch (error.number) {
    case kPathNotFound:
    case kDeviceUnavailable:
      // A folder or a drive is wrong: line 2's, unless line 3 names folders too.
      if (name_has_folders) return {kFolderLine, kBaseNameLine};
      return {kFolderLine};
    case kBadFileName:
      if (name_has_folders) return {kFolderLine, kBaseNameLine};
      if (!fitted_part(config.bulletin_name + ".BBS")) return {kBaseNameLine};
      if (!folder_parts_allowed(config.bulletin_directory)) return {kFolderLine};
      return {kFolderLine, kBaseNameLine};  // the two together are too long
    case kIllegalFunctionCall:
      return {kFolderLine, kBaseNameLine};  // joined, they are too long for a text
    default:
      return {};
  }
}

}  // namespace

void open_bulletins(const SiteConfig& config, Channels& channels) {
  try {
    const std::string base = bulletin_base_name(config);
    // The plain bulletin first: when its folder is missing the colour bulletin is never touched.
    channels.open_for_output(joined_name(base, ".BBS"), kPlainBulletinChannel);
    channels.open_for_output(joined_name(base, ".CLR"), kColourBulletinChannel);
  } catch (RunError& error) {
    std::vector<int> lines = lines_at_fault(error, config);
    if (!lines.empty()) blame_config_lines(error, std::move(lines), config);
    throw;
  }
}

std::vector<std::string> planned_bulletin_names(const SiteConfig& config) {
  // The lengths that open_bulletins' joins would refuse, checked first: then none of them raises.
  const std::size_t base_length =
      config.bulletin_directory.size() + 1 + config.bulletin_name.size();
  if (base_length + 4 > kLongestText) return {};
  const std::string base = bulletin_base_name(config);
  return {joined_name(base, ".BBS"), joined_name(base, ".CLR")};
}

}  // namespace orbelin
