// The rehearsal of a run over a host's files: outputs checked as the host checks them, kept in
// memory, and standing in for the host's files once closed; the host itself never written.
#include "platform/rehearsal_host_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/error_raised.h"
#include "support/memory_host_files.h"

namespace orbelin {
namespace {

std::string read_all(InputFile& file) {
  std::string bytes;
  char buffer[4];
  for (std::size_t got; (got = file.read(buffer, sizeof buffer, {})) > 0;)
    bytes.append(buffer, got);
  return bytes;
}

void write(OutputFile& file, const std::string& bytes) {
  file.write(bytes.data(), bytes.size(), {});
}

TEST(RehearsalHostFiles, ClosedOutputStandsInForTheHostsFileWhichStaysAsItWas) {
  testing::MemoryHostFiles host;
  host.add_file("/bbs/OLD.TXT", "old bytes");
  RehearsalHostFiles rehearsal(host);

  for (const char* path : {"/bbs/OLD.TXT", "/bbs/NEW.TXT"}) {
    const std::unique_ptr<OutputFile> output = rehearsal.open_for_writing(path, {});
    write(*output, "written\r\n");
    output->close({});
  }
  EXPECT_EQ(host.contents("/bbs/OLD.TXT"), "old bytes");
  EXPECT_FALSE(host.has_file("/bbs/NEW.TXT"));
  EXPECT_EQ(host.write_calls(), 0);

  EXPECT_EQ(rehearsal.written("/bbs/NEW.TXT"), "written\r\n");
  EXPECT_EQ(read_all(*rehearsal.open_for_reading("/bbs/OLD.TXT", {})), "written\r\n");
  EXPECT_EQ(rehearsal.entry_kind("/bbs/NEW.TXT"), EntryKind::kFile);
  std::vector<std::string> names = rehearsal.list_directory("/bbs");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"NEW.TXT", "OLD.TXT"}));
  // Each is a file of its own, as a file that replaced another is.
  const std::optional<FileIdentity> old_identity = rehearsal.identity("/bbs/OLD.TXT");
  const std::optional<FileIdentity> new_identity = rehearsal.identity("/bbs/NEW.TXT");
  ASSERT_TRUE(old_identity && new_identity);
  EXPECT_FALSE(*old_identity == *new_identity);
  EXPECT_TRUE(old_identity->regular);
}

TEST(RehearsalHostFiles, OutputDroppedBeforeItsCloseLeavesNothing) {
  testing::MemoryHostFiles host;
  host.add_directory("/bbs");
  RehearsalHostFiles rehearsal(host);
  {
    const std::unique_ptr<OutputFile> output = rehearsal.open_for_writing("/bbs/OUT.TXT", {});
    write(*output, "never");
  }
  EXPECT_EQ(rehearsal.written("/bbs/OUT.TXT"), std::nullopt);
  EXPECT_EQ(rehearsal.entry_kind("/bbs/OUT.TXT"), EntryKind::kMissing);
  EXPECT_EQ(rehearsal.list_directory("/bbs"), std::vector<std::string>{});
}

// The host's refusals come at the open, and once more at the close, which is where the host's
// output would take its name.
TEST(RehearsalHostFiles, OutputsAreCheckedByTheHostAtOpenAndAtClose) {
  testing::MemoryHostFiles host;
  host.add_directory("/bbs/DIR");
  RehearsalHostFiles rehearsal(host);
  EXPECT_EQ(testing::error_raised_by([&] { rehearsal.open_for_writing("/bbs/DIR", {}); }),
            kPathFileAccessError);
  EXPECT_EQ(testing::error_raised_by([&] { rehearsal.open_for_writing("/NONE/OUT.TXT", {}); }),
            kPathNotFound);

  const std::unique_ptr<OutputFile> output = rehearsal.open_for_writing("/bbs/LATE", {});
  host.add_directory("/bbs/LATE");  // a folder takes the name while the output is written
  EXPECT_EQ(testing::error_raised_by([&] { output->close({}); }), kPathFileAccessError);
  EXPECT_EQ(rehearsal.written("/bbs/LATE"), std::nullopt);
}

}  // namespace
}  // namespace orbelin
