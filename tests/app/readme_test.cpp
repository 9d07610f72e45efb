// The README's samples of a stop, run for real on the bundled example: the report line with its
// address, the line on standard error and the JSON error document must be what the build prints.
// When an address changes, this test names the new one; tools/update_docs.sh writes it into the
// README and redraws the failure picture, which shows the same stop.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/readme_text.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace orbelin::testing {
namespace {

namespace fs = std::filesystem;

// A copy of examples/bbs as it is in the repository, as the README's samples suppose it at
// /srv/bbs: without the outputs that the README's Quick start leaves in it.
void copy_example(const TempDir& bbs) {
  const fs::path example = fs::path(ORBELIN_README).parent_path() / "examples" / "bbs";
  fs::copy(example, bbs.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  for (const char* output :
       {"ORBELIN.BBS", "ORBELIN.SOP", "BULLETIN/STATS.BBS", "BULLETIN/STATS.CLR"}) {
    fs::remove(bbs / output);
  }
}

// The text with the scratch directory's path written as the README's /srv/bbs.
std::string as_in_readme(std::string text, const std::string& directory) {
  for (std::size_t at; (at = text.find(directory)) != std::string::npos;) {
    text.replace(at, directory.size(), "/srv/bbs");
  }
  return text;
}

// The fenced block that follows the line beginning with `after`.
std::string readme_block(const std::string& after) {
  const std::string text = readme_text();
  const std::size_t marker = text.find("\n" + after);
  if (marker == std::string::npos) return {};
  const std::size_t open = text.find("```\n", marker);
  const std::size_t close = text.find("\n```", open + 4);
  if (open == std::string::npos || close == std::string::npos) return {};
  return text.substr(open + 4, close + 1 - (open + 4));
}

TEST(ReadmeSamples, TheMissingBulletinFolderStop) {
  TempDir bbs;
  copy_example(bbs);
  fs::remove_all(bbs / "BULLETIN");
  const ProgramRun run = run_program_in(bbs.path());
  EXPECT_EQ(run.exit_status, 76);
  EXPECT_EQ("\r\n" + readme_sample("## Errors", "Path not found") + "\r\n", run.output)
      << "the README's sample of the report, in the Errors section";
  EXPECT_EQ(readme_sample("## Errors", "orbelin: ") + "\n", as_in_readme(run.errors, bbs.path()))
      << "the README's sample of the line on standard error";
}

TEST(ReadmeSamples, TheDiskFullStop) {
  TempDir bbs;
  copy_example(bbs);
  fs::create_symlink("/dev/full", bbs / "ORBELIN.BBS");
  const ProgramRun run = run_program_in(bbs.path());
  EXPECT_EQ(run.exit_status, 61);
  const std::string text = readme_text();
  const std::size_t sample = text.find("`Disk full in module ORBELIN  at address ");
  ASSERT_NE(sample, std::string::npos);
  EXPECT_EQ("\r\n" + text.substr(sample + 1, text.find('`', sample + 1) - sample - 1) + "\r\n",
            run.output)
      << "the README's sample under When things go wrong";
}

TEST(ReadmeSamples, TheJsonErrorDocument) {
  TempDir bbs;
  copy_example(bbs);
  bbs.write("ORBELIN.CFG", "NOSUCH\r\nBULLETIN\r\nSTATS\r\nThe Example BBS\r\nJane\r\nDoe\r\n");
  RunOptions json;
  json.arguments = {"--json"};
  const ProgramRun run = run_program_in(bbs.path(), json);
  EXPECT_EQ(run.exit_status, 76);
  EXPECT_EQ(readme_block("**When the run stops**"), as_in_readme(run.output, bbs.path()));
}

}  // namespace
}  // namespace orbelin::testing
