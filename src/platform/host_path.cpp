/*
 * Splits a path into its names in one forward pass, copying each.
 */
#include "platform/host_path.h"

#include <algorithm>

namespace orbelin {

std::vector<std::string> host_path_parts(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    // Without another slash, npos becomes the path's size.
    const std::size_t end = std::min(path.find('/', i), path.size());
    if (end > i) parts.emplace_back(path.substr(i, end - i));
    i = end + 1;
  }
  return parts;
}

}  // namespace orbelin
