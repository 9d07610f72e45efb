/*
 * Lays a BbsTree out on disk or in a memory host. Both overloads of lay_out_bbs hand each_part two
 * callbacks that add their own prefix; each_part alone decides which parts exist and makes a
 * folder before the file that goes into it.
 */
#include "support/bbs_tree.h"

#include <functional>

#include "support/crlf_lines.h"

namespace orbelin::testing {

namespace {

// Calls `make_folder` and `put` for each folder and file of the tree, by path below its top.
void each_part(const BbsTree& tree, const std::function<void(const std::string&)>& make_folder,
               const std::function<void(const std::string&, const std::string&)>& put) {
  if (tree.config) put("ORBELIN.CFG", *tree.config);
  if (!tree.log_folder.empty()) make_folder(tree.log_folder);
  if (tree.log)
    put(tree.log_folder.empty() ? "CALLERS.LOG" : tree.log_folder + "/CALLERS.LOG", *tree.log);
  if (!tree.bulletin_folder.empty()) make_folder(tree.bulletin_folder);
}

}  // namespace

std::string BbsConfig::text() const {
  return crlf_text({log_directory, bulletin_directory, bulletin_name, bbs_name, sysop_first_name,
                    sysop_last_name});
}

void lay_out_bbs(const TempDir& dir, const BbsTree& tree, const std::string& top) {
  // With top "A" the default log lands at "A/BBS/CALLERS.LOG"; an empty top adds no slash, so
  // paths stay relative to `dir`.
  const std::string prefix = top.empty() ? "" : top + "/";
  if (!top.empty()) dir.make_directory(top);
  each_part(
      tree, [&](const std::string& folder) { dir.make_directory(prefix + folder); },
      [&](const std::string& file, const std::string& bytes) { dir.write(prefix + file, bytes); });
}

void lay_out_bbs(MemoryHostFiles& host, const BbsTree& tree, const std::string& top) {
  // Unlike the overload above, `top` must not be empty here, as it is joined with "/"
  // unconditionally.
  host.add_directory(top);
  host.set_working_directory(top);
  each_part(
      tree, [&](const std::string& folder) { host.add_directory(top + "/" + folder); },
      [&](const std::string& file, const std::string& bytes) {
        host.add_file(top + "/" + file, bytes);
      });
}

}  // namespace orbelin::testing
