// Host paths as strings: the one piece of path handling that every host shares.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orbelin {

// The names between the '/' of a host path, in order, without empty ones: "/srv//bbs/" gives
// "srv" and "bbs". Never raises (bar running out of memory).
std::vector<std::string> host_path_parts(std::string_view path);

}  // namespace orbelin
