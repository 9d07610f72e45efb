// Windows' path rules: drive and share roots, '\' written and '/' read between entries, and what
// depends on a current directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host_path.h"

namespace orbelin {
namespace {

// Feeds literal Windows paths to the path functions and compares the results as text, handing the
// working directory in as an argument. The tests go from recognising a root, through splitting and
// joining, to resolving paths that lack a drive, a root or both.
TEST(WindowsHostPath, RootsAndWhatIsAbsolute) {
  struct Case {
    std::string path, root;
  };
  for (const Case& c : std::vector<Case>{{"C:\\BBS\\SPITFIRE", "C:\\"},
                                         {"c:/bbs", "c:/"},
                                         {"\\\\server\\share\\BBS", "\\\\server\\share\\"},
                                         {"\\\\server\\share", "\\\\server\\share"},
                                         {"\\\\server", ""},
                                         {"\\BBS", ""},
                                         {"C:BBS", ""},
                                         {"BBS", ""}}) {
    // The root is expected as spelled: `c:/` keeps its lower case and its slash, and a share ends
    // in a backslash when the path has one there.
    EXPECT_EQ(host_path_root(c.path), c.root) << c.path;
    EXPECT_EQ(is_absolute_host_path(c.path), !c.root.empty()) << c.path;
  }
}

TEST(WindowsHostPath, PartsJoinsFoldersAndEntries) {
  EXPECT_EQ(host_path_parts("c:\\BBS//SPITFIRE\\"),
            (std::vector<std::string>{"C:", "BBS", "SPITFIRE"}));
  EXPECT_EQ(host_path_parts("\\\\server\\share\\BBS"),
            (std::vector<std::string>{"\\\\server\\share", "BBS"}));
  EXPECT_EQ(host_path_of_parts({"C:", "BBS", "SPITFIRE"}), "C:\\BBS\\SPITFIRE");
  // A lone drive gets its backslash back, because `D:` by itself would mean that drive's current
  // directory.
  EXPECT_EQ(host_path_of_parts({"D:"}), "D:\\");
  EXPECT_EQ(joined_host_path("C:\\", "BBS"), "C:\\BBS");
  EXPECT_EQ(joined_host_path("C:\\BBS", "ORBELIN.CFG"), "C:\\BBS\\ORBELIN.CFG");
  EXPECT_EQ(host_folder_of("C:\\BBS\\ORBELIN.CFG"), "C:\\BBS");
  EXPECT_EQ(host_folder_of("C:\\ORBELIN.CFG"), "C:\\");
  EXPECT_EQ(host_entry_name("C:\\BBS/ORBELIN.CFG"), "ORBELIN.CFG");
}

TEST(WindowsHostPath, RelativePathsAgainstTheWorkingDirectory) {
  const std::string here = "C:\\BBS";
  EXPECT_EQ(absolute_host_path("STATS.HTM", here), "C:\\BBS\\STATS.HTM");
  EXPECT_EQ(absolute_host_path("\\WWW\\STATS.HTM", here), "C:\\WWW\\STATS.HTM");
  // `C:WWW` is on the drive of `here` and lands below it; for `D:WWW`, `here` says nothing, so the
  // drive's root stands in.
  EXPECT_EQ(absolute_host_path("C:WWW", here), "C:\\BBS\\WWW");
  EXPECT_EQ(absolute_host_path("D:WWW", here), "D:\\WWW");
  EXPECT_EQ(absolute_host_path("E:\\WWW", here), "E:\\WWW");
  EXPECT_EQ(unmapped_drive_root("D:\\BBS"), "D:\\");
}

}  // namespace
}  // namespace orbelin
