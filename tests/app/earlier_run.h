// The BBS tree of the end-to-end runs (support/bbs_tree.h) with the outputs of an earlier run in
// it, and what each output holds after a run.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/bbs_tree.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace orbelin::testing {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

inline const std::string kStartLine = ">>> This callers log was started at 12:34:56 01-02-93.\r\n";
inline const std::string kLog = kStartLine +
                                "CALLER #1 JOHN SMITH at 2400 baud.\r\n"
                                "ANSI Color Graphics Selected!\r\n"
                                "Downloaded FILE.ZIP\r\n"
                                "CALLER #2 ANN JONES at 9600 baud.\r\n"
                                "Public msg entered\r\n";

// The four outputs, relative to the run directory.
inline const std::vector<std::string> kOutputs = {"ORBELIN.BBS", "ORBELIN.SOP", "BULL/STATS.BBS",
                                                  "BULL/STATS.CLR"};

inline std::string earlier(const std::string& output) { return "earlier " + output + "\r\n"; }

// Each output's permission bits, all different and all open to writing by anyone; when the tests
// run as root the outputs belong to nobody, so that a run must carry owners over too.
inline const std::vector<mode_t> kOutputModes = {0666, 0646, 0626, 0662};
constexpr uid_t kOutputOwner = 65534;
constexpr uid_t kNobody = 65534;

// A BBS tree as a sysop keeps it: the configuration, the log in BBS, the bulletin folder BULL
// (whatever folders the configuration names), and the outputs of an earlier run. Everything is
// open to every user, so a run as nobody meets only the fault made for it.
inline void lay_out(const TempDir& bbs, const BbsConfig& config = {},
                    const std::string& log = kLog) {
  lay_out_bbs(bbs, {.config = config.text(), .log = log, .bulletin_folder = "BULL"});
  for (const std::string& output : kOutputs) bbs.write(output, earlier(output));
  for (const auto& entry : fs::recursive_directory_iterator(bbs.path())) {
    fs::permissions(entry.path(), entry.is_directory()
                                      ? fs::perms::all
                                      : fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read | fs::perms::group_write |
                                            fs::perms::others_read | fs::perms::others_write);
  }
  fs::permissions(bbs.path(), fs::perms::all);
  for (std::size_t i = 0; i < kOutputs.size(); ++i) {
    chmod((bbs / kOutputs[i]).c_str(), kOutputModes[i]);
    if (geteuid() == 0) {
      EXPECT_EQ(chown((bbs / kOutputs[i]).c_str(), kOutputOwner, kOutputOwner), 0);
    }
  }
}

// The temporary files left anywhere in the tree: names with the mark of the program's own.
inline std::vector<std::string> temporaries_in(const TempDir& bbs) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(bbs.path())) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.' && name.find(".orbelin-") != std::string::npos) found.push_back(name);
  }
  return found;
}

// The outputs of a clean run over the same log, to compare with.
inline std::map<std::string, std::string> complete_outputs(const std::string& log = kLog) {
  TempDir clean;
  lay_out(clean, BbsConfig{}, log);
  const ProgramRun run = run_program_in(clean.path());
  EXPECT_EQ(run.exit_status, 0) << run.output;
  std::map<std::string, std::string> outputs;
  for (const std::string& output : kOutputs) outputs[output] = clean.read(output);
  return outputs;
}

// What an output holds after a run.
enum class Left { kComplete, kEarlier, kEmpty, kPartial, kNotAFile };

inline const char* name_of(Left left) {
  switch (left) {
    case Left::kComplete:
      return "complete";
    case Left::kEarlier:
      return "the earlier run's";
    case Left::kEmpty:
      return "empty";
    case Left::kPartial:
      return "partial";
    case Left::kNotAFile:
      return "not a file";
  }
  return "?";
}

inline Left left_in(const TempDir& bbs, const std::string& output, const std::string& complete) {
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(bbs / output, error))) return Left::kNotAFile;
  const std::string bytes = bbs.read(output);
  if (bytes == complete) return Left::kComplete;
  if (bytes == earlier(output)) return Left::kEarlier;
  if (bytes.empty()) return Left::kEmpty;
  if (complete.compare(0, bytes.size(), bytes) == 0) return Left::kPartial;
  return Left::kNotAFile;  // anything else is wrong whatever was expected
}

