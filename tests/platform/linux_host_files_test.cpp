// The real file system's refusals and what they raise, in temp dirs. Locks are held by a forked
// child, as another program on the host would hold them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_files.h"
#include "platform/posix/error_numbers.h"
#include "platform/run_error.h"
#include "support/error_raised.h"
#include "support/temp_dir.h"

namespace orbelin {
namespace {

// A view of the host of its own for each call, as a run has: no folder kept from another.
std::unique_ptr<HostFiles> host() { return open_host_files(); }

// A child process holding a lock on a file until the holder is destroyed.
class LockHolder {
 public:
  // The two fcntl kinds are record locks, which belong to a process; the third is an flock, which
  // belongs to the open file. Linux keeps the two families apart, so both need testing.
  enum class Kind { kFcntlWrite, kFcntlRead, kFlockExclusive };

  // Returns once the child has reported on its lock, so a test can go straight on to the open it
  // wants refused. The lock is taken in the child because a process's own fcntl locks do not
  // conflict with its later requests, and fork does not pass them on.
  LockHolder(const std::string& path, Kind kind) {
    // `locked` carries one byte from the child, saying whether it got the lock; `release` carries
    // no bytes, and its closing tells the child to end.
    int locked[2], release[2];
    if (::pipe(locked) != 0 || ::pipe(release) != 0) ADD_FAILURE() << "pipe";
    child_ = ::fork();
    if (child_ == 0) {
      ::close(locked[0]);
      ::close(release[1]);
      // fcntl grants a read lock on a descriptor open for reading and a write lock on one open for
      // writing, so the open mode follows the kind.
      const int fd = ::open(path.c_str(), kind == Kind::kFcntlRead ? O_RDONLY : O_RDWR);
      bool ok = fd >= 0;
      if (ok && kind == Kind::kFlockExclusive) {
        ok = ::flock(fd, LOCK_EX) == 0;
      } else if (ok) {
        // The zeroed start and length, counted from SEEK_SET, cover the whole file, however long
        // it grows.
        struct flock lock = {};
        lock.l_type = kind == Kind::kFcntlRead ? F_RDLCK : F_WRLCK;
        lock.l_whence = SEEK_SET;
        // F_SETLK fails at once instead of waiting, so a lock already held elsewhere is reported
        // as 'n' and does not hang the test.
        ok = ::fcntl(fd, F_SETLK, &lock) == 0;
      }
      const char byte = ok ? 'y' : 'n';
      if (::write(locked[1], &byte, 1) != 1) ::_exit(1);
      char ignored;
      // Blocks until the last write end of the pipe is closed, when read returns 0. The child
      // closed its own copy of that end above; had it kept it, this loop would never finish.
      while (::read(release[0], &ignored, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(locked[1]);
    ::close(release[0]);
    release_ = release[1];
    char byte = 'n';
    // A child that dies before it answers makes this read return 0, since the parent has already
    // closed its own write end; the constructor then records a failure instead of waiting forever.
    if (::read(locked[0], &byte, 1) != 1 || byte != 'y') ADD_FAILURE() << "child holds no lock";
    ::close(locked[0]);
  }

  // Closing the pipe ends the child's wait, and waitpid returns after the child has exited, so the
  // lock is gone by the time the destructor is done.
  ~LockHolder() {
    ::close(release_);
    int status;
    ::waitpid(child_, &status, 0);
  }

 private:
  pid_t child_;
  // Write end of the release pipe, kept open for as long as the lock is to be held.
  int release_;
};

TEST(LinuxHostFiles, OpenRefusals) {
  testing::TempDir dir;
  dir.write("FILE.TXT", "kept");
  dir.make_directory("DIR");
  ::symlink((dir / "NOWHERE/X").c_str(), (dir / "DANGLING").c_str());
  struct Case {
    const char* what;
    std::function<void()> open;
    // The number the open must raise; 0 would mean that it raises nothing.
    int error;
  };
  // The same missing name gives different errors by direction: an absent input is a file not
  // found, while an output fails on the folder that should hold it. The dangling link shows that
  // an output's folder is judged after the link is followed.
  const std::vector<Case> cases = {
      {"missing input", [&] { host()->open_for_reading(dir / "NONE.TXT", {}); }, kFileNotFound},
      {"directory as input", [&] { host()->open_for_reading(dir / "DIR", {}); },
       kPathFileAccessError},
      {"directory as output", [&] { host()->open_for_writing(dir / "DIR", {}); },
       kPathFileAccessError},
      {"file as directory, input", [&] { host()->open_for_reading(dir / "FILE.TXT/X", {}); },
       kPathNotFound},
      {"file as directory, output", [&] { host()->open_for_writing(dir / "FILE.TXT/X", {}); },
       kPathNotFound},
      {"missing directory, output", [&] { host()->open_for_writing(dir / "NONE/X", {}); },
       kPathNotFound},
      {"link into a missing directory", [&] { host()->open_for_writing(dir / "DANGLING", {}); },
       kPathNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(testing::error_raised_by(c.open), c.error) << c.what;
  // A refused open must not have truncated or replaced the file on its way to the error.
  EXPECT_EQ(dir.read("FILE.TXT"), "kept");
}

// The kernel lets root write to a file of mode 0444, so when the test runs as root the refusal has
// to come from the mode bits themselves, not from a failed system call.
TEST(LinuxHostFiles, FileWithoutWriteBitsIsRefusedEvenToRoot) {
  testing::TempDir dir;
  dir.write("ORBELIN.SOP", "kept");
  ASSERT_EQ(::chmod((dir / "ORBELIN.SOP").c_str(), 0444), 0);
  EXPECT_EQ(testing::error_raised_by([&] { host()->open_for_writing(dir / "ORBELIN.SOP", {}); }),
            kPathFileAccessError);
  EXPECT_EQ(dir.read("ORBELIN.SOP"), "kept");
  EXPECT_EQ(testing::error_raised_by([&] { host()->open_for_reading(dir / "ORBELIN.SOP", {}); }),
            0);
}

TEST(LinuxHostFiles, LockHeldByAnotherProgram) {
  struct Case {
    const char* what;
    LockHolder::Kind kind;
    int input_error;
    int output_error;
  };
  // A read lock is shared, so input goes through (0) while output is refused; the two exclusive
  // kinds refuse both directions.
  const std::vector<Case> cases = {
      {"fcntl write lock", LockHolder::Kind::kFcntlWrite, kPermissionDenied, kPermissionDenied},
      {"fcntl read lock", LockHolder::Kind::kFcntlRead, 0, kPermissionDenied},
      {"flock", LockHolder::Kind::kFlockExclusive, kPermissionDenied, kPermissionDenied},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    dir.write("CALLERS.LOG", "the log");
    // Declared after `dir`, so destroyed before it: the child has let go of the file and ended
    // before the directory is cleaned up.
    const LockHolder holder(dir / "CALLERS.LOG", c.kind);
    EXPECT_EQ(testing::error_raised_by([&] { host()->open_for_reading(dir / "CALLERS.LOG", {}); }),
              c.input_error)
        << c.what;
    EXPECT_EQ(testing::error_raised_by([&] { host()->open_for_writing(dir / "CALLERS.LOG", {}); }),
              c.output_error)
        << c.what;
    EXPECT_EQ(dir.read("CALLERS.LOG"), "the log") << c.what;
  }
}

// The names in a directory, sorted.
std::vector<std::string> entries_of(const testing::TempDir& dir) {
  std::vector<std::string> names;
  // The iterator leaves out `.` and `..` but yields other dot names, so a leftover temporary shows
  // up in the comparisons.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; without the sort, comparisons with a fixed list would depend
  // on the file system.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(LinuxHostFiles, OutputReplacesTheFileWholeWhenClosed) {
  testing::TempDir dir;
  // Much longer than the 5 bytes written later, so an overwrite in place without truncation would
  // leave 995 old bytes to be noticed.
  const std::string old(1000, 'x');
  dir.write("OUT.TXT", old);
  // A mode that a newly created file would not usually get, so finding it after the close shows
  // that it was carried over from the replaced file.
  ASSERT_EQ(::chmod((dir / "OUT.TXT").c_str(), 0640), 0);
  auto file = host()->open_for_writing(dir / "OUT.TXT", {});
  file->write("abc\r\n", 5, {});
  // The write has been made but the file not closed, so a reader of the name still gets the
  // complete old contents.
  EXPECT_EQ(dir.read("OUT.TXT"), old);
  EXPECT_EQ(entries_of(dir), std::vector<std::string>{"OUT.TXT"})
      << "the new file has no name until it is complete";
  file->close({});
  // A second close must do nothing: it may neither raise nor disturb the file already in place.
  file->close({});
  EXPECT_EQ(dir.read("OUT.TXT"), "abc\r\n");
  EXPECT_EQ(entries_of(dir), std::vector<std::string>{"OUT.TXT"});
  struct stat st;
  ASSERT_EQ(::stat((dir / "OUT.TXT").c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // Dropped before its close: the old file stands, and nothing else is left.
  auto dropped = host()->open_for_writing(dir / "OUT.TXT", {});
  dropped->write("never", 5, {});
  dropped.reset();
  // The same drop for a name that did not exist before: opening alone must not create it.
  auto fresh = host()->open_for_writing(dir / "NEW.TXT", {});
  fresh.reset();
  EXPECT_EQ(dir.read("OUT.TXT"), "abc\r\n");
  EXPECT_EQ(entries_of(dir), std::vector<std::string>{"OUT.TXT"});
}

// What an open for writing raises, or nothing: number, host path and reason.
std::optional<RunError> raised_by(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunError& error) {
    // The error is copied out of the handler so that its fields can be compared later; exceptions
    // of other types pass through and fail the test.
    return error;
  }
  return std::nullopt;
}

// Every entry of the directory with its bytes and time of change.
std::vector<std::string> state_of(const testing::TempDir& dir) {
  std::vector<std::string> state;
  for (const std::string& name : entries_of(dir)) {
    // Asks with lstat, so the dangling link is described itself; following it would fail and leave
    // the zeroed struct.
    struct stat st {};
    ::lstat((dir / name).c_str(), &st);
    // The time goes down to nanoseconds, so that a rewrite with the same bytes within one second
    // can still show. A regular file of mode 0644 has 33188 as its mode; contents are added for
    // regular files alone, as the directory and the link have none to read here.
    state.push_back(name + "/" + std::to_string(st.st_mode) + "/" +
                    std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                    (S_ISREG(st.st_mode) ? "/" + dir.read(name) : ""));
  }
  return state;
}

// The probe of a dry run refuses what the open refuses, with the same error, and accepts what
// it accepts, while it leaves every entry as it was (a killed run's temporary file included,
// which the open would remove).
TEST(LinuxHostFiles, ProbeForWritingRefusesWhatTheOpenRefusesAndChangesNothing) {
  struct Case {
    const char* what;
    std::string output;  // below the directory
    // Lock to hold on OUT.TXT during the case; empty for none.
    std::optional<LockHolder::Kind> lock;
    int error;
  };
  const std::vector<Case> cases = {
      {"new file", "NEW.TXT", {}, 0},
      {"existing file", "OUT.TXT", {}, 0},
      {"read-only file", "READONLY.TXT", {}, kPathFileAccessError},
      {"directory", "DIR", {}, kPathFileAccessError},
      {"file as directory", "OUT.TXT/X", {}, kPathNotFound},
      {"missing directory", "NONE/X", {}, kPathNotFound},
      {"link into a missing directory", "DANGLING", {}, kPathNotFound},
      {"flock", "OUT.TXT", LockHolder::Kind::kFlockExclusive, kPermissionDenied},
      {"fcntl read lock", "OUT.TXT", LockHolder::Kind::kFcntlRead, kPermissionDenied},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    dir.write("OUT.TXT", "kept");
    // Has the exact form of a temporary and no holder, which makes it the entry a careless probe
    // would delete.
    dir.write(".OUT.TXT.orbelin-0123456789ab", "left by a killed run");
    dir.write("READONLY.TXT", "kept");
    ASSERT_EQ(::chmod((dir / "READONLY.TXT").c_str(), 0444), 0);
    dir.make_directory("DIR");
    ::symlink((dir / "NOWHERE/X").c_str(), (dir / "DANGLING").c_str());
    std::optional<LockHolder> holder;
    // Built in place, since a copied holder would close the same descriptor and wait for the same
    // child a second time.
    if (c.lock) holder.emplace(dir / "OUT.TXT", *c.lock);
    // Taken after the setup is complete and the lock is held, so any difference found later comes
    // from the probe.
    const std::vector<std::string> before = state_of(dir);

    const std::optional<RunError> probed =
        raised_by([&] { host()->probe_for_writing(dir / c.output, {}); });
    // Has to come before the real open below, which is allowed to remove the stale temporary.
    EXPECT_EQ(state_of(dir), before) << c.what;
    // The returned file is dropped at once without a close, so an accepted open leaves no new
    // output behind.
    const std::optional<RunError> opened =
        raised_by([&] { host()->open_for_writing(dir / c.output, {}); });
    EXPECT_EQ(probed ? probed->number : 0, c.error) << c.what;
    // Stops the test on a mismatch, because the comparisons below read through `opened` whenever
    // `probed` holds an error.
    ASSERT_EQ(opened.has_value(), probed.has_value()) << c.what;
    if (probed) {
      EXPECT_EQ(probed->number, opened->number) << c.what;
      EXPECT_EQ(probed->host_path, opened->host_path) << c.what;
      EXPECT_EQ(probed->reason, opened->reason) << c.what;
    }
  }
}

// A FIFO is written in place as it goes, and never waited on: with no reader, the probe and the
// open both refuse it at once; with one, what is written reaches it.
TEST(LinuxHostFiles, FifoIsWrittenOnlyWhenAProgramReadsIt) {
  testing::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "PIPE").c_str(), 0644), 0);
  EXPECT_EQ(testing::error_raised_by([&] { host()->probe_for_writing(dir / "PIPE", {}); }), 75);
  EXPECT_EQ(testing::error_raised_by([&] { host()->open_for_writing(dir / "PIPE", {}); }), 75);

  // With O_NONBLOCK the read end opens although nobody has the write end yet; a plain open would
  // block here for good.
  const int reader = ::open((dir / "PIPE").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(testing::error_raised_by([&] { host()->probe_for_writing(dir / "PIPE", {}); }), 0);
  auto file = host()->open_for_writing(dir / "PIPE", {});
  file->write("abc", 3, {});
  file->close({});
  char got[8] = {};
  // The three bytes wait in the pipe's buffer after the writer has closed, so a single thread can
  // write first and read afterwards. The reader must stay open until then, or the write would fail
  // with a broken pipe.
  EXPECT_EQ(::read(reader, got, sizeof got), 3);
  EXPECT_EQ(std::string(got, 3), "abc");
  ::close(reader);
}

TEST(LinuxHostFiles, BlockDeviceIsNeverAnOutput) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make a device node";
  testing::TempDir dir;
  ASSERT_EQ(::mknod((dir / "DISK").c_str(), S_IFBLK | 0600, makedev(7, 0)), 0);  // loop0
  // The test runs as root here, whom the node's 0600 mode does not stop, so the refusal has to
  // rest on the kind of entry.
  EXPECT_EQ(testing::error_raised_by([&] { host()->probe_for_writing(dir / "DISK", {}); }), 75);
  EXPECT_EQ(testing::error_raised_by([&] { host()->open_for_writing(dir / "DISK", {}); }), 75);
}

TEST(LinuxHostFiles, StaleTemporaryIsRemovedOnlyWhenNoRunHoldsIt) {
  testing::TempDir dir;
  dir.write("OUT.TXT", "old");
  dir.write(".OUT.TXT.orbelin-0123456789ab", "left by a killed run");
  // Names that only look like temporaries: not the exact form (twelve lower-case hex digits).
  const std::vector<std::string> look_alikes = {
      ".OUT.TXT.orbelin-KEEP-ME-PLZ!", ".OUT.TXT.orbelin-backup copy1",
      ".OUT.TXT.orbelin-0123456789AB", ".OUT.TXT.orbelin-0123456789abc",
      ".OUT.TXT.orbelin-notmine"};
  // They differ from the real form in characters, letter case or length: one has upper-case AB,
  // another a thirteenth digit. Deleting any of them would destroy a file that no run made.
  for (const std::string& name : look_alikes) dir.write(name, "the sysop's");
  // A live run's temporary, marked as an older run marked it (an flock) ...
  dir.write(".OUT.TXT.orbelin-ba9876543210", "being written");
  const LockHolder live_run(dir / ".OUT.TXT.orbelin-ba9876543210",
                            LockHolder::Kind::kFlockExclusive);
  // ... and one being written by a run of this build, which has no name to be found by.
  auto live = host()->open_for_writing(dir / "OUT.TXT", {});
  // Neither the stale temporary nor the output held by `live` is listed: the first must be
  // removed, the second has no name.
  std::vector<std::string> expected = look_alikes;
  expected.push_back(".OUT.TXT.orbelin-ba9876543210");
  expected.push_back("OUT.TXT");
  // The clean-up is set off from a second process, as another run would do it. The child leaves
  // through _exit, which skips destructors, so its copies of `dir` and `live_run` do not clean up
  // what the parent still uses.
  const pid_t other_run = ::fork();
  if (other_run == 0) {
    auto file = host()->open_for_writing(dir / "OUT.TXT", {});
    file->close({});
    ::_exit(0);
  }
  // Starts as a value that does not read as a normal exit, so a failed waitpid cannot pass for
  // success.
  int status = -1;
  ::waitpid(other_run, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries_of(dir), expected);
  // The other run has replaced OUT.TXT in the meantime; this close replaces it again and must add
  // or remove no name.
  live->close({});
  EXPECT_EQ(entries_of(dir), expected);
}

// Positional reads, as the threads of a log scan make them, leave the sequential position alone;
// only a regular file has a size, and it is the size at the time of asking.
TEST(LinuxHostFiles, PositionalReadsAndTheSizeOfARegularFile) {
  testing::TempDir dir;
  dir.write("LOG.TXT", "0123456789");
  auto file = host()->open_for_reading(dir / "LOG.TXT", {});
  char bytes[16] = {};
  // Asks for 4 bytes from offset 6, the last four of ten; the next call starts at offset 10, the
  // end of the file, and gets 0 instead of an error.
  EXPECT_EQ(file->read_at(bytes, 4, 6, {}), 4u);
  EXPECT_EQ(std::string(bytes, 4), "6789");
  EXPECT_EQ(file->read_at(bytes, 4, 10, {}), 0u);
  // Still starts at the first byte: had the reads at 6 and 10 moved the file position, this would
  // not give \"012\".
  EXPECT_EQ(file->read(bytes, 3, {}), 3u);
  EXPECT_EQ(std::string(bytes, 3), "012");
  EXPECT_EQ(file->regular_size(), 10u);
  dir.write("LOG.TXT", "0123456789ab");
  // The size is not remembered from the earlier call: the same open file now reports the two added
  // bytes.
  EXPECT_EQ(file->regular_size(), 12u);

  ASSERT_EQ(::mkfifo((dir / "FIFO").c_str(), 0600), 0);
  const int writer = ::open((dir / "FIFO").c_str(), O_RDWR);  // so that opening it never waits
  ASSERT_GE(writer, 0);
  auto fifo = host()->open_for_reading(dir / "FIFO", {});
  EXPECT_EQ(fifo->regular_size(), std::nullopt);
  // A pipe has no offsets, so Linux refuses a positional read on it outright; the error comes at
  // once, without waiting for data.
  EXPECT_EQ(testing::error_raised_by([&] { fifo->read_at(bytes, 4, 0, {}); }), kDeviceIoError);
  ::close(writer);
}

TEST(LinuxHostFiles, FullDiskClosesTheFileAndRaisesDiskFull) {
  testing::TempDir dir;
  // Linux's /dev/full accepts an open and fails writes with ENOSPC, which gives a full disk
  // without filling one.
  ASSERT_EQ(::symlink("/dev/full", (dir / "ORBELIN.BBS").c_str()), 0);
  auto file = host()->open_for_writing(dir / "ORBELIN.BBS", {});
  // The error is due at the write itself, not saved up for the close.
  EXPECT_EQ(testing::error_raised_by([&] { file->write("line\r\n", 6, {}); }), kDiskFull);
  // The failure has already been reported, so closing afterwards must not raise it a second time.
  EXPECT_EQ(testing::error_raised_by([&] { file->close({}); }), 0);
}

TEST(LinuxHostFiles, NoFreeFileHandle) {
  testing::TempDir dir;
  dir.write("IN.TXT", "x");
  // A first call before the limit: the sanitizers' own bookkeeping of a first call needs handles.
  ASSERT_EQ(host()->entry_kind(dir / "IN.TXT"), EntryKind::kFile);
  // EXPECT_EXIT runs this in a child process, so the limit of zero handles does not outlast the
  // check. The error number travels back as the exit code, which works for numbers up to 255.
  const auto without_handles = [](const std::function<void()>& open) {
    const rlimit none = {0, 0};
    ::setrlimit(RLIMIT_NOFILE, &none);
    ::_exit(testing::error_raised_by(open));
  };
  EXPECT_EXIT(without_handles([&] { host()->open_for_writing(dir / "NEW.TXT", {}); }),
              ::testing::ExitedWithCode(kTooManyFiles), "");
  // The file exists, yet the expected number is that of a missing one: running out of handles is
  // reported differently for input and for output.
  EXPECT_EXIT(without_handles([&] { host()->open_for_reading(dir / "IN.TXT", {}); }),
              ::testing::ExitedWithCode(kFileNotFound), "");
}

TEST(LinuxHostFiles, ErrorNumbersOfHostErrors) {
  struct Case {
    HostCall call;
    int host_error;
    int error;
  };
  // The call matters as much as the host's error: ENOSPC is too many files when an output is
  // opened but a full disk on write or close, and ENXIO is a missing file on opening for input but
  // a device fault on write.
  const std::vector<Case> cases = {
      {HostCall::kOpenForReading, ENOENT, kFileNotFound},
      {HostCall::kOpenForWriting, ENOENT, kPathNotFound},
      {HostCall::kOpenForReading, ENOTDIR, kPathNotFound},
      {HostCall::kOpenForReading, EACCES, kPathFileAccessError},
      {HostCall::kOpenForWriting, EISDIR, kPathFileAccessError},
      {HostCall::kOpenForWriting, EROFS, kPermissionDenied},
      {HostCall::kWrite, EROFS, kPermissionDenied},
      {HostCall::kOpenForWriting, ETXTBSY, kPermissionDenied},
      {HostCall::kOpenForWriting, ENOSPC, kTooManyFiles},
      {HostCall::kOpenForWriting, EDQUOT, kTooManyFiles},
      {HostCall::kOpenForWriting, EMFILE, kTooManyFiles},
      {HostCall::kOpenForWriting, ENFILE, kTooManyFiles},
      {HostCall::kOpenForReading, EMFILE, kFileNotFound},
      {HostCall::kOpenForReading, ENFILE, kFileNotFound},
      {HostCall::kOpenForReading, EIO, kDeviceIoError},
      {HostCall::kOpenForReading, ENXIO, kFileNotFound},
      {HostCall::kRead, EIO, kDeviceIoError},
      {HostCall::kWrite, ENOSPC, kDiskFull},
      {HostCall::kWrite, EDQUOT, kDiskFull},
      {HostCall::kWrite, EFBIG, kDiskFull},
      {HostCall::kWrite, EIO, kDeviceIoError},
      {HostCall::kClose, ENOSPC, kDiskFull},
      {HostCall::kClose, EIO, kDeviceIoError},
      {HostCall::kOpenForReading, ENOMEDIUM, kDiskNotReady},
      {HostCall::kWrite, ENOMEDIUM, kDiskNotReady},
      {HostCall::kOpenForReading, EMEDIUMTYPE, kDiskMediaError},
      {HostCall::kWrite, ENXIO, kDeviceFault},
      {HostCall::kClose, ENODEV, kDeviceFault},
      {HostCall::kOpenForWriting, ENODEV, kPathFileAccessError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_number_for(c.call, c.host_error), c.error)
        << static_cast<int>(c.call) << " " << c.host_error;
  }
}

}  // namespace
}  // namespace orbelin