// Each output's permission bits and owner, for the outputs that are regular files.
using OutputModes = std::map<std::string, std::pair<mode_t, uid_t>>;

inline OutputModes modes_of(const TempDir& bbs) {
  OutputModes modes;
  for (const std::string& output : kOutputs) {
    struct stat st {};
    if (lstat((bbs / output).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      modes[output] = {st.st_mode & 07777, st.st_uid};
    }
  }
  return modes;
}

// The outputs of a clean run over kLog, made once.
inline const std::map<std::string, std::string>& complete() {
  static const std::map<std::string, std::string> outputs = complete_outputs();
  return outputs;
}

// Checks what each output holds, that every output that is a file has the permissions and owner
// it had before the run (`before`, by default as laid out), and that no temporary file is left.
inline void expect_outputs(const TempDir& bbs, const std::vector<Left>& expected,
                           OutputModes before = {}) {
  if (before.empty()) {
    for (std::size_t i = 0; i < kOutputs.size(); ++i) {
      before[kOutputs[i]] = {kOutputModes[i], geteuid() == 0 ? kOutputOwner : geteuid()};
    }
  }
  const OutputModes after = modes_of(bbs);
  for (std::size_t i = 0; i < kOutputs.size(); ++i) {
    const Left left = left_in(bbs, kOutputs[i], complete().at(kOutputs[i]));
    EXPECT_EQ(left, expected[i]) << kOutputs[i] << " is " << name_of(left) << ", not "
                                 << name_of(expected[i]);
    if (after.count(kOutputs[i]) && before.count(kOutputs[i])) {
      EXPECT_EQ(after.at(kOutputs[i]), before.at(kOutputs[i]))
          << kOutputs[i] << " keeps its permissions and owner";
    }
  }
  EXPECT_EQ(temporaries_in(bbs), std::vector<std::string>{}) << "no temporary file is left";
}

// The default configuration with one line changed.
inline BbsConfig with_log_directory(std::string directory) {
  BbsConfig config;
  config.log_directory = std::move(directory);
  return config;
}

inline BbsConfig with_bulletin_name(std::string name) {
  BbsConfig config;
  config.bulletin_name = std::move(name);
  return config;
}

inline bool running_as_root() { return geteuid() == 0; }

inline bool is_link(const std::string& path) {
  std::error_code error;
  return fs::is_symlink(fs::symlink_status(path, error));
}

inline BbsConfig with_bulletins_in(std::string directory) {
  BbsConfig config;
  config.bulletin_directory = std::move(directory);
  return config;
}

// Runs `action` in a child process as the user nobody; returns whether it succeeded.
inline bool as_nobody(const std::function<bool()>& action) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    _exit(action() ? 0 : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The changes a run makes to a tree, seen through inotify: the callers log opened, and every
// file created, written to, closed after writing or renamed into place at the top or in BULL.
class TreeChanges {
 public:
  explicit TreeChanges(const TempDir& bbs) : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    constexpr std::uint32_t kWrites = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO;
    EXPECT_GE(inotify_add_watch(fd_, bbs.path().c_str(), kWrites), 0);
    EXPECT_GE(inotify_add_watch(fd_, (bbs / "BULL").c_str(), kWrites), 0);
    EXPECT_GE(inotify_add_watch(fd_, (bbs / "BBS").c_str(), IN_OPEN), 0);
  }
  ~TreeChanges() { close(fd_); }
  TreeChanges(const TreeChanges&) = delete;
  TreeChanges& operator=(const TreeChanges&) = delete;

  // Waits until `run` has made `changes` changes, or has ended first (then returns false).
  bool wait_for_changes(pid_t run, int changes) {
    while (seen_ < changes) {
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, 100) == 1) {
        read_changes();
      } else if (waitpid(run, nullptr, WNOHANG) == run) {
        return false;
      }
    }
    return true;
  }
  // The changes seen since the last call; the run that made them has ended.
  int take_count() {
    read_changes();
    return std::exchange(seen_, 0);
  }

 private:
  void read_changes() {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        ++seen_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  int fd_;
  int seen_ = 0;
};

}  // namespace orbelin::testing
